// The duplication tool's host: the undo group a run of many copies makes (one step of the user's
// Undo), the line the user draws for a run along a line (DocumentRecord +204 = -99 after the
// tool's command), the document's colour table looked up by index and by colour, a text's run
// colour, the shallow holder object 1 duplicates into while its kind byte says OBJ_RECT, and the
// run's clock. docs/host.md, "Duplication".
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bind.h"
#include "docrec.h"
#include "edit_commands.h"
#include "host/tool.h"
#include "host/values.h"
#include "host_steps.h"
#include "line_request.h"
#include "text_model.h"
#include "user_commands.h"
#include "user_shim.h"

namespace hostapp {

using S = Host::State;

namespace {

constexpr int16_t kLineRequested = -99;  // DocumentRecord +204 while the host is to get a line

int g_lineTool = -1;  // the tool waiting for the user's line, -1 none

int16_t LineWord(S& s) { return s.document.empty() ? 0 : doc::Get<int16_t>(s.Record(), doc::kLineRequest); }

// The document's colour table: 256 entries of red, green and blue words; null when it has none.
const uint8_t* ColorTable(S& s, int64_t* entries) {
  *entries = 0;
  if (s.document.empty()) return nullptr;
  const uint32_t h = doc::Get<uint32_t>(s.Record(), doc::kColorTable);
  if (!h || !MemLive(h)) return nullptr;
  *entries = std::min<int64_t>(256, MemSize(h) / 6);
  return static_cast<const uint8_t*>(MemLock(h));
}

// Object 1 duplicated while its kind byte is OBJ_RECT: a plain holder in front whose data is the
// selection's member list (the selected objects themselves, not copies). Made a group by its
// caller it copies the selection as one; disposed as a rectangle again it takes nothing with it.
int16_t SelectionHolder(S& s) {
  const std::vector<int16_t> selected = ListMembers(s, kSelectionObject);
  if (selected.empty()) return -1;
  const int16_t holder = NewObject(s, true);
  if (holder < 0) return -1;
  HostObject* o = FindObject(s, holder);
  o->header->kind = OBJ_GROUP;  // bounds first: a rectangle's data would take them
  SetBounds(s, holder, GetBounds(s, kSelectionObject));
  if (!WriteMemberList(s, holder, selected)) {
    DisposeObject(s, holder);
    return -1;
  }
  FindObject(s, holder)->header->kind = OBJ_RECT;
  return holder;
}

}  // namespace

void ReselectLive(S& s, const std::vector<int16_t>& objects) {
  std::vector<int16_t> live;
  for (int16_t n : objects) {
    HostObject* o = FindObject(s, n);
    if (o && o->layer >= 0) live.push_back(n);
  }
  if (!live.empty()) SelectAsUser(s, live);
}

bool CommitMadeGroup(S& s, const std::vector<int16_t>& made, std::vector<int16_t> before, const CommandWatch& watch) {
  std::string why;
  if (!BeginHostStep(s, HostStepKind::kCreate, 0, &why)) return false;
  CommitCreated(s, made);
  if (!HostStepOpen(s, HostStepKind::kCreate) || s.hostStep.placed.empty()) {
    if (HostStepOpen(s, HostStepKind::kCreate)) AbandonHostStep(s);
    return false;
  }
  s.hostStep.reselect = std::move(before);
  // A copy that could not be made stopped the run: the user learns that it stopped short.
  if (FailedSince(s, watch)) {
    const std::string alert = "Not enough memory to make every copy: " + std::to_string(made.size()) +
                              " were made, and Undo takes them back.";
    s.memoryAlerts.push_back(alert);
#if DX_HAVE_USER
    bool ok = false;
    MessageBox(static_cast<HWND>(ReadValue(s, HV_MAIN_WINDOW, &ok)), alert.c_str(), "Draxel", MB_OK | MB_ICONEXCLAMATION);
#endif
  }
  return true;
}

// ---- the text's run colour, shared with the attribute code 8 of HostSetObjectProperty

bool SetTextRunColor(S& s, int16_t object, const uint16_t rgb[3]) {
  text::Content c;
  if (!text::ReadObject(s, object, &c)) return false;
  constexpr size_t kColorAt = offsetof(TextAttributeRecord, color);
  for (text::Style& st : c.styles) std::memcpy(st.data() + kColorAt, rgb, 6);
  return text::WriteObject(s, object, c);
}

// ---- the user's line

void NoteLineRequest(S& s, int tool) {
  g_lineTool = LineWord(s) == kLineRequested ? tool : -1;
}

bool LineRequestPending(S& s) {
  if (g_lineTool >= 0 && LineWord(s) == kLineRequested && g_lineTool < static_cast<int>(s.tools.size()) &&
      !s.tools[static_cast<size_t>(g_lineTool)].quit) {
    return true;
  }
  g_lineTool = -1;
  return false;
}

void EndLineRequest(S& s) {
  g_lineTool = -1;
  if (LineWord(s) == kLineRequested) doc::Put<int16_t>(s.Record(), doc::kLineRequest, 0);
}

bool LineRequestCommand(Host& host, const std::vector<std::string>& w, std::string* out, std::string* error) {
  S& s = CurrentState();
  std::vector<LongPt> points;
  for (size_t i = 1; i + 1 < w.size(); i += 2) {
    Fixed x = 0, y = 0;
    if (!ParseFixed(w[i], &x) || !ParseFixed(w[i + 1], &y)) return *error = "draw X1 Y1 X2 Y2: the line asked for", false;
    points.push_back(LongPt{y, x});
  }
  if (points.size() < 2 || (w.size() - 1) % 2 != 0) return *error = "draw X1 Y1 X2 Y2: the line asked for", false;
  const int tool = g_lineTool;
  // Nothing is drawn while the line is dragged (headless): the tool gets its two ends.
  const LongPt a = points.front(), b = points.back();
  g_lineTool = -1;
  doc::Put<int16_t>(s.Record(), doc::kLineRequest, 0);
  LongRect line{a.v, a.h, b.v, b.h};  // (top, left) the start, (bottom, right) the end
  SendToTool(s, tool, TM_RUN_DUPLICATION, reinterpret_cast<intptr_t>(&line), 0);
  *out += "line given\n";
  return true;
}

void BindDuplication() {
  Bind<HostGetPaletteRgb>([](S& s, int16_t index, uint16_t* rgb) {
    if (!rgb) return s.Fail(HostGetPaletteRgb.kNumber, "null colour");
    int64_t entries = 0;
    const uint8_t* table = ColorTable(s, &entries);
    std::memset(rgb, 0, 6);
    if (table && index >= 0 && index < entries) std::memcpy(rgb, table + 6 * index, 6);
  });
  // The nearest entry of the table (sum of squared differences), the lower index on a tie.
  Bind<HostPaletteIndexOfRgb>([](S& s, uint16_t red, uint16_t green, uint16_t blue, int16_t) -> int16_t {
    int64_t entries = 0;
    const uint8_t* table = ColorTable(s, &entries);
    int16_t best = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (int64_t i = 0; table && i < entries; ++i) {
      uint16_t e[3];
      std::memcpy(e, table + 6 * i, 6);
      int64_t d = 0;
      for (int c = 0; c < 3; ++c) {
        const int64_t diff = int64_t{e[c]} - (c == 0 ? red : c == 1 ? green : blue);
        d += diff * diff;
      }
      if (d < bestDistance) {
        bestDistance = d;
        best = static_cast<int16_t>(i);
      }
    }
    return best;
  });
  Bind<HostDupOp397>([](S& s, int16_t object, uint16_t red, uint16_t green, uint16_t blue) {
    const uint16_t rgb[3] = {red, green, blue};
    SetTextRunColor(s, object, rgb);
  });
  // The run's clock: the virtual clock's milliseconds. HV_31 holds the time before which no busy
  // cursor shows; headless, none ever does.
  Bind<HostDupOp401>([](S& s) -> int32_t {
#if DX_HAVE_USER
    return static_cast<int32_t>(GetTickCount());
#else
    return 0;
#endif
  });
  Bind<HostDupOp402>([](S& s) { EndLineRequest(s); });
}

int16_t DuplicateSelectionObject(S& s) {
  HostObject* selection = FindObject(s, kSelectionObject);
  if (selection && selection->header->kind == OBJ_RECT) return SelectionHolder(s);
  return DuplicateSelection(s);
}

void AfterUndoOfCreation(S& s, const std::vector<int16_t>& reselect) { ReselectLive(s, reselect); }

}  // namespace hostapp
