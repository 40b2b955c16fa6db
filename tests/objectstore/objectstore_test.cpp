// The host's object store as the modules rely on it, through the real host and the tools that
// build on it: groups, attachment chains with fills, objects that carry each other, compound
// objects (text to outlines, the filter bridge's paths, the combine tool), duplicates and the
// host's own lists under failure, object numbers and the nearest 16-bit ratio.
#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include "dxwin/script.h"
#include "host/chain.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/fills.h"
#include "hostapp/testing/kit.h"
#include "qxm/tokens.h"
#include "receiver.h"
#include "tfill.h"

namespace {

using dxtest::LTRB;
using dxtest::U;
using dxtest::XY;

class ObjectStoreTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }

  std::vector<int16_t> Members(int16_t group) {
    std::vector<int16_t> m;
    int16_t n = HostGetListItem(group, kListCount);
    for (int16_t i = 0; i < n; ++i) m.push_back(HostGetListItem(group, i));
    return m;
  }
  void AddToGroup(int16_t group, int16_t object) { HostAddToGroup(group, object); }
  int16_t Group(const std::vector<int16_t>& members) { return static_cast<int16_t>(MakeGroup(members)); }
  int16_t Rect(double l, double t, double r, double b) { return static_cast<int16_t>(MakeRect(LTRB(l, t, r, b))); }
  int16_t Fill() { return static_cast<int16_t>(ToolIndex(tfill::kSignature)); }
  void ApplyFill(int16_t object) { Send(Fill(), TM_APPLY_FILL, MakeMsgArg(static_cast<uint16_t>(object), 0)); }
  std::vector<int16_t> Chain(int16_t object) {
    return hostchain::ChainOf(object, [](int16_t n) -> const ObjectHeader* { return HostGetObjectHeader(n); });
  }
  int32_t FilledBy(int16_t fill) { return static_cast<int32_t>(host().Header(fill)->host78); }
  // Every object a layer list names exists.
  void ExpectLayerSound() {
    for (ObjectNumber n : host().LayerObjects()) EXPECT_TRUE(host().Exists(n)) << "the layer lists #" << n << "\n" << host().DumpObjects();
  }
  struct Snapshot {
    std::string dump;
    size_t objects;
    int64_t bound;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot Take() { return Snapshot{host().DumpObjects(), host().ObjectCount(), host().GetValueInt(HV_7)}; }
  // The pixel of a document point at the view the picture was rendered at.
  static std::pair<int, int> Pixel(const LongPt& p, double zoom, double sx, double sy) {
    return {static_cast<int>((p.h / 65536.0 - sx) * zoom), static_cast<int>((p.v / 65536.0 - sy) * zoom)};
  }
  // A filled square frame: the outer square and a hole, as two curve contours.
  std::vector<int16_t> SquareRing(double l, double t, double size, double hole) {
    auto square = [&](double x0, double y0, double x1, double y1) {
      int16_t o = static_cast<int16_t>(MakeRect(LTRB(x0, y0, x1, y1)));
      HostHandle curve = HostObjectToCurve(o);
      HostDisposeObject(o);
      auto* pl = static_cast<const PointList*>(HostLockHandle(curve));
      std::vector<LongPt> pts(pl->Points(), pl->Points() + pl->count);
      HostFreeHandle(curve);
      int16_t c = static_cast<int16_t>(MakeCurve(pts));
      ObjectHeader* h = host().Header(c);
      h->fillPattern = 1;
      h->backColor[0] = h->backColor[1] = h->backColor[2] = 0;
      return c;
    };
    double in = (size - hole) / 2;
    return {square(l, t, l + size, t + size), square(l + in, t + in, l + in + hole, t + in + hole)};
  }
};

// ---- groups

