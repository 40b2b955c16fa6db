// Arbitrary bytes as a parallel-line object's data (drawn through the host's tables with its
// band fill, and outlined), as a stored default item (read as the settings are), as a block of
// the older layout (converted), and as the data of a line object that says it carries its dash
// (drawn by the host). Every count must be checked against the block it came in.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_host.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/services.h"
#include "hostapp/host.h"
#include "twinline_data.h"
#include "twinline_geom.h"

namespace {

hostapp::Host* TheHost() { return fuzz::StartHost("fuzz_twinline"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  hostapp::Host* host = TheHost();
  fuzz::InputDocument document(host);
  // The first byte picks the bounds' shape and the fill; the rest is the block.
  uint8_t mode = data[0];
  ++data;
  --size;
  LongRect bounds{0, 0, (mode & 1 ? 1 : 120) << 16, (mode & 2 ? 1 : 200) << 16};
  ObjectNumber n = host->CreateObject(OBJ_TOOL, bounds);
  if (n <= 0) return 0;
  ObjectHeader* h = host->Header(n);
  h->owner = FourCC("Paln");
  h->fillPattern = mode & 4 ? 1 : 0;
  host->SetObjectData(n, data, size);

  twinline::Engine engine;
  std::vector<uint8_t> block(data, data + size);
  twinline::DataView view;
  if (twinline::ParseBlock(block.data(), block.size(), &view)) {
    engine.SetTable(reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS)));
    twinline::DrawStored(engine, view, bounds, n);
    engine.SetTable(nullptr);
    int16_t kind = 0;
    if (uint32_t outline = twinline::StoredOutline(engine, view, bounds, &kind)) HostFreeHandle(outline);
    if (!view.TwoPoint()) {
      std::vector<LongPt> pts(static_cast<size_t>(view.pointCount));
      twinline::RestorePoints(view.points, view.pointCount, bounds, pts.data());
      engine.PathBounds(view, pts.data());
    }
  }
  size_t converted = 0;
  if (uint32_t h2 = twinline::ConvertOlderLayout(data, size, &converted)) {
    // What a conversion makes must read by its own counts.
    twinline::DataView out;
    if (!twinline::ParseBlock(HostLockHandle(h2), converted, &out)) __builtin_trap();
    HostFreeHandle(h2);
  }
  // A line object whose header says a dash follows its 46 bytes.
  ObjectNumber line = host->CreateObject(OBJ_LINE, bounds);
  if (line > 0) {
    ObjectHeader* lh = host->Header(line);
    lh->penPattern = 1;
    lh->param2 = static_cast<int16_t>(lh->param2 | 0x40);
    host->SetObjectData(line, data, size);
    HostDrawObjectMode(1, line);
  }
  return 0;
}
