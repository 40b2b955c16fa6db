// The binding tool as the user reaches it: the menu state, Bind Text and Bind Group through the
// menu, the Bind Text Manager, undo and redo, and a bound object following what the host does to
// it (moves, sizes, turns, mirrors, recolouring, renumbered fonts, text edits).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/color.h"
#include "host/document.h"
#include "host/services.h"
#include "host/text.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"
#include "hostapp/text.h"
#include "hostapp/testing/sweep.h"
#include "hostapp/trace.h"
#include "hostapp/undo.h"
#include "pathtype_core.h"
#include "dxwin/script.h"
#include "windows.h"

namespace {

using namespace pathtype;
using dxtest::LTRB;
using dxtest::Text;
using dxtest::U;
using dxtest::XY;

template <typename T>
T V(T value) {
  return value;
}

class BindTest : public dxtest::ToolKit<kSignature> {
 protected:
  std::string N(int16_t n) { return std::to_string(n); }
  // The menu row of `text` dropped down (TM_MENU_UPDATE through the host's table): enabled?
  bool Offered(const std::string& text) {
    const auto items = host().MenuItems();
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].text != text) continue;
      const auto* handle = reinterpret_cast<const HostHandle*>(HostGetValueLong(HV_203));
      Send(tool_, TM_MENU_UPDATE, static_cast<intptr_t>(i), handle ? *handle : 0);
      return host().MenuItems()[i].enabled;
    }
    ADD_FAILURE() << "no menu item " << text;
    return false;
  }
  // The bound object of the drawing's front (the layer's last object).
  int16_t Front() {
    const auto objects = host().LayerObjects();
    return objects.empty() ? 0 : objects.back();
  }
  BoundTextHeader Header(int16_t bound) {
    BoundTextHeader h{};
    EXPECT_TRUE(readBoundHeader(bound, &h));
    return h;
  }
  PlacedCharRecord Record(int16_t bound, int k) {
    PlacedCharRecord r{};
    const auto* data = static_cast<const uint8_t*>(HostGetObjectData(bound));
    if (data) std::memcpy(&r, data + BoundDataSize(k), sizeof r);
    return r;
  }
  const ObjectHeader& H(int16_t n) { return *HostGetObjectHeader(n); }
  LongRect B(int16_t n) {
    LongRect r{};
    HostGetObjectBounds(&r, n);
    return r;
  }
  // Binds `text` along `path` through the menu; the pick is a click off the path (the default start).
  int16_t BindThroughMenu(int16_t text, int16_t path, const std::string& item = "Bind Text") {
    Run("pick " + N(text) + " " + N(path) + "\npress 2 2\nchoose \"" + item + "\"\n");
    return Front();
  }
  std::vector<LongPt> Points(int16_t path) {
    std::vector<LongPt> out;
    if (HostGetObjectKind(path) == OBJ_LINE) {
      const auto* ends = static_cast<const LongPt*>(HostGetObjectData(path));
      return ends ? std::vector<LongPt>{ends[0], ends[1]} : out;
    }
    const auto* pl = static_cast<const PointList*>(HostGetObjectData(path));
    for (int32_t i = 1; pl && i <= pl->count; ++i) out.push_back(pl->At(i));
    return out;
  }
};

