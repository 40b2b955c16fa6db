// The combine tool's test fixture: the real host with the packed tool file, objects made as a
// user makes them, the commands chosen from the menu, and Clipper (Debian's libpolyclipping) as
// the oracle on the same outlines flattened finely in double precision.
#pragma once

#include <gtest/gtest.h>

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "dxwin/script.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/host.h"
#include "hostapp/testing/kit.h"
#include "win/kernel.h"
#include "win/user.h"

namespace fusertest {

using hostapp::Host;
using hostapp::ToFixed;

constexpr uint32_t kComb = 0x424D4F43;
enum Op : uint16_t { kOutline = 1, kAdd = 3, kIntersect = 4, kSubtract = 5, kSlice = 7 };

// ---- geometry in double precision ------------------------------------------------------------

struct P {
  double x, y;  // x = h, y = v, in units
};
using Poly = std::vector<P>;

inline P ToP(const LongPt& p) { return P{p.h / 65536.0, p.v / 65536.0}; }
inline LongPt ToLong(double x, double y) {
  return LongPt{static_cast<Fixed>(std::lround(y * 65536)), static_cast<Fixed>(std::lround(x * 65536))};
}

inline P Bezier(const LongPt* c, double t) {
  double mt = 1 - t, w0 = mt * mt * mt, w1 = 3 * t * mt * mt, w2 = 3 * t * t * mt, w3 = t * t * t;
  return P{(w0 * c[0].h + w1 * c[1].h + w2 * c[2].h + w3 * c[3].h) / 65536.0,
           (w0 * c[0].v + w1 * c[1].v + w2 * c[2].v + w3 * c[3].v) / 65536.0};
}

// A point list (polygon or curve) as a fine polygon.
inline Poly Flatten(const std::vector<LongPt>& pts, bool curve, int steps = 64) {
  Poly out;
  if (!curve) {
    for (const LongPt& p : pts) out.push_back(ToP(p));
    return out;
  }
  for (size_t s = 0; s + 3 < pts.size(); s += 4) {
    for (int i = 0; i < steps; ++i) out.push_back(Bezier(&pts[s], i / static_cast<double>(steps)));
  }
  if (!pts.empty()) out.push_back(ToP(pts.back()));
  return out;
}

constexpr double kScale = 1 << 16;

inline ClipperLib::Path ToPath(const Poly& p) {
  ClipperLib::Path out;
  for (const P& q : p) out.push_back(ClipperLib::IntPoint(std::llround(q.x * kScale), std::llround(q.y * kScale)));
  return out;
}

inline double AreaOf(const ClipperLib::Paths& paths) {
  double a = 0;
  for (const auto& p : paths) a += ClipperLib::Area(p);
  return std::fabs(a) / (kScale * kScale);
}

// The area of outlines under the even-odd rule (a keyhole's loops, a lens).
inline double EvenOddArea(const std::vector<Poly>& polys) {
  ClipperLib::Paths in, out;
  for (const Poly& p : polys) in.push_back(ToPath(p));
  ClipperLib::Clipper c;
  c.AddPaths(in, ClipperLib::ptSubject, true);
  c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  double a = 0;
  for (const auto& p : out) a += ClipperLib::Area(p);
  return std::fabs(a) / (kScale * kScale);
}

inline double Oracle(ClipperLib::ClipType type, const Poly& a, const Poly& b) {
  ClipperLib::Clipper c;
  c.AddPath(ToPath(a), ClipperLib::ptSubject, true);
  c.AddPath(ToPath(b), ClipperLib::ptClip, true);
  ClipperLib::Paths out;
  c.Execute(type, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return AreaOf(out);
}

inline double DistanceToSegment(const P& p, const P& a, const P& b) {
  double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
  double t = len == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

inline double DistanceToOutline(const P& p, const Poly& outline) {
  double best = 1e300;
  for (size_t i = 0; i + 1 < outline.size(); ++i) best = std::min(best, DistanceToSegment(p, outline[i], outline[i + 1]));
  return best;
}

// Even-odd inside test of a point against a flattened outline.
inline bool InsideEvenOdd(const P& p, const Poly& poly) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const P& a = poly[i];
    const P& b = poly[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

// ---- the fixture -------------------------------------------------------------------------------

struct Snapshot {
  std::vector<ObjectNumber> layer;
  std::vector<ObjectNumber> selection;
  std::map<ObjectNumber, std::vector<uint8_t>> headers;
  std::map<ObjectNumber, std::vector<uint8_t>> data;
  bool operator==(const Snapshot&) const = default;
};

// What differs, for a failing comparison.
inline void PrintTo(const Snapshot& s, std::ostream* os) {
  *os << "layer";
  for (ObjectNumber n : s.layer) *os << " " << n;
  *os << "; selection";
  for (ObjectNumber n : s.selection) *os << " " << n;
  for (const auto& [n, h] : s.headers) {
    *os << "\n  #" << n << " header";
    for (size_t i = 0; i < h.size(); i += 2) *os << " " << (h[i] | h[i + 1] << 8);
    *os << " data " << s.data.at(n).size() << " bytes";
  }
}

// The real host through the test kit, with the combine tool's file alone in its tool folder.
class FuserTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex(kComb);
    ASSERT_GE(tool_, 0);
    dxwin::ClearShown();
  }

  // Objects ------------------------------------------------------------------------------------

  ObjectNumber Polygon(const std::vector<P>& pts, uint8_t fill = 1) {
    std::vector<LongPt> lp;
    for (const P& p : pts) lp.push_back(ToLong(p.x, p.y));
    return PointObject(OBJ_POLYGON, lp, fill);
  }

  ObjectNumber PointObject(uint8_t kind, const std::vector<LongPt>& pts, uint8_t fill) {
    ObjectNumber n = MakePath(kind, pts);
    host_->Header(n)->fillPattern = fill;
    return n;
  }

  // A closed square polygon (x0, y0) - (x1, y1), clockwise on the screen.
  ObjectNumber Square(double x0, double y0, double x1, double y1, uint8_t fill = 1) {
    return Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}, fill);
  }