TEST_F(ObjectStoreTest, AddToGroupRefusesCyclesMovesMembersAndSelectsThroughObjectOne) {
  // A chain of nested groups: g1 holds g2 holds g3 holds g4 holds r.
  int16_t r = Rect(0, 0, 10, 10);
  int16_t g4 = Group({r});
  int16_t g3 = Group({g4});
  int16_t g2 = Group({g3});
  int16_t g1 = Group({g2});
  struct Case {
    const char* what;
    int16_t group, object;
  };
  for (const Case& c : {Case{"itself", g1, g1}, Case{"its member (depth 1)", g2, g1}, Case{"depth 3", g4, g1},
                        Case{"a member's member into it", g3, g2}}) {
    AddToGroup(c.group, c.object);
    EXPECT_EQ(host().Header(g2)->parent, g1) << c.what;
    EXPECT_EQ(Members(g1), std::vector<int16_t>{g2}) << c.what;
    EXPECT_EQ(Members(c.group).size(), 1u) << c.what;
  }

  // Moving between groups: out of the old group, into the new one, in one place only.
  int16_t a = Rect(20, 0, 30, 10), b = Rect(40, 0, 50, 10), x = Rect(60, 0, 70, 10);
  int16_t ga = Group({a, x});
  int16_t gb = Group({b});
  AddToGroup(gb, x);
  EXPECT_EQ(Members(ga), std::vector<int16_t>{a});
  EXPECT_EQ(Members(gb), (std::vector<int16_t>{b, x}));
  EXPECT_EQ(host().Header(x)->parent, gb);
  EXPECT_EQ(dxtest::Units(host().Bounds(ga).right), 30);  // the old group shrinks to what it holds
  HostDisposeObject(ga);
  EXPECT_TRUE(host().Exists(x)) << "the moved member went with its old group";

  // Object 1 is the selection: adding to it selects, the object stays where it is.
  int16_t w = Rect(80, 0, 90, 10);
  AddToGroup(kSelectionObject, w);
  EXPECT_EQ(host().Selection(), std::vector<ObjectNumber>{w});
  EXPECT_EQ(host().Header(w)->parent, 0);
  auto layer = host().LayerObjects();
  EXPECT_NE(std::find(layer.begin(), layer.end(), w), layer.end());
  ExpectLayerSound();
}

// ---- chains, fills, carried objects

TEST_F(ObjectStoreTest, AGroupsFillsAreCopiedWithItsMembersAndOutliveTheOriginal) {
  int16_t r1 = Rect(10, 10, 50, 50), r2 = Rect(60, 10, 100, 50);
  ApplyFill(r1);
  ApplyFill(r2);
  int16_t group = Group({r1, r2});
  ASSERT_EQ(Chain(r1).size(), 1u);
  const int16_t fill1 = Chain(r1)[0];

  int16_t copy = static_cast<int16_t>(hostapp::DuplicateForUser(host(), group));
  ASSERT_GT(copy, 2);
  std::vector<int16_t> copied = Members(copy);
  ASSERT_EQ(copied.size(), 2u);
  for (int16_t m : copied) {
    std::vector<int16_t> chain = Chain(m);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_NE(chain[0], fill1);
    EXPECT_EQ(FilledBy(chain[0]), m) << "a copied fill points at the copied member";
  }

  // The original goes with its members and their fills; the copy still draws filled.
  const size_t before = host().ObjectCount();
  HostDisposeObject(group);
  EXPECT_EQ(host().ObjectCount(), before - 5);
  EXPECT_FALSE(host().Exists(fill1));
  dxtest::Image image = Render(120, 60);
  for (int16_t m : copied) {
    LongRect b = host().Bounds(m);
    auto [x, y] = Pixel(LongPt{(b.top + b.bottom) / 2, (b.left + b.right) / 2}, 1, 0, 0);
    EXPECT_EQ(image.Rgb(x, y), 0xFF0000u) << "member #" << m << " at " << x << "," << y;
  }
  ExpectLayerSound();
}

TEST_F(ObjectStoreTest, ObjectsThatCarryEachOtherAreCopiedMovedTurnedAndDisposedOnceEach) {
  int16_t a = Rect(0, 0, 10, 10), b = Rect(20, 0, 30, 10);
  HostUnlinkObject(b);
  host().Header(a)->attachedObject = b;
  host().Header(b)->attachedTo = a;
  host().Header(b)->attachedObject = a;
  host().Header(a)->attachedTo = b;
  const size_t before = host().ObjectCount();
  int16_t copy = HostDuplicateObject(a);
  ASSERT_GT(copy, 2);
  EXPECT_EQ(host().ObjectCount(), before + 2);
  int16_t carried = host().Header(copy)->attachedObject;
  ASSERT_TRUE(host().Exists(carried));
  EXPECT_NE(carried, b);
  EXPECT_EQ(host().Header(carried)->attachedTo, copy);
  EXPECT_EQ(host().Header(carried)->attachedObject, copy);
  EXPECT_EQ(host().Header(copy)->attachedTo, carried);
  // A move takes each of the pair along once.
  HostMoveObject(a, U(5), U(7));
  EXPECT_EQ(dxtest::Text(host().Bounds(a)), dxtest::Text(LTRB(5, 7, 15, 17)));
  EXPECT_EQ(dxtest::Text(host().Bounds(b)), dxtest::Text(LTRB(25, 7, 35, 17)));
  // So do a flip and a turn (about a's centre and about a point).
  HostFlipObject(a, 0);
  EXPECT_EQ(dxtest::Text(host().Bounds(b)), dxtest::Text(LTRB(-15, 7, -5, 17)));
  LongRect about = LTRB(10, 12, 10, 12);
  HostRotateObject(a, 180, &about);
  EXPECT_EQ(dxtest::Text(host().Bounds(b)), dxtest::Text(LTRB(25, 7, 35, 17)));
  EXPECT_EQ(dxtest::Text(host().Bounds(a)), dxtest::Text(LTRB(5, 7, 15, 17)));
  HostDisposeObject(a);
  HostDisposeObject(copy);
  EXPECT_EQ(host().ObjectCount(), before - 2);
}

