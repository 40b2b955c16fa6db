// Arbitrary bytes as a document for the smart mouse's engine: objects of any kind (lines,
// rectangles, rounded rectangles with any corners, ovals, arcs with any angles, polygons,
// curves, kind 8, tool objects, groups) with any bounds and data blocks of any length (point
// counts that overstate or understate the block, groups whose count runs past their data or
// that name themselves), then every constraint kind with values from the bytes (0 steps and
// fractions included), a source and a point near the objects, at a zoom from the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "constraints.h"
#include "engine.h"
#include "fuzz_host.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "hostapp/drawing.h"
#include "hostapp/host.h"

namespace {

hostapp::Host* TheHost() { return fuzz::StartDrawingHost("fuzz_cursaid"); }

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  int16_t Word() { return static_cast<int16_t>(Byte() << 8 | Byte()); }
  int32_t Long() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return static_cast<int32_t>(v);
  }
  // Mostly coordinates near the page (so objects meet the search area), now and then any.
  Fixed Coordinate() {
    const uint8_t form = Byte();
    return form < 200 ? static_cast<Fixed>((form % 100) << 16) + Word() : Long();
  }
};

constexpr uint8_t kKinds[] = {OBJ_LINE, OBJ_RECT, OBJ_ROUND_RECT, OBJ_OVAL, OBJ_ARC, OBJ_KIND_8, OBJ_POLYGON,
                              OBJ_CURVE, OBJ_TOOL, OBJ_GROUP, OBJ_TEXT, OBJ_LINE + 100};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  hostapp::Host* host = TheHost();
  fuzz::InputDocument document(host);
  Reader in{data, size};
  hostapp::View view;
  view.zoom = static_cast<Fixed>((1 + in.Byte() % 8) << 15);
  hostapp::SetView(*host, view);
  const int objects = 1 + in.Byte() % 12;
  for (int i = 0; i < objects; ++i) {
    const uint8_t kind = kKinds[in.Byte() % sizeof kKinds];
    const Fixed a = in.Coordinate(), b = in.Coordinate(), c = in.Coordinate(), d = in.Coordinate();
    const ObjectNumber n = host->CreateObject(kind, LongRect{std::min(a, c), std::min(b, d), std::max(a, c), std::max(b, d)});
    if (n <= 0) break;
    ObjectHeader* h = host->Header(n);
    h->param1 = in.Word();
    h->param2 = in.Word();
    if (kind == OBJ_TOOL && (in.Byte() & 1)) h->owner = FourCC("DIMN");
    std::vector<uint8_t> block(in.Byte() % 120);
    const uint8_t shape = in.Byte();
    for (size_t k = 0; k < block.size(); ++k) {
      // Point lists and group lists mostly hold small coordinates and numbers.
      block[k] = (shape & 1) && k % 4 == 3 ? 0 : in.Byte();
    }
    if (kind == OBJ_GROUP && block.size() >= 4 && (shape & 2)) {
      const int16_t self = static_cast<int16_t>(n);
      std::memcpy(block.data() + 2, &self, 2);
    }
    host->SetObjectData(n, block.data(), block.size());
  }

  // Every kind, each with a value from the bytes.
  cursaid::SettingsHeader settings{};
  settings.range = (in.Byte() % 40) << 16;
  settings.within = (in.Byte() % 200) << 16;
  settings.count = static_cast<int16_t>(cursaid::AllKinds().size());
  settings.on = 1;
  settings.sourceLines = in.Byte() & 1;
  settings.smartPointers = in.Byte() & 1;
  std::vector<cursaid::Entry> entries;
  for (uint8_t kind : cursaid::AllKinds()) {
    const uint8_t pick = in.Byte();
    // Small values mostly (fractions of thousands of steps would only make the run slow).
    const int16_t value = pick & 0x80 ? static_cast<int16_t>(in.Word()) : static_cast<int16_t>(static_cast<int8_t>(pick) % 12);
    const int16_t bounded = kind == cursaid::kObjectFractions || kind == cursaid::kPolygonFractions ? static_cast<int16_t>(value % 64) : value;
    entries.push_back(cursaid::Entry{static_cast<uint16_t>(kind | (pick & 0x40 ? 0 : cursaid::kActive)), bounded});
  }
  uint16_t cursors[cursaid::kCursorCount] = {};
  const LongPt source{in.Coordinate(), in.Coordinate()};
  LongPt point{in.Coordinate(), in.Coordinate()};
  cursaid::Bend(settings, entries.data(), cursors, &point, (in.Byte() & 1) ? &source : nullptr);
  return 0;
}
