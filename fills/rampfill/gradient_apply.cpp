#include "gradient_apply.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "fill_objects.h"
#include "gradient_objects.h"
#include "host/object.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace rampfill {
namespace {

constexpr int kMaxDepth = 64;
constexpr int16_t kHadGradient = -1;
constexpr int16_t kPickCursor = 6, kLineCursor = 2;
constexpr uint32_t kLabelRop = 0x00990066;  // drawn twice, the screen is as it was
constexpr int kLabelOffset = 10;
constexpr uint16_t kDefaultFill = 20;

std::string g_label = "Pick Center";

// The fill patterns of the undo step's objects, beside its block: an apply gives a shape without a
// fill pattern 20, which its Undo takes back (and the redo gives again).
std::vector<std::pair<int16_t, uint8_t>> g_undoPatterns;

std::vector<std::pair<int16_t, uint8_t>> PatternsOf(const std::vector<int16_t>& objects) {
  std::vector<std::pair<int16_t, uint8_t>> out;
  for (int16_t o : objects) {
    if (const ObjectHeader* h = HostGetObjectHeader(o)) out.emplace_back(o, h->fillPattern);
  }
  return out;
}

void SetPatterns(const std::vector<std::pair<int16_t, uint8_t>>& patterns) {
  for (auto [o, pattern] : patterns) {
    if (ObjectHeader* h = HostGetObjectHeader(o)) h->fillPattern = pattern;
  }
}

HostHandle UndoHandle() { return static_cast<HostHandle>(HostGetValueLong(HV_345)); }

void SetUndoHandle(HostHandle h) {
  if (HostHandle old = UndoHandle(); old && old != h) HostFreeHandle(old);
  HostSetValueLong(HV_345, static_cast<intptr_t>(h));
}

// A block of the elements; 0 without memory.
HostHandle MakeBlock(const std::vector<GradientRecord>& elements) {
  const auto size = static_cast<int32_t>(elements.size() * sizeof(GradientRecord));
  HostHandle h = HostAllocHandle(size, kHandleZeroed);
  if (!h || HostMemError() != 0) {
    if (h) HostFreeHandle(h);
    return 0;
  }
  if (size) std::memcpy(HostLockHandle(h), elements.data(), static_cast<size_t>(size));
  return h;
}

// What `object` has now, as an undo element.
GradientRecord StateOf(int16_t object) {
  GradientRecord r{};
  if (int16_t g = GradientFillOf(object)) {
    if (std::optional<GradientRecord> had = FillRecord(g)) {
      r = *had;
      r.undoHadGradient = kHadGradient;
    }
  }
  r.undoObject = object;
  if (r.undoHadGradient != kHadGradient) r.undoHadGradient = 0;
  return r;
}

class Walk {
 public:
  std::vector<int16_t> Run() {
    if (HostGetValueShort(HV_SELECTION_LIST) != -1) Members(1, 0);
    return out_;
  }

 private:
  void Members(int16_t list, int depth) {
    int16_t count = HostGetListItem(list, kListCount);
    for (int16_t i = 0; i < count; ++i) {
      int16_t m = HostGetListItem(list, i);
      if (m < 3 || HostIsObjectLocked(m) != 0) continue;
      const ObjectHeader* h = HostGetObjectHeader(m);
      if (!h) continue;
      if (int16_t path = fills::CompoundPath(m)) {
        Object(path, depth + 1);
        continue;
      }
      if (h->kind == OBJ_GROUP) {
        if (depth < kMaxDepth && seen_.insert(m).second) Members(m, depth + 1);
        continue;
      }
      Object(m, depth);
    }
  }
  // The carried object first, its own carried object before it.
  void Object(int16_t o, int depth) {
    if (depth > kMaxDepth || !seen_.insert(o).second) return;
    const ObjectHeader* h = HostGetObjectHeader(o);
    if (!h) return;
    if (int16_t carried = h->attachedObject; carried > 2 && HostIsObjectLocked(carried) == 0) Object(carried, depth + 1);
    out_.push_back(o);
  }

