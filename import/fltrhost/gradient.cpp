// Gradient fills of an import: the stop table (290) and fill geometry (287), and the fill object
// attached to the shape built while a gradient fill kind is pending, which the gradient tool
// ('ObFl') adopts on TM_DUPLICATED.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/fourcc.h"
#include "host/object.h"
#include "host/tool.h"
#include "receiver.h"

namespace fltrhost {
namespace {

constexpr uint32_t kGradientTool = FourCC("ObFl");
constexpr int16_t kFillObjectKind = 52;
constexpr uint8_t kSolidFill = 20;
constexpr uint16_t kBothColours = 0xFFFF;  // a stop that holds both end colours
constexpr uint16_t kAccelerateAbove = 7864;  // about 0.12 of the way

#pragma pack(push, 1)
// The gradient tool's object data as the bridge fills it (every other byte 0).
struct ImportedGradient {
  ColorRecord start;  // 0
  ColorRecord end;    // 46
  int16_t method;     // 92: 8 linear, 5 radial, 7 the other kind
  int16_t usingMode;  // 94: 2, RGB colours
  int16_t centre;     // 96: 1 linear, 2 the others
  int16_t rate;       // 98: 3 accelerating, else 1
  uint8_t zero100[4];
  int16_t direction[2];  // 104: linear: the direction point (horizontal, vertical)
  int16_t point[2];      // 108: linear: the centre; the others: the centre offset
  uint8_t zero112[14];
};
#pragma pack(pop)
static_assert(sizeof(ImportedGradient) == 126);
static_assert(offsetof(ImportedGradient, end) == 46 && offsetof(ImportedGradient, method) == 92 &&
              offsetof(ImportedGradient, usingMode) == 94 && offsetof(ImportedGradient, centre) == 96 &&
              offsetof(ImportedGradient, rate) == 98 && offsetof(ImportedGradient, direction) == 104 &&
              offsetof(ImportedGradient, point) == 108);

int16_t Word16(double v) { return static_cast<int16_t>(std::clamp(std::floor(v), -32768.0, 32767.0)); }

// The gradient's two colours and word 98 from the stops, walked in order.
void WalkStops(const QxmGradientStop* stops, size_t count, bool handedIn, ImportedGradient* g) {
  static constexpr uint16_t kBlack[3] = {0, 0, 0}, kWhite[3] = {0xFFFF, 0xFFFF, 0xFFFF};
  // A stop of a model the bridge does not know gives what the colour tokens fall back to.
  uint16_t start[3] = {0, 0, 0}, end[3] = {0xFFFF, 0xFFFF, 0xFFFF};
  uint16_t sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const QxmGradientStop& s = stops[i];
    if (s.position == 0) continue;
    if (s.position == kBothColours) {
      ColorOf(s.start, kBlack, start);
      ColorOf(s.end, kWhite, end);
      sum = static_cast<uint16_t>(sum + s.position);
      if (!handedIn) break;
      continue;
    }
    bool gave = false;
    if (i == 0) ColorOf(s.start, kBlack, start), gave = true;
    if (i + 1 == count) ColorOf(s.end, kWhite, end), gave = true;
    if (gave) sum = static_cast<uint16_t>(sum + s.position);
  }
  HostRgbWordsToColorEntry(start, &g->start);
  HostRgbWordsToColorEntry(end, &g->end);
  g->rate = count > 0 && stops[0].position > kAccelerateAbove && sum != 0xFFFF ? 3 : 1;
}

void PlaceGradient(const TokenReceiver& r, uint16_t kind, int16_t shape, ImportedGradient* g) {
  LongRect b{};
  HostGetObjectBounds(&b, shape);
  const double left = b.left / 65536.0, top = b.top / 65536.0;
  const double width = (static_cast<double>(b.right) - b.left) / 65536.0;
  const double height = (static_cast<double>(b.bottom) - b.top) / 65536.0;
  const double x = r.fillGeometry.x / 65536.0, y = r.fillGeometry.y / 65536.0;
  const bool noDirection = r.fillGeometry.flag != 0;
  g->usingMode = 2;
  if (kind == QXM_FILL_LINEAR) {
    g->method = 8;
    g->centre = 1;
    if (!noDirection) {
      g->direction[0] = Word16(left + (x + 1) / 2 * width);
      g->direction[1] = Word16(top + (y + 1) / 2 * height);
    }
    const ObjectHeader* h = HostGetObjectHeader(shape);
    g->point[0] = static_cast<int16_t>((h->bounds[1] + h->bounds[3]) / 2);
    g->point[1] = static_cast<int16_t>((h->bounds[0] + h->bounds[2]) / 2);
    return;
  }
  g->method = kind == QXM_FILL_RADIAL ? 5 : 7;
  g->centre = 2;
  if (kind != QXM_FILL_RADIAL || !noDirection) {
    g->point[0] = Word16(width * x);
    g->point[1] = Word16(height * y);
  }
}

}  // namespace

