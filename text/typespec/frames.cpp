// Linked text frames: the chain's records, the link handle, a new frame dragged out of the handle
// with the module's palette tool, and the undo snapshot of the chain made before it.
#include "frames.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "host/document.h"
#include "host/port.h"
#include "host/values.h"
#include "shapehub/element_list.h"
#include "typespec_core.h"
#include "windows.h"

namespace typespec {

namespace {

FrameState g_frames;

// A link record inside a TexU block, when the block carries one.
TextWrapRecord* LinkInBlock(const uint8_t* block) {
  if (!block) return nullptr;
  TextExtension head;
  std::memcpy(&head, block, sizeof head);
  if (!(head.flags & TXE_LINK)) return nullptr;
  return HostGetTextWrapRecord(const_cast<uint8_t*>(block));
}

}  // namespace

TextWrapRecord ReadLink(const TextWrapRecord* at) {
  TextWrapRecord r{};
  if (at) std::memcpy(&r, at, sizeof r);
  return r;
}

// The record of a frame as stored, read out (zeros and false when it has none).
bool LinkOf(int16_t object, TextWrapRecord* out) {
  TextWrapRecord* at = StoredLink(object);
  *out = ReadLink(at);
  return at != nullptr;
}

namespace {

bool Vertical(const TextLayoutInfo& info) { return (info.flags & TER_VERTICAL) != 0; }

// Three quarters of the way from `a` to `b`.
int ThreeQuarters(int a, int b) {
  int m = (a + b) / 2;
  return m + (m - a) / 2;
}

// Whether the frame after `object`, or any frame after that, holds text (each visited once).
bool LaterFramesHoldText(int16_t next) {
  int16_t seen[kChainDepth];
  int count = 0;
  for (int16_t at = next; at > 0 && count < kChainDepth; ++count) {
    if (std::find(seen, seen + count, at) != seen + count) break;
    seen[count] = at;
    if (!IsChainText(at)) break;
    if (TextLengthOf(at) > 0) return true;
    TextWrapRecord r;
    if (!LinkOf(at, &r)) break;
    at = r.next;
  }
  return false;
}

}  // namespace

bool InList(int16_t list, int16_t object) {
  int16_t n = HostGetListItem(list, kListCount);
  for (int16_t i = 0; i < n; ++i) {
    if (HostGetListItem(list, i) == object) return true;
  }
  return false;
}

namespace {

enum class Mark { None, Plus, Arrow };

// The handle's mark for a frame with record `r`.
Mark ChooseMark(const TextWrapRecord& r) {
  if (r.tail & 1) return TextLengthOf(r.next) > 0 ? Mark::Arrow : Mark::None;
  if (HostGetValueShort(HV_74) != 4) return Mark::Plus;
  // While an operation works on a list of objects, a chain whose visible frames are all in the
  // list shows what its last frame would.
  const int16_t list = HostGetValueShort(HV_75);
  int16_t at = r.next;
  for (int step = 0; step < kChainDepth && at > 0; ++step) {
    if (!InList(list, at)) return Mark::Plus;
    TextWrapRecord n;
    if (!LinkOf(at, &n) || n.next == 0) return Mark::None;
    if (n.tail & 1) return TextLengthOf(n.next) > 0 ? Mark::Arrow : Mark::None;
    at = n.next;
  }
  return Mark::Plus;
}

POINT Pt(int x, int y) {
  POINT p;
  p.x = static_cast<decltype(p.x)>(x);
  p.y = static_cast<decltype(p.y)>(y);
  return p;
}

void Line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

}  // namespace

// The element-list calls, through the list's slot table.
bool ListAppend(const void* element) { return ElementCall<HEL_APPEND>(g_frames.list)(g_frames.list, element) == 0; }
int32_t ListCount() { return g_frames.list ? g_frames.list->count : 0; }
Pair ListGet(int32_t index) {
  Pair p{};
  ElementCall<HEL_GET>(g_frames.list)(g_frames.list, index, &p);
  return p;
}
void ListPut(int32_t index, const Pair& p) { ElementCall<HEL_PUT>(g_frames.list)(g_frames.list, index, &p); }
namespace {
int16_t MatchMaster(void* element, intptr_t key) {
  Pair p;
  std::memcpy(&p, element, sizeof p);
  return p.master == static_cast<int16_t>(key) ? 1 : 0;
}
}  // namespace
int32_t FindMaster(int16_t master) {
  return ElementCall<HEL_FIND>(g_frames.list)(g_frames.list, &MatchMaster, master);
}

bool MakeList() {
  DestroyList();
  g_frames.list = NewHostElementList();
  if (!g_frames.list) return false;
  if (ElementCall<HEL_INIT>(g_frames.list)(g_frames.list, 4, 1) != 0) {
    delete g_frames.list;
    g_frames.list = nullptr;
    return false;
  }
  g_frames.parentsInvolved = false;
  return true;
}

// Adds {0, frame} unless it is listed.
bool AddMaster(int16_t frame) {
  if (FindMaster(frame) > 0) return true;
  Pair p{0, frame};
  if (!ListAppend(&p)) return false;
  if (ObjectHeader* h = HostGetObjectHeader(frame); h && h->parent > 0) g_frames.parentsInvolved = true;
  return true;
}

namespace {

// The walks along `next` and along `prev`, each with its own depth counter.
bool WalkNext(int16_t frame) {
  if (g_frames.depthNext > kChainDepth) return true;
  ++g_frames.depthNext;
  bool ok = true;
  TextWrapRecord r;
  if (LinkOf(frame, &r) && r.next > 0 && r.next != frame && IsChainText(r.next) && FindMaster(r.next) == 0) {
    ok = AddMaster(r.next) && WalkNext(r.next);
  }
  --g_frames.depthNext;
  return ok;
}

bool WalkPrev(int16_t frame) {
  if (g_frames.depthPrev > kChainDepth) return true;
  ++g_frames.depthPrev;
  bool ok = true;
  TextWrapRecord r;
  if (LinkOf(frame, &r) && r.prev > 0 && r.prev != frame && IsChainText(r.prev) && FindMaster(r.prev) == 0) {
    ok = AddMaster(r.prev) && WalkPrev(r.prev);
  }
  --g_frames.depthPrev;
  return ok;
}

}  // namespace

void Subscribe(bool on) {
  auto* tableVar = reinterpret_cast<HostHandle*>(HostGetValueLong(HV_TOOL_TABLE));
  const int16_t me = HostFindTool(kTextUtilitiesSignature);
  if (!tableVar || me < 0) return;
  HostHandle table;
  std::memcpy(&table, tableVar, sizeof table);
  auto* entries = static_cast<uint8_t*>(HostLockHandle(table));
  const int16_t count = HostGetValueShort(HV_27);
  if (!entries || me >= count) return;
  uint32_t word;
  std::memcpy(&word, entries + 256 * me + 16, sizeof word);
  word = on ? (word | 0x6u) : (word & ~0x6u);
  std::memcpy(entries + 256 * me + 16, &word, sizeof word);
  uint32_t all = 0;
  for (int16_t i = 0; i < count; ++i) {
    uint32_t w;
    std::memcpy(&w, entries + 256 * i + 16, sizeof w);
    all |= w;
  }
  auto* flags = reinterpret_cast<uint8_t*>(HostGetValueLong(HV_STATE_FLAGS));
  HostStateFlags state{};
  HostGetSetValue(HV_STATE_FLAGS, &state, 0);
  state.extraUnion = all;
  HostGetSetValue(HV_STATE_FLAGS, &state, 1);
  (void)flags;
}

// The source's strip refreshed: its bounds grown by one, through the ruler's conversion to the
// drawing window, invalidated in the drawing window's child 1.
void RefreshStrip(int16_t source, bool vertical) {
  LongRect b{};
  HostGetObjectBounds(&b, source);
  // The conversion takes a frame's four words (left, top, right, bottom in whole units).
  const int16_t words[4] = {static_cast<int16_t>((b.left >> 16) - 1), static_cast<int16_t>((b.top >> 16) - 1),
                            static_cast<int16_t>((b.right >> 16) + 1), static_cast<int16_t>((b.bottom >> 16) + 1)};
  LongRect conv{};
  HostTextRulerOp424(words, &conv);
  RECT r{};
  HostDocRectToWindow(&conv, &r);
  if (vertical) {
    r.right = static_cast<decltype(r.right)>(r.left + 8);
  } else {
    r.top = static_cast<decltype(r.top)>(r.bottom - 8);
  }
  HWND drawing = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
  HWND child = drawing ? GetDlgItem(drawing, 1) : 0;
  InvalidateRect(child ? child : drawing, &r, TRUE);
}

namespace {

// A snapshot group of copies goes. The copies carry their masters' +42 (the snapshot of an
// earlier operation, which lives for the master, not for its copy): it must not go with them.
void DisposeSnapshot(int16_t group) {
  if (group <= 0 || !HostGetObjectHeader(group)) return;
  for (int16_t i = 0; i < HostGetListItem(group, kListCount); ++i) {
    if (ObjectHeader* h = HostGetObjectHeader(HostGetListItem(group, i))) h->wrapLink = 0;
  }
  g_frames.disposing = true;
  HostDisposeObject(group);
  g_frames.disposing = false;
}

}  // namespace

void ForgetSnapshot() {
  DisposeSnapshot(g_frames.undoSnapshot);
  g_frames.undoSnapshot = 0;
}

namespace {

// The open text's link goes: the block's link bit (the block itself when nothing else is left in
// it) and the record's `next`, `prev`, `self` and `tail`.
// A block's link goes: its record's `next`, `prev`, `self` and `tail`, and its link bit. Answers
// the block's flags left.
uint16_t UnlinkBlock(uint8_t* block) {
  if (TextWrapRecord* at = LinkInBlock(block)) {
    TextWrapRecord r = ReadLink(at);
    r.next = r.prev = r.self = r.tail = 0;
    std::memcpy(at, &r, sizeof r);
  }
  TextExtension head;
  std::memcpy(&head, block, sizeof head);
  head.flags = static_cast<uint16_t>(head.flags & ~TXE_LINK);
  std::memcpy(block, &head, sizeof head);
  return head.flags;
}

void DropOpenLink() {
  auto* rec = static_cast<TextEditRecord*>(HostLockHandle(EditHandle()));
  if (!rec || !(rec->flags & TER_HAS_EXTENSION)) return;
  auto* block = static_cast<uint8_t*>(HostLockHandle(rec->extension));
  if (!block || HostGetHandleSize(rec->extension) < static_cast<int32_t>(sizeof(TextExtension))) return;
  if (UnlinkBlock(block) == 0) rec->flags &= ~TER_HAS_EXTENSION;
}

}  // namespace

FrameState& Frames() { return g_frames; }

HostHandle* EditVariable() {
  auto* d = reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  return d ? reinterpret_cast<HostHandle*>(d + doc::kTextEdit) : nullptr;
}

HostHandle EditHandle() {
  HostHandle* v = EditVariable();
  HostHandle h = 0;
  if (v) std::memcpy(&h, v, sizeof h);
  return h;
}

TextWrapRecord* StoredLink(int16_t object) {
  if (object <= 0 || !IsChainText(object)) return nullptr;
  TextLayoutInfo info;
  if (HostGetTextLayout(object, &info) != 0 || !info.extension) return nullptr;
  return LinkInBlock(info.extension);
}

TextWrapRecord* RecordLink(HostHandle edit) {
  auto* rec = static_cast<TextEditRecord*>(edit ? HostLockHandle(edit) : nullptr);
  if (!rec || !(rec->flags & TER_HAS_EXTENSION) || HostGetHandleSize(rec->extension) < static_cast<int32_t>(sizeof(TextExtension))) {
    return nullptr;
  }
  return LinkInBlock(static_cast<uint8_t*>(HostLockHandle(rec->extension)));
}

bool IsChainText(int16_t object) {
  if (object <= 0) return false;
  ObjectHeader* h = HostGetObjectHeader(object);
  return h && (h->kind == OBJ_TEXT || h->kind == OBJ_KIND_102);
}

bool LinksBackTo(int16_t self, int16_t first, bool forward) {
  int16_t seen[kChainDepth];
  int count = 0;
  for (int16_t at = first; at > 0 && count < kChainDepth; ++count) {
    if (at == self) return true;
    if (std::find(seen, seen + count, at) != seen + count || !IsChainText(at)) return false;
    seen[count] = at;
    TextWrapRecord r;
    if (!LinkOf(at, &r)) return false;
    at = forward ? r.next : r.prev;
  }
  return false;
}

int32_t TextLengthOf(int16_t object) {
  if (!IsChainText(object)) return 0;
  TextLayoutInfo info;
  if (HostGetTextLayout(object, &info) != 0 || !info.lineStarts || info.lines < 0) return 0;
  return info.lineStarts[info.lines];
}

void DestroyList() {
  if (g_frames.list) ElementCall<HEL_DESTROY>(g_frames.list)(g_frames.list);
  g_frames.list = nullptr;
}

bool CollectChain(int16_t frame) {
  if (!g_frames.list && !MakeList()) return false;
  g_frames.depthNext = g_frames.depthPrev = 0;
  return AddMaster(frame) && WalkNext(frame) && WalkPrev(frame);
}

int16_t CopyChains(int32_t from) {
  const int16_t group = HostNewObject();
  if (group <= 0 || HostSetObjectKind(OBJ_GROUP, group) != 0) {
    if (group > 0) {
      if (ObjectHeader* h = HostGetObjectHeader(group)) h->kind = OBJ_RECT;
      HostDisposeObject(group);
    }
    DestroyList();
    HostRestoreCursor();
    return 0;
  }
  g_frames.suspended = true;
  const int32_t n = ListCount();
  bool whole = true;  // every frame copied: a snapshot missing some could not undo the operation
  for (int32_t i = from + 1; i <= n; ++i) {
    Pair p = ListGet(i);
    ObjectHeader* h = HostGetObjectHeader(p.master);
    if (!h) break;
    int16_t holder = h->attachedObject2;
    h->attachedObject2 = 0;
    HostSetValueShort(HV_100, 56);
    HostSetValueShort(HV_226, 1);
    const int16_t copy = HostDuplicateObject(p.master);
    HostSetValueShort(HV_100, 0);
    HostSetValueShort(HV_226, 0);
    if (ObjectHeader* back = HostGetObjectHeader(p.master)) back->attachedObject2 = holder;
    if (copy <= 0) {
      whole = false;
      break;
    }
    HostInsertIntoGroup(group, copy, 1);
    ObjectHeader* ch = HostGetObjectHeader(copy);
    if (!ch || ch->parent != group) {
      // The group could not take the copy: it would stay in the drawing as a second frame. Its
      // master's +42 is not the copy's to take along.
      if (ch) ch->wrapLink = 0;
      g_frames.disposing = true;
      HostDisposeObject(copy);
      g_frames.disposing = false;
      whole = false;
      break;
    }
    p.copy = copy;
    ElementCall<HEL_PUT>(g_frames.list)(g_frames.list, i, &p);
  }
  HostUnlinkObject(group);
  if (!whole) DisposeSnapshot(group);
  if (!HostGetObjectHeader(group)) {
    g_frames.suspended = false;
    DestroyList();
    HostRestoreCursor();
    return 0;
  }
  if (g_frames.parentsInvolved) {
    // Copies of frames inside groups keep their chain among themselves.
    for (int32_t i = 1; i <= from && i <= n; ++i) {
      Pair p = ListGet(i);
      ObjectHeader* mh = HostGetObjectHeader(p.master);
      if (!mh || mh->parent <= 0 || p.copy <= 0) continue;
      TextWrapRecord m;
      if (!LinkOf(p.master, &m)) continue;
      ChangeLink(p.copy, [&](TextWrapRecord& r) { r.self = p.copy; });
      auto relink = [&](int16_t master, auto change) {
        int32_t at = master > 0 ? FindMaster(master) : 0;
        if (at > 0) {
          Pair q = ListGet(at);
          if (q.copy > 0) ChangeLink(q.copy, change);
        }
      };
      relink(m.prev, [&](TextWrapRecord& r) { r.next = p.copy; });
      relink(m.next, [&](TextWrapRecord& r) { r.prev = p.copy; });
      relink(mh->attachedObject2, [&](TextWrapRecord& r) { r.prev = p.copy; });
    }
  }
  DestroyList();
  g_frames.suspended = false;
  return group;
}

void EnterDocument() {
  const int32_t id = static_cast<int32_t>(HostGetValueLong(HV_59));
  bool listed = false;
  for (int32_t d : g_frames.documents) listed = listed || (d == id);
  for (int32_t& d : g_frames.documents) {
    if (!listed && d == 0) {
      d = id;
      listed = true;
    }
  }
  Subscribe(true);
}

// ---- the link handle -----------------------------------------------------------------------------

int32_t FrameHitTest(ToolParams* pb) {
  const int16_t object = msgArgLo(pb);
  const auto point = static_cast<uint32_t>(pb->msgData);
  const int x = static_cast<int16_t>(point & 0xFFFF), y = static_cast<int16_t>(point >> 16);
  if (!HostIsFlowingText(object)) return 0;
  TextWrapRecord r;
  if (!LinkOf(object, &r) || r.next == 0) return 0;
  if (!IsChainText(r.next)) {
    // A broken chain is repaired first; the handle is then what the repaired records say.
    RepairObject(object);
    if (!LinkOf(object, &r) || !IsChainText(r.next)) return 0;
  }
  if (TextLengthOf(r.next) == 0) return 0;
  TextLayoutInfo info;
  if (HostGetTextLayout(object, &info) != 0) return 0;
  LongRect b{};
  HostGetObjectBounds(&b, object);
  RECT w{};
  HostDocRectToWindow(&b, &w);
  bool inside;
  if (Vertical(info)) {
    const int s = ThreeQuarters(w.top, w.bottom);
    inside = x >= w.left && x <= w.left + 8 && y >= s - 4 && y <= s + 4;
  } else {
    const int s = ThreeQuarters(w.left, w.right);
    inside = y >= w.bottom - 8 && y <= w.bottom && x >= s - 4 && x <= s + 4;
  }
  if (!inside) return 0;
  g_frames.flowSource = object;
  HostDeselectAll();
  HostSelectTool(52, kTextUtilitiesSignature);
  return 1;
}

void DrawLinkHandle(ToolParams* pb) {
  const auto* info = reinterpret_cast<const TextLayoutInfo*>(pb->msgArg);
  if (!info || HostGetValueLong(HV_39) != 0) return;
  TextWrapRecord r = ReadLink(LinkInBlock(info->extension));
  if (!info->extension || !LinkInBlock(info->extension) || r.next == 0) return;
  auto* port = reinterpret_cast<PortRecord*>(HostGetValueLong(HV_PORT));
  if (!port) return;
  int16_t word303;
  std::memcpy(&word303, reinterpret_cast<uint8_t*>(port) + 303, sizeof word303);
  if (word303 == 1) return;
  if (!IsChainText(r.next)) {
    // A broken chain is repaired, and the handle drawn as the repaired record has it.
    const int16_t frame = r.self;
    RepairObject(frame);
    if (!LinkOf(frame, &r) || !IsChainText(r.next)) return;
  }
  if (!LaterFramesHoldText(r.next)) return;
  const Mark mark = ChooseMark(r);
  if (mark == Mark::None) return;
  HDC dc = static_cast<HDC>(port->dc);
  if (!dc) return;
  const int left = info->frameRect[0], top = info->frameRect[1], right = info->frameRect[2], bottom = info->frameRect[3];
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  if (!Vertical(*info)) {
    const int s = ThreeQuarters(left, right);
    const int y0 = bottom - 8;
    Line(dc, left, y0, right, y0);
    Line(dc, s - 4, y0, s - 4, bottom - 4);
    Line(dc, s + 4, y0, s + 4, bottom - 4);
    Arc(dc, s - 4, y0, s + 5, bottom, s - 4, bottom - 4, s + 5, bottom - 5);
    if (mark == Mark::Plus) {
      Line(dc, s, bottom - 7, s, bottom - 2);
      Line(dc, s - 2, bottom - 5, s + 3, bottom - 5);
    } else {
      const POINT pts[5] = {Pt(s - 2, bottom - 6), Pt(s + 3, bottom - 6), Pt(s + 3, bottom - 5), Pt(s, bottom - 2), Pt(s - 2, bottom - 5)};
      SelectObject(dc, GetStockObject(NULL_PEN));
      SelectObject(dc, GetStockObject(BLACK_BRUSH));
      Polygon(dc, pts, 5);
      SelectObject(dc, GetStockObject(WHITE_PEN));
      Line(dc, s - 2, bottom - 3, s, bottom - 3);
    }
  } else {
    const int s = ThreeQuarters(top, bottom);
    const int x0 = left + 8;
    Line(dc, x0, top, x0, bottom);
    Arc(dc, x0, s - 4, left, s + 5, left + 4, s - 4, left + 3, s + 5);
    Line(dc, x0, s - 4, left + 4, s - 4);
    Line(dc, x0, s + 4, left + 2, s + 4);
    if (mark == Mark::Plus) {
      Line(dc, left + 7, s, left + 1, s);
      Line(dc, left + 5, s - 2, left + 5, s + 3);
    } else {
      const POINT pts[5] = {Pt(left + 7, s - 2), Pt(left + 7, s + 3), Pt(left + 6, s + 3), Pt(left + 2, s), Pt(left + 6, s - 2)};
      SelectObject(dc, GetStockObject(NULL_PEN));
      SelectObject(dc, GetStockObject(BLACK_BRUSH));
      Polygon(dc, pts, 5);
    }
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
}

void FrameDrawHook(ToolParams* pb) {
  auto* port = reinterpret_cast<PortRecord*>(pb->msgArg);
  if (!port) return;
  HostProc* table = HostGetDrawProcs();
  if (table && table[DP_BEGIN_FEEDBACK]) DrawProc<DP_BEGIN_FEEDBACK>(table)();
  HostCall688();
  auto* bytes = reinterpret_cast<uint8_t*>(port);
  for (int i = 0; i < 8; ++i) bytes[40 + i] = static_cast<uint8_t>(~bytes[40 + i]);
  HDC dc = static_cast<HDC>(port->dc);
  if (!dc) return;
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  SetBkMode(dc, OPAQUE);
  SetROP2(dc, R2_MERGEPEN);
  Rectangle(dc, 0, 0, 2000, 2000);
  SetROP2(dc, R2_XORPEN);
  Rectangle(dc, 0, 0, 2000, 2000);
  SelectObject(dc, oldPen);
}

// ---- a new frame -------------------------------------------------------------------------------------

namespace {

// The open frame's tab list sized to hold the source's tabs; false when it cannot grow.
bool SizeTabsLikeSource(int16_t source) {
  TextLayoutInfo info;
  if (HostGetTextLayout(source, &info) != 0 || !info.chars) return true;
  TextObjectData head;
  std::memcpy(&head, info.chars - kTextCharsOffset, sizeof head);
  TextObjectExtension ext{};
  std::memcpy(&ext, info.chars - kTextCharsOffset + TextExtensionOffset(head), sizeof ext);
  auto* rec = static_cast<TextEditRecord*>(HostLockHandle(EditHandle()));
  if (!rec) return true;
  HostHandle tabs = rec->tabs;
  const int32_t tabLength = info.tabs ? ext.tabLength : 0;
  if (tabs && HostGetHandleSize(tabs) == tabLength) return true;
  HostSetHandleSize(&tabs, tabLength);
  if (HostMemError() != 0) return false;
  if (auto* again = static_cast<TextEditRecord*>(HostLockHandle(EditHandle()))) again->tabs = tabs;
  return true;
}

// The chain a new frame joins, as it was before: the snapshot's copies hold its data, and the
// masters' headers are kept beside it (a copy's header is a copy's, in the snapshot group).
struct ChainBefore {
  std::vector<std::pair<int16_t, ObjectHeader>> headers;  // master, its header before
};

ChainBefore KeepHeaders(int16_t snapshot) {
  ChainBefore before;
  const int16_t count = HostGetListItem(snapshot, kListCount);
  for (int16_t i = 0; i < count && i < kChainDepth; ++i) {
    TextWrapRecord r;
    const int16_t copy = HostGetListItem(snapshot, i);
    if (!LinkOf(copy, &r) || r.self == copy) continue;
    if (ObjectHeader* h = HostGetObjectHeader(r.self)) before.headers.emplace_back(r.self, *h);
  }
  return before;
}

// A frame whose filling met a memory failure is taken back whole: the open text is closed, every
// frame of the chain gets its data back from its copy (an exchange, which needs no memory) and
// its header as it was, and the new frame and the snapshot go. The user hears of it from the
// host, since nothing was changed.
void TakeBackNewFrame(int16_t frame, const ChainBefore& before) {
  if (HostGetValueShort(HV_EDIT_TEXT_OBJECT) > 0) HostTextEditStep36();
  const int16_t snapshot = g_frames.undoSnapshot;
  const int16_t count = HostGetListItem(snapshot, kListCount);
  for (int16_t i = 0; i < count && i < kChainDepth; ++i) {
    const int16_t copy = HostGetListItem(snapshot, i);
    TextWrapRecord r;
    if (!LinkOf(copy, &r) || r.self == copy) continue;
    auto kept = std::find_if(before.headers.begin(), before.headers.end(), [&](const auto& k) { return k.first == r.self; });
    ObjectHeader* h = HostGetObjectHeader(r.self);
    if (kept == before.headers.end() || !h) continue;
    HostExchangeObjectData(copy, r.self);
    std::memcpy(h, &kept->second, sizeof *h);
  }
  ForgetSnapshot();
  if (ObjectHeader* h = HostGetObjectHeader(frame)) h->owner = 0;
  g_frames.disposing = true;
  HostDisposeObject(frame);
  g_frames.disposing = false;
  g_frames.flowSource = 0;
  HostRestoreCursor();
  HWND drawing = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
  RECT all{0, 0, 1000, 1000};
  if (drawing) InvalidateRect(drawing, &all, TRUE);
}

}  // namespace

int32_t NewLinkedFrame(ToolParams* pb) {
  auto* req = reinterpret_cast<const ObjectRequest*>(pb->msgArg);
  if (!req) return -108;
  const int16_t frame = req->object;
  g_frames.layoutBusy = 0;
  auto done = [&](int32_t answer) {
    g_frames.layoutBusy = 1;
    return answer;
  };
  HostSetObjectKind(OBJ_RECT, frame);
  const LongPt first{req->bounds.top, req->bounds.left};
  HostPlaceObjectAt(frame, &first, 0);
  HostSelectTool(1, 0);
  HostSetValueShort(HV_329, 1);
  LongRect b{};
  HostGetObjectBounds(&b, frame);
  if (HostSetObjectKind(OBJ_TEXT, frame) != 0) return done(-108);
  HostSetObjectBounds(&b, frame);
  const int16_t source = g_frames.flowSource;
  if (source > 0 && (((b.right - b.left) >> 16) < 10 || ((b.bottom - b.top) >> 16) < 9)) {
    LongRect sb{};
    HostGetObjectBounds(&sb, source);
    b.right = b.left + (sb.right - sb.left);
    b.bottom = b.top + (sb.bottom - sb.top);
    HostSetObjectBounds(&b, frame);
  }
  ForgetSnapshot();
  g_frames.keepSnapshot = false;
  ChainBefore before;
  if (source > 0) {
    HostRestoreCursor();
    if (HostGetValueShort(HV_69) != 5) {
      if (HostCheckMemory() != 0) {
        HostSetValueShort(HV_69, 5);
      } else {
        int16_t snapshot = 0;
        if (MakeList() && CollectChain(source)) snapshot = CopyChains(0);
        DestroyList();
        if (snapshot <= 0) {
          // Memory ran out while the chain was copied for undo: a frame added now could not be
          // taken back, so none is added. The press makes nothing (the host tells the user).
          g_frames.flowSource = 0;
          HostDisposeObject(frame);
          return done(-108);
        }
        g_frames.undoSnapshot = snapshot;
        before = KeepHeaders(snapshot);
        EnterDocument();
      }
    }
  }
  HostEditTextObject(frame);
  if (source <= 0 || HostGetValueShort(HV_EDIT_TEXT_OBJECT) != frame) {
    g_frames.flowSource = 0;
    ForgetSnapshot();
    HostTextEditStep36();
    return done(-108);
  }
  // a. The source's strip is what is refreshed at the end.
  TextLayoutInfo info;
  if (HostGetTextLayout(source, &info) != 0) {
    g_frames.flowSource = 0;
    ForgetSnapshot();
    HostTextEditStep36();
    return done(-108);
  }
  const bool vertical = Vertical(info);
  const HostHandle* var = EditVariable();
  if (vertical) {
    HostSetObjectBounds(&b, frame);
    auto* rec = static_cast<TextEditRecord*>(HostLockHandle(EditHandle()));
    if (rec) {
      // The record's frame is in whole document units; this host's HostConvertRect747 answers
      // the window's pixels (its meaning for the macro tools), so the words are taken here.
      const int16_t words[4] = {static_cast<int16_t>(b.left >> 16), static_cast<int16_t>(b.top >> 16),
                                static_cast<int16_t>(b.right >> 16), static_cast<int16_t>(b.bottom >> 16)};
      std::memcpy(rec->frame, words, sizeof words);
      rec->flags |= TER_VERTICAL;
    }
  }
  // The room for the source's tabs is made before the frame is linked in: a frame that joined
  // the chain without them would set its lines otherwise than the source, and nobody be told.
  if (!SizeTabsLikeSource(source)) {
    g_frames.flowSource = 0;
    ForgetSnapshot();
    HostTextEditStep36();
    HostRestoreCursor();
    return done(-108);
  }
  // b. The new record takes the source's place before what followed it.
  const TextWrapRecord s = ReadLink(StoredLink(source));
  TextWrapRecord fresh{};
  fresh.next = s.next;
  fresh.prev = source;
  fresh.tail = s.tail;
  fresh.extent = static_cast<int16_t>((vertical ? b.right - b.left : b.bottom - b.top) >> 16);
  ChangeLink(source, [&](TextWrapRecord& r) {
    r.next = frame;
    r.tail = 0;
  });
  // c.
  if (AttachTextExtension(static_cast<int32_t>(EditHandle()), frame, &fresh) != 0) {
    ChangeLink(source, [&](TextWrapRecord& r) {
      r.next = s.next;
      r.tail = s.tail;
    });
    if (ObjectHeader* h = HostGetObjectHeader(frame)) h->owner = 0;
    g_frames.flowSource = 0;
    ForgetSnapshot();
    HostTextEditStep36();
    HostRestoreCursor();
    return done(-108);
  }
  // d. The owner, and the source's paragraph settings.
  if (ObjectHeader* h = HostGetObjectHeader(frame)) h->owner = kTextUtilitiesSignature;
  if (HostGetTextLayout(source, &info) == 0 && info.chars) {
    TextObjectData head;
    std::memcpy(&head, info.chars - kTextCharsOffset, sizeof head);
    TextObjectExtension ext{};
    std::memcpy(&ext, info.chars - kTextCharsOffset + TextExtensionOffset(head), sizeof ext);
    if (auto* rec = static_cast<TextEditRecord*>(HostLockHandle(EditHandle()))) {
      rec->justification = head.justification;
      rec->leading = ext.leading;
      rec->spacing = ext.spacing;
      // The tab list was sized for the source's tabs before the frame was linked in.
      const int32_t tabLength = info.tabs ? ext.tabLength : 0;
      if (tabLength > 0 && rec->tabs && HostGetHandleSize(rec->tabs) == tabLength && info.tabs) {
        std::memcpy(HostLockHandle(rec->tabs), info.tabs, static_cast<size_t>(tabLength));
      }
    }
  }
  // e. Collapsed, so that the host lays the frame out afresh.
  if (auto* rec = static_cast<TextEditRecord*>(HostLockHandle(EditHandle()))) {
    if (vertical) {
      rec->frame[0] = static_cast<int16_t>(rec->frame[2] - 1);
    } else {
      rec->frame[3] = static_cast<int16_t>(rec->frame[1] + 1);
    }
  }
  // f. Laid out again: the flow fills the new frame. A flow that met a memory failure may have
  // left lines where they were (or moved some and not others): with the chain's snapshot the
  // frame is taken back whole instead, as is one whose store at the end failed (its lines would
  // be in no frame).
  uint8_t scratch[64] = {};
  FlowLayoutRequest again{const_cast<HostHandle*>(var), 15, scratch, 0};
  HostCall769(&again, 1);
  if (HostMemError() != 0 && g_frames.undoSnapshot > 0) {
    TakeBackNewFrame(frame, before);
    return done(-108);
  }
  // g.
  if (s.next > 0) ChangeLink(s.next, [&](TextWrapRecord& r) { r.prev = frame; });
  HostTextEditStep36();
  if (HostMemError() != 0 && g_frames.undoSnapshot > 0) {
    TakeBackNewFrame(frame, before);
    return done(-108);
  }
  g_frames.flowSource = 0;
  RefreshStrip(source, vertical);
  return done(0);
}

// ---- owner notification ------------------------------------------------------------------------------

void NotifyOwner(int16_t group) {
  ObjectHeader* h = HostGetObjectHeader(group);
  if (!h) return;
  const uint32_t owner = h->owner;
  const int16_t edited = HostGetValueShort(HV_EDIT_TEXT_OBJECT);
  int32_t selStart = 0;
  if (edited > 0) {
    if (auto* rec = static_cast<TextEditRecord*>(HostLockHandle(EditHandle()))) selStart = rec->selStart;
    HostTextEditStep36();
  }
  const int16_t tool = HostFindTool(owner);
  if (tool >= 0) {
    int32_t reply = 0;
    HostSendToolMessage(tool, &reply, TM_TEXT_EDITED, static_cast<uint16_t>(group));
  }
  if (edited > 0 && HostEditTextObject(edited) == 0) HostTextEditSetSelection(selStart, selStart, EditHandle());
  RECT view{};
  HostGetViewRect(&view);
  HWND drawing = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
  if (drawing) InvalidateRect(drawing, &view, TRUE);
}

// ---- a change of size --------------------------------------------------------------------------------

void FrameResized(ToolParams* pb) {
  const int16_t kind = static_cast<int16_t>(pb->msgData);
  const int16_t a = msgArgLo(pb);
  if (kind == 6 || !IsChainText(a)) return;
  const bool wasOpen = HostGetValueShort(HV_EDIT_TEXT_OBJECT) == a;
  if (!wasOpen && HostEditTextObject(a) != 0) return;
  auto finish = [&] {
    if (!wasOpen) HostTextEditStep36();
  };
  LongRect b{};
  HostGetObjectBounds(&b, a);
  TextWrapRecord* open = RecordLink(EditHandle());
  if (open) {
    // The frame's extent follows its new size.
    auto* rec = static_cast<TextEditRecord*>(HostLockHandle(EditHandle()));
    const bool vertical = rec && (rec->flags & TER_VERTICAL);
    int32_t size = kind == 2 && rec ? (vertical ? rec->frame[2] - rec->frame[0] : rec->frame[3] - rec->frame[1])
                                    : static_cast<int32_t>((vertical ? b.right - b.left : b.bottom - b.top) >> 16);
    TextWrapRecord r = ReadLink(open);
    r.extent = static_cast<int16_t>(size - 8);
    std::memcpy(open, &r, sizeof r);
    HostHandle edit = EditHandle();
    HostUpdateTextEdit(&edit);
    ObjectHeader* self = HostGetObjectHeader(r.self);
    if (kind == 4 && self && self->attachedObject2 == r.next && r.next > 0 && TextLengthOf(r.next) == 0) {
      // A lone frame whose holder emptied is a free text again.
      const int16_t holder = r.next;
      DropOpenLink();
      if (ObjectHeader* h = HostGetObjectHeader(a)) h->owner = 0;
      edit = EditHandle();
      HostUpdateTextEdit(&edit);
      // The holder is stripped as a plain copy would be.
      const int16_t flag = HostGetValueShort(HV_226);
      HostSetValueShort(HV_226, 0);
      ToolParams strip = *pb;
      strip.msgArg = static_cast<uint16_t>(holder);
      FrameCopied(&strip);
      HostSetValueShort(HV_226, flag);
      if (!wasOpen && HostGetValueShort(HV_EDIT_TEXT_OBJECT) != a) HostEditTextObject(a);
    }
    finish();
    return;
  }
  if (kind != 4) {
    finish();
    return;
  }
  // A lone frame made smaller than its text gets a hidden holder for what no longer fits.
  // The size is the frame's height, its width for vertical text.
  const auto* openRec = static_cast<const TextEditRecord*>(HostLockHandle(EditHandle()));
  const bool vertical = openRec && (openRec->flags & TER_VERTICAL);
  auto sizeOf = [vertical](const LongRect& r) { return (vertical ? r.right - r.left : r.bottom - r.top) >> 16; };
  const int32_t oldSize = sizeOf(b);
  HostHandle edit = EditHandle();
  HostUpdateTextEdit(&edit);
  LongRect grown{};
  HostGetObjectBounds(&grown, a);
  if (sizeOf(grown) <= oldSize) {
    finish();
    return;
  }
  const int16_t d = HostNewObject();
  if (d <= 0 || HostSetObjectKind(OBJ_TEXT, d) != 0) {
    if (d > 0) HostDisposeObject(d);
    finish();
    return;
  }
  const LongRect parked{-1000 << 16, -1000 << 16, -800 << 16, -800 << 16};
  HostSetObjectBounds(&parked, d);
  HostSetObjectBounds(&b, a);
  TextWrapRecord first{};
  first.extent = static_cast<int16_t>(oldSize);
  first.next = d;
  first.tail = 1;
  if (AttachTextExtension(static_cast<int32_t>(EditHandle()), a, &first) != 0) {
    HostDisposeObject(d);
    finish();
    return;
  }
  if (ObjectHeader* h = HostGetObjectHeader(a)) h->owner = kTextUtilitiesSignature;
  const int16_t flag = HostGetValueShort(HV_TEXT_EDIT_FLAG);
  HostSetValueShort(HV_TEXT_EDIT_FLAG, 255);
  HostTextEditStep36();
  HostSetValueShort(HV_TEXT_EDIT_FLAG, flag);
  TextWrapRecord holder{};
  holder.extent = kHolderExtent;
  holder.prev = a;
  holder.word10 = kHolderWord10;
  const bool opened = HostEditTextObject(d) == 0;
  // The holder's lines are as long as the frame's: vertical too when the frame is.
  if (opened && vertical) {
    if (auto* hr = static_cast<TextEditRecord*>(HostLockHandle(EditHandle()))) hr->flags |= TER_VERTICAL;
  }
  if (!opened || AttachTextExtension(static_cast<int32_t>(EditHandle()), d, &holder) != 0) {
    HostTextEditStep36();
    HostDisposeObject(d);
    if (ObjectHeader* h = HostGetObjectHeader(a)) h->owner = 0;
    // The frame's link goes again: it is a lone text as before.
    if (HostEditTextObject(a) == 0) {
      if (auto* rec = static_cast<TextEditRecord*>(HostLockHandle(EditHandle()))) rec->flags &= ~TER_HAS_EXTENSION;
      edit = EditHandle();
      HostUpdateTextEdit(&edit);
    }
    finish();
    return;
  }
  if (ObjectHeader* h = HostGetObjectHeader(d)) h->owner = kTextUtilitiesSignature;
  HostTextEditStep36();
  HostUnlinkObject(d);
  if (ObjectHeader* h = HostGetObjectHeader(a)) {
    if (h->attachedObject2 > 0 && h->attachedObject2 != d) HostDisposeObject(h->attachedObject2);
    if ((h = HostGetObjectHeader(a)) != nullptr) h->attachedObject2 = d;
  }
  // Laid out again: what does not fit goes to the holder.
  if (HostEditTextObject(a) == 0) {
    edit = EditHandle();
    HostUpdateTextEdit(&edit);
  }
  finish();
}

// ---- a frame leaves the drawing ----------------------------------------------------------------------

void FrameLeaves(ToolParams* pb) {
  if (g_frames.disposing) return;
  if (HostGetValueShort(HV_306) != 0) {
    if (HostGetValueShort(HV_74) != 4) return;
    ObjectHeader* op = HostGetObjectHeader(HostGetValueShort(HV_75));
    if (op && op->wrapLink != 0) return;
  }
  const int16_t a = msgArgLo(pb);
  TextWrapRecord r;
  if (!LinkOf(a, &r) || r.self != a) return;
  // 1. The holder named at +40 of a first frame goes to the next frame.
  if (ObjectHeader* h = HostGetObjectHeader(a); h && h->attachedObject2 > 0) {
    const int16_t holder = h->attachedObject2;
    if (holder != r.next && IsChainText(r.next)) {
      if (ObjectHeader* nh = HostGetObjectHeader(r.next)) nh->attachedObject2 = holder;
      if ((h = HostGetObjectHeader(a)) != nullptr) h->attachedObject2 = 0;
    } else if (holder == r.next) {
      if (ObjectHeader* hh = HostGetObjectHeader(holder)) hh->owner = 0;
    }
  }
  // 2. and 3. The neighbours are joined; the last visible frame's mark passes back.
  if (r.next > 0 && r.next != a && IsChainText(r.next)) ChangeLink(r.next, [&](TextWrapRecord& n) { n.prev = r.prev; });
  if (r.prev > 0 && r.prev != a && IsChainText(r.prev)) {
    ChangeLink(r.prev, [&](TextWrapRecord& p) {
      p.next = r.next;
      if (r.tail & 1) p.tail |= 1;
    });
    if (r.tail & 1) {
      TextLayoutInfo info;
      const bool vertical = HostGetTextLayout(r.prev, &info) == 0 && Vertical(info);
      RefreshStrip(r.prev, vertical);
    }
  }
}

void FrameCopied(ToolParams* pb) {
  if (g_frames.suspended) return;
  const int16_t object = msgArgLo(pb);
  if (HostGetValueShort(HV_226) != 0) {
    // Copies the host keeps for undo: collected, so that their chains are copied whole.
    if (!g_frames.list) {
      if (!MakeList()) return;
      EnterDocument();
    }
    AddMaster(object);
    return;
  }
  StripLink(object);
}

void StripLink(int16_t object) {
  if (!StoredLink(object) && !(HostGetValueShort(HV_EDIT_TEXT_OBJECT) == object && RecordLink(EditHandle()))) return;
  // The open text's block is what the host stores back over the data: it goes too.
  if (HostGetValueShort(HV_EDIT_TEXT_OBJECT) == object) DropOpenLink();
  TextLayoutInfo info;
  if (HostGetTextLayout(object, &info) == 0 && info.extension) UnlinkBlock(const_cast<uint8_t*>(info.extension));
  if (ObjectHeader* h = HostGetObjectHeader(object)) h->owner = 0;
}

}  // namespace typespec
