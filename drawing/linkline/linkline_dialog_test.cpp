// "Smart Lines Specifications" as the user opens it (a double click, the script's `open N`) at
// zoom 2 on a scrolled view: the dialog's table, the layout per kind, the angle typed, the kind
// switched, Cancel and OK.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "dxwin/script.h"
#include "hostapp/testing/kit.h"
#include "linkline_host.h"
#include "linkline_records.h"
#include "windows.h"

namespace {

using dxtest::U;
using namespace linkline;

class LinklineDialog : public dxtest::ToolKit<kSignature> {
 protected:
  void SetUp() override {
    dxtest::ToolKit<kSignature>::SetUp();
    SetView(2, 40, 30);
    a_ = MakeRect({U(100), U(100), U(140), U(140)});
    b_ = MakeRect({U(100), U(220), U(140), U(260)});
  }
  // A connector of kind `item` - 1 of the palette from a to b.
  void Draw(int item) {
    const std::string out = Run("tool OLnk\npalette OLnk\npalette click " + std::to_string(item) +
                                "\ndraw 120 120 240 120\n");
    const size_t at = out.rfind("drew #");
    ASSERT_NE(at, std::string::npos) << out;
    line_ = static_cast<ObjectNumber>(std::stoi(out.substr(at + 6)));
    ASSERT_EQ(Line().linkKind, item - 1);
  }
  // The user's answers, then the double click on the connector.
  void Open(const std::string& answers) { Run(answers + "open " + std::to_string(line_) + "\n"); }
  SmartLineData Line() {
    SmartLineData d{};
    EXPECT_TRUE(GetLineData(static_cast<int16_t>(line_), &d));
    return d;
  }
  const dxwin::DialogRecord& Dialog() { return dxwin::Shown().dialogs.back(); }
  const dxwin::ControlRecord* Control(int id) {
    for (const dxwin::ControlRecord& c : Dialog().controls)
      if (c.id == id) return &c;
    return nullptr;
  }
  // Shown: the control sits at its place; hidden: at the negated place.
  bool Shown(int id) {
    const dxwin::ControlRecord* c = Control(id);
    EXPECT_TRUE(c) << id;
    return c && c->rect.left > 0;
  }
  std::vector<uint8_t> Bytes() {
    std::vector<uint8_t> out(sizeof(ObjectHeader));
    std::memcpy(out.data(), host_->Header(line_), sizeof(ObjectHeader));
    const std::vector<uint8_t> data = host_->ObjectData(line_);
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }
  ObjectNumber a_ = 0, b_ = 0, line_ = 0;
};

// The dialog as the module's resource gives it, and the layout of a Fixed Angle line.
TEST_F(LinklineDialog, TheDialogAndItsControlsAtTheirPlaces) {
  Draw(3);
  Open("click 2\n");
  const dxwin::DialogRecord& d = Dialog();
  EXPECT_EQ(d.caption, "Smart Lines Specifications");
  EXPECT_EQ(d.templateId, 100);
  EXPECT_EQ(d.className, "FancyDialogBoxClass");
  RECT size{0, 0, 142, 65};
  MapDialogRect(0, &size);
  EXPECT_GE(d.rect.right - d.rect.left, size.right);
  EXPECT_GE(d.rect.bottom - d.rect.top, size.bottom);
  struct Place {
    int id;
    const char* cls;
    const char* text;
    RECT du;
  };
  const Place places[] = {
      {-1, "Static", "Link Type:", {9, 10, 45, 18}},       {100, "ComboBox", "Fixed Angle", {49, 8, 134, 20}},
      {101, "Button", "Vertical Start", {7, 26, 63, 38}},   {102, "Button", "Vertical Stop", {79, 26, 138, 38}},
      {200, "Static", "Angle:", {31, 28, 60, 36}},          {103, "Edit", "", {63, 26, 91, 38}},
      {105, "Edit", "", {63, 26, 91, 38}},                  {104, "Static", "Degrees", {94, 28, 133, 36}},
      {1, "Button", "&OK", {5, 49, 38, 63}},                {2, "Button", "&Cancel", {46, 49, 79, 63}},
      {998, "Button", "&Help", {102, 49, 135, 63}},
  };
  for (const Place& p : places) {
    const dxwin::ControlRecord* c = Control(p.id);
    ASSERT_TRUE(c) << p.id;
    EXPECT_STRCASEEQ(c->className.c_str(), p.cls) << p.id;
    if (p.id != 103 && p.id != 105) {
      EXPECT_EQ(c->text, p.text) << p.id;
    }
    RECT r = p.du;
    MapDialogRect(0, &r);
    const bool hidden = p.id == 101 || p.id == 102 || p.id == 105;  // not used by Fixed Angle
    EXPECT_EQ(c->rect.left, hidden ? -r.left : r.left) << p.id;
    EXPECT_EQ(c->rect.top, hidden ? -r.top : r.top) << p.id;
    EXPECT_EQ(c->rect.right - c->rect.left, r.right - r.left) << p.id;
  }
  const dxwin::ControlRecord* kinds = Control(100);
  EXPECT_EQ(kinds->items, (std::vector<std::string>{"Basic", "Fixed Length", "Fixed Angle", "Locked", "Square"}));
  EXPECT_EQ(kinds->selection, 2);
}

// The layout per kind: which of the value controls show, and their texts.
TEST_F(LinklineDialog, TheLayoutFollowsTheKind) {
  struct Case {
    int item;
    bool length, angle, label, unit, checks;
    const char* labelText;
  };
  const Case cases[] = {
      {1, false, false, false, false, false, ""},  {2, true, false, true, true, false, "Length:"},
      {3, false, true, true, true, false, "Angle:"}, {4, false, false, false, false, false, ""},
      {5, false, false, false, false, true, ""},
  };
  for (const Case& c : cases) {
    Draw(c.item);
    Open("click 2\n");
    EXPECT_EQ(Shown(105), c.length) << c.item;
    EXPECT_EQ(Shown(103), c.angle) << c.item;
    EXPECT_EQ(Shown(200), c.label) << c.item;
    EXPECT_EQ(Shown(104), c.unit) << c.item;
    EXPECT_EQ(Shown(101), c.checks) << c.item;
    EXPECT_EQ(Shown(102), c.checks) << c.item;
    if (c.label) {
      EXPECT_EQ(Control(200)->text, c.labelText) << c.item;
    }
  }
  // The length's unit is the document's unit name, the angle's "Degrees".
  Draw(2);
  Open("click 2\n");
  uint8_t name[40] = {};
  HostGetSetValue(HV_105, name, kValueGet);
  EXPECT_EQ(Control(104)->text, std::string(reinterpret_cast<const char*>(name + 1), name[0]));
  EXPECT_EQ(name[0] + 0u, Control(104)->text.size()) << "the host's counted name is left as it was";
}

// The typed angle is stored reduced modulo 360, in 0 .. 2 pi, its direction reversed as the
// dialog shows it; text that is not a number beeps and leaves the dialog open.
TEST_F(LinklineDialog, TheTypedAngleIsStoredWithinATurn) {
  Draw(3);
  struct Case {
    const char* typed;
    double degrees;
  };
  const Case cases[] = {{"90", 270}, {"-90", 90}, {"0.5", 359.5}, {"720", 0}, {"-400", 40}, {"1000", 80}};
  for (const Case& c : cases) {
    Open(std::string("type 103 \"") + c.typed + "\"\nclick 1\n");
    EXPECT_EQ(Dialog().result, 1) << c.typed;
    const int32_t v = Line().linkValue;
    EXPECT_GE(v, 0) << c.typed;
    EXPECT_LT(v, 411776) << c.typed;
    EXPECT_NEAR(v / 65536.0 * 180.0 / M_PI, c.degrees, 0.01) << c.typed;
  }
  const std::vector<uint8_t> before = Bytes();
  const size_t beeps = dxwin::Shown().beeps.size();
  Open("type 103 \"abc\"\nclick 1\nclick 2\n");
  EXPECT_EQ(dxwin::Shown().beeps.size(), beeps + 1);
  EXPECT_EQ(Dialog().result, 0) << "OK left the dialog open; Cancel closed it";
  EXPECT_EQ(Bytes(), before);
}

// Switching the kind: Fixed Length shows the present distance, Square clears both check boxes;
// Cancel afterwards leaves the line byte for byte.
TEST_F(LinklineDialog, SwitchingTheKindAndCancel) {
  Draw(5);
  SmartLineData d = Line();
  d.linkValue = SquareFlags(true, true);
  PutLineData(static_cast<int16_t>(line_), d);
  const std::vector<uint8_t> before = Bytes();
  Open("select 100 1\nclick 2\n");
  const double distance = std::hypot((d.end.h - d.start.h) / 65536.0, (d.end.v - d.start.v) / 65536.0);
  EXPECT_NEAR(std::stod(Control(105)->text), distance, 0.01) << "document units";
  EXPECT_TRUE(Shown(105));
  EXPECT_FALSE(Shown(101));
  EXPECT_EQ(Bytes(), before);

  Open("click 2\n");
  EXPECT_EQ(Control(101)->check, 1);
  EXPECT_EQ(Control(102)->check, 1);
  Open("select 100 0\nselect 100 4\nclick 2\n");
  EXPECT_EQ(Control(101)->check, 0);
  EXPECT_EQ(Control(102)->check, 0);
  EXPECT_EQ(Bytes(), before);
  Open("check 101 1\nclick 1\n");
  EXPECT_TRUE(VerticalStart(Line()));
  EXPECT_TRUE(VerticalStop(Line()));
  Open("check 102 0\nclick 1\n");
  EXPECT_TRUE(VerticalStart(Line()));
  EXPECT_FALSE(VerticalStop(Line()));
}

// OK on a Fixed Length line places its start end again: the far end, and the object there, come
// to the new length; a negative length is held at 0 (it would flip the far end on every pass).
TEST_F(LinklineDialog, OkOnAFixedLengthLineReplacesItsFarObject) {
  Draw(1);
  const LongRect bBefore = host_->Bounds(b_);
  Open("select 100 1\ntype 105 \"60\"\nclick 1\n");
  const SmartLineData d = Line();
  EXPECT_EQ(d.linkKind, kFixedLength);
  EXPECT_EQ(d.linkValue, 60 * 65536);
  EXPECT_NEAR(std::hypot((d.end.h - d.start.h) / 65536.0, (d.end.v - d.start.v) / 65536.0), 60, 0.05);
  const LongRect bAfter = host_->Bounds(b_);
  EXPECT_LT(bAfter.left, bBefore.left) << "b is pulled toward a";
  EXPECT_EQ(bAfter.right - bAfter.left, bBefore.right - bBefore.left);
  const dxtest::Image img = Render(400, 300);
  // b's left edge at zoom 2 over the scrolled origin: painted where it is now, not where it was.
  const int y = static_cast<int>((120 - 30) * 2);
  EXPECT_FALSE(img.IsWhite(static_cast<int>((bAfter.left / 65536.0 - 40) * 2), y)) << img.path;
  EXPECT_TRUE(img.IsWhite(static_cast<int>((bBefore.left / 65536.0 - 40) * 2) + 1, y - 20)) << img.path;

  Open("type 105 \"-50\"\nclick 1\n");
  EXPECT_EQ(Line().linkValue, 0);

  // A length beyond the coordinate range is refused with a beep, the dialog left open (it was
  // held at 32767 before); the largest one the range holds is taken.
  const std::vector<uint8_t> before = Bytes();
  const size_t beeps = dxwin::Shown().beeps.size();
  Open("type 105 \"40000\"\nclick 1\nclick 2\n");
  EXPECT_EQ(dxwin::Shown().beeps.size(), beeps + 1);
  EXPECT_EQ(Dialog().result, 0) << "OK left the dialog open; Cancel closed it";
  EXPECT_EQ(Bytes(), before);
  Open("type 105 \"32767\"\nclick 1\n");
  EXPECT_EQ(Dialog().result, 1);
  EXPECT_EQ(Line().linkValue, 32767 * 65536);
}

// Undo right after drawing a connector takes it out of the layer; a second undo brings it back
// at its place under the objects it joins, attached as before; the picture follows. The next
// step forgets the undo, and a connector left out then goes with it.
TEST_F(LinklineDialog, UndoOfDrawingAConnector) {
  Draw(1);
  const std::vector<ObjectNumber> with = host_->LayerObjects();
  const std::vector<uint8_t> bytes = Bytes();
  Run("undo\n");
  std::vector<ObjectNumber> without = with;
  without.erase(std::find(without.begin(), without.end(), line_));
  EXPECT_EQ(host_->LayerObjects(), without);
  const int y = static_cast<int>((120 - 30) * 2), x = static_cast<int>((180 - 40) * 2);
  EXPECT_TRUE(Render(400, 300).IsWhite(x, y)) << "the connector is gone between the boxes";
  Run("undo\n");
  EXPECT_EQ(host_->LayerObjects(), with);
  EXPECT_EQ(Bytes(), bytes);
  const dxtest::Image img = Render(400, 300);
  EXPECT_FALSE(img.IsWhite(x, y)) << img.path;
  EXPECT_EQ(dxwin::Shown().messageBoxes.size(), 0u);

  Run("undo\npick " + std::to_string(a_) + "\ndelete\n");  // the connector is out; a new step
  EXPECT_FALSE(host_->Exists(line_));
  host_->QuitTool(tool_);
  EXPECT_EQ(host_->LeakReport(tool_), "");
}

}  // namespace
