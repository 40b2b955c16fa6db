// Text style sets ("styL"): the "Style Sets" submenu of the text menu. "New..." captures the
// attributes at the caret (of the selected text, or the host's text defaults) into a named set,
// "Edit..." renames, deletes and changes sets (the changes through the text utilities'
// "Type Specifications" dialog), and each set's item applies it. The list belongs to the document (its
// tool data); when sets change, every run carrying a changed set's id is updated in one undo
// step. docs/style.md.
#include <algorithm>
#include <cstring>
#include <string>

#include "host/document.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/text.h"
#include "host/tool.h"
#include "host/values.h"
#include "style_core.h"
#include "windows.h"

using namespace style;

DX_EXPORT BOOL NEWSTYLEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT BOOL EDITSTYLEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

constexpr uint32_t kTypeTool = FourCC("TexU");
constexpr int32_t kFreshSize = 280;  // a header and room for two sets
constexpr int16_t kMenuKind = 6, kMenuPosition = 256, kAtEnd = -2;
constexpr UINT kMenuText = 1000, kUntitled = 1001, kNewText = 1002, kEditText = 1003;
constexpr int kNewDialog = 101, kEditDialog = 100;
constexpr int kNewName = 3, kNewDescription = 6;
constexpr int kDelete = 3, kEdit = 4, kEditDescription = 6, kList = 9, kEditName = 10;
constexpr int16_t kGetValue = 0, kSetValue = 1;
constexpr int32_t kApplyCode = TAC_ATTRIBUTES | TAC_JUSTIFICATION | TAC_LEADING;  // 0x01C0
constexpr int16_t kLayoutStyles = 64;
constexpr size_t kLayerTableOffset = 0xA16, kLayerRecordSize = 42;

struct State {
  HINSTANCE instance = 0;
  HostHandle list = 0;
  bool dispatcher = false;
  int32_t stamp = 0;       // compared with HV_59; 0 after every change of the list
  bool editing = false;    // the Edit dialog works on the list in memory
  bool changed = false;    // the Edit dialog's Edit button changed sets
  bool stored = false;     // the list in memory is the document's stored one (none stored: false)
  HMENU submenu = 0;
  TextAttributeRecord captured{};
  int16_t* map = nullptr;  // the propagation's id map: set id -> index in memory, -1 unchanged
} g;

std::string LoadText(UINT id) {
  char buf[256] = {};
  LoadString(g.instance, id, buf, sizeof buf);
  return buf;
}

DescriptionTexts Texts() {
  DescriptionTexts t;
  for (unsigned i = 0; i < kDescriptionTexts; ++i) t[i] = LoadText(kFirstDescriptionString + i);
  return t;
}

uint8_t* ListBytes() { return g.list ? static_cast<uint8_t*>(HostLockHandle(g.list)) : nullptr; }

StyleSetListHeader Header() {
  StyleSetListHeader h{};
  if (const uint8_t* p = ListBytes(); p && HostGetHandleSize(g.list) >= static_cast<int32_t>(sizeof h)) std::memcpy(&h, p, sizeof h);
  return h;
}

void PutHeader(const StyleSetListHeader& h) {
  if (uint8_t* p = ListBytes()) std::memcpy(p, &h, sizeof h);
}

StyleSetEntry* Entry(size_t i) {
  return reinterpret_cast<StyleSetEntry*>(ListBytes() + sizeof(StyleSetListHeader) + i * sizeof(StyleSetEntry));
}

void FreshList() {
  HostSetHandleSize(&g.list, kFreshSize);
  PutHeader({1, 0, 0, 1});
}

// The list as stored: its count cut to what the block holds, every name ended inside its field.
void Sanitize() {
  uint8_t* p = ListBytes();
  const int32_t size = HostGetHandleSize(g.list);
  if (!p || size < static_cast<int32_t>(sizeof(StyleSetListHeader))) return FreshList();
  StyleSetListHeader h = Header();
  h.count = static_cast<uint16_t>(EntriesHeld(p, static_cast<size_t>(size)));
  PutHeader(h);
  for (size_t i = 0; i < h.count; ++i) Entry(i)->name[kNameMax] = 0;
}

