/*
 * Draws lines of text into one growing grey buffer of fixed-width rows and writes the used part as
 * a PNG. Adding a row appends a label band, a text band and a margin, and widens the recorded
 * width as needed. Writing crops the buffer to that width, so rows must be added before the sheet
 * is written.
 */
#include "specimen_sheet.hh"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <png.h>

namespace {

// The code points of a UTF-8 text; a malformed byte stands for itself.
std::vector<uint32_t> code_points(const std::string &text) {
  std::vector<uint32_t> out;
  const unsigned char *s = (const unsigned char *)text.c_str();
  while (*s) {
    // The lead byte gives the length, and 0x7F >> length keeps its payload bits: C3 A9 gives 3,
    // then 3 << 6 | 0x29 = 0xE9. The closing zero is no continuation byte, so a cut sequence does
    // not read past the end.
    size_t length = *s < 0x80 ? 1 : (*s >> 5) == 6 ? 2 : (*s >> 4) == 14 ? 3 : (*s >> 3) == 30 ? 4 : 1;
    uint32_t value = length == 1 ? *s : *s & (0x7F >> length);
    size_t i = 1;
    for (; i < length && (s[i] & 0xC0) == 0x80; i++) value = (value << 6) | (s[i] & 0x3F);
    if (i < length) {
      value = *s;
      length = 1;
    }
    out.push_back(value);
    s += length;
  }
  return out;
}

// libpng's own messages would not name the file: the caller says what
// failed.
void quiet_png_error(png_structp, png_const_charp) {}
void quiet_png_warning(png_structp, png_const_charp) {}

// Sizes the face for `pixels`; a bitmap-only face gets its first strike.
void set_size(FT_Face face, int pixels) {
  if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixels) != 0 && face->num_fixed_sizes > 0)
    FT_Select_Size(face, 0);
}

}  // namespace

int SpecimenSheet::DrawLine(FT_Face face, int pixels, const std::string &text) {
  set_size(face, pixels);
  long ascent = face->size ? face->size->metrics.ascender >> 6 : pixels;
  // Metrics are in 1/64 pixel and the descender is normally negative, so -256 becomes 4 rows below
  // the baseline.
  long descent = face->size ? -face->size->metrics.descender >> 6 : pixels / 4;
  if (ascent <= 0) ascent = pixels;
  // A font's metrics can claim anything (an ascender of 32767 units): the
  // band is bounded by the pixel size, and glyphs beyond it are cut.
  ascent = std::min(ascent, (long)kMaxExtent * pixels);
  descent = std::max(0L, std::min(descent, (long)kMaxExtent * pixels));
  // The extra quarter is spacing: at 40 pixels a band is at most 80 + 80 + 10 = 170 rows.
  int band = (int)(ascent + descent) + pixels / 4;
  size_t top = pixels_.size() / kMaxWidth;
  pixels_.resize((top + band) * (size_t)kMaxWidth, 255);
  int pen = kMargin;
  for (uint32_t c : code_points(text)) {
    if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
    FT_GlyphSlot g = face->glyph;
    const FT_Bitmap &b = g->bitmap;
    for (unsigned y = 0; y < b.rows; y++) {
      long row = (long)top + ascent - g->bitmap_top + (long)y;
      if (row < (long)top || row >= (long)(top + band)) continue;
      for (unsigned x = 0; x < b.width; x++) {
        long column = pen + g->bitmap_left + (long)x;
        if (column < 0 || column >= kMaxWidth - kMargin) continue;
        // One-bit bitmaps hold the leftmost pixel in the top bit: x = 10 is bit 5 of byte 1,
        // widened to 0 or 255.
        unsigned coverage = b.pixel_mode == FT_PIXEL_MODE_MONO
                                ? ((b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1) * 255
                                : b.buffer[y * b.pitch + x];
        uint8_t &pixel = pixels_[(size_t)row * kMaxWidth + (size_t)column];
        // Keeping the darker value lets overlapping glyphs join instead of the later one erasing
        // the earlier.
        pixel = (uint8_t)std::min<unsigned>(pixel, 255 - coverage);
      }
    }
    pen += (int)(g->advance.x >> 6);
    if (pen >= kMaxWidth - kMargin) break;
  }
  // Capped so that the end plus the right margin never exceeds kMaxWidth, the length of a stored
  // row.
  return std::min(pen, (int)kMaxWidth - kMargin);
}

void SpecimenSheet::AddRow(FT_Face label_face, const std::string &label, FT_Face face,
                           const std::string &text) {
  // The top margin, added once; later rows are set apart by the margin added below.
  if (pixels_.empty()) pixels_.resize((size_t)kMargin * kMaxWidth, 255);
  int end = DrawLine(label_face, label_pixels_, label);
  end = std::max(end, DrawLine(face, text_pixels_, text));
  pixels_.resize(pixels_.size() + (size_t)kMargin * kMaxWidth, 255);
  width_ = std::max(width_, end + kMargin);
}

bool SpecimenSheet::WritePng(const std::string &path, std::string *why) const {
  FILE *file = fopen(path.c_str(), "wb");
  if (!file) {
    *why = strerror(errno);
    return false;
  }
  // Only a file the tool made may be removed when writing fails: a device
  // or FIFO named as the output stays.
  struct stat st;
  bool regular = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_png_error, quiet_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool written = false;
  // After quiet_png_error returns, libpng jumps back here with a nonzero value, which leads
  // straight to the cleanup with written still false.
  if (info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, (png_uint_32)width_, (png_uint_32)height(), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height(); y++)
      png_write_row(png, (png_const_bytep)&pixels_[(size_t)y * kMaxWidth]);
    png_write_end(png, info);
    written = true;
  }
  // Saved now, since the cleanup calls below may change errno.
  int error = written ? 0 : errno;
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may meet a full disk only when flushed or closed, so both steps can still turn
  // success into failure.
  if (written && (fflush(file) != 0 || ferror(file))) {
    written = false;
    error = errno;
  }
  if (fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    *why = std::string("the image could not be written: ") + strerror(error ? error : EIO);
    if (regular) unlink(path.c_str());
  }
  return written;
}