TEST_F(BindTest, MenuStateFollowsTheSelection) {
  const int16_t text = MakeText(LTRB(0, 0, 100, 20), "abc");
  const int16_t line = MakeLine(XY(0, 100), XY(200, 100));
  const int16_t r1 = MakeRect(LTRB(0, 200, 50, 250));
  const int16_t r2 = MakeRect(LTRB(60, 200, 110, 250));
  const int16_t plain = MakeGroup({r1, r2});
  struct Case {
    const char* what;
    std::vector<int16_t> picked;
    bool text, group;
  };
  std::vector<Case> cases = {
      {"a text and a path", {text, line}, true, false},
      {"the path first", {line, text}, true, false},
      {"a plain group and a path", {plain, line}, false, true},
      {"two paths", {line, MakeOval(LTRB(0, 300, 50, 350))}, false, false},
      {"three objects", {text, line, plain}, false, false},
      {"a text alone", {text}, false, false},
      {"a text and a text", {text, MakeText(LTRB(0, 400, 100, 420), "x")}, false, false},
  };
  // Every path kind from 3 to 10 and pictures.
  for (int16_t path : {MakeRect(LTRB(0, 500, 40, 540)), MakeRoundRect(LTRB(50, 500, 90, 540)), MakeOval(LTRB(100, 500, 140, 540)),
                       MakePolygon({XY(0, 600), XY(40, 640)}), MakeCurve({XY(0, 700), XY(10, 690), XY(30, 690), XY(40, 700)}),
                       MakeBitmap(LTRB(200, 500, 240, 540), 4, 4, 8)}) {
    cases.push_back({"a text and a path of that kind", {text, path}, true, false});
  }
  for (const Case& c : cases) {
    Pick(c.picked);
    EXPECT_EQ(Offered("&Bind Text"), c.text) << c.what;
    EXPECT_EQ(Offered("&Bind Group"), c.group) << c.what;
  }
  // A bound object and a group carrying a text count as text.
  const int16_t bound = BindThroughMenu(text, line);
  ASSERT_TRUE(isBoundObject(bound));
  Pick({bound, MakeLine(XY(0, 800), XY(200, 800))});
  EXPECT_TRUE(Offered("&Bind Text"));
  const int16_t carrier = MakeGroup({MakeRect(LTRB(0, 900, 10, 910))});
  const int16_t carried = MakeText(LTRB(0, 950, 100, 970), "carried");
  HostUnlinkObject(carried);
  HostGetObjectHeader(carrier)->attachedObject = carried;
  HostGetObjectHeader(carried)->attachedTo = carrier;
  Pick({carrier, line});
  EXPECT_TRUE(Offered("&Bind Text"));
  EXPECT_FALSE(Offered("&Bind Group"));
}

TEST_F(BindTest, BindTextAlongAnOvalAtAScrolledZoomedView) {
  Run("view 1.5 20 30\n");
  const int16_t oval = MakeOval(LTRB(40, 40, 240, 160));
  const int16_t text = MakeText(LTRB(0, 200, 300, 220), "Bound along an oval");
  const int16_t bound = BindThroughMenu(text, oval);
  ASSERT_TRUE(isBoundObject(bound));
  const ObjectHeader h = H(bound);
  EXPECT_EQ(V(h.attachedObject), text);
  EXPECT_EQ(HostGetObjectKind(h.attachedObject2), OBJ_CURVE) << "the oval's curve outline";
  EXPECT_EQ(V(H(text).attachedTo), bound);
  EXPECT_EQ(host().LayerObjects(), (std::vector<ObjectNumber>{oval, bound})) << "the text out of the layer, the oval kept";
  // The bound object's top and left in bytes 46 to 53 of both attachments.
  for (int16_t a : {text, V(h.attachedObject2)}) {
    Fixed top, left;
    std::memcpy(&top, reinterpret_cast<const uint8_t*>(HostGetObjectHeader(a)) + 46, 4);
    std::memcpy(&left, reinterpret_cast<const uint8_t*>(HostGetObjectHeader(a)) + 50, 4);
    EXPECT_EQ(top, B(bound).top);
    EXPECT_EQ(left, B(bound).left);
  }
  const BoundTextHeader d = Header(bound);
  EXPECT_EQ(V(d.mode), kOffset) << "the defaults after start-up";
  EXPECT_EQ(d.count, 16) << "every character but the spaces";
  EXPECT_EQ(hostapp::UndoName(host()), "Bind");
  EXPECT_EQ(hostapp::UndoOwner(host()), kSignature);
  ExpectSoundDocument();
  // A copy carries copies of its own: deleting it leaves the original whole.
  Run("pick " + N(bound) + "\nduplicate\n");
  const int16_t copy = Front();
  ASSERT_TRUE(isBoundObject(copy));
  EXPECT_NE(V(H(copy).attachedObject), text);
  EXPECT_NE(V(H(copy).attachedObject2), V(h.attachedObject2));
  Run("delete\n");
  EXPECT_EQ(HostGetObjectKind(text), OBJ_TEXT);
  ExpectSoundDocument("after the copy went");
  dxtest::Image image = Render(420, 300, "oval");
  // At zoom 1.5 scrolled by (20, 30) the oval spans window x 30 to 330, y 15 to 195; the text
  // runs along its lower half, outside it.
  EXPECT_GT(image.InkIn(20, 120, 340, 215), 200) << "the characters along the oval's lower half";
  EXPECT_EQ(image.InkIn(0, 230, 420, 300), 0) << "nothing far below the oval";
  EXPECT_EQ(image.InkIn(100, 50, 260, 100), 0) << "nothing inside it";
}