// Reads the list before it is used: from the document unless HV_59 still equals the stamp. The
// Edit dialog holds the list while it runs (a menu update from inside it must not read the
// stored list over the renames and deletions made there). False when the stored list could not
// be copied (the list in memory is then as it was and the command is dropped).
bool ReadList() {
  if (!g.list || g.editing) return g.list != 0;
  if (HostGetValueLong(HV_59) == g.stamp) return true;
  const int16_t r = HostGetToolData(kSignature, &g.list, 0);
  if (r < 0) return false;
  g.stored = r == 0;
  if (!g.stored) FreshList();
  Sanitize();
  return true;
}

void EnsureList() {
  if (g.list || !g.dispatcher) return;
  g.list = HostAllocHandle(kFreshSize, kHandleRelocatable);
  if (g.list) PutHeader({1, 0, 0, 1});
}

void Store() {
  if (HostPutToolData(kSignature, g.list, 0) == 0) g.stored = true;
  g.stamp = 0;
}

int FindSet(uint16_t id) {
  if (id == 0) return -1;
  const StyleSetListHeader h = Header();
  for (size_t i = 0; i < h.count; ++i) {
    if (Entry(i)->id == id) return static_cast<int>(i);
  }
  return -1;
}

void CopyName(char* to, const char* from) {
  const size_t n = std::min(std::strlen(from), kNameMax);
  std::memcpy(to, from, n);
  std::memset(to + n, 0, sizeof(StyleSetEntry::name) - n);
}

void ShowDescription(HWND dialog, int control, const TextAttributeRecord* a) {
  if (!a) return SetDlgItemText(dialog, control, "");
  HostHandle h = Describe(*a, Texts());
  const char* text = h ? static_cast<const char*>(HostLockHandle(h)) : nullptr;
  SetDlgItemText(dialog, control, text ? text : "");
  if (h) HostFreeHandle(h);
}

void UseAnsiFont(HWND dialog, int control) {
  SendDlgItemMessage(dialog, control, WM_SETFONT, static_cast<WPARAM>(GetStockObject(ANSI_VAR_FONT)), 0);
}

// ---- menus ------------------------------------------------------------------------------------

int32_t MenuRows() {
  auto* tableVar = reinterpret_cast<HostHandle*>(HostGetValueLong(HV_203));
  if (!tableVar) return 0;
  return HostGetHandleSize(*tableVar) / static_cast<int32_t>(sizeof(MenuEntry));
}

void Init(ToolParams* pb) {
  const HINSTANCE instance = g.instance;  // LibMain's
  g = State{};
  g.instance = instance;
  g.dispatcher = true;
  EnsureList();
  pb->toolData = static_cast<uint32_t>(MenuRows());
  g.submenu = LoadMenu(g.instance, MAKEINTRESOURCE(100));
  uint16_t submenu = static_cast<uint16_t>(g.submenu);
  HostInsertMenuItem(LoadText(kMenuText).c_str(), kMenuKind, kSignature, kMenuPosition, &submenu);
}

void RebuildSubmenu() {
  if (!ReadList()) return;
  const StyleSetListHeader h = Header();
  const HostWinHandle menu = static_cast<HostWinHandle>(g.submenu);
  if (h.count == 0 && HostGetMenuItemCount(menu) == 2) {
    HostDisableMenuItem(menu, 2);
    return;
  }
  for (int16_t i = HostGetMenuItemCount(menu); i >= 1; --i) HostDeleteMenuItem(menu, i);
  HostAppendMenuText(menu, LoadText(kNewText).c_str(), kAtEnd);
  HostAppendMenuText(menu, LoadText(kEditText).c_str(), kAtEnd);
  if (h.count == 0) {
    HostDisableMenuItem(menu, 2);
    return;
  }
  HostAppendMenuText(menu, "-", kAtEnd);
  for (size_t i = 0; i < h.count; ++i) HostAppendMenuText(menu, Entry(i)->name, kAtEnd);
}

