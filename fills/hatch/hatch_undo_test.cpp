// Hatching through the user's road on the real host: a pick in the attribute palette's pattern
// pop-up (`popup 11 N`), the host's group, duplicate, delete and undo commands, the undo record
// kept by object, conversion into plain lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include <sys/wait.h>

#include "fill_objects.h"
#include "fill_tool.h"
#include "hatch_records.h"
#include "hatch_store.h"
#include "hatch_undo.h"
#include "host/document.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/popups.h"
#include "hostapp/testing/kit.h"
#include "shapehub/testing.h"

namespace {

using dxtest::LTRB;
using dxtest::U;
using namespace hatch;

HatchLine Rows(double spacing, std::initializer_list<double> dash = {}) {
  HatchLine l{};
  l.geometry = {0, U(spacing), 0, 0};
  l.dash.count = static_cast<int16_t>(dash.size());
  int i = 0;
  for (double d : dash) l.dash.lengths[i++] = U(d);
  l.fore.flags = l.back.flags = COLOR_RGB;
  l.back.red = l.back.green = l.back.blue = 65535;
  l.penWidth = l.penHeight = U(1);
  l.penPattern = 1;
  return l;
}

class HatchUndoTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex("HATC");
    // The library: 1 "No Hatch", 2 rows 8 apart, 3 rows 5 apart, 4 rows 3 apart.
    Put(1, "No Hatch", {});
    Put(2, "Eight", {Rows(8)});
    Put(3, "Five", {Rows(5)});
    Put(4, "Three", {Rows(3)});
  }
  void Put(int16_t n, const char* name, const std::vector<HatchLine>& lines) {
    std::vector<uint8_t> p(1 + std::strlen(name));
    p[0] = static_cast<uint8_t>(std::strlen(name));
    std::memcpy(p.data() + 1, name, p[0]);
    HostHandle h = HatchOf(lines);
    ASSERT_EQ(StorePut(h, kLibraryList, n, p.data()), 0);
    FreeHatch(h);
  }
  std::vector<int16_t> Fills(int16_t o) { return fills::FillObjectsOf(o, kSignature); }
  // The spacing of the object's one hatch line, 0 when it has none.
  double Spacing(int16_t o) {
    std::vector<int16_t> f = Fills(o);
    if (f.empty()) return 0;
    HatchFillHead head;
    const void* data = HostGetObjectData(f[0]);
    if (!data) return -1;  // a fill object without its record
    std::memcpy(&head, data, sizeof head);
    return head.geometry.vSpacing / 65536.0;
  }
  std::vector<UndoEntry> UndoEntries(bool* isHatchRecord = nullptr) {
    auto* d = static_cast<uint8_t*>(host_->Document());
    HostHandle h = DocGet<uint32_t>(d, doc::kUndo);
    std::vector<UndoEntry> e;
    bool ok = ReadUndoRecord(static_cast<const uint8_t*>(HostLockHandle(h)), static_cast<size_t>(HostGetHandleSize(h)), &e);
    if (isHatchRecord) *isHatchRecord = ok;
    return e;
  }
  // Runs one line that makes an object and answers its number ("created #N", "grouped #N").
  int16_t Made(const std::string& line) {
    std::string out = Run(line + "\n");
    size_t at = out.rfind('#');
    return at == std::string::npos ? -1 : static_cast<int16_t>(std::stoi(out.substr(at + 1)));
  }
  std::string N(int16_t n) { return std::to_string(n); }
  int tool_ = -1;
};

