#include "catalogue/freetype_face.hh"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/alloc.hh"

namespace {

long open_calls;                                      // test seam: counts every open
void (*moment_hook)(const char *, FcFreeTypeMoment);  // test seam

void at_moment(const char *path, FcFreeTypeMoment moment) {
  if (moment_hook) moment_hook(path, moment);
}

// Opening a face reads a few dozen small, mostly ascending pieces of the
// file: each read fills a window of the file, so most reads cost no call
// to the kernel.
constexpr unsigned long kWindowSize = 16384;

struct WindowedStream {
  FT_StreamRec stream;  // first, so FreeType's stream is this record
  unsigned long window_start;
  unsigned long window_length;
  unsigned char window[kWindowSize];
};

int descriptor(FT_Stream stream) { return (int)stream->descriptor.value; }

// Reads up to count bytes at offset; fewer when the file ends (or shrank).
unsigned long read_file(int fd, unsigned long offset, unsigned char *buffer, unsigned long count) {
  unsigned long done = 0;
  while (done < count) {
    ssize_t got = pread(fd, buffer + done, count - done, (off_t)(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += (unsigned long)got;
  }
  return done;
}

bool in_window(const WindowedStream *s, unsigned long offset, unsigned long count) {
  return offset >= s->window_start && offset - s->window_start <= s->window_length &&
         count <= s->window_length - (offset - s->window_start);
}

// FreeType's read callback.  A count of 0 is a seek, which answers 0 when
// the offset lies within the file.  A short read (the file shrank) hands
// back what there was; FreeType reports it as an error of the face.
unsigned long read_at(FT_Stream stream, unsigned long offset, unsigned char *buffer,
                      unsigned long count) {
  if (count == 0) return offset > stream->size ? 1 : 0;
  WindowedStream *s = (WindowedStream *)stream;
  if (count >= kWindowSize) return read_file(descriptor(stream), offset, buffer, count);
  if (!in_window(s, offset, count)) {
    s->window_start = offset;
    s->window_length = read_file(descriptor(stream), offset, s->window, kWindowSize);
  }
  unsigned long skip = offset - s->window_start;  // inside the window, or 0 after the fill
  unsigned long available = s->window_length - skip;
  unsigned long done = count < available ? count : available;
  memcpy(buffer, s->window + skip, done);
  return done;
}

// Called by FreeType when the face is released, or when its open fails.
void close_stream(FT_Stream stream) {
  close(descriptor(stream));
  FcFree(stream);
}

// The descriptor of a regular file at path, opened so that nothing else
// (a FIFO without writer, a terminal) can block; -1 otherwise, and *error
// says why.
int open_regular(const char *path, struct stat *status, FT_Error *error) {
  *error = FT_Err_Cannot_Open_Resource;
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EMFILE || errno == ENFILE || errno == ENOMEM) *error = kFcFreeTypeNoResources;
    return -1;
  }
  if (fstat(fd, status) != 0 || !S_ISREG(status->st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

FT_Error FcFreeTypeCountFaces(FT_Library library, const char *path, long *count) {
  FT_Face face;
  FT_Error error = FcFreeTypeOpenFace(library, path, -1, &face);
  if (error) return error;
  *count = face->num_faces;
  FT_Done_Face(face);
  return 0;
}

FT_Error FcFreeTypeOpenFace(FT_Library library, const char *path, long index, FT_Face *face) {
  open_calls++;
  *face = nullptr;
  if (!library || !path) return FT_Err_Invalid_Argument;
  at_moment(path, FcFreeTypeMoment::kBeforeOpen);
  struct stat status;
  FT_Error refused;
  int fd = open_regular(path, &status, &refused);
  if (fd < 0) return refused;
  WindowedStream *windowed = (WindowedStream *)FcAlloc(sizeof(WindowedStream));
  if (!windowed) {
    close(fd);
    return FT_Err_Out_Of_Memory;
  }
  memset(&windowed->stream, 0, sizeof windowed->stream);
  windowed->window_start = 0;
  windowed->window_length = 0;  // empty: the first read fills it
  FT_Stream stream = &windowed->stream;
  stream->size = (unsigned long)status.st_size;
  stream->descriptor.value = fd;
  stream->read = read_at;
  stream->close = close_stream;
  FT_Open_Args args = {};
  args.flags = FT_OPEN_STREAM;
  args.stream = stream;
  // From here FreeType owns the stream and closes it, on failure too.
  FT_Error error = FT_Open_Face(library, &args, index, face);
  if (!error) at_moment(path, FcFreeTypeMoment::kFaceOpen);
  return error;
}


long FcFreeTypeOpenCalls() { return open_calls; }

void FcFreeTypeHookForTest(void (*hook)(const char *, FcFreeTypeMoment)) { moment_hook = hook; }
