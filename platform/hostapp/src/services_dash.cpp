// Dashes and rulers: the document's table of six dashes, the dashes objects carry, the dash
// pop-up of dialogs, the units lengths are typed in, the scale drawn along a ruler band, and the
// host's own attribute palettes with their refreshes.
//
// An object's dash is kept beside the object, not in its header or data: it is copied with the
// object and goes with it (the object store's hooks CopyObjectDash and ForgetObjectDash), and a
// closed document takes its table and its objects' dashes with it.
//
// Units: the ruler record last given to HostRulerOp427 or HostApplyRuler (the document's ruler,
// HV_76, until then) is the unit HostUnitToDocument and HostDashOp428 convert with. One unit is
// its `unitLength` document units: 72 an inch, 1 a pixel, 72 / 2.54 a centimetre, 12 a pica.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "bind.h"
#include "dash_pieces.h"
#include "host/dialogbind.h"
#include "host/document.h"
#include "host/palette.h"
#include "host/values.h"
#include "hostapp/dash.h"
#include "hostapp/workspace.h"
#include "pipeline.h"
#include "table_popup.h"
#include "user_shim.h"
#include "win/gdi.h"

namespace hostapp {
namespace {

using S = Host::State;

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + 0.5); }

// The dashes a new document's table starts with.
constexpr DashRecord kDefaultDashes[kDashTableSize] = {
    {2, {F(2), F(2)}},                                     // dotted
    {2, {F(6), F(3)}},                                     // short dashes
    {2, {F(12), F(4)}},                                    // dashes
    {2, {F(24), F(6)}},                                    // long dashes
    {4, {F(16), F(4), F(4), F(4)}},                        // dash dot
    {6, {F(16), F(4), F(4), F(4), F(4), F(4)}},            // dash dot dot
};

DashTable& Table(S& s) {
  if (!s.dashTable) {
    s.dashTable = std::make_unique<DashTable>();
    std::memcpy(s.dashTable->dashes, kDefaultDashes, sizeof kDefaultDashes);
  }
  s.dashTablePointer = s.dashTable.get();
  return *s.dashTable;
}

// Objects drawn with a pen: lines, rectangles, rounded rectangles, ovals, arcs, polygons, curves.
bool CarriesPen(S& s, int16_t object) {
  HostObject* o = object >= 3 ? FindObject(s, object) : nullptr;
  return o && o->header->kind >= OBJ_LINE && o->header->kind <= OBJ_CURVE;
}

DashRecord Clamped(const DashRecord* in) {
  DashRecord d{};
  std::memcpy(&d, in, sizeof d);
  d.count = static_cast<int16_t>(DashCount(d));
  for (int i = d.count; i < kDashMaxSegments; ++i) d.lengths[i] = 0;
  return d;
}

void SetDash(S& s, int16_t object, const DashRecord& d, int depth) {
  if (depth > 64) return;
  if (object == kSelectionObject) {
    for (int16_t m : ListMembers(s, kSelectionObject)) SetDash(s, m, d, depth + 1);
    return;
  }
  HostObject* o = FindObject(s, object);
  if (!o || object < 3) return;
  if (o->header->kind == OBJ_GROUP) {
    for (int16_t m : ListMembers(s, object)) SetDash(s, m, d, depth + 1);
    return;
  }
  if (!CarriesPen(s, object)) return;
  if (d.count == 0) {
    s.objectDashes.erase(object);
  } else {
    s.objectDashes[object] = d;
  }
}

// ---- rulers

void CountedName(uint8_t* out, size_t size, const char* name) {
  std::memset(out, 0, size);
  size_t n = std::min(std::strlen(name), size - 1);
  out[0] = static_cast<uint8_t>(n);
  std::memcpy(out + 1, name, n);
}

Fixed UnitLength(int16_t units) {
  switch (units) {
    case kUnitInches: return F(72);
    case kUnitCentimeters: return F(72 / 2.54);
    case kUnitPicas: return F(12);
    default: return F(1);  // pixels, and anything a record names that is no unit
  }
}

// Power-of-two levels the ruler derives from its minor divisions.
int16_t LevelA(int16_t minor) { return minor == 2 ? 3 : minor == 4 ? 2 : minor == 8 ? 1 : 0; }
int16_t LevelB(int16_t minor) { return minor == 4 ? 1 : minor == 8 ? 2 : minor == 16 ? 3 : 0; }

