// Document lengths as whole window pixels, so that a tool can size its figure to fall on pixel
// boundaries at the zoom in force: HostCall572 measures horizontally, HostCall571 vertically,
// both at the zoom HostPixelsToDocH and V measure at (a DC drawing bracket's inside one), which
// take the pixels back to document units. Lengths are rounded to the nearest pixel, halves away
// from zero, and saturate at the 16-bit range.
#include <algorithm>
#include <cmath>

#include "bind.h"
#include "pipeline.h"

namespace hostapp {
namespace {

using S = Host::State;

int16_t WholePixels(Fixed length) {
  const double pixels = std::round(static_cast<double>(length) / 65536.0 * (PixelZoom() / 65536.0));
  return static_cast<int16_t>(std::clamp(pixels, -32768.0, 32767.0));
}

}  // namespace

void BindMarks() {
  Bind<HostCall571>([](S&, Fixed length) -> int16_t { return WholePixels(length); });
  Bind<HostCall572>([](S&, Fixed length) -> int16_t { return WholePixels(length); });
}

}  // namespace hostapp
