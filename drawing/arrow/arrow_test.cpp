// The arrowhead manager: the edit area's handles, hits and drags, the control rules, the host's
// arrowhead table and head drawing, and the tool as a user drives it through its dialog and a
// dxhost script.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "arrow_edit.h"
#include "dxwin/script.h"
#include "host/arrow.h"
#include "host/document.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"
#include "hostapp/trace.h"
#include "windows.h"

namespace {

using dxtest::HostKit;
using dxtest::U;
using dxtest::Units;

constexpr Fixed kPixel = 21845;  // a pixel of the area in document units: 1/3

ArrowheadRecord Head(uint16_t flags, int16_t angle, int16_t length, double notch = 0, int16_t tailAngle = 0,
                     double tailLength = 0, double spread = 2) {
  ArrowheadRecord r{};
  r.flags = flags;
  r.headAngle = angle;
  r.headLength = length;
  r.lengthStep = angle >= 11 ? 3 : 6;
  r.notchRatio = U(notch);
  r.tailAngle = tailAngle;
  r.tailLength = U(tailLength);
  r.tailSpread = U(spread);
  return r;
}

// The dialog's edit area: 360 x 120 pixels, 120 x 40 units at the area's scale; the tip at
// (40, 20) units, pixel (120, 60).
arrow::Area TheArea() { return arrow::MakeArea(dxtest::LTRB(0, 0, 120, 40), kPixel, kPixel); }

// Within a pixel of the area.
void ExpectAt(const LongPt& p, double x, double y, const std::string& what) {
  EXPECT_NEAR(Units(p.h), x, 1.0 / 3) << what;
  EXPECT_NEAR(Units(p.v), y, 1.0 / 3) << what;
}

// The geometry is the host's (its polar and angle services), so these run on a host.
class ArrowEditTest : public HostKit {
 protected:
  void SetUp() override {
    StartHost();
    dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
  }
};

TEST_F(ArrowEditTest, TheAreaAndItsTip) {
  arrow::Area a = TheArea();
  EXPECT_EQ(dxtest::Text(a.tip), dxtest::Text(dxtest::XY(40, 20)));
  EXPECT_EQ(a.box.left, kPixel * 3);
  EXPECT_EQ(a.box.bottom, U(40) - kPixel * 3);
  EXPECT_EQ(arrow::FarEnd(dxtest::LTRB(0, 0, 120, 40), a).h, U(240));
}

TEST_F(ArrowEditTest, HandlePointsOfEachShape) {
  const double c30 = 12 * std::cos(M_PI / 6), c25 = 14 * std::cos(25 * M_PI / 180);
  struct {
    const char* what;
    ArrowheadRecord r;
    bool has[5];
    double x[5], y[5];
  } cases[] = {
      {"a triangle: handle 1 at the barb", Head(0x0001, 30, 12), {0, 1, 0, 0, 0}, {0, 40 + c30}, {0, 14}},
      {"a bottom half mirrors handle 1", Head(0x0401, 30, 12), {0, 1, 0, 0, 0}, {0, 40 + c30}, {0, 26}},
      {"a notched head: handle 2 on the shaft", Head(0x0003, 25, 14, 1.5), {0, 1, 1, 0, 0},
       {0, 40 + c25, 40 + c25 / 1.5}, {0, 20 - 14 * std::sin(25 * M_PI / 180), 20}},
      {"a notch ratio of 0 has no notch handle", Head(0x0003, 25, 14, 0), {0, 1, 0, 0, 0},
       {0, 40 + c25}, {0, 20 - 14 * std::sin(25 * M_PI / 180)}},
      {"shape 4: the tip moved up by the length", Head(0x1000, 90, 4), {0, 1, 0, 0, 0}, {0, 40}, {0, 16}},
      {"the tail alone: no handle 1, a symmetric bar", Head(0x0100, 20, 12, 0, -90, 0.5), {0, 0, 0, 1, 1},
       {0, 0, 0, 40, 40}, {0, 0, 0, 14, 26}},
      {"a spread of 4: a quarter up, three quarters down", Head(0x0101, 30, 12, 0, -90, 0.5, 4), {0, 1, 0, 1, 1},
       {0, 40 + c30, 0, 40, 40}, {0, 14, 0, 17, 29}},
      {"kept 10 pixels inside the box", Head(0x0001, 1, 200), {0, 1, 0, 0, 0}, {0, 119 - 10.0 / 3}, {0, 20 - 200 * std::sin(M_PI / 180)}},
  };
  for (const auto& c : cases) {
    arrow::Handles h = arrow::HandlePoints(c.r, TheArea());
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(h.has[k], c.has[k]) << c.what << ", handle " << k;
      if (h.has[k] && c.has[k]) ExpectAt(h.at[k], c.x[k], c.y[k], std::string(c.what) + ", handle " + std::to_string(k));
    }
  }
}

