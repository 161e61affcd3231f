// A specimen sheet: rows of text drawn with FreeType into one grey image,
// each row under a small label, written as a PNG with libpng.
#ifndef VORMASK_TOOL_SPECIMEN_SHEET_HH
#define VORMASK_TOOL_SPECIMEN_SHEET_HH

#include <stdint.h>

#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

// Ownership: the sheet draws with faces it does not own; they must stay
// open until the last AddRow.
class SpecimenSheet {
 public:
  SpecimenSheet(int text_pixels, int label_pixels)
      : text_pixels_(text_pixels), label_pixels_(label_pixels) {}

  // One row: `label` drawn with `label_face` above `text` drawn with `face`.
  // Both texts are UTF-8; characters a face lacks are drawn as its .notdef.
  void AddRow(FT_Face label_face, const std::string &label, FT_Face face, const std::string &text);

  int width() const { return width_; }
  int height() const { return (int)(pixels_.size() / (size_t)kMaxWidth); }
  // Writes the sheet; false with *why set when the file cannot be written.
  bool WritePng(const std::string &path, std::string *why) const;

  // A line's ascent and its descent are each at most kMaxExtent times its
  // pixel size, so a row of text at PX pixels is at most 4.25 PX tall.
  enum { kMaxWidth = 4000, kMargin = 16, kMaxExtent = 2 };

 private:
  // Draws one line in a new band at the bottom of the sheet; returns the
  // column where the pen ended.
  int DrawLine(FT_Face face, int pixels, const std::string &text);

  int text_pixels_, label_pixels_;
  int width_ = 0;                // the widest row, margins included
  std::vector<uint8_t> pixels_;  // rows of kMaxWidth grey values, 255 white
};

#endif
