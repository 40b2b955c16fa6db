// The test fill tool: fills an object with one colour (a ColorRecord as the fill object's data)
// through the shared fill core, and keeps a swatch cache of its colour list. It exists so that
// the shared code is exercised through the real tool protocol.
#include <cstring>
#include <vector>

#include "color_model.h"
#include "fill_tool.h"
#include "host/services.h"
#include "swatch_cache.h"
#include "tfill.h"
#include "windows.h"

namespace {

// Answers the messages the shared core passes on and keeps one swatch cache between them. Each
// call of the entry point makes a fresh TestFill and gives it to HandleFillMessage, so this cache
// handle is the state that outlives a message. Applying a fill writes a colour into a new fill
// object's data; drawing reads it back, fetches the outline of the filled object and paints it.
// The swatch messages end in Other, where building replaces the cache, drawing reads it and the
// release messages free it.
HostHandle g_cache = 0;

// kindLong is taken as the byte length of the fill's data, so a negative one is refused before the
// cast to size_t would make it huge.
bool FillColorOf(int16_t fill, ColorRecord* color) {
  const ObjectHeader* h = HostGetObjectHeader(fill);
  const auto* data = static_cast<const uint8_t*>(HostGetObjectData(fill));
  if (!h || !data || h->kindLong < 0) return false;
  return fills::ReadColorRecord(data, static_cast<size_t>(h->kindLong), color, nullptr);
}

// With no item 1, or one that cannot be read, the colour is red, so a fill can be applied without
// a colour list.
ColorRecord DefaultColor() {
  ColorRecord color{};
  if (HostHandle item = HostNamedListGet(tfill::kSignature, tfill::kColorList, 1)) {
    bool ok = fills::ReadColorRecord(static_cast<const uint8_t*>(HostLockHandle(item)),
                                     static_cast<size_t>(HostGetHandleSize(item)), &color, nullptr);
    // The item is freed before the result is tested, so an unreadable record does not leak its
    // handle.
    HostNamedListFree(item);
    if (ok) return color;
  }
  const uint16_t red[3] = {65535, 0, 0};
  HostRgbWordsToColorEntry(red, &color);
  return color;
}

// Paints the outline filled with `color` through the drawing procedures in force.
void PaintOutline(const fills::FillContext& c, const fills::Outline& outline, const ColorRecord& color) {
  if (!c.port || !c.drawProcs) return;
  PortRecord saved = *c.port;
  c.port->fillColor = color;
  c.port->portState.fillPattern = 1;
  c.port->portState.penPattern = 0;
  // The point list is an 8-byte head with a 32-bit count at byte 4, then the points from byte 8:
  // five points take 8 + 5 x sizeof(LongPt) bytes.
  std::vector<uint8_t> list(8 + outline.points.size() * sizeof(LongPt));
  int32_t count = static_cast<int32_t>(outline.points.size());
  std::memcpy(list.data() + 4, &count, 4);
  std::memcpy(list.data() + 8, outline.points.data(), outline.points.size() * sizeof(LongPt));
  const auto* pl = reinterpret_cast<const PointList*>(list.data());
  if (outline.kind == fills::kOutlinePolygon) {
    DrawProc<DP_POLYGON>(c.drawProcs)(kDrawFill, pl);
  } else {
    DrawProc<DP_BEZIER>(c.drawProcs)(kDrawFill, pl);
  }
  // Just the two parts changed above are put back; the rest of the port stays as the drawing call
  // left it.
  c.port->fillColor = saved.fillColor;
  c.port->portState = saved.portState;
}

class ColorSwatch : public fills::SwatchPreview {
 public:
  void Draw(HostHandle item, PortRecord* port, const RECT& swatch) override {
    ColorRecord color{};
    // An unreadable record leaves the swatch white, as it was handed over.
    if (!fills::ReadColorRecord(static_cast<const uint8_t*>(HostLockHandle(item)),
                                static_cast<size_t>(HostGetHandleSize(item)), &color, nullptr)) {
      return;
    }
    HostProc* table = nullptr;
    HostGetSetValue(HV_DRAW_PROCS, &table, kValueGet);
    PortRecord saved = *port;
    port->fillColor = color;
    port->lineColor = ColorRecord{};
    port->lineColor.flags = COLOR_RGB;
    port->portState.fillPattern = 1;
    port->portState.penPattern = 1;
    DrawProc<DP_SET_PEN_SIZE>(table)(kFixedOne, kFixedOne);
    // Sides go top, left, bottom, right. For a 65 x 33 swatch at (0, 0) the oval runs from row 4
    // to 29 and column 8 to 57, which leaves the corners white.
    LongRect oval{4 * kFixedOne, 8 * kFixedOne, (swatch.bottom - 4) * kFixedOne, (swatch.right - 8) * kFixedOne};
    DrawProc<DP_OVAL>(table)(kDrawFrame | kDrawFill, &oval);
    port->fillColor = saved.fillColor;
    port->lineColor = saved.lineColor;
    port->portState = saved.portState;
  }
};

class TestFill : public fills::FillTool {
 public:
  uint32_t Signature() const override { return tfill::kSignature; }
  // ApplyFill links a new fill with this reference and DrawFill follows it back, so both must use
  // the same one.
  fills::FillReference Reference() const override { return fills::FillReference::kFilledObject; }
  fills::DrawGate Gate() const override { return fills::DrawGate::kDocumentWord2844; }

