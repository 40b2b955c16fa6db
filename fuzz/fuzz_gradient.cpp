// Gradient bytes from outside: the input's first byte picks the filled object's kind and the
// output (display, printer, plotter, metafile, clip-path output, conversion), the next eight its
// bounds (four 16-bit edges), the rest is the fill object's data as a document brings it: a whole
// record or any shorter block. The fill is drawn into the host's small drawing window and then
// swapped twice, which must give the bytes back. The same bytes are then the fill object's data
// when it is refitted to its object, and the items of the saved lists 'FLDF' and 'DFLD' (split at
// the first data byte's place): loaded as the manager loads a saved gradient, made into the
// palette's swatches and compared as 1055 compares them. Nothing may crash, overrun or hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fill_objects.h"
#include "fuzz_host.h"
#include "gradient_draw.h"
#include "gradient_manager.h"
#include "gradient_objects.h"
#include "gradient_palette.h"
#include "gradient_record.h"
#include "host/port.h"
#include "host/values.h"
#include "hostapp/gradient.h"

namespace {

hostapp::Host* TheHost() { return fuzz::StartDrawingHost("fuzz_gradient"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9 || size > 4096) return 0;
  hostapp::Host* host = TheHost();
  fuzz::InputDocument document(host);
  static const uint8_t kKinds[] = {OBJ_RECT, OBJ_OVAL, OBJ_ROUND_RECT, OBJ_POLYGON, OBJ_CURVE, OBJ_ARC, OBJ_LINE, OBJ_GROUP};
  const uint8_t pick = data[0];
  int16_t edges[4];
  std::memcpy(edges, data + 1, 8);
  LongRect box{static_cast<Fixed>(edges[0]) << 16, static_cast<Fixed>(edges[1]) << 16,
               static_cast<Fixed>(edges[2]) << 16, static_cast<Fixed>(edges[3]) << 16};
  ObjectNumber o = host->CreateObject(kKinds[pick % sizeof kKinds], box);
  if (o < 3) return 0;
  if (host->Header(o)->kind == OBJ_POLYGON || host->Header(o)->kind == OBJ_CURVE) {
    // A closed outline through the corners (as four cubics for a curve).
    LongPt tl{box.top, box.left}, tr{box.top, box.right}, br{box.bottom, box.right}, bl{box.bottom, box.left};
    std::vector<LongPt> pts = host->Header(o)->kind == OBJ_POLYGON
                                  ? std::vector<LongPt>{tl, tr, br, bl, tl}
                                  : std::vector<LongPt>{tl, tl, tr, tr, tr, tr, br, br, br, br, bl, bl, bl, bl, tl, tl};
    std::vector<uint8_t> bytes(8 + pts.size() * 8, 0);
    int32_t n = static_cast<int32_t>(pts.size());
    std::memcpy(bytes.data() + 4, &n, 4);
    std::memcpy(bytes.data() + 8, pts.data(), pts.size() * 8);
    host->SetObjectData(o, bytes.data(), bytes.size());
  }
  int16_t fill = fills::NewFillObject(o, rampfill::kSignature, fills::FillReference::kLinkedObject);
  if (fill < 3) return 0;
  HostSetObjectBounds(&box, fill);
  host->SetObjectData(fill, data + 9, size - 9);

  const int output = (pick / sizeof kKinds) % 6;
  static const int kTech[] = {DT_RASDISPLAY, DT_RASPRINTER, DT_PLOTTER, 5};
  dxwin::SetDefaultDeviceCaps(TECHNOLOGY, kTech[output % 4]);
  hostapp::SetOutputKinds(*host, output == 3 ? 2 : 1, output == 4 ? 5 : 1);
  PortRecord* port = nullptr;
  HostGetSetValue(HV_PORT, &port, kValueGet);
  if (port && port->dc) dxwin::SetDeviceCaps(port->dc, TECHNOLOGY, kTech[output % 4]);
  rampfill::DrawFillObject(fill, output == 5);
  if (port && port->dc) dxwin::SetDeviceCaps(port->dc, TECHNOLOGY, DT_RASDISPLAY);
  dxwin::SetDefaultDeviceCaps(TECHNOLOGY, DT_RASDISPLAY);
  hostapp::SetOutputKinds(*host, 1, 1);

  std::vector<uint8_t> before = host->ObjectData(fill);
  if (before.size() >= sizeof(rampfill::GradientRecord)) {
    auto* record = static_cast<rampfill::GradientRecord*>(HostGetObjectData(fill));
    rampfill::SwapRecord(record);
    rampfill::SwapRecord(record);
    if (host->ObjectData(fill) != before) std::abort();
  }
  rampfill::Refit(fill, o);

  // The saved lists: two items each, of any size.
  const uint8_t* items = data + 9;
  const size_t n = size - 9;
  const size_t cut = n ? items[0] % (n + 1) : 0;
  const std::pair<const uint8_t*, size_t> parts[] = {{items, cut}, {items + cut, n - cut}};
  for (uint32_t list : {rampfill::kSavedList, rampfill::kOtherList}) {
    uint8_t name[] = {1, 'a'};
    for (const auto& [bytes, length] : parts) {
      HostHandle h = HostAllocHandle(static_cast<int32_t>(length), kHandleZeroed);
      if (!h) continue;
      if (length) std::memcpy(HostLockHandle(h), bytes, length);
      HostNamedListPut(rampfill::kSignature, list, h, 0, name);
      HostNamedListFree(h);
      ++name[1];
    }
  }
  rampfill::Settings& current = rampfill::Current();
  const rampfill::Settings kept = current;
  rampfill::LoadSaved(1);
  rampfill::LoadSaved(2);
  rampfill::MatchingSaved(current);
  rampfill::EnsureSwatches(rampfill::kSavedList, true);
  rampfill::EnsureSwatches(rampfill::kOtherList, true);
  rampfill::ReleaseSwatches();
  current = kept;
  HostNamedListClear(rampfill::kSignature, rampfill::kSavedList);
  HostNamedListClear(rampfill::kSignature, rampfill::kOtherList);
  return 0;
}