TEST_F(ArrowEditTest, HitsTakeTheHighestHandleAndHandle1SitsAboveItsPoint) {
  // Handle 3 lies on handle 1: a 45-degree head of 10 with a tail of the same length and angle.
  ArrowheadRecord r = Head(0x0101, 45, 10, 0, -45, 1.0);
  arrow::Area a = TheArea();
  arrow::Handles h = arrow::HandlePoints(r, a);
  LongPt on = h.at[1];
  EXPECT_EQ(arrow::HitTest(r, a, on), 3) << "4 before 3 before 2 before 1";
  struct {
    double dx, dy;  // pixels from handle 1's point
    int hit;
  } cases[] = {{2, -4, 1}, {5, -5, 1}, {6, -1, 0}, {2, -6, 0}};
  r.flags = 0x0001;  // handle 1 alone
  for (const auto& c : cases) {
    LongPt p{on.v + static_cast<Fixed>(c.dy * kPixel), on.h + static_cast<Fixed>(c.dx * kPixel)};
    EXPECT_EQ(arrow::HitTest(r, a, p), c.hit) << c.dx << "," << c.dy;
  }
  // Below the point: handle 1's box ends there; the tail handles' boxes reach 3 pixels below.
  LongPt below{on.v + 2 * kPixel, on.h + 2 * kPixel};
  EXPECT_EQ(arrow::HitTest(r, a, below), 0);
  r = Head(0x0100, 20, 12, 0, -90, 0.5);
  arrow::Handles t = arrow::HandlePoints(r, a);
  EXPECT_EQ(arrow::HitTest(r, a, LongPt{t.at[4].v + 3 * kPixel, t.at[4].h + kPixel}), 4);
  EXPECT_EQ(arrow::HitTest(r, a, LongPt{t.at[3].v - 2 * kPixel, t.at[3].h + 5 * kPixel}), 3);
}

// Each handle dropped at a point changes the values its formula gives and is drawn back there.
TEST_F(ArrowEditTest, DroppedHandlesLandWhereTheyWereDropped) {
  struct {
    const char* what;
    ArrowheadRecord before;
    int k;
    double x, y;  // the drop point, units
    ArrowheadRecord after;
  } cases[] = {
      {"handle 1: length and angle", Head(0x0001, 25, 12), 1, 52, 8, Head(0x0001, 45, 17)},
      {"handle 1 of a bottom half, mirrored", Head(0x0401, 25, 12), 1, 52, 32, Head(0x0401, 45, 17)},
      {"handle 1 below 11 degrees takes the step 6", Head(0x0001, 25, 12), 1, 60, 19, Head(0x0001, 3, 20)},
      {"handle 2: the notch", Head(0x0003, 25, 14, 1.5), 2, 45, 20, Head(0x0003, 25, 14, 14 * std::cos(25 * M_PI / 180) / 5)},
      {"handle 3: the tail's angle and length", Head(0x0101, 30, 12, 0, -90, 0.5), 3, 46, 12,
       Head(0x0101, 30, 12, 0, -53, 10.0 / 12)},
      {"handle 4: the spread", Head(0x0101, 30, 12, 0, -90, 0.5), 4, 40, 24, Head(0x0101, 30, 12, 0, -90, 0.5, 1.5)},
  };
  arrow::Area a = TheArea();
  for (const auto& c : cases) {
    ArrowheadRecord r = c.before;
    arrow::DragStep(&r, a, c.k, dxtest::XY(c.x, c.y));
    EXPECT_EQ(r.headAngle, c.after.headAngle) << c.what;
    EXPECT_EQ(r.headLength, c.after.headLength) << c.what;
    EXPECT_EQ(r.lengthStep, c.after.lengthStep) << c.what;
    EXPECT_NEAR(Units(r.notchRatio), Units(c.after.notchRatio), 0.002) << c.what;
    EXPECT_EQ(r.tailAngle, c.after.tailAngle) << c.what;
    EXPECT_NEAR(Units(r.tailLength), Units(c.after.tailLength), 0.002) << c.what;
    EXPECT_NEAR(Units(r.tailSpread), Units(c.after.tailSpread), 0.002) << c.what;
    ExpectAt(arrow::HandlePoints(r, a).at[c.k], c.x, c.y, c.what);
  }
}

