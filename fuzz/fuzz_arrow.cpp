// An arrowhead record from the first 30 bytes (a short input leaves the rest zero), then a few
// bytes for a mouse point and the edit area's size: the manager's handle points, the hit test
// and one step of each of the four handle drags, then the host's drawing of the record (and of
// the record after the drags) at the tip of a shaft, into a small bitmap at the area's 3.0 scale,
// and on a line of the document drawn through the object walk.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "arrow_edit.h"
#include "fuzz_host.h"
#include "host/arrow.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"

namespace {

int16_t Word(const uint8_t* p, size_t size, size_t at) {
  uint16_t v = 0;
  if (at + 2 <= size) std::memcpy(&v, p + at, 2);
  return static_cast<int16_t>(v);
}

using SetArrowheadProc = void (*)(const ArrowheadRecord*);

void DrawHead(HostProc* procs, HDC dc, const ArrowheadRecord& r, const LongPt& tip, const LongPt& far) {
  HostBeginDrawInDC(dc, 1, 1);
  LongPt origin{0, 0};
  reinterpret_cast<void (*)(Fixed, Fixed)>(procs[27])(3 << 16, 3 << 16);
  reinterpret_cast<void (*)(const LongPt*)>(procs[31])(&origin);
  reinterpret_cast<SetArrowheadProc>(procs[13])(&r);
  Fixed pen[2] = {kFixedOne, kFixedOne};
  HostDrawArrowHead(&tip, &far, pen, 2, 0, 1);
  HostEndDrawInDC(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64) return 0;
  ArrowheadRecord r{};
  std::memcpy(&r, data, std::min(size, sizeof r));
  const size_t extra = sizeof r;
  hostapp::Host* host = fuzz::StartDrawingHost("fuzz_arrow");
  auto* procs = reinterpret_cast<HostProc*>(host->GetValueInt(HV_DRAW_PROCS));

  // The area in units, its pixel a third of a unit as in the dialog; sizes from the input.
  const int width = std::clamp<int>(Word(data, size, extra + 4), 0, 400);
  const int height = std::clamp<int>(Word(data, size, extra + 6), 0, 200);
  LongRect client{0, 0, height << 16, width << 16};
  arrow::Area a = arrow::MakeArea(client, 21845, 21845);
  LongPt p{static_cast<Fixed>(Word(data, size, extra + 2)) << 12, static_cast<Fixed>(Word(data, size, extra)) << 12};
  (void)arrow::HandlePoints(r, a);
  (void)arrow::HitTest(r, a, p);
  ArrowheadRecord dragged = r;
  for (int k = 1; k <= 4; ++k) arrow::DragStep(&dragged, a, k, p);
  (void)arrow::HandlePoints(dragged, a);

  // One small bitmap for the process: made per input, the Windows layer's handles would grow
  // with every run.
  static HDC dc = [] {
    HDC d = CreateCompatibleDC(0);
    SelectObject(d, CreateBitmap(64, 48, 1, 32, nullptr));
    return d;
  }();
  LongPt tip = a.tip, far = arrow::FarEnd(client, a);
  DrawHead(procs, dc, r, tip, far);
  DrawHead(procs, dc, dragged, tip, far);
  DrawHead(procs, dc, r, tip, tip);  // no shaft: any direction

  // The record on a document line, drawn by the host's object walk.
  LongPt ends[2] = {{0, 0}, {p.v, p.h}};
  uint8_t line[kLineArrowDataSize] = {};
  std::memcpy(line, ends, sizeof ends);
  std::memcpy(line + kLineArrowOffset, &r, sizeof r);
  LongRect bounds{std::min(0, p.v), std::min(0, p.h), std::max(0, p.v), std::max(0, p.h)};
  fuzz::InputDocument document(host);
  ObjectNumber n = host->CreateObject(OBJ_LINE, bounds);
  if (n > 0) {
    host->SetObjectData(n, line, sizeof line);
    host->Call(HostRenderObject.kNumber, {n});
    host->Call(HostDrawDocument.kNumber, {0, 0});
  }
  return 0;
}