  // An ellipse as a curve object (four quarter-arc cubics), as the user gets it by converting an
  // oval: ovals themselves are not paths.
  ObjectNumber Oval(double x0, double y0, double x1, double y1, uint8_t fill = 1) {
    LongRect r{static_cast<Fixed>(y0 * 65536), static_cast<Fixed>(x0 * 65536), static_cast<Fixed>(y1 * 65536),
               static_cast<Fixed>(x1 * 65536)};
    ObjectNumber oval = host_->CreateObject(OBJ_OVAL, r);
    HostHandle list = static_cast<HostHandle>(host_->Call(HostObjectToCurve.kNumber, {oval}));
    auto* p = static_cast<const PointList*>(GlobalLock(list));
    std::vector<LongPt> pts(p->Points(), p->Points() + p->count);
    GlobalUnlock(list);
    GlobalFree(list);
    host_->Call(HostDisposeObject.kNumber, {oval});
    return PointObject(OBJ_CURVE, pts, fill);
  }

  ObjectNumber Line(double x0, double y0, double x1, double y1) {
    ObjectNumber n = host_->CreateObject(OBJ_LINE, LongRect{});
    LongPt pts[2] = {ToLong(x0, y0), ToLong(x1, y1)};
    host_->SetObjectData(n, pts, sizeof pts);
    host_->Call(HostObjectChanged.kNumber, {n});
    host_->Header(n)->fillPattern = 0;
    return n;
  }

  // The outline of an object as the host makes it, finely flattened.
  Poly OutlineOf(ObjectNumber n) {
    const ObjectHeader* h = host_->Header(n);
    bool curve = h->kind == OBJ_CURVE || h->kind == OBJ_OVAL;
    HostHandle list = static_cast<HostHandle>(host_->Call(curve ? HostObjectToCurve.kNumber : HostObjectToPolygon.kNumber, {n}));
    auto* p = static_cast<const PointList*>(GlobalLock(list));
    std::vector<LongPt> pts(p->Points(), p->Points() + p->count);
    GlobalUnlock(list);
    GlobalFree(list);
    return Flatten(pts, curve);
  }

  // The stored points of a polygon or curve result.
  std::vector<LongPt> PointsOf(ObjectNumber n) {
    std::vector<uint8_t> d = host_->ObjectData(n);
    int32_t count;
    std::memcpy(&count, d.data() + 4, 4);
    std::vector<LongPt> pts(static_cast<size_t>(count));
    std::memcpy(pts.data(), d.data() + 8, 8 * pts.size());
    return pts;
  }

  Poly Flat(ObjectNumber n) { return Flatten(PointsOf(n), host_->Header(n)->kind == OBJ_CURVE); }

  // Commands -----------------------------------------------------------------------------------

  const hostapp::MenuItemInfo& Item() {
    items_ = host_->MenuItems();
    for (const auto& m : items_) {
      if (m.text == "Combine") return m;
    }
    ADD_FAILURE() << "no Combine item";
    return items_.front();
  }

  using dxtest::HostKit::Run;  // scripts
  // Selects and chooses one pop-up entry of the Combine item.
  void Run(const std::vector<ObjectNumber>& selection, Op op) {
    host_->Select(selection);
    std::string error;
    EXPECT_TRUE(host_->ChooseMenuCommand("Combine", &error, op)) << error;
  }

