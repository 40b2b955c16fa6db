// Drawing a bound text object: its frame when the host asks for one, and its characters, each
// turned about its point on the path; in hit mode the boxes that hold the host's point.
//
// The data comes from documents: only the records the data holds are read, whatever the
// header's count says.
#include <algorithm>
#include <cstring>

#include "host/color.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"
#include "pathtype_core.h"
#include "windows.h"

namespace pathtype {
namespace {

HostProc* Procs() { return reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS)); }

template <typename F>
F Slot(int slot) {
  return ProcSlot<F>(Procs(), slot);
}

// The bound data's bytes: an object's data or the running layout's buffer.
struct BoundBytes {
  uint8_t* data = nullptr;
  int32_t records = 0;  // what the bytes hold and the header announces, whichever is fewer
};

BoundBytes Bytes(uint8_t* data, int64_t size) {
  BoundBytes b;
  if (!data || size < static_cast<int64_t>(kRecordsOffset)) return b;
  b.data = data;
  int32_t announced = 0;
  std::memcpy(&announced, data, 4);
  const int64_t held = (size - static_cast<int64_t>(kRecordsOffset)) / static_cast<int64_t>(sizeof(PlacedCharRecord));
  b.records = static_cast<int32_t>(std::clamp<int64_t>(announced, 0, held));
  return b;
}

BoundBytes ObjectBytes(int16_t object) {
  auto* data = static_cast<uint8_t*>(HostGetObjectData(object));
  if (!data) return {};
  return Bytes(data, HostGetHandleSize(static_cast<HostHandle>(GlobalHandle(data))));
}

void Put16(uint8_t* port, size_t at, const uint8_t* from) { std::memcpy(port + at, from, 2); }
void Put32(uint8_t* port, size_t at, const uint8_t* from) { std::memcpy(port + at, from, 4); }

}  // namespace

void drawBoundFrame(const ObjectRequest* request) {
  if (!request) return;
  if (HostGetValueShort(HV_312) != 0 || (HostGetValueShort(HV_171) != 0 && HostCall595(1, request->object) != 0)) {
    DrawProc<DP_RECT>(Procs())(1, reinterpret_cast<const LongRect*>(request));
  }
}

void drawBoundText(const ObjectRequest* request, int16_t first) {
  const int16_t hitMode = HostGetValueShort(HV_1);
  const LongPt* point = reinterpret_cast<const LongPt*>(HostGetValueLong(HV_311));
  auto* port = reinterpret_cast<uint8_t*>(HostGetValueLong(HV_PORT));
  if (!port) return;
  DrawProc<DP_SET_RASTER_OP>(Procs())(8);
  uint16_t dc = 0;
  std::memcpy(&dc, port + 331, 2);
  const int oldMode = dc ? SetBkMode(static_cast<HDC>(dc), TRANSPARENT) : 0;

  BoundBytes b;
  if (request) {
    b = ObjectBytes(request->object);
    // The host moved or sized the object without telling the tool: the records, the path and
    // the text follow its bounds now.
    LongRect now{};
    HostGetObjectBounds(&now, request->object);
    BoundTextHeader header;
    if (b.data) std::memcpy(&header, b.data, sizeof header);
    const LongRect stored = b.data ? header.bounds : now;
    if (stored.top != now.top || stored.left != now.left || stored.bottom != now.bottom || stored.right != now.right) {
      syncBoundText(&header, &now, request->object);
      b = ObjectBytes(request->object);
    }
  } else if (HostHandle buffer = layoutBuffer()) {
    b = Bytes(static_cast<uint8_t*>(HostLockHandle(buffer)), HostGetHandleSize(buffer));
  }
  using AlignProc = void (*)(int16_t);
  Slot<AlignProc>(20)(10);
  static const uint8_t kSolid[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (int32_t k = std::max<int32_t>(first, 0); b.data && k < b.records; ++k) {
    PlacedCharRecord rec;
    std::memcpy(&rec, b.data + BoundDataSize(k), sizeof rec);
    int16_t word0 = 0;
    std::memcpy(&word0, rec.style, 2);
    const uint8_t* st = rec.style;
    if ((word0 == kSameStyle && k != first) || hitMode) {
      Put16(port, 281, st + 10);
      Put32(port, 371, st + 22);
      Put32(port, 375, st + 26);
    } else {
      ColorRecord entry{};
      int16_t number = 0;
      std::memcpy(&number, st + 48, 2);
      if (number != 0) {
        HostGetColorEntry(number, 0, &entry);
      } else {
        uint16_t rgb[3];
        std::memcpy(rgb, st + 12, sizeof rgb);
        HostRgbWordsToColorEntry(rgb, &entry);
      }
      DrawProc<DP_SET_PATTERN>(Procs())(kSolid, &entry, reinterpret_cast<const ColorRecord*>(port + 100));
      Put16(port, 279, st + 6);
      Put16(port, 281, st + 10);
      port[283] = st[8];
      port[284] = 0;
      Put32(port, 371, st + 22);
      Put32(port, 375, st + 26);
      Put32(port, 359, st + 34);
      Put32(port, 363, st + 38);
      Put32(port, 367, st + 42);
    }
    if (!hitMode) {
      const int16_t bytes = rec.byteCount;
      const int16_t count = bytes == 2 ? 2 : 1;
      char chars[2] = {static_cast<char>(rec.code), static_cast<char>(rec.code2)};
      const LongPt centre = rec.centre, corner = rec.corner;  // aligned copies of the packed fields
      DrawProc<DP_TEXT_AT>(Procs())(rec.angle, &centre, &corner, count, chars);
    } else if (point) {
      const LongRect bounds = rec.bounds;
      if (HostPtInLongRect(point, &bounds) != 0) {
        DrawProc<DP_RECT>(Procs())(2, &bounds);
      }
    }
  }
  // The solid pattern that carried the characters' colour goes again, so the objects drawn
  // after this one are not filled with it.
  DrawProc<DP_SET_PATTERN>(Procs())(nullptr, nullptr, nullptr);
  if (dc) SetBkMode(static_cast<HDC>(dc), oldMode);
}

}  // namespace pathtype
