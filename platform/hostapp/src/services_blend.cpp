// Services of the blend tool: a copy of a point list in a new handle (HostQueryLong122), an
// object's header flag word (HostGetObjectFlags784), and the number of an 8-byte pattern
// (HostCall50).
#include <algorithm>
#include <cstring>

#include "bind.h"
#include "state.h"

namespace hostapp {
namespace {

using S = Host::State;

}  // namespace

void BindBlend() {
  // A new handle holding a copy of the list's block; HV_266 tells a failure (0 answered).
  Bind<HostQueryLong122>([](S& s, HostHandle list) -> HostHandle {
    if (!MemLive(list)) {
      s.memError = mem::kMemFullErr;
      return 0;
    }
    const int64_t size = MemSize(list);
    const uint32_t copy = MemAlloc(s, size, 0, HostQueryLong122.kNumber);
    if (!copy) return 0;
    if (size > 0) std::memcpy(MemLock(copy), MemLock(list), static_cast<size_t>(size));
    s.memError = 0;
    return copy;
  });
  Bind<HostGetObjectFlags784>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    return o ? static_cast<int16_t>(o->header->flags) : 0;
  });
  // The host's pattern table holds the clear pattern at 0 and draws every other number solid:
  // eight 0x00 rows are pattern 0, any other rows the first solid one, 1.
  Bind<HostCall50>([](S& s, const uint8_t* rows) -> int16_t {
    if (!rows) {
      s.Fail(HostCall50.kNumber, "null pattern");
      return 0;
    }
    return std::all_of(rows, rows + 8, [](uint8_t r) { return r == 0; }) ? 0 : 1;
  });
}

}  // namespace hostapp