TEST_F(HatchUndoTest, APickHatchesTheSelectionAndUndoSwapsByObject) {
  int16_t rect = Made("create rect 0 0 60 40");
  int16_t oval = Made("create oval 70 0 130 40");  // locked below
  int16_t a = Made("create rect 0 50 40 90"), b = Made("create oval 50 50 90 90");  // grouped
  int16_t carrier = Made("create rect 100 50 140 90");
  int16_t carried = host_->CreateObject(OBJ_RECT, LTRB(110, 60, 20, 20));
  host_->Header(carrier)->attachedObject = carried;
  host_->Header(carried)->attachedTo = carrier;
  int16_t group = Made("pick " + N(a) + " " + N(b) + "\ngroup");
  ASSERT_EQ(host_->Header(group)->kind, OBJ_GROUP);
  Run("lock " + N(oval) + "\npick " + N(rect) + " " + N(oval) + " " + N(carrier) + " " + N(group) + "\npopup 11 2\n");
  // Walk order: the selection's order, groups entered, a carried object after its carrier. The
  // carried object's chain word names its carrier, so it takes no fill of its own.
  const std::vector<int16_t> visited{rect, carrier, carried, a, b}, changed{rect, carrier, a, b};
  for (int16_t o : changed) EXPECT_EQ(Spacing(o), 8) << o;
  EXPECT_TRUE(Fills(carried).empty());
  EXPECT_TRUE(Fills(oval).empty()) << "locked";
  std::vector<int16_t> recorded;
  for (const UndoEntry& e : UndoEntries()) recorded.push_back(e.object);
  EXPECT_EQ(recorded, visited) << "none for the locked oval";
  EXPECT_EQ(host_->Header(carrier)->attachedObject, carried) << "the carrier's link is left alone";

  Run("undo\n");
  for (int16_t o : changed) EXPECT_EQ(Spacing(o), 0) << o;
  Run("undo\n");
  for (int16_t o : changed) EXPECT_EQ(Spacing(o), 8) << "redone, member by member: " << o;

  // A later pick on another selection: undo restores only what that pick changed.
  Run("pick " + N(rect) + "\npopup 11 3\npick " + N(rect) + " " + N(carrier) + "\nundo\n");
  EXPECT_EQ(Spacing(rect), 8);
  EXPECT_EQ(Spacing(carrier), 8) << "not part of the step";
}

TEST_F(HatchUndoTest, WithNothingSelectedAPickIsTheDefaultNewObjectsGet) {
  Run("pick none\npopup 11 2\n");
  int16_t rect = Made("create rect 0 0 60 40"), poly = Made("polygon 70 0 130 0 100 40");
  EXPECT_EQ(Spacing(rect), 8);
  EXPECT_EQ(Spacing(poly), 8);
  Run("pick none\npopup 11 1\n");
  EXPECT_TRUE(Fills(Made("create rect 0 50 60 90")).empty()) << "No Hatch is the default now";
  std::string out, error;
  EXPECT_FALSE(TryRun("popup 11 5\n", &out, &error));
  EXPECT_NE(error.find("cells"), std::string::npos) << error;
}

// Copies, groups and deletion through the host's commands, at a zoomed, scrolled view.
TEST_F(HatchUndoTest, AHatchedGroupIsDuplicatedTheOriginalDeletedAndTheCopyDrawn) {
  Run("view 1.5 -10 -20\n");
  int16_t rect = Made("create rect 0 0 60 40"), oval = Made("create oval 70 0 130 40");
  int16_t group = Made("pick " + N(rect) + " " + N(oval) + "\npopup 11 2\ngroup");
  std::vector<int16_t> originalFills = Fills(rect);
  int16_t copy = Made("pick " + N(group) + "\nduplicate");
  ASSERT_NE(copy, group);
  std::vector<uint8_t> members = host_->ObjectData(copy);
  int16_t copiedRect;
  std::memcpy(&copiedRect, members.data() + 2, 2);
  ASSERT_EQ(Fills(copiedRect).size(), 1u);
  int16_t copiedFill = Fills(copiedRect)[0];
  EXPECT_EQ(static_cast<int16_t>(host_->Header(copiedFill)->host78), copiedRect);
  EXPECT_EQ(host_->ObjectData(copiedFill), host_->ObjectData(originalFills[0])) << "same shape: same pieces";

  // Delete is the host's own step: undo brings the group back with its hatches, and the next
  // step forgets the deleted objects for good.
  Run("pick " + std::to_string(group) + "\ndelete\n");
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{copy}));
  Run("undo\n");
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{group, copy}));
  EXPECT_EQ(Fills(rect), originalFills);
  EXPECT_EQ(Spacing(copiedRect), 8) << "the copy keeps its own";
  Run("undo\npick " + std::to_string(copy) + "\npopup 11 2\n");
  for (int16_t f : originalFills) EXPECT_FALSE(host_->Exists(f));
  dxtest::Image img = Render(330, 120);
  auto inked = [&](double x, double y) { return !img.IsWhite(static_cast<int>((x + 10) * 1.5), static_cast<int>((y + 20) * 1.5)); };
  EXPECT_TRUE(inked(30, 8)) << "the copy's hatch line at y = 8; see " << img.path;
  EXPECT_FALSE(inked(30, 12)) << "between two lines";
}