TEST_F(ArrowEditTest, DegenerateDragsLeaveTheirValues) {
  arrow::Area a = TheArea();
  // Handle 4 at the full tail length: w = 2m, the spread would divide by 0.
  ArrowheadRecord r = Head(0x0101, 30, 12, 0, -90, 0.5);
  arrow::DragStep(&r, a, 4, dxtest::XY(40, 33));
  EXPECT_EQ(Fixed{r.tailSpread}, U(2));
  // Handle 3 with a head length of 0: the factor would divide by 0; the angle still follows.
  r = Head(0x0101, 30, 0, 0, -90, 0.5);
  arrow::DragStep(&r, a, 3, dxtest::XY(46, 12));
  EXPECT_EQ(Fixed{r.tailLength}, U(0.5));
  EXPECT_EQ(r.tailAngle, -53);
  // Handle 2 onto the tip's column is kept a pixel right of the tip.
  r = Head(0x0003, 25, 14, 1.5);
  arrow::DragStep(&r, a, 2, dxtest::XY(40, 20));
  EXPECT_NEAR(Units(r.notchRatio), 14 * std::cos(25 * M_PI / 180) * 3, 0.01);
  // A barb straight up gives a notch ratio of 0: no notch handle, and a second drag keeps it.
  r = Head(0x0003, 90, 14, 1.5);
  arrow::DragStep(&r, a, 2, dxtest::XY(45, 20));
  EXPECT_EQ(Fixed{r.notchRatio}, 0);
  EXPECT_FALSE(arrow::HandlePoints(r, a).has[2]);
  // Hostile records: every field at its extreme still gives points inside the box.
  for (int16_t v : {int16_t(INT16_MIN), int16_t(-1), int16_t(0), int16_t(INT16_MAX)}) {
    ArrowheadRecord w{};
    w.flags = 0xFFFF;
    w.headAngle = w.headLength = w.lengthStep = w.tailAngle = v;
    const Fixed f = v == 0 ? 0 : (v < 0 ? INT32_MIN : INT32_MAX);
    w.notchRatio = f;
    w.tailLength = f;
    w.tailSpread = f;
    arrow::Handles h = arrow::HandlePoints(w, a);
    for (int k = 1; k <= 4; ++k) {
      if (!h.has[k]) continue;
      EXPECT_GE(h.at[k].h, a.box.left) << v;
      EXPECT_LE(h.at[k].h, a.box.right) << v;
    }
    for (int k = 1; k <= 4; ++k) arrow::DragStep(&w, a, k, dxtest::XY(70, 30));
  }
}

TEST_F(ArrowEditTest, ControlsFollowTheFlagsAndTheTemplates) {
  struct {
    uint16_t flags;
    int button;
    bool tailEnabled, tailChecked, hollowEnabled, hollowChecked, radiosEnabled;
    int radio;
  } fromFlags[] = {
      {0x0100, 10, false, false, false, false, false, 0},
      {0x0001, 7, true, false, true, false, true, 24},
      {0x0B03, 9, true, true, true, true, true, 25},
      {0x0402, 8, true, false, true, false, true, 26},
      {0x1200, 11, false, false, true, true, false, 0},
  };
  for (const auto& c : fromFlags) {
    arrow::Controls k = arrow::ControlsFromFlags(c.flags);
    EXPECT_EQ(k.shapeButton, c.button) << std::hex << c.flags;
    EXPECT_EQ(k.tailEnabled, c.tailEnabled) << std::hex << c.flags;
    EXPECT_EQ(k.tailChecked, c.tailChecked) << std::hex << c.flags;
    EXPECT_EQ(k.hollowEnabled, c.hollowEnabled) << std::hex << c.flags;
    EXPECT_EQ(k.hollowChecked, c.hollowChecked) << std::hex << c.flags;
    EXPECT_EQ(k.radiosEnabled, c.radiosEnabled) << std::hex << c.flags;
    EXPECT_EQ(k.radio, c.radio) << std::hex << c.flags;
  }

  const ArrowheadRecord tailOnly = Head(0x0100, 20, 12, 0, 90, 0.5);
  // The tail alone clears and disables hollow, the tail box and the radios.
  ArrowheadRecord r = Head(0x0B01, 30, 9, 0, -20, 0.7, 3);
  arrow::Controls k = arrow::ApplyTemplate(&r, tailOnly, 10, true);
  EXPECT_EQ(r.flags, 0x0100);
  EXPECT_EQ(r.tailAngle, -90) << "a positive template tail angle is negated";
  EXPECT_FALSE(k.tailEnabled || k.tailChecked || k.hollowEnabled || k.hollowChecked || k.radiosEnabled);
  // Shape 4 clears the tail and the halves and disables the tail box and the radios.
  r = Head(0x0D01, 30, 9, 0, -20, 0.7, 3);
  k = arrow::ApplyTemplate(&r, Head(0x1200, 90, 4, 0, 45, 0.75), 11, false);
  EXPECT_EQ(r.flags, 0x1200);
  EXPECT_TRUE(k.hollowEnabled && k.hollowChecked);
  EXPECT_FALSE(k.tailEnabled || k.radiosEnabled);
  // With the tail box checked a basic shape keeps the record's tail.
  r = Head(0x0101, 30, 9, 0, -20, 0.7, 3);
  k = arrow::ApplyTemplate(&r, Head(0x0003, 25, 14, 1.5, 45, 0.75), 9, true);
  EXPECT_EQ(r.flags, 0x0103);
  EXPECT_EQ(r.headLength, 14);
  EXPECT_EQ(Fixed{r.notchRatio}, U(1.5));
  EXPECT_EQ(r.tailAngle, -20);
  EXPECT_EQ(Fixed{r.tailLength}, U(0.7));
  EXPECT_EQ(Fixed{r.tailSpread}, U(3));
  EXPECT_TRUE(k.tailChecked && k.tailEnabled);
  // The tail box takes the tail template's tail, its angle negated.
  arrow::SetTail(&r, tailOnly, true);
  EXPECT_EQ(r.tailAngle, -90);
  EXPECT_EQ(Fixed{r.tailSpread}, U(2));
  arrow::SetTail(&r, tailOnly, false);
  EXPECT_EQ(r.flags, 0x0003);
}