  // The command as a message, for a selection whose menu item the host greys (one object): what
  // the tool itself does with it.
  void Command(Op op) {
    std::vector<hostapp::MenuItemInfo> items = host_->MenuItems();
    int16_t row = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].text == "Combine") row = static_cast<int16_t>(i);
    }
    host_->SendMessage(tool_, TM_MENU_COMMAND, MakeMsgArg(static_cast<uint16_t>(row), static_cast<uint16_t>(op)), 0);
  }

  // Sends TM_MENU_UPDATE for the item and answers the enabled pop-up positions ("0234" ...).
  std::string EnabledPositions() {
    const hostapp::MenuItemInfo& item = Item();
    HGLOBAL table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(MenuEntry));
    auto* e = static_cast<MenuEntry*>(GlobalLock(table));
    e->menu = item.menu;
    e->kind = item.kind;
    e->position = item.position;
    GlobalUnlock(table);
    host_->SendMessage(tool_, TM_MENU_UPDATE, MakeMsgArg(0, 0), static_cast<intptr_t>(table));
    GlobalFree(table);
    HMENU popup = GetSubMenu(item.menu, item.position - 1);
    std::string out;
    for (UINT pos : {0u, 2u, 3u, 4u, 6u}) {
      UINT state = GetMenuState(popup, pos, MF_BYPOSITION);
      if ((state & (MF_GRAYED | MF_DISABLED)) == 0) out += static_cast<char>('0' + pos);
    }
    return out;
  }

  std::vector<ObjectNumber> Layer() { return host_->LayerObjects(); }

  // What the tool still holds: handles, and objects it made that no layer holds.
  std::string Held() { return host_->LeakReport(tool_) + host_->ObjectLeakReport(tool_); }

  Snapshot Take() {
    Snapshot s;
    s.layer = host_->LayerObjects();
    s.selection = host_->Selection();
    std::vector<ObjectNumber> todo = s.layer;
    while (!todo.empty()) {
      ObjectNumber n = todo.back();
      todo.pop_back();
      const ObjectHeader* h = host_->Header(n);
      if (!h) continue;
      const auto* b = reinterpret_cast<const uint8_t*>(h);
      s.headers[n] = std::vector<uint8_t>(b, b + sizeof(ObjectHeader));
      s.data[n] = host_->ObjectData(n);
      if (h->kind == OBJ_GROUP) {
        std::vector<uint8_t> d = s.data[n];
        int16_t count;
        std::memcpy(&count, d.data(), 2);
        for (int16_t i = 0; i < count; ++i) {
          int16_t m;
          std::memcpy(&m, d.data() + 2 + 2 * i, 2);
          todo.push_back(m);
        }
      }
    }
    return s;
  }

  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& m : dxwin::Shown().messageBoxes) out.push_back(m.text);
    return out;
  }

  // Add of a and b with the k-th allocation failing, for k = 1, 2, ... until a run succeeds:
  // every failed run says one message (`message` when given), leaves the drawing as it was and
  // holds nothing; the run that succeeds leaves one result.
  void ExpectEveryFailedAddRollsBack(ObjectNumber a, ObjectNumber b, const char* message = nullptr) {
    host_->Select({a, b});
    const Snapshot before = Take();
    bool succeeded = false;
    for (int k = 1; k < 400 && !succeeded; ++k) {
      SCOPED_TRACE(k);
      dxwin::ClearShown();
      host_->FailAllocation(k);
      std::string error;
      ASSERT_TRUE(host_->ChooseMenuCommand("Combine", &error, kAdd)) << error;
      host_->FailAllocation(0);
      if (Messages().empty()) {
        succeeded = true;
        EXPECT_EQ(Layer().size(), 1u);
        break;
      }
      ASSERT_EQ(Messages().size(), 1u);
      if (message) {
        EXPECT_EQ(Messages()[0], message);
      }
      EXPECT_EQ(Take(), before);
      EXPECT_EQ(Held(), "");
      host_->Select({a, b});
    }
    EXPECT_TRUE(succeeded);
  }

  int tool_ = -1;
  std::vector<hostapp::MenuItemInfo> items_;
};

inline std::vector<ObjectNumber> Members(Host& host, ObjectNumber group) {
  std::vector<uint8_t> d = host.ObjectData(group);
  int16_t count;
  std::memcpy(&count, d.data(), 2);
  std::vector<ObjectNumber> out(static_cast<size_t>(count));
  std::memcpy(out.data(), d.data() + 2, 2 * out.size());
  return out;
}

}  // namespace fusertest
