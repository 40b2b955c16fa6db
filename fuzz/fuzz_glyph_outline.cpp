// Feeds arbitrary bytes to the glyph outline walk as the buffer GetGlyphOutline filled, and
// turns every contour it accepts into cubic segments in an open outline build, as the
// conversion of a character does. Whatever the records claim, nothing outside the bytes is read
// and nothing outside the contour buffers is written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "glyphcrv.h"
#include "hostapp/host.h"
#include "fuzz_host.h"
#include "hostapp/outline.h"

namespace {

hostapp::Host* TheHost() {
  return fuzz::StartHost("fuzz_glyph_outline", [] { hostapp::SetOutlineFontEngine(false); });
}

bool Contour(const glyphcrv::NativeContour& c, void*) {
  int32_t n = static_cast<int32_t>(c.x.size());
  if (c.y.size() != c.x.size() || c.on.size() != c.x.size()) std::abort();
  // The walk hands over no more points than the contour's bytes can hold.
  if (n > 1 + static_cast<int32_t>(c.recordBytes / 8)) std::abort();
  glyphcrv::ContourToCubics(n, c.x.data(), c.y.data(), c.on.data());
  glyphcrv::CloseContour();
  glyphcrv::EndContour();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  TheHost();
  glyphcrv::ReadHostTables();
  if (glyphcrv::OpenOutlineBuild(glyphcrv::kHollow) != 0) return 0;
  glyphcrv::NewContourList();
  glyphcrv::e.kind = glyphcrv::kKindTrueType;
  glyphcrv::e.m1 = glyphcrv::e.m4 = 0x10000;
  glyphcrv::e.m2 = glyphcrv::e.m3 = 0;
  glyphcrv::WalkNativeOutline(data, size, &Contour, nullptr);
  glyphcrv::CloseOutlineBuild(1);  // nothing is kept
  fuzz::ForgetRecords();
  return 0;
}