TEST_F(BindTest, UndoPutsTheTextBackAndRedoBindsAgain) {
  const int16_t line = MakeLine(XY(20, 100), XY(300, 100));
  // The text is the user's (its making the host's last undo step, forgotten when the binding
  // takes the step): the bound object's carried text must outlive that step.
  Run("text new 0 0 200 20\ntext type \"undo me\"\ntext end\n");
  const int16_t text = Front();
  const std::string textWas = Text(B(text));
  const int16_t bound = BindThroughMenu(text, line);
  ASSERT_TRUE(isBoundObject(bound));
  const std::string boundData = Text(B(bound)) + " " + std::to_string(Header(bound).count);
  const auto* record = reinterpret_cast<const uint8_t*>(HostGetValueLong(HV_206));
  auto word = [&](size_t at) {
    int16_t w;
    std::memcpy(&w, record + at, 2);
    return w;
  };
  EXPECT_EQ(word(4), bound);
  EXPECT_EQ(word(8), line);
  EXPECT_EQ(word(12), 1);
  UndoLast();
  EXPECT_EQ(HostGetObjectKind(bound), OBJ_TEXT) << "the text in the bound object's place";
  EXPECT_EQ(hostapp::TextOf(host(), bound), "undo me");
  EXPECT_EQ(host().LayerObjects(), (std::vector<ObjectNumber>{line, bound}));
  EXPECT_EQ(Text(B(bound)), textWas);
  EXPECT_EQ(word(12), 2);
  ExpectSoundDocument("after the undo");
  UndoLast();  // redo
  const int16_t again = Front();
  ASSERT_TRUE(isBoundObject(again));
  EXPECT_EQ(Text(B(again)) + " " + std::to_string(Header(again).count), boundData) << "the same binding";
  EXPECT_EQ(word(4), again);
  EXPECT_EQ(word(12), 1);
  ExpectSoundDocument("after the redo");
}

TEST_F(BindTest, ShiftRunsFromTheOtherEndAndBindGroupAddsTurnedCopies) {
  const int16_t line = MakeLine(XY(20, 100), XY(300, 100));
  const int16_t forward = BindThroughMenu(MakeText(LTRB(0, 0, 200, 20), "ab"), line);
  const int16_t second = MakeText(LTRB(0, 0, 200, 20), "ab");
  Run("pick " + N(second) + " " + N(line) + "\npress 2 2\nchoose shift \"Bind Text\"\n");
  const int16_t reversed = Front();
  ASSERT_TRUE(isBoundObject(reversed));
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0) << "Shift is let go after the command";
  EXPECT_EQ(V(Header(forward).mode), kOffset);
  EXPECT_EQ(V(Header(reversed).mode), -kOffset) << "the stored mode keeps the direction";
  EXPECT_LT(+Record(forward, 0).centre.h, U(100)) << "from the line's start";
  EXPECT_GT(+Record(reversed, 0).centre.h, U(200)) << "from its end";
  // A group along a curve: the group and the curve stay, a new group of copies comes in front.
  const int16_t r1 = MakeRect(LTRB(0, 300, 20, 320)), r2 = MakeRect(LTRB(30, 300, 50, 320));
  const int16_t group = MakeGroup({r1, r2});
  const int16_t curve = MakeCurve({XY(20, 400), XY(100, 340), XY(200, 340), XY(300, 400)});
  const std::string before = Text(B(group));
  const int16_t copies = BindThroughMenu(group, curve, "Bind Group");
  ASSERT_NE(copies, group);
  EXPECT_EQ(HostGetObjectKind(copies), OBJ_GROUP);
  EXPECT_EQ(HostGetListItem(copies, kListCount), 2);
  EXPECT_EQ(Text(B(group)), before);
  const auto layer = host().LayerObjects();
  EXPECT_NE(std::find(layer.begin(), layer.end(), curve), layer.end());
  EXPECT_EQ(V(H(copies).attachedObject), 0) << "nothing attached to a bound group";
  ExpectSoundDocument();
}

