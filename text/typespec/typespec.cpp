// Text Utilities (`TexU`): the Type... command and the Type Specifications dialog, the three case
// commands and the Wrap submenu's place in the host's menus.
//
// Messages go through one table, so that the linked-frame tool, the wrap commands and the flow
// between frames add their rows without touching the ones here.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/services.h"
#include "host/text.h"
#include "host/values.h"
#include "frames.h"
#include "typespec_core.h"
#include "wrap.h"
#include "windows.h"

using namespace typespec;

// Both procedures are declared here because InitDialog and RunDialog, inside the unnamed
// namespace, take their addresses before the definitions near the end.
DX_EXPORT LRESULT EDITSUBCLASSPROC(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT BOOL CHARSPECSDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

constexpr uint32_t kSignature = kTextUtilitiesSignature;
constexpr COLORREF kGrey = 0x00DCDCDC;
constexpr COLORREF kWhite = 0x00FFFFFF;
// With 0xD2 (210) text on 0xDC (220) grey, the number in a field that is off almost disappears.
// The three components are equal, so the blue-green-red order of a COLORREF makes no difference.
constexpr COLORREF kGreyText = 0x00D2D2D2;
constexpr int kEditLimit = 20;

// A text object as it was before the dialog's first Apply, so that Cancel can put it back.
struct Snapshot {
  // An object without data keeps an empty vector here, and the restore then writes zero bytes.
  int16_t object = 0;
  std::vector<uint8_t> data;
  LongRect bounds{};
};

// State shared by the message handlers and the dialog. The record and the two brushes are set by
// RunDialog just before the dialog opens and cleared when it closes, so dialog code may use them
// only in between.
struct Module {
  HINSTANCE instance = 0;
  uint8_t* document = nullptr;
  // The size FillControls and ReadControls share through a pointer. Command also takes a third of
  // it as the default shift for superscript and subscript.
  int16_t lastSize = 0;
  // Where the module's rows sit after menuBase: the host hangs the Wrap submenu under its item
  // (one row, or two when the submenu has its own), and the rows that follow move with it.
  int typeRel = 2;
  int caseRel = 3;
  HMENU wrapMenu = 0;
  bool wrapMenuKept = false;  // the host did not take the submenu: the module frees it

  // The open dialog.
  TextAttributeRecord* record = nullptr;
  // Written by FillControls when the dialog opens and read again by ReadControls and Command,
  // which need to know which boxes began as mixed.
  DialogState state;
  bool applyUsed = false;
  HBRUSH grey = 0;
  HBRUSH white = 0;
  // One pointer serves all six edit fields, since they share a window class and so the same
  // original procedure.
  WNDPROC oldEditProc = nullptr;
  HWND leadEdits[2] = {};
  // True while the module itself writes into the edits. Setting their text sends EN_CHANGE at
  // once, and without this flag EditChanged would run on the module's own writes.
  bool repairing = false;

  // What Cancel after Apply restores.
  std::vector<Snapshot> before;
  TextAttributeRecord hostBefore{};
  // A value above 0 means a text was open for editing when the snapshot was taken. Then only that
  // text is saved, along with its selection.
  int16_t editedBefore = -1;
  int32_t selectionBefore[2] = {0, 0};
};

Module g;

// The buffer is zeroed first, so an id with no string gives an empty result. Longer strings are
// cut at 255 characters.
std::string LoadStr(UINT id) {
  char buf[256] = {};
  LoadString(g.instance, id, buf, sizeof buf);
  return buf;
}

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

// The limit counts characters without the terminator: a limit of 10 passes 11 to Windows. The min
// keeps the count within the buffer.
std::string Text(HWND dialog, int id, int limit = 255) {
  char buf[256] = {};
  GetDlgItemText(dialog, id, buf, std::min(limit + 1, 256));
  return buf;
}

// An indeterminate box counts as not checked here. Code that must tell the three states apart
// calls IsDlgButtonChecked directly.
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == kChecked; }

TextAttributeRecord* HostRecord() {
  return reinterpret_cast<TextAttributeRecord*>(HostGetValueLong(HV_TEXT_ATTRIBUTES));
}

// ---- menus ----------------------------------------------------------------------------------

int32_t MenuRows() {
  // The host value is the address of a variable that holds the handle, not the handle itself,
  // hence the extra dereference.
  auto* tableVar = reinterpret_cast<HostHandle*>(HostGetValueLong(HV_203));
  if (!tableVar) return 0;
  return HostGetHandleSize(*tableVar) / static_cast<int32_t>(sizeof(MenuEntry));
}