void MenuUpdate(ToolParams* pb) {
  if (msgArgLo(pb) != static_cast<int32_t>(pb->toolData)) return;
  const auto table = static_cast<HostHandle>(pb->msgData);
  const auto* rows = static_cast<const MenuEntry*>(HostLockHandle(table));
  const int32_t index = msgArgLo(pb);
  if (!rows || (index + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(table)) return;
  const MenuEntry& e = rows[index];
  if (HostGetValueShort(HV_DOCUMENT_COUNT) == 0) {
    HostDisableMenuItem(e.menu, static_cast<int16_t>(e.position));
    return;
  }
  HostEnableMenuItem(e.menu, static_cast<int16_t>(e.position));
  if (HostGetValueLong(HV_59) != g.stamp) RebuildSubmenu();
}

// ---- New ----------------------------------------------------------------------------------------

HostHandle EditHandle() {
  auto* doc = reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  return doc ? DocGet<HostHandle>(doc, doc::kTextEdit) : 0;
}

void TakeParagraph(TextAttributeRecord* r, HostHandle edit) {
  const auto* e = static_cast<const TextEditRecord*>(HostLockHandle(edit));
  if (!e) return;
  r->lineSpacing = e->spacing;
  r->leading = e->leading;
  r->justification = e->justification;
}

int16_t OneSelectedText() {
  if (HostGetValueShort(HV_SELECTION_LIST) == -1) return -1;
  if (HostGetListItem(1, kListCount) != 1) return -1;
  const int16_t object = HostGetListItem(1, 0);
  const ObjectHeader* h = HostGetObjectHeader(object);
  return h && h->kind == OBJ_TEXT ? object : -1;
}

void CaptureFromDefaults(TextAttributeRecord* r) {
  uint8_t d[38] = {};
  HostGetSetValue(HV_8, d, kGetValue);
  std::memcpy(reinterpret_cast<uint8_t*>(r) + 6, d, 12);
  std::memcpy(&r->lineSpacing, d + 12, 4);
  std::memcpy(&r->justification, d + 16, 2);
  std::memcpy(&r->leading, d + 18, 4);
  std::memcpy(&r->kerning, d + 22, 4);
  Fixed scale;
  std::memcpy(&scale, d + 26, 4);
  int16_t num = 1, den = 1;
  HostFixedToRatio(scale, &num, &den);
  r->hScaleNum = r->vScaleNum = num;
  r->hScaleDen = r->vScaleDen = den;
  std::memcpy(&r->baselineShift, d + 30, 4);
  std::memcpy(&r->caseBits, d + 34, 4);
}

void Capture(TextAttributeRecord* r) {
  *r = TextAttributeRecord{};
  if (HostGetValueShort(HV_EDIT_TEXT_OBJECT) != -1) {
    const HostHandle edit = EditHandle();
    const auto* e = static_cast<const TextEditRecord*>(HostLockHandle(edit));
    if (e) {
      const int32_t start = e->selStart, length = e->textLength;  // packed fields, copied out
      const int32_t position = std::min(start + 1, length);
      HostTextEditOp71(position, r, edit);
      TakeParagraph(r, edit);
    }
  } else if (const int16_t object = OneSelectedText(); object >= 0) {
    HostSetValueLong(HV_TEXT_EDIT_FLAG, -1);
    HostEditTextObject(object);
    HostSetValueLong(HV_TEXT_EDIT_FLAG, 0);
    const HostHandle edit = EditHandle();
    HostTextEditActivate(edit);
    HostTextEditOp71(0, r, edit);
    TakeParagraph(r, edit);
    HostSetValueLong(HV_EDIT_TEXT_OBJECT, -1);
  } else {
    CaptureFromDefaults(r);
  }
  r->setMark = 0;
}

void FillEntry(StyleSetEntry* e, uint16_t id, const TextAttributeRecord& r, const char* name) {
  std::memset(e, 0, sizeof *e);
  e->id = id;
  e->mask = kEntryMask;
  e->record = r;
  e->record.setMark = 0;
  e->record.styleSetId = static_cast<int16_t>(id);
  CopyName(e->name, name);
}

void AddSet(const char* name) {
  if (!ReadList()) return;
  StyleSetListHeader h = Header();
  if (h.nextId == 0xFFFF) return;  // no id left to give
  size_t at = 0;
  int32_t size = 0;
  if (g.stored) {
    size = static_cast<int32_t>(sizeof h + (h.count + 1u) * sizeof(StyleSetEntry));
    HostHandle grown = g.list;
    HostSetHandleSize(&grown, size);
    if (HostMemError() != 0) return;
    g.list = grown;
    at = h.count;
    h.count = static_cast<uint16_t>(h.count + 1);
  } else {
    FreshList();
    if (HostGetHandleSize(g.list) < kFreshSize) return;
    size = kFreshSize;
    h = {1, 1, 0, 1};
  }
  const uint16_t id = h.nextId;
  h.nextId = static_cast<uint16_t>(h.nextId + 1);
  PutHeader(h);
  FillEntry(Entry(at), id, g.captured, name);
  if (HostPutToolData(kSignature, g.list, size) != 0) {
    h.count = static_cast<uint16_t>(h.count - 1);
    h.nextId = id;
    PutHeader(h);
  } else {
    g.stored = true;
  }
  g.stamp = 0;
}

void NewSet() {
  Capture(&g.captured);
  HWND owner = static_cast<HWND>(HostGetValueShort(HV_DIALOG_OWNER));
  DialogBox(g.instance, MAKEINTRESOURCE(kNewDialog), owner, reinterpret_cast<DLGPROC>(NEWSTYLEDLGPROC));
}

// ---- apply ----------------------------------------------------------------------------------------

void ApplySet(int k) {
  if (!ReadList()) return;
  if (k < 0 || k >= Header().count) return;
  StyleSetEntry* e = Entry(static_cast<size_t>(k));
  TextAttributeRecord r = e->record;
  uint32_t mask = e->mask;
  HostGetSetValue(HV_183, &mask, kSetValue);
  auto* host = reinterpret_cast<TextAttributeRecord*>(HostGetValueLong(HV_TEXT_ATTRIBUTES));
  if (host) {
    *host = r;
    host->setMark = 0;
  }
  HostTextAttributesChanged(kApplyCode);
  if (HostGetValueShort(HV_EDIT_TEXT_OBJECT) == -1 && HostGetValueShort(HV_SELECTION_LIST) == -1) {
    HostSetValueLong(HV_297, static_cast<int32_t>(kSignature));
    StyleSetListHeader h = Header();
    h.current = Entry(static_cast<size_t>(k))->id;
    PutHeader(h);
    Store();
  }
}

// ---- propagation --------------------------------------------------------------------------------

bool UpdateRuns(int16_t object) {
  auto* d = static_cast<uint8_t*>(HostGetObjectData(object));
  const int32_t size = HostGetObjectDataSize(object);
  if (!d || size < static_cast<int32_t>(sizeof(TextObjectData))) return false;
  TextObjectData head;
  std::memcpy(&head, d, sizeof head);
  if (head.formatMark != kTextFormatMarkStyleSets) return false;
  const uint32_t n = static_cast<uint16_t>(head.textLength);
  const uint32_t block1 = kTextCharsOffset + n + (n & 1);
  if (block1 + sizeof(TextRunBlockHeader) > static_cast<uint32_t>(size)) return false;
  int16_t styles;
  std::memcpy(&styles, d + block1 + 2, sizeof styles);
  const uint32_t first = block1 + static_cast<uint16_t>(head.block1Length);
  const StyleSetListHeader h = Header();
  bool changed = false;
  for (int32_t i = 0; i < styles; ++i) {
    const uint32_t at = first + static_cast<uint32_t>(i) * kTextStyleSize;
    if (at + kTextStyleSize > static_cast<uint32_t>(size)) break;
    int16_t uses, id;
    std::memcpy(&uses, d + at, 2);
    std::memcpy(&id, d + at + 46, 2);
    if (uses == 0 || id <= 0 || id >= h.nextId || g.map[id] < 0 || g.map[id] >= h.count) continue;
    const StyleSetEntry* e = Entry(static_cast<size_t>(g.map[id]));
    HostCall761(d + at, e->mask, &e->record);
    changed = true;
  }
  return changed;
}

bool UpdateObject(int16_t object, int depth);

bool UpdateMembers(int16_t group, int depth) {
  bool changed = false;
  const int16_t count = HostGetListItem(group, kListCount);
  for (int16_t i = 0; i < count; ++i) changed = UpdateObject(HostGetListItem(group, i), depth + 1) || changed;
  return changed;
}

bool UpdateObject(int16_t object, int depth) {
  HostBusyTick();
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h || depth > 64) return false;
  bool changed = false;
  // A text answers HostObjectHasText too: its own runs come first.
  if (h->kind == OBJ_TEXT) {
    changed = UpdateRuns(object);
  } else if (HostObjectHasText(object)) {
    changed = UpdateObject(h->attachedObject, depth + 1);
  } else if (h->kind == OBJ_GROUP) {
    changed = UpdateMembers(object, depth);
  } else if (h->attachedTo != 0) {
    changed = UpdateObject(h->attachedTo, depth + 1);
  }
  if (changed) {
    HostSetValueLong(HV_221, 1);
    HostSetValueLong(HV_183, 0);
    HostCall759(object, kLayoutStyles);
    HostSetValueLong(HV_221, 0);
    HostCall760(object);
  }
  return changed;
}

