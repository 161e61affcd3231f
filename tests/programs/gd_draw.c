/* Draws one line of text through libgd's FreeType path and writes the
 * pixels as a binary PGM, so a test can compare them byte for byte.
 *   gd_draw OUT.pgm fontconfig|path FONT TEXT
 * "fontconfig" lets libgd look FONT up by name; "path" opens FONT as a file.
 * Reports the fontconfig library it loaded (report_loaded.h). */
#include <gd.h>
#include <stdio.h>
#include <string.h>

#include "report_loaded.h"

enum { kWidth = 360, kHeight = 48 };

static int write_pgm(gdImagePtr image, const char *out_path) {
  FILE *out = fopen(out_path, "wb");
  if (!out) return 0;
  fprintf(out, "P5\n%d %d\n255\n", kWidth, kHeight);
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      int pixel = gdImageGetTrueColorPixel(image, x, y);
      fputc((gdTrueColorGetRed(pixel) + gdTrueColorGetGreen(pixel) + gdTrueColorGetBlue(pixel)) / 3,
            out);
    }
  return fclose(out) == 0;
}

int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: gd_draw OUT.pgm fontconfig|path FONT TEXT\n");
    return 2;
  }
  gdFTUseFontConfig(strcmp(argv[2], "fontconfig") == 0);
  gdImagePtr image = gdImageCreateTrueColor(kWidth, kHeight);
  gdImageFilledRectangle(image, 0, 0, kWidth - 1, kHeight - 1, gdTrueColor(255, 255, 255));
  int box[8];
  char *error = gdImageStringFT(image, box, gdTrueColor(0, 0, 0), argv[3], 20.0, 0.0, 4, 34,
                                argv[4]);
  report_loaded();
  if (error) {
    fprintf(stderr, "gdImageStringFT: %s\n", error);
    gdImageDestroy(image);
    return 3;
  }
  int written = write_pgm(image, argv[1]);
  gdImageDestroy(image);
  return written ? 0 : 1;
}