void Init(ToolParams* pb) {
  g.instance = GetModuleHandle("typespec");
  g.document = reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  // The count has to be taken before the first insertion: it is the index of the module's first
  // row, and toolData keeps it so that MenuUpdate and MenuCommand can turn a host row index into a
  // relative one.
  int32_t base = MenuRows();
  pb->toolData = static_cast<uint32_t>(base);
  g.wrapMenu = LoadMenu(g.instance, MAKEINTRESOURCE(100));
  uint16_t submenu = g.wrapMenu;
  HostInsertMenuItem(LoadStr(1202).c_str(), 6, kSignature, 256, &submenu);
  // A host that hangs no pop-up under the item says so by clearing the handle it was given.
  g.wrapMenuKept = submenu == 0;
  // Counting again shows how many rows the Wrap item took. If the table grew from 40 to 42,
  // typeRel is 2, Type... is relative row 2 and the case commands are rows 3 to 5.
  g.typeRel = MenuRows() - base;
  HostAppendMenuItem(LoadStr(1203).c_str(), 0x806, kSignature, 0);
  g.caseRel = g.typeRel + 1;
  for (UINT id : {1205u, 1206u, 1207u}) HostAppendMenuItem(LoadStr(id).c_str(), 9, kSignature, 0);
  // The linked-frame tool's state (busy flags, object table, pending frame) starts clear with
  // the module.
}

void EnableRow(const MenuEntry& e, bool enabled) {
  // MenuEntry positions count from 1, while MF_BYPOSITION counts from 0.
  EnableMenuItem(static_cast<HMENU>(e.menu & 0xFFFF), e.position - 1u,
                 MF_BYPOSITION | (enabled ? MF_ENABLED : (MF_GRAYED | MF_DISABLED)));
}

void MenuUpdate(ToolParams* pb) {
  if (HostGetValueShort(HV_DOCUMENT_COUNT) == 0) return;
  int16_t index = msgArgLo(pb);
  int rel = index - static_cast<int32_t>(pb->toolData);
  auto* rows = static_cast<MenuEntry*>(HostLockHandle(static_cast<HostHandle>(pb->msgData)));
  // The index comes with the message, so it is checked against the size of the table before a row
  // is read. A negative index or one past the end leaves the menus as they are.
  if (!rows || index < 0 || index * static_cast<int32_t>(sizeof(MenuEntry)) >= HostGetHandleSize(static_cast<HostHandle>(pb->msgData))) return;
  const MenuEntry& e = rows[index];
  // The Wrap submenu's last row: after the item's own row 0, the rows a host gives the submenu's
  // items, if it gives them any.
  if (rel == g.typeRel - 1) UpdateWrapMenu(g.wrapMenu);
  if (rel == 0) {
    EnableRow(e, HostGetValueShort(HV_SELECTION_LIST) == 1);
  } else if (rel == g.typeRel) {
    EnableRow(e, true);
  } else if (rel >= g.caseRel && rel < g.caseRel + 3) {
    // The three case rows stand for bits 2, 4 and 8 in that order. Bit 1 has no row, which is why
    // the shift starts at one. MenuCommand uses the same formula, so the two must change together.
    uint32_t bit = 1u << (rel - g.caseRel + 1);
    auto* sel = reinterpret_cast<const TextAttributeRecord*>(HostGetValueLong(HV_187));
    EnableRow(e, true);
    // The tick follows the case bits of the HV_187 record. If the host gives no record, the row is
    // shown without a tick.
    CheckMenuItem(static_cast<HMENU>(e.menu & 0xFFFF), e.position - 1u,
                  MF_BYPOSITION | ((sel && (sel->caseBits & bit)) ? MF_CHECKED : MF_UNCHECKED));
  } else if (rel == g.caseRel + 3) {
    EnableRow(e, true);
  }
}

// Applies one case bit to the selection. The mask, worked out from the bits the selection has now,
// and the host's record must both be in place before HostTextAttributesChanged is called. Without
// a host record nothing is changed at all.
void CaseCommand(uint32_t bit) {
  auto* sel = reinterpret_cast<const TextAttributeRecord*>(HostGetValueLong(HV_187));
  TextAttributeRecord* host = HostRecord();
  if (!host) return;
  bool keep = false;
  uint32_t mask = CaseCommandMask(sel ? sel->caseBits : 0, bit, &keep);
  if (keep) HostSetValueLong(HV_207, static_cast<int32_t>(kKeepCaseForCaseCommand));
  HostSetValueLong(HV_183, static_cast<int32_t>(mask));
  // This replaces the whole field, so the record carries just the chosen bit. The mask set above
  // is what reflects the earlier bits.
  host->caseBits = bit;
  HostTextAttributesChanged(TAC_ATTRIBUTES);
}

void MenuCommand(ToolParams* pb) {
  int rel = msgArgLo(pb) - static_cast<int32_t>(pb->toolData);
  if (rel == g.typeRel) {
    // The dialog is not opened from here. It runs when TM_TYPE_SPECS_DIALOG arrives with the
    // record to edit.
    HostTextAttributesChanged(TAC_TYPE_MENU);
  } else if (rel >= g.caseRel && rel < g.caseRel + 3) {
    CaseCommand(1u << (rel - g.caseRel + 1));
  } else if (rel >= 0 && rel < g.typeRel) {
    // The Wrap item's row, or a row of its submenu's own (a host that gives a pop-up's items
    // rows of their own): the command id says which.
    WrapCommand(WrapContext{g.instance, g.document}, msgArgHi(pb));
  }
}

