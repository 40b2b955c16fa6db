// The hatch tool on the real host: the pattern store, the tool's messages, hatched drawing
// through the host's dashed stroking, and a script at a zoomed, scrolled view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fill_objects.h"
#include "hatch_geometry.h"
#include "hatch_records.h"
#include "hatch_store.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"
#include "dxwin/script.h"
#include "hostapp/failures.h"
#include "hostapp/testing/kit.h"
#include "tfill.h"

namespace {

using dxtest::LTRB;
using dxtest::U;
using dxtest::Units;
using namespace hatch;

std::vector<uint8_t> PName(const char* s) {
  std::vector<uint8_t> out(1 + std::strlen(s));
  out[0] = static_cast<uint8_t>(std::strlen(s));
  std::memcpy(out.data() + 1, s, out[0]);
  return out;
}

HatchLine Hatched(double a, double b, std::initializer_list<double> dash = {}, uint16_t red = 0) {
  HatchLine l{};
  l.geometry = {U(a), U(b), 0, 0};
  l.dash.count = static_cast<int16_t>(dash.size());
  int i = 0;
  for (double d : dash) l.dash.lengths[i++] = U(d);
  l.fore.flags = COLOR_RGB;
  l.fore.red = red;
  l.back.flags = COLOR_RGB;
  l.back.red = l.back.green = l.back.blue = 65535;
  l.penWidth = U(1);
  l.penHeight = U(1);
  l.penPattern = 1;
  return l;
}

class HatchTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex("HATC");
  }
  std::vector<int16_t> Fills(int16_t object) { return fills::FillObjectsOf(object, kSignature); }
  std::vector<HatchSegment> Pieces(int16_t fill) {
    const ObjectHeader* h = HostGetObjectHeader(fill);
    const auto* d = static_cast<const uint8_t*>(HostGetObjectData(fill));
    std::vector<HatchSegment> out(static_cast<size_t>(SegmentsHeld(d, static_cast<size_t>(h->kindLong))));
    if (!out.empty()) std::memcpy(out.data(), d + kFillHeadSize, out.size() * sizeof(HatchSegment));
    return out;
  }
  void Apply(int16_t object, const std::vector<HatchLine>& lines) {
    HostHandle hatch = HatchOf(lines);
    ApplyHatch(object, hatch);
    FreeHatch(hatch);
  }
  int tool_ = -1;
};

// ---- the store

TEST_F(HatchTest, StorePutReplacesCountsAndFindsTheHighestEqualItem) {
  const uint32_t kList = kLibraryList;
  HostHandle one = HatchOf({Hatched(0, 10)}), two = HatchOf({Hatched(0, 10), Hatched(10, 0)});
  std::vector<uint8_t> a = PName("A"), b = PName("B"), c = PName("C");
  ASSERT_EQ(StorePut(one, kList, 1, a.data()), 0);
  ASSERT_EQ(StorePut(two, kList, 2, b.data()), 0);
  ASSERT_EQ(StorePut(one, kList, 3, c.data()), 0);
  EXPECT_EQ(StoreNumberOf(one, kList), 3);  // items 1 and 3 are equal: the last one
  EXPECT_EQ(StoreNumberOf(two, kList), 2);
  // A put under an existing name replaces that item in its place.
  ASSERT_EQ(StorePut(two, kList, 1, a.data()), 0);
  EXPECT_EQ(HostNamedListCount(kSignature, kList), 3);
  EXPECT_EQ(StoreNumberOf(two, kList), 2);
  HostHandle got = StoreGet(kList, 1);
  EXPECT_EQ(LinesOf(got).size(), 2u);
  FreeHatch(got);
  EXPECT_EQ(StoreNameOf(kList, 3), "C");
  EXPECT_EQ(StoreNameOf(kList, 9), "Untitled");

  // Out of memory while flattening: the put fails and the stored item stays as it was.
  host_->FailAllocation(1);
  EXPECT_EQ(StorePut(one, kList, 1, a.data()), -1);
  got = StoreGet(kList, 1);
  EXPECT_EQ(LinesOf(got).size(), 2u);
  FreeHatch(got);
  // An empty hatch flattens to a live 0-byte block.
  HostHandle empty = NewHatch(), flat = Flatten(empty);
  ASSERT_NE(flat, 0u);
  EXPECT_EQ(HostGetHandleSize(flat), 0);
  HostFreeHandle(flat);
  FreeHatch(empty);
  FreeHatch(one);
  FreeHatch(two);
}