// ---- the host's arrowheads

class ArrowHostTest : public HostKit {
 protected:
  void SetUp() override { StartHost(); }
  ArrowTable* Table() { return reinterpret_cast<ArrowTable*>(Call(HostGetArrowTable.kNumber, {})); }
  std::vector<uint8_t> TableBytes() {
    const auto* p = reinterpret_cast<const uint8_t*>(Table());
    return std::vector<uint8_t>(p, p + sizeof(ArrowTable));
  }
  uint8_t* Record() { return reinterpret_cast<uint8_t*>(host_->GetValueInt(HV_DOCUMENT)); }
  ArrowheadRecord LineHead(ObjectNumber line) {
    ArrowheadRecord r{};
    std::vector<uint8_t> d = host_->ObjectData(line);
    if (d.size() >= kLineArrowDataSize) std::memcpy(&r, d.data() + kLineArrowOffset, sizeof r);
    return r;
  }
  void GiveLineHead(ObjectNumber line, const ArrowheadRecord& r) {
    std::vector<uint8_t> d = host_->ObjectData(line);
    d.resize(kLineArrowDataSize);
    std::memcpy(d.data() + kLineArrowOffset, &r, sizeof r);
    host_->SetObjectData(line, d.data(), d.size());
  }
};

TEST_F(ArrowHostTest, TheTableLivesInTheDocumentRecordWithItsCurrentIndex) {
  ASSERT_NE(Table(), nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(Table()), Record() + doc::kArrowheads);
  host_->SetValueInt(HV_95, 4);
  int16_t word;
  std::memcpy(&word, Record() + doc::kCurrentArrowhead, 2);
  EXPECT_EQ(word, 4) << "HV_95 is the record's word +112";
  // Six distinct defaults; each is found at its 1-based place, a stamp does not matter.
  for (int i = 0; i < kArrowTableSize; ++i) {
    ArrowheadRecord r = Table()->heads[i];
    r.stamp = 77;
    EXPECT_EQ(Call(HostGetArrowIndex.kNumber, {reinterpret_cast<intptr_t>(&r)}), i + 1);
  }
  ArrowheadRecord other = Head(0x0001, 33, 33);
  EXPECT_EQ(Call(HostGetArrowIndex.kNumber, {reinterpret_cast<intptr_t>(&other)}), 0);
  // The templates: one per basic-shape button, tail angles positive.
  auto* templates = reinterpret_cast<const ArrowheadRecord*>(host_->GetValueInt(HV_157));
  ASSERT_NE(templates, nullptr);
  const uint16_t flags[5] = {0x0001, 0x0002, 0x0003, 0x0100, 0x1000};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(templates[i].flags, flags[i]) << i;
    EXPECT_GT(templates[i].tailAngle, 0) << i;
  }
}

