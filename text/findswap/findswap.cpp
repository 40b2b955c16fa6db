// Search and replace (findswap, Se&R): the "Search && &Replace..." command and its dialog, which
// finds, replaces and replaces all occurrences of a text in every text of the drawing.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "findswap_core.h"
#include "host/document.h"
#include "host/object.h"
#include "host/services.h"
#include "host/text.h"
#include "host/tool.h"
#include "host/values.h"
#include "text_tools.h"
#include "windows.h"

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result);
DX_EXPORT BOOL FINDREPLACEDLOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

using namespace findswap;

constexpr UINT kMenuText = 1000, kNotFound = 1001, kContinue = 1002, kEndReached = 1003, kCaption = 1004;
constexpr int kDialog = 1000;
constexpr int kFindEdit = 1152, kReplaceEdit = 1153, kWholeWordBox = 1040, kMatchCaseBox = 1041;
constexpr int kFindNext = 1, kReplace = 1024, kReplaceAll = 1025, kHelp = 998;
constexpr int kTextOpen = 1, kChildOpen = 2;

struct State {
  HINSTANCE instance = 0;
  std::string find, replace;
  int options = 0;
  texttools::ObjectList list;
  int32_t current = 0;
  int32_t position = 0;
  int editState = 0;
  int16_t object = -1, child = -1;
  bool wrapped = false;
  bool moved = false;
  RECT placed{};
};

State& S() {
  static State s;  // goes with the module when the host unloads it
  return s;
}

std::string LoadText(UINT id, int room = 256) {
  char text[256] = {};
  LoadString(S().instance, id, text, std::min(room, 256));
  return text;
}

// The characters the search reads: the open text while the tool has one open, else the stored
// text of the object (or of its text child).
std::string TextOf(int16_t object) {
  if (S().editState != 0) return texttools::EditRecordText(texttools::EditRecord());
  return texttools::StoredText(object);
}

void BringUpToDate() {
  texttools::UpdateOutermostGroup(S().object);
  HostSetDefaultCursor();
  S().editState = 0;
}

// The end-edit routine: the text the tool opened stored and closed.
void EndEdit() {
  State& s = S();
  if (HostGetValueShort(HV_EDIT_TEXT_OBJECT) < 0) {
    s.editState = 0;
    return;
  }
  if (s.editState == kChildOpen) HostEndTextEditChild(s.object, s.child);
  int16_t saved = 0;
  texttools::OpenTextEditStep(&saved);
  HostTextEditStep36();
  texttools::CloseTextEditStep(&saved);
  if (s.editState == kChildOpen) HostRestoreCursor();
  BringUpToDate();
}

// Leaves the text the search opened when it found nothing more in it, as the user sees it.
void LeaveInteractively() {
  State& s = S();
  if (HostGetValueShort(HV_EDIT_TEXT_OBJECT) >= 0) {
    if (s.editState == kChildOpen) HostEndTextEditChild(s.object, s.child);
    HostTextEditStep36();
    if (s.editState == kChildOpen) HostRestoreCursor();
    BringUpToDate();
  }
  s.editState = 0;
}

std::string Ask(UINT id) { return LoadText(id); }