// The saved hatches are kept with their objects: when one could not be saved, undo leaves that
// object as it is and gives the others their own earlier hatch, never a neighbour's.
TEST_F(HatchUndoTest, AFailedSaveLeavesThatObjectAsItIsAndTheOthersGetTheirOwn) {
  bool reached = true;
  for (int k = 1; reached && k < 400; ++k) {
    Run("document\n");
    int16_t one = Made("create rect 0 0 60 40"), two = Made("create rect 70 0 130 40");
    Run("pick " + N(one) + "\npopup 11 2\npick " + N(two) + "\npopup 11 3\npick " + N(one) + " " + N(two) + "\n");
    host_->FailAllocation(k);
    std::string out, error;
    TryRun("popup 11 4\n", &out, &error);  // refused with the host's memory alert, or done
    reached = !host_->FailAllocationPending();
    host_->FailAllocation(0);
    if (Spacing(one) != 3 && Spacing(two) != 3) continue;  // the pick did not happen: nothing to check
    const double before[2] = {Spacing(one), Spacing(two)};
    Run("undo\n");
    EXPECT_TRUE(Spacing(one) == 8 || Spacing(one) == before[0]) << "k " << k << ": " << Spacing(one);
    EXPECT_TRUE(Spacing(two) == 5 || Spacing(two) == before[1]) << "k " << k << ": " << Spacing(two);
  }
}

// Another tool's block at +2758 (a {kind, size} header) is not a hatch record: undo and forget
// leave it and what it names alone.
TEST_F(HatchUndoTest, AnotherToolsUndoBlockIsLeftAlone) {
  Run("pick " + N(Made("create rect 0 0 60 40")) + "\n");
  HostHandle named = HostAllocHandle(16, 2);
  HostHandle block = HostAllocHandle(8, 2);
  const int16_t header[2] = {2, 1};
  std::memcpy(HostLockHandle(block), header, 4);
  std::memcpy(static_cast<uint8_t*>(HostLockHandle(block)) + 4, &named, 4);
  auto* d = static_cast<uint8_t*>(host_->Document());
  HostHandle before = DocGet<uint32_t>(d, doc::kUndo);
  DocSet<uint32_t>(d, doc::kUndo, block);
  Send(tool_, TM_UNDO);
  Send(tool_, TM_FORGET_UNDO);
  EXPECT_EQ(DocGet<uint32_t>(d, doc::kUndo), block);
  EXPECT_EQ(HostGetHandleSize(named), 16) << "still live";
  bool ours = true;
  UndoEntries(&ours);
  EXPECT_FALSE(ours);
  HostFreeHandle(named);
  DocSet<uint32_t>(d, doc::kUndo, before);
  HostFreeHandle(block);
}

