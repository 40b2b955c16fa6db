// Where on the path the walk starts and which way it runs: the default start (an end, or the
// middle for centred text), a pick with the mouse, or the start stored in the bound object. A
// picked or stored start becomes a point of the working list, and the list is turned or cut so
// that the layout walks it from its first point (right-aligned text: from its last, backwards).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"
#include "pathtype_core.h"
#include "windows.h"

namespace pathtype {
namespace {

constexpr DWORD kPromptInterval = 100;  // ms between redraws of the prompt at most
constexpr uint16_t kEndBits = 0x81;     // the click's end in the input record's status word
constexpr uint16_t kKeyBits = 0xE000;
constexpr uint16_t kKeyHeldBits = 0x22C;

template <typename F>
F Slot(int slot) {
  return ProcSlot<F>(reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS)), slot);
}

uint16_t g_instance = 0;

void StartAtFirst(LayoutRun* run) {
  PointList* pl = workingList(run);
  run->position = pl->count >= 1 ? pl->At(1) : LongPt{};
  run->nextVertex = 2;
  run->index = 0;
  run->vCorrection = run->hCorrection = 1;
}

void DefaultStart(LayoutRun* run) {
  run->vCorrection = run->hCorrection = 1;
  PointList* pl = workingList(run);
  if (run->direction == -1) {
    if (pl->count < 2) {
      run->failed = 1;
      return;
    }
    run->position = pl->At(pl->count);
    run->nextVertex = static_cast<int16_t>(pl->count - 1);
    run->index -= 1;
    return;
  }
  if (run->centred && pl->count >= 2) {
    std::vector<Fixed> lengths;
    long double total = 0;
    for (int32_t i = 1; i < pl->count; ++i) {
      lengths.push_back(pointDistance(pl->At(i), pl->At(i + 1)));
      total += lengths.back();
    }
    const long double w = textWidth(run);
    if (total - w > 0) {
      const long double d = (total - w) / 2;
      long double sum = 0;
      for (size_t a = 0; a < lengths.size(); ++a) {
        sum += lengths[a];
        if (sum < d || lengths[a] == 0) continue;
        const long double len = lengths[a];
        const long double t = (len - (sum - d)) / len;
        const LongPt p = pl->At(static_cast<int32_t>(a) + 1), q = pl->At(static_cast<int32_t>(a) + 2);
        run->position = LongPt{HostRealToFixed((p.v + t * (static_cast<long double>(q.v) - p.v)) / 65536.0L),
                               HostRealToFixed((p.h + t * (static_cast<long double>(q.h) - p.h)) / 65536.0L)};
        run->nextVertex = static_cast<int16_t>(a + 2);
        run->index = 0;
        return;
      }
    }
  }
  StartAtFirst(run);
}

// Turns or cuts the list so that the walk starts (or, right-aligned, ends) at point k.
void Reorder(LayoutRun* run, int32_t k) {
  PointList* pl = workingList(run);
  if (HostValidatePointList(pl) != 0) {
    std::vector<LongPt> loop;
    for (int32_t i = k; i <= pl->count - 1; ++i) loop.push_back(pl->At(i));
    for (int32_t i = 1; i <= k; ++i) loop.push_back(pl->At(i));
    std::memcpy(&pl->At(1), loop.data(), 8 * loop.size());
    pl->count = static_cast<int32_t>(loop.size());
  } else if (run->direction == -1) {
    pl->count = k;
  } else {
    std::memmove(&pl->At(1), &pl->At(k), 8 * static_cast<size_t>(pl->count - k + 1));
    pl->count = pl->count - k + 1;
  }
}

// Centred text picked at point k: the start lies half the text's width back along the path.
void CentreOnPick(LayoutRun* run, int32_t k) {
  const Fixed w = textWidth(run);
  const Fixed half = w / 2;
  PointList* pl = workingList(run);
  long double whole = 0;
  for (int32_t i = 1; i < pl->count; ++i) whole += pointDistance(pl->At(i), pl->At(i + 1));
  if (whole < w) {
    StartAtFirst(run);
    return;
  }
  const bool closed = HostValidatePointList(pl) != 0;
  int32_t j = k - 1;  // segment j runs from point j to point j + 1
  bool wrapped = false;
  int64_t covered = 0;
  while (true) {
    if (j < 1) {
      if (!closed || wrapped) {
        StartAtFirst(run);
        return;
      }
      wrapped = true;
      j = pl->count - 1;
    }
    const Fixed len = pointDistance(pl->At(j), pl->At(j + 1));
    if (covered + len >= half) break;
    covered += len;
    --j;
  }
  const Fixed rest = static_cast<Fixed>(half - covered);
  const LongPt at = slopePlace(pl->At(j + 1), pl->At(j), rest, true);
  run->position = at;
  run->index = 0;
  run->vCorrection = run->hCorrection = 1;
  if (!insertPoint(run, j, at)) {
    StartAtFirst(run);
    return;
  }
  Reorder(run, j + 1);
  run->position = workingList(run)->At(run->direction == -1 ? workingList(run)->count : 1);
  run->nextVertex = 2;
}

bool OnPath(int16_t path, POINT p) {
  ObjectHeader* h = HostGetObjectHeader(path);
  if (!h) return false;
  const uint8_t fill = h->fillPattern;
  h->fillPattern = 0;
  const int16_t hit = HostObjectOp325(static_cast<int32_t>((static_cast<uint32_t>(p.y & 0xFFFF) << 16) | (p.x & 0xFFFF)), path);
  if ((h = HostGetObjectHeader(path)) != nullptr) h->fillPattern = fill;
  return hit != 0;
}