// ---- the dialog -------------------------------------------------------------------------------

void SetControls(HWND dialog, const Controls& c) {
  if (!c.font.empty()) {
    // The search starts before the first entry (-1) and needs the full name to match. An empty or
    // unlisted font name leaves the list's selection alone.
    LRESULT at = SendDlgItemMessage(dialog, kFontList, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(c.font.c_str()));
    if (at != CB_ERR) SendDlgItemMessage(dialog, kFontList, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  SetDlgItemText(dialog, kSizeList, c.size.c_str());
  // The loop relies on the justify ids being consecutive. A value of 0 matches none of them, so
  // all four buttons end up clear.
  for (int id = kJustifyRight; id <= kJustifyFull; ++id) CheckDlgButton(dialog, id, id == c.justify);
  // The style values go straight in as button states, so a mixed style shows as indeterminate.
  for (size_t i = 0; i < 6; ++i) CheckDlgButton(dialog, kStyleBoxes[i].id, static_cast<UINT>(c.style[i]));
  CheckDlgButton(dialog, kSmallCaps, static_cast<UINT>(c.smallCaps));
  for (int id : {kKernNormal, kKernTighten, kKernLoosen}) CheckDlgButton(dialog, id, id == c.kerning);
  for (int id : {kPosNormal, kPosSuper, kPosSub}) CheckDlgButton(dialog, id, id == c.position);
  // The six number fields are filled under the flag, so that EditChanged leaves their text and
  // caret alone.
  g.repairing = true;
  SetDlgItemText(dialog, kKernBy, c.kernBy.c_str());
  SetDlgItemText(dialog, kPosBy, c.posBy.c_str());
  SetDlgItemText(dialog, kLeadingFactor, c.factor.c_str());
  SetDlgItemText(dialog, kLeadingAddition, c.addition.c_str());
  SetDlgItemText(dialog, kScaleH, c.scaleH.c_str());
  SetDlgItemText(dialog, kScaleV, c.scaleV.c_str());
  g.repairing = false;
}

// Returns the first checked id in the order given, or 0 if none is checked. Zero can occur because
// ToggleRadio lets a group be cleared completely.
int FirstChecked(HWND dialog, std::initializer_list<int> ids) {
  for (int id : ids) {
    if (Checked(dialog, id)) return id;
  }
  return 0;
}

// The reverse of SetControls: it gathers the raw texts and states without interpreting them, which
// is left to ReadControls. The font stays empty if nothing is selected in the list.
Controls GetControls(HWND dialog, bool verticalOffered) {
  Controls c;
  LRESULT sel = SendDlgItemMessage(dialog, kFontList, CB_GETCURSEL, 0, 0);
  if (sel != CB_ERR) {
    char buf[256] = {};
    SendDlgItemMessage(dialog, kFontList, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buf));
    c.font = buf;
  }
  // The size is read from the combo box's text rather than its selection, so a typed size counts
  // as well as a listed one.
  c.size = Text(dialog, kSizeList, 10);
  c.justify = FirstChecked(dialog, {kJustifyRight, kJustifyLeft, kJustifyCenter, kJustifyFull});
  for (size_t i = 0; i < 6; ++i) c.style[i] = static_cast<int>(IsDlgButtonChecked(dialog, kStyleBoxes[i].id));
  c.smallCaps = static_cast<int>(IsDlgButtonChecked(dialog, kSmallCaps));
  c.kerning = FirstChecked(dialog, {kKernNormal, kKernTighten, kKernLoosen});
  c.position = FirstChecked(dialog, {kPosNormal, kPosSuper, kPosSub});
  c.kernBy = Text(dialog, kKernBy);
  c.posBy = Text(dialog, kPosBy);
  c.factor = Text(dialog, kLeadingFactor);
  c.addition = Text(dialog, kLeadingAddition);
  c.scaleH = Text(dialog, kScaleH);
  c.scaleV = Text(dialog, kScaleV);
  c.verticalShown = verticalOffered;
  c.vertical = verticalOffered && Checked(dialog, kVertical);
  return c;
}

bool VerticalOffered() { return HostGetValueByte(301) != 0; }

// Used by both OK and Apply. The result goes into g.record, so it may be called only while
// RunDialog has the dialog open.
ReadBack ReadIntoRecord(HWND dialog) {
  return ReadControls(GetControls(dialog, VerticalOffered()), g.state, VerticalOffered(), &g.lastSize, g.record);
}

void FillFontList(HWND dialog) {
  int16_t count = HostGetValueShort(HV_328);
  auto table = static_cast<HostHandle>(HostGetValueLong(HV_327));
  auto* entries = static_cast<uint8_t*>(HostLockHandle(table));
  int32_t size = HostGetHandleSize(table);
  // Entry 0 is skipped and the count is an exclusive bound. The size test keeps a whole 36-byte
  // entry inside the block: 108 bytes hold entries 0 to 2, so i stops at 2 even if the count is
  // larger.
  for (int16_t i = 1; entries && i < count && 36 * (i + 1) <= size; ++i) {
    // Each entry starts with a counted name: made a C string for the list, then put back.
    uint8_t* name = entries + 36 * i;
    HostPToCString(name);
    SendDlgItemMessage(dialog, kFontList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // The conversion back needs a source apart from its destination. At most 35 characters are
    // copied into 37 zeroed bytes, so the copy is always terminated.
    char copy[37] = {};
    std::memcpy(copy, name, 35);
    HostCToPString(copy, name);
  }
}

bool FontListed(HWND dialog, int16_t font) {
  uint8_t name[256] = {};
  HostGetFontName(font, name);
  // The name is a counted string: byte 0 holds the length and the characters follow it.
  std::string face(reinterpret_cast<const char*>(name + 1), name[0]);
  return SendDlgItemMessage(dialog, kFontList, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(face.c_str())) != CB_ERR;
}

void InitDialog(HWND dialog) {
  WNDPROC sub = &EDITSUBCLASSPROC;
  for (int id : {kKernBy, kPosBy, kLeadingAddition, kLeadingFactor, kScaleV, kScaleH}) {
    HWND edit = Item(dialog, id);
    WNDPROC old = reinterpret_cast<WNDPROC>(SetWindowLong(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(sub)));
    // If a field already has this procedure, its old value is not kept. Otherwise EDITSUBCLASSPROC
    // would call itself without end.
    if (old != sub) g.oldEditProc = old;
    SendMessage(edit, EM_LIMITTEXT, kEditLimit, 0);
  }
  // The subclass procedure compares against these two handles to decide where a minus sign may be
  // typed.
  g.leadEdits[0] = Item(dialog, kLeadingFactor);
  g.leadEdits[1] = Item(dialog, kLeadingAddition);
  if (VerticalOffered()) {
    ShowWindow(Item(dialog, kVertical), SW_SHOW);
    // The vertical box is set here because SetControls does not touch it.
    CheckDlgButton(dialog, kVertical, g.record->vertical & 1);
  } else {
    ShowWindow(Item(dialog, kVertical), SW_HIDE);
  }
  g.applyUsed = false;
  HostSetCursor(12);
  uint32_t valid = static_cast<uint32_t>(HostGetValueLong(HV_186));
  // The list must be filled before FontListed searches it and before SetControls selects from it.
  FillFontList(dialog);
  // Strings 1100 to 1110 are the eleven standard sizes, which FONTFUNC2 also uses.
  for (UINT id = 1100; id <= 1110; ++id) {
    SendDlgItemMessage(dialog, kSizeList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LoadStr(id).c_str()));
  }
  uint16_t mixedStyle = static_cast<uint16_t>(HostGetValueShort(HV_240));
  uint16_t mixedCase = static_cast<uint16_t>(HostGetValueShort(HV_241));
  Controls c = FillControls(*g.record, valid, mixedStyle, mixedCase, FontListed(dialog, g.record->font), &g.lastSize,
                            &g.state);
  SetControls(dialog, c);
}

// The text objects a change of the selection touches, as the host applies it.
void CollectTexts(int16_t object, std::vector<int16_t>* out, int depth) {
  ObjectHeader* h = HostGetObjectHeader(object);
  // The depth limit ends the walk if groups or attachments lead back to themselves.
  if (!h || depth > 32) return;
  if (h->kind == OBJ_TEXT) {
    // A text can be reached both through a group and as an attachment. It is kept once, so it is
    // saved and restored only once.
    for (int16_t o : *out) {
      if (o == object) return;
    }
    out->push_back(object);
    return;
  }
  if (h->kind == OBJ_GROUP) {
    int16_t n = HostGetListItem(object, kListCount);
    for (int16_t i = 0; i < n; ++i) CollectTexts(HostGetListItem(object, i), out, depth + 1);
  }
  // Attachments are followed for groups and other objects, but not for texts, which have already
  // returned above.
  if (h->attachedObject > 0) CollectTexts(h->attachedObject, out, depth + 1);
}

// The result points into the document's own memory, so it should be fetched anew for each use and
// not stored.
HostHandle* EditHandleVar() {
  return g.document ? reinterpret_cast<HostHandle*>(g.document + doc::kTextEdit) : nullptr;
}

// Before the first Apply: every text the change can reach, and the host's attributes.
void TakeSnapshot() {
  // Runs while the document is still untouched by the dialog. With a text open only that one is
  // saved; otherwise the walk starts from the children of object 1.
  g.before.clear();
  if (TextAttributeRecord* host = HostRecord()) g.hostBefore = *host;
  g.editedBefore = HostGetValueShort(HV_EDIT_TEXT_OBJECT);
  std::vector<int16_t> texts;
  if (g.editedBefore > 0) {
    if (HostHandle* var = EditHandleVar()) {
      HostUpdateTextEdit(var);  // the object holds the open text
      if (auto* rec = static_cast<TextEditRecord*>(HostLockHandle(*var))) {
        g.selectionBefore[0] = rec->selStart;
        g.selectionBefore[1] = rec->selEnd;
      }
    }
    texts.push_back(g.editedBefore);
  } else {
    int16_t n = HostGetListItem(1, kListCount);
    for (int16_t i = 0; i < n; ++i) CollectTexts(HostGetListItem(1, i), &texts, 0);
  }
  for (int16_t obj : texts) {
    ObjectHeader* h = HostGetObjectHeader(obj);
    auto* data = static_cast<const uint8_t*>(HostGetObjectData(obj));
    Snapshot snap;
    snap.object = obj;
    // For a text, kindLong is used as the length of its data in bytes.
    if (h && data && h->kindLong > 0) snap.data.assign(data, data + h->kindLong);
    HostGetObjectBounds(&snap.bounds, obj);
    g.before.push_back(std::move(snap));
  }
}

// Puts the objects back first and reopens the edited text afterwards, so that editing resumes on
// the restored data and the old selection fits it. The selection is set only if the host could
// reopen the text.
void RestoreSnapshot() {
  bool editing = g.editedBefore > 0;
  if (editing) HostTextEditStep36();
  for (const Snapshot& snap : g.before) {
    HostSetObjectData(snap.object, snap.data.data(), static_cast<int32_t>(snap.data.size()));
    HostSetObjectBounds(&snap.bounds, snap.object);
  }
  if (editing && HostEditTextObject(g.editedBefore) != -1) {
    if (HostHandle* var = EditHandleVar()) {
      HostTextEditSetSelection(g.selectionBefore[0], g.selectionBefore[1], *var);
    }
  }
  if (TextAttributeRecord* host = HostRecord()) *host = g.hostBefore;
  g.before.clear();
}

void HandOver() {
  // HV_231 is 0 only for the duration of HostCall41 and is -1 afterwards. OK and Apply both come
  // through here once the record has been filled, while Cancel calls HostCall41 directly.
  HostSetValueShort(HV_231, 0);
  HostCall41();
  HostSetValueShort(HV_231, -1);
}

void InvalidateGrown(const void* windowRect) {
  if (!windowRect) return;
  RECT r;
  // The argument must point to at least a full RECT. The copy is grown by 4 on each side, so 10 to
  // 20 becomes 6 to 24, and the caller's rectangle stays as it was.
  std::memcpy(&r, windowRect, sizeof r);
  InflateRect(&r, 4, 4);
  HostInvalidateRect(static_cast<HostWinHandle>(HostGetValueShort(HV_DRAW_WINDOW)), &r, 1);
}

void Apply(HWND dialog) {
  // Only the first Apply takes the snapshot. After three Applies, Cancel still goes back to the
  // state before the first.
  if (!g.applyUsed) TakeSnapshot();
  g.applyUsed = true;
  uint16_t applyWord = TAC_ATTRIBUTES;
  applyWord |= ReadIntoRecord(dialog).applyWord;
  if (TextAttributeRecord* host = HostRecord()) {
    // The dialog may be working directly on the host's record, in which case there is nothing to
    // copy.
    if (host != g.record) std::memcpy(host, g.record, sizeof *host);
  }
  HostUpdateObjectBounds(1);
  RECT before{};
  // The area is measured both before and after the change, and both are repainted: the old one to
  // erase text that moved or shrank, the new one to draw text that grew.
  HostGetObjectWindowRect(1, &before);
  HostBeginObjectChange(1);
  HandOver();
  HostTextAttributesChanged(TAC_DIALOG_APPLY | applyWord);
  HostUpdateObjectBounds(1);
  RECT after{};
  HostGetObjectWindowRect(1, &after);
  InvalidateGrown(&before);
  InvalidateGrown(&after);
  // The repaint is forced now, so the result can be seen while the dialog is still open.
  UpdateWindow(static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW)));
}