TEST_F(HatchTest, EnsureListsOnAnEmptyStoreGivesNoHatchAsTheDefault) {
  HostHandle def = 0;
  int16_t number = -5;
  uint8_t name[256] = {};
  EnsureLists(&def, &number, name);
  ASSERT_NE(def, 0u);
  EXPECT_TRUE(LinesOf(def).empty());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "No Hatch");
  EXPECT_EQ(number, 1);
  EXPECT_EQ(HostNamedListCount(kSignature, kDefaultList), 1);
  EXPECT_EQ(HostNamedListCount(kSignature, kLibraryList), 1);
  EXPECT_EQ(HostNamedListIndexOf(kSignature, kLibraryList, name), 1000);
  FreeHatch(def);
  // The manager's working copy comes from the library and goes back to it.
  BeginManager();
  EXPECT_EQ(HostNamedListCount(kSignature, kWorkingList), 1);
  CommitManager();
  EXPECT_EQ(HostNamedListCount(kSignature, kWorkingList), 0);
  EXPECT_EQ(HostNamedListCount(kSignature, kLibraryList), 1);
}

// ---- messages

TEST_F(HatchTest, InitAllocatesToolDataAndAnswersMinusOneWithoutMemory) {
  // The host sent TM_INIT when the tool loaded.
  HostHandle data = static_cast<HostHandle>(host_->Params(tool_)->toolData);
  ASSERT_NE(data, 0u);
  EXPECT_EQ(HostGetHandleSize(data), 14);
  host_->Params(tool_)->toolData = 0;
  host_->FailAllocation(1);
  EXPECT_EQ(Send(tool_, TM_INIT), -1);
  EXPECT_EQ(host_->Params(tool_)->toolData, 0u);
  host_->Params(tool_)->toolData = data;
}

TEST_F(HatchTest, UnflattenMakesFillObjectsInOrderAndFlattenFindsThemInGroups) {
  int16_t rect = MakeRect(LTRB(0, 0, 100, 50));
  std::vector<uint8_t> flat = WriteFlat({Hatched(0, 10, {}, 65535), Hatched(25, 0)});
  HostHandle h = HostAllocHandle(static_cast<int32_t>(flat.size()), 2);
  std::memcpy(HostLockHandle(h), flat.data(), flat.size());
  // The fill record layout TM_FLATTEN and TM_UNFLATTEN share: word object, long handle.
  uint8_t rec[6] = {};
  std::memcpy(rec, &rect, 2);
  std::memcpy(rec + 2, &h, 4);
  EXPECT_EQ(Send(tool_, TM_UNFLATTEN, reinterpret_cast<intptr_t>(rec)), 0);
  HostFreeHandle(h);
  std::vector<int16_t> fills = Fills(rect);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(Pieces(fills[0]).size(), 4u);  // h lines at v = 10..40
  EXPECT_EQ(Pieces(fills[1]).size(), 3u);  // v lines at h = 25, 50, 75
  const ObjectHeader* f0 = HostGetObjectHeader(fills[0]);
  EXPECT_EQ(f0->kind, OBJ_TOOL);
  EXPECT_EQ(f0->foreColor[0], 65535);
  EXPECT_EQ(f0->penMode, 8);
  EXPECT_EQ(f0->fillPattern, 1);

  int16_t other = MakeOval(LTRB(200, 0, 260, 40));
  int16_t group = MakeGroup({MakeRect(LTRB(300, 0, 320, 20)), rect});
  (void)other;
  uint8_t out[6] = {};
  int16_t selection = kSelectionObject;
  host_->Select({group});
  std::memcpy(out, &selection, 2);
  EXPECT_EQ(Send(tool_, TM_FLATTEN, reinterpret_cast<intptr_t>(out)), 0);
  HostHandle found;
  std::memcpy(&found, out + 2, 4);
  ASSERT_NE(found, 0u);
  EXPECT_EQ(HostGetHandleSize(found), 360);
  std::vector<HatchLine> lines = ReadFlat(static_cast<const uint8_t*>(HostLockHandle(found)), 360);
  EXPECT_EQ(lines[0].geometry.vSpacing, U(10));
  EXPECT_EQ(lines[1].geometry.hSpacing, U(25));
  HostFreeHandle(found);

  // Nothing hatched: a 0-byte block.
  host_->Select({other});
  std::memset(out + 2, 0, 4);
  EXPECT_EQ(Send(tool_, TM_FLATTEN, reinterpret_cast<intptr_t>(out)), 0);
  std::memcpy(&found, out + 2, 4);
  ASSERT_NE(found, 0u);
  EXPECT_EQ(HostGetHandleSize(found), 0);
  HostFreeHandle(found);
}