void StopsToken(TokenReceiver& r, const void* payload, uint32_t avail) {
  const auto* p = static_cast<const uint8_t*>(payload);
  uint32_t n;
  if (r.varBytes) {
    n = avail / sizeof(QxmGradientStop);
  } else {
    if (r.valueForm || avail < 2) return;
    uint16_t count;
    std::memcpy(&count, p, 2);
    n = std::min<uint32_t>(count, (avail - 2) / sizeof(QxmGradientStop));
    p += 2;
  }
  FreeStops(r);
  if (n == 0) return;
  const auto bytes = static_cast<int32_t>(n * sizeof(QxmGradientStop));
  r.stops = HostAllocHandle(bytes, 2);
  if (void* to = r.stops ? HostLockHandle(r.stops) : nullptr) {
    std::memcpy(to, p, static_cast<size_t>(bytes));
  } else {
    // Without its stops the next shape would keep a plain fill where the file has a gradient.
    FreeStops(r);
    r.memoryShort = true;
  }
}

void FreeStops(TokenReceiver& r) {
  if (r.stops) HostFreeHandle(r.stops);
  r.stops = 0;
}

int16_t AttachGradient(TokenReceiver& r, int16_t shape, bool handedIn) {
  const uint16_t kind = r.pendingFill;
  r.pendingFill = 0;
  const auto* stops = r.stops ? static_cast<const QxmGradientStop*>(HostLockHandle(r.stops)) : nullptr;
  ObjectHeader* h = HostGetObjectHeader(shape);
  if (!stops || !h) return 0;  // the shape keeps its plain fill
  const size_t count = static_cast<size_t>(HostGetHandleSize(r.stops)) / sizeof(QxmGradientStop);
  ImportedGradient g{};
  WalkStops(stops, count, handedIn, &g);
  const int16_t tool = HostFindTool(kGradientTool);
  if (tool < 0) {
    // No gradient tool to draw it: a fill object would be drawn by nobody, so the shape is
    // filled solid with the gradient's start colour instead.
    h->fillPattern = kSolidFill;
    h->backColor[0] = g.start.red;
    h->backColor[1] = g.start.green;
    h->backColor[2] = g.start.blue;
    return 0;
  }
  // A shape whose gradient could not be made is not the file's shape: the import is not kept
  // (or, in a document that can number no more objects, stops as it would for a shape).
  const int16_t fill = HostNewObject();
  if (fill <= 0) {
    if (HostMemError() == kHostDocumentFull) {
      r.stop = StopReason::DocumentFull;
    } else {
      r.memoryShort = true;
    }
    return 0;
  }
  HostSetObjectKind(kFillObjectKind, fill);
  PlaceGradient(r, kind, shape, &g);
  h = HostGetObjectHeader(shape);
  ObjectHeader* f = HostGetObjectHeader(fill);
  f->linkedObject = static_cast<uint32_t>(shape);
  f->owner = kGradientTool;
  std::copy(std::begin(h->bounds), std::end(h->bounds), f->bounds);
  std::copy(std::begin(h->boundsFraction), std::end(h->boundsFraction), f->boundsFraction);
  if (HostSetObjectData(fill, &g, sizeof g) != 1) {
    HostDisposeObject(fill);  // no record to draw from
    r.memoryShort = true;
    return 0;
  }
  h = HostGetObjectHeader(shape);
  f = HostGetObjectHeader(fill);
  f->attachedTo = h->attachedTo;
  h->attachedTo = fill;
  h->fillPattern = kSolidFill;
  HostUnlinkObject(fill);  // a member of the shape's chain, not of the layer
  AnnounceGradient(fill, shape);
  return fill;
}

void AnnounceGradient(int16_t fill, int16_t shape) {
  HostSendToolMessage(HostFindTool(kGradientTool), nullptr, TM_DUPLICATED,
                      MakeMsgArg(static_cast<uint16_t>(fill), static_cast<uint16_t>(shape)));
}

}  // namespace fltrhost