// The next occurrence from the position on, object by object: its offset, or -1.
int32_t Search(bool interactive) {
  State& s = S();
  if (s.current >= s.list.count) return -1;
  const auto* find = reinterpret_cast<const uint8_t*>(s.find.data());
  const int n = static_cast<int>(s.find.size());
  for (;;) {
    const std::string text = TextOf(s.list.at(s.current));
    const int32_t hit = FindIn(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()),
                               s.position, find, n, s.options);
    if (hit >= 0) return hit;
    if (interactive) {
      LeaveInteractively();
    } else {
      EndEdit();
    }
    s.position = 0;
    if (++s.current < s.list.count) continue;
    if (!interactive) return -1;
    const std::string caption = Ask(kCaption);
    if (!s.wrapped) {
      const std::string question = Ask(kNotFound) + s.find + Ask(kContinue);
      if (MessageBox(GetActiveWindow(), question.c_str(), caption.c_str(), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return -1;
      s.current = 0;
      s.wrapped = true;
      continue;
    }
    MessageBox(GetActiveWindow(), Ask(kEndReached).c_str(), caption.c_str(), MB_ICONEXCLAMATION);
    s.wrapped = false;
    return -1;
  }
}

// Opens the object's text for editing and selects the find; false when it could not be opened.
bool Show(int16_t object, int32_t start, int32_t end, bool interactive) {
  State& s = S();
  const int16_t edited = HostGetValueShort(HV_EDIT_TEXT_OBJECT);
  s.object = object;
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return false;
  if (h->kind == OBJ_TEXT) {
    if (edited != object) {
      HostEditTextObject(object);
      s.editState = kTextOpen;
    }
  } else {
    HostBeginTextEditChild(object, 0);
    h = HostGetObjectHeader(object);
    s.child = h ? h->attachedObject : -1;
    if (s.child != edited && s.child > 0) HostEditTextObject(s.child);
    s.editState = kChildOpen;
  }
  if (HostGetValueShort(HV_EDIT_TEXT_OBJECT) < 0) {
    if (s.editState == kChildOpen) HostSetValueShort(HV_194, 0);
    s.editState = 0;
    return false;
  }
  HostHandle* slot = texttools::EditSlot();
  const HostHandle record = texttools::EditRecord();
  if (interactive) {
    int16_t frame[4] = {};
    std::memcpy(frame, HostLockHandle(record), sizeof frame);
    HostStartTextEdit(frame, slot);
  } else {
    HostTextEditActivate(record);
  }
  HostTextEditSetSelection(start, end, texttools::EditRecord());
  // A selection that did not take (the host ran out of memory) shows nothing to replace.
  if (!texttools::SelectionIs(start, end)) {
    EndEdit();
    MessageBeep(0);
    return false;
  }
  return true;
}

// The selection of the open text replaced by the replacement.
void ReplaceSelection() {
  State& s = S();
  HostHandle* slot = texttools::EditSlot();
  HostSetValueShort(HV_TEXT_EDIT_QUIET, 1);
  HostDeleteTextSelection(slot);
  if (!s.replace.empty()) HostInsertText(s.replace.data(), static_cast<int32_t>(s.replace.size()), slot);
  HostSetValueShort(HV_TEXT_EDIT_QUIET, 0);
  HostUpdateTextEdit(slot);
}

void ReadDialog(HWND dialog) {
  State& s = S();
  char text[257] = {};
  GetDlgItemText(dialog, kFindEdit, text, 256);
  s.find = text;
  std::memset(text, 0, sizeof text);
  GetDlgItemText(dialog, kReplaceEdit, text, 256);
  s.replace = text;
  s.options = (IsDlgButtonChecked(dialog, kWholeWordBox) ? kWholeWord : 0) |
              (IsDlgButtonChecked(dialog, kMatchCaseBox) ? kMatchCase : 0);
}

// The texts as they were before a Replace All, to put back when a replacement did not take.
struct Saved {
  texttools::SavedText stored;
  std::string expected;  // the text once every find in it is replaced
};

// What Replace All makes of a text: each find replaced, the search going on after the
// replacement.
std::string ReplacedText(std::string text) {
  const State& s = S();
  const int32_t n = static_cast<int32_t>(s.find.size()), r = static_cast<int32_t>(s.replace.size());
  for (int32_t at = 0;;) {
    const int32_t hit = FindIn(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), at,
                               reinterpret_cast<const uint8_t*>(s.find.data()), n, s.options);
    if (hit < 0) return text;
    text.replace(static_cast<size_t>(hit), static_cast<size_t>(n), s.replace);
    at = hit + r;
  }
}

Saved SaveText(int16_t listed) {
  return Saved{texttools::SaveText(listed), ReplacedText(texttools::StoredText(listed))};
}

void Restore(const std::vector<Saved>& saved) {
  EndEdit();
  for (const Saved& v : saved) texttools::RestoreText(v.stored);
}

void FindNext() {
  State& s = S();
  if (s.current >= s.list.count) {
    s.current = 0;
    s.position = 0;
  }
  if (s.find.empty()) return;
  const int32_t hit = Search(true);
  if (hit < 0) {
    s.position = 0;
    return;
  }
  const int32_t n = static_cast<int32_t>(s.find.size());
  Show(s.list.at(s.current), hit, hit + n, true);
  s.position = hit + n;
  uint8_t view[8] = {};
  const HostHandle record = texttools::EditRecord();
  if (record && HostGetHandleSize(record) >= static_cast<int32_t>(sizeof(TextEditRecord))) {
    std::memcpy(view, static_cast<const uint8_t*>(HostLockHandle(record)) + 16, sizeof view);
  }
  HostTextEditOp945(texttools::EditSlot(), view);
}

