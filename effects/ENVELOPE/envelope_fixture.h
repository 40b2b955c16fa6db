// The envelope tests' fixture: the real host with envelope.dxt (and the combine tool, whose
// tool-table entry stands for "another tool"), and enveloped trees built through the core the
// way the envelope commands build them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "envelope.h"
#include "host/services.h"
#include "hostapp/testing/kit.h"

namespace envtest {

using dxtest::LTRB;
using dxtest::U;
using dxtest::XY;

// A closed curve: the rectangle's four sides as straight cubics.
inline std::vector<LongPt> RectCurve(const LongRect& r) {
  const LongPt c[5] = {{r.top, r.left}, {r.top, r.right}, {r.bottom, r.right}, {r.bottom, r.left}, {r.top, r.left}};
  std::vector<LongPt> out;
  for (int i = 0; i < 4; ++i) {
    const LongPt a = c[i], b = c[i + 1];
    out.push_back(a);
    out.push_back(LongPt{a.v + (b.v - a.v) / 3, a.h + (b.h - a.h) / 3});
    out.push_back(LongPt{b.v + (a.v - b.v) / 3, b.h + (a.h - b.h) / 3});
    out.push_back(b);
  }
  return out;
}

inline std::vector<LongPt> OutlinePoints(const envelope::EnvelopeOutline& o) {
  return std::vector<LongPt>(o.points, o.points + envelope::kOutlinePoints);
}

class EnvelopeKit : public dxtest::ToolKit<envelope::kSignature> {
 protected:
  // The core linked into the test keeps its state between tests; its blocks belonged to the
  // host of the test before.
  void SetUp() override {
    envelope::g = envelope::EnvelopeState{};
    envelope::m = envelope::ModuleValues{};
    ToolKit::SetUp();
  }
  ObjectHeader* H(ObjectNumber n) { return host().Header(n); }

  // An object made in the layer and taken out of it again, as the parts of a tree live.
  ObjectNumber Loose(ObjectNumber n) {
    HostUnlinkObject(n);
    return n;
  }

  // Header bytes 30 to 43: link, parent, stacking position and the four attachment words.
  std::array<uint8_t, 14> Links(ObjectNumber n) {
    std::array<uint8_t, 14> out{};
    std::memcpy(out.data(), reinterpret_cast<uint8_t*>(H(n)) + 30, out.size());
    return out;
  }

  // T (a curve, or whatever `target` is) with its source copy P, reference rectangle R,
  // envelope object Q and a kept object S, attached with the mode given; `chain` objects
  // already on T's attached-to chain, bottom first.
  envelope::Tree Envelop(ObjectNumber target, ObjectNumber source, const std::vector<ObjectNumber>& chain = {},
                         int16_t mode = envelope::kBezierMode) {
    ObjectNumber below = target;
    for (ObjectNumber c : chain) {
      H(below)->attachedTo = c;
      below = c;
    }
    const envelope::EnvelopeOutline outline = envelope::InitialOutline(envelope::PointBounds(source));
    envelope::Tree t;
    t.target = target;
    t.source = source;
    t.reference = Loose(MakeCurve(OutlinePoints(outline)));
    t.envelope = Loose(envelope::NewEnvelopeObject(outline));
    t.kept = Loose(MakeRect(LTRB(500, 500, 510, 510)));
    envelope::EnvelopeTrailer trailer{};
    trailer.mode = mode;
    EXPECT_TRUE(envelope::Attach(t, &trailer));
    return t;
  }

  // Every header byte and data byte of the objects, to show that a failed operation changed
  // nothing.
  std::vector<uint8_t> Snapshot(const std::vector<ObjectNumber>& objects) {
    std::vector<uint8_t> out;
    for (ObjectNumber n : objects) {
      const auto* h = reinterpret_cast<const uint8_t*>(H(n));
      out.insert(out.end(), h, h + sizeof(ObjectHeader));
      std::vector<uint8_t> d = host().ObjectData(n);
      out.insert(out.end(), d.begin(), d.end());
    }
    return out;
  }

  // An allocation failure injected at each allocation of a build in turn: a failed build leaves
  // the document as it was; where the build still succeeds (a failure a tool works around),
  // undo's removal gives the object as it was back.
  void SweepBuildFailures(ObjectNumber d) {
    const std::string before = DrawingBytes();
    int k = 1;
    for (;; ++k) {
      host().FailAllocation(k);
      const ObjectNumber q = envelope::Build(d, envelope::kStraightLine);
      const bool pending = host().FailAllocationPending();
      host().FailAllocation(0);
      ASSERT_TRUE(q == 0 || envelope::FindEnvelope(d) == q) << k;
      if (q != 0) {
        // The kept copy's content comes back (a group's with members of the copy's numbers).
        const uint8_t kind = H(envelope::g.kept)->kind;
        EXPECT_EQ(envelope::Remove(d, envelope::kRemoveForUndo), 1) << k;
        EXPECT_EQ(H(d)->kind, kind);
      } else {
        EXPECT_EQ(DrawingBytes(), before) << k;
      }
      ExpectSoundDocument(std::to_string(k));
      if (pending) break;
    }
    EXPECT_GT(k, 5);
  }

  envelope::EnvelopeOutline OutlineOf(ObjectNumber n) {
    envelope::EnvelopeOutline o{};
    std::vector<uint8_t> d = host().ObjectData(n);
    EXPECT_GE(d.size(), static_cast<size_t>(envelope::kOutlineBytes));
    if (d.size() >= static_cast<size_t>(envelope::kOutlineBytes)) std::memcpy(&o, d.data(), envelope::kOutlineBytes);
    return o;
  }
  void SetOutline(ObjectNumber n, const envelope::EnvelopeOutline& o) {
    std::vector<uint8_t> d = host().ObjectData(n);
    std::memcpy(d.data(), &o, envelope::kOutlineBytes);
    ASSERT_TRUE(host().SetObjectData(n, d.data(), d.size()));
  }
};

}  // namespace envtest
