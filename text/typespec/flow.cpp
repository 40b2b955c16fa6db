// The flow between linked frames: after the host laid out one frame (TM_WRAP_LAYOUT), whole lines
// with their style runs move across the frame's boundaries so that each frame is filled exactly:
// what does not fit goes to the start of the next frame, and room left is filled from the next
// frame (and from this frame into the previous one).
//
// Everything works on text-edit records: the open text's (DocumentRecord +2514) or a scratch
// record filled from a neighbour. Records move when the host rewrites them, so every access goes
// through the record's variable again after a host call.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "frames.h"
#include "typespec_core.h"
#include "host/document.h"
#include "host/port.h"
#include "host/values.h"
#include "windows.h"

namespace typespec {

namespace {

using Style = std::array<uint8_t, kTextStyleSize>;

struct MovedRun {
  int32_t start;  // from the start of the moved text
  Style style;
};

// The handle at `var`: the host hands the address of the edit handle inside the packed document
// record, which need not be aligned, so it is read byte for byte.
HostHandle At(const HostHandle* var) {
  HostHandle h = 0;
  std::memcpy(&h, var, sizeof h);
  return h;
}

TextEditRecord* Rec(HostHandle* var) {
  if (!var || HostGetHandleSize(At(var)) < static_cast<int32_t>(kTextEditLineStartsOffset)) return nullptr;
  return static_cast<TextEditRecord*>(HostLockHandle(At(var)));
}

int32_t LineStart(HostHandle* var, int k) {
  TextEditRecord* r = Rec(var);
  if (!r || k < 0 || HostGetHandleSize(At(var)) < static_cast<int32_t>(kTextEditLineStartsOffset + 4 * (k + 1))) {
    return r ? r->textLength : 0;
  }
  int32_t v;
  std::memcpy(&v, reinterpret_cast<uint8_t*>(r) + kTextEditLineStartsOffset + 4 * k, sizeof v);
  const int32_t length = r->textLength;  // a packed field, copied out
  return std::clamp<int32_t>(v, 0, length);
}

Fixed LineHeight(HostHandle* var, int k) {
  TextEditRecord* r = Rec(var);
  if (!r || k < 0 || HostGetHandleSize(r->lineHeights) < 8 * (k + 1)) return 0;
  Fixed v;
  std::memcpy(&v, static_cast<uint8_t*>(HostLockHandle(r->lineHeights)) + 8 * k, sizeof v);
  return v;
}

TextWrapRecord LinkOfRecord(HostHandle* var, bool* has) {
  TextWrapRecord r{};
  TextWrapRecord* at = var ? RecordLink(At(var)) : nullptr;
  if (at) std::memcpy(&r, at, sizeof r);
  if (has) *has = at != nullptr;
  return r;
}

int16_t LaidOutHeight(HostHandle* var) { return static_cast<int16_t>(LinkOfRecord(var, nullptr).zero8 - 8); }

bool Equal(const uint8_t* a, const uint8_t* b) { return FlowStylesEqual(a, b); }

// The run block of a record, copied out: runs before the end mark.
struct Runs {
  int16_t styleCount = 0;
  std::vector<TextStyleRun> runs;
};
Runs ReadRuns(const uint8_t* block, int32_t size) {
  Runs out;
  if (!block || size < static_cast<int32_t>(kTextRunsOffset)) return out;
  TextRunBlockHeader head;
  std::memcpy(&head, block, sizeof head);
  out.styleCount = head.styleCount;
  const int32_t n = std::clamp<int32_t>(head.runCount, 0, (size - static_cast<int32_t>(kTextRunsOffset)) / 6);
  for (int32_t i = 0; i < n; ++i) {
    TextStyleRun r;
    std::memcpy(&r, block + kTextRunsOffset + 6 * i, sizeof r);
    out.runs.push_back(r);
  }
  return out;
}
Runs RecordRuns(HostHandle* var) {
  TextEditRecord* r = Rec(var);
  if (!r) return {};
  return ReadRuns(static_cast<uint8_t*>(HostLockHandle(r->styleRuns)), HostGetHandleSize(r->styleRuns));
}

// Writes the runs and the end mark {length + 1, -1} into the record's run block.
bool WriteRuns(HostHandle* var, const Runs& runs, int32_t length) {
  TextEditRecord* r = Rec(var);
  if (!r) return false;
  HostHandle h = r->styleRuns;
  const int32_t size = static_cast<int32_t>(kTextRunsOffset + 6 * (runs.runs.size() + 1));
  if (HostGetHandleSize(h) < size) {
    HostSetHandleSize(&h, size);
    if (HostMemError() != 0) return false;
    r = Rec(var);
    r->styleRuns = h;
  }
  auto* b = static_cast<uint8_t*>(HostLockHandle(h));
  TextRunBlockHeader head;
  std::memcpy(&head, b, sizeof head);
  head.runCount = static_cast<int16_t>(runs.runs.size());
  head.styleCount = runs.styleCount;
  std::memcpy(b, &head, sizeof head);
  for (size_t i = 0; i < runs.runs.size(); ++i) std::memcpy(b + kTextRunsOffset + 6 * i, &runs.runs[i], 6);
  TextStyleRun end{length + 1, -1};
  std::memcpy(b + kTextRunsOffset + 6 * runs.runs.size(), &end, 6);
  return true;
}

// The record reset to an empty text at (-400, -400, -300, -300): no lines, selection and length
// 0, one run of style 0 and its end mark; it names no object, so nothing stores it over the frame
// it was last filled from. The visible area is painted again.
void ParkRecord(HostHandle* var) {
  TextEditRecord* r = Rec(var);
  if (!r) return;
  const int16_t parked[4] = {-400, -400, -300, -300};
  std::memcpy(r->frame, parked, sizeof parked);
  r->object = 0;
  r->selStart = 0;
  r->selEnd = 0;
  r->textLength = 0;
  r->lineCount = 0;
  r->scroll = 0;
  HostHandle text = r->text;
  if (text) HostSetHandleSize(&text, 0);
  if ((r = Rec(var)) == nullptr) return;
  if (text) r->text = text;
  const int32_t zero = 0;
  if (HostGetHandleSize(At(var)) >= static_cast<int32_t>(kTextEditLineStartsOffset + 4)) {
    std::memcpy(reinterpret_cast<uint8_t*>(r) + kTextEditLineStartsOffset, &zero, sizeof zero);
  }
  Runs one;
  one.styleCount = RecordRuns(var).styleCount;
  one.runs.push_back(TextStyleRun{0, 0});
  WriteRuns(var, one, 0);
  RECT view{};
  HostGetViewRect(&view);
  HWND drawing = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
  HWND child = drawing ? GetDlgItem(drawing, 1) : 0;
  if (drawing) InvalidateRect(child ? child : drawing, &view, TRUE);
}

const uint8_t* StyleIn(HostHandle* var, int16_t index) {
  TextEditRecord* r = Rec(var);
  if (!r || index < 0 || HostGetHandleSize(r->styleTable) < static_cast<int32_t>(kTextStyleSize) * (index + 1)) return nullptr;
  return static_cast<uint8_t*>(HostLockHandle(r->styleTable)) + kTextStyleSize * index;
}

void AddUse(HostHandle* var, int16_t index, int delta) {
  if (auto* st = const_cast<uint8_t*>(StyleIn(var, index))) {
    int16_t uses;
    std::memcpy(&uses, st, sizeof uses);
    uses = static_cast<int16_t>(std::max(0, uses + delta));
    std::memcpy(st, &uses, sizeof uses);
  }
}

// Cuts the record's runs at `length`: the runs that start past it go (each one use less of its
// style), and the end mark follows the last kept run. The moved runs, relative to `length`, go to
// `moved` when given.
void CutRuns(HostHandle* var, int32_t length, std::vector<MovedRun>* moved) {
  Runs runs = RecordRuns(var);
  if (moved) {
    moved->clear();
    for (size_t i = 0; i < runs.runs.size(); ++i) {
      const int32_t start = runs.runs[i].start;
      const int32_t end = i + 1 < runs.runs.size() ? runs.runs[i + 1].start : INT32_MAX;
      if (end <= length) continue;
      MovedRun m{std::max(0, start - length), {}};
      if (const uint8_t* st = StyleIn(var, runs.runs[i].style)) std::memcpy(m.style.data(), st, kTextStyleSize);
      moved->push_back(m);
    }
  }
  while (runs.runs.size() > 1 && runs.runs.back().start >= length + 1) {
    AddUse(var, runs.runs.back().style, -1);
    runs.runs.pop_back();
  }
  WriteRuns(var, runs, length);
}

void ResizeChars(HostHandle* var, int32_t length) {
  TextEditRecord* r = Rec(var);
  if (!r) return;
  HostHandle h = r->text;
  HostSetHandleSize(&h, length);
  if (HostMemError() != 0) return;
  r = Rec(var);
  r->text = h;
}

// Drops the record's last lines while it has more than one and they run past `extent`; with
// `shrink` the characters and runs follow the new length.
void Trim(HostHandle* var, int16_t extent, bool shrink) {
  TextEditRecord* r = Rec(var);
  if (!r) return;
  int32_t height = LaidOutHeight(var);
  int lines = r->lineCount;
  while (lines > 1 && height > extent) {
    height -= HostFixedToShort(LineHeight(var, lines - 1));
    --lines;
  }
  const int32_t length = LineStart(var, lines);
  r = Rec(var);
  r->lineCount = static_cast<int16_t>(lines);
  r->textLength = length;
  if (shrink) {
    ResizeChars(var, length);
    CutRuns(var, length, nullptr);
  }
  HostCall763(var);
}

int16_t* RedrawLine(const FlowLayoutRequest* req) {
  return req && req->redraw ? reinterpret_cast<int16_t*>(req->redraw + 60) : nullptr;
}

void Invalidate(int16_t object) {
  LongRect b{};
  HostGetObjectBounds(&b, object);
  RECT w{};
  HostDocRectToWindow(&b, &w);
  HWND drawing = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
  if (drawing) InvalidateRect(drawing, &w, TRUE);
}

// Appends `taken` characters with their runs to the record: a first run of the record's last
// run's style merges into it, other styles are found in (or added to) its table.
bool Append(HostHandle* var, const char* chars, int32_t taken, const std::vector<MovedRun>& moved, bool* appended) {
  TextEditRecord* r = Rec(var);
  if (!r) return false;
  const int32_t old = r->textLength;
  HostHandle text = r->text;
  HostSetHandleSize(&text, old + taken);
  if (HostMemError() != 0) return false;
  Rec(var)->text = text;
  Runs runs = RecordRuns(var);
  *appended = false;
  // An empty text's one run gives way to the runs that arrive.
  if (old == 0) runs.runs.clear();
  for (size_t i = 0; i < moved.size(); ++i) {
    if (moved[i].start >= taken) break;
    const uint8_t* last = runs.runs.empty() ? nullptr : StyleIn(var, runs.runs.back().style);
    if (i == 0 && last && Equal(last, moved[i].style.data())) continue;
    int16_t index = HostCall775(var, moved[i].style.data());
    if (index < 0) {
      TextEditRecord* rr = Rec(var);
      HostHandle table = rr->styleTable;
      const int32_t size = HostGetHandleSize(table);
      HostSetHandleSize(&table, size + static_cast<int32_t>(kTextStyleSize));
      if (HostMemError() != 0) break;
      Rec(var)->styleTable = table;
      Style st = moved[i].style;
      const int16_t one = 1;
      std::memcpy(st.data(), &one, sizeof one);
      std::memcpy(static_cast<uint8_t*>(HostLockHandle(table)) + size, st.data(), kTextStyleSize);
      index = static_cast<int16_t>(size / static_cast<int32_t>(kTextStyleSize));
      runs.styleCount = static_cast<int16_t>(index + 1);
    }
    runs.runs.push_back(TextStyleRun{moved[i].start + old, index});
    *appended = true;
  }
  r = Rec(var);
  r->textLength = old + taken;
  WriteRuns(var, runs, old + taken);
  r = Rec(var);
  std::memcpy(static_cast<uint8_t*>(HostLockHandle(r->text)) + old, chars, static_cast<size_t>(taken));
  return true;
}

// The runs of a stored text's run block and table below `taken`, relative to its start.
std::vector<MovedRun> RunsOf(const uint8_t* block, int32_t blockSize, const uint8_t* styles, int32_t stylesSize) {
  std::vector<MovedRun> out;
  Runs runs = ReadRuns(block, blockSize);
  for (const TextStyleRun& r : runs.runs) {
    if (r.style < 0 || kTextStyleSize * (r.style + 1) > static_cast<size_t>(stylesSize)) continue;
    MovedRun m{r.start, {}};
    std::memcpy(m.style.data(), styles + kTextStyleSize * r.style, kTextStyleSize);
    out.push_back(m);
  }
  return out;
}

// Whether the object's stored text is exactly `text`.
bool Holds(int16_t object, const std::vector<char>& text) {
  TextLayoutInfo info;
  if (HostGetTextLayout(object, &info) != 0 || !info.chars || !info.lineStarts) return false;
  const int32_t length = info.lineStarts[info.lines];
  return length == static_cast<int32_t>(text.size()) && std::equal(text.begin(), text.end(), info.chars);
}

// Deletes the first `kept` characters of the object `scratch` was filled from and stores it.
void DeleteLead(HostHandle* scratch, int32_t kept) {
  if (TextEditRecord* r = Rec(scratch)) r->hold48 = 0;
  HostTextEditSetSelection(0, kept, At(scratch));
  HostDeleteTextSelection(scratch);
  HostCall752(scratch);
}

// The characters from `old` on taken out of the record again, with their runs.
void TakeBack(HostHandle* var, int32_t old) {
  TextEditRecord* r = Rec(var);
  if (!r) return;
  r->textLength = old;
  CutRuns(var, old, nullptr);
  ResizeChars(var, old);
  if ((r = Rec(var)) != nullptr) r->textLength = old;
  HostCall763(var);
}

// ---- pull from the next frame --------------------------------------------------------------------

int PullFromNext(HostHandle* var, int16_t next, int mode, const FlowLayoutRequest* req) {
  bool has = false;
  const TextWrapRecord R = LinkOfRecord(var, &has);
  TextLayoutInfo info;
  if (!has || !IsChainText(next) || HostGetTextLayout(next, &info) != 0 || !info.lineStarts) return 0;
  const int lines = info.lines;
  int count = 0;
  if (mode == 1 || mode == 3) {
    count = lines > 0 ? 1 : 0;
  } else {
    TextEditRecord* r = Rec(var);
    const int64_t width = r ? std::max(0, r->frame[2] - r->frame[0]) : 0;
    const int64_t free = (int64_t{R.extent} - LaidOutHeight(var)) * width;
    const int64_t lineWidth = std::max(0, info.lineRight - info.lineLeft);
    int64_t sum = 0;
    while (count < lines - 1 && sum < free) {
      Fixed h = 0;
      if (info.block3) std::memcpy(&h, info.block3 + 8 * count, sizeof h);
      sum += int64_t{HostFixedToShort(h)} * lineWidth;
      ++count;
    }
    if (count > 0 && lines - count > 1) ++count;
    if (count == 0 && lines > 0) count = 1;
    if (mode == 2 && lines > 0) count = std::max(count, 1);
  }
  if (count == 0) return 0;
  const int n = std::min(count, lines - 1);
  const int32_t taken = info.lineStarts[n + 1];
  if (taken <= 0) return 0;
  const int32_t nextLength = info.lineStarts[lines];
  // N's characters and runs, copied before anything can change its data.
  std::vector<char> chars(info.chars, info.chars + taken);
  TextObjectData head;
  std::memcpy(&head, info.chars - kTextCharsOffset, sizeof head);
  std::vector<MovedRun> moved = RunsOf(info.runs, head.block1Length, info.styles, head.block2Length);
  const std::vector<char> whole(info.chars, info.chars + nextLength);
  // The next frame's record is made before a line moves: lines copied into this frame that could
  // not be taken out of the next would be there twice.
  HostHandle scratch = HostNewTextEdit(nullptr, nullptr);
  if (!scratch || HostCall751(&scratch, next) != 0) {
    if (scratch) HostDisposeTextEdit(scratch);
    return 0;
  }
  TextEditRecord* r = Rec(var);
  const int32_t old = r ? +r->textLength : 0;
  bool appended = false;
  if (!r || !Append(var, chars.data(), taken, moved, &appended)) {
    HostDisposeTextEdit(scratch);
    return 0;
  }
  HostCall765(var, old);
  Trim(var, R.extent, true);
  if (appended) HostCall776(var);
  r = Rec(var);
  const int32_t kept = r ? r->textLength - old : 0;
  if (kept > 0 && At(var) != EditHandle()) {
    // A scratch record (this frame's flow runs inside the store of the frame before) is stored
    // by the host only after this flow, and then disposed of: a store failing then would lose
    // the lines already taken out of the next frame. It keeps them now, quietly, before they
    // leave the next frame; when it cannot, they stay there.
    const int16_t self = r->object;
    const int16_t quiet = HostGetValueShort(HV_TEXT_EDIT_QUIET);
    HostSetValueShort(HV_TEXT_EDIT_QUIET, 1);
    HostCall752(var);
    HostSetValueShort(HV_TEXT_EDIT_QUIET, quiet);
    if (TextLengthOf(self) == old) {
      HostDisposeTextEdit(scratch);
      TakeBack(var, old);
      return 0;
    }
  }
  if (kept > 0) {
    DeleteLead(&scratch, kept);
    HostDisposeTextEdit(scratch);
    if (Holds(next, whole)) {
      // The next frame could not be stored without them: the lines go back out of this one.
      TakeBack(var, old);
      return 0;
    }
    if (int16_t* line = RedrawLine(req)) *line = static_cast<int16_t>(Rec(var) ? Rec(var)->lineCount - 1 : 0);
    return kept == nextLength || kept == taken ? 1 : 0;
  }
  HostDisposeTextEdit(scratch);
  if (r) {
    if (int16_t* line = RedrawLine(req)) *line = static_cast<int16_t>(r->lineCount - 1);
  }
  if (mode & 2) Invalidate(next);
  return 0;
}

// ---- pull into the previous frame ----------------------------------------------------------------

void PullIntoPrevious(HostHandle* var, int16_t prev) {
  FrameState& fs = Frames();
  const int16_t busy = fs.layoutBusy;
  fs.layoutBusy = 0;
  HostHandle scratch = HostNewTextEdit(nullptr, nullptr);
  if (!scratch) {
    fs.layoutBusy = busy;
    return;
  }
  if (!IsChainText(prev) || HostCall751(&scratch, prev) != 0) {
    HostDisposeTextEdit(scratch);
    fs.layoutBusy = busy;
    return;
  }
  const int32_t taken = LineStart(var, 1);
  void* lentRuns = nullptr;
  void* lentChars = nullptr;
  const int32_t lent = HostCall787(var, &lentRuns, &lentChars);
  std::vector<MovedRun> moved;
  std::vector<char> chars;
  if (TextEditRecord* f = Rec(var); f && lentChars && taken > 0) {
    chars.assign(static_cast<const char*>(lentChars), static_cast<const char*>(lentChars) + taken);
    moved = RunsOf(static_cast<const uint8_t*>(lentRuns), HostGetHandleSize(f->styleRuns),
                   static_cast<const uint8_t*>(HostLockHandle(f->styleTable)), HostGetHandleSize(f->styleTable));
  }
  bool appended = false;
  const int32_t old = Rec(&scratch) ? Rec(&scratch)->textLength : 0;
  bool ok = taken > 0 && !chars.empty() && Append(&scratch, chars.data(), taken, moved, &appended);
  HostCall786(&scratch, &lentRuns, lent);
  int32_t kept = 0;
  if (ok) {
    HostCall765(&scratch, old);
    const TextWrapRecord P = LinkOfRecord(&scratch, nullptr);
    Trim(&scratch, P.extent, true);
    if (appended) HostCall776(&scratch);
    if (TextEditRecord* p = Rec(&scratch)) kept = p->textLength - old;
  }
  if (kept > 0) {
    // P takes the lines quietly: its own flow would pull from this frame while it is changed.
    const int16_t quiet = HostGetValueShort(HV_TEXT_EDIT_QUIET);
    HostSetValueShort(HV_TEXT_EDIT_QUIET, 1);
    HostCall752(&scratch);
    HostSetValueShort(HV_TEXT_EDIT_QUIET, quiet);
    HostCall592(&scratch);
    HostDisposeTextEdit(scratch);
    scratch = 0;
    // A store of P that failed leaves P as it was: the lines then stay in this frame.
    if (TextLengthOf(prev) == old) kept = 0;
  }
  if (kept > 0) {
    TextEditRecord* f = Rec(var);
    const int32_t selStart = f ? f->selStart : 0, selEnd = f ? f->selEnd : 0;
    const int16_t held = HostGetValueShort(HV_299);
    HostSetValueShort(HV_299, 1);
    if (f) f->hold48 = 0;
    HostTextEditSetSelection(0, kept, At(var));
    HostDeleteTextSelection(var);
    HostSetValueShort(HV_299, held);
    if (selStart > kept) HostTextEditSetSelection(selStart - kept, std::max(selStart, selEnd) - kept, At(var));
    Invalidate(prev);
  }
  if (scratch) {
    HostCall786(&scratch, &lentRuns, lent);
    HostCall592(&scratch);
    HostDisposeTextEdit(scratch);
  }
  fs.layoutBusy = busy;
}

// ---- push the overflow forward ---------------------------------------------------------------------

constexpr int32_t kStaged = 254;

int Push(HostHandle* var, int16_t next, const FlowLayoutRequest* req) {
  bool has = false;
  const TextWrapRecord R = LinkOfRecord(var, &has);
  TextEditRecord* r = Rec(var);
  if (!has || !r) return 0;
  const int32_t L0 = r->textLength;
  Trim(var, R.extent, false);
  r = Rec(var);
  int32_t L1 = r->textLength;
  if (L1 >= L0) return 0;
  if (int16_t* line = RedrawLine(req)) *line = std::min<int16_t>(*line, static_cast<int16_t>(r->lineCount - 1));
  // Staging: a short move in place, a longer one in a block; without a block the last 254
  // characters move and the rest stays for the next layout.
  char local[kStaged];
  char* staged = local;
  if (L0 - L1 > kStaged - 1) {
    staged = static_cast<char*>(HostNewPointerBlock(L0 - L1));
    if (!staged) {
      staged = local;
      L1 = L0 - kStaged;
      r = Rec(var);
      r->textLength = L1;
    }
  }
  // What the trim's store left of the characters: a store that met a failure and put the record
  // back can leave the block shorter than the text was, and only what it holds can move.
  r = Rec(var);
  const int32_t held = r && r->text ? static_cast<int32_t>(HostGetHandleSize(r->text)) : 0;
  const int32_t moving = std::max<int32_t>(0, std::min(L0, held) - L1);
  std::vector<MovedRun> moved;
  CutRuns(var, L1, &moved);
  // The selection.
  r = Rec(var);
  const bool edited = At(var) == EditHandle() && HostGetValueShort(HV_EDIT_TEXT_OBJECT) == R.self;
  bool carry = false;
  int32_t offStart = 0, offEnd = 0;
  if (r->selStart <= L1) {
    r->selEnd = std::min(+r->selEnd, L1);
  } else if (!edited) {
    r->selStart = r->selEnd = L1;
  } else {
    offStart = r->selStart - L1;
    offEnd = r->selEnd - L1;
    if (r->scroll < 0) {
      const int32_t to = -r->scroll;
      offEnd += to - offStart;
      offStart = to;
    }
    carry = offStart >= 0;
    r->selStart = r->selEnd = L1;
  }
  HostMoveMemory(static_cast<uint8_t*>(HostLockHandle(r->text)) + L1, staged, moving);
  ResizeChars(var, L1);
  if (TextEditRecord* rr = Rec(var)) rr->textLength = L1;
  int16_t* line = RedrawLine(req);
  auto redraw = [&](HostHandle* which) {
    if (line && *line >= 0) {
      HostCall764(which);
    } else {
      Invalidate(R.self);
    }
    if (line) *line = -1;
  };
  HostHandle scratch = 0;
  HostHandle* target = nullptr;
  if (edited && carry) {
    redraw(var);
    HostTextEditStep36();
    HostEditTextObject(next);
    target = EditVariable();
    if (TextEditRecord* n = Rec(target)) n->scroll = -offStart;
  } else {
    redraw(var);
    scratch = HostNewTextEdit(nullptr, nullptr);
    if (!scratch || HostCall751(&scratch, next) != 0) {
      // The characters stay where they were.
      if (scratch) HostDisposeTextEdit(scratch);
      ResizeChars(var, L1 + moving);
      if (TextEditRecord* rr = Rec(var); rr && HostGetHandleSize(rr->text) >= L1 + moving) {
        std::memcpy(static_cast<uint8_t*>(HostLockHandle(rr->text)) + L1, staged, static_cast<size_t>(moving));
        rr->textLength = L1 + moving;
      }
      Runs runs = RecordRuns(var);
      WriteRuns(var, runs, L1 + moving);
      if (staged != local) HostReleaseHandle(staged);
      return 0;
    }
    target = &scratch;
  }
  TextEditRecord* t = Rec(target);
  if (!t) {
    if (staged != local) HostReleaseHandle(staged);
    return 0;
  }
  t->selStart = t->selEnd = 0;
  if (moved.size() > 1) {
    const int16_t quiet = HostGetValueShort(HV_TEXT_EDIT_QUIET);
    HostSetValueShort(HV_TEXT_EDIT_QUIET, 1);
    HostCall753(staged, moving, target);
    for (size_t i = 0; i < moved.size(); ++i) {
      const int32_t end = i + 1 < moved.size() ? moved[i + 1].start : moving;
      HostTextEditSetSelection(moved[i].start, end, *target);
      HostSetTextAttributes(0xF151000Fu, moved[i].style.data(), 0, target);
    }
    HostTextEditSetSelection(0, 0, *target);
    HostSetValueShort(HV_TEXT_EDIT_QUIET, quiet);
    HostCall765(target, 0);
    if (target == EditVariable()) {
      if (TextEditRecord* tt = Rec(target)) HostApplyRulerToEdit(tt->frame, *target);
    }
    HostCall770(target);
    HostCall771(target);
    HostSetValueShort(HV_300, 0);
    if (target == EditVariable()) {
      uint8_t area[64] = {};
      FlowLayoutRequest again{target, kFlowToEnd, area, 0};
      HostCall769(&again, FLOW_PUSH);
    }
    HostCall764(target);
  } else {
    const uint8_t* first = nullptr;
    Runs nruns = RecordRuns(target);
    if (!nruns.runs.empty()) first = StyleIn(target, nruns.runs.front().style);
    if (!moved.empty() && (!first || !Equal(first, moved.front().style.data()))) {
      TextEditRecord* tt = Rec(target);
      HostHandle ns = tt->nullStyle;
      HostSetHandleSize(&ns, static_cast<int32_t>(kTextNullStyleSize));
      if (HostMemError() == 0) {
        Rec(target)->nullStyle = ns;
        auto* p = static_cast<uint8_t*>(HostLockHandle(ns));
        const int16_t one = 1;
        std::memcpy(p, &one, sizeof one);
        std::memcpy(p + 2, moved.front().style.data(), kTextStyleSize);
      }
    }
    HostInsertText(staged, moving, target);
  }
  if (staged != local) HostReleaseHandle(staged);
  if (edited && carry) {
    if (line) *line = -1;
    if (TextEditRecord* n = Rec(EditVariable())) n->scroll = 0;
    if (HostGetValueShort(HV_EDIT_TEXT_OBJECT) == next) {
      HostTextEditSetSelection(offStart, offEnd, EditHandle());
      int16_t top = next;
      for (int i = 0; i < 64; ++i) {
        ObjectHeader* h = HostGetObjectHeader(top);
        if (!h || h->parent <= 0) break;
        top = h->parent;
      }
      if (HostGetObjectLayer(top) != HostGetValueShort(HV_5)) {
        // The caret went into a frame the user cannot see (a holder, or a frame on another
        // layer): its text is stored there and the open record becomes an empty text parked out
        // of sight.
        HostTextEditStep36();
        ParkRecord(EditVariable());
      } else {
        HostTextEditHandleOp433(EditVariable());
      }
    }
  } else {
    const int16_t flag = HostGetValueShort(HV_TEXT_EDIT_FLAG);
    HostSetValueShort(HV_TEXT_EDIT_FLAG, 255);
    HostCall752(&scratch);
    HostSetValueShort(HV_TEXT_EDIT_FLAG, flag);
    HostDisposeTextEdit(scratch);
  }
  return 1;
}

}  // namespace

void FlowStep(ToolParams* pb) {
  auto* req = reinterpret_cast<const FlowLayoutRequest*>(pb->msgArg);
  if (!req || !req->edit || !Rec(req->edit)) return;
  HostHandle* var = req->edit;
  bool has = false;
  TextWrapRecord R = LinkOfRecord(var, &has);
  if (!has) return;
  FrameState& fs = Frames();
  const int16_t edited = HostGetValueShort(HV_EDIT_TEXT_OBJECT);
  if (At(var) == EditHandle() && edited > 0 && edited != R.self) {
    // The open record names another object than its link says: its stored block is the truth.
    TextLayoutInfo info;
    TextEditRecord* r = Rec(var);
    if (r && HostGetTextLayout(edited, &info) == 0 && info.extension && (r = Rec(var)) != nullptr) {
      HostHandle ext = r->extension;
      const int32_t size = HostGetHandleSize(ext);
      TextExtension head;
      std::memcpy(&head, info.extension, sizeof head);
      const int32_t stored = head.flags & TXE_LINK ? TextWrapRecordOffset(head) + 14 : 20;
      std::memcpy(HostLockHandle(ext), info.extension, static_cast<size_t>(std::min(size, stored)));
      r->flags = info.flags;
    }
    HWND drawing = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
    RECT all{0, 0, 1000, 1000};
    if (drawing) InvalidateRect(drawing, &all, TRUE);
    return;
  }
  // A frame whose links lead back to itself (a stored file can say so; no chain the user makes
  // does) would take its own lines and add them again on every step: those links are not
  // followed.
  const int16_t self = Rec(var) ? Rec(var)->object : 0;
  if ((R.next && (!IsChainText(R.next) || LinksBackTo(self, R.next, true))) || (R.prev && LinksBackTo(self, R.prev, false))) {
    // A broken chain (a `next` that is no text, a circle) is repaired before lines move.
    RepairObject(self);
    R = LinkOfRecord(var, &has);
    if (!has) return;
  }
  if (R.next && LinksBackTo(self, R.next, true)) R.next = 0;
  if (R.prev && LinksBackTo(self, R.prev, false)) R.prev = 0;
  if (R.prev && fs.layoutBusy == 1 && (req->flags & FLOW_PULL)) {
    PullIntoPrevious(var, R.prev);
    R = LinkOfRecord(var, &has);
    if (!has) return;
    if (R.next && LinksBackTo(self, R.next, true)) R.next = 0;
  }
  const int16_t saved = fs.layoutBusy;
  fs.layoutBusy = 0;
  if ((req->flags & FLOW_PUSH) && R.next && IsChainText(R.next)) {
    TextEditRecord* r = Rec(var);
    const int32_t h = r && r->textLength > 0 ? LaidOutHeight(var) : 0;
    bool moved = false;
    const bool over = R.extent < h;
    if (over) moved = Push(var, R.next, req) != 0;
    if (!over || (!moved && req->lineLimit == kFlowToEnd)) {
      if (req->lineLimit == kFlowToEnd) {
        if (PullFromNext(var, R.next, 1, req) == 1) {
          for (int i = 0; i < kChainDepth && PullFromNext(var, R.next, 3, req) == 1; ++i) {
          }
        }
      } else if (r = Rec(var); r && (h < R.extent || r->lineCount < req->lineLimit)) {
        if (PullFromNext(var, R.next, 0, req) == 1) {
          for (int i = 0; i < kChainDepth && PullFromNext(var, R.next, 2, req) == 1; ++i) {
          }
        }
      }
    }
    ObjectHeader* nh = HostGetObjectHeader(R.next);
    const int16_t parent = nh ? nh->parent : 0;
    if (parent > 0 && HostObjectHasText(parent)) {
      if (int16_t* line = RedrawLine(req)) *line = -1;
      NotifyOwner(parent);
    }
  }
  fs.layoutBusy = saved;
}

}  // namespace typespec
