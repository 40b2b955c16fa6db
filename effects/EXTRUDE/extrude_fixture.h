// What the extrusion's tests share: a group's members in order, a picture against its reference.
#pragma once

#include <vector>

#include "host/object.h"
#include "host/services.h"
#include "hostapp/testing/kit.h"

namespace extrude_test {

inline std::vector<ObjectNumber> Members(ObjectNumber group) {
  std::vector<ObjectNumber> out;
  const int16_t n = HostGetListItem(group, kListCount);
  for (int16_t k = 0; k < n; ++k) out.push_back(HostGetListItem(group, k));
  return out;
}

// The pixels in which a picture differs from its reference (-1 when their sizes differ).
inline int Differing(const dxtest::Image& shown, const dxtest::Image& reference) {
  if (shown.width() != reference.width() || shown.height() != reference.height()) return -1;
  int differ = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) differ += shown.Rgb(x, y) != reference.Rgb(x, y) ? 1 : 0;
  }
  return differ;
}

}  // namespace extrude_test