// Plain radio buttons: a click on the checked one clears it; the others of the group clear.
void ToggleRadio(HWND dialog, int id, std::initializer_list<int> group) {
  // The state is read before the group is cleared, because the clicked button is itself a member
  // of the group.
  bool was = Checked(dialog, id);
  for (int other : group) CheckDlgButton(dialog, other, 0);
  CheckDlgButton(dialog, id, was ? 0 : 1);
}

void EditChanged(HWND dialog, int id) {
  if (g.repairing) return;
  std::string text = Text(dialog, id);
  // EM_GETSEL returns the start of the selection in its low word. RepairNumberText gets the caret
  // by pointer so that it can adjust it to the repaired text.
  int caret = LOWORD(SendDlgItemMessage(dialog, id, EM_GETSEL, 0, 0));
  std::string fixed = RepairNumberText(text, &caret);
  // Text that needs no repair is not written back, which would disturb the caret while the user
  // types.
  if (fixed == text) return;
  g.repairing = true;
  SetDlgItemText(dialog, id, fixed.c_str());
  // The 16-bit form of EM_SETSEL packs start and end into lParam. Equal values place a caret with
  // nothing selected.
  SendDlgItemMessage(dialog, id, EM_SETSEL, 0, MAKELPARAM(caret, caret));
  g.repairing = false;
}

