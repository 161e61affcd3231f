// Reads the font catalogue that FcInit built, for assertions.
#ifndef VORMASK_TEST_CATALOGUE_FACES_HH
#define VORMASK_TEST_CATALOGUE_FACES_HH

#include <ostream>
#include <string>
#include <vector>

namespace vmtest {

struct CataloguedFace {
  std::string path;
  int index;
  std::string family;
  std::string style;
  bool operator==(const CataloguedFace &o) const {
    return path == o.path && index == o.index && family == o.family && style == o.style;
  }
};
std::ostream &operator<<(std::ostream &out, const CataloguedFace &face);

// The catalogue from its head, in order.
std::vector<CataloguedFace> CatalogueFaces();

}  // namespace vmtest

#endif