RulerRecord BaseRuler(int16_t units) {
  struct Base {
    int16_t minor;
    double major;
    const char* name;
  };
  static constexpr Base kBase[kRulerUnitCount] = {{8, 1, "in"}, {2, 10, "pixel"}, {10, 1, "cm"}, {6, 1, "pica"}};
  const Base& b = kBase[std::clamp<int>(units, 1, kRulerUnitCount) - 1];
  RulerRecord r{};
  r.units = units;
  r.minorDivisions = b.minor;
  r.levelA = LevelA(b.minor);
  r.levelB = LevelB(b.minor);
  r.majorDivision = F(b.major);
  r.unitLength = UnitLength(units);
  r.scaleInches = F(1);
  r.scaleUnits = F(1);
  CountedName(r.name, sizeof r.name, b.name);
  return r;
}

// The ruler unit the document's unit name (+1652) names: 1 inches, 2 points, 3 centimetres,
// 4 picas; 0 when it names none of them (or no document is open).
int16_t NamedRulerUnit(S& s) {
  if (s.document.empty()) return 0;
  const uint8_t* rec = s.Record();
  const uint8_t n = std::min<uint8_t>(rec[doc::kUnitName], 39);
  std::string name;
  for (uint8_t i = 0; i < n; ++i) name += static_cast<char>(std::tolower(rec[doc::kUnitName + 1 + i]));
  if (name == "in" || name == "inch" || name == "inches") return 1;
  if (name == "pt" || name == "point" || name == "points") return 2;
  if (name == "cm" || name == "centimeters") return 3;
  if (name == "pi" || name == "pica" || name == "picas") return 4;
  return 0;
}

// The value's bytes; `fresh` tells whether they were made just now (and need their defaults).
std::vector<uint8_t>& Value(S& s, int selector, size_t width, bool* fresh) {
  *fresh = s.values.find(selector) == s.values.end();
  std::vector<uint8_t>& v = s.values[selector];
  if (v.size() < width) v.resize(width, 0);
  return v;
}

RulerRecord Chosen(S& s) {
  if (s.rulerChosen) return s.chosenRuler;
  RulerRecord r;
  std::memcpy(&r, DashValueStorage(s, HV_76), sizeof r);
  return r;
}

Fixed ChosenUnitLength(S& s) {
  Fixed u = UnitLength(Chosen(s).units);
  return u > 0 ? u : kFixedOne;
}

Fixed Saturate(long double v) {
  v = std::round(v);
  if (v > 2147483647.0L) return 2147483647;
  if (v < -2147483648.0L) return -2147483647 - 1;
  return static_cast<Fixed>(v);
}

// The view's zoom: a ruler's pixels are the drawing window's.
double ViewZoom() {
  Pipeline* p = ThePipeline();
  const double z = p ? p->view.zoom / 65536.0 : 1.0;
  return z > 0 ? z : 1.0;
}

void Choose(S& s, RulerRecord* ruler) {
  ruler->unitLength = Saturate(static_cast<long double>(UnitLength(ruler->units)) * ViewZoom());
  s.chosenRuler = *ruler;
  s.rulerChosen = true;
}

// The scale of the chosen unit across the clip box of the device context: ticks at every minor
// division (a quarter of the band high), halves of a unit (half) and whole units (the whole band),
// from the box's left edge, on a baseline along its bottom. Divisions closer than 3 pixels are
// left out; a unit closer than 3 pixels gets no ticks at all.
void DrawScale(S& s, HDC dc) {
  RECT box{};
  if (!dc || GetClipBox(dc, &box) == 0 || box.right <= box.left || box.bottom <= box.top) return;
  Pipeline* p = ThePipeline();
  double zoom = p ? std::fabs(p->port.scale[kPortScaleH] / 65536.0) : 1.0;
  DrawUnitScale(s, dc, box, zoom, box.left);
}

// ---- the dash pop-up

