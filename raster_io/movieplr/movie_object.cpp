// Movie objects: their data block, their creation from a chosen movie file, the bar included in
// their bounds, and their picture: the movie's still with a picture of the controller bar under
// it, or with a grow box.
//
// The data block comes from documents: it is used only when it holds the whole record, and its
// path only when it ends within its field; otherwise the movie cannot be opened and only the
// bar or the grow box is drawn.
#include <algorithm>
#include <cstring>
#include <string>

#include "host/object.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"
#include "movieplr.h"

namespace movieplr {
namespace {

constexpr Fixed kOne = 0x10000;

HostProc* Procs() { return reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS)); }

// Edges are summed in 64 bits and clamped here, so bounds near the limits of Fixed stop at the
// limit instead of wrapping round.
Fixed Saturated(int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

uint16_t PortDc() {
  auto* port = reinterpret_cast<const uint8_t*>(HostGetValueLong(HV_PORT));
  // Stays 0 when there is no port, and DrawMovieObject then returns before it draws.
  uint16_t dc = 0;
  if (port) std::memcpy(&dc, port + offsetof(PortRecord, dc), sizeof dc);
  return dc;
}

std::string Text(int id) {
  char text[256] = {};
  LoadString(State().instance, static_cast<UINT>(id), text, sizeof text);
  return text;
}

// The object's record as far as the block holds it: whole (and so written back), or the
// values of a new object.
struct Loaded {
  MovieObjectData data{};
  bool whole = false;    // the block holds the record
  bool pathOk = false;   // and its path ends within the field
};

Loaded Load(int16_t object) {
  Loaded l;
  // Set before the early return, so an object whose block is missing or too short still counts as
  // one with its bar shown.
  l.data.controllerState = 1;
  const auto* bytes = static_cast<const uint8_t*>(HostGetObjectData(object));
  if (!bytes || HostGetObjectDataSize(object) < static_cast<int32_t>(sizeof(MovieObjectData))) return l;
  std::memcpy(&l.data, bytes, sizeof l.data);
  l.whole = true;
  // An empty path fails too, so ReadData refuses such a record although the block is whole.
  l.pathOk = std::memchr(l.data.path, 0, sizeof l.data.path) != nullptr && l.data.path[0] != 0;
  return l;
}

// Keeps in `old` just the object that was selected first. A caller can select several pens in turn
// and still put the DC's own one back at the end; `old` must start at 0.
void Select(HDC dc, HGDIOBJ object, HGDIOBJ* old) {
  HGDIOBJ was = SelectObject(dc, object);
  if (!*old) *old = was;
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

void PutBitmap(HDC dc, int x, int y, int16_t id) {
  HostDrawBitmapResource(dc, static_cast<int16_t>(x), static_cast<int16_t>(y), State().instance, id, SRCCOPY);
}

}  // namespace

bool ReadData(int16_t object, MovieObjectData* out) {
  const Loaded l = Load(object);
  if (!l.whole || !l.pathOk) return false;
  *out = l.data;
  return true;
}

// Overwrites the block in place and never resizes it: a block shorter than the record is refused
// and left as it was.
bool WriteData(int16_t object, const MovieObjectData& data) {
  auto* bytes = static_cast<uint8_t*>(HostGetObjectData(object));
  if (!bytes || HostGetObjectDataSize(object) < static_cast<int32_t>(sizeof data)) return false;
  std::memcpy(bytes, &data, sizeof data);
  return true;
}

bool HasBar(const RECT& r) { return r.right - r.left >= kBarMinimum && r.bottom - r.top >= kBarMinimum; }

RECT WindowRectOf(const LongRect& bounds) {
  RECT r{};
  HostDocRectToWindow(&bounds, &r);
  return r;
}

// Leaves `*movie` null on every failure, so the caller owes a DisposeMovie only after a 0. The
// file is closed as soon as the movie is made, and a failed close gives the movie up as well.
int16_t OpenMovie(const char* path, quicktime::Movie* movie) {
  const QuickTime& qt = State().qt;
  *movie = nullptr;
  int16_t file = 0;
  if (!path || qt.OpenMovieFile(path, &file, 0) != quicktime::kNoErr) return 3;
  if (qt.NewMovieFromFile(movie, file, nullptr, nullptr, quicktime::kNewMovieActive, nullptr) != quicktime::kNoErr) {
    *movie = nullptr;
    qt.CloseMovieFile(file);
    return 4;
  }
  if (qt.CloseMovieFile(file) != quicktime::kNoErr) {
    qt.DisposeMovie(*movie);
    *movie = nullptr;
    return 7;
  }
  return 0;
}

void CreateMovieObject(int16_t object) {
  const QuickTime& qt = State().qt;
  bool made = false;
  char name[kNameBuffer] = {};
  // The buffer starts zeroed and its last byte is not written, so the name stays terminated.
  std::strncpy(name, Text(201).c_str(), sizeof name - 1);
  const std::string filter = Text(200);
  uint8_t reply[32] = {};
  if (HostFileDialog(GetActiveWindow(), name, filter.c_str(), 3, reply) != -1) {
    quicktime::Movie movie = nullptr;
    // 143 characters and their NUL fill the field exactly; 144 are refused.
    if (strnlen(name, sizeof name) >= static_cast<size_t>(kPathBytes)) {
      // The stored record holds 143 bytes of path: a longer one would be cut, and the object
      // would name another file.
      const std::string why = "The movie's path is longer than " + std::to_string(kPathBytes - 1) +
                              " characters, which is all a movie object can keep. Move the movie to a folder with a shorter path.";
      MessageBox(GetActiveWindow(), why.c_str(), Text(1).c_str(), MB_OK | MB_ICONEXCLAMATION);
    } else if (OpenMovie(name, &movie) == 0) {
      RECT box{};
      qt.GetMovieBox(movie, &box);
      MovieObjectData data{};
      std::memcpy(data.path, name, std::strlen(name) + 1);
      data.barHeight = 0;
      data.controllerState = 1;
      data.movieTime = 0;
      data.volume = qt.GetMovieVolume(movie);
      // When the host refuses the data, `made` stays false: the movie is still disposed of below,
      // and then the object too.
      if (HostSetObjectData(object, &data, sizeof data) >= 0) {
        made = true;
        LongRect bounds{};
        HostGetObjectBounds(&bounds, object);
        const RECT placed = WindowRectOf(bounds);
        // Both sides must be under 10 pixels: a drag of 4 by 2 takes the movie's size, one of 100
        // by 5 keeps its own.
        if (placed.right - placed.left < kSmallPlacement && placed.bottom - placed.top < kSmallPlacement) {
          // The movie's own size at 100 %, whatever the view.
          using GetScaleProc = void (*)(Fixed*, Fixed*);
          using SetScaleProc = void (*)(Fixed, Fixed);
          HostProc* procs = Procs();
          Fixed h = kOne, v = kOne;
          if (procs) ProcSlot<GetScaleProc>(procs, 28)(&h, &v);
          // The scale is one for the length of a single conversion and is then put back. Without
          // this a 40 by 30 movie placed at view 2 would come out as 20 by 15 units.
          if (procs) ProcSlot<SetScaleProc>(procs, 27)(kOne, kOne);
          LongRect size{};
          HostWindowRectToDoc(&box, &size);
          if (procs) ProcSlot<SetScaleProc>(procs, 27)(h, v);
          // The top left corner stays where the user placed it; the converted box gives its width
          // and height and nothing of its position.
          const LongRect sized{bounds.top, bounds.left, Saturated(int64_t{bounds.top} + size.bottom - size.top),
                               Saturated(int64_t{bounds.left} + size.right - size.left)};
          HostSetObjectBounds(&sized, object);
        }
        if (ObjectHeader* h = HostGetObjectHeader(object)) {
          h->kind = OBJ_TOOL;
          h->owner = kSignature;
          h->penPattern = 0;
          h->fillPattern = 3;
          h->penWidth = 0;
          h->penHeight = 0;
          h->penWidthFraction = 1;
          h->penHeightFraction = 1;
        }
      }
      qt.DisposeMovie(movie);
    }
  }
  if (!made) HostDisposeObject(object);
  // Added on every path, also after a cancelled dialog or a refused movie.
  HostSetValueShort(HV_58, static_cast<int16_t>(HostGetValueShort(HV_58) + 2));
}

// Brings the bounds and the stored bar height in line with the controller state and the current
// view, and answers whether the bar is to be drawn. With `given` null it works on the object's own
// bounds; otherwise the caller's rectangle is changed too.
bool AdjustMovieBounds(int16_t object, LongRect* given) {
  Loaded l = Load(object);
  LongRect own{};
  LongRect* b = given;
  if (!b) {
    HostGetObjectBounds(&own, object);
    b = &own;
  }
  bool shown = false;
  if (l.data.controllerState == 1) {
    const Fixed bar = HostPixelsToDocV(kBar);
    // The old bar comes off before the new one goes on, so repeated draws do not make the object
    // grow. A bar stored as 9 units at view 2 becomes 18 at view 1: the bottom moves down by 9,
    // and at the next draw by 0.
    b->bottom = Saturated(int64_t{b->bottom} - l.data.barHeight + bar);
    // Tested with the bar already included: a movie 20 pixels high reaches 38 and gets its bar,
    // one of 10 reaches 28 and has it taken off again.
    if (HasBar(WindowRectOf(*b))) {
      l.data.barHeight = bar;
      shown = true;
    } else {
      l.data.barHeight = 0;
      b->bottom = Saturated(int64_t{b->bottom} - bar);
    }
  } else {
    // Hidden and already without a bar: neither the record nor the bounds are written.
    if (l.data.barHeight == 0) return false;
    b->bottom = Saturated(int64_t{b->bottom} - l.data.barHeight);
    l.data.barHeight = 0;
  }
  if (l.whole) WriteData(object, l.data);
  HostSetObjectBounds(b, object);
  return shown;
}

void DrawFramedBitmap(HDC dc, const RECT& r, int16_t id) {
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  PutBitmap(dc, r.left + 1, r.top + 1, id);
}

void DrawGrowBox(HDC dc, const RECT& r) {
  if (!HasBar(r)) return;
  // In a rectangle from 0,0 to 200,60 the box runs from 182,42 to 200,60, and its bitmap lands at
  // 183,43 inside the frame.
  const RECT box{static_cast<int16_t>(r.right - kBar), static_cast<int16_t>(r.bottom - kBar), r.right, r.bottom};
  DrawFramedBitmap(dc, box, kSize);
}

void DrawControllerBar(HDC dc, const RECT& r, int barPixels) {
  if (!HasBar(r)) return;
  const RECT bar{r.left, static_cast<int16_t>(r.bottom - barPixels), r.right, r.bottom};
  HGDIOBJ oldBrush = 0, oldPen = 0;
  HGDIOBJ face = static_cast<HGDIOBJ>(HostGetValueShort(HV_277));
  Select(dc, face ? face : GetStockObject(LTGRAY_BRUSH), &oldBrush);
  Select(dc, GetStockObject(BLACK_PEN), &oldPen);
  // Below 120 pixels of width the slot is the whole bar; the buttons narrow it further down.
  RECT slot = bar;
  if (bar.right - bar.left >= kFullBar) {
    FrameRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // For a bar from 0 to 200 the bitmaps stand at x 1, 18, 149, 166 and 183, the dividing lines
    // at 17, 165 and 182, and the slot runs from 34 to 149. Changing one offset means changing its
    // neighbours.
    const int x = bar.left + 1, y = bar.top + 1;
    PutBitmap(dc, x, y, kPlay);
    Line(dc, x + 16, bar.top, x + 16, bar.bottom);
    PutBitmap(dc, x + 17, y, kStepBack);
    Line(dc, bar.right - 18, bar.top, bar.right - 18, bar.bottom);
    PutBitmap(dc, bar.right - 17, y, kSize);
    Line(dc, bar.right - 35, bar.top, bar.right - 35, bar.bottom);
    PutBitmap(dc, bar.right - 34, y, kVolume);
    PutBitmap(dc, bar.right - 51, y, kStepForward);
    slot.left = static_cast<int16_t>(bar.left + 34);
    slot.right = static_cast<int16_t>(bar.right - 51);
  }
  Rectangle(dc, slot.left, slot.top, slot.right, slot.bottom);
  // A white line along the left and top and a shadow along the bottom and right give the slot its
  // raised edge.
  Select(dc, GetStockObject(WHITE_PEN), &oldPen);
  MoveToEx(dc, slot.left + 1, slot.bottom - 3, nullptr);
  LineTo(dc, slot.left + 1, slot.top + 1);
  LineTo(dc, slot.right - 2, slot.top + 1);
  HGDIOBJ shadow = static_cast<HGDIOBJ>(HostGetValueShort(HV_281));
  Select(dc, shadow ? shadow : GetStockObject(BLACK_PEN), &oldPen);
  MoveToEx(dc, slot.left + 2, slot.bottom - 2, nullptr);
  LineTo(dc, slot.right - 2, slot.bottom - 2);
  LineTo(dc, slot.right - 2, slot.top + 1);
  // The DC gets its first pen and brush back. The ones used here are stock objects or the host's,
  // so none is deleted.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}

void DrawMovieObject(int16_t object, const LongRect& requested) {
  // In this mode the plain filled rectangle stands for the object; no movie is opened and the
  // bounds are not adjusted.
  if (HostGetValueShort(HV_1) != 0) {
    if (HostProc* procs = Procs()) DrawProc<DP_RECT>(procs)(kDrawFill, &requested);
    return;
  }
  LongRect bounds = requested;
  bool shown = false;
  int barPixels = kBar;
  if (!HostDrawingToFile()) {
    // May change `bounds`, so the window rectangle is worked out after it.
    shown = AdjustMovieBounds(object, &bounds);
  } else {
    // Drawn into a file (an export, at one pixel a unit): the bar is the window's, so the object
    // is drawn as it stands, its bar as tall as the window made it, and its bounds stay the
    // document's (the file's pixels would grow or shrink it).
    const Loaded l = Load(object);
    shown = l.data.controllerState == 1 && l.data.barHeight > 0;
    if (shown) {
      LongRect barBox = bounds;
      barBox.top = Saturated(int64_t{bounds.bottom} - l.data.barHeight);
      const RECT b = WindowRectOf(barBox);
      // A bar that rounds to nothing at the file's scale still gets one pixel.
      barPixels = std::max(1, b.bottom - b.top);
    }
  }
  const RECT window = WindowRectOf(bounds);
  RECT movieRect = window;
  // The still ends where the bar begins, so the picture is not drawn under it.
  if (shown) movieRect.bottom = static_cast<int16_t>(movieRect.bottom - barPixels);
  const HDC dc = static_cast<HDC>(PortDc());
  if (!dc) return;
  MovieObjectData data{};
  quicktime::Movie movie = nullptr;
  // A record or file that cannot be used skips the still, and the bar or grow box below is drawn
  // all the same.
  if (ReadData(object, &data) && OpenMovie(data.path, &movie) == 0) {
    const QuickTime& qt = State().qt;
    quicktime::PicHandle picture = data.movieTime != 0 ? qt.GetMoviePict(movie, data.movieTime) : qt.GetMoviePosterPict(movie);
    if (picture) {
      qt.DrawPicture(dc, picture, &movieRect, nullptr);
      qt.KillPicture(picture);
    }
    qt.DisposeMovie(movie);
  }
  if (shown) {
    DrawControllerBar(dc, window, barPixels);
  } else {
    DrawGrowBox(dc, window);
  }
}

}  // namespace movieplr