  std::set<int16_t> seen_;
  std::vector<int16_t> out_;
};

HWND PickWindow() {
  HWND draw = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
  HWND child = draw ? GetDlgItem(draw, 1) : 0;
  return child ? child : draw;
}

POINT Mouse() {
  int16_t p[2] = {0, 0};
  HostGetMousePoint(p);
  return POINT{p[0], p[1]};
}

// The label beside the mouse, drawn through a memory bitmap of its extent: twice in the same
// place leaves the screen as it was.
class Label {
 public:
  explicit Label(HDC dc) : dc_(dc) {
    std::string text = g_label.substr(0, 30);
    mem_ = CreateCompatibleDC(dc);
    SIZE extent{};
    GetTextExtentPoint(mem_, text.c_str(), static_cast<int>(text.size()), &extent);
    w_ = std::max<int>(extent.cx, 1);
    h_ = std::max<int>(extent.cy, 1);
    bitmap_ = CreateCompatibleBitmap(dc, w_, h_);
    old_ = SelectObject(mem_, bitmap_);
    RECT all{0, 0, static_cast<int16_t>(w_), static_cast<int16_t>(h_)};
    FillRect(mem_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(mem_, TRANSPARENT);
    TextOut(mem_, 0, 0, text.c_str(), static_cast<int>(text.size()));
  }
  ~Label() {
    SelectObject(mem_, old_);
    DeleteObject(bitmap_);
    DeleteDC(mem_);
  }
  void Draw(POINT at) { BitBlt(dc_, at.x + kLabelOffset, at.y + kLabelOffset, w_, h_, mem_, 0, 0, kLabelRop); }

 private:
  HDC dc_;
  HDC mem_ = 0;
  HBITMAP bitmap_ = 0;
  HGDIOBJ old_ = 0;
  int w_ = 1, h_ = 1;
};

// The centre the user picks: the label follows the mouse while the button is down.
POINT PickCentre() {
  HostDrawSelection(0);
  HWND window = PickWindow();
  SetCapture(window);
  HDC dc = GetDC(window);
  POINT at = Mouse();
  {
    Label label(dc);
    label.Draw(at);
    HostSetCursor(kPickCursor);
    while (HostIsMouseDown() != 0) {
      POINT now = Mouse();
      if (now.x == at.x && now.y == at.y) continue;
      label.Draw(at);
      at = now;
      label.Draw(at);
    }
    label.Draw(at);
  }
  while (HostIsMouseDown() != 0) {
  }
  ReleaseDC(window, dc);
  ReleaseCapture();
  return at;
}

// The direction line dragged from the centre.
POINT DragDirection(POINT from) {
  HostDrawSelection(1);
  HWND window = PickWindow();
  SetCapture(window);
  HostSetCursor(kLineCursor);
  HDC dc = GetDC(window);
  int old = SetROP2(dc, R2_NOT);
  auto line = [&](POINT to) {
    MoveToEx(dc, from.x, from.y, nullptr);
    LineTo(dc, to.x, to.y);
  };
  POINT to = Mouse();
  line(to);
  while (HostIsMouseDown() != 0) {
    POINT now = Mouse();
    if (now.x == to.x && now.y == to.y) continue;
    line(to);
    to = now;
    line(to);
  }
  line(to);
  SetROP2(dc, old);
  ReleaseDC(window, dc);
  ReleaseCapture();
  return to;
}

int16_t IntegerPart(Fixed f) { return static_cast<int16_t>(std::clamp<int32_t>(f >> 16, -32768, 32767)); }

void ToDocument(POINT p, int16_t* x, int16_t* y) {
  LongPt d{};
  HostWindowToDocPoint(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y), &d);
  *x = IntegerPart(d.h);
  *y = IntegerPart(d.v);
}

int16_t Shift(int16_t v, int32_t by) { return static_cast<int16_t>(std::clamp<int32_t>(v + by, -32768, 32767)); }

void BumpChangeCounter() { HostSetValueShort(HV_58, static_cast<int16_t>(HostGetValueShort(HV_58) + 2)); }

// Every element's object given back the gradient it records (a fill made, removed, or its
// record copied over the fill's data).
void Restore(const std::vector<GradientRecord>& elements) {
  for (const GradientRecord& e : elements) {
    const int16_t o = e.undoObject;
    if (!HostGetObjectHeader(o) || fills::IsFillObjectOf(o, kSignature)) continue;
    const int16_t g = GradientFillOf(o);
    const bool had = e.undoHadGradient == kHadGradient;
    if (!g && had) {
      int16_t fill = SetUpFillObject(o);
      if (fill >= 3) WriteFillRecord(fill, o, e);
    } else if (g && !had) {
      InvalidateObjectArea(o);
      RemoveGradient(o);
    } else if (g && had) {
      if (FillRecord(g)) {
        std::memcpy(HostGetObjectData(g), &e, sizeof e);
      } else {
        HostSetObjectData(g, &e, sizeof e);
      }
    }
    InvalidateObjectArea(o);
  }
}

}  // namespace

Kept& KeptState() {
  static Kept kept;
  return kept;
}

void SetPickLabel(const char* text) { g_label = text ? text : ""; }

std::vector<GradientRecord> UndoElements() {
  std::vector<GradientRecord> out;
  HostHandle h = UndoHandle();
  if (!h) return out;
  const int32_t size = HostGetHandleSize(h);
  const auto* bytes = static_cast<const uint8_t*>(HostLockHandle(h));
  if (!bytes || size < static_cast<int32_t>(sizeof(GradientRecord))) return out;
  out.resize(static_cast<size_t>(size) / sizeof(GradientRecord));
  std::memcpy(out.data(), bytes, out.size() * sizeof(GradientRecord));
  return out;
}

std::vector<int16_t> SelectionObjects() { return Walk().Run(); }