// The prompt beside the cursor, drawn in NOT-XOR so that drawing it again takes it away.
void Prompt(const char* text, POINT at) {
  using ShortProc = void (*)(int16_t);
  HostProc* procs = reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS));
  DrawProc<DP_SET_RASTER_OP>(procs)(kRasterOpNotXor);
  Slot<ShortProc>(17)(0);
  Slot<ShortProc>(19)(0);
  Slot<ShortProc>(18)(std::max<int16_t>(1, HostFixedToShort(HostPixelsToDocV(12))));
  Slot<ShortProc>(20)(10);
  LongPt doc{};
  HostWindowToDocPoint(static_cast<int16_t>(at.x + 10), static_cast<int16_t>(at.y), &doc);
  DrawProc<DP_TEXT_AT>(procs)(0, nullptr, &doc, static_cast<int16_t>(std::strlen(text)), text);
}

// The pick: the user clicks on the path. Answers the click's point in the drawing window, or
// false when the loop ended without one on the path.
bool Pick(LayoutRun* run, POINT* where) {
  const int cursorId = run->textMode == 0 ? 304 : run->centred ? 300 : run->direction == -1 ? 302 : 301;
  const int promptId = run->centred ? 301 : run->direction == -1 ? 302 : 303;
  HINSTANCE instance = static_cast<HINSTANCE>(g_instance);
  HCURSOR pickCursor = LoadCursor(instance, MAKEINTRESOURCE(cursorId));
  HCURSOR onPathCursor = LoadCursor(instance, MAKEINTRESOURCE(303));
  char prompt[51] = {};
  LoadString(instance, static_cast<UINT>(promptId), prompt, sizeof prompt);
  int16_t view[4] = {};
  HostGetViewRect(view);
  HWND drawing = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
  HWND capture = GetDlgItem(drawing, 1);
  if (!capture) capture = drawing;
  SetCapture(capture);
  uint8_t input[32] = {};
  HostInitInputState(input);
  int processed = 0;
  bool shown = false;
  POINT shownAt{0, 0}, last{-32768, -32768}, cur{0, 0};
  DWORD lastDraw = GetTickCount();
  bool ended = false;
  MSG m;
  while (GetMessage(&m, 0, 0, 0)) {
    ++processed;
    HostTrackMessage(input, &m);
    uint16_t status = 0;
    std::memcpy(&status, input + 8, 2);
    GetCursorPos(&cur);
    ScreenToClient(capture, &cur);
    if ((status & kEndBits) != 0 || ((status & kKeyBits) != 0 && (status & kKeyHeldBits) == 0)) {
      ended = (status & kEndBits) != 0;
      if (m.message == WM_LBUTTONUP || m.message == WM_LBUTTONDOWN) {
        cur.x = static_cast<int16_t>(LOWORD(m.lParam));
        cur.y = static_cast<int16_t>(HIWORD(m.lParam));
      }
      break;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
    LongPt doc{};
    HostGetMouseDocPoint(&doc, 0);
    HostEndTracking();
    if (cur.x < view[0] || cur.y < view[1] || cur.x >= view[2] || cur.y >= view[3]) HostSetDefaultCursor();
    const DWORD now = GetTickCount();
    if ((cur.x != last.x || cur.y != last.y) && now - lastDraw > kPromptInterval) {
      if (shown) Prompt(prompt, shownAt);
      SetCursor(OnPath(run->path, cur) ? onPathCursor : pickCursor);
      Prompt(prompt, cur);
      shown = true;
      shownAt = cur;
      last = cur;
      lastDraw = now;
    }
  }
  if (shown) Prompt(prompt, shownAt);
  HostSetDefaultCursor();
  if (processed > 0) HostDeselectAll();
  DestroyCursor(pickCursor);
  DestroyCursor(onPathCursor);
  ReleaseCapture();
  *where = cur;
  return ended && OnPath(run->path, cur);
}

// A split of the working list at (segment, t): the point k it made, or 0.
int32_t Split(LayoutRun* run, int32_t segment, Fixed t) {
  PointList* pl = workingList(run);
  if (HostSplitPolySegment(pl, segment, t) != 0) return 0;
  return segment + 1;
}

}  // namespace

void setInstance(uint16_t instance) { g_instance = instance; }
uint16_t moduleInstance() { return g_instance; }

void chooseStart(LayoutRun* run) {
  int32_t k = 0;
  if (run->pickMode == kPickStart) {
    POINT at{};
    if (Pick(run, &at)) {
      int32_t segment = 0;
      PointList* pl = workingList(run);
      const Fixed t = HostHitPolySegment(pl, static_cast<int16_t>(at.x), static_cast<int16_t>(at.y), &segment);
      if (segment >= 1 && (k = Split(run, segment, t)) != 0) {
        run->startParam = t;
        run->startSegment = segment;
        run->startKind = kStoredStart;
        pl = workingList(run);
        const int32_t count = pl->count;
        pl->count = segment + 1;
        run->indent = 0;
        for (int32_t i = 1; i < pl->count; ++i) run->indent += pointDistance(pl->At(i), pl->At(i + 1));
        pl->count = count;
      }
    }
    if (!k) run->startKind = kDefaultStart;
  } else if (run->pickMode == kStoredStart) {
    k = Split(run, run->startSegment, run->startParam);
    run->startKind = k ? kStoredStart : kDefaultStart;
  }
  if (k && run->centred) {
    CentreOnPick(run, k);
    return;
  }
  if (k) Reorder(run, k);
  DefaultStart(run);
}

}  // namespace pathtype