TEST_F(HatchTest, SwapBytesTwiceRestoresAndADamagedCountStaysInTheBlock) {
  int16_t rect = MakeRect(LTRB(0, 0, 100, 50));
  Apply(rect, {Hatched(0, 15, {4, 2})});  // v = 15, 30, 45
  int16_t fill = Fills(rect).at(0);
  ASSERT_EQ(Pieces(fill).size(), 3u);
  std::vector<uint8_t> before = host_->ObjectData(fill);
  Send(tool_, TM_SWAP_BYTES, fill);
  std::vector<uint8_t> swapped = host_->ObjectData(fill);
  EXPECT_NE(swapped, before);
  EXPECT_EQ(swapped[76], 0);  // the count's bytes turned round
  EXPECT_EQ(swapped[77], 3);
  Send(tool_, TM_SWAP_BYTES, fill);
  EXPECT_EQ(host_->ObjectData(fill), before);

  // A record claiming 1000 segments in a block of three swaps only those three.
  std::vector<uint8_t> damaged = before;
  int16_t lie = 1000;
  std::memcpy(damaged.data() + 76, &lie, 2);
  HostSetObjectData(fill, damaged.data(), static_cast<int32_t>(damaged.size()));
  Send(tool_, TM_SWAP_BYTES, fill);
  EXPECT_EQ(host_->ObjectData(fill).size(), damaged.size());
}

// ---- drawing

std::vector<Fixed> g_phases;
int g_dashes = 0;
void RecordPhase(Fixed phase) { g_phases.push_back(phase); }
void RecordDash(const DashRecord*) { ++g_dashes; }

TEST_F(HatchTest, DrawingSetsTheDashOnceAndAPhasePerDashedPiece) {
  int16_t rect = MakeRect(LTRB(0, 0, 100, 100));
  // Vertical lines, dash period 20 along v; the pieces start at v = 0 (phase 0).
  Apply(rect, {Hatched(30, 0, {12, 8})});
  int16_t fill = Fills(rect).at(0);
  dxtest::DrawRecorder recorder;
  SetDrawProc<DP_SET_DASH_PHASE>(recorder.Table(), &RecordPhase);
  SetDrawProc<DP_SET_DASH>(recorder.Table(), &RecordDash);
  recorder.Install(*host_);
  g_phases.clear();
  g_dashes = 0;
  std::vector<uint8_t> request = RequestFor(fill);
  Send(tool_, TM_DRAW_FILL, reinterpret_cast<intptr_t>(request.data()));
  EXPECT_EQ(g_dashes, 1);
  ASSERT_EQ(recorder.calls.size(), 3u);  // h = 30, 60, 90
  EXPECT_EQ(g_phases.size(), 3u);
  EXPECT_EQ(recorder.calls[0], dxtest::LineCall(dxtest::XY(30, 0), dxtest::XY(30, 100)));

  // Pieces starting at v = 30 and v = 70 of a vertical period of 20: phase 10 for both.
  std::vector<uint8_t> data = host_->ObjectData(fill);
  HatchSegment segs[2] = {{U(30), U(90), U(30), U(30)}, {U(60), U(70), U(60), U(95)}};
  int16_t two = 2;
  data.resize(kFillHeadSize + sizeof segs);
  std::memcpy(data.data() + 76, &two, 2);
  std::memcpy(data.data() + kFillHeadSize, segs, sizeof segs);
  HostSetObjectData(fill, data.data(), static_cast<int32_t>(data.size()));
  g_phases.clear();
  recorder.calls.clear();
  request = RequestFor(fill);
  Send(tool_, TM_DRAW_FILL, reinterpret_cast<intptr_t>(request.data()));
  ASSERT_EQ(g_phases.size(), 2u);
  EXPECT_EQ(g_phases[0], U(10));
  EXPECT_EQ(g_phases[1], U(10));
  ASSERT_EQ(recorder.calls.size(), 2u);
  EXPECT_EQ(recorder.calls[0], dxtest::LineCall(dxtest::XY(30, 30), dxtest::XY(30, 90))) << "oriented downward";

  // Nothing while the document's fill word is set.
  uint8_t* doc = nullptr;
  HostGetSetValue(HV_DOCUMENT, &doc, kValueGet);
  int16_t one = 1;
  std::memcpy(doc + 2844, &one, 2);
  recorder.calls.clear();
  Send(tool_, TM_DRAW_FILL, reinterpret_cast<intptr_t>(request.data()));
  EXPECT_TRUE(recorder.calls.empty());
  int16_t zero = 0;
  std::memcpy(doc + 2844, &zero, 2);
}