void Command(HWND dialog, int id, UINT code) {
  bool isEdit = id == kKernBy || (id >= kLeadingFactor && id <= kScaleV);
  // A button click has notification code 0. Other codes matter only for the edit fields, so list
  // notifications and the like end here.
  if (!isEdit && code != 0) return;
  switch (id) {
    case IDOK:
    case kOk:
      // OK fills the record and answers 1, but does not call HostTextAttributesChanged as Apply
      // does. The answer travels back to the host through RunDialog.
      ReadIntoRecord(dialog);
      HandOver();
      g.before.clear();
      EndDialog(dialog, 1);
      return;
    case IDCANCEL:
    case kCancel:
      // Without an Apply the document was never changed, so only the cursor has to be put back.
      if (g.applyUsed) {
        RestoreSnapshot();
        HostCall41();
        HostUpdateObjectBounds(1);
        RECT r{};
        HostGetObjectWindowRect(1, &r);
        InvalidateGrown(&r);
      } else {
        HostRestoreCursor();
      }
      EndDialog(dialog, 0);
      return;
    case kApply: Apply(dialog); return;
    case kJustifyRight:
    case kJustifyLeft:
    case kJustifyCenter:
    case kJustifyFull: ToggleRadio(dialog, id, {kJustifyRight, kJustifyLeft, kJustifyCenter, kJustifyFull}); return;
    case kKernTighten:
    case kKernLoosen:
      // The first choice of tighten or loosen offers 2 as a starting amount. The record holds it
      // as 16.16 fixed point, 2 << 16 = 131072, and being nonzero it stops a later click from
      // overwriting what the user typed.
      if (g.record->kerning == 0) {
        SetDlgItemText(dialog, kKernBy, "2");
        g.record->kerning = 2 << 16;
      }
      [[fallthrough]];
    case kKernNormal:
      ToggleRadio(dialog, id, {kKernNormal, kKernTighten, kKernLoosen});
      // The repaint makes Windows ask for the field's colors again, so that CtlColor can turn it
      // grey or white to match the new choice.
      InvalidateRect(Item(dialog, kKernBy), nullptr, TRUE);
      return;
    case kPosSuper:
    case kPosSub:
      if (g.record->baselineShift == 0) {
        // The default shift is a third of the size in whole units: a size of 14 gives 4, stored as
        // 4 << 16 = 262144.
        int third = g.lastSize / 3;
        SetDlgItemText(dialog, kPosBy, std::to_string(third).c_str());
        g.record->baselineShift = third << 16;
      }
      [[fallthrough]];
    case kPosNormal:
      ToggleRadio(dialog, id, {kPosNormal, kPosSuper, kPosSub});
      InvalidateRect(Item(dialog, kPosBy), nullptr, TRUE);
      return;
    case kKernBy:
      // While Normal is checked the amount has no use, so any notification from the field, such as
      // gaining focus, sends the focus on to the next field.
      if (Checked(dialog, kKernNormal)) {
        SetFocus(Item(dialog, kLeadingFactor));
        return;
      }
      if (code == EN_CHANGE) EditChanged(dialog, id);
      return;
    case kPosBy:
      if (Checked(dialog, kPosNormal)) {
        SetFocus(Item(dialog, kScaleH));
        return;
      }
      if (code == EN_CHANGE) EditChanged(dialog, id);
      return;
    case kLeadingFactor:
    case kLeadingAddition:
    case kScaleH:
    case kScaleV:
      if (code == EN_CHANGE) EditChanged(dialog, id);
      return;
    default: break;
  }
  for (size_t i = 0; i < 6; ++i) {
    if (id != kStyleBoxes[i].id) continue;
    // A three-state box passes through indeterminate as it is clicked. That state is allowed only
    // if the style was mixed when the dialog opened; otherwise the click goes on to unchecked.
    if (IsDlgButtonChecked(dialog, id) == kIndeterminate && !g.state.styleWasMixed[i]) CheckDlgButton(dialog, id, 0);
    return;
  }
  if (id == kSmallCaps && IsDlgButtonChecked(dialog, id) == kIndeterminate && !g.state.smallCapsWasMixed) {
    CheckDlgButton(dialog, id, 0);
  }
}