TEST_F(ObjectStoreTest, CorruptStructuresAreWalkedOnceAndEnd) {
  struct Case {
    const char* what;
    void (*corrupt)(hostapp::Host& host, int16_t group, int16_t member, int16_t fill);
  };
  const Case cases[] = {
      {"a group listing itself",
       [](hostapp::Host& host, int16_t group, int16_t member, int16_t) {
         int16_t list[3] = {2, member, group};
         host.SetObjectData(group, list, sizeof list);
       }},
      {"a member listed twice",
       [](hostapp::Host& host, int16_t group, int16_t member, int16_t) {
         int16_t list[3] = {2, member, member};
         host.SetObjectData(group, list, sizeof list);
       }},
      {"a chain running back to its object",
       [](hostapp::Host& host, int16_t, int16_t member, int16_t fill) { host.Header(fill)->attachedTo = member; }},
  };
  for (const Case& c : cases) {
    Run("document\n");
    int16_t member = Rect(10, 10, 50, 50);
    ApplyFill(member);
    int16_t fill = Chain(member)[0];
    int16_t group = Group({member});
    c.corrupt(host(), group, member, fill);
    const size_t before = host().ObjectCount();
    int16_t copy = HostDuplicateObject(group);
    ASSERT_GT(copy, 2) << c.what;
    EXPECT_EQ(host().ObjectCount(), before + 3) << c.what << ": the group, its member and the fill, once each";
    Render(80, 80, "");
    HostDisposeObject(copy);
    HostDisposeObject(group);
    EXPECT_EQ(host().ObjectCount(), before - 3) << c.what;
    ExpectLayerSound();
  }
}

TEST_F(ObjectStoreTest, AFillOnACarriedObjectTouchesOnlyItsOwnChain) {
  int16_t carrier = Rect(0, 0, 40, 40), carried = Rect(50, 0, 90, 40);
  HostUnlinkObject(carried);
  host().Header(carrier)->attachedObject = carried;
  host().Header(carried)->attachedTo = carrier;
  ApplyFill(carrier);
  const std::vector<int16_t> chain = Chain(carrier);
  ASSERT_EQ(chain.size(), 1u);
  // The carried object's +36 points back to its carrier: no chain of its own, and no room for one.
  ApplyFill(carried);
  EXPECT_EQ(host().Header(carried)->attachedTo, carrier);
  EXPECT_EQ(Chain(carrier), chain);
  EXPECT_TRUE(Chain(carried).empty());
  // Filling the carrier again replaces its own fill and leaves the carried object alone.
  ApplyFill(carrier);
  EXPECT_EQ(Chain(carrier).size(), 1u);
  EXPECT_EQ(host().Header(carried)->attachedTo, carrier);
  EXPECT_EQ(host().Header(carrier)->attachedObject, carried);
}

// ---- compound objects

