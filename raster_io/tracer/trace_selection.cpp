// The trace of the selection: the source found (or made from the paint selection), a duplicate
// rendered at 1 bit and 72 pixels an inch through the host's offscreen port with a margin of 5
// units, the rendered picture prepared and its contours traced into a group.
#include <cstring>
#include <new>

#include "host/document.h"
#include "host/object.h"
#include "host/values.h"
#include "shapehub/offscreen_port.h"
#include "tracer.h"

namespace tracer {
namespace {

constexpr int16_t kPaintMode = 30;
constexpr uint8_t kDepthFlag = 0x20;  // HV_293's bit cleared while the port renders
constexpr Fixed kMargin = 5 << 16;
constexpr int16_t kTraceDpi = 72;

int16_t WalkForSource(int16_t list) {
  const int16_t n = HostGetListItem(list, kListCount);
  for (int16_t i = 0; i < n; ++i) {
    const int16_t member = HostGetListItem(list, i);
    const ObjectHeader* h = HostGetObjectHeader(member);
    if (!h) continue;
    if (h->kind == OBJ_GROUP) return WalkForSource(member);
    if (HostQueryObject53(member) != 0) return h->attachedObject == 0 ? member : 0;
  }
  return 0;
}

// The paint selection's port object, or null.
HostOffscreenPort* PaintSelectionPort() {
  uint8_t* record = nullptr;
  HostGetSetValue(HV_DOCUMENT, &record, kValueGet);
  if (!record) return nullptr;
  HostOffscreenPort* port = nullptr;
  std::memcpy(&port, record + doc::kPaintSelection, sizeof port);
  return port;
}

// A temporary object holding the paint selection's picture: a new port takes over the
// selection's (slot 1), the selection finishes its part (93) and the copy answers the object
// (33). 0 when it cannot be made.
int16_t ObjectFromPaintSelection() {
  HostOffscreenPort* selection = PaintSelectionPort();
  if (!selection) return 0;
  auto* copy = new (std::nothrow) HostOffscreenPort{};
  if (!copy) return 0;
  copy->slots = HostOffscreenPortClass();
  int16_t object = 0;
  if (OffscreenCall<OSP_COPY_SELECTION>(copy)(copy, selection) != 0) {
    OffscreenCall<OSP_SELECTION_DONE>(selection)(selection);
    object = OffscreenCall<OSP_SELECTION_OBJECT>(copy)(copy);
  }
  OffscreenCall<OSP_DESTROY>(copy)(copy);
  return object > 0 ? object : 0;
}

// HV_293 with its bit 0x20 cleared for the length of a trace, and written back after.
class DepthScope {
 public:
  DepthScope() {
    HostGetSetValue(HV_293, &saved_, kValueGet);
    uint8_t cleared = static_cast<uint8_t>(saved_ & ~kDepthFlag);
    if (saved_ & kDepthFlag) HostGetSetValue(HV_293, &cleared, kValueSet);
  }
  ~DepthScope() { HostGetSetValue(HV_293, &saved_, kValueSet); }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;

 private:
  uint8_t saved_ = 0;
};

bool PortGoesOn(void* context) {
  auto* port = static_cast<HostOffscreenPort*>(context);
  return OffscreenCall<OSP_RENDER_OBJECT>(port)(port, nullptr) != 0;
}

int16_t TraceBitmap(HostOffscreenPort* port, int16_t picture, int16_t command) {
  Bits bits = BitmapBits(picture);
  if (!bits.data) return 0;
  const TraceSettings& settings = Settings();
  Fixed width = 0;
  if (settings.centerline) {
    bool thinned = true;
    width = ThinToSkeleton(bits, &PortGoesOn, port, &thinned);
    if (!thinned) return 0;
  } else if (!OutlineRing(bits)) {
    return 0;
  }
  return TraceContours(bits, command, width, picture, settings);
}

}  // namespace

int16_t FindTraceSource() {
  const int16_t list = HostGetValueShort(HV_SELECTION_LIST);
  if (list == -1) return 0;
  return WalkForSource(list);
}

bool PaintSelectionInUse() {
  if (HostGetValueShort(HV_29) != kPaintMode) return false;
  const HostOffscreenPort* selection = PaintSelectionPort();
  if (!selection) return false;
  LongRect r{};
  std::memcpy(&r, reinterpret_cast<const uint8_t*>(selection) + kSelectionRect, sizeof r);
  return r.bottom > r.top && r.right > r.left;
}

int16_t TraceSelection(int16_t command) {
  int16_t temporary = 0;
  int16_t source = 0;
  if (PaintSelectionInUse()) {
    temporary = ObjectFromPaintSelection();
    source = temporary;
  } else {
    source = FindTraceSource();
  }
  if (source <= 0) return 0;
  // The temporary source goes on every way out.
  auto dropTemporary = [&] {
    if (!temporary) return;
    HostDisposeObject(temporary);
    HostSetToolState(1);
  };
  const int16_t duplicate = HostDuplicateObject(source);
  if (duplicate == -1 || duplicate < 1) {
    dropTemporary();
    return 0;
  }
  if (HostGetValueShort(HV_29) == kPaintMode) HostCall849();
  // The selection is given up for the traced group only once the trace is whole
  // (TraceContours): a trace that fails leaves the document as it was.

  DepthScope depth;
  auto* port = new (std::nothrow) HostOffscreenPort{};
  bool rendered = false;
  if (port) {
    port->slots = HostOffscreenPortClass();
    if (OffscreenCall<OSP_TAKE_OBJECT>(port)(port, duplicate) == 0 &&
        OffscreenCall<OSP_RENDER>(port)(port, 1, kTraceDpi, 1) == 0) {
      LongRect rect{};
      OffscreenCall<OSP_GET_RECT>(port)(port, &rect);
      HostInsetLongRect(&rect, -kMargin, -kMargin);
      OffscreenCall<OSP_SET_RECT>(port)(port, &rect);
      int16_t pixels[4] = {};
      rendered = OffscreenCall<OSP_RENDER_OBJECT>(port)(port, pixels) != 0;
    }
  }
  if (!rendered) {
    // An internal error: nothing is shown, and nothing of the trace is left.
    if (port) OffscreenCall<OSP_DESTROY>(port)(port);
    HostDisposeObject(duplicate);
    dropTemporary();
    return 0;
  }
  int16_t picture = 0;
  std::memcpy(&picture, reinterpret_cast<const uint8_t*>(port) + kPortRenderedObject, sizeof picture);
  TraceBitmap(port, picture, command);
  OffscreenCall<OSP_DESTROY>(port)(port);
  HostDisposeObject(duplicate);
  dropTemporary();
  return 1;
}

}  // namespace tracer