TEST_F(ArrowHostTest, LinesAndOpenPathsCarryArrowsAndTheStatusModeGivesThem) {
  ObjectNumber line = MakeLine(dxtest::XY(0, 0), dxtest::XY(100, 0));
  ObjectNumber open = MakePolygon({dxtest::XY(0, 10), dxtest::XY(50, 30), dxtest::XY(100, 10)});
  ObjectNumber rect = MakeRect(dxtest::LTRB(0, 40, 50, 60));
  reinterpret_cast<ObjectHeader*>(Call(HostGetObjectHeader.kNumber, {open}))->fillPattern = 0;
  EXPECT_EQ(Call(HostObjectCanHaveArrows.kNumber, {line}), 1);
  EXPECT_EQ(Call(HostObjectCanHaveArrows.kNumber, {open}), 1);
  EXPECT_EQ(Call(HostObjectCanHaveArrows.kNumber, {rect}), 0);
  EXPECT_EQ(Call(HostObjectHasArrows.kNumber, {line}), 0);
  // Without arrows the answer is the table's current record.
  host_->SetValueInt(HV_95, 3);
  ArrowheadRecord got{};
  Call(HostGetObjectArrowheads.kNumber, {line, reinterpret_cast<intptr_t>(&got)});
  EXPECT_EQ(std::memcmp(&got, &Table()->heads[3], sizeof got), 0);

  // HostSetStatusMode(11) gives every selected object that can have arrows the current record,
  // before it returns; the open path keeps its points.
  std::vector<LongPt> points = PathPoints(open);
  Pick({line, open, rect});
  Call(HostSetStatusMode.kNumber, {kStatusArrowApplied});
  EXPECT_EQ(Call(HostObjectHasArrows.kNumber, {line}), 1);
  EXPECT_EQ(Call(HostObjectHasArrows.kNumber, {open}), 1);
  EXPECT_EQ(Call(HostObjectHasArrows.kNumber, {rect}), 0);
  ArrowheadRecord given = LineHead(line);
  EXPECT_EQ(std::memcmp(&given, &Table()->heads[3], 30), 0);
  EXPECT_EQ(dxtest::Text(PathPoints(open)), dxtest::Text(points));
  Call(HostGetObjectArrowheads.kNumber, {open, reinterpret_cast<intptr_t>(&got)});
  EXPECT_EQ(std::memcmp(&got, &Table()->heads[3], sizeof got), 0);

  // The walk answers the first object its procedure takes, groups searched.
  ObjectNumber group = MakeGroup({rect, line});
  Pick({group});
  struct Walk {
    static int16_t Lines(int16_t o, void*) { return HostObjectCanHaveArrows(o) ? o : 0; }
  };
  dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
  EXPECT_EQ(Call(HostEnumSelection.kNumber, {1, 0, 0, reinterpret_cast<intptr_t>(&Walk::Lines)}), line);
}

// The polar, angle and degree services agree, so a point reached at a direction and distance
// gives them back.
TEST_F(ArrowHostTest, PolarAngleAndDistanceAgree) {
  LongPt t = dxtest::XY(10, 10);
  struct {
    double x, y, degrees;
  } cases[] = {{20, 10, 0}, {10, 0, 90}, {0, 10, 180}, {20, 20, -45}, {13, 6, 53}};
  for (const auto& c : cases) {
    LongPt p = dxtest::XY(c.x, c.y);
    Fixed out[2] = {};
    Call(HostVectorAngle.kNumber, {reinterpret_cast<intptr_t>(&t), reinterpret_cast<intptr_t>(&p), reinterpret_cast<intptr_t>(out)});
    Fixed dir = static_cast<Fixed>(Call(HostPointDistance.kNumber, {reinterpret_cast<intptr_t>(&t), reinterpret_cast<intptr_t>(&p)}));
    EXPECT_EQ(out[1], dir);
    EXPECT_EQ(Call(HostArrowOp359.kNumber, {dir}), c.degrees) << c.x << "," << c.y;
    LongPt back{};
    Call(HostPointAtPolar.kNumber, {reinterpret_cast<intptr_t>(&t), dir, out[0], reinterpret_cast<intptr_t>(&back)});
    EXPECT_NEAR(Units(back.h), c.x, 1e-3);
    EXPECT_NEAR(Units(back.v), c.y, 1e-3);
  }
}