// Only the two amount fields get their own colors, grey while their Normal button is checked and
// white otherwise. A result of 0 leaves the control to the default painting.
LRESULT CtlColor(HWND dialog, HDC dc, HWND control) {
  int id = GetDlgCtrlID(control);
  int radio = id == kKernBy ? kKernNormal : id == kPosBy ? kPosNormal : 0;
  if (!radio) return 0;
  if (Checked(dialog, radio)) {
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, kGrey);
    SetTextColor(dc, kGreyText);
    return static_cast<LRESULT>(g.grey);
  }
  SetBkColor(dc, kWhite);
  SetTextColor(dc, 0);
  return static_cast<LRESULT>(g.white);
}

int32_t RunDialog(TextAttributeRecord* record) {
  if (!record) return 0;
  HWND owner = static_cast<HWND>(HostGetValueShort(HV_DIALOG_OWNER));
  g.record = record;
  // The brushes must exist before DialogBox and outlive it, since CtlColor hands them out whenever
  // a field is painted. DialogBox returns only after the dialog has closed.
  g.grey = CreateSolidBrush(kGrey);
  g.white = CreateSolidBrush(kWhite);
  int answer = DialogBox(g.instance, MAKEINTRESOURCE(100), owner, &CHARSPECSDLGPROC);
  DeleteObject(g.grey);
  DeleteObject(g.white);
  g.grey = g.white = 0;
  g.record = nullptr;
  g.before.clear();
  // Cancel gives 0 and a dialog that could not be created gives -1. Both are reported as 0, so the
  // host sees 1 only after OK.
  return answer == 1 ? 1 : 0;
}

