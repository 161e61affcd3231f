// vormask specimen: a picture of the faces that names match, or of every
// face of one family, since people would rather look at a font than read
// its name.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "font_faces.hh"
#include "library_session.hh"
#include "font_request.hh"
#include "specimen_sheet.hh"
#include "tool_commands.hh"
#include "tool_output.hh"
#include "vormask/fontconfig.h"

namespace {

constexpr char kDefaultText[] = "The quick brown fox jumps over the lazy dog 0123456789";
// kMinSize and kMaxSize are the inclusive bounds for --size; labels keep their own size whatever
// is asked for.
constexpr int kDefaultSize = 32, kLabelSize = 14, kMinSize = 4, kMaxSize = 400;

struct Row {
  std::string label;
  FaceFields face;
};

// One row per name; kExitOk or the code of the first name without a face.
int rows_for_names(const std::vector<std::string> &names, std::vector<Row> *rows) {
  // A failed name does not stop the loop, but the first failure's code is the one kept: a miss
  // followed by an unusable name gives the miss. The rows gathered so far are then dropped,
  // because run_specimen draws only on kExitOk.
  int status = kExitOk;
  for (const std::string &name : names) {
    FaceFields face;
    int one = ToolMatch("specimen", name, &face);
    if (one == kExitOk)
      rows->push_back({name + "  →  " + face.family + " " + face.style, face});
    else if (status == kExitOk)
      status = one;
  }
  return status;
}

// One row per catalogued face of the family, in catalogue order.
int rows_for_family(const std::string &family, std::vector<Row> *rows) {
  FcFontSet *set = FcConfigGetFonts(nullptr, FcSetSystem);
  if (!set) {
    ToolError("specimen: the catalogue could not be listed (out of memory)");
    return kExitCatalogue;
  }
  for (int i = 0; i < set->nfont; i++) {
    FaceFields face = FaceFieldsOf(set->fonts[i]);
    // The whole family name must be equal apart from case: "dejavu sans" finds "DejaVu Sans", but
    // "dejavu" does not.
    if (FcStrCmpIgnoreCase((const FcChar8 *)face.family.c_str(),
                           (const FcChar8 *)family.c_str()) == 0)
      rows->push_back({face.family + " " + face.style, face});
  }
  FcFontSetDestroy(set);
  // Tells a hit from a miss by the vector itself, so the caller must pass it in empty.
  if (!rows->empty()) return kExitOk;
  ToolError("specimen: no catalogued face has the family \"%s\"", family.c_str());
  return kExitNoMatch;
}

// The face for the labels: the catalogue's sans-serif, so that labels stay
// readable above symbol faces; null when none can be had.
FT_Face label_face(FontOpener *opener) {
  FcPattern *request = FcNameParse((const FcChar8 *)"sans-serif");
  if (!request) return nullptr;
  FcDefaultSubstitute(request);
  FcResult result = FcResultNoMatch;
  FcPattern *match = FcFontMatch(nullptr, request, &result);
  FcPatternDestroy(request);
  if (!match) return nullptr;
  FaceFields face = FaceFieldsOf(match);
  FcPatternDestroy(match);
  // The reason is dropped on purpose of the null return: draw then labels with the first row's
  // face instead of failing.
  FontOpener::Failure failure;
  return opener->Open(face.file, face.index, &failure);
}

int draw(const std::vector<Row> &rows, const std::string &text, int size,
         const std::string &output) {
  FontOpener opener;
  if (!opener.ok()) {
    ToolError("specimen: FreeType could not be started");
    return kExitCatalogue;
  }
  // faces[i] is the open face of rows[i]. All are opened before anything is drawn, so a file that
  // cannot be opened leaves no image behind.
  std::vector<FT_Face> faces;
  int status = kExitOk;
  for (const Row &row : rows) {
    FontOpener::Failure failure;
    FT_Face face = opener.Open(row.face.file, row.face.index, &failure);
    if (!face) {
      ToolError("%s: %s", row.face.file.c_str(), failure.why.c_str());
      status = kExitBadInput;
      // Leaves the loop and not the function, so that the faces already opened are released at the
      // end.
      break;
    }
    faces.push_back(face);
  }
  if (status == kExitOk) {
    FT_Face label = label_face(&opener);
    SpecimenSheet sheet(size, kLabelSize);
    // faces[0] exists because rows is never empty here: a family without faces has already failed,
    // and names come from a list of at least one operand.
    for (size_t i = 0; i < rows.size(); i++)
      sheet.AddRow(label ? label : faces[0], rows[i].label, faces[i], text);
    // The label face is not in faces, so it needs its own release, after the last AddRow that uses
    // it.
    if (label) FT_Done_Face(label);
    std::string why;
    if (sheet.WritePng(output, &why)) {
      printf("wrote %s: %d x %d pixels, %zu row%s\n", output.c_str(), sheet.width(),
             sheet.height(), rows.size(), rows.size() == 1 ? "" : "s");
    } else {
      ToolError("%s: %s", output.c_str(), why.c_str());
      status = kExitBadInput;
    }
  }
  // Runs on success and failure alike, while opener is still alive.
  for (FT_Face face : faces) FT_Done_Face(face);
  return status;
}

int run_specimen(const ToolArgs &args) {
  const char *output = args.value("output");
  const char *family = args.value("family");
  if (!output) {
    ToolUsageError(args.command(), "missing -o FILE.png");
    return kExitUsage;
  }
  // True when both or neither are given. With --family and a NAME it compares false with false,
  // and with neither true with true; with just one of them the sides differ.
  if (!family == args.operands().empty()) {
    ToolUsageError(args.command(), family ? "give either NAMEs or --family, not both"
                                          : "missing NAME (or --family FAMILY)");
    return kExitUsage;
  }
  int size = kDefaultSize;
  if (const char *text = args.value("size")) {
    char *end = nullptr;
    long value = strtol(text, &end, 10);
    // Rejects an empty text, and "32px", where end stops at the p. A number too large for long
    // comes back as the limit of long and fails the range test, which is made before the value is
    // narrowed to int.
    if (!*text || *end || value < kMinSize || value > kMaxSize) {
      ToolUsageError(args.command(), "--size %s is not a pixel size from %d to %d", text,
                     kMinSize, kMaxSize);
      return kExitUsage;
    }
    size = (int)value;
  }
  const char *text = args.value("text") ? args.value("text") : kDefaultText;
  // All options are checked by now, so a usage error never loads the library; from here each
  // return after a successful start must stop it.
  if (int status = ToolStartLibrary()) return status;
  std::vector<Row> rows;
  int status = family ? rows_for_family(family, &rows) : rows_for_names(args.operands(), &rows);
  if (status == kExitOk) status = draw(rows, text, size, output);
  return ToolStopLibrary(status);
}

const ToolOption kSpecimenOptions[] = {
    {"output", "FILE.png", "the image to write (required)", 'o'},
    {"text", "TEXT", "the text of every row (default: a pangram and the digits)", 0},
    {"size", "PX", "the text's size in pixels (default 32)", 0},
    {"family", "FAMILY", "one row per catalogued face of FAMILY, instead of NAMEs", 0},
    TOOL_END_OPTIONS,
};

}  // namespace

const ToolCommand kSpecimenCommand = {
    "specimen", "NAME...", "draw the face each font name matches into a PNG image",
    "One row per NAME: a label (the name and the face it matched) above TEXT drawn\n"
    "with that face.  With --family, one row per catalogued face of the family.\n"
    "A name without a face exits with 5 and writes nothing.",
    kSpecimenOptions, 0, -1, run_specimen};