TEST_F(HatchUndoTest, PaletteMessagesLayOutCellsAndGuardTheirPointers) {
  PaletteProc proc = hostapp::InstalledPopup(*host_, 11);
  ASSERT_NE(proc, nullptr) << "installed in control 11 at TM_INIT";
  struct Case { int patterns; int16_t columns, rows; } cases[] = {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {7, 3, 3}};
  for (const Case& c : cases) {
    HostNamedListClear(kSignature, kLibraryList);
    const char* names[] = {"A", "B", "C", "D", "E", "F", "G"};
    for (int i = 1; i <= c.patterns; ++i) Put(static_cast<int16_t>(i), names[i - 1], {Rows(i + 1)});
    int16_t words[17] = {};
    proc(0, 1034, 0, reinterpret_cast<intptr_t>(words));
    EXPECT_EQ(words[1], c.patterns);
    EXPECT_EQ(words[2], c.columns) << c.patterns;
    EXPECT_EQ(words[3], c.rows) << c.patterns;
    EXPECT_EQ(words[4], 67);
    EXPECT_EQ(words[5], 35);
    // The pop-up the user opens has that many cells, the last one showing its pattern.
    Run("pick none\npopup 11 1\n");
    const dxwin::Picture popup = hostapp::LastPopupPicture(*host_);
    std::string error;
    dxwin::WritePng(popup, PictureDir() + "/HatchUndoTest.popup-" + std::to_string(c.patterns) + ".png", &error);
    EXPECT_EQ(popup.width, c.columns * 67) << c.patterns;
    EXPECT_EQ(popup.height, c.rows * 35) << c.patterns;
    const int last = c.patterns - 1, x0 = last % c.columns * 67, y0 = last / c.columns * 35;
    int ink = 0;
    for (int y = y0; y < y0 + 20; ++y) {
      for (int x = x0 + 4; x < x0 + 63; ++x) ink += popup.At(x, y) != RGB(255, 255, 255);
    }
    if (c.patterns > 1) {
      EXPECT_GT(ink, 50) << "the last cell's swatch, " << c.patterns << " patterns";
    }
  }
  EXPECT_EQ(proc(0, 1058, 5, 0), 0) << "no pointer: nothing written";
  int16_t v = 9;
  EXPECT_EQ(proc(0, 1058, 0, reinterpret_cast<intptr_t>(&v)), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(proc(0, 1058, 4, reinterpret_cast<intptr_t>(&v)), 1);
  EXPECT_EQ(proc(0, 1057, 0, reinterpret_cast<intptr_t>(&v)), 4);
}

TEST_F(HatchUndoTest, ConvertMakesLinesOfLongPtEndsAndOneGroupPerDashedSegment) {
  int16_t rect = MakeRect(LTRB(-10, 0, 30, 20));
  auto fillWith = [&](const DashRecord& dash, std::vector<HatchSegment> segments) {
    int16_t f = fills::NewFillObject(rect, kSignature, fills::FillReference::kFilledObject);
    HatchFillHead head{};
    head.geometry = {0, U(8), 0, 0};
    head.dash = dash;
    head.count = static_cast<int16_t>(segments.size());
    std::vector<uint8_t> data(kFillHeadSize + 16 * segments.size());
    std::memcpy(data.data(), &head, sizeof head);
    std::memcpy(data.data() + kFillHeadSize, segments.data(), 16 * segments.size());
    HostSetObjectData(f, data.data(), static_cast<int32_t>(data.size()));
    return f;
  };
  DashRecord solid{};
  fills::ConvertFillRecord r{fillWith(solid, {{U(10.75), U(5.5), U(-3.25), U(5.5)}}), 0};
  Send(tool_, TM_CONVERT, reinterpret_cast<intptr_t>(&r));
  ASSERT_GT(r.result, 0);
  std::vector<uint8_t> members = host_->ObjectData(r.result);
  ASSERT_EQ(members[0], 1);
  int16_t line;
  std::memcpy(&line, members.data() + 2, 2);
  EXPECT_EQ(host_->Header(line)->kind, OBJ_LINE);
  std::vector<uint8_t> data = host_->ObjectData(line);
  ASSERT_EQ(data.size(), 46u);
  LongPt ends[2];
  std::memcpy(ends, data.data(), 16);
  EXPECT_EQ(ends[0].h, U(10.75));
  EXPECT_EQ(ends[0].v, U(5.5));
  EXPECT_EQ(ends[1].h, U(-3.25));
  EXPECT_EQ(ends[1].v, U(5.5));
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 16, data.end()), std::vector<uint8_t>(30, 0));

  // No object to be had for the group (the layer's list cannot grow when it is linked): -1 and
  // nothing made. The list grows in steps, so the layer is filled one object a round until the
  // group's link is the one that needs the room.
  bool groupFailed = false;
  for (int round = 0; round < 300 && !groupFailed; ++round) {
    MakeRect(LTRB(100, 0, 110, 10));
    const size_t objects = host_->ObjectCount();
    fills::ConvertFillRecord c{r.fillObject, 0};
    host_->FailHostResize(1);
    Send(tool_, TM_CONVERT, reinterpret_cast<intptr_t>(&c));
    host_->FailHostResize(0);
    if (c.result == -1) {
      groupFailed = true;
      EXPECT_EQ(host_->ObjectCount(), objects) << "nothing made";
    } else if (c.result > 0) {
      HostDisposeObject(c.result);
    }
  }
  EXPECT_TRUE(groupFailed);
  // Memory failing anywhere on the way: whatever lines are made have both their ends.
  for (int k = 1; k < 20; ++k) {
    fills::ConvertFillRecord c{r.fillObject, 0};
    host_->FailAllocation(k);
    Send(tool_, TM_CONVERT, reinterpret_cast<intptr_t>(&c));
    const bool reached = !host_->FailAllocationPending();
    host_->FailAllocation(0);
    if (c.result > 0) {
      for (int16_t m : host_->LayerObjects()) {
        if (host_->Header(m)->kind == OBJ_LINE) {
          EXPECT_EQ(host_->ObjectData(m).size(), 46u) << "k " << k;
        }
      }
      std::vector<uint8_t> list = host_->ObjectData(c.result);
      int16_t count = 0;
      if (list.size() >= 2) std::memcpy(&count, list.data(), 2);
      for (int16_t i = 0; i < count && 2 + 2 * static_cast<size_t>(i) + 2 <= list.size(); ++i) {
        int16_t m;
        std::memcpy(&m, list.data() + 2 + 2 * i, 2);
        EXPECT_EQ(host_->ObjectData(m).size(), 46u) << "k " << k;
      }
    }
    if (!reached) break;
  }

  DashRecord dashed{};
  dashed.count = 2;
  dashed.lengths[0] = U(4);
  dashed.lengths[1] = U(2);
  fills::ConvertFillRecord d{fillWith(dashed, {{0, U(2), U(20), U(2)}, {0, U(10), U(20), U(10)}}), 0};
  Send(tool_, TM_CONVERT, reinterpret_cast<intptr_t>(&d));
  ASSERT_GT(d.result, 0);
  members = host_->ObjectData(d.result);
  ASSERT_EQ(members[0], 2) << "one group per segment";
  int16_t first;
  std::memcpy(&first, members.data() + 2, 2);
  EXPECT_EQ(host_->Header(first)->kind, OBJ_GROUP);
  EXPECT_GE(host_->ObjectData(first)[0], 3) << "the drawn pieces of a 20-unit segment with a 6-unit period";
}

