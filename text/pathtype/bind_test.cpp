// The binding tool as the user reaches it: the menu state, Bind Text and Bind Group through the
// menu, the Bind Text Manager, undo and redo, and a bound object following what the host does to
// it (moves, sizes, turns, mirrors, recolouring, renumbered fonts, text edits).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/color.h"
#include "host/services.h"
#include "host/text.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"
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
  const std::string ovalBytes = DrawingBytes();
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
  dxtest::Image image = Render(420, 300, "oval");
  EXPECT_GT(image.InkIn(0, 0, 420, 300), 200);
  (void)ovalBytes;
}

}  // namespace