// Black pieces of the dash across the middle of the rectangle, one pixel a document unit.
void DrawDashLine(HDC dc, const RECT& r, const DashRecord& d) {
  int y = (r.top + r.bottom) / 2;
  std::vector<dash::Pt> path{{static_cast<double>(r.left + 4), static_cast<double>(y)},
                             {static_cast<double>(r.right - 4), static_cast<double>(y)}};
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  for (const auto& piece : dash::DrawnPieces(path, d, 0, 1.0)) {
    MoveTo(dc, static_cast<int>(std::lround(piece.front().x)), y);
    LineTo(dc, static_cast<int>(std::lround(piece.back().x)), y);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

std::string DashLabel(S& s, const void* record) {
  const auto& d = *static_cast<const DashRecord*>(record);
  int16_t index = 0;
  const DashTable& t = Table(s);
  for (int i = 0; i < kDashTableSize && !index; ++i) {
    if (SameDash(t.dashes[i], d)) index = static_cast<int16_t>(i + 1);
  }
  return index ? "Dash " + std::to_string(index) : DashCount(d) ? "Custom" : "Solid";
}

const TablePopupKind kDashPopup{
    "Dash", kDashTableSize,
    [](HDC dc, const RECT& r, const void* record) { DrawDashLine(dc, r, *static_cast<const DashRecord*>(record)); },
    [](S& s, int chosen, void* record) { *static_cast<DashRecord*>(record) = Table(s).dashes[chosen - 1]; },
    &DashLabel,
};

// ---- the host's palettes

struct HostPaletteKind {
  int16_t id;
  const char* title;
  int16_t cells, columns, rows, width, height;
};
constexpr HostPaletteKind kHostPalettes[] = {
    {260, "Colors", 16, 8, 2, 16, 16},  {261, "Patterns", 16, 8, 2, 16, 16},
    {262, "Pens", 6, 1, 6, 60, 14},     {263, "Dashes", kDashTableSize, 1, kDashTableSize, 90, 14},
    {272, "Brushes", 8, 4, 2, 24, 24},  {273, "Spray Can Nozzle", 20, 5, 4, 24, 24},
};

const HostPaletteKind* KindOf(int id) {
  for (const HostPaletteKind& k : kHostPalettes) {
    if (k.id == id) return &k;
  }
  return nullptr;
}

template <int Id>
intptr_t HostPaletteProc(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam) {
  const HostPaletteKind& k = *KindOf(Id);
  switch (msg) {
    case PM_SETUP: {
      auto* rec = reinterpret_cast<PaletteRecord*>(lParam);
      rec->words[0] = k.id;
      std::strncpy(rec->title, k.title, kPaletteTitleSize - 1);
      return 0;
    }
    case PM_LAYOUT: {
      auto* rec = reinterpret_cast<PaletteRecord*>(lParam);
      const int16_t words[6] = {14, k.cells, k.columns, k.rows, k.width, k.height};
      std::copy(words, words + 6, rec->words);
      return 0;
    }
    case PM_REFRESH:
      InvalidateRect(window, nullptr, TRUE);
      UpdateWindow(window);
      return 0;
    case PM_DOUBLE_CLICK:
      if (Id == 260 && Host::Current()) OpenColorInfoOnDocumentColor(CurrentState(), static_cast<int>(wParam));
      return 0;
    case PM_DRAW_CELL: {
      if (!Host::Current() || !lParam) return 0;
      RECT r;
      std::memcpy(&r, reinterpret_cast<const void*>(lParam), sizeof r);
      HDC dc = GetDC(window);
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
      // The Colors palette shows the document's colours, cell i the colour table's entry i.
      uint32_t color = 0;
      if (Id == 260 && DocumentTableColor(CurrentState(), static_cast<int>(wParam), &color)) {
        RECT inner = r;
        InflateRect(&inner, -1, -1);
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(dc, &inner, brush);
        DeleteObject(brush);
      }
      if (Id == 263) {
        S& s = CurrentState();
        int cell = static_cast<int>(wParam);
        bool ok = false;
        int current = static_cast<int>(ReadValue(s, HV_96, &ok));
        if (current < 1 || current > kDashTableSize) current = 1;
        if (cell >= 1 && cell <= kDashTableSize) {
          DrawDashLine(dc, r, Table(s).dashes[cell - 1]);
          if (cell == current) FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
      }
      ReleaseDC(window, dc);
      return 0;
    }
    default:
      return CurrentState().self->Call(HostDefPaletteProc.kNumber,
                                       {window, msg, static_cast<intptr_t>(wParam), lParam});
  }
}

PaletteProc ProcOf(int id) {
  switch (id) {
    case 260: return &HostPaletteProc<260>;
    case 261: return &HostPaletteProc<261>;
    case 262: return &HostPaletteProc<262>;
    case 263: return &HostPaletteProc<263>;
    case 272: return &HostPaletteProc<272>;
    case 273: return &HostPaletteProc<273>;
    default: return nullptr;
  }
}

bool Printable(uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    uint8_t c = static_cast<uint8_t>(v >> (8 * i));
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

bool SameTitle(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

// ---- what the object store and the values call

bool ObjectDash(S& s, int16_t object, DashRecord* out) {
  auto it = s.objectDashes.find(object);
  if (it == s.objectDashes.end()) return false;
  *out = it->second;
  return true;
}

void CopyObjectDash(S& s, int16_t from, int16_t to) {
  auto it = s.objectDashes.find(from);
  if (it == s.objectDashes.end()) {
    s.objectDashes.erase(to);
    return;
  }
  DashRecord d = it->second;
  s.objectDashes[to] = d;
}

void ForgetObjectDash(S& s, int16_t object) { s.objectDashes.erase(object); }

void ForgetDashes(S& s) {
  s.objectDashes.clear();
  if (s.dashTable) std::memcpy(s.dashTable->dashes, kDefaultDashes, sizeof kDefaultDashes);
}

uint8_t* DashValueStorage(S& s, int selector) {
  switch (selector) {
    case HV_172:
      Table(s);
      return reinterpret_cast<uint8_t*>(&s.dashTablePointer);
    case HV_76: {  // the document's ruler starts in inches
      bool fresh;
      std::vector<uint8_t>& v = Value(s, HV_76, sizeof(RulerRecord), &fresh);
      if (fresh) {
        RulerRecord r = BaseRuler(kUnitInches);
        std::memcpy(v.data(), &r, sizeof r);
      }
      // A document that names its unit (DocumentRecord +1652, the unit length edits show) has
      // its ruler in that unit, so that the units word agrees with what the edits show.
      // A ruler that names the document's unit itself (the ruler settings wrote both) is kept.
      if (const int16_t named = NamedRulerUnit(s); named > 0) {
        int16_t units = 0;
        std::memcpy(&units, v.data(), sizeof units);
        if (units != named && !SameCountedName(v.data() + offsetof(RulerRecord, name), s.Record() + doc::kUnitName)) {
          RulerRecord r = BaseRuler(named);
          std::memcpy(v.data(), &r, sizeof r);
        }
      }
      // The document's ruler keeps its unit's length in points (document units), whatever zoom
      // a record was applied at before it was stored here.
      int16_t units = 0;
      std::memcpy(&units, v.data(), sizeof units);
      const Fixed points = UnitLength(units);
      std::memcpy(v.data() + offsetof(RulerRecord, unitLength), &points, sizeof points);
      return v.data();
    }
    case HV_276: {
      bool fresh;
      std::vector<uint8_t>& v = Value(s, HV_276, kRulerUnitCount * sizeof(RulerRecord), &fresh);
      for (int u = 1; fresh && u <= kRulerUnitCount; ++u) {
        RulerRecord r = BaseRuler(static_cast<int16_t>(u));
        std::memcpy(v.data() + (u - 1) * sizeof r, &r, sizeof r);
      }
      return v.data();
    }
    default:
      return nullptr;
  }
}

// The scale of the chosen unit across `box`: ticks at every minor division (a quarter of the band
// high), halves of a unit (half) and whole units (the whole band), counted from `zeroX` both ways,
// on a baseline along its bottom. Divisions closer than 3 pixels are left out; a unit closer than
// 3 pixels gets no ticks at all.
void DrawScaleTicks(HDC dc, const RECT& box, double unit, int minorDivisions, double zero, bool vertical) {
  if (!dc || box.right <= box.left || box.bottom <= box.top) return;
  int minor = std::clamp<int>(minorDivisions, 1, 32);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  int oldRop = SetROP2(dc, R2_COPYPEN);
  // Along x the ticks stand on the bottom edge; along y they reach left from the right edge.
  const int height = vertical ? box.right - box.left : box.bottom - box.top;
  const int base = vertical ? box.right - 1 : box.bottom - 1;
  const int from = vertical ? box.top : box.left, to = vertical ? box.bottom : box.right;
  auto line = [&](int along, int a, int b) {
    if (vertical) {
      MoveTo(dc, a, along);
      LineTo(dc, b, along);
    } else {
      MoveTo(dc, along, a);
      LineTo(dc, along, b);
    }
  };
  if (vertical) {
    MoveTo(dc, base, box.top);
    LineTo(dc, base, box.bottom);
  } else {
    MoveTo(dc, box.left, base);
    LineTo(dc, box.right, base);
  }
  if (unit >= 3) {
    double step = unit / minor >= 3 ? unit / minor : unit;
    int perUnit = static_cast<int>(std::lround(unit / step));
    long first = static_cast<long>(std::ceil((from - zero) / step));
    for (long k = first;; ++k) {
      double x = zero + k * step;
      if (x >= to || k - first > 32767) break;
      int tick = height / 4;
      long m = ((k % perUnit) + perUnit) % perUnit;
      if (m == 0) {
        tick = height;
      } else if (perUnit > 2 && (perUnit & (perUnit - 1)) == 0) {
        // Powers of two: each halving level a step longer (an eighth, a quarter, a half).
        int levels = 0, zeros = 0;
        for (long n = perUnit; n > 1; n >>= 1) ++levels;
        for (long n = m; (n & 1) == 0; n >>= 1) ++zeros;
        tick = height * (zeros + 1) / (levels + 1);
      } else if (perUnit % 2 == 0 && m % (perUnit / 2) == 0) {
        tick = height / 2;
      }
      line(static_cast<int>(std::lround(x)), base, base - tick);
    }
  }
  SetROP2(dc, oldRop);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void DrawUnitScale(S& s, HDC dc, const RECT& box, double zoom, int zeroX) {
  DrawScaleTicks(dc, box, ChosenUnitLength(s) / 65536.0 * zoom, Chosen(s).minorDivisions, zeroX, false);
}

bool SameCountedName(const uint8_t* a, const uint8_t* b) {
  const uint8_t n = std::min<uint8_t>(a[0], 19);
  return n == std::min<uint8_t>(b[0], 19) && std::memcmp(a + 1, b + 1, n) == 0;
}

Fixed RulerUnitLength(int16_t units) { return UnitLength(units); }
RulerRecord BaseRulerOf(int16_t units) { return BaseRuler(units); }
void WriteCountedName(uint8_t* out, size_t size, const char* name) { CountedName(out, size, name); }
RulerRecord RulerInForce(S& s) { return Chosen(s); }

Fixed DocumentToUnit(S& s, Fixed length) { return Saturate(static_cast<long double>(length) * 65536.0L / ChosenUnitLength(s)); }
Fixed UnitToDocument(S& s, Fixed value) { return Saturate(static_cast<long double>(value) * ChosenUnitLength(s) / 65536.0L); }

void BindDashes() {
  // ---- object dashes
  Bind<HostObjectHasDash>([](S& s, int16_t object) -> int16_t {
    DashRecord d;
    return ObjectDash(s, object, &d) ? 1 : 0;
  });
  Bind<HostGetObjectDash>([](S& s, int16_t object, DashRecord* dash) {
    if (!dash) {
      s.Fail(HostGetObjectDash.kNumber, "null dash record");
      return;
    }
    DashRecord d{};
    ObjectDash(s, object, &d);
    *dash = d;
  });
  Bind<HostSetObjectDash>([](S& s, int16_t object, const DashRecord* dash) {
    if (!dash) {
      s.Fail(HostSetObjectDash.kNumber, "null dash record");
      return;
    }
    SetDash(s, object, Clamped(dash), 0);
  });
  Bind<HostQueryObject731>([](S& s, int16_t object) -> int16_t { return CarriesPen(s, object) ? 1 : 0; });
  Bind<HostGetDashIndex>([](S& s, const DashRecord* dash) -> int16_t {
    if (!dash) {
      s.Fail(HostGetDashIndex.kNumber, "null dash record");
      return 0;
    }
    const DashTable& t = Table(s);
    for (int i = 0; i < kDashTableSize; ++i) {
      if (SameDash(t.dashes[i], *dash)) return static_cast<int16_t>(i + 1);
    }
    return 0;
  });
  Bind<HostBindDashPopup>([](S& s, HostWinHandle dialog, int16_t button, int16_t label, DashRecord* dash) {
    if (!BindTablePopup(kDashPopup, dialog, button, label, dash)) {
      s.Fail(HostBindDashPopup.kNumber, "no button " + std::to_string(button) + " or no dash record");
    }
  });
  Bind<HostSetStatusMode>([](S& s, int16_t mode) {
    s.statusModes.push_back(mode);
    ApplyArrowStatus(s, mode);  // acts before it returns
  });

  // ---- units
  Bind<HostRulerOp427>([](S& s, RulerRecord* ruler, int16_t zero) {
    if (!ruler) {
      s.Fail(HostRulerOp427.kNumber, "null ruler record");
      return;
    }
    Choose(s, ruler);
  });
  Bind<HostApplyRuler>([](S& s, RulerRecord* ruler, int16_t document) {
    if (!ruler) {
      s.Fail(HostApplyRuler.kNumber, "null ruler record");
      return;
    }
    Choose(s, ruler);
    // The major division in pixels at the view's zoom; the document record carries it too (+10)
    // with its whole units (+88), which the ruler settings' preview fits by.
    const Fixed major = Saturate(static_cast<long double>(ruler->majorDivision) * ruler->unitLength / 65536.0L);
    WriteValue(s, HV_RULER_149, major);
    if (!s.document.empty()) {
      DocSet<Fixed>(s.Record(), doc::kRulerPixelLength, major);
      DocSet<int16_t>(s.Record(), doc::kRulerWord88, static_cast<int16_t>(std::clamp(ruler->majorDivision >> 16, 0, 32767)));
    }
  });
  Bind<HostUnitToDocument>([](S& s, Fixed value) -> Fixed { return UnitToDocument(s, value); });
  Bind<HostDashOp428>([](S& s, Fixed length) -> Fixed { return DocumentToUnit(s, length); });
  Bind<HostSetDrawPen>([](S& s, int16_t mode) {
    if (mode != 3) {
      s.Fail(HostSetDrawPen.kNumber, "mode " + std::to_string(mode) + " is not provided by the host");
      return;
    }
    Pipeline* p = ThePipeline();
    if (p) DrawScale(s, p->port.dc);
  });

  // ---- palettes
  Bind<HostFindPaletteWindow>([](S& s, intptr_t key) -> HostWinHandle {
    std::vector<PaletteInfo> palettes = Palettes(*s.self);
    if (key >= 0 && key <= 0xFFFF) {
      for (const PaletteInfo& p : palettes) {
        if (p.id == key) return p.window;
      }
      return 0;
    }
    if (key > 0 && key <= 0xFFFFFFFFLL && Printable(static_cast<uint32_t>(key))) {
      int tool = s.self->FindTool(static_cast<uint32_t>(key));
      for (const PaletteInfo& p : palettes) {
        if (tool >= 0 && p.tool == tool) return p.window;
      }
      return 0;
    }
    const char* title = reinterpret_cast<const char*>(key);
    for (const PaletteInfo& p : palettes) {
      if (SameTitle(p.title, title)) return p.window;
    }
    return 0;
  });
  Bind<HostPaletteRefresh>([](S& s, HostWinHandle palette) {
    if (!palette) return;
    for (const PaletteInfo& p : Palettes(*s.self)) {
      if (p.window != palette) continue;
      ++s.paletteRefreshes[p.id];
      SendMessage(palette, PM_REFRESH, 0, 0);
      return;
    }
  });
}

// ---- test and script API (hostapp/dash.h)

std::vector<uint8_t> DashTableBytes(Host& host) {
  S& s = CurrentState();
  const DashTable& t = Table(s);
  const auto* b = reinterpret_cast<const uint8_t*>(&t);
  return std::vector<uint8_t>(b, b + sizeof t);
}

bool ObjectDashOf(Host& host, ObjectNumber object, DashRecord* out) { return ObjectDash(CurrentState(), object, out); }

std::vector<int16_t> StatusModes(Host& host) { return CurrentState().statusModes; }

int PaletteRefreshes(Host& host, int id) {
  auto it = CurrentState().paletteRefreshes.find(id);
  return it == CurrentState().paletteRefreshes.end() ? 0 : it->second;
}

int HostPaletteId(const std::string& word) {
  for (const HostPaletteKind& k : kHostPalettes) {
    if (SameTitle(word, k.title) || word == std::to_string(k.id)) return k.id;
  }
  return 0;
}

uint16_t OpenHostPalette(Host& host, int id, std::string* error) {
  PaletteProc proc = ProcOf(id);
  if (!proc) {
    if (error) *error = "the host has no palette " + std::to_string(id);
    return 0;
  }
  intptr_t w = host.Call(HostRegisterPaletteProc.kNumber, {reinterpret_cast<intptr_t>(proc), id, 0, 0});
  if (!w && error) *error = "the palette could not be made";
  return static_cast<uint16_t>(w);
}

}  // namespace hostapp