TEST_F(ObjectStoreTest, FilledLettersConvertedToOutlinesKeepTheirCounters) {
  for (int size : {12, 24, 48, 72}) {
    Run("document\ntext new 10 10 600 200\ntext type \"oO8B\"\ntext select 0 4\ntext style font \"Times New Roman\" size " +
        std::to_string(size) + " bold\ntext end\npick all\nchoose \"Create B\xE9ziers\" 2\n");
    std::vector<ObjectNumber> objects = host().LayerObjects();
    ASSERT_EQ(objects.size(), 1u) << host().DumpObjects();
    std::vector<int16_t> letters = Members(static_cast<int16_t>(objects[0]));
    ASSERT_EQ(letters.size(), 4u) << host().DumpObjects();
    dxtest::Image image = Render(640, 240, "size" + std::to_string(size));
    const size_t counters[] = {1, 1, 2, 2};
    for (size_t i = 0; i < letters.size(); ++i) {
      ObjectHeader* h = host().Header(letters[i]);
      ASSERT_EQ(h->kind, OBJ_GROUP) << size << " pt, letter " << i;
      ASSERT_NE(h->flags & OBJ_FLAG_COMPOUND, 0);
      std::vector<int16_t> m = Members(letters[i]);
      ASSERT_EQ(m.size(), counters[i] + 2) << "the compound path, the outer contour and the counters";
      // The outer contour is the widest; the others are counters, open in the picture.
      std::sort(m.begin() + 1, m.end(), [&](int16_t x, int16_t y) {
        LongRect a = host().Bounds(x), b = host().Bounds(y);
        return (a.right - a.left) > (b.right - b.left);
      });
      for (size_t k = 2; k < m.size(); ++k) {
        LongRect c = host().Bounds(m[k]);
        auto [x, y] = Pixel(LongPt{(c.top + c.bottom) / 2, (c.left + c.right) / 2}, 1, 0, 0);
        uint32_t rgb = image.Rgb(x, y);
        if (size >= 24) {
          EXPECT_EQ(rgb, 0xFFFFFFu) << size << " pt, letter " << "oO8B"[i] << ", counter " << k - 1 << " at " << x << "," << y;
        } else {
          EXPECT_GT(rgb & 0xFF, 0x80u) << size << " pt, letter " << "oO8B"[i] << " at " << x << "," << y;
        }
      }
      LongRect letter = host().Bounds(letters[i]);
      EXPECT_GT(image.InkIn(letter.left >> 16, letter.top >> 16, (letter.right >> 16) + 1, (letter.bottom >> 16) + 1), 0);
    }
  }
}

TEST_F(ObjectStoreTest, TheFilterBridgesCompoundPathAndACombinedPairOfCompoundsKeepTheirHoles) {
  // The bridge groups the sub-paths of one path into a compound, as an import does.
  std::vector<int16_t> ring = SquareRing(10, 10, 60, 30);
  int16_t imported = fltrhost::BuildOps::Default().compound(ring.data(), static_cast<int16_t>(ring.size()), nullptr);
  ASSERT_GT(imported, 2);
  ASSERT_NE(host().Header(imported)->flags & OBJ_FLAG_COMPOUND, 0);
  EXPECT_EQ(Members(imported).size(), 3u);
  // Object procedures that walk a compound contour by contour (exporters) get the contours.
  std::vector<int16_t> visited;
  HostForEachCompositeMember(
      imported, [](uint16_t m, void* d) -> int16_t {
        static_cast<std::vector<int16_t>*>(d)->push_back(static_cast<int16_t>(m));
        return 0;
      },
      &visited);
  EXPECT_EQ(visited, ring);
  dxtest::Image a = Render(200, 100, "imported");
  EXPECT_TRUE(a.IsWhite(40, 40)) << "the hole";
  EXPECT_EQ(a.Rgb(15, 40), 0u) << "the frame";

  // Two overlapping frames, added by the combine tool: one compound whose holes stay open where
  // neither frame covers them and are filled where the other frame does.
  std::vector<int16_t> second = SquareRing(50, 10, 60, 30);
  int16_t other = fltrhost::BuildOps::Default().compound(second.data(), static_cast<int16_t>(second.size()), nullptr);
  ASSERT_GT(other, 2);
  Run("pick " + std::to_string(imported) + " " + std::to_string(other) + "\nchoose \"Combine\" 3\n");
  std::vector<ObjectNumber> objects = host().LayerObjects();
  ASSERT_EQ(objects.size(), 1u) << host().DumpObjects();
  ObjectNumber result = objects[0];
  EXPECT_NE(host().Header(result)->flags & OBJ_FLAG_COMPOUND, 0) << host().DumpObjects();
  dxtest::Image c = Render(200, 100, "added");
  EXPECT_EQ(c.Rgb(15, 40), 0u);   // A's frame
  EXPECT_EQ(c.Rgb(105, 40), 0u);  // B's frame
  EXPECT_TRUE(c.IsWhite(35, 40)) << "A's hole, left of B";
  EXPECT_TRUE(c.IsWhite(85, 40)) << "B's hole, right of A";
  EXPECT_EQ(c.Rgb(60, 40), 0u) << "inside A's hole but on B's frame";
  EXPECT_EQ(c.Rgb(45, 20), 0u) << "where the frames overlap";
  ExpectLayerSound();

  // A group a tool flagged by hand has no compound path: it still shows all its members.
  Run("document\n");
  std::vector<int16_t> squares = SquareRing(10, 10, 60, 30);
  int16_t flagged = Group(squares);
  host().Header(flagged)->flags |= OBJ_FLAG_COMPOUND;
  dxtest::Image f = Render(200, 100, "flagged");
  EXPECT_EQ(f.Rgb(15, 40), 0u);
  EXPECT_EQ(f.Rgb(40, 40), 0u) << "the inner square is drawn filled: no hole without a compound path";
  ASSERT_EQ(HostCompoundGroup(flagged), 1);
  EXPECT_EQ(Members(flagged).size(), 3u);
  EXPECT_TRUE(Render(200, 100, "flagged-compound").IsWhite(40, 40));
  // Restyling the compound restyles what is shown, its compound path.
  int16_t red = Rect(150, 10, 160, 20);
  host().Header(red)->fillPattern = 1;
  host().Header(red)->backColor[0] = 0xFFFF;
  host().Header(red)->backColor[1] = host().Header(red)->backColor[2] = 0;
  HostCopyObjectAttributes(red, flagged);
  EXPECT_EQ(Render(200, 100, "restyled").Rgb(15, 40), 0xFF0000u);
}