// The lines a hatch converts into draw where the hatch was drawn, at a zoomed, scrolled view.
TEST_F(HatchUndoTest, AConvertedHatchDrawsWhereTheHatchWas) {
  Run("view 2 -5 -10\n");
  int16_t rect = Made("create rect 10 10 70 50");
  Run("pick " + N(rect) + "\npopup 11 2\npick none\n");
  const dxtest::Image hatched = Render(180, 140, "hatch_before_convert");
  std::vector<int16_t> converted;
  for (int16_t f : Fills(rect)) {
    fills::ConvertFillRecord r{f, 0};
    Send(tool_, TM_CONVERT, reinterpret_cast<intptr_t>(&r));
    ASSERT_GT(r.result, 0);
    converted.push_back(r.result);
  }
  Run("pick " + N(rect) + "\npopup 11 1\npick none\n");  // the hatch itself goes
  ASSERT_TRUE(Fills(rect).empty());
  const dxtest::Image lines = Render(180, 140, "hatch_converted");
  auto x = [](double u) { return static_cast<int>((u + 5) * 2); };
  auto y = [](double u) { return static_cast<int>((u + 10) * 2); };
  for (double row : {16.0, 24.0, 32.0, 40.0, 48.0}) {
    EXPECT_FALSE(hatched.IsWhite(x(40), y(row))) << row << "; see " << hatched.path;
    EXPECT_FALSE(lines.IsWhite(x(40), y(row))) << row << "; see " << lines.path;
    EXPECT_TRUE(lines.IsWhite(x(40), y(row + 4))) << "between two lines: " << row + 4;
  }
  EXPECT_EQ(lines.InkIn(0, 0, x(9), lines.height()), 0) << "nothing left of the rectangle";
  int differ = 0;
  for (int py = 0; py < lines.height(); ++py) {
    for (int px = 0; px < lines.width(); ++px) differ += hatched.IsWhite(px, py) != lines.IsWhite(px, py);
  }
  EXPECT_LT(differ, lines.Ink() / 10) << "the same picture, give or take the pen's ends";
}