TEST_F(HatchTest, ApplyFillUsesTheDefaultAndShapesCutTheLines) {
  HostHandle two = HatchOf({Hatched(0, 8), Hatched(6, 6, {5, 3})});
  MakeDefault(two, 0, PName("Cross").data());
  FreeHatch(two);
  int16_t oval = MakeOval(LTRB(0, 0, 80, 40));
  int16_t line = MakeLine(dxtest::XY(0, 0), dxtest::XY(10, 10));
  Send(tool_, TM_APPLY_FILL, oval);
  Send(tool_, TM_APPLY_FILL, line);  // not fillable: nothing
  EXPECT_EQ(Fills(oval).size(), 2u);
  EXPECT_TRUE(Fills(line).empty());
  for (const HatchSegment& s : Pieces(Fills(oval)[0])) {
    double x = (Units(s.h1) - 40) / 40, y = (Units(s.v1) - 20) / 20;
    EXPECT_NEAR(x * x + y * y, 1, 1e-3);
  }
  // Applying an empty hatch takes the fill objects away.
  Apply(oval, {});
  EXPECT_TRUE(Fills(oval).empty());
}

TEST_F(HatchTest, RecordsKeepWhatWasMadeAndOtherToolsAttachmentsStay) {
  int16_t rect = MakeRect(LTRB(0, 0, 100, 50));
  HatchGeometry rows{0, U(10), 0, 0};
  DashRecord solid{};
  // The record is allocated, then sized once for all four pieces; when that fails there is no
  // record, never one holding part of the hatch.
  HostHandle record = MakeFillRecord(rows, solid, rect);
  ASSERT_NE(record, 0u);
  EXPECT_EQ(SegmentsHeld(static_cast<const uint8_t*>(HostLockHandle(record)), static_cast<size_t>(HostGetHandleSize(record))), 4);
  HostFreeHandle(record);
  host_->FailAllocation(2);
  EXPECT_EQ(MakeFillRecord(rows, solid, rect), 0u);
  // A kind the tool cannot cut (a line) gives a record with no pieces.
  int16_t line = MakeLine(dxtest::XY(0, 0), dxtest::XY(50, 50));
  record = MakeFillRecord(rows, solid, line);
  ASSERT_NE(record, 0u);
  EXPECT_EQ(HostGetHandleSize(record), static_cast<int32_t>(kFillHeadSize));
  HostFreeHandle(record);

  // Another tool's attachment in the chain survives a new hatch.
  int16_t foreign = fills::NewFillObject(rect, FourCC("Othr"), fills::FillReference::kLinkedObject);
  ASSERT_GT(foreign, 0);
  Apply(rect, {Hatched(0, 10), Hatched(0, 20)});
  Apply(rect, {Hatched(30, 0)});
  std::vector<int16_t> chain = fills::ChainOf(rect);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0], foreign);
  EXPECT_EQ(Fills(rect).size(), 1u);
}

// A fill object's bounds are its shape's widened by half the pen: at the end of the range they
// stop there instead of wrapping round to the other side.
TEST_F(HatchTest, AWidePenAtTheEdgeOfTheRangeKeepsTheFillsBoundsInIt) {
  int16_t rect = host_->CreateObject(OBJ_RECT, LongRect{-U(32700), -U(32700), U(32700), U(32700)});
  HatchLine wide = Hatched(0, 1000);
  wide.penWidth = wide.penHeight = U(1000);
  Apply(rect, {wide});
  ASSERT_EQ(Fills(rect).size(), 1u);
  LongRect b{};
  HostGetObjectBounds(&b, Fills(rect)[0]);
  EXPECT_EQ(b.top, INT32_MIN);
  EXPECT_EQ(b.left, INT32_MIN);
  EXPECT_EQ(b.bottom, INT32_MAX);
  EXPECT_EQ(b.right, INT32_MAX);
}