void SetHostDefaults(const TextAttributeRecord& r) {
  uint8_t d[38] = {};
  HostGetSetValue(HV_8, d, kGetValue);
  std::memcpy(d, reinterpret_cast<const uint8_t*>(&r) + 6, 12);
  std::memcpy(d + 12, &r.lineSpacing, 4);
  std::memcpy(d + 16, &r.justification, 2);
  std::memcpy(d + 18, &r.leading, 4);
  std::memcpy(d + 22, &r.kerning, 4);
  const Fixed scale = HostFixedRatio(r.hScaleNum, r.hScaleDen);
  std::memcpy(d + 26, &scale, 4);
  std::memcpy(d + 30, &r.baselineShift, 4);
  std::memcpy(d + 34, &r.caseBits, 4);
  HostGetSetValue(HV_8, d, kSetValue);
}

// The sets in memory whose record differs from the stored one: map[id] = index. False when none
// does (or the map cannot be made).
bool MapChangedSets() {
  const StyleSetListHeader h = Header();
  HostHandle stored = HostAllocHandle(200, kHandleRelocatable);
  if (!stored) return false;
  bool any = false;
  if (HostGetToolData(kSignature, &stored, 0) == 0) {
    const auto* s = static_cast<const uint8_t*>(HostLockHandle(stored));
    const size_t held = EntriesHeld(s, static_cast<size_t>(HostGetHandleSize(stored)));
    for (size_t i = 0; i < h.count; ++i) {
      const StyleSetEntry* e = Entry(i);
      if (e->id == 0 || e->id >= h.nextId) continue;
      for (size_t j = 0; j < held; ++j) {
        StyleSetEntry old;
        std::memcpy(&old, s + sizeof h + j * sizeof old, sizeof old);
        if (old.id != e->id) continue;
        if (std::memcmp(&old.record, &e->record, sizeof old.record) != 0) {
          g.map[e->id] = static_cast<int16_t>(i);
          any = true;
        }
        break;
      }
    }
  }
  HostFreeHandle(stored);
  return any;
}

