// What the extrusion's tests share: a group's members in order.
#pragma once

#include <vector>

#include "host/object.h"
#include "host/services.h"

namespace extrude_test {

inline std::vector<ObjectNumber> Members(ObjectNumber group) {
  std::vector<ObjectNumber> out;
  const int16_t n = HostGetListItem(group, kListCount);
  for (int16_t k = 0; k < n; ++k) out.push_back(HostGetListItem(group, k));
  return out;
}

}  // namespace extrude_test