// A pick runs as the hatch tool's call: what it keeps for undo is the tool's (a leak report would
// name it) and TM_QUIT frees it all.
TEST_F(HatchUndoTest, APickIsTheToolsCallAndQuitLeavesNoHandle) {
  int16_t rect = Made("create rect 0 0 60 40");
  const size_t before = host_->Leaks(tool_).size();
  Run("pick " + N(rect) + "\npopup 11 2\npopup 11 3\n");
  EXPECT_GT(host_->Leaks(tool_).size(), before) << "the saved hatch is the tool's while it runs";
  host_->QuitTool(tool_);
  EXPECT_EQ(host_->LeakReport(tool_), "");
}

// What the fills of a copy become: rebuilt where the copy's shape differs from the one the pieces
// were made for, gone on a hidden layer; a carrier deleted takes what it carries and the hatch.
TEST_F(HatchUndoTest, CopiesAreRebuiltWhereMovedLoseTheirFillWhenHiddenAndACarrierTakesItsHatch) {
  auto pieces = [&](int16_t o) {
    std::vector<HatchSegment> out;
    for (int16_t f : Fills(o)) {
      std::vector<uint8_t> d = host_->ObjectData(f);
      for (size_t at = kFillHeadSize; at + 16 <= d.size(); at += 16) {
        HatchSegment seg;
        std::memcpy(&seg, d.data() + at, 16);
        out.push_back(seg);
      }
    }
    return out;
  };
  int16_t rect = Made("create rect 0 0 60 40");
  Run("pick " + N(rect) + "\npopup 11 2\n");
  const std::vector<HatchSegment> original = pieces(rect);
  ASSERT_FALSE(original.empty());
  int16_t moved = Made("duplicate");
  Run("offset 3 5\n");
  ASSERT_EQ(host_->Bounds(moved).left, U(3));
  int16_t again = Made("duplicate");
  const std::vector<HatchSegment> rebuilt = pieces(again);
  ASSERT_FALSE(rebuilt.empty());
  for (const HatchSegment& seg : rebuilt) {
    EXPECT_EQ(std::min(seg.h1, seg.h2), U(3)) << "cut to the moved rectangle";
    EXPECT_EQ(std::max(seg.h1, seg.h2), U(63));
    EXPECT_EQ(seg.v1 % U(8), 0) << "the family stays on the document's grid";
    EXPECT_GE(seg.v1, U(5));
  }

  // On a hidden layer a copy is no fillable object: it gets no fill.
  HostHandle table = DocGet<uint32_t>(host_->Document(), doc::kLayerTable);
  static_cast<LayerRecord*>(HostLockHandle(table))[0].visible = 0;
  int16_t hidden = Made("pick " + N(rect) + "\nduplicate");
  static_cast<LayerRecord*>(HostLockHandle(table))[0].visible = 1;
  EXPECT_TRUE(Fills(hidden).empty());
  EXPECT_EQ(pieces(rect).size(), original.size()) << "the original keeps its own";

  // A hatched carrier deleted: what it carries and every fill object go with it.
  int16_t carrier = Made("create rect 100 0 140 40");
  int16_t carried = host_->CreateObject(OBJ_RECT, LTRB(110, 10, 20, 20));
  host_->Header(carrier)->attachedObject = carried;
  host_->Header(carried)->attachedTo = carrier;
  Run("pick " + N(carrier) + "\npopup 11 3\n");
  const std::vector<int16_t> carrierFills = Fills(carrier);
  ASSERT_FALSE(carrierFills.empty());
  EXPECT_EQ(host_->Header(carrier)->attachedObject, carried) << "the carried object stays first in the chain";
  Run("pick " + N(carrier) + "\ndelete\npick " + N(rect) + "\nduplicate\ndelete\n");  // the second delete forgets the first
  EXPECT_FALSE(host_->Exists(carrier));
  EXPECT_FALSE(host_->Exists(carried));
  for (int16_t f : carrierFills) EXPECT_FALSE(host_->Exists(f)) << f;
}

