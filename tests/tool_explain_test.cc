// match / sort / list --explain: the explanation comes from the matcher's
// own trace, so it must always name the face the plain command gives.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jansson.h>

#include "support/font_builder.hh"
#include "support/tool_runner.hh"

namespace {

using vmtest::Contains;
using vmtest::RunTool;
using vmtest::ToolResult;

// Both members point at string literals, which outlive the table, so a row can be copied without
// owning anything.
struct Row {
  const char *family;
  const char *style;
};

// One set of faces and the requests put to it. The sets are never registered together: the test
// drops the previous one first, so a request can only be answered from its own catalogue.
struct Catalogue {
  std::vector<Row> faces;
  std::vector<const char *> requests;
};

// Each catalogue covers the passes: exact family, alias, substring,
// stand-in, and no face at all; the second puts ties in catalogue order.
const Catalogue kCatalogues[] = {
    {{{"Query Sans", "Regular"}, {"Query Sans", "Bold"}, {"Query Sans", "Italic"},
      {"Query Sans", "Bold Italic"}, {"Other Serif", "Regular"}, {"Liberation Sans", "Regular"},
      {"Liberation Sans", "Bold"}, {"Liberation Mono", "Regular"}},
     {"Query Sans", "Query Sans:bold", "query sans:italic", "Query Sans:bold:italic",
      "Query:light", "Sans", "Serif:bold", "Helvetica:bold", "Courier", "monospace",
      "Times New Roman", "Nothing Like It", "Query Sans:outline=false", ""}},
    {{{"Tie Sans", "Bold"}, {"Tie Sans", "Black"}, {"Tie Sans", "Regular"},
      {"Tie Sans", "Light Italic"}},
     {"Tie Sans:light", "Tie Sans:weight=200", "Tie Sans:italic", "Tie:bold:italic", "tie sans"}},
};

// Parses what the tool prints; the caller owns the result and releases it with json_decref. Output
// that isn't JSON fails the test but doesn't stop it: the null returned here passes harmlessly
// through jansson's getters and json_decref. The exit code isn't looked at, because a request that
// finds no face must still print a document.
json_t *Json(const std::vector<std::string> &args) {
  ToolResult r = RunTool(args);
  json_error_t error;
  json_t *document = json_loads(r.out.c_str(), 0, &error);
  EXPECT_NE(document, nullptr) << error.text << "\n" << r.out << r.err;
  return document;
}

// The face object as one comparable string, "null" for none.
std::string FaceText(json_t *face) {
  // jansson's getters give a null pointer for an absent member, so an absent face and a JSON null
  // compare as equal.
  if (!face || json_is_null(face)) return "null";
  // Sorted keys and compact form make two objects with equal members give equal text, whatever
  // order the tool printed them in.
  char *text = json_dumps(face, JSON_SORT_KEYS | JSON_COMPACT);
  std::string s = text ? text : "?";
  // json_dumps hands over a malloc'd string, which is null on failure; free accepts that too.
  free(text);
  return s;
}

// The winner that the explanation's passes name: the first pass with one.
std::string ExplainedWinner(json_t *explanation) {
  // The getters lend references, so nothing here is released. Without a "passes" array the size is
  // 0 and the answer is "null".
  json_t *passes = json_object_get(explanation, "passes");
  for (size_t i = 0; i < json_array_size(passes); i++) {
    json_t *winner = json_object_get(json_array_get(passes, i), "winner");
    if (winner && !json_is_null(winner)) return FaceText(winner);
  }
  return "null";
}

// Adds nothing to the fixture; the name of its own groups these tests.
class ToolExplain : public vmtest::ToolTest {};

TEST_F(ToolExplain, ExplanationsNameTheFaceThePlainCommandsGive) {
  // Numbers the directories c0 and c1, so that the second catalogue's 0.ttf doesn't overwrite the
  // first's.
  int n = 0;
  for (const Catalogue &catalogue : kCatalogues) {
    // Unregisters the previous catalogue while its files stay on disk. In the first round nothing
    // is registered yet, so the result is ignored.
    RunTool({"fonts", "remove", "fonts"});
    std::vector<std::string> paths;
    for (const Row &row : catalogue.faces)
      paths.push_back(Font("c" + std::to_string(n) + "/" + std::to_string(paths.size()) + ".ttf",
                           row.family, row.style));
    n++;
    Register(paths);
    for (const char *name : catalogue.requests) {
      SCOPED_TRACE(name);
      json_t *plain = Json({"match", "--json", name});
      json_t *explained = Json({"match", "--json", "--explain", name});
      // The plain answer is the reference for both checks below. FaceText returns a copy, which is
      // still usable after the documents are released.
      std::string face = FaceText(json_object_get(plain, "face"));
      EXPECT_EQ(FaceText(json_object_get(explained, "face")), face);
      EXPECT_EQ(ExplainedWinner(json_object_get(explained, "explanation")), face);
      json_decref(plain);
      json_decref(explained);

      json_t *sorted = Json({"sort", "--json", name});
      json_t *sort_explained = Json({"sort", "--json", "--explain", name});
      // An empty "faces" array yields a null pointer at index 0, hence "null", so a sort that
      // finds nothing is compared in the same way.
      std::string first = FaceText(json_array_get(json_object_get(sorted, "faces"), 0));
      EXPECT_EQ(FaceText(json_array_get(json_object_get(sort_explained, "faces"), 0)), first);
      json_t *explanation = json_object_get(sort_explained, "explanation");
      json_t *passes = json_object_get(explanation, "passes");
      // Unlike ExplainedWinner, this reads the last pass recorded. With no passes, 0 - 1 wraps to
      // the largest size_t, for which json_array_get returns null, and the winner becomes "null".
      json_t *last = json_array_get(passes, json_array_size(passes) - 1);
      std::string last_winner = FaceText(last ? json_object_get(last, "winner") : nullptr);
      EXPECT_TRUE(first == last_winner || (first == "null" && last_winner == "null"))
          << first << " vs " << last_winner;
      json_decref(sorted);
      json_decref(sort_explained);

      // Every face the listing holds is explained, in order.
      json_t *list = Json({"list", "--json", name});
      json_t *list_explained = Json({"list", "--json", "--explain", name});
      std::vector<std::string> faces, explained_faces;
      json_t *array = json_object_get(list, "faces");
      for (size_t i = 0; i < json_array_size(array); i++)
        faces.push_back(FaceText(json_array_get(array, i)));
      json_t *reasons = json_object_get(json_object_get(list_explained, "explanation"), "listed");
      for (size_t i = 0; i < json_array_size(reasons); i++) {
        // The row is borrowed from list_explained and edited in place, which is harmless because
        // the document is only released afterwards.
        json_t *row = json_array_get(reasons, i);
        // Read before the member is deleted. Without "why" and "in_answer" the row has just the
        // members of a plain face object and can be compared as text.
        bool in_answer = json_is_true(json_object_get(row, "in_answer"));
        json_object_del(row, "why");
        json_object_del(row, "in_answer");
        if (in_answer) explained_faces.push_back(FaceText(row));
      }
      // Comparing whole vectors checks the number and the order of the faces as well as their
      // contents.
      EXPECT_EQ(explained_faces, faces);
      json_decref(list);
      json_decref(list_explained);
    }
  }
}

TEST_F(ToolExplain, TextSaysWhichPassChoseAndWhy) {
  Register({Font("Regular.ttf", "Query Sans", "Regular"), Font("Bold.ttf", "Query Sans", "Bold"),
            Font("Liberation.ttf", "Liberation Sans", "Bold"), Font("Book.ttf", "Query Sans", "Book")});
  // The light case shows the tie-break: three faces share score 1, and the distance from the
  // requested 50 decides. Regular lies 80 - 50 = 30 away and Bold, at 200, lies 150 away, so
  // Regular wins.
  struct Case {
    const char *name;
    // The tool's exit code: 0 when a face was found, 5 when none was.
    int code;
    // Each part must occur somewhere in the output; their order isn't checked.
    std::vector<const char *> parts;
  } cases[] = {
      {"Query Sans:bold", 0,
       {"exact family pass, family \"Query Sans\"", "weight test: style has bold, heavy or black",
        "<- chosen", "the first with the perfect score 3, which ends the walk",
        "answer: " }},
      {"Query Sans:italic", 0,
       {"chosen: Query Sans Regular, of 2 with the top score 2, the first in catalogue order of "
        "the nearest"}},
      {"Query Sans:light", 0,
       {"chosen: Query Sans Regular, of 3 with the top score 1, the nearest in weight (its style "
        "names 80, the request asks 50)"}},
      {"Query Sans:style=Bold", 0,
       {"the request's style \"Bold\" sets weight 200, slant 0", "chosen: Query Sans Bold"}},
      {"QuerySans\\-Bold", 0,
       {"read as a PostScript name: family \"QuerySans\"; style suffix \"Bold\"",
        "PostScript name pass, family \"Query Sans\"", "chosen: Query Sans Bold"}},
      {"Liberation Sans:bold:italic", 0, {"chosen: Liberation Sans Bold, the only face with the top score 2"}},
      {"Helvetica:bold", 0,
       {"alias pass: skipped", "stand-in pass, family \"Nimbus Sans\", standing in for Helvetica",
        "no catalogued face passes the family filter",
        "stand-in pass, family \"Liberation Sans\", standing in for Helvetica"}},
      {"Query Sans:outline=false", 5, {"nothing searched: the request asks for no outline fonts"}},
      {"Nothing", 5,
       {"exact family pass, family \"Nothing\"", "substring pass",
        "stand-in pass: skipped: neither the family nor its alias has a row of stand-ins",
        "PostScript name pass: skipped"}},
  };
  for (const Case &c : cases) {
    ToolResult r = RunTool({"match", "--explain", c.name});
    EXPECT_EQ(r.code, c.code) << c.name;
    // The explanation is expected on stdout even when the exit code is 5.
    for (const char *part : c.parts) EXPECT_TRUE(Contains(r.out, part)) << part << "\n" << r.out;
  }
  // Where match gives up on this name, sort still has an order to produce, so its explanation must
  // name the fallback family.
  ToolResult sorted = RunTool({"sort", "--explain", "Nothing"});
  EXPECT_TRUE(Contains(sorted.out, "sorting falls back to the family \"Times New Roman\""))
      << sorted.out;
  ToolResult listed = RunTool({"list", "--explain", "Query"});
  EXPECT_TRUE(Contains(listed.out, "listed: Query Sans Regular")) << listed.out;
  EXPECT_TRUE(Contains(listed.out, "its family contains the requested one")) << listed.out;
  // "sans" lists Liberation Sans by its family; as Helvetica's stand-in it is
  // not listed a second time, and the explanation names it.
  ToolResult sans = RunTool({"list", "--explain", "sans"});
  EXPECT_TRUE(Contains(sans.out, "not listed again: Liberation Sans Bold (" + fonts +
                                     "/Liberation.ttf:0): the first face of the first catalogued "
                                     "stand-in, listed already by its family (standing in for "
                                     "Helvetica)"))
      << sans.out;
}

}  // namespace
