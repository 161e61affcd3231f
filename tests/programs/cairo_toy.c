/* Draws one line of text with cairo's toy font API, which finds the face
 * through the fontconfig client API, and writes the pixels as a binary
 * PGM, so a test can compare them byte for byte.
 *   cairo_toy OUT.pgm FAMILY TEXT
 * The few cairo declarations are written here, so that no cairo header
 * (which would bring the other library's header) is needed.  Reports the
 * fontconfig library it loaded (report_loaded.h). */
#include <stdio.h>
#include <string.h>

#include "report_loaded.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
enum { kFormatRgb24 = 1, kSlantNormal = 0, kWeightNormal = 0 };
cairo_surface_t *cairo_image_surface_create(int format, int width, int height);
cairo_t *cairo_create(cairo_surface_t *target);
void cairo_set_source_rgb(cairo_t *cr, double red, double green, double blue);
void cairo_paint(cairo_t *cr);
void cairo_select_font_face(cairo_t *cr, const char *family, int slant, int weight);
void cairo_set_font_size(cairo_t *cr, double size);
void cairo_move_to(cairo_t *cr, double x, double y);
void cairo_show_text(cairo_t *cr, const char *utf8);
int cairo_status(cairo_t *cr);
void cairo_surface_flush(cairo_surface_t *surface);
unsigned char *cairo_image_surface_get_data(cairo_surface_t *surface);
int cairo_image_surface_get_stride(cairo_surface_t *surface);
void cairo_destroy(cairo_t *cr);
void cairo_surface_destroy(cairo_surface_t *surface);

enum { kWidth = 360, kHeight = 48 };

/* RGB24 keeps each pixel in a 32-bit word; the text is black on white, so
 * the low byte (blue) stands for the grey level. */
static int write_pgm(cairo_surface_t *surface, const char *out_path) {
  FILE *out = fopen(out_path, "wb");
  if (!out) return 0;
  cairo_surface_flush(surface);
  const unsigned char *data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  fprintf(out, "P5\n%d %d\n255\n", kWidth, kHeight);
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      unsigned int pixel;
      memcpy(&pixel, data + y * stride + 4 * x, 4);
      fputc((int)(pixel & 0xff), out);
    }
  return fclose(out) == 0;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: cairo_toy OUT.pgm FAMILY TEXT\n");
    return 2;
  }
  cairo_surface_t *surface = cairo_image_surface_create(kFormatRgb24, kWidth, kHeight);
  cairo_t *cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_select_font_face(cr, argv[2], kSlantNormal, kWeightNormal);
  cairo_set_font_size(cr, 20);
  cairo_move_to(cr, 4, 34);
  cairo_show_text(cr, argv[3]);
  report_loaded();
  int status = cairo_status(cr);
  if (status) fprintf(stderr, "cairo: status %d\n", status);
  int written = !status && write_pgm(surface, argv[1]);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return written ? 0 : 1;
}
