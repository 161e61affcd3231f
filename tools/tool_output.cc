/*
 * Replaces stdout with a stream whose writes go through this code, so the errno of the first
 * failure is kept until the run ends, and formats faces and text as tab-separated rows or JSON.
 * ToolOpenOutput must run before anything is printed or any file is opened, and ToolCloseOutput
 * after the last output. The two share output_error and output_closed with the stream's callbacks.
 */
#include "tool_output.hh"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "command_line.hh"

namespace {

// The errno of the first write or close of standard output that failed:
// by the time the run ends, the stream only knows that one did.
int output_error;
// Standard output was closed when the tool started.
bool output_closed;

// Goes on after partial writes and interrupted calls until all is written. Only the first failure
// sets output_error, so later ones do not hide the cause.
ssize_t write_output(void *, const char *data, size_t size) {
  if (output_closed) {
    if (!output_error) output_error = EBADF;
    return -1;
  }
  size_t done = 0;
  while (done < size) {
    ssize_t wrote = write(STDOUT_FILENO, data + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (!output_error) output_error = wrote < 0 ? errno : EIO;
      return done ? (ssize_t)done : -1;
    }
    done += (size_t)wrote;
  }
  return (ssize_t)done;
}

int close_output(void *) {
  // Linux frees the descriptor even when close reports EINTR, so the close is not tried again.
  if (close(STDOUT_FILENO) == 0 || errno == EINTR) return 0;
  if (!output_error) output_error = errno;
  return -1;
}

// Length of the UTF-8 sequence starting at s, or 0 when it is not one.
size_t utf8_length(const unsigned char *s) {
  unsigned char c = s[0];
  size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // The second byte has narrower ranges after some lead bytes: C0, C1, E0 below A0 and F0 below 90
  // would be overlong forms, ED above 9F a surrogate, and F4 above 8F a value past U+10FFFF.
  if (length == 0 || (length == 2 && c < 0xC2) || (c == 0xF4 && s[1] > 0x8F) || c > 0xF4)
    return 0;
  if (length == 3 && ((c == 0xE0 && s[1] < 0xA0) || (c == 0xED && s[1] > 0x9F))) return 0;
  if (length == 4 && c == 0xF0 && s[1] < 0x90) return 0;
  for (size_t i = 1; i < length; i++)
    if ((s[i] & 0xC0) != 0x80) return 0;
  return length;
}

const char *text_of(const FcChar8 *s) { return s ? (const char *)s : ""; }

}  // namespace

void ToolOpenOutput() {
  // A standard descriptor left closed would be taken by the next file the
  // tool opens, a store, and rows or messages would be written into it.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open takes the lowest free number, which is normally fd itself as the loop goes upward; dup2
    // covers the other case.
    int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
    // Descriptor 1 now leads to /dev/null, where writes would succeed; the flag makes them fail
    // with EBADF instead, so lost output is reported.
    if (fd == STDOUT_FILENO) output_closed = true;
  }
  cookie_io_functions_t functions = {nullptr, write_output, nullptr, close_output};
  if (FILE *output = fopencookie(nullptr, "w", functions)) stdout = output;
  setvbuf(stdout, nullptr, _IOLBF, 0);
}

int ToolCloseOutput(int status) {
  // Three checks: rows that failed earlier, what is still buffered, and the close itself.
  bool failed = ferror(stdout) != 0;
  if (fflush(stdout) != 0) failed = true;
  if (fclose(stdout) != 0) failed = true;
  if (!failed) return status;
  ToolError("cannot write standard output: %s",
            strerror(output_error ? output_error : EIO));
  return status == kExitOk || status == kExitNoMatch ? kExitBadInput : status;
}

std::string RowField(const char *text) {
  std::string out;
  for (const unsigned char *s = (const unsigned char *)text; *s; s++) {
    switch (*s) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        // Bytes from 0x80 up pass through, so UTF-8 stays readable; an escape byte becomes \x1B.
        if (*s < 0x20 || *s == 0x7F) {
          char hex[8];
          snprintf(hex, sizeof hex, "\\x%02X", *s);
          out += hex;
        } else {
          out += (char)*s;
        }
    }
  }
  return out;
}

json_t *JsonText(const char *text) {
  if (!text) return json_null();
  std::string clean;
  for (const unsigned char *s = (const unsigned char *)text; *s;) {
    // A bad byte costs one replacement and decoding resumes at the next byte: C3 28 gives U+FFFD
    // and "(".
    size_t length = utf8_length(s);
    if (length == 0) {
      clean += "\xEF\xBF\xBD";
      s++;
      continue;
    }
    clean.append((const char *)s, length);
    s += length;
  }
  return json_stringn(clean.data(), clean.size());
}

void JsonPrint(json_t *document) {
  json_dumpf(document, stdout, JSON_INDENT(2) | JSON_PRESERVE_ORDER);
  fputc('\n', stdout);
  json_decref(document);
}

// The lookups' results are not checked: a string still null afterwards becomes empty text, and the
// index starts at 0.
FaceFields FaceFieldsOf(const FcPattern *pattern) {
  FcChar8 *file = nullptr, *family = nullptr, *style = nullptr;
  FaceFields face;
  FcPatternGetString(pattern, FC_FILE, 0, &file);
  FcPatternGetString(pattern, FC_FAMILY, 0, &family);
  FcPatternGetString(pattern, FC_STYLE, 0, &style);
  FcPatternGetInteger(pattern, FC_INDEX, 0, &face.index);
  face.file = text_of(file);
  face.family = text_of(family);
  face.style = text_of(style);
  return face;
}

std::string FaceRow(const FaceFields &face) {
  return RowField(face.file.c_str()) + "\t" + std::to_string(face.index) + "\t" +
         RowField(face.family.c_str()) + "\t" + RowField(face.style.c_str());
}

json_t *FaceJson(const FaceFields &face) {
  json_t *object = json_object();
  json_object_set_new(object, "file", JsonText(face.file.c_str()));
  json_object_set_new(object, "index", json_integer(face.index));
  json_object_set_new(object, "family", JsonText(face.family.c_str()));
  json_object_set_new(object, "style", JsonText(face.style.c_str()));
  return object;
}

// Null entries are skipped. A document passed in is released by JsonPrint, so the caller must not
// use it afterwards; an empty set gives an empty array.
void PrintFaceSet(const FcFontSet *set, json_t *document) {
  bool json = document != nullptr;
  json_t *faces = json ? json_array() : nullptr;
  for (int i = 0; i < set->nfont; i++) {
    if (!set->fonts[i]) continue;
    FaceFields face = FaceFieldsOf(set->fonts[i]);
    if (json)
      json_array_append_new(faces, FaceJson(face));
    else
      printf("%s\n", FaceRow(face).c_str());
  }
  if (!json) return;
  json_object_set_new(document, "faces", faces);
  JsonPrint(document);
}