void ReplaceOne() {
  State& s = S();
  if (s.editState == 0) return;
  HostTextEditActivate(texttools::EditRecord());
  const int32_t start = texttools::EditField(texttools::EditRecord(), offsetof(TextEditRecord, selStart));
  const int32_t end = texttools::EditField(texttools::EditRecord(), offsetof(TextEditRecord, selEnd));
  std::vector<Saved> saved{SaveText(s.object)};
  std::string expected = texttools::EditRecordText(texttools::EditRecord());
  if (start >= 0 && start <= end && end <= static_cast<int32_t>(expected.size())) {
    expected.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), s.replace);
  }
  ReplaceSelection();
  if (texttools::EditRecordText(texttools::EditRecord()) != expected) {
    Restore(saved);  // the replacement did not take: the text as it was
    MessageBeep(0);
    return;
  }
  const int32_t r = static_cast<int32_t>(s.replace.size());
  int16_t frame[4] = {};
  std::memcpy(frame, HostLockHandle(texttools::EditRecord()), sizeof frame);
  HostStartTextEdit(frame, texttools::EditSlot());
  HostTextEditSetSelection(start, start + r, texttools::EditRecord());
  // The search goes on after what was put in, whatever its length.
  s.position = start + r;
  FindNext();
  if (s.editState != 0) HostTextEditHandleOp433(texttools::EditSlot());
  HostSetDefaultCursor();
}

void ReplaceAll() {
  State& s = S();
  EndEdit();
  if (s.find.empty()) return;
  s.current = 0;
  s.position = 0;
  const int32_t n = static_cast<int32_t>(s.find.size()), r = static_cast<int32_t>(s.replace.size());
  std::vector<Saved> saved;
  for (int32_t i = 0; i < s.list.count; ++i) saved.push_back(SaveText(s.list.at(i)));
  for (;;) {
    HostBusyTick();
    const int32_t hit = Search(false);
    if (hit < 0) break;
    // A find that cannot be opened is passed over; after a replacement the search goes on
    // after it, so a replacement that holds the find text is not searched again.
    if (Show(s.list.at(s.current), hit, hit + n, false)) {
      s.position = hit + r;
      ReplaceSelection();
    } else {
      s.position = hit + n;
      // A text the host cannot read is passed over and stays as it is; one that could not be
      // opened for want of memory is not, and puts the drawing back below.
      TextLayoutInfo info;
      const int16_t text = texttools::TextObjectOf(s.list.at(s.current));
      if (text > 0 && HostGetTextLayout(text, &info) != 0 && s.current < static_cast<int32_t>(saved.size())) {
        saved[static_cast<size_t>(s.current)].expected = texttools::StoredText(s.list.at(s.current));
      }
    }
  }
  // A replacement that did not take (the host ran out of memory on the way) leaves every text
  // as it was: the command is done whole or not at all.
  bool whole = true;
  for (const Saved& v : saved) whole = whole && texttools::StoredText(v.stored.listed) == v.expected;
  if (!whole) {
    Restore(saved);
    MessageBeep(0);
  }
  const HWND drawing = static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW));
  RECT view{};
  HostGetViewRect(&view);
  HWND child = GetDlgItem(drawing, 1);  // the view; the window's other children are the rulers
  HostInvalidateRect(static_cast<HostWinHandle>(child ? child : drawing), &view, 1);
  HostSetDefaultCursor();
}

void EnableButtons(HWND dialog) {
  char text[2] = {};
  GetDlgItemText(dialog, kFindEdit, text, sizeof text);
  EnableWindow(GetDlgItem(dialog, kFindNext), text[0] ? TRUE : FALSE);
  EnableWindow(GetDlgItem(dialog, kReplaceAll), text[0] ? TRUE : FALSE);
  if (S().editState == 0) EnableWindow(GetDlgItem(dialog, kReplace), FALSE);
}