TEST_F(ObjectStoreTest, AScriptConvertsAndCombinesAtAZoomedScrolledView) {
  Run("text new 10 10 400 120\ntext type \"oB\"\ntext select 0 2\ntext style font \"Times New Roman\" size 60 bold\n"
      "text end\npick all\nview 2 -20 5\nchoose \"Create B\xE9ziers\" 2\nrender " + PictureDir() + "/ObjectStoreScript.png\n");
  std::vector<ObjectNumber> objects = host().LayerObjects();
  ASSERT_EQ(objects.size(), 1u) << host().DumpObjects();
  dxtest::Image image = dxtest::LoadPng(PictureDir() + "/ObjectStoreScript.png");
  for (int16_t letter : Members(static_cast<int16_t>(objects[0]))) {
    std::vector<int16_t> m = Members(letter);
    ASSERT_GE(m.size(), 3u);
    std::sort(m.begin() + 1, m.end(), [&](int16_t x, int16_t y) {
      return (host().Bounds(x).right - host().Bounds(x).left) > (host().Bounds(y).right - host().Bounds(y).left);
    });
    for (size_t k = 2; k < m.size(); ++k) {
      LongRect c = host().Bounds(m[k]);
      auto [x, y] = Pixel(LongPt{(c.top + c.bottom) / 2, (c.left + c.right) / 2}, 2, -20, 5);
      EXPECT_TRUE(image.IsWhite(x, y)) << "counter at " << x << "," << y;
    }
    LongRect outer = host().Bounds(m[1]);
    LongRect inner = host().Bounds(m.back());
    auto [x, y] = Pixel(LongPt{(inner.top + inner.bottom) / 2, (outer.left + inner.left) / 2}, 2, -20, 5);
    EXPECT_EQ(image.Rgb(x, y), 0u) << "the letter's stem at " << x << "," << y;
  }
}

// ---- duplicates and the host's lists under failure

TEST_F(ObjectStoreTest, AGroupDuplicateFailsCleanlyAtEveryAllocationAndEveryListResize) {
  int16_t r1 = Rect(10, 10, 50, 50), r2 = Rect(60, 10, 100, 50), carried = Rect(0, 60, 10, 70);
  ApplyFill(r1);
  ApplyFill(r2);
  HostUnlinkObject(carried);
  host().Header(r2)->attachedObject = carried;
  host().Header(carried)->attachedTo = r2;
  int16_t inner = Group({r2});
  int16_t group = Group({r1, inner});
  // The copy goes into a new layer, whose list must grow to take it.
  ASSERT_TRUE(host().AddLayer("Copies"));
  HostSelectLayer(1);
  const Snapshot before = Take();
  for (bool hostLists : {true, false}) {  // the list sweep first, while the new layer's list is empty
    int k = 1;
    for (;; ++k) {
      ASSERT_LT(k, 200);
      if (hostLists) {
        host().FailHostResize(k);
      } else {
        host().FailAllocation(k);
      }
      int16_t copy = static_cast<int16_t>(hostapp::DuplicateForUser(host(), group));
      bool pending = hostLists ? host().HostResizeFailurePending() : false;
      host().FailHostResize(0);
      host().FailAllocation(0);
      if (copy > 0) {
        EXPECT_EQ(host().ObjectCount(), before.objects + 7) << "the group, a subgroup, two members, two fills, the carried object";
        HostDisposeObject(copy);
        EXPECT_EQ(Take(), before);
        if (hostLists && !pending) continue;  // the failure hit a list that could wait
        break;
      }
      EXPECT_EQ(HostMemError(), -108) << k;
      EXPECT_EQ(Take(), before) << (hostLists ? "list resize " : "allocation ") << k;
      ExpectLayerSound();
    }
    EXPECT_GT(k, hostLists ? 1 : 7) << "the sweep reached the copy's parts";
  }
}

