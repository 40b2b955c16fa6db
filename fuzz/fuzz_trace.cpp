// Any 1-bit picture of up to 256 x 256 pixels, pad bits and edge pixels as the bytes have them
// (no margin), through the outline ring or the centre-line skeleton and the contour follower in
// each output form, the contours made into objects and the group disposed of.
//
// Input: width and height (16-bit little-endian, each taken modulo 256, plus 1), a flags byte
// (bit 0 centre line, bits 1-2 the form: 202, 203 or 204), then the rows, 4-byte aligned, top row
// of memory first; missing bytes are 0.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz_host.h"
#include "trace_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputDocument document(fuzz::StartHost("fuzz_trace"));
  fuzz::ByteReader in{data, size};
  const int32_t width = (static_cast<uint16_t>(in.Word()) % 256) + 1;
  const int32_t height = (static_cast<uint16_t>(in.Word()) % 256) + 1;
  const uint8_t flags = in.Byte();
  const int32_t stride = ((width + 31) / 32) * 4;
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * height, 0);
  std::memcpy(rows.data(), in.p, std::min(in.n, rows.size()));
  tracer::Bits bits{rows.data(), width, height, stride};
  const int16_t command = static_cast<int16_t>(tracer::kCurveCommand + ((flags >> 1) & 3) % 3);
  Fixed width16 = 0;
  if (flags & 1) {
    width16 = tracer::ThinToSkeleton(bits, nullptr, nullptr);
  } else if (!tracer::OutlineRing(bits)) {
    return 0;
  }
  // The picture's rectangle, a unit a pixel.
  const int16_t source = HostNewObject();
  if (source < 1) return 0;
  const LongRect bounds{0, 0, height * 65536, width * 65536};
  HostSetObjectKind(OBJ_RECT, source);
  HostSetObjectBounds(&bounds, source);
  HostDeselectAll();
  tracer::TraceContours(bits, command, width16, source, tracer::Settings());
  // The group the trace selected goes, with the source.
  const int16_t group = HostGetListItem(1, 0);
  if (group > 0) HostDisposeObject(group);
  HostDisposeObject(source);
  for (uint8_t b : rows) {
    if (b != 0) std::abort();  // every black pixel is followed and cleared
  }
  return 0;
}
