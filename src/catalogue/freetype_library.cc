#include "catalogue/freetype_library.hh"

#include FT_MODULE_H

#include "base/alloc.hh"

namespace {

bool init_fails;     // test seam
bool out_of_memory;  // an allocation failed since the last start began

// FreeType reads a font through our stream, so it copies each table it
// loads whole (cmap, name, hmtx...) into a block of the table's length.  A
// length of a GiB within a sparse file would cost that much memory; no
// real table comes near this bound.  A larger block is refused, and the
// face fails as the font's own fault: it is not counted as memory running
// out, so the verdict stands like any other on the font.
bool within_bound(long size) { return size > 0 && (size_t)size <= kFcFreeTypeLargestBlock; }

// Blocks of this size and more are kept within a series, at most
// kKeptMost of them.
constexpr size_t kKeptFrom = 64 * 1024;
constexpr unsigned kKeptMost = 8;

struct KeptBlock {
  void *block;
  size_t size;
};

struct Kept {
  bool series;  // between FcFreeTypeSeriesBegin and FcFreeTypeSeriesEnd
  unsigned count;
  KeptBlock blocks[kKeptMost];
};

Kept kept;  // zero-initialised: no series

// The smallest kept block that holds `size` bytes without leaving more
// than half of itself unused; null when there is none.
void *take_kept(size_t size) {
  unsigned best = kKeptMost;
  for (unsigned i = 0; i < kept.count; i++) {
    const KeptBlock &k = kept.blocks[i];
    if (k.size >= size && k.size / 2 <= size &&
        (best == kKeptMost || k.size < kept.blocks[best].size))
      best = i;
  }
  if (best == kKeptMost) return nullptr;
  void *block = kept.blocks[best].block;
  kept.blocks[best] = kept.blocks[--kept.count];
  return block;
}

bool keep(void *block) {
  if (!kept.series || kept.count == kKeptMost) return false;
  size_t size = FcAllocSize(block);
  if (size < kKeptFrom) return false;
  kept.blocks[kept.count++] = {block, size};
  return true;
}

void free_kept() {
  while (kept.count) FcFree(kept.blocks[--kept.count].block);
}

void *allocate(FT_Memory, long size) {
  if (!within_bound(size)) return nullptr;
  if (kept.series && (size_t)size >= kKeptFrom)
    if (void *block = take_kept((size_t)size)) return block;
  void *block = FcAlloc((size_t)size);
  if (!block) out_of_memory = true;
  return block;
}

void release(FT_Memory, void *block) {
  if (block && keep(block)) return;
  FcFree(block);
}

void *reallocate(FT_Memory, long, long size, void *block) {
  if (!within_bound(size)) return nullptr;
  void *grown = FcRealloc(block, (size_t)size);
  if (!grown) out_of_memory = true;
  return grown;
}

// One record serves every instance; it holds no state of its own.
FT_MemoryRec_ memory = {nullptr, allocate, release, reallocate};

}  // namespace

FT_Error FcFreeTypeStart(FT_Library *library) {
  if (init_fails) return FT_Err_Out_Of_Memory;
  out_of_memory = false;
  FT_Library started;
  FT_Error error = FT_New_Library(&memory, &started);
  if (error) return error;
  FT_Add_Default_Modules(started);
  FT_Set_Default_Properties(started);
  if (out_of_memory) {
    FT_Done_Library(started);
    return FT_Err_Out_Of_Memory;
  }
  *library = started;
  return 0;
}

// FT_Done_FreeType would also release the memory record with free().
void FcFreeTypeStop(FT_Library library) {
  if (library) FT_Done_Library(library);
}

void FcFreeTypeSeriesBegin() { kept.series = true; }

void FcFreeTypeSeriesEnd() {
  kept.series = false;
  free_kept();
}

void FcFreeTypeInitFailForTest(bool fail) { init_fails = fail; }
