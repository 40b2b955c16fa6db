// A stored settings record of the polygon and star tools, as any bytes: what it gives must be
// drawable settings (or the defaults), with a point count inside the table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const polystar::Settings& defaults : {polystar::kPolygonDefaults, polystar::kStarDefaults}) {
    const polystar::Settings s = polystar::SettingsFromStore(data, size, defaults);
    const int32_t count = polystar::PointCount(s);
    if (count < 4 || count > 3 * polystar::kMaxSides + 1) std::abort();
  }
  return 0;
}
