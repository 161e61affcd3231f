// FcPatternFormat: a pattern written through a small template language.
//
//   text        copied; "\" copies the next byte as it is
//   %%          a percent sign
//   %{object}   the object's value, empty when unset; %{object[0]} the
//               same, %{object[n]} for n > 0 empty (one value per object)
//   %{?object{then}{else}}   "then" when the object is set, else "else"
//               (which may be left out); both are templates themselves
//   %{=fclist}  "file: family:style=style", as font listings print faces
//   %{=unparse} the pattern as FcNameUnparse writes it
//   %W{...}, %-W{...}   the directive's text padded with spaces to W
//               bytes, right- or left-aligned
// Anything else after "%" is an error, as are an unknown "=" form and
// braces that do not close.  Widths above kMaxWidth and templates nested
// deeper than kMaxDepth are refused, so that a template cannot ask for
// unbounded memory or stack.
#include "vormask/compat.h"

#include <string.h>

#include "compat/name_unparse.hh"
#include "compat/pattern_objects.hh"

namespace {

constexpr long kMaxWidth = 4096;
constexpr int kMaxDepth = 32;

struct Formatter {
  const FcPattern *p;
  const char *at;
  bool error;
};

bool fail(Formatter *f) {
  f->error = true;
  return false;
}

// The name inside a directive: up to one of `ends`, which stays unread.
size_t name_length(const char *at, const char *ends) { return strcspn(at, ends); }

void write_value(FcTextBuffer *out, const FcPattern *p, const FcPatternObject *object) {
  if (object && FcPatternObjectIsSet(p, object)) FcPatternObjectWrite(out, p, object, false);
}

void write_fclist(FcTextBuffer *out, const FcPattern *p) {
  const FcPatternObject *file = FcPatternObjectFind(FC_FILE);
  const FcPatternObject *style = FcPatternObjectFind(FC_STYLE);
  if (FcPatternObjectIsSet(p, file)) {
    write_value(out, p, file);
    FcTextAppendString(out, ": ");
  }
  write_value(out, p, FcPatternObjectFind(FC_FAMILY));
  if (FcPatternObjectIsSet(p, style)) {
    FcTextAppendString(out, ":style=");
    write_value(out, p, style);
  }
}

bool format_until(Formatter *f, FcTextBuffer *out, char end, int depth);

// A "{...}" branch of a test, written to `out` or, when not taken, only
// read: into a buffer marked failed, which takes no memory.
bool branch(Formatter *f, FcTextBuffer *out, bool taken, int depth) {
  if (*f->at != '{') return fail(f);
  f->at++;
  FcTextBuffer skipped = {};
  skipped.failed = true;
  return format_until(f, taken ? out : &skipped, '}', depth + 1);
}

// The body of %{...}, after the brace, up to and past the closing one.
bool directive_body(Formatter *f, FcTextBuffer *out, int depth) {
  const char *name = f->at;
  if (*name == '?') {
    size_t length = name_length(name + 1, "{}");
    const FcPatternObject *object = FcPatternObjectFind(name + 1, length);
    bool set = object && FcPatternObjectIsSet(f->p, object);
    f->at = name + 1 + length;
    if (!branch(f, out, set, depth)) return false;
    if (*f->at == '{' && !branch(f, out, !set, depth)) return false;
  } else if (*name == '=') {
    size_t length = name_length(name, "}");
    if (length == 7 && memcmp(name, "=fclist", 7) == 0) {
      write_fclist(out, f->p);
    } else if (length == 8 && memcmp(name, "=unparse", 8) == 0) {
      FcNameUnparseTo(out, f->p);
    } else {
      return fail(f);
    }
    f->at = name + length;
  } else {
    size_t length = name_length(name, "[}{%\\");
    f->at = name + length;
    long index = 0;
    if (*f->at == '[') {
      const char *digit = f->at + 1;
      if (*digit < '0' || *digit > '9') return fail(f);
      for (; *digit >= '0' && *digit <= '9'; digit++)
        if (index < kMaxWidth) index = index * 10 + (*digit - '0');
      if (*digit != ']') return fail(f);
      f->at = digit + 1;
    }
    if (index == 0) write_value(out, f->p, FcPatternObjectFind(name, length));
  }
  if (*f->at != '}') return fail(f);
  f->at++;
  return true;
}

// One directive, after its "%".
bool directive(Formatter *f, FcTextBuffer *out, int depth) {
  if (*f->at == '%') {
    FcTextAppend(out, "%", 1);
    f->at++;
    return true;
  }
  bool left = *f->at == '-';
  if (left) f->at++;
  long width = 0;
  for (; *f->at >= '0' && *f->at <= '9'; f->at++) {
    width = width * 10 + (*f->at - '0');
    if (width > kMaxWidth) return fail(f);
  }
  if (*f->at != '{') return fail(f);
  f->at++;
  FcTextBuffer text = {};
  text.failed = out->failed;
  FcTextAppend(&text, "", 0);
  bool ok = directive_body(f, &text, depth);
  if (ok) {
    size_t pad = (size_t)width > text.length ? (size_t)width - text.length : 0;
    if (!left) FcTextAppendRepeated(out, ' ', pad);
    FcTextAppend(out, text.data ? text.data : "", text.length);
    if (left) FcTextAppendRepeated(out, ' ', pad);
    if (text.failed) out->failed = true;
  }
  FcTextRelease(&text);
  return ok;
}

// Copies text and runs directives up to `end` (read past) or, for the
// top level ('\0'), the end of the template.
bool format_until(Formatter *f, FcTextBuffer *out, char end, int depth) {
  if (depth > kMaxDepth) return fail(f);
  while (*f->at != end) {
    char c = *f->at;
    if (c == '\0') return fail(f);
    f->at++;
    if (c == '%') {
      if (!directive(f, out, depth)) return false;
    } else if (c == '\\' && *f->at) {
      FcTextAppend(out, f->at++, 1);
    } else {
      FcTextAppend(out, &c, 1);
    }
  }
  if (end) f->at++;
  return true;
}

}  // namespace

FcChar8 *FcPatternFormat(FcPattern *p, const FcChar8 *format) {
  if (!p || !format) return nullptr;
  // A face's full name is read the first time it is asked for: read it
  // first, so that memory running out fails the format instead of
  // dropping the name.
  FcChar8 *fullname;
  if (strstr((const char *)format, FC_FULLNAME) &&
      FcPatternGetString(p, FC_FULLNAME, 0, &fullname) == FcResultOutOfMemory)
    return nullptr;
  Formatter f = {p, (const char *)format, false};
  FcTextBuffer out = {};
  FcTextAppend(&out, "", 0);
  if (!format_until(&f, &out, '\0', 0)) {
    FcTextRelease(&out);
    return nullptr;
  }
  return FcTextHandOut(&out);
}