TEST_F(BindTest, LockedAndFlowingTextAndARefusedHost) {
  const int16_t text = MakeText(LTRB(0, 0, 200, 20), "locked");
  const int16_t line = MakeLine(XY(20, 100), XY(300, 100));
  Run("lock " + N(text) + "\n");
  const std::string before = DrawingBytes();
  hostapp::TraceServices(host(), true);
  Run("pick " + N(text) + " " + N(line) + "\nchoose \"Bind Text\"\n");
  const auto calls = hostapp::TracedServices(host());
  hostapp::TraceServices(host(), false);
  EXPECT_EQ(DrawingBytes(), before) << "a locked text binds nothing";
  EXPECT_EQ(std::count(calls.begin(), calls.end(), HostEndBatch.kNumber), 1) << "the batch is closed";
  // Flowing text (a frame of a chain): alert 405, nothing bound.
  const int16_t flowing = MakeText(LTRB(0, 200, 200, 220), "flow");
  ASSERT_EQ(HostEditTextObject(flowing), 0);
  HostHandle edit = DocGet<uint32_t>(reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT)), doc::kTextEdit);
  auto* rec = static_cast<TextEditRecord*>(HostLockHandle(edit));
  HostHandle ext = rec->extension;
  HostSetHandleSize(&ext, sizeof(TextExtension) + sizeof(TextWrapRecord));
  rec = static_cast<TextEditRecord*>(HostLockHandle(edit));
  rec->extension = ext;
  rec->flags |= TER_HAS_EXTENSION;
  auto* block = static_cast<uint8_t*>(HostLockHandle(ext));
  TextExtension head{};
  head.flags = TXE_LINK;
  head.signature = kTextUtilitiesSignature;
  TextWrapRecord link{100, 0, 9, 0, 0, 0, flowing};
  std::memcpy(block, &head, sizeof head);
  std::memcpy(block + sizeof head, &link, sizeof link);
  HostTextEditStep36();
  ASSERT_NE(HostIsFlowingText(flowing), 0);
  const std::string withFlowing = DrawingBytes();
  Run("pick " + N(flowing) + " " + N(line) + "\nchoose \"Bind Text\"\n");
  EXPECT_EQ(DrawingBytes(), withFlowing);
  EXPECT_NE(Run("shown\n").find("Flowing Text cannot be bound."), std::string::npos);
  // A host whose version record fails the test: alert 401 and no menu items.
  auto* version = static_cast<uint8_t*>(const_cast<void*>(HostGetVersionInfo()));
  const int16_t old = 259;
  std::memcpy(version, &old, 2);
  const size_t items = host().MenuItems().size();
  Send(tool_, TM_INIT, 0, 0);
  EXPECT_EQ(host().MenuItems().size(), items);
  const std::string shown = Run("shown\n");
  EXPECT_NE(shown.find("This Tool (Curve Text) is incompatable."), std::string::npos) << shown;
}

TEST_F(BindTest, TheManagerEditsTheDefaultsOrTheSelectedBoundObject) {
  // Nothing selected: the defaults, with Apply and the indent disabled; the next binding takes them.
  Run("tool CvTe\npick none\ncheck 102 1\nclick 1\nmanager\n");
  const int16_t top = BindThroughMenu(MakeText(LTRB(0, 0, 200, 20), "top"), MakeLine(XY(20, 300), XY(220, 300)));
  EXPECT_EQ(V(Header(top).mode), kTop);
  std::string out, error;
  EXPECT_FALSE(TryRun("pick none\nclick 110\nmanager\n", &out, &error)) << "Apply is disabled";
  EXPECT_FALSE(TryRun("pick none\ntype 106 \"5\"\nmanager\n", &out, &error)) << "the indent is disabled";
  Run("pick none\ncheck 105 1\ntype 108 \"3.5\"\ncheck 111 1\nclick 1\nmanager\n");
  const int16_t offset = BindThroughMenu(MakeText(LTRB(0, 0, 200, 20), "off"), MakeLine(XY(20, 400), XY(220, 400)));
  EXPECT_EQ(V(Header(offset).mode), -kOffset);
  EXPECT_EQ(V(Header(offset).offset), U(3) + U(1) / 2);
  Run("pick none\ncheck 111 0\ntype 108 \"0\"\nclick 1\nmanager\n");
  // Object mode: filled from the header; Cancel after Apply restores the layout.
  const int16_t line = MakePolygon({XY(20, 100), XY(120, 100), XY(220, 100)});
  const int16_t bound = BindThroughMenu(MakeText(LTRB(0, 0, 200, 20), "abc"), line);
  ASSERT_TRUE(isBoundObject(bound));
  const PlacedCharRecord first = Record(bound, 0);
  Run("pick " + N(bound) + "\ntype 106 \"150\"\nclick 110\nclick 2\nmanager\n");
  EXPECT_EQ(Text(LongPt(Record(bound, 0).centre)), Text(LongPt(first.centre))) << "Cancel re-applies the record it opened with";
  struct Case {
    const char* indent;
    int32_t segment;
    double minH, maxH;
  };
  // The indent runs from the path's first point (20, 100): 150 lies on the second segment at
  // 0.5; past the path's length the start is the last segment at 1.0.
  for (const Case& c : std::vector<Case>{{"150", 2, 0.5, 170}, {"500", 2, 1.0, -1}}) {
    Run("pick " + N(bound) + "\ntype 106 \"" + c.indent + "\"\nclick 1\nmanager\n");
    const BoundTextHeader d = Header(bound);
    EXPECT_EQ(+d.startSegment, c.segment) << c.indent;
    EXPECT_EQ(V(d.startParam) / 65536.0, c.minH) << c.indent;
    EXPECT_EQ(V(d.startKind), kStoredStart) << c.indent;
    if (c.maxH > 0) {
      const double h = Record(bound, 0).bounds.left / 65536.0;
      EXPECT_NEAR(h, c.maxH, 1.0) << c.indent;
    }
  }
  // Only the baseline changed: the start stays; indent 0 starts at the path's start.
  const BoundTextHeader kept = Header(bound);
  Run("pick " + N(bound) + "\ncheck 102 1\nclick 1\nmanager\n");
  EXPECT_EQ(V(Header(bound).mode), kTop);
  EXPECT_EQ(+Header(bound).startSegment, +kept.startSegment);
  EXPECT_EQ(V(Header(bound).startParam), V(kept.startParam));
  Run("pick " + N(bound) + "\ntype 106 \"0\"\nclick 1\nmanager\n");
  EXPECT_EQ(V(Header(bound).startKind), kDefaultStart);
  EXPECT_LT(+Record(bound, 0).centre.h, U(30));
  // A double click opens it too.
  Run("type 106 \"150\"\nclick 1\nopen " + N(bound) + "\n");
  EXPECT_EQ(V(Header(bound).startKind), kStoredStart);
}

