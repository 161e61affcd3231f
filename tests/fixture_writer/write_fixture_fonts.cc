// Writes a small family of generated fonts into a directory, for checks
// that run installed programs (the example client, the Debian package) on
// fonts made for the run rather than the machine's own.
//   write_fixture_fonts DIR
#include <stdio.h>

#include <string>

#include "support/font_builder.hh"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: write_fixture_fonts DIR\n");
    return 2;
  }
  struct Font {
    const char *file;
    vmtest::FaceSpec face;
  };
  vmtest::FaceSpec bold = vmtest::Face("Example Sans", "Bold");
  bold.bold = true;
  bold.weight_class = 700;
  vmtest::FaceSpec italic = vmtest::Face("Example Sans", "Italic");
  italic.italic = true;
  const Font fonts[] = {{"ExampleSans-Regular.ttf", vmtest::Face("Example Sans")},
                        {"ExampleSans-Bold.ttf", bold},
                        {"ExampleSans-Italic.ttf", italic},
                        {"ExampleSerif-Regular.ttf", vmtest::Face("Example Serif")}};
  for (const Font &font : fonts) {
    std::string path = std::string(argv[1]) + "/" + font.file;
    if (!vmtest::WriteFont(path, font.face)) {
      fprintf(stderr, "write_fixture_fonts: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
