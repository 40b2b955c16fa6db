// Services of the blend tool: a copy of a point list in a new handle (HostQueryLong122), an
// object's header flag word (HostGetObjectFlags784), the number of an 8-byte pattern
// (HostCall50), the colour records an object keeps beside its header's RGB, and its extended
// fill and pen inks (HostInitInkRecord, HostGetObjectFillInk, HostGetObjectPenInk,
// HostSetObjectInks).
#include <algorithm>
#include <cstring>
#include <tuple>

#include "bind.h"
#include "pipeline.h"
#include "state.h"

namespace hostapp {
namespace {

using S = Host::State;

constexpr size_t kInkRecordSize = 46;

KeptColors& Colors(HostObject& o) {
  if (!o.colors) o.colors = std::make_unique<KeptColors>();
  return *o.colors;
}

// The answer for an object without an ink of its own: a cleared record whose flag word is
// negative.
ColorRecord NoInk() {
  ColorRecord c{};
  c.flags = 0xFFFF;
  return c;
}

void GetInk(S& s, int16_t object, void* ink, bool fill, int service) {
  HostObject* o = FindObject(s, object);
  if (!o || !ink) return s.Fail(service, "no such object or null record");
  const KeptColors* k = o->colors.get();
  const bool has = k && (fill ? k->hasFillInk : k->hasPenInk);
  const ColorRecord c = has ? (fill ? k->fillInk : k->penInk) : NoInk();
  std::memcpy(ink, &c, kInkRecordSize);
}

}  // namespace

ColorRecord KeptColorRecord(const HostObject& o, bool fore) {
  const uint16_t* rgb = fore ? o.header->foreColor : o.header->backColor;
  const KeptColors* k = o.colors.get();
  if (k && (fore ? k->hasFore : k->hasBack)) {
    const ColorRecord& c = fore ? k->fore : k->back;
    const uint16_t* shown = fore ? k->foreShown : k->backShown;
    // A colour set since through the header (a fill, the palette) is the header's own.
    if (shown[0] == rgb[0] && shown[1] == rgb[1] && shown[2] == rgb[2]) return c;
  }
  return RgbRecord(rgb);
}

void KeepColorRecord(HostObject& o, const ColorRecord& c, bool fore) {
  KeptColors& k = Colors(o);
  (fore ? k.fore : k.back) = c;
  (fore ? k.hasFore : k.hasBack) = true;
  std::memcpy(fore ? k.foreShown : k.backShown, fore ? o.header->foreColor : o.header->backColor, 6);
}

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
  Bind<HostInitInkRecord>([](S& s, void* ink) {
    if (!ink) return s.Fail(HostInitInkRecord.kNumber, "null record");
    std::memset(ink, 0, kInkRecordSize);
  });
  Bind<HostGetObjectFillInk>([](S& s, int16_t object, void* ink) {
    GetInk(s, object, ink, true, HostGetObjectFillInk.kNumber);
  });
  Bind<HostGetObjectPenInk>([](S& s, int16_t object, void* ink) {
    GetInk(s, object, ink, false, HostGetObjectPenInk.kNumber);
  });
  // Either record may be null: that ink stays as it is. A record whose flag word is negative
  // takes the ink away.
  Bind<HostSetObjectInks>([](S& s, int16_t object, const void* fill, const void* pen) {
    HostObject* o = FindObject(s, object);
    if (!o || object < 3) return s.Fail(HostSetObjectInks.kNumber, "no such object");
    KeptColors& k = Colors(*o);
    for (auto [record, kept, has] : {std::tuple{fill, &k.fillInk, &k.hasFillInk}, std::tuple{pen, &k.penInk, &k.hasPenInk}}) {
      if (!record) continue;
      std::memcpy(kept, record, kInkRecordSize);
      *has = static_cast<int16_t>(kept->flags) >= 0;
    }
  });
}

}  // namespace hostapp
