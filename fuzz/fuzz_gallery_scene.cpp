// Feeds arbitrary bytes to the reader of a showcase scene's directives: a scene either reads
// with its probes in range or is refused with a message naming the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gallery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  gallery::Scene scene;
  std::string error;
  if (!gallery::ParseScene("fuzz.dxs", std::string(reinterpret_cast<const char*>(data), size), &scene, &error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (scene.caption.empty() || scene.width < 1 || scene.height < 1 || scene.width > 4096 || scene.height > 4096) {
    std::abort();
  }
  for (const gallery::Probe& p : scene.probes) {
    if (p.kind != gallery::Probe::Kind::Color && (p.x1 <= p.x0 || p.y1 <= p.y0)) std::abort();
    if (p.max >= 0 && p.max < p.min) std::abort();
  }
  if (scene.settings.find('/') != std::string::npos || scene.settings == "..") std::abort();
  for (const std::string& input : scene.inputs) {
    if (input.find('/') != std::string::npos || input == "..") std::abort();  // never outside the folder
  }
  return 0;
}
