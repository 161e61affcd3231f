// vormask parse NAME: how the library reads a font name, field by field.
#include <stdio.h>

#include <string>

#include "name_check.hh"
#include "tool_commands.hh"
#include "tool_output.hh"
#include "vormask/fontconfig.h"

namespace {

// A null name, not the -1 beside it, ends a table of these.
struct Named {
  int value;
  const char *name;
};

constexpr Named kWeights[] = {
    {FC_WEIGHT_THIN, "thin"},         {FC_WEIGHT_EXTRALIGHT, "extralight"},
    {FC_WEIGHT_LIGHT, "light"},       {FC_WEIGHT_BOOK, "book"},
    {FC_WEIGHT_REGULAR, "regular"},   {FC_WEIGHT_MEDIUM, "medium"},
    {FC_WEIGHT_DEMIBOLD, "demibold"}, {FC_WEIGHT_BOLD, "bold"},
    {FC_WEIGHT_EXTRABOLD, "extrabold"}, {FC_WEIGHT_BLACK, "black"},
    {-1, nullptr}};
constexpr Named kSlants[] = {
    {FC_SLANT_ROMAN, "roman"}, {FC_SLANT_ITALIC, "italic"}, {FC_SLANT_OBLIQUE, "oblique"},
    {-1, nullptr}};
constexpr Named kSpacings[] = {
    {FC_PROPORTIONAL, "proportional"}, {FC_DUAL, "dual"}, {FC_MONO, "mono"},
    {FC_CHARCELL, "charcell"}, {-1, nullptr}};

// A null table gives null at once, so fields without named values need no special case in the
// caller.
const char *name_of(const Named *table, int value) {
  for (; table && table->name; table++)
    if (table->value == value) return table->name;
  return nullptr;
}

enum class Kind { kString, kInteger, kDouble, kBool };

struct Field {
  const char *object;
  Kind kind;
  const Named *names;  // for integers that have named values
};

// The fields a parsed pattern holds, in the order they are shown.
constexpr Field kFields[] = {
    {FC_FAMILY, Kind::kString, nullptr},       {FC_STYLE, Kind::kString, nullptr},
    {FC_SIZE, Kind::kDouble, nullptr},         {FC_PIXEL_SIZE, Kind::kDouble, nullptr},
    {FC_WEIGHT, Kind::kInteger, kWeights},     {FC_SLANT, Kind::kInteger, kSlants},
    {FC_SPACING, Kind::kInteger, kSpacings},   {FC_HINTING, Kind::kBool, nullptr},
    {FC_HINT_STYLE, Kind::kInteger, nullptr},  {FC_VERTICAL_LAYOUT, Kind::kBool, nullptr},
    {FC_AUTOHINT, Kind::kBool, nullptr},       {FC_ANTIALIAS, Kind::kBool, nullptr},
    {FC_EMBOLDEN, Kind::kBool, nullptr},       {FC_EMBEDDED_BITMAP, Kind::kBool, nullptr},
    {FC_OUTLINE, Kind::kBool, nullptr},        {FC_RGBA, Kind::kInteger, nullptr},
};

// The field's value as text and as JSON; false when the pattern has none.
bool field_value(const FcPattern *p, const Field &field, std::string *text, json_t **json) {
  // Each case asks for value 0, so a name listing several families shows the first. Any result but
  // FcResultMatch returns before *text and *json are touched; on success *json is a new reference
  // that the caller must store or release.
  switch (field.kind) {
    case Kind::kString: {
      FcChar8 *s = nullptr;
      if (FcPatternGetString(p, field.object, 0, &s) != FcResultMatch || !s) return false;
      *text = "\"" + RowField((const char *)s) + "\"";
      *json = JsonText((const char *)s);
      return true;
    }
    case Kind::kInteger: {
      int i = 0;
      if (FcPatternGetInteger(p, field.object, 0, &i) != FcResultMatch) return false;
      *text = std::to_string(i);
      // A number without an entry in the table is shown bare, which also covers fields that have
      // no table.
      if (const char *name = name_of(field.names, i)) *text += std::string(" (") + name + ")";
      *json = json_integer(i);
      return true;
    }
    case Kind::kDouble: {
      double d = 0;
      if (FcPatternGetDouble(p, field.object, 0, &d) != FcResultMatch) return false;
      char number[32];
      // %g drops trailing zeros and keeps six significant digits: 12.0 prints as 12 and 10.5 as
      // 10.5. The longest result fits well within 32 bytes, while the JSON number is made from the
      // unrounded double.
      snprintf(number, sizeof number, "%g", d);
      *text = number;
      *json = json_real(d);
      return true;
    }
    case Kind::kBool: {
      FcBool b = 0;
      if (FcPatternGetBool(p, field.object, 0, &b) != FcResultMatch) return false;
      *text = b ? "true" : "false";
      *json = json_boolean(b);
      return true;
    }
  }
  return false;
}

int run_parse(const ToolArgs &args) {
  const std::string &name = args.operand(0);
  FcPattern *pattern = FcNameParse((const FcChar8 *)name.c_str());
  if (!pattern) {
    // The message goes out through ToolError in both modes; JSON mode adds a document with the
    // refused element, which is an empty string when no single element was at fault.
    std::string element = ReportRefusedName("parse", name.c_str());
    if (args.json()) {
      json_t *document = json_object();
      json_object_set_new(document, "name", JsonText(name.c_str()));
      json_object_set_new(document, "refused", JsonText(element.c_str()));
      JsonPrint(document);
    }
    return kExitUsage;
  }
  // Doubles as the mode flag from here on: null means rows are printed as the loop goes, non-null
  // collects the values for one document printed at the end.
  json_t *fields = args.json() ? json_object() : nullptr;
  for (const Field &field : kFields) {
    std::string text;
    json_t *value = nullptr;
    // Absent fields are skipped, so they give neither a row nor a null in the JSON.
    if (!field_value(pattern, field, &text, &value)) continue;
    if (fields)
      json_object_set_new(fields, field.object, value);
    else
      printf("%-15s %s\n", field.object, text.c_str());
    // json_object_set_new takes over the reference in JSON mode; in text mode nothing stored the
    // value, so it is released here.
    if (!fields) json_decref(value);
  }
  FcPatternDestroy(pattern);
  if (!fields) return kExitOk;
  json_t *document = json_object();
  json_object_set_new(document, "name", JsonText(name.c_str()));
  // The document takes over fields, and JsonPrint then releases the whole tree, so nothing is
  // freed here.
  json_object_set_new(document, "fields", fields);
  JsonPrint(document);
  return kExitOk;
}

const ToolOption kParseOptions[] = {TOOL_JSON_OPTION, TOOL_END_OPTIONS};

}  // namespace

const ToolCommand kParseCommand = {
    "parse", "NAME", "show how the library reads the font name NAME, field by field",
    "One row per field of the parsed pattern: its object name and value (named\n"
    "values in parentheses).  A name the library refuses names the refused\n"
    "element and exits with 2.",
    kParseOptions, 1, 1, run_parse};