TEST_F(ObjectStoreTest, HostListResizeFailuresInCombineLeaveNoMissingObjectAndAreReported) {
  for (int k = 1;; ++k) {
    ASSERT_LT(k, 100);
    Run("document\ncreate rect 20 20 140 110\ncreate rect 80 65 200 155\npick all\n");
    const Snapshot before = Take();
    host().SetValueInt(HV_74, 0);
    host().FailHostResize(k);
    std::string out, error;
    bool ran = TryRun("choose \"Combine\" 3\n", &out, &error);
    bool pending = host().HostResizeFailurePending();
    host().FailHostResize(0);
    ExpectLayerSound();
    if (pending) {
      EXPECT_TRUE(ran) << error;
      EXPECT_EQ(host().LayerObjects().size(), 1u) << "the added outline";
      break;
    }
    // The failure either left no trace or the command reported it and rolled back.
    if (host().GetValueInt(HV_74) == -1) {
      EXPECT_EQ(host().DumpObjects(), before.dump) << k;
    } else {
      EXPECT_EQ(host().LayerObjects().size(), 1u) << "a failure nobody reported at resize " << k << "\n" << host().DumpObjects();
    }
  }
}

// ---- object numbers and ratios

TEST_F(ObjectStoreTest, ObjectNumbersStayBelowTheBoundAndAreReusedAfterTheTop) {
  std::vector<int16_t> made;
  for (;;) {
    int16_t n = HostNewObject();
    if (n < 0) break;
    HostUnlinkObject(n);  // a short layer list keeps the fill-up quick
    made.push_back(n);
    ASSERT_LT(made.size(), 40000u);
  }
  EXPECT_EQ(made.back(), 32766);
  EXPECT_EQ(host().GetValueInt(HV_7), 32767) << "one above the highest number, still a positive word";
  EXPECT_EQ(HostMemError(), kHostDocumentFull) << "a full document refuses a new object";
  // Freed numbers come back from the bottom; HV_7 follows the highest live one.
  HostDisposeObject(made[0]);
  HostDisposeObject(made[1]);
  HostDisposeObject(32766);
  EXPECT_EQ(host().GetValueInt(HV_7), 32766);
  EXPECT_EQ(HostNewObject(), made[0]);
  EXPECT_EQ(HostNewObject(), made[1]);
  EXPECT_EQ(HostNewObject(), 32766);
  EXPECT_EQ(host().GetValueInt(HV_7), 32767);
  // The search past the top starts at the lowest number freed since: one freed above the last
  // reused number and one below it come back lowest first.
  HostDisposeObject(made[5]);
  HostDisposeObject(made[2]);
  EXPECT_EQ(HostNewObject(), made[2]);
  HostDisposeObject(made[0]);
  EXPECT_EQ(HostNewObject(), made[0]);
  EXPECT_EQ(HostNewObject(), made[5]);
  EXPECT_EQ(HostNewObject(), -1) << "full again";
}

TEST_F(ObjectStoreTest, FixedToRatioIsTheNearestFractionWithinSixteenBits) {
  std::mt19937 rng(21);
  std::uniform_int_distribution<int32_t> any(-32767 * 65536, 32767 * 65536);
  std::uniform_int_distribution<int32_t> small(-4 * 65536, 4 * 65536);
  for (int i = 0; i < 400; ++i) {
    const Fixed v = i % 2 ? any(rng) : small(rng);
    int16_t p = 0, q = 0;
    Call(HostFixedToRatio.kNumber, {v, reinterpret_cast<intptr_t>(&p), reinterpret_cast<intptr_t>(&q)});
    ASSERT_GT(q, 0) << v;
    const long double x = v / 65536.0L;
    const long double got = std::fabs(x - static_cast<long double>(p) / q);
    long double best = 1e30L;
    for (int d = 1; d <= 32767; ++d) {
      long double n = std::round(x * d);
      if (std::fabs(n) > 32767) continue;
      best = std::min(best, std::fabs(x - n / d));
    }
    EXPECT_LE(got, best * (1 + 1e-12L)) << v << " gave " << p << "/" << q;
  }
}

}  // namespace