// The user's road through dxhost itself: a store of two patterns, two shapes hatched from control
// 11's pop-up, grouped and duplicated, the original deleted, one undo that brings it back over its
// copies. The picture shows them hatched, at a zoomed, scrolled view.
TEST_F(HatchUndoTest, DxhostRendersTheHatchedCopiesOfADeletedGroup) {
  HostNamedListClear(kSignature, kLibraryList);
  Put(1, "No Hatch", {});
  Put(2, "Eight", {Rows(8)});
  host_->Shutdown();
  host_.reset();
  const std::string script = home_ + "/copies.dxs", png = PictureDir() + "/HatchUndoTest.dxhost-copies.png";
  std::ofstream(script) << "view 1.5 -10 -20\n"
                           "create rect 0 0 60 40\n"
                           "create oval 70 0 130 40\n"
                           "pick all\n"
                           "popup 11 2\n"
                           "group\n"
                           "duplicate\n"
                           "pick 7\n"
                           "delete\n"
                           "undo\n"
                           "dump\n";
  const std::string command = "DXHOST_HOME='" + home_ + "' '" + DXHOST_EXE + "' --tooldir '" + DX_TEST_TOOL_DIR +
                              "' render '" + script + "' '" + png + "' --size 330x120 --dump 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  }
  ASSERT_NE(out.find("grouped #7"), std::string::npos) << "the script deletes #7, the group: " << out;
  const dxtest::Image img = dxtest::LoadPng(png);
  auto inked = [&](double x, double y) { return !img.IsWhite(static_cast<int>((x + 10) * 1.5), static_cast<int>((y + 20) * 1.5)); };
  for (double x : {30.0, 100.0}) {  // the copied rectangle and the copied oval
    for (double row : {8.0, 16.0, 24.0, 32.0}) EXPECT_TRUE(inked(x, row)) << x << ", " << row << "; see " << png;
    EXPECT_FALSE(inked(x, 12)) << "between two lines; see " << png;
  }
  EXPECT_FALSE(inked(100, 45)) << "below the oval";
}