TEST_F(BindTest, ABoundObjectFollowsTheHost) {
  Run("view 2 10 20\n");
  const int16_t text = MakeText(LTRB(0, 0, 200, 20), "follow");
  const int16_t line = MakeLine(XY(20, 100), XY(200, 100));
  const int16_t bound = BindThroughMenu(text, line);
  ASSERT_TRUE(isBoundObject(bound));
  const int16_t path = H(bound).attachedObject2;
  // A move without a reshape message, seen at the next draw: records, path and text alike.
  const PlacedCharRecord r0 = Record(bound, 0);
  const LongRect textWas = B(text), pathWas = B(path);
  Run("pick " + N(bound) + "\noffset 10 5\n");
  Render(200, 200);
  EXPECT_EQ(+Record(bound, 0).centre.h, r0.centre.h + U(10));
  EXPECT_EQ(+Record(bound, 0).centre.v, r0.centre.v + U(5));
  EXPECT_EQ(B(path).left, pathWas.left + U(10));
  EXPECT_EQ(B(text).top, textWas.top + U(5));
  EXPECT_EQ(Text(LongRect(Header(bound).bounds)), Text(B(bound)));
  // A change of size below 16/65536 is a move too: the path keeps its length.
  {
    LongRect nudged = B(bound);
    const Fixed pathWidth = B(path).right - B(path).left;
    const Fixed centreWas = Record(bound, 0).centre.h;
    nudged.left += U(2);
    nudged.right += U(2) + 8;
    HostSetObjectBounds(&nudged, bound);
    Render(200, 200);
    EXPECT_EQ(B(path).right - B(path).left, pathWidth);
    EXPECT_EQ(+Record(bound, 0).centre.h, centreWas + U(2));
  }
  // A resize scales both attachments about the new top-left and lays out again.
  const LongRect b = B(bound);
  const Fixed width = b.right - b.left;
  Run("size " + std::to_string((b.left >> 16)) + " " + std::to_string(b.top >> 16) + " " +
      std::to_string((b.left + 2 * width) >> 16) + " " + std::to_string(b.bottom >> 16) + "\n");
  EXPECT_NEAR((B(path).right - B(path).left) / 65536.0, 2 * (pathWas.right - pathWas.left) / 65536.0, 1.0);
  EXPECT_EQ(Text(LongRect(Header(bound).bounds)), Text(B(bound)));
  // Mirrors change only the path; then the text is laid along it again.
  const std::vector<LongPt> before = Points(path);
  const LongRect textNow = B(text);
  Run("flip h\n");
  const std::vector<LongPt> after = Points(path);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(Text(after[0]), Text(LongPt{before[0].v, B(path).right - before[0].h + B(path).left}));
  EXPECT_EQ(Text(B(text)), Text(textNow));
  Run("flip both\n");
  Run("flip v\n");
  // A turn of the path by a quarter: the text then runs down.
  Run("rotate 90\n");
  EXPECT_NEAR(B(path).right - B(path).left, 0, U(1));
  EXPECT_EQ(std::abs(V(Record(bound, 0).angle) >> 16) % 180, 90);
  // Recolouring: a plain colour (code 8) and a colour of the table (code 12).
  Run("set fore 65535 0 0\n");
  EXPECT_EQ(Record(bound, 0).style[12], 0xFF);
  EXPECT_EQ(Record(bound, 0).style[14], 0);
  Run("set entry 5\n");
  int16_t number;
  std::memcpy(&number, Record(bound, 1).style + 48, 2);
  EXPECT_EQ(number, 5);
  // Renumbered fonts.
  int16_t font;
  std::memcpy(&font, Record(bound, 0).style + 6, 2);
  Run("fontmap " + std::to_string(font) + " 77\n");
  std::memcpy(&font, Record(bound, 0).style + 6, 2);
  EXPECT_EQ(font, 77);
  // An edit of the attached text relays it with the stored settings.
  Run("text open " + N(bound) + "\ntext select 0 99\ntext type \"followed\"\ntext end\n");
  EXPECT_EQ(+Header(bound).count, 8);
  ExpectSoundDocument();
  // Seen at zoom 1.5 from (100, -100): the text stands along the upright path, in the bound
  // object's bounds; the window's left part (the line's middle and left end) shows only the line.
  Run("view 1.5 100 -100\n");
  const LongRect at = B(bound);
  auto wx = [](Fixed x) { return static_cast<int>((x / 65536.0 - 100) * 1.5); };
  auto wy = [](Fixed y) { return static_cast<int>((y / 65536.0 + 100) * 1.5); };
  dxtest::Image image = Render(420, 320, "followed");
  EXPECT_GT(image.InkIn(wx(at.left), std::max(0, wy(at.top)), wx(at.right) + 2, 320), 60) << Text(at);
  EXPECT_EQ(image.InkIn(wx(at.right) + 4, 0, 420, 320), 0) << "nothing right of the bound text";
}

