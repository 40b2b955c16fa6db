// Arbitrary bytes as one working outline in the builder's frame: the run's mode, factor and
// vanishing point, then cubic segments whose points repeat the last one, jump to a huge
// coordinate, or move by any amount; open or closed. RemoveTinySegments, SplitOutline and
// RemoveTinySegments again run on it, then the pieces of the cut list become side faces and
// OrderFaces puts them into a group.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "extrude.h"
#include "fuzz_host.h"
#include "host/object.h"
#include "host/services.h"
#include "hostapp/host.h"

namespace {

using Reader = fuzz::ByteReader;

Fixed Wrap(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

ObjectNumber Curve(hostapp::Host* host, const std::vector<LongPt>& points) {
  const ObjectNumber o = host->CreateObject(OBJ_CURVE, LongRect{0, 0, 1 << 16, 1 << 16});
  if (o <= 0) return 0;
  std::vector<uint8_t> block(8 + 8 * points.size());
  const int32_t count = static_cast<int32_t>(points.size());
  std::memcpy(block.data() + 4, &count, 4);
  if (!points.empty()) std::memcpy(block.data() + 8, points.data(), 8 * points.size());
  host->SetObjectData(o, block.data(), block.size());
  HostObjectChanged(o);
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  hostapp::Host* host = fuzz::StartHost("fuzz_extrude");
  fuzz::InputDocument document(host);
  Reader in{data, size};
  extrude::RunState& run = extrude::Run();
  run = extrude::RunState{};
  const uint8_t mode = in.Byte();
  run.perspective = mode & 1;
  run.factor = run.perspective ? static_cast<Fixed>(in.Byte()) << 9 : extrude::kOne;
  run.vanish = LongPt{in.Long() >> (in.Byte() % 32), in.Long() >> (in.Byte() % 32)};
  const bool closed = (mode & 2) != 0;
  const int segments = in.Byte() % 256 + ((mode & 4) ? 100 : 0);
  std::vector<LongPt> points;
  LongPt last{in.Long() >> 8, in.Long() >> 8};
  for (int s = 0; s < segments && in.n; ++s) {
    points.push_back(last);
    for (int k = 0; k < 3; ++k) {
      const uint8_t how = in.Byte();
      LongPt p = last;
      if (how % 8 == 1) p = LongPt{static_cast<Fixed>(0x7FFFFFFF - in.Byte()), static_cast<Fixed>(in.Long())};
      else if (how % 8 > 1) p = LongPt{Wrap(last.v, in.Long() >> (how % 24)), Wrap(last.h, in.Long() >> (how % 24))};
      points.push_back(p);
      last = p;
    }
  }
  if (closed && !points.empty()) points.back() = points.front();
  const ObjectNumber w = Curve(host, points);
  if (!w) return 0;
  LongRect bounds{};
  HostGetObjectBounds(&bounds, w);
  run.runBounds = bounds;
  if (!extrude::NewSplitList()) return 0;
  extrude::RemoveTinySegments(w);
  if (extrude::SplitOutline(w)) {
    extrude::RemoveTinySegments(w);
    // The pieces between neighbouring cuts as faces in the side-face layout, a few dozen at most.
    std::vector<int32_t> cuts;
    if (const int32_t* e = extrude::SplitEntries()) cuts.assign(e, e + run.splitCount);
    const PointList* d = static_cast<const PointList*>(HostGetObjectData(w));
    const std::vector<LongPt> outline(d->Points(), d->Points() + d->count);
    std::vector<int16_t> faces;
    for (size_t j = 0; j + 1 < cuts.size() && faces.size() < 40; ++j) {
      std::vector<LongPt> front;
      for (int32_t i = cuts[j]; i != cuts[j + 1] && front.size() < 2048; ++i) {
        if (i > static_cast<int32_t>(outline.size())) i = 1;
        if (i >= 1) front.push_back(outline[static_cast<size_t>(i - 1)]);
      }
      if (front.empty()) continue;
      std::vector<LongPt> face = front;
      const Fixed length = Wrap(bounds.right, static_cast<Fixed>(0u - static_cast<uint32_t>(bounds.left)));
      auto back = [&](LongPt p) { return LongPt{p.v, static_cast<Fixed>(static_cast<uint32_t>(p.h) + static_cast<uint32_t>(length))}; };
      face.insert(face.end(), {front.back(), front.back(), back(front.back()), back(front.back())});
      for (auto it = front.rbegin(); it != front.rend(); ++it) face.push_back(back(*it));
      face.insert(face.end(), {back(front.front()), back(front.front()), front.front(), front.front()});
      if (const ObjectNumber f = Curve(host, face)) faces.push_back(f);
    }
    if (!faces.empty()) {
      const HostHandle list = HostAllocHandle(static_cast<int32_t>(2 * faces.size()), kHandleRelocatable);
      if (list) {
        std::memcpy(HostLockHandle(list), faces.data(), 2 * faces.size());
        extrude::OrderFaces(list, static_cast<int16_t>(faces.size()), 0, closed ? 1 : 0, 0, nullptr);
        HostFreeHandle(list);
      }
    }
  }
  extrude::FreeSplitList();
  return 0;
}