namespace {

TEST_F(ObjectStoreTest, UndoOfACombineThatFiledAGroupMemberGivesTheGroupItsMemberBack) {
  // The far member of the group does not meet B: Subtract files it unchanged into the result,
  // which moves it out of its group; undo must put it back.
  int16_t far = Rect(300, 10, 340, 50), near = Rect(10, 10, 60, 60);
  int16_t group = Group({far, near});
  int16_t b = Rect(40, 40, 90, 90);
  const std::string before = host().DumpObjects();
  Run("pick " + std::to_string(group) + " " + std::to_string(b) + "\nchoose \"Combine\" 5\n");
  EXPECT_NE(host().DumpObjects(), before);
  Send(ToolIndex("COMB"), TM_UNDO);
  EXPECT_EQ(Members(group), (std::vector<int16_t>{far, near})) << host().DumpObjects();
  EXPECT_EQ(host().Header(far)->parent, group);
  Send(ToolIndex("COMB"), TM_UNDO);  // redo
  Send(ToolIndex("COMB"), TM_UNDO);  // and undo again
  EXPECT_EQ(Members(group), (std::vector<int16_t>{far, near})) << host().DumpObjects();
  ExpectLayerSound();
}

}  // namespace

namespace {

TEST_F(ObjectStoreTest, TheCombineOutOfMemorySweepReachesItsDuplicates) {
  // The modifier keeps the operands, so the far shape, which B does not meet, goes into the
  // result as a duplicate: every allocation of that copy fails in turn, and each failure rolls
  // the command back with the memory message.
  int16_t far = Rect(300, 10, 340, 50), near = Rect(10, 10, 60, 60), b = Rect(40, 40, 90, 90);
  host().Select({far, near, b});
  const Snapshot before = Take();
  std::string error;
  ASSERT_TRUE(dxwin::ScriptLoad("keydown CONTROL", &error)) << error;
  dxwin::PollInput();
  int failures = 0;
  for (int k = 1;; ++k) {
    ASSERT_LT(k, 400);
    dxwin::ClearShown();
    host().Select({far, near, b});
    host().FailAllocation(k);
    ASSERT_TRUE(host().ChooseMenuCommand("Combine", &error, 5)) << error;
    host().FailAllocation(0);
    if (dxwin::Shown().messageBoxes.empty()) break;
    ++failures;
    EXPECT_EQ(dxwin::Shown().messageBoxes[0].text, "Out of memory while\ncombining objects.") << k;
    EXPECT_EQ(Take().dump, before.dump) << k;
    EXPECT_EQ(Take(), before) << k;
    Send(ToolIndex("COMB"), TM_FORGET_UNDO);
  }
  dxwin::ScriptLoad("keyup CONTROL", &error);
  dxwin::PollInput();
  std::vector<ObjectNumber> layer = host().LayerObjects();
  EXPECT_EQ(layer.size(), 5u) << "the three operands, the far copy and the difference\n" << host().DumpObjects();
  EXPECT_GE(failures, 3) << "the copy's header, data and link each failed once";
}

}  // namespace

namespace {

TEST_F(ObjectStoreTest, HostListResizeFailuresInTheBridgesCompoundLoseNoContour) {
  // The filter bridge's compound step (a new group, each sub-path added, HostCompoundGroup), with
  // each of the host's list resizes failing in turn: the layer names only live objects and every
  // contour is still in the drawing, in the compound or beside it.
  for (int k = 1;; ++k) {
    ASSERT_LT(k, 50);
    Run("document\n");
    std::vector<int16_t> ring = SquareRing(10, 10, 60, 30);
    host().FailHostResize(k);
    bool whole = false;
    int16_t group = fltrhost::BuildOps::Default().compound(ring.data(), static_cast<int16_t>(ring.size()), &whole);
    const bool pending = host().HostResizeFailurePending();
    host().FailHostResize(0);
    ExpectLayerSound();
    std::vector<ObjectNumber> layer = host().LayerObjects();
    for (int16_t c : ring) {
      ASSERT_TRUE(host().Exists(c)) << k;
      int16_t parent = host().Header(c)->parent;
      bool inLayer = std::find(layer.begin(), layer.end(), c) != layer.end();
      EXPECT_TRUE(inLayer || (parent == group && group > 0 && std::find(layer.begin(), layer.end(), group) != layer.end()))
          << "contour #" << c << " lost at resize " << k << "\n" << host().DumpObjects();
      // A contour left beside the group is reported: the bridge counts the shape as left out.
      if (inLayer) {
        EXPECT_FALSE(whole) << "contour #" << c << " outside its compound at resize " << k;
      }
    }
    if (pending) {
      EXPECT_GT(group, 2);
      EXPECT_NE(host().Header(group)->flags & OBJ_FLAG_COMPOUND, 0);
      break;
    }
  }
}

}  // namespace

namespace {

// A record's bytes as the script filter reads them: two hex digits a byte.
template <typename T>
std::string Hex(const T& v) {
  char buf[3];
  std::string out;
  for (uint8_t byte : std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + sizeof v)) {
    std::snprintf(buf, sizeof buf, "%02x", byte);
    out += buf;
  }
  return out;
}

