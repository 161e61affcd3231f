// How the tool writes answers: text rows whose fields never hold a tab or a
// line break, or one JSON document (through jansson) with stable keys.
#ifndef VORMASK_TOOL_OUTPUT_HH
#define VORMASK_TOOL_OUTPUT_HH

#include <string>

#include <jansson.h>

#include "vormask/fontconfig.h"

// Makes standard output line-buffered, so that each row reaches a pipe or
// file when it is written, and keeps the reason of any write that fails.
void ToolOpenOutput();
// Writes out and closes standard output.  When any of it could not be
// written, says why and turns a success (or a "no") into exit status 1; a
// run that failed already keeps its status.
int ToolCloseOutput(int status);

// `text` with backslash, tab, line breaks and other control bytes written
// as \\, \t, \n, \r and \xHH, so one row stays one line.
std::string RowField(const char *text);

// A JSON string of `text`; bytes that are not UTF-8 become U+FFFD, since a
// JSON document holds only Unicode text.  Null gives JSON null.
json_t *JsonText(const char *text);
// Prints the document on stdout, ending with a newline, and releases it.
void JsonPrint(json_t *document);

// What a pattern that names a catalogued face answers.
struct FaceFields {
  std::string file, family, style;
  int index = 0;
};
FaceFields FaceFieldsOf(const FcPattern *pattern);
// "FILE<TAB>INDEX<TAB>FAMILY<TAB>STYLE"
std::string FaceRow(const FaceFields &face);
// {"file":…, "index":…, "family":…, "style":…}
json_t *FaceJson(const FaceFields &face);

// Prints each face of the set as a row; with `document`, adds them to it as
// the array "faces" and prints the document instead.
void PrintFaceSet(const FcFontSet *set, json_t *document);

#endif
