// The raster tools' export half: what is exported (the extent of the visible objects or of the
// selection), its pixel size, and its rendering into a bitmap block through the host's offscreen
// port, which draws with the host's own drawing procedures.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "host/document.h"
#include "host/object.h"
#include "host/port.h"
#include "host/services.h"
#include "host/values.h"
#include "raster_tool.h"
#include "shapehub/offscreen_port.h"

namespace rastertool {
namespace {

ExportExtentState g_extent;

// The first rectangle is copied, not united, because a union with the zeroed starting rectangle
// could drag the extent to the origin. Later unions go through `out`, so the host does not write
// into one of its own operands.
void Merge(const LongRect& r) {
  if (!g_extent.started) {
    g_extent.rect = r;
    g_extent.started = true;
    return;
  }
  LongRect out{};
  HostUnionLongRect(&g_extent.rect, &r, &out);
  g_extent.rect = out;
}

// Pen sizes come as a whole part and 256ths of a unit: whole 1 with fraction 128 gives 65536 +
// 32768, which is 1.5 in 16.16 fixed point.
Fixed PenLength(int8_t whole, uint8_t fraction) { return static_cast<Fixed>(whole) * 65536 + fraction * 256; }

}  // namespace

ExportExtentState& Extent() { return g_extent; }

// Recurses through groups. Bounds are merged only at depth 0, so a group's own rectangle stands
// for its members, while the count takes only objects that are not groups: a group of three plain
// objects merges one rectangle and adds 3. An object without a header is skipped.
void AddToExtent(int16_t object) {
  ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return;
  if (g_extent.groupDepth == 0) {
    LongRect r{};
    HostGetObjectBounds(&r, object);
    if (h->kind != OBJ_BITMAP && h->kind != OBJ_PAINT) {
      r.bottom += PenLength(h->penHeight, h->penHeightFraction);
      r.right += PenLength(h->penWidth, h->penWidthFraction);
    }
    Merge(r);
  }
  if (h->kind == OBJ_GROUP) {
    ++g_extent.groupDepth;
    // Item -1 yields the number of members, items from 0 the members themselves. The depth raised
    // around the loop must come down again, or later top-level objects would add no bounds.
    int16_t members = HostGetListItem(object, -1);
    for (int16_t i = 0; i < members; ++i) AddToExtent(HostGetListItem(object, i));
    --g_extent.groupDepth;
  } else {
    ++g_extent.count;
  }
}

void ExportExtent() {
  // Resetting first means that without a document the extent ends up empty, with `started` false
  // and a count of 0.
  g_extent = ExportExtentState{};
  void* document = nullptr;
  HostGetSetValue(HV_DOCUMENT, &document, kValueGet);
  if (!document) return;
  int16_t current = DocGet<int16_t>(document, doc::kCurrentLayer);
  int16_t layers = DocGet<int16_t>(document, doc::kLayerCount);
  HostStoreLayer(current);
  for (int16_t layer = 0; layer < layers; ++layer) {
    HostSelectLayer(layer);
    // The document and its layer list are read afresh: selecting a layer may move them.
    HostGetSetValue(HV_DOCUMENT, &document, kValueGet);
    if (!document) break;
    HostHandle table = DocGet<uint32_t>(document, doc::kLayerTable);
    auto* records = table ? static_cast<const uint8_t*>(HostLockHandle(table)) : nullptr;
    // The test asks for room for this layer's whole record, so the copy below stays inside the
    // table: layer 2 needs three records to fit.
    if (!records || (static_cast<int64_t>(layer) + 1) * static_cast<int64_t>(sizeof(LayerRecord)) > HostGetHandleSize(table))
      continue;
    LayerRecord record;
    std::memcpy(&record, records + static_cast<size_t>(layer) * sizeof(LayerRecord), sizeof record);
    if (!record.visible || !record.objectList) continue;
    auto* list = static_cast<const int16_t*>(HostLockHandle(record.objectList));
    // Object numbers take two bytes each, and the smaller of the recorded count and the handle's
    // capacity wins: a 10-byte list with a count of 8 gives 5 entries. A negative count becomes 0
    // in the copy below.
    int64_t entries = std::min<int64_t>(record.objectCount, HostGetHandleSize(record.objectList) / 2);
    if (!list) continue;
    // Copied first: the walk calls services that may move the list.
    std::vector<int16_t> objects(list, list + std::max<int64_t>(entries, 0));
    // Entry 0 is passed over, so a list with a single entry adds nothing.
    for (size_t i = 1; i < objects.size(); ++i) AddToExtent(objects[i]);
  }
  // The `break` above also leads here, so the layer that was current at the start is selected
  // again.
  HostSelectLayer(current);
}

// The rectangle is seeded with the bounds of the selection's first item; the walk with
// `getObjInfo` then widens it and does the counting, as the seed itself adds nothing to the count.
bool SelectionExtent(ObjectWalkProc getObjInfo) {
  int16_t selection = 0;
  HostGetSetValue(HV_SELECTION_LIST, &selection, kValueGet);
  if (selection != 1) return false;
  g_extent = ExportExtentState{};
  LongRect first{};
  HostGetObjectBounds(&first, HostGetListItem(kSelectionObject, 0));
  g_extent.rect = first;
  g_extent.started = true;
  HostForEachSelected(getObjInfo, nullptr);
  return true;
}

void RoundExtent() {
  LongRect& r = g_extent.rect;
  // Masking off the fraction rounds down for negative values too: -1.5 (0xFFFE8000) becomes -2, so
  // the rectangle grows outwards.
  r.top &= static_cast<Fixed>(0xFFFF0000);
  r.left &= static_cast<Fixed>(0xFFFF0000);
  // The bias gives a ceiling provided HostFixedToShort rounds to nearest: 10 + 1/65536 becomes
  // 10.5 and goes to 11, while exactly 10 stays 10.
  r.bottom = static_cast<Fixed>(HostFixedToShort(r.bottom + 0x7FFF)) * 65536;
  r.right = static_cast<Fixed>(HostFixedToShort(r.right + 0x7FFF)) * 65536;
}

int16_t ExtentWidth() { return HostFixedToShort(g_extent.rect.right - g_extent.rect.left); }
int16_t ExtentHeight() { return HostFixedToShort(g_extent.rect.bottom - g_extent.rect.top); }

bool PixelSize(int16_t dpi, int16_t* width, int16_t* height) {
  int64_t scale = HostFixedRatio(dpi, HostGetResolution());
  // 20000 units at a ratio of 4 already exceed 32 bits before the shift, hence the wide type. The
  // shift drops the fraction: 101 units at a ratio of 1.5 give 151.
  int64_t w = (static_cast<int64_t>(ExtentWidth()) * scale) >> 16;
  int64_t h = (static_cast<int64_t>(ExtentHeight()) * scale) >> 16;
  if (w < 1 || h < 1 || w > INT16_MAX || h > INT16_MAX) return false;
  *width = static_cast<int16_t>(w);
  *height = static_cast<int16_t>(h);
  return true;
}

int32_t RenderedBitmap::BlockSize() const { return port ? OffscreenCall<OSP_BLOCK_SIZE>(port)(port) : 0; }
int16_t RenderedBitmap::BlockDpi() const { return port ? OffscreenCall<OSP_BLOCK_DPI>(port)(port) : 0; }

// Unlike PixelSize, this scales the extent with any fraction still on it and leaves the final
// conversion to HostFixedToShort instead of cutting, so the two can give different sizes for the
// same extent.
bool BmpPixelSize(int16_t dpi, int16_t* width, int16_t* height) {
  const Fixed scale = HostFixedRatio(dpi, HostGetResolution());
  const LongRect& r = g_extent.rect;
  int16_t w = HostFixedToShort(HostFixedMultiply(scale, r.right - r.left));
  int16_t h = HostFixedToShort(HostFixedMultiply(scale, r.bottom - r.top));
  if (w < 1 || h < 1) return false;
  *width = w;
  *height = h;
  return true;
}

// The block is released through the port, so that call has to precede the destroy. Clearing the
// pointers makes a second call return at once. There is no destructor: the holder of a filled
// RenderedBitmap must call this.
void RenderedBitmap::Release() {
  if (!port) return;
  OffscreenCall<OSP_RELEASE_BLOCK>(port)(port);
  OffscreenCall<OSP_DESTROY>(port)(port);
  port = nullptr;
  block = nullptr;
}

namespace {

void SetPortWord305(int16_t value) {
  PortRecord* hp = nullptr;
  HostGetSetValue(HV_PORT, &hp, kValueGet);
  // The offset is odd, so the word is copied bytewise instead of being written through an int16_t
  // pointer.
  if (hp) std::memcpy(reinterpret_cast<uint8_t*>(hp) + 305, &value, sizeof value);
}

}  // namespace

bool RenderToBitmap(int16_t width, int16_t height, int16_t bits, int16_t dpi, int16_t object, bool portWord305,
                    RenderedBitmap* out) {
  *out = RenderedBitmap{};
  auto* port = new (std::nothrow) HostOffscreenPort{};
  if (!port) return false;
  // The slots must be in place before the first OffscreenCall, including the destroy in `fail`.
  port->slots = HostOffscreenPortClass();
  LongRect extent = g_extent.rect;
  // Each failing step below ends here; `out` receives the port only at the very end, so it is
  // still empty on failure.
  auto fail = [&] {
    OffscreenCall<OSP_DESTROY>(port)(port);
    return false;
  };
  if (OffscreenCall<OSP_CREATE>(port)(port, &extent, bits, width, height, 0, 0, 0, 0x8000) != 0) return fail();
  if (OffscreenCall<OSP_BEGIN_DRAWING>(port)(port) != 0) return fail();
  if (portWord305) SetPortWord305(0);
  if (object != 0) {
    HostDrawObject(object);
  } else {
    HostDrawDocument(&extent, 1);
  }
  if (portWord305) SetPortWord305(1);
  OffscreenCall<OSP_END_DRAWING>(port)(port);
  OffscreenCall<OSP_FINISH>(port)(port);
  // The drawing calls' own results are not looked at; trouble shows up in this check, once drawing
  // has been ended and finished.
  if (OffscreenCall<OSP_CHECK>(port)(port) != 0) return fail();
  if (OffscreenCall<OSP_RENDER>(port)(port, bits, dpi, 1) != 0) return fail();
  out->port = port;
  out->block = OffscreenCall<OSP_BLOCK>(port)(port);
  return true;
}

bool RenderExtent(int16_t dpi, int16_t bits, int16_t object, bool portWord305, RenderedBitmap* out) {
  *out = RenderedBitmap{};
  int16_t width = 0, height = 0;
  if (PixelSize(dpi, &width, &height) && RenderToBitmap(width, height, bits, dpi, object, portWord305, out) &&
      out->block)
    return true;
  // Needed when rendering succeeded but gave no block: `out` then still owns a port. After the
  // other failures it does nothing.
  out->Release();
  return false;
}

int RunExportDialog(HINSTANCE instance, int id, DLGPROC proc) {
  HWND owner = 0;
  HostGetSetValue(HV_MAIN_WINDOW, &owner, kValueGet);
  // On 16-bit Windows the thunk ties the procedure to the instance's data segment, so it is freed
  // only after the modal dialog has returned.
  FARPROC thunk = MakeProcInstance(reinterpret_cast<FARPROC>(proc), instance);
  int answer = thunk ? DialogBox(instance, MAKEINTRESOURCE(id), owner, reinterpret_cast<DLGPROC>(thunk)) : -1;
  if (thunk) FreeProcInstance(thunk);
  return answer == 0 || answer == 1 ? answer : -1;
}

Hv246Scope::Hv246Scope() {
  // The old value must be read before 1 is written. Nested scopes work because the inner one saves
  // and restores 1, and the outer one the original.
  HostGetSetValue(HV_246, &saved_, kValueGet);
  int16_t one = 1;
  HostGetSetValue(HV_246, &one, kValueSet);
}

Hv246Scope::~Hv246Scope() { HostGetSetValue(HV_246, &saved_, kValueSet); }

}  // namespace rastertool