// A filled square frame as one path of two sub-paths, as a filter posts it.
std::string FrameScript() {
  const Fixed u = 0x10000;
  auto point = [&](uint16_t flags, int x, int y) { return Hex(QxmPoint{static_cast<uint16_t>(QXM_POINT_ANCHOR | flags), x * u, y * u}); };
  std::string path = "struct 345 " + Hex(static_cast<uint16_t>(10));
  for (auto [x, y] : {std::pair{10, 10}, {70, 10}, {70, 70}, {10, 70}}) path += point(0, x, y);
  path += point(QXM_POINT_END_SUBPATH | QXM_POINT_CLOSED, 10, 10);
  for (auto [x, y] : {std::pair{25, 25}, {25, 55}, {55, 55}, {55, 25}}) path += point(0, x, y);
  path += point(QXM_POINT_END_SUBPATH | QXM_POINT_CLOSED | QXM_POINT_LAST, 25, 25);
  QxmColor black{QXM_COLOR_RGB, 0, {0, 0, 0, 0}};
  return "QXMTEST\nstruct 256 " + Hex(QxmGroupHead{QXM_GROUP_STREAM, 0, 0}) + "\nword 282 1\nstruct 284 " + Hex(black) +
         "\n" + path + "\nnodata 257\nnodata 3\n";
}

TEST_F(ObjectStoreTest, AnImportedPathWithAHoleIsOneCompoundAndHostListFailuresNeverHideIt) {
  const std::string file = dxtest::FreshDir("import") + "/frame.qts";
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string text = FrameScript();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  Run("import " + file + "\n");
  std::vector<ObjectNumber> layer = host().LayerObjects();
  ASSERT_EQ(layer.size(), 1u) << host().DumpObjects();
  int16_t compound = static_cast<int16_t>(layer[0]);
  ASSERT_NE(host().Header(compound)->flags & OBJ_FLAG_COMPOUND, 0) << host().DumpObjects();
  // The bridge does not carry the filter's fill over yet: the user fills the compound, which is
  // its compound path's fill.
  ObjectHeader* path = host().Header(Members(compound)[0]);
  path->fillPattern = 1;
  path->backColor[0] = path->backColor[1] = path->backColor[2] = 0;
  dxtest::Image image = Render(100, 100, "imported");
  EXPECT_TRUE(image.IsWhite(40, 40)) << "the hole";
  EXPECT_EQ(image.Rgb(15, 40), 0u) << "the frame";

  const size_t wholeMembers = Members(compound).size();

  // Each resize of the host's lists failing in turn: the layer names only live objects, and an
  // import that says it succeeded holds the whole compound; otherwise the user was told.
  for (int k = 1;; ++k) {
    ASSERT_LT(k, 100);
    Run("document\n");
    host().FailHostResize(k);
    std::string out, error;
    const bool ok = TryRun("import " + file + "\n", &out, &error);
    const bool pending = host().HostResizeFailurePending();
    host().FailHostResize(0);
    ExpectLayerSound();
    if (ok) {
      layer = host().LayerObjects();
      ASSERT_EQ(layer.size(), 1u) << "failure " << k << "\n" << host().DumpObjects();
      EXPECT_EQ(Members(static_cast<int16_t>(layer[0])).size(), wholeMembers) << "failure " << k;
    } else {
      EXPECT_FALSE(error.empty()) << "failure " << k;
    }
    if (pending) break;
  }
}

}  // namespace

namespace {

TEST_F(ObjectStoreTest, AShapeTheBuilderCouldNotLinkIsNoBuiltObject) {
  HostProc* table = HostOpenObjectBuilder(1);
  ASSERT_NE(table, nullptr);
  auto rect = reinterpret_cast<void (*)(int16_t, const LongRect*)>(table[DP_RECT]);
  LongRect r = LTRB(10, 10, 20, 20);
  rect(kDrawFrame, &r);
  const int16_t first = HostGetBuiltObject();
  ASSERT_GT(first, 2);
  // The next shape cannot go into the layer: nothing is made, and the last built object is none,
  // not the shape before.
  ASSERT_TRUE(host().AddLayer("Empty"));
  HostSelectLayer(1);
  host().FailHostResize(1);
  rect(kDrawFrame, &r);
  EXPECT_FALSE(host().HostResizeFailurePending());
  host().FailHostResize(0);
  EXPECT_EQ(HostGetBuiltObject(), 0);
  EXPECT_TRUE(host().LayerObjects().empty());
  HostCloseObjectBuilder();
}

}  // namespace