  void DrawFill(const fills::FillContext& c, const ObjectRequest& request) override {
    ColorRecord color{};
    if (!FillColorOf(request.object, &color)) return;
    int32_t filled = fills::GetFillReference(HostGetObjectHeader(request.object), Reference());
    fills::Outline outline;
    // Numbers below 3 are not accepted as objects, and one above 32767 would change in the cast to
    // int16_t.
    if (filled < 3 || filled > 32767 || !fills::ObjectOutline(static_cast<int16_t>(filled), &outline)) return;
    PaintOutline(c, outline, color);
  }

  // Earlier fills of this signature go first, so applying twice replaces the fill instead of
  // stacking a second one.
  void ApplyFill(const fills::FillContext& c, int16_t object) override {
    fills::RemoveFillObjects(object, Signature());
    int16_t fill = fills::NewFillObject(object, Signature(), Reference());
    if (fill < 0) return;
    ColorRecord color = DefaultColor();
    uint8_t bytes[sizeof(ColorRecord)];
    fills::WriteColorRecord(color, bytes);
    // A fill without its colour could not be drawn, so when the data is not stored the new fill is
    // taken out again and the object ends up unfilled.
    if (HostSetObjectData(fill, bytes, sizeof bytes) != 1) {
      fills::RemoveFillObject(object, fill, Signature());
      return;
    }
    FollowBounds(fill, object);
  }

  void Duplicated(const fills::FillContext& c, int16_t fill, int16_t filled) override { FollowBounds(fill, filled); }

  // The colour is read before the rectangle is made, so an unreadable fill leaves no stray object.
  // The fill itself is not removed here.
  int16_t Convert(const fills::FillContext& c, int16_t fill) override {
    ColorRecord color{};
    if (!FillColorOf(fill, &color)) return -1;
    int16_t n = HostNewObject();
    if (n < 3) return -1;
    HostSetObjectKind(OBJ_RECT, n);
    LongRect bounds{};
    HostGetObjectBounds(&bounds, fill);
    HostSetObjectBounds(&bounds, n);
    ObjectHeader* h = HostGetObjectHeader(n);
    h->backColor[0] = color.red;
    h->backColor[1] = color.green;
    h->backColor[2] = color.blue;
    h->fillPattern = 1;
    return n;
  }

  int32_t Other(const fills::FillContext& c, int32_t msg, ToolParams* pb) override {
    switch (msg) {
      case TM_QUIT:
      case TM_RELEASE_CACHES:
      case TM_RELEASE_ALL:
        fills::FreeSwatchCache(g_cache);
        // Clearing the handle makes a second release harmless, since freeing cache 0 does nothing.
        g_cache = 0;
        return 0;
      case tfill::kMsgBuildSwatches: {
        fills::FreeSwatchCache(g_cache);
        ColorSwatch preview;
        g_cache = fills::BuildSwatchCache(Signature(), tfill::kSwatchList, preview);
        // -1 tells a cache that could not be made from the cache of an empty list, which has 0
        // entries.
        return g_cache ? fills::SwatchCount(g_cache) : -1;
      }
      case tfill::kMsgDrawSwatch: {
        const auto* r = MsgArgAs<const tfill::DrawSwatchRequest>(pb);
        if (!r) return 0;
        // The palette's drawing bracket: scale 1.0, drawing into the cell's device context.
        Fixed h = kFixedOne, v = kFixedOne;
        // The scale in force is read first and set again after the bracket closes, so a zoomed
        // document neither stretches the swatch nor loses its zoom.
        ProcSlot<fills::GetScaleProc>(c.drawProcs, fills::kDrawGetScale)(&h, &v);
        ProcSlot<fills::SetScaleProc>(c.drawProcs, fills::kDrawSetScale)(kFixedOne, kFixedOne);
        HostBeginDrawInDC(r->dc, 1, 1);
        fills::DrawSwatch(g_cache, r->item, r->left, r->top);
        HostEndDrawInDC(1);
        ProcSlot<fills::SetScaleProc>(c.drawProcs, fills::kDrawSetScale)(h, v);
        return 0;
      }
      case tfill::kMsgLeakCheck:
        return static_cast<int32_t>(g_cache);
      default:
        return 0;
    }
  }

 private:
  static void FollowBounds(int16_t fill, int16_t filled) {
    LongRect bounds{};
    HostGetObjectBounds(&bounds, filled);
    HostSetObjectBounds(&bounds, fill);
  }
};

}  // namespace

DX_EXPORT void _ToolMain(int32_t msg, ToolParams* pb, int32_t* result) {
  TestFill tool;
  fills::HandleFillMessage(tool, msg, pb, result);
}