int32_t ObjectCount(const uint8_t* doc, int16_t layers) {
  const HostHandle table = DocGet<HostHandle>(doc, kLayerTableOffset);
  const auto* l = static_cast<const uint8_t*>(HostLockHandle(table));
  if (!l || HostGetHandleSize(table) < layers * static_cast<int32_t>(kLayerRecordSize)) return 0;
  int32_t total = 0;
  for (int16_t i = 0; i < layers; ++i) total += std::max<int16_t>(0, DocGet<int16_t>(l + i * kLayerRecordSize, 4) - 1);
  return total;
}

void Propagate() {
  HostTextEditStep36();
  const StyleSetListHeader h = Header();
  if (const int at = FindSet(h.current); at >= 0) SetHostDefaults(Entry(static_cast<size_t>(at))->record);
  g.map = static_cast<int16_t*>(HostNewPointerBlock(2 * int32_t{h.nextId}));
  if (!g.map) return;
  for (uint16_t i = 0; i < h.nextId; ++i) g.map[i] = -1;
  if (!MapChangedSets()) {
    HostReleaseHandle(g.map);
    g.map = nullptr;
    return;
  }
  auto* doc = reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  auto* output = reinterpret_cast<HostProc*>(HostGetValueLong(HV_OUTPUT_PROCS));
  if (doc && output) {
    OutputProc<OP_BEGIN_PASS>(output)();
    HostSetValueLong(HV_298, 1);
    const int16_t layers = HostGetValueShort(HV_26);
    HostBeginUndoGroup(0, ObjectCount(doc, layers));
    for (int16_t layer = 0; layer < layers; ++layer) {
      // The layer table is read again for each layer: an update may move the host's blocks.
      const HostHandle table = DocGet<HostHandle>(doc, kLayerTableOffset);
      const auto* l = static_cast<const uint8_t*>(HostLockHandle(table));
      if (!l || HostGetHandleSize(table) < (layer + 1) * static_cast<int32_t>(kLayerRecordSize)) break;
      const HostHandle list = DocGet<HostHandle>(l + layer * kLayerRecordSize, 0);
      const int16_t count = DocGet<int16_t>(l + layer * kLayerRecordSize, 4);
      for (int16_t i = 1; i < count; ++i) {
        const auto* ids = static_cast<const int16_t*>(HostLockHandle(list));
        if (!ids || (i + 1) * 2 > HostGetHandleSize(list)) break;
        int16_t object;
        std::memcpy(&object, ids + i, sizeof object);
        UpdateObject(object, 0);
        HostUndoGroupStep();
      }
    }
    HostEndUndoGroup();
    RECT r{};
    HostGetViewRect(&r);
    // The view is the drawing window's child 1, or the window itself where it has none (its
    // other children are the rulers).
    HWND drawing = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
    HWND view = GetDlgItem(drawing, 1);
    HostInvalidateRect(static_cast<HostWinHandle>(view ? view : drawing), &r, 1);
    HostSetValueLong(HV_298, 0);
    OutputProc<OP_END_PASS>(output)();
  }
  HostReleaseHandle(g.map);
  g.map = nullptr;
}