TEST_F(HatchTest, ToolObjectsAreCutToTheOutlineTheirOwnerGives) {
  // The owner answers with its object's bounds as a polygon, smooth vertices or cubics, or with
  // no handle. Bounds 0..100 x 0..50, rows 10 apart: four pieces, each the width of the box.
  struct Case {
    int16_t answer;
    int pieces;  // -1: no record
  } cases[] = {{tfill::kAnswerPolygon, 4}, {tfill::kAnswerSmooth, 4}, {tfill::kAnswerCurve, 4},
               {tfill::kAnswerNoHandle, -1}, {tfill::kAnswerNone, -1}};
  for (const Case& c : cases) {
    ObjectNumber o = host_->CreateObject(OBJ_TOOL, LTRB(0, 0, 100, 50));
    host_->Header(o)->owner = tfill::kOwnerSignature;
    host_->Header(o)->param1 = c.answer;
    HostHandle record = MakeFillRecord(HatchGeometry{0, U(10), 0, 0}, DashRecord{}, o);
    if (c.pieces < 0) {
      EXPECT_EQ(record, 0u) << c.answer;
      continue;
    }
    ASSERT_NE(record, 0u) << c.answer;
    const auto* bytes = static_cast<const uint8_t*>(HostLockHandle(record));
    ASSERT_EQ(SegmentsHeld(bytes, static_cast<size_t>(HostGetHandleSize(record))), c.pieces) << c.answer;
    HatchSegment first;
    std::memcpy(&first, bytes + kFillHeadSize, sizeof first);
    if (c.answer != tfill::kAnswerSmooth) {
      EXPECT_NEAR(std::abs(Units(first.h2 - first.h1)), 100, 1e-3) << c.answer;
    }
    HostFreeHandle(record);
  }
}

// The user's road: a script makes five shapes at a zoomed, scrolled view; each gets the
// two-line default hatch (one line dashed); the host renders them.
TEST_F(HatchTest, AScriptedDrawingIsHatchedAtAZoomedScrolledView) {
  HostHandle two = HatchOf({Hatched(0, 6, {}, 0), Hatched(8, 8, {6, 4}, 0)});
  MakeDefault(two, 0, PName("Grid").data());
  FreeHatch(two);
  Run("view 1.5 -10 -20\n"
      "create rect 0 0 60 40\n"
      "create oval 70 0 130 40\n"
      "create roundrect 140 0 200 40\n"
      "polygon 0 60 60 60 30 100\n"
      "polygon 70 60 130 60 130 100 100 80 70 100\n");
  std::vector<ObjectNumber> objects = host_->LayerObjects();
  ASSERT_EQ(objects.size(), 5u);
  for (ObjectNumber o : objects) {
    Send(tool_, TM_APPLY_FILL, o);
    EXPECT_EQ(Fills(o).size(), 2u) << o;
  }
  dxtest::Image img = Render(330, 200);
  auto at = [&](double x, double y) { return !img.IsWhite(static_cast<int>((x + 10) * 1.5), static_cast<int>((y + 20) * 1.5)); };
  EXPECT_TRUE(at(30, 6)) << "a horizontal hatch line in the rectangle";
  EXPECT_FALSE(at(100, 3)) << "inside the oval's box but outside the oval";
  EXPECT_FALSE(at(100, 95)) << "the notch of the last polygon";
  EXPECT_GT(img.InkIn(0, 0, 330, 200), 500);
  // Against the picture looked at and kept (testdata/five_shapes.png).
  dxtest::Image reference = dxtest::LoadPng(DX_TEST_DATA_DIR "/five_shapes.png");
  ASSERT_EQ(reference.width(), img.width());
  ASSERT_EQ(reference.height(), img.height());
  int differ = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) differ += img.Rgb(x, y) != reference.Rgb(x, y);
  }
  EXPECT_EQ(differ, 0) << "pixels unlike the reference; see " << img.path;
}

