// The weight scale of OpenType's usWeightClass beside the library's own,
// for clients that read weights from a face's OS/2 table or write them
// into CSS-like descriptions (pango).  Both directions run piecewise
// linearly through the same points, so each undoes the other there.
#include "vormask/compat.h"

namespace {

struct WeightPoint {
  double open_type;
  double library;
};

// The named weights, OpenType's value beside ours, in rising order.
constexpr WeightPoint kWeightPoints[] = {
    {100, FC_WEIGHT_THIN},      {200, FC_WEIGHT_EXTRALIGHT}, {300, FC_WEIGHT_LIGHT},
    {350, FC_WEIGHT_DEMILIGHT}, {380, FC_WEIGHT_BOOK},       {400, FC_WEIGHT_REGULAR},
    {500, FC_WEIGHT_MEDIUM},    {600, FC_WEIGHT_DEMIBOLD},   {700, FC_WEIGHT_BOLD},
    {800, FC_WEIGHT_EXTRABOLD}, {900, FC_WEIGHT_BLACK},      {1000, FC_WEIGHT_EXTRABLACK},
};
constexpr int kWeightPointCount = (int)(sizeof kWeightPoints / sizeof kWeightPoints[0]);

double open_type_of(const WeightPoint &p) { return p.open_type; }
double library_of(const WeightPoint &p) { return p.library; }

// `value` on the scale `from` reads, carried to the scale `to` reads;
// values beyond the ends take the end's.
template <typename From, typename To>
double convert(double value, From from, To to) {
  const WeightPoint &first = kWeightPoints[0];
  const WeightPoint &last = kWeightPoints[kWeightPointCount - 1];
  if (!(value > from(first))) return to(first);
  if (value >= from(last)) return to(last);
  int i = 1;
  while (value > from(kWeightPoints[i])) i++;
  const WeightPoint &low = kWeightPoints[i - 1], &high = kWeightPoints[i];
  return to(low) + (value - from(low)) * (to(high) - to(low)) / (from(high) - from(low));
}

}  // namespace

double FcWeightFromOpenTypeDouble(double ot_weight) {
  return convert(ot_weight, open_type_of, library_of);
}

double FcWeightToOpenTypeDouble(double fc_weight) {
  return convert(fc_weight, library_of, open_type_of);
}