// Documents show their lines' arrowheads at the view: a filled triangle at the second point.
TEST_F(ArrowHostTest, LinesAreDrawnWithTheirHeadsAtTheView) {
  ObjectNumber solid = MakeLine(dxtest::XY(10, 20), dxtest::XY(110, 20));
  ObjectNumber hollow = MakeLine(dxtest::XY(10, 60), dxtest::XY(110, 60));
  MakeLine(dxtest::XY(10, 90), dxtest::XY(110, 90));  // no head
  GiveLineHead(solid, Head(0x0001, 30, 20));
  GiveLineHead(hollow, Head(0x0201, 30, 20));
  SetView(2, -5, -5);
  dxtest::Image img = Render(260, 220, "lines_with_heads");
  auto ink = [&](double x, double y) { return !img.IsWhite(static_cast<int>((x + 5) * 2), static_cast<int>((y + 5) * 2)); };
  // The barb ends 20 units back at 30 degrees: 17.3 along, 10 across.
  EXPECT_TRUE(ink(100, 16)) << "inside the solid head, above the shaft";
  EXPECT_TRUE(ink(100, 24));
  EXPECT_FALSE(ink(100, 8)) << "outside its barb";
  EXPECT_FALSE(ink(100, 56)) << "a hollow head is an outline";
  EXPECT_FALSE(ink(102, 60)) << "and the line stops at its base";
  EXPECT_TRUE(ink(90, 60));
  EXPECT_TRUE(ink(110 - 17.32, 60 - 10 + 0.5)) << "its barb's end";
  EXPECT_FALSE(ink(100, 86)) << "a plain line has no head";
  EXPECT_FALSE(ink(112, 20)) << "nothing past the tip";
}

// ---- the manager as the user drives it

class ArrowManagerTest : public ArrowHostTest {
 protected:
  void SetUp() override {
    ArrowHostTest::SetUp();
    tool_ = ToolIndex("AEdt");
    dxwin::ClearShown();
  }
  dxwin::DialogRecord Manage(const std::string& actions) { return OpenDialog(tool_, actions); }
  static const dxwin::ControlRecord* Control(const dxwin::DialogRecord& d, int id) {
    for (const auto& c : d.controls) {
      if (c.id == id) return &c;
    }
    return nullptr;
  }
  uint16_t StampWord() {
    uint8_t v[38] = {};
    Call(HostGetSetValue.kNumber, {HV_8, reinterpret_cast<intptr_t>(v), 0});
    uint16_t w;
    std::memcpy(&w, v, 2);
    return w;
  }
  int tool_ = -1;
};

// Handle 1 of the first default head (25 degrees, 12 units) is at pixel (152.6, 44.8) of the
// area; its box runs 5 pixels up and right from there. Dropped at pixel (156, 24), unit (52, 8).
constexpr const char* kDragHandle1 = "drag 106 154 42 156 24";

TEST_F(ArrowManagerTest, ChoosingArrowheadThreeAndOkMakesItCurrent) {
  ExpectDescriptor(tool_, 0, 0x00040600, 0x00000002);
  uint8_t stamp[38] = {0x34, 0x12};
  Call(HostGetSetValue.kNumber, {HV_8, reinterpret_cast<intptr_t>(stamp), 1});
  host_->SetValueInt(HV_58, 10);
  ArrowheadRecord third = Table()->heads[2];
  hostapp::TraceServices(*host_, true);
  dxwin::DialogRecord d = Manage("click 28\nmenu 3\nclick 1");
  std::vector<int> calls = hostapp::TracedServices(*host_);
  hostapp::TraceServices(*host_, false);
  EXPECT_EQ(d.caption, "Arrowhead Manager");
  EXPECT_EQ(d.result, IDOK);
  EXPECT_EQ(host_->GetValueInt(HV_95), 2);
  EXPECT_EQ(host_->GetValueInt(HV_58), 12);
  EXPECT_EQ(Table()->heads[2].stamp, 0x1234);
  third.stamp = 0x1234;
  EXPECT_EQ(std::memcmp(&Table()->heads[2], &third, sizeof third), 0);
  EXPECT_EQ(Control(d, 8)->check, 1) << "the third default is open barbs\n" << dxwin::DialogText(d);
  // Both palettes are looked for and refreshed after the dialog.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), HostPaletteRefresh.kNumber), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), HostFindPaletteWindow.kNumber), 2);

  hostapp::TraceServices(*host_, true);
  Manage("click 28\nmenu 5\nclick 2");
  calls = hostapp::TracedServices(*host_);
  hostapp::TraceServices(*host_, false);
  EXPECT_EQ(host_->GetValueInt(HV_95), 2) << "Cancel keeps the current head";
  EXPECT_EQ(std::count(calls.begin(), calls.end(), HostPaletteRefresh.kNumber), 0) << "only after OK";
}