TEST_F(BindTest, ADegenerateBoundObjectSurvivesAResize) {
  const int16_t bound = BindThroughMenu(MakeText(LTRB(0, 0, 200, 20), "   "), MakeLine(XY(20, 100), XY(200, 100)));
  ASSERT_TRUE(isBoundObject(bound));
  // Every character a space: the bounds are the line's, of no height.
  ASSERT_EQ(B(bound).top, B(bound).bottom);
  const int16_t path = H(bound).attachedObject2;
  Run("pick " + N(bound) + "\nsize 20 100 400 150\n");
  EXPECT_LT(B(path).bottom - B(path).top, U(60)) << Text(B(path));
  EXPECT_LT(B(path).right, U(500)) << Text(B(path));
  ExpectSoundDocument();
}

TEST_F(BindTest, NoFailureHalfDoesABinding) {
  const std::string setup = "create line 20 100 300 100\ntext new 0 0 200 20\ntext type \"abc\"\ntext end\n";
  // The redo binds again into new objects (a new bound object and path copy, as the first
  // binding made), so the drawing after it differs from the clean run's by object numbers only:
  // UndoPutsTheTextBackAndRedoBindsAgain checks undo and redo; the sweep checks the rest.
  dxtest::SweepOptions options;
  options.checkUndo = false;
  SweepFailures({
      {"bind", setup, "pick all\npress 2 2\nchoose \"Bind Text\"\n"},
      {"undo", setup + "pick all\npress 2 2\nchoose \"Bind Text\"\n", "undo\n"},
      // A group of three along a zigzag: a member that cannot be copied, turned or filed in the
      // bound group fails the binding instead of leaving a gap in it.
      {"bind a group",
       "view 1.5 10 10\ncreate rect 0 200 10 210\ncreate rect 20 200 30 210\ncreate rect 40 200 50 210\n"
       "pick 3 4 5\ngroup\npolygon 20 200 60 160 100 200 140 160\npick 6 7\n",
       "press 2 2\nchoose \"Bind Group\"\n"},
  }, options);
}

}  // namespace