// The starting place: the text being edited (from its selection start), or the one selected
// object; then every text edit is closed and nothing stays selected.
bool Prepare() {
  State& s = S();
  s.position = 0;
  if (!texttools::CollectDocument(&s.list)) {
    MessageBeep(0);  // a list of part of the drawing would report "not found" for the rest
    return false;
  }
  s.wrapped = false;
  HostSetDefaultCursor();
  int16_t start = -1;
  const int16_t edited = HostGetValueShort(HV_EDIT_TEXT_OBJECT);
  if (edited != -1) {
    start = edited;
    s.position = texttools::EditField(texttools::EditRecord(), offsetof(TextEditRecord, selStart));
  } else if (HostGetValueShort(HV_SELECTION_LIST) == 1 && HostGetListItem(1, kListCount) == 1) {
    start = HostGetListItem(1, 0);
  }
  s.current = 0;
  if (start != -1) {
    s.current = s.list.count;
    for (int32_t i = 0; i < s.list.count; ++i) {
      if (s.list.at(i) == start) {
        s.current = i;
        break;
      }
    }
  }
  HostTextEditStep36();
  HostRestoreCursor();
  HostDeselectAll();
  s.editState = 0;
  return true;
}

void Finish() {
  State& s = S();
  if (s.editState == kChildOpen) HostEndTextEditChild(s.object, s.child);
  if (s.editState != 0) {
    HostSetValueShort(HV_213, 1);
    HostSetToolState(2);
  }
  texttools::FreeList(&s.list);
}

void MenuUpdate(ToolParams* pb) {
  if (HostGetValueShort(HV_DOCUMENT_COUNT) == 0) return;
  const HostHandle table = static_cast<HostHandle>(pb->msgData);
  const int16_t row = msgArgLo(pb);
  if (!table || row < 0 || (row + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(table)) return;
  MenuEntry e;
  std::memcpy(&e, static_cast<const uint8_t*>(HostLockHandle(table)) + row * sizeof(MenuEntry), sizeof e);
  EnableMenuItem(static_cast<HMENU>(e.menu & 0xFFFF), static_cast<UINT>(e.position - 1), MF_BYPOSITION);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  S().instance = instance;
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  if (result) *result = 0;
  if (!pb) return;
  dx::host::SetHostDispatch(pb->hostDispatch);
  State& s = S();
  switch (msg) {
    case TM_INIT: {
      const std::string text = LoadText(kMenuText, 60);
      HostInsertMenuItem(text.c_str(), 6, kSignature, 256, nullptr);
      s.find.clear();
      s.replace.clear();
      s.options = 0;
      texttools::FreeList(&s.list);
      s.wrapped = false;
      break;
    }
    case TM_QUIT: texttools::FreeList(&s.list); break;
    case TM_MENU_UPDATE: MenuUpdate(pb); break;
    case TM_MENU_COMMAND:
      if (!Prepare()) break;
      DialogBox(s.instance, MAKEINTRESOURCE(kDialog), static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW)),
                &FINDREPLACEDLOGPROC);
      Finish();
      break;
    default: break;
  }
}

DX_EXPORT BOOL FINDREPLACEDLOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  State& s = S();
  switch (msg) {
    case WM_MOVE:
      s.moved = true;
      GetWindowRect(dialog, &s.placed);
      return TRUE;
    case WM_INITDIALOG: {
      const bool moved = s.moved;
      const RECT placed = s.placed;
      if (moved) {
        SetWindowPos(dialog, 0, placed.left, placed.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
      }
      if (!s.find.empty()) SetDlgItemText(dialog, kFindEdit, s.find.c_str());
      if (!s.replace.empty()) SetDlgItemText(dialog, kReplaceEdit, s.replace.c_str());
      CheckDlgButton(dialog, kWholeWordBox, (s.options & kWholeWord) ? 1 : 0);
      CheckDlgButton(dialog, kMatchCaseBox, (s.options & kMatchCase) ? 1 : 0);
      if (s.editState == 0) EnableWindow(GetDlgItem(dialog, kReplace), FALSE);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == kFindEdit) {
        EnableButtons(dialog);
        return FALSE;
      }
      if (id != kFindNext && id != kReplace && id != kReplaceAll && id != IDCANCEL && id != kHelp) return FALSE;
      ReadDialog(dialog);
      switch (id) {
        case kFindNext: FindNext(); break;
        case kReplace: ReplaceOne(); break;
        case kReplaceAll: ReplaceAll(); break;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        case kHelp: HostShowHelp(); break;
        default: break;
      }
      EnableWindow(GetDlgItem(dialog, kReplace), s.editState != 0 ? TRUE : FALSE);
      return FALSE;
    }
    default: return FALSE;
  }
}