TEST_F(ArrowManagerTest, CancelAfterAcceptGivesTheTableBackByteForByte) {
  std::vector<uint8_t> before = TableBytes();
  Manage(std::string(kDragHandle1) + "\nclick 19\nclick 28\nmenu 4\nclick 10\nclick 19\nclick 2");
  EXPECT_EQ(TableBytes(), before);
  // The same edits with OK: the accepted heads stay, the current one is the last chosen.
  Manage(std::string(kDragHandle1) + "\nclick 19\nclick 1");
  EXPECT_EQ(Table()->heads[0].headLength, 17);
  EXPECT_EQ(Table()->heads[0].headAngle, 45);
  EXPECT_EQ(Table()->heads[0].stamp, StampWord());
}

TEST_F(ArrowManagerTest, ScriptedDragsOfEachHandle) {
  // A notched head with a tail: handle 1 at pixel (158.1, 42.2), handle 2 at (145.4, 60);
  // handle 3 (tail -90, m = 7) at (120, 39), handle 4 at (120, 81).
  Table()->heads[0] = Head(0x0103, 25, 14, 1.5, -90, 0.5);
  struct {
    const char* drag;
    int16_t angle, length, tailAngle;
    double notch, tailLength, spread;
  } cases[] = {
      {"drag 106 160 40 156 24", 45, 17, -90, 1.5, 0.5, 2},
      {"drag 106 147 60 135 60", 25, 14, -90, 14 * std::cos(25 * M_PI / 180) / 5, 0.5, 2},
      {"drag 106 122 39 138 36", 25, 14, -53, 1.5, 10.0 / 14, 2},
      {"drag 106 122 81 122 72", 25, 14, -90, 1.5, 0.5, 14.0 / 10},
  };
  for (const auto& c : cases) {
    Table()->heads[0] = Head(0x0103, 25, 14, 1.5, -90, 0.5);
    Manage(std::string(c.drag) + "\nclick 1");
    const ArrowheadRecord& r = Table()->heads[0];
    EXPECT_EQ(r.headAngle, c.angle) << c.drag;
    EXPECT_EQ(r.headLength, c.length) << c.drag;
    EXPECT_EQ(r.tailAngle, c.tailAngle) << c.drag;
    EXPECT_NEAR(Units(r.notchRatio), c.notch, 0.01) << c.drag;
    EXPECT_NEAR(Units(r.tailLength), c.tailLength, 0.01) << c.drag;
    EXPECT_NEAR(Units(r.tailSpread), c.spread, 0.01) << c.drag;
  }
}

// A bottom half head's handle 1 is below the shaft, and a drag there is read mirrored.
TEST_F(ArrowManagerTest, ABottomHalfHeadsHandleIsDraggedBelowTheShaft) {
  Table()->heads[0] = Head(0x0403, 25, 14, 1.5);
  Manage("drag 106 160 40 156 24\nclick 1");  // where a full head's handle would be: nothing
  EXPECT_EQ(Table()->heads[0].headLength, 14);
  Manage("drag 106 160 76 156 96\nclick 1");  // handle 1 at pixel (158.1, 77.8), dropped at (156, 96)
  EXPECT_EQ(Table()->heads[0].headLength, 17);
  EXPECT_EQ(Table()->heads[0].headAngle, 45);
  EXPECT_EQ(Table()->heads[0].flags, 0x0403);
}

