// Any bytes as a cube's stored corners, its bounds and a transform request: drawing, the
// silhouette, the transforms, the conversion order and the editing's face centres must stay
// inside their lists and their ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cube_core.h"
#include "fuzz_host.h"

namespace {

int16_t Angle(const LongPt* a, const LongPt* o, const LongPt* b) { return HostAngleAtPoint(a, o, b); }
void PenTo(const LongPt*) {}
void Line(const LongPt*, const LongPt*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartHost("fuzz_cube");
  uint8_t bytes[64 + 16 + 24 + 16 * 4] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  cube::Corners stored;
  LongRect bounds;
  std::memcpy(&stored, bytes, 64);
  std::memcpy(&bounds, bytes + 64, 16);
  const cube::Corners c = cube::Restore(stored, bounds);
  const cube::Pen pen{&PenTo, &PenTo, &Line};
  if (!cube::DrawHiddenEdges(c, bounds, &Angle, pen)) cube::DrawWireFrame(c, pen);
  LongPt outline[9];
  if (cube::Silhouette(c, bounds, &Angle, outline, 9) > 9) std::abort();
  const cube::Walk w = cube::RunWalk(c, cube::StartCorner(c, INT32_MAX), 11, &Angle);
  // The editing's markers and swap on the same corners.
  for (int f = 0; f < 6; ++f) (void)cube::FaceCentre(c, static_cast<cube::Face>(f));
  const cube::Corners swapped = cube::SwapFrontAndBack(cube::SwapFrontAndBack(stored));
  if (std::memcmp(&swapped, &stored, sizeof stored) != 0) std::abort();
  cube::FaceStep steps[12];
  const int n = cube::StackingOrder(w.outline, w.ok, steps);
  if (n != 6 && n != 12) std::abort();

  long double reals[4];
  for (int i = 0; i < 4; ++i) {
    uint64_t mantissa;
    uint16_t exponent;
    std::memcpy(&mantissa, bytes + 104 + 16 * i, 8);
    std::memcpy(&exponent, bytes + 112 + 16 * i, 2);
    std::memset(&reals[i], 0, sizeof reals[i]);
    std::memcpy(&reals[i], &mantissa, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(&reals[i]) + 8, &exponent, 2);
  }
  cube::TransformRequest t{};
  std::memcpy(&t, bytes + 80, 22);
  t.sine = &reals[0];
  t.cosine = &reals[1];
  t.f1 = &reals[2];
  t.f2 = &reals[3];
  cube::Corners moved = stored;
  if (!cube::MirrorStored(moved, t.kind)) {
    moved = c;
    if (cube::TransformRestored(moved, t)) {
      const LongRect b = cube::Bounds(moved);
      (void)cube::Normalise(moved, b);
    }
  }
  return 0;
}