// ---- the message table ---------------------------------------------------------------------------

using Handler = void (*)(ToolParams* pb, int32_t* result);

struct Route {
  int32_t message;
  Handler handler;
};

// The first row that matches a message is the only one run, so a second row for the same message
// would never be reached. The lambdas capture nothing, which lets them convert to plain function
// pointers.
const Route kRoutes[] = {
    {TM_CURSOR, [](ToolParams*, int32_t*) { SetCursor(LoadCursor(g.instance, MAKEINTRESOURCE(1000))); }},
    {TM_INIT,
     [](ToolParams* pb, int32_t*) {
       Init(pb);
       WrapReset();
     }},
    {TM_QUIT,
     [](ToolParams*, int32_t*) {
       // A submenu attached to another menu is destroyed along with it, so the module frees the
       // menu only when the host did not take it.
       if (g.wrapMenuKept && g.wrapMenu) DestroyMenu(g.wrapMenu);
       g.wrapMenu = 0;
     }},
    {TM_MENU_UPDATE, [](ToolParams* pb, int32_t*) { MenuUpdate(pb); }},
    {TM_MENU_COMMAND, [](ToolParams* pb, int32_t*) { MenuCommand(pb); }},
    {TM_TYPE_SPECS_DIALOG,
     [](ToolParams* pb, int32_t* result) { *result = RunDialog(reinterpret_cast<TextAttributeRecord*>(pb->msgArg)); }},
    {TM_TEXT_LINE_HOOK, [](ToolParams* pb, int32_t* result) { *result = WrapLineHook(pb); }},
    {TM_TEXT_FLOW_79, [](ToolParams* pb, int32_t*) { WrapSlantReport(WrapContext{g.instance, g.document}, pb, true); }},
    {TM_TEXT_FLOW_80, [](ToolParams* pb, int32_t*) { WrapSlantReport(WrapContext{g.instance, g.document}, pb, false); }},
    // Linked frames: the link handle, a frame dragged out of it, the flow between frames.
    {TM_NOTIFY_153, [](ToolParams* pb, int32_t* result) { *result = FrameHitTest(pb); }},
    {TM_NOTIFY_151, [](ToolParams* pb, int32_t*) { DrawLinkHandle(pb); }},
    {TM_WRAP_DRAW, [](ToolParams* pb, int32_t*) { FrameDrawHook(pb); }},
    {TM_MOUSE_DOWN, [](ToolParams* pb, int32_t* result) { *result = NewLinkedFrame(pb); }},
    {TM_WRAP_LAYOUT, [](ToolParams* pb, int32_t*) { FlowStep(pb); }},
    {TM_NOTIFY_154, [](ToolParams* pb, int32_t*) { FrameResized(pb); }},
    {TM_NOTIFY_162, [](ToolParams* pb, int32_t*) { OperationCopies(pb); }},
    {TM_NOTIFY_150, [](ToolParams* pb, int32_t*) { FrameLeaves(pb); }},
    {TM_OPERATION_DONE, [](ToolParams* pb, int32_t*) { OperationDone(pb); }},
    {TM_NOTIFY_152, [](ToolParams* pb, int32_t*) { FrameCopied(pb); }},
    // Frame chains under the host's object operations.
    {TM_NOTIFY_155, [](ToolParams* pb, int32_t*) { HoldersExchanged(pb); }},
    {TM_NOTIFY_158, [](ToolParams* pb, int32_t*) { OperationEnded(pb); }},
    {TM_NOTIFY_160, [](ToolParams*, int32_t*) { RestoreFrames(0); }},
    {TM_NOTIFY_161, [](ToolParams* pb, int32_t*) { RestoreByKind(pb); }},
    {TM_WRAP_112, [](ToolParams* pb, int32_t*) { RefreshBeforeList(msgArgLo(pb), static_cast<int16_t>(kSelectionObject)); }},
    {TM_NOTIFY_131,
     [](ToolParams* pb, int32_t*) {
       if (HostGetValueShort(HV_SELECTION_LIST) != -1 && msgArgLo(pb) == 2 && msgArgHi(pb) == 0) RepairObject(1);
     }},
    {TM_NOTIFY_166, [](ToolParams*, int32_t*) { Frames().suspended = true; }},
    {TM_NOTIFY_167,
     [](ToolParams* pb, int32_t*) {
       // The flag is lowered before the repair, so RepairObject runs with frames no longer
       // suspended.
       Frames().suspended = false;
       RepairObject(msgArgLo(pb));
     }},
    {TM_NOTIFY_170, [](ToolParams*, int32_t*) { RepairLayers(0); }},
    {TM_NOTIFY_173, [](ToolParams* pb, int32_t*) { RepairLayers(msgArgLo(pb)); }},
    {TM_NOTIFY_174, [](ToolParams*, int32_t*) { Frames().keepSnapshot = true; }},
};

}  // namespace