// A hatch that would need more pieces than a record holds hatches as far as the limit and says
// so once for the user's pick, however many objects and lines met the limit.
TEST_F(HatchTest, AHatchPastThePieceLimitIsToldOnceAPick) {
  EnsureLists(nullptr, nullptr, nullptr);
  HostHandle fine = HatchOf({Hatched(0, 0.001), Hatched(0.001, 0)}), rows = HatchOf({Hatched(0, 6)});
  ASSERT_EQ(StorePut(fine, kLibraryList, 0, PName("Fine").data()), 0);
  ASSERT_EQ(StorePut(rows, kLibraryList, 0, PName("Rows").data()), 0);
  FreeHatch(fine);
  FreeHatch(rows);
  auto place = [](const std::string& name) {
    for (int16_t i = 1; i <= HostNamedListCount(kSignature, kLibraryList); ++i) {
      if (StoreNameOf(kLibraryList, i) == name) return std::to_string(i);
    }
    return std::string("0");
  };
  Run("view 2.5 -12 -7\ncreate rect 0 0 60 40\ncreate oval 70 0 130 40\npick all\npopup 11 " + place("Fine") + "\n");
  ASSERT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
  EXPECT_EQ(dxwin::Shown().messageBoxes[0].text,
            "This hatch needs more than 32,767 pieces in one object: only part of the object is hatched. A wider spacing "
            "hatches all of it.");
  const std::vector<ObjectNumber> objects = host_->LayerObjects();
  for (ObjectNumber o : objects) {
    ASSERT_EQ(Fills(o).size(), 2u);
    for (int16_t f : Fills(o)) EXPECT_EQ(Pieces(f).size(), static_cast<size_t>(kMaxPieces)) << "hatched up to the limit";
  }
  // An ordinary hatch says nothing.
  Run("popup 11 " + place("Rows") + "\n");
  EXPECT_EQ(Fills(objects[0]).size(), 1u);
  EXPECT_EQ(dxwin::Shown().messageBoxes.size(), 1u);
}

// A move whose new pieces cannot be made (an allocation failing on the way, each position in
// turn) leaves the old pieces under the old shape's checksum: not taken for up to date, they are
// made again for the next copy, which draws where it lies.
TEST_F(HatchTest, AMoveThatCannotMakeTheNewPiecesLeavesThemToBeMadeAgain) {
  HostHandle rows = HatchOf({Hatched(0, 6)});
  MakeDefault(rows, 0, PName("Rows").data());
  FreeHatch(rows);
  auto make = [&] {
    Run("document\ncreate rect 0 0 60 40\n");
    const int16_t o = host_->LayerObjects().back();
    Send(tool_, TM_APPLY_FILL, o);
    return o;
  };
  auto head = [&](int16_t fill) {
    HatchFillHead h{};
    std::memcpy(&h, HostGetObjectData(fill), sizeof h);
    return h;
  };
  auto same = [](const std::vector<HatchSegment>& a, const std::vector<HatchSegment>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
  };
  int16_t o = make();
  Run("pick " + std::to_string(o) + "\noffset 20 10\n");
  const std::vector<HatchSegment> moved = Pieces(Fills(o).at(0));
  int stale = 0;
  for (hostapp::FailureKind kind : {hostapp::FailureKind::kAllocation, hostapp::FailureKind::kGlobal}) {
    bool reached = true;
    for (int k = 1; reached && k < 300; ++k) {
      o = make();
      const int16_t fill = Fills(o).at(0);
      const std::vector<HatchSegment> before = Pieces(fill);
      Run("pick " + std::to_string(o) + "\n");
      hostapp::ArmFailure(*host_, kind, k);
      std::string out, error;
      TryRun("offset 20 10\n", &out, &error);
      reached = !hostapp::FailurePending(*host_, kind);
      hostapp::DisarmFailures(*host_);
      if (!host_->Exists(fill) || same(Pieces(fill), moved)) continue;
      ++stale;
      EXPECT_TRUE(same(Pieces(fill), before)) << "k " << k << ": the old pieces, whole";
      EXPECT_NE(head(fill).checksum, ShapeChecksum(o)) << "k " << k << ": stale pieces marked up to date";
      Run("copy\npaste\n");
      const int16_t copy = host_->LayerObjects().back();
      ASSERT_NE(copy, o);
      ASSERT_EQ(Fills(copy).size(), 1u);
      const int16_t copied = Fills(copy)[0];
      EXPECT_EQ(head(copied).checksum, ShapeChecksum(copy)) << "k " << k;
      HostHandle fresh = MakeFillRecord(head(copied).geometry, head(copied).dash, copy);
      ASSERT_NE(fresh, 0u);
      const auto* bytes = static_cast<const uint8_t*>(HostLockHandle(fresh));
      std::vector<HatchSegment> want(static_cast<size_t>(SegmentsHeld(bytes, static_cast<size_t>(HostGetHandleSize(fresh)))));
      std::memcpy(want.data(), bytes + kFillHeadSize, want.size() * sizeof(HatchSegment));
      HostFreeHandle(fresh);
      EXPECT_TRUE(same(Pieces(copied), want)) << "k " << k << ": the copy's pieces made for where it lies";
    }
  }
  EXPECT_GT(stale, 0) << "no failure position met the regeneration";
}

}  // namespace