// ---- the Edit dialog ----------------------------------------------------------------------------

int Selected(HWND dialog) {
  const LRESULT sel = SendDlgItemMessage(dialog, kList, LB_GETCURSEL, 0, 0);
  return sel == LB_ERR || sel < 0 || sel >= Header().count ? -1 : static_cast<int>(sel);
}

void ShowSet(HWND dialog, int i) {
  if (i < 0) {
    SetDlgItemText(dialog, kEditName, "");
    return ShowDescription(dialog, kEditDescription, nullptr);
  }
  ShowDescription(dialog, kEditDescription, &Entry(static_cast<size_t>(i))->record);
  SetDlgItemText(dialog, kEditName, Entry(static_cast<size_t>(i))->name);
  SendDlgItemMessage(dialog, kEditName, EM_SETSEL, 0, MAKELPARAM(0, -1));
}

void Select(HWND dialog, int i) {
  SendDlgItemMessage(dialog, kList, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
  SendDlgItemMessage(dialog, kList, LB_SETSEL, 1, static_cast<LPARAM>(i));
}

void Rename(HWND dialog) {
  const int sel = Selected(dialog);
  if (sel < 0) return;
  char text[256] = {};
  GetDlgItemText(dialog, kEditName, text, sizeof text);
  StyleSetEntry* e = Entry(static_cast<size_t>(sel));
  if (std::strncmp(e->name, text, sizeof e->name) == 0) return;
  CopyName(e->name, text);
  SendDlgItemMessage(dialog, kList, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
  SendDlgItemMessage(dialog, kList, LB_INSERTSTRING, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(e->name));
  Select(dialog, sel);
  g.stamp = 0;
}

void DeleteSet(HWND dialog) {
  const int sel = Selected(dialog);
  if (sel < 0) return;
  SendDlgItemMessage(dialog, kList, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
  StyleSetListHeader h = Header();
  const size_t after = h.count - static_cast<size_t>(sel) - 1;
  if (after) std::memmove(Entry(static_cast<size_t>(sel)), Entry(static_cast<size_t>(sel) + 1), after * sizeof(StyleSetEntry));
  h.count = static_cast<uint16_t>(h.count - 1);
  PutHeader(h);
  if (FindSet(h.current) < 0) {
    h.current = 0;
    PutHeader(h);
  }
  g.stamp = 0;
  const int show = h.count == 0 ? -1 : std::max(sel - 1, 0);
  if (show >= 0) Select(dialog, show);
  ShowSet(dialog, show);
}

bool EqualScales(const TextAttributeRecord& r) { return r.hScaleNum == r.hScaleDen && r.vScaleNum == r.vScaleDen; }

void EditSet(HWND dialog) {
  const int sel = Selected(dialog);
  if (sel < 0 || HostIsToolLoaded(kTypeTool) == 0) return;
  const TextAttributeRecord old = Entry(static_cast<size_t>(sel))->record;
  TextAttributeRecord edited = old;
  uint32_t all = TAM_ALL;
  HostGetSetValue(HV_183, &all, kSetValue);
  HostGetSetValue(HV_186, &all, kSetValue);
  if (HostSendToolMessage(HostFindTool(kTypeTool), nullptr, TM_TYPE_SPECS_DIALOG, reinterpret_cast<intptr_t>(&edited)) != 0) {
    edited.setMark = old.setMark;
    if (EqualScales(old) && EqualScales(edited)) {
      edited.hScaleNum = old.hScaleNum, edited.vScaleNum = old.vScaleNum;
      edited.hScaleDen = old.hScaleDen, edited.vScaleDen = old.vScaleDen;
    }
    edited.styleSetId = old.styleSetId;
    if (HostCompareMemory(&old, &edited, sizeof old) == 0) {  // 1: the same bytes
      // The list may have moved while the other tool ran its dialog.
      StyleSetEntry* e = Entry(static_cast<size_t>(sel));
      e->record = edited;
      e->record.setMark = 0;
      g.changed = true;
      ShowDescription(dialog, kEditDescription, &e->record);
    }
  }
  SetFocus(dialog);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g.instance = instance;
  return 1;
}

DX_EXPORT BOOL NEWSTYLEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      HostInitDialog(static_cast<HostWinHandle>(dialog), lParam);
      ShowDescription(dialog, kNewDescription, &g.captured);
      UseAnsiFont(dialog, kNewDescription);
      SendDlgItemMessage(dialog, kNewName, EM_SETSEL, 0, MAKELPARAM(0, -1));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        char name[256] = {};
        GetDlgItemText(dialog, kNewName, name, sizeof name);
        if (name[0] == 0) std::strcpy(name, LoadText(kUntitled).c_str());
        AddSet(name);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

DX_EXPORT BOOL EDITSTYLEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      HostInitDialog(static_cast<HostWinHandle>(dialog), lParam);
      const StyleSetListHeader h = Header();
      for (size_t i = 0; i < h.count; ++i) {
        SendDlgItemMessage(dialog, kList, LB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(Entry(i)->name));
      }
      UseAnsiFont(dialog, kEditDescription);
      Select(dialog, 0);
      ShowSet(dialog, h.count ? 0 : -1);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(lParam);  // the notification code, as 16-bit Windows gives it
      if (id == kList && code == LBN_SELCHANGE) {
        ShowSet(dialog, Selected(dialog));
      } else if (id == kEditName && code == EN_CHANGE) {
        Rename(dialog);
      } else if (id == kDelete) {
        DeleteSet(dialog);
      } else if (id == kEdit) {
        EditSet(dialog);
      } else if (id == IDOK) {
        if (g.changed) Propagate();
        Store();
        EndDialog(dialog, 1);
      } else if (id == IDCANCEL) {
        const int16_t r = HostGetToolData(kSignature, &g.list, 0);
        if (r == 0) Sanitize();
        if (r > 0) FreshList();
        g.stamp = 0;
        EndDialog(dialog, 0);
      } else {
        return FALSE;
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

namespace {

void EditSets() {
  if (!ReadList() || Header().count == 0) return;
  g.changed = false;
  g.editing = true;
  HWND owner = static_cast<HWND>(HostGetValueShort(HV_DIALOG_OWNER));
  DialogBox(g.instance, MAKEINTRESOURCE(kEditDialog), owner, reinterpret_cast<DLGPROC>(EDITSTYLEDLGPROC));
  g.editing = false;
}

void MenuCommand(ToolParams* pb) {
  const auto table = static_cast<HostHandle>(pb->msgData);
  const auto* rows = static_cast<const MenuEntry*>(HostLockHandle(table));
  const int32_t index = msgArgLo(pb);
  if (!rows || index < 0 || (index + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(table)) return;
  // The host gives each item of the submenu a row of its own: a row of the submenu is ours.
  if ((rows[index].menu & 0xFFFF) != static_cast<uint32_t>(static_cast<uint16_t>(g.submenu))) return;
  const int item = msgArgHi(pb);
  if (item == 1) {
    NewSet();
  } else if (item == 2) {
    EditSets();
  } else if (item >= 4) {
    ApplySet(item - 4);
  }
}

// A new text (msgArg the handle of its TextEditRecord) takes the current set.
void StampNewText(ToolParams* pb) {
  if (!ReadList() || Header().count == 0) return;
  const auto edit = static_cast<HostHandle>(pb->msgArg);
  auto* e = static_cast<TextEditRecord*>(HostLockHandle(edit));
  if (!e) return;
  const StyleSetListHeader h = Header();
  const HostHandle styles = e->styleTable;
  auto* table = static_cast<uint8_t*>(HostLockHandle(styles));
  const int32_t n = table ? HostGetHandleSize(styles) / static_cast<int32_t>(kTextStyleSize) : 0;
  for (int32_t i = 0; i < n; ++i) std::memcpy(table + i * kTextStyleSize + 46, &h.current, 2);
  if (const int at = FindSet(h.current); at >= 0) {
    const TextAttributeRecord& r = Entry(static_cast<size_t>(at))->record;
    e->justification = r.justification;
    e->leading = r.leading;
    e->spacing = r.lineSpacing;
  }
}

void SaveStyles() {
  if (!ReadList()) return;
  StyleSetListHeader h = Header();
  h.current = 0;
  PutHeader(h);
  Store();
}

void SwapToolData(ToolParams* pb) {
  const auto object = static_cast<int16_t>(pb->msgArg);
  auto* data = static_cast<uint8_t*>(HostGetObjectData(object));
  const int32_t size = HostGetObjectDataSize(object);
  if (data && size > 0) ConvertStoredList(data, static_cast<size_t>(size));
}

}  // namespace

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  if (msg == TM_INIT) return Init(pb);
  EnsureList();
  switch (msg) {
    case TM_QUIT:
      if (g.list) HostFreeHandle(g.list);
      g.list = 0;
      g.submenu = 0;  // hung under the item, the host's menu owns it
      break;
    case TM_MENU_UPDATE: MenuUpdate(pb); break;
    case TM_MENU_COMMAND: MenuCommand(pb); break;
    case TM_APPLY_STYLE: StampNewText(pb); break;
    case TM_SAVE_STYLES: SaveStyles(); break;
    case TM_SWAP_TOOL_DATA: SwapToolData(pb); break;
    default: break;
  }
}
