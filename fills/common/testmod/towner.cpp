// The owner of the tool objects the test fill tool fills: it answers TM_GET_OUTLINE with the
// outline its object's param1 asks for (tfill::OwnerAnswer), built from the object's bounds.
#include <cstring>
#include <vector>

#include "host/services.h"
#include "tfill.h"
#include "windows.h"

namespace {

// Builds outlines for the tool that asks. The entry point installs the host dispatcher, then hands
// an outline request to Answer, which turns the object's bounds into points and lets param1 choose
// kind and block. Block packs them: the count at byte 4, as 16 or 32 bits, and the points from
// byte 8. The count is passed apart from the points, so the two can differ on purpose. The asker
// owns the returned handle, which is 0 when memory runs out.
HostHandle Block(int32_t countField, bool longCount, const std::vector<LongPt>& points) {
  HostHandle h = HostAllocHandle(static_cast<int32_t>(8 + points.size() * sizeof(LongPt)), kHandleZeroed);
  if (!h || HostMemError() != 0) return 0;
  auto* bytes = static_cast<uint8_t*>(HostLockHandle(h));
  if (longCount) {
    std::memcpy(bytes + 4, &countField, 4);
  } else {
    uint16_t word = static_cast<uint16_t>(countField);
    std::memcpy(bytes + 4, &word, 2);
  }
  std::memcpy(bytes + 8, points.data(), points.size() * sizeof(LongPt));
  return h;
}

void Answer(OutlineRequest* request) {
  const ObjectHeader* h = HostGetObjectHeader(request->object);
  if (!h) return;
  LongRect b{};
  HostGetObjectBounds(&b, request->object);
  LongPt tl{b.top, b.left}, tr{b.top, b.right}, br{b.bottom, b.right}, bl{b.bottom, b.left};
  auto straight = [](const LongPt& a, const LongPt& z) {
    // Dividing before multiplying keeps the product within the side's length. A side from 0 to 100
    // gives 33 and 66, and the end point is used as it is, so truncation never moves a corner.
    auto at = [&](int k) { return LongPt{a.v + (z.v - a.v) / 3 * k, a.h + (z.h - a.h) / 3 * k}; };
    return std::vector<LongPt>{a, at(1), at(2), z};
  };
  std::vector<LongPt> cubics;
  // Each side brings its own four points, 16 in all, with every corner stored twice.
  for (auto [a, z] : {std::pair{tl, tr}, {tr, br}, {br, bl}, {bl, tl}}) {
    std::vector<LongPt> c = straight(a, z);
    cubics.insert(cubics.end(), c.begin(), c.end());
  }
  switch (h->param1) {
    case tfill::kAnswerPolygon:
      request->outlineKind = 1;
      request->outline = Block(5, false, {tl, tr, br, bl, tl});
      break;
    case tfill::kAnswerSmooth:
      request->outlineKind = 2;
      request->outline = Block(5, true, {tl, tr, br, bl, tl});
      break;
    case tfill::kAnswerCurve:
      request->outlineKind = 3;
      request->outline = Block(static_cast<int32_t>(cubics.size()), true, cubics);
      break;
    case tfill::kAnswerNoHandle:
      request->outlineKind = 1;
      request->outline = 0;
      break;
    case tfill::kAnswerOddKind:
      request->outlineKind = 7;
      request->outline = Block(5, true, {tl, tr, br, bl, tl});
      break;
    case tfill::kAnswerBadCount:
      request->outlineKind = 3;
      // The block holds 16 points but claims 1000.
      request->outline = Block(1000, true, cubics);
      break;
    // The request is left as it came.
    default:
      break;
  }
}

}  // namespace

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  if (msg == TM_GET_OUTLINE) {
    if (auto* request = MsgArgAs<OutlineRequest>(pb)) Answer(request);
  }
}
