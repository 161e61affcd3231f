/*
 * Walks the loaded catalogue's linked list and copies each entry into plain strings, so the result
 * outlives FcFini, and prints faces readably when an assertion fails.
 */
#include "support/catalogue_faces.hh"

#include "catalogue/library_state.hh"

namespace vmtest {

std::ostream &operator<<(std::ostream &out, const CataloguedFace &face) {
  return out << "{" << face.path << " #" << face.index << " \"" << face.family << "\" \""
             << face.style << "\"}";
}

std::vector<CataloguedFace> CatalogueFaces() {
  std::vector<CataloguedFace> faces;
  for (const FcFontEntry *e = FcCatalogueFirst(FcState().catalogue); e; e = e->next)
    faces.push_back({e->path, e->index, e->family, e->style});
  return faces;
}

}  // namespace vmtest