TEST_F(ArrowManagerTest, TheDialogShowsTheMagnifiedHeadWithItsHandles) {
  Table()->heads[0] = Head(0x0103, 25, 14, 1.5, -90, 0.5);
  dxwin::DialogRecord d = Manage("click 2");
  std::string error;
  ASSERT_TRUE(dxwin::WriteDialogPng(d, PictureDir() + "/ArrowManager.dialog.png", &error)) << error;
  const dxwin::Picture& pic = d.picture;
  int dark = 0;
  for (int y = 0; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) dark += (pic.At(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
  }
  EXPECT_GT(dark, 300) << "the head at three times, filled";
  // The shape buttons show their pictures, the checked one (9, the notched head) inverted: dark
  // around its centre, light around button 7's (dialog units (100, 44) and (24, 44), 2 pixels a
  // unit, the client 4 pixels right of and 22 below the picture's corner).
  auto darkShare = [&](int cx, int cy) {
    int n = 0, d = 0;
    for (int y = cy - 4; y < cy + 4; ++y) {
      for (int x = cx - 15; x < cx + 15; ++x, ++n) d += (pic.At(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
    }
    return static_cast<double>(d) / n;
  };
  EXPECT_GT(darkShare(4 + 200, 22 + 88), 0.6);
  EXPECT_LT(darkShare(4 + 48, 22 + 88), 0.4);
  // Controls as the head's flags show them: shape 3 with the tail.
  EXPECT_EQ(Control(d, 9)->check, 1);
  EXPECT_EQ(Control(d, 17)->check, 1);
  EXPECT_EQ(Control(d, 24)->check, 1);
}

TEST_F(ArrowManagerTest, ShapeButtonsSetTheControls) {
  dxwin::DialogRecord d = Manage("click 10\nclick 1");
  for (int id : {17, 23, 24, 25, 26}) {
    EXPECT_FALSE(Control(d, id)->enabled) << id;
    EXPECT_EQ(Control(d, id)->check, 0) << id;
  }
  EXPECT_EQ(Table()->heads[0].flags, 0x0100);
  EXPECT_EQ(Table()->heads[0].tailAngle, -90);
  d = Manage("click 11\nclick 1");
  EXPECT_FALSE(Control(d, 17)->enabled);
  EXPECT_FALSE(Control(d, 24)->enabled);
  EXPECT_TRUE(Control(d, 23)->enabled);
  EXPECT_EQ(Table()->heads[0].flags, 0x1000);
  // The tail box checked, then a basic shape: the tail stays as it was.
  Table()->heads[0] = Head(0x0001, 25, 12);
  Manage("check 17 1\ncheck 26 1\nclick 9\nclick 1");
  const ArrowheadRecord& r = Table()->heads[0];
  EXPECT_EQ(r.flags, 0x0103 | 0x0000) << "the template's flags with the tail; the half set before is the template's now";
  EXPECT_EQ(r.tailAngle, -90);
  EXPECT_EQ(Fixed{r.tailLength}, U(0.5));
  EXPECT_EQ(r.headLength, 14);
  // A head angle of 0 is shown and drawn as 1.
  Table()->heads[0] = Head(0x0001, 0, 12);
  Manage("click 1");
  EXPECT_EQ(Table()->heads[0].headAngle, 1);
}

TEST_F(ArrowManagerTest, ObjectModeEditsTheSelectedLinesHead) {
  ObjectNumber line = MakeLine(dxtest::XY(0, 0), dxtest::XY(100, 0));
  GiveLineHead(line, Head(0x0003, 25, 14, 1.5));
  Pick({line});
  std::vector<uint8_t> before = TableBytes();
  dxwin::DialogRecord d = Manage("drag 106 160 40 165 30\nclick 1");
  EXPECT_EQ(Control(d, 9)->check, 1) << "opened on the line's notched head";
  ArrowheadRecord got = LineHead(line);
  EXPECT_EQ(got.flags, 0x0003);
  EXPECT_NE(got.headLength, 14) << "the drag reached the line";
  EXPECT_EQ(TableBytes(), before) << "the table as the copy holds it";

  // A line without arrows starts from the table's current head.
  ObjectNumber plain = MakeLine(dxtest::XY(0, 20), dxtest::XY(100, 20));
  Pick({plain});
  host_->SetValueInt(HV_95, 5);
  d = Manage("click 1");
  EXPECT_EQ(Control(d, 11)->check, 1) << "the sixth default is a dot";
  EXPECT_EQ(LineHead(plain).flags, 0x1000);
}

// The user's road through dxhost: a line and an open path at a zoomed, scrolled view, the
// manager picks the notched head, drags its barb longer and OK gives both the head.
TEST_F(ArrowManagerTest, AScriptGivesTheSelectionTheEditedHeadAtAView) {
  std::string out = Run(
      "view 1.5 -10 -20\n"
      "create line 10 30 150 30\n"
      "pick all\n"
      "tool AEdt\n"
      "click 28\n"
      "menu 4\n"
      "drag 106 160 40 168 24\n"
      "click 1\n"
      "manager\n"
      "dump\n");
  EXPECT_NE(out.find("line"), std::string::npos) << out;
  ObjectNumber line = 0;
  for (ObjectNumber n = 3; n < 10 && !line; ++n) {
    if (Call(HostObjectHasArrows.kNumber, {n})) line = n;
  }
  ASSERT_NE(line, 0) << out;
  ArrowheadRecord r = LineHead(line);
  EXPECT_EQ(r.flags, 0x0003);
  EXPECT_GT(r.headLength, 14);
  dxtest::Image img = Render(300, 150, "script_view");
  auto ink = [&](double x, double y) { return !img.IsWhite(static_cast<int>((x + 10) * 1.5), static_cast<int>((y + 20) * 1.5)); };
  EXPECT_TRUE(ink(150 - r.headLength * 0.5, 30 - 2)) << "inside the head, above the shaft";
  EXPECT_FALSE(ink(150 - r.headLength * 0.5, 30 - r.headLength)) << "above the barb";
  EXPECT_FALSE(ink(155, 30)) << "past the tip";
}

}  // namespace