DX_EXPORT LRESULT EDITSUBCLASSPROC(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CHAR) {
    char ch = static_cast<char>(wParam);
    bool lead = edit == g.leadEdits[0] || edit == g.leadEdits[1];
    // Backspace arrives as a character too and has to be let through. Only typed characters are
    // filtered here; pasted text raises EN_CHANGE and is repaired by EditChanged.
    bool ok = (ch >= '0' && ch <= '9') || ch == '.' || ch == '\b' || (ch == '-' && lead);
    if (!ok) {
      MessageBeep(0);
      return 0;
    }
  }
  return g.oldEditProc ? CallWindowProc(g.oldEditProc, edit, msg, wParam, lParam) : 0;
}

// Unpacks messages in their 16-bit layout: for WM_COMMAND, wParam is the control id and the high
// word of lParam the notification code; for WM_CTLCOLOR, the low word of lParam is the control.
DX_EXPORT BOOL CHARSPECSDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      HostInitDialog(dialog, lParam);
      InitDialog(dialog);
      return 1;
    case WM_CTLCOLOR:
      return static_cast<BOOL>(CtlColor(dialog, static_cast<HDC>(wParam), static_cast<HWND>(LOWORD(lParam))));
    case WM_COMMAND:
      Command(dialog, static_cast<int>(wParam), HIWORD(lParam));
      return 1;
    default: return 0;
  }
}

// Font enumeration callbacks: the first lists face names in a combo box, the second collects
// point sizes (a raster font gives its height; any other font the standard sizes).
DX_EXPORT int FONTFUNC(const LOGFONT* font, const TEXTMETRIC* metrics, int type, LPARAM data) {
  // The data argument is the combo box's window handle. Returning 1 keeps the enumeration going.
  if (font) SendMessage(static_cast<HWND>(data), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(font->lfFaceName));
  return 1;
}

// The table needs room for 65 words, the count and up to 64 sizes. With a count of 3 the next size
// goes into word 4 and the count becomes 4.
DX_EXPORT int FONTFUNC2(const LOGFONT* font, const TEXTMETRIC* metrics, int type, LPARAM data) {
  auto* table = reinterpret_cast<int16_t*>(data);
  if (!table) return 0;
  // Word 0 is the next free index; the sizes follow.
  constexpr int kRasterFontType = 1;
  if (type & kRasterFontType) {
    if (metrics && table[0] < 64) table[1 + table[0]++] = metrics->tmHeight;
    return 1;
  }
  // A scalable font has no fixed heights, so the standard sizes are added once and the 0 below
  // ends the enumeration. The strings must begin with a number, because std::stoi throws
  // otherwise.
  for (UINT id = 1100; id <= 1110 && table[0] < 64; ++id) table[1 + table[0]++] = static_cast<int16_t>(std::stoi(LoadStr(id)));
  return 0;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  // The dispatch must be set before anything else, since the next line already calls the host.
  dx::host::SetHostDispatch(pb->hostDispatch);
  // The document pointer is fetched again for each message, so handlers don't work with one left
  // from an earlier call. For TM_INIT, Init fetches it itself.
  if (msg != TM_INIT) g.document = reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  for (const Route& r : kRoutes) {
    if (r.message == msg) {
      r.handler(pb, result);
      return;
    }
  }
}
