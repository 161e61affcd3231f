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

void *allocate(FT_Memory, long size) {
  if (!within_bound(size)) return nullptr;
  void *block = FcAlloc((size_t)size);
  if (!block) out_of_memory = true;
  return block;
}

void release(FT_Memory, void *block) { FcFree(block); }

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

void FcFreeTypeInitFailForTest(bool fail) { init_fails = fail; }