// The pop-up's pictures: the swatches, made once per opening into the 'HPAT' cache (one port
// for the cache, one per swatch painted), a cell per pattern with "No Hatch" white; the button
// shows the value, the "No Hatch" bitmap for item 1. The cache goes at TM_RELEASE_CACHES and when
// no window holds the capture.
TEST_F(HatchUndoTest, ThePopUpPaintsSwatchesFromACacheAndTheButtonItsPattern) {
  dxwin::RecordGdiCalls(true);
  int created = shapehub::PortsCreated();
  Run("view 1.5 -10 -20\npick none\npopup 11 2\n");  // the drawing's view is not the palette's
  EXPECT_EQ(shapehub::PortsCreated() - created, 1 + 3) << "the cache's port, then one per swatch painted";
  const dxwin::Picture popup = hostapp::LastPopupPicture(*host_);
  ASSERT_EQ(popup.width, 3 * 67);
  ASSERT_EQ(popup.height, 2 * 35);
  std::string error;
  dxwin::WritePng(popup, PictureDir() + "/HatchUndoTest.popup.png", &error);
  auto ink = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += popup.At(x, y) != RGB(255, 255, 255);
    }
    return n;
  };
  // Rows 8 apart through the swatch's middle (y 16.5, document 0): pixel rows 1, 9, 17, 25.
  for (int y : {1, 9, 17}) EXPECT_GT(ink(70, y, 130, y + 1), 50) << "cell 2, a line at " << y;
  EXPECT_EQ(ink(70, 12, 130, 15), 0) << "cell 2, between lines";
  EXPECT_GT(ink(70 + 67, 0, 130 + 67, 25), 3 * ink(70, 0, 130, 25) / 2) << "cell 3's rows are closer";
  EXPECT_EQ(ink(4, 4, 63, 20), 0) << "cell 1: No Hatch, white";
  EXPECT_GT(ink(0, 24, 67, 35), 0) << "cell 1's label";
  EXPECT_EQ(Send(tool_, TM_ATTRIBUTE_POPUP, 0), 2) << "the pop-up's value: the default's number";

  // The button shows the default's hatch: its lines drawn across it.
  int lines = 0;
  for (const dxwin::GdiCall& c : dxwin::GdiCallsOfWindow(hostapp::PopupButton(*host_, 11))) lines += c.name == "LineTo";
  EXPECT_GE(lines, 4) << "rows 8 apart over a 38-pixel box";
  dxwin::ClearGdiCalls();

  // Every opening makes the swatches afresh; the cache stays between openings.
  created = shapehub::PortsCreated();
  const size_t kept = host_->Leaks(tool_).size();
  Run("pick none\npopup 11 1\n");
  EXPECT_EQ(shapehub::PortsCreated() - created, 4);
  EXPECT_EQ(host_->Leaks(tool_).size(), kept) << "the old cache freed, a new one kept";
  // The default is No Hatch now: the button shows bitmap 100, ANDed onto its background.
  bool blitted = false;
  for (const dxwin::GdiCall& c : dxwin::GdiCallsOfWindow(hostapp::PopupButton(*host_, 11))) {
    blitted |= c.name == "BitBlt" && !c.args.empty() && static_cast<uint32_t>(c.args.back()) == 0x008800C6u;
  }
  EXPECT_TRUE(blitted);
  Send(tool_, TM_RELEASE_CACHES);
  EXPECT_LT(host_->Leaks(tool_).size(), kept) << "freed";

  // No window holds the capture once the pop-up is gone: the cache built for it is freed when
  // the button is painted.
  const int64_t drawWindow = host_->GetValueInt(HV_DRAW_WINDOW);
  const size_t bare = host_->Leaks(tool_).size();
  host_->SetValueInt(HV_DRAW_WINDOW, 0);
  Run("pick none\npopup 11 2\n");
  host_->SetValueInt(HV_DRAW_WINDOW, drawWindow);
  EXPECT_EQ(host_->Leaks(tool_).size(), bare);
  host_->QuitTool(tool_);
  EXPECT_EQ(host_->LeakReport(tool_), "");
  EXPECT_EQ(shapehub::LivePorts(), 0);
}

}  // namespace