void ApplyToSelection(const GradientRecord* record, int16_t flag) {
  const int16_t selection = HostGetValueShort(HV_SELECTION_LIST);
  const std::vector<int16_t> objects = SelectionObjects();
  std::vector<GradientRecord> undo;
  for (int16_t o : objects) undo.push_back(StateOf(o));
  // The step is begun only with its block in hand: without it the gradient would go on with an
  // Undo that changes nothing, so nothing is applied (and the host tells the user).
  const HostHandle block = MakeBlock(undo);
  if (!block && !undo.empty()) return;
  HostBeginToolUndo(kSignature);
  SetUndoHandle(block);
  g_undoPatterns = PatternsOf(objects);
  bool changed = false;
  for (int16_t o : objects) {
    if (!GradientFillOf(o) || fills::IsFillObjectOf(o, kSignature)) continue;
    InvalidateObjectArea(o);
    RemoveGradient(o);
    changed = true;
  }
  auto finish = [&] {
    if (changed) BumpChangeCounter();
  };
  if (!record) return finish();
  LoadRecord(*record, &Current());
  const bool any = std::any_of(objects.begin(), objects.end(), [](int16_t o) { return GradientFillable(o); });
  if (!any || (flag == 0 && selection == -1)) return finish();

  GradientRecord r = *record;
  r.reserved112 = 0;
  r.undoObject = 0;
  r.undoHadGradient = 0;
  RECT window{};
  HostGetObjectWindowRect(1, &window);
  POINT centre{static_cast<int16_t>((window.left + window.right) / 2), static_cast<int16_t>((window.top + window.bottom) / 2)};
  if (r.centre == kMousePoint) centre = PickCentre();
  ToDocument(centre, &r.centreX, &r.centreY);
  if (r.method == kDirectional) {
    LongPt c{static_cast<Fixed>(r.centreY) << 16, static_cast<Fixed>(r.centreX) << 16};
    const auto packed = static_cast<uint32_t>(HostDocToWindowPoint(&c));
    POINT start{static_cast<int16_t>(packed & 0xFFFF), static_cast<int16_t>(packed >> 16)};
    ToDocument(DragDirection(start), &r.directionX, &r.directionY);
  }
  LongRect sb{};
  HostGetObjectBounds(&sb, 1);
  const int32_t selLeft = sb.left >> 16, selTop = sb.top >> 16;
  r.centreX = Shift(r.centreX, -selLeft);
  r.centreY = Shift(r.centreY, -selTop);
  r.directionX = Shift(r.directionX, -selLeft);
  r.directionY = Shift(r.directionY, -selTop);

  bool failed = false;
  for (int16_t o : objects) {
    if (!GradientFillable(o)) continue;
    ObjectHeader* h = HostGetObjectHeader(o);
    int16_t fill = GradientFillOf(o);
    // A carried object's chain word names its carrier: it has no chain to take a fill.
    if (!fill && h->attachedTo != 0 && fills::ChainOf(o).empty()) continue;
    if (h->fillPattern == 0) h->fillPattern = kDefaultFill;
    if (!fill) fill = SetUpFillObject(o);
    if (fill < 3) {
      failed = true;
      break;
    }
    LongRect ob{};
    HostGetObjectBounds(&ob, o);
    const int32_t dx = selLeft - (ob.left >> 16), dy = selTop - (ob.top >> 16);
    GradientRecord mine = r;
    mine.centreX = Shift(r.centreX, dx);
    mine.centreY = Shift(r.centreY, dy);
    mine.directionX = Shift(r.directionX, dx);
    mine.directionY = Shift(r.directionY, dy);
    if (!WriteFillRecord(fill, o, mine)) {
      failed = true;
      break;
    }
    InvalidateObjectArea(o);
    changed = true;
  }
  if (failed) {
    // A fill that cannot be made or given its data undoes the whole apply: a gradient on some
    // of the objects only is no command the user gave. The step is forgotten and the host tells
    // the user that memory ran out.
    Restore(undo);
    SetPatterns(g_undoPatterns);
    ForgetGradientUndo();
    return;
  }
  BumpChangeCounter();
}

void UndoGradients() {
  const std::vector<GradientRecord> elements = UndoElements();
  if (elements.empty()) return;  // nothing recorded: nothing changes
  std::vector<GradientRecord> redo;
  std::vector<int16_t> objects;
  for (const GradientRecord& e : elements) {
    if (!HostGetObjectHeader(e.undoObject)) continue;
    redo.push_back(StateOf(e.undoObject));
    objects.push_back(e.undoObject);
  }
  const std::vector<std::pair<int16_t, uint8_t>> patterns = PatternsOf(objects);
  Restore(elements);
  SetPatterns(g_undoPatterns);
  // Beginning the step makes the host forget the one it had, ours: the old data go then. Without
  // memory for the redo data the step is left with no elements.
  HostBeginToolUndo(kSignature);
  if (HostHandle block = MakeBlock(redo)) {
    SetUndoHandle(block);
    g_undoPatterns = patterns;
  } else {
    ForgetGradientUndo();
  }
  BumpChangeCounter();
}

void ForgetGradientUndo() {
  if (HostHandle h = UndoHandle()) HostFreeHandle(h);
  HostSetValueLong(HV_345, 0);
  g_undoPatterns.clear();
}

}  // namespace rampfill
