// The spelling checker tool (SPELLER, SPEL): the "Spell Check" menu, the check as the user
// types, the Suggest pop-up, the Spelling Checker dialog over the drawing's texts and the User
// Added Words dialog, on the dictionary engine of this folder.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/object.h"
#include "host/services.h"
#include "host/text.h"
#include "host/tool.h"
#include "host/values.h"
#include "speller_library.h"
#include "speller_suggest.h"
#include "speller_tool.h"
#include "text_tools.h"
#include "windows.h"

// Runs a spelling checker as a tool of the host: _toolmain turns messages into key checks, menu
// commands and menu updates, with all state in the one Tool behind T(). A check collects text
// objects into a list and opens a modal dialog, where Advance walks the list, FindInObject stops
// at a word the engine rejects, and a button deals with it before the next Advance. Cancelling
// keeps list and position for ContinueCheck; finishing frees them. The engine must be open for any
// lookup: it stays open while interactive checking is on, otherwise Command opens and closes it
// around each command.
DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result);
DX_EXPORT BOOL SPELLCHECKDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT LRESULT EDITSUBCLASSPROC(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT BOOL ADDWORDDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT BOOL DICTOPENPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

using namespace speller;

// The next three are bits of flagsB in the tool's own table entry. MarkInteractive and
// MarkNotInteractive swap the first two, so one is set exactly when the other is clear.
constexpr uint32_t kNotInteractiveBit = 0x00040000;
constexpr uint32_t kTypingBit = 0x00000001;
constexpr uint32_t kKeyStateBit = 0x00020000;
constexpr int16_t kInteractiveValueBit = 0x40;
constexpr int kMaxBackwards = 200;
constexpr int kMaxSelectedWord = 250;
constexpr int kMaxReplacement = 255;
constexpr UINT kStringMenu = 402, kStringAdd = 403, kStringIgnore = 404, kStringCancel = 405;
// Values of Tool::editState: a text object the tool opened, a child text it opened inside another
// object, or the user's own editing session, which LeaveObject must not close. 0 means no session
// the tool keeps track of.
constexpr int kEditOpened = 1, kChildOpened = 2, kInUserEdit = 4;

struct Tool {
  HINSTANCE instance = 0;
  Library library;
  bool interactive = false;
  bool optionsRead = false;
  int engineOpen = 0;
  HMENU menu = 0;
  bool menuHandedOver = false;
  SpellerOptions options;

  // The list, the place in it and the window it was collected for outlive a cancelled dialog, so
  // that the check can be continued.
  texttools::ObjectList list;
  int32_t current = 0;
  HostWinHandle listWindow = 0;

  // Offsets are bytes in the current object's text. scanEnd counts only in the kInUserEdit state,
  // where it marks the end of the user's selection.
  int32_t scanStart = 0;
  int32_t scanEnd = 0;
  int32_t wordStart = 0;
  int32_t wordLength = 0;
  int fillMode = kFillNone;
  bool done = false;
  bool cancelled = false;
  // False makes the dialog keep current and scanStart from the cancelled run instead of starting
  // at 0.
  bool freshRun = true;
  int16_t startObject = -1;  // the dialog starts in the object the user edits (or -1)
  int editState = 0;
  int16_t editObject = -1, editChild = -1;
  // A host text record kept beside the dialog's display control; ShowText fills both with the same
  // text.
  HostHandle dialogEdit = 0;
  WNDPROC displayProc = nullptr;
  HCURSOR arrow = 0;
  std::string word;                      // the current misspelt word
  std::vector<std::string> suggestions;  // as the speller gave them

  // The Suggest pop-up works on this word when nothing is selected. Object -1 means there is none.
  std::string remembered;  // the word the interactive check last found misspelt
  int32_t rememberedOffset = 0;
  int16_t rememberedObject = -1;
};

Tool& T() {
  static Tool t;  // goes with the module when the host unloads it
  return t;
}

// A missing string gives empty text, because the buffer starts zeroed; longer ones are cut at 255
// characters.
std::string LoadText(UINT id) {
  char text[256] = {};
  LoadString(T().instance, id, text, sizeof text);
  return text;
}

uint8_t* Document() { return reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT)); }

HostHandle DocHandle(size_t offset) {
  const uint8_t* d = Document();
  return d ? DocGet<HostHandle>(d, offset) : 0;
}

using texttools::EditField;
using texttools::EditRecordText;
using texttools::SetEditField;

// A negative answer means the word was not accepted; callers test only the sign. The engine must
// be open.
int32_t Check(const std::string& w) {
  return T().library.engine().Check(reinterpret_cast<const uint8_t*>(w.data()), static_cast<int>(w.size()));
}

// ---- the tool's entry in the host's tool table -------------------------------------------------

uint8_t* OwnEntry() {
  // The host value is the address of a variable that holds the table's handle, hence the two
  // steps. The entry is looked up anew on each call, and an index whose whole entry does not fit
  // in the table gives null.
  auto* var = reinterpret_cast<const HostHandle*>(HostGetValueLong(HV_TOOL_TABLE));
  const int16_t index = HostFindTool(kSignature);
  if (!var || index < 0) return nullptr;
  HostHandle table = 0;
  std::memcpy(&table, var, sizeof table);
  if (!table || static_cast<int32_t>((index + 1) * sizeof(ToolTableEntry)) > HostGetHandleSize(table)) return nullptr;
  return static_cast<uint8_t*>(HostLockHandle(table)) + index * sizeof(ToolTableEntry);
}

void ChangeFlagsB(uint32_t set, uint32_t clear) {
  uint8_t* e = OwnEntry();
  if (!e) return;
  uint32_t b = 0;
  std::memcpy(&b, e + offsetof(ToolDescriptor, flagsB), sizeof b);
  // Clearing comes last, so a bit named in both masks ends up clear.
  b = (b | set) & ~clear;
  std::memcpy(e + offsetof(ToolDescriptor, flagsB), &b, sizeof b);
}

void MarkNotInteractive(bool switchingOff) {
  ChangeFlagsB(kNotInteractiveBit, kTypingBit | kKeyStateBit);
  // The two key state words are written only when the user turns the check off; at start-up and on
  // quitting just the flags change.
  if (!switchingOff) return;
  uint8_t* e = OwnEntry();
  if (!e) return;
  const uint16_t one = 1, zero = 0;
  std::memcpy(e + offsetof(ToolTableEntry, keyState), &one, sizeof one);
  std::memcpy(e + offsetof(ToolTableEntry, keyState) + 2, &zero, sizeof zero);
}

void MarkInteractive() { ChangeFlagsB(kTypingBit, kNotInteractiveBit); }

// ---- the engine bracket of a command ------------------------------------------------------------

bool OpenEngine(bool loadMainList) {
  // The main list can be left out for commands that look nothing up in it; Command does so for the
  // added words dialog.
  if (!T().library.Open(loadMainList)) return false;
  T().engineOpen = 1;
  return true;
}

void CloseEngine() {
  T().library.Close();
  T().engineOpen = 0;
}

// ---- the check as the user types ----------------------------------------------------------------

void Remember(const std::string& w, int32_t offset, int16_t object) {
  T().remembered = w;
  T().rememberedOffset = offset;
  T().rememberedObject = object;
}
void Forget() { Remember({}, 0, -1); }

// Gathers the word in front of the separator just typed by walking backwards from it, and if the
// engine rejects it, beeps and remembers it for the Suggest pop-up.
void CheckBeforeCaret() {
  Tool& t = T();
  if (!t.library.engine().IsOpen()) return;
  HostHandle record = texttools::EditRecord();
  const std::string text = EditRecordText(record);
  const int32_t selStart = std::clamp<int32_t>(EditField(record, offsetof(TextEditRecord, selStart)), 0,
                                               static_cast<int32_t>(text.size()));
  // Bytes typed but not yet in the text come first (the last of them is the separator).
  const int16_t pending = std::max<int16_t>(0, HostGetValueShort(HV_214));
  const auto* typed = reinterpret_cast<const uint8_t*>(HostGetValueLong(HV_215));
  std::vector<uint8_t> back;  // the bytes before the separator, nearest first
  if (pending > 0 && typed) {
    // The last pending byte is the separator, so the walk starts one before it and goes on into
    // the text: "te" in the text and "h " pending give h, e, t.
    for (int i = pending - 2; i >= 0; --i) back.push_back(typed[i]);
    for (int32_t i = selStart - 1; i >= 0; --i) back.push_back(static_cast<uint8_t>(text[static_cast<size_t>(i)]));
  } else {
    // With nothing pending the separator is already in the text, just before the caret: for "teh "
    // with the caret at 4 the walk starts at index 2.
    for (int32_t i = selStart - 2; i >= 0; --i) back.push_back(static_cast<uint8_t>(text[static_cast<size_t>(i)]));
  }
  const size_t limit = std::min<size_t>(kMaxBackwards, static_cast<size_t>(std::max(0, selStart + pending - 1)));
  std::string w;
  for (size_t i = 0; i < back.size() && i < limit; ++i) {
    // The table turns a byte into the letter to look up and answers 0 for bytes that end a word.
    // The walk runs backwards, so each letter goes in at the front.
    const uint8_t c = kWordCharacters[back[i]];
    if (c == 0) break;
    w.insert(w.begin(), static_cast<char>(c));
  }
  // The word is empty when two separators follow each other.
  if (w.empty() || Check(w) >= 0) return;
  MessageBeep(static_cast<UINT>(-1));
  HWND active = GetActiveWindow();
  // Each call flips the title bar, so the second puts it back as it was.
  FlashWindow(active, TRUE);
  FlashWindow(active, TRUE);
  HostCall842(&record);
  Remember(w, selStart - static_cast<int32_t>(w.size()) - 1, HostGetValueShort(HV_EDIT_TEXT_OBJECT));
}

void Key(ToolParams* pb) {
  if (!T().interactive || pb->msgArg != 7 || !pb->msgData) return;
  ToolEvent e;
  std::memcpy(&e, reinterpret_cast<const void*>(pb->msgData), sizeof e);
  const uint8_t c = static_cast<uint8_t>(e.message & 0xFF);
  // Only a character that ends a word starts a check. Codes 28 to 31 are no word characters
  // either, but are left out.
  if (kWordCharacters[c] != 0 || (c >= 28 && c <= 31)) return;
  CheckBeforeCaret();
}

// ---- the suggestions ------------------------------------------------------------------------------

std::vector<std::string> SuggestionsFor(const std::string& w) {
  std::vector<std::string> out;
  HostHandle list = HostAllocHandle(10, kHandleRelocatable);
  if (!list) return out;
  // The suggester writes its answers into the handle as text, each ended by a carriage return. The
  // size is asked afterwards, since the handle starts at just 10 bytes. "cat\rcart\r" gives two
  // entries; empty ones are dropped.
  Suggester(T().library.engine()).Suggest(reinterpret_cast<const uint8_t*>(w.data()), static_cast<int>(w.size()), list);
  const int32_t n = HostGetHandleSize(list);
  const char* p = static_cast<const char*>(HostLockHandle(list));
  std::string one;
  for (int32_t i = 0; p && i < n && p[i]; ++i) {
    if (p[i] == '\r') {
      if (!one.empty()) out.push_back(one);
      one.clear();
    } else {
      one += p[i];
    }
  }
  // A last entry without a carriage return still counts.
  if (!one.empty()) out.push_back(one);
  HostFreeHandle(list);
  return out;
}

// How a suggestion is shown: one beginning with a hyphen gets a space in front.
std::string Shown(const std::string& s) { return !s.empty() && s[0] == '-' ? " " + s : s; }

// The text to insert for what a box shows: a suggestion shown with a space goes in as the speller
// gave it.
std::string AsGiven(const std::string& shown, const std::vector<std::string>& suggestions) {
  // Compares in the shown form, so " -x" picked from the box gives back "-x". Text the user typed
  // that matches no suggestion is returned unchanged.
  for (const std::string& s : suggestions) {
    if (Shown(s) == shown) return s;
  }
  return shown;
}

// ---- the Suggest pop-up ---------------------------------------------------------------------------

void SuggestPopup() {
  Tool& t = T();
  const int16_t edited = HostGetValueShort(HV_EDIT_TEXT_OBJECT);
  HostHandle record = texttools::EditRecord();
  HostCall842(&record);
  const std::string text = EditRecordText(record);
  const int32_t selStart = EditField(record, offsetof(TextEditRecord, selStart));
  const int32_t selEnd = EditField(record, offsetof(TextEditRecord, selEnd));
  const int32_t n = static_cast<int32_t>(text.size());
  if (edited < 0) {
    Forget();
    MessageBeep(0);
    return;
  }
  // Without a selection, the remembered word is used only if it still stands at its old offset in
  // the same object. An edit in front of it shifts the text and the pop-up refuses with a beep.
  if (selStart == selEnd) {
    const int32_t at = t.rememberedOffset, len = static_cast<int32_t>(t.remembered.size());
    if (edited != t.rememberedObject || len == 0 || at < 0 || at + len > n ||
        text.compare(static_cast<size_t>(at), static_cast<size_t>(len), t.remembered) != 0) {
      Forget();
      MessageBeep(0);
      return;
    }
  } else {
    // The ends are put in order and held inside the text; a longer selection is cut to
    // kMaxSelectedWord bytes.
    const int32_t a = std::clamp(std::min(selStart, selEnd), 0, n);
    const int32_t b = std::clamp(std::max(selStart, selEnd), 0, n);
    Remember(text.substr(static_cast<size_t>(a), static_cast<size_t>(std::min(b - a, kMaxSelectedWord))), a, edited);
  }
  const std::string w = t.remembered;
  const int32_t offset = t.rememberedOffset;

  HMENU menu = CreatePopupMenu();
  RECT active{};
  GetWindowRect(GetActiveWindow(), &active);
  t.options.popupX = static_cast<int16_t>((active.right - active.left) / 2);
  t.options.popupY = static_cast<int16_t>((active.bottom - active.top) / 2);
  std::vector<std::string> all = SuggestionsFor(w);
  std::vector<std::string> shown(all.begin(), all.begin() + std::min<size_t>(all.size(), kPopupSuggestions));
  const int g = static_cast<int>(shown.size());
  // With g suggestions the items count from 1 as: the word itself, suggestions 2 to g + 1, a
  // separator, Add at g + 3, Ignore at g + 4, a separator and Cancel at g + 6. The tests on `item`
  // below depend on this order.
  AppendMenu(menu, MF_STRING, kPopupWord, w.c_str());
  for (int i = 0; i < g; ++i) AppendMenu(menu, MF_STRING, static_cast<UINT>(kPopupWord + 1 + i), Shown(shown[static_cast<size_t>(i)]).c_str());
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenu(menu, MF_STRING, static_cast<UINT>(602 + g), LoadText(kStringAdd).c_str());
  AppendMenu(menu, MF_STRING, static_cast<UINT>(603 + g), LoadText(kStringIgnore).c_str());
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenu(menu, MF_STRING, static_cast<UINT>(604 + g), LoadText(kStringCancel).c_str());

  int32_t mouse = HostGetMouseScreenPoint();
  int16_t rect[4] = {t.options.popupX, t.options.popupY, t.options.popupX, t.options.popupY};
  HostGetItemScreenRect(static_cast<HostWinHandle>(HostGetValueShort(HV_DRAW_WINDOW)), 0, rect);
  const int answer = HostTrackPopupMenu(static_cast<HostWinHandle>(menu), &mouse, rect) & 0x3FFF;
  // The items counted from 1, separators included. This host's pop-up answers the command of the
  // item chosen; an answer that is no command of this menu is taken as the count itself.
  int item = 0;
  const int count = GetMenuItemCount(menu);
  // Separators were added with command 0, so an answer of 0, nothing chosen, must not be compared
  // or it would match one of them.
  for (int i = 0; i < count && answer != 0; ++i) {
    if (GetMenuItemID(menu, i) == static_cast<UINT>(answer)) item = i + 1;
  }
  if (item == 0 && answer >= 1 && answer <= count) item = answer;
  bool cancelled = true;
  if (item == g + 3 || item == g + 4) {
    t.library.AddWord(reinterpret_cast<const uint8_t*>(w.data()), static_cast<int>(w.size()),
                      item == g + 3 ? TAG_USER_ADDED : TAG_IGNORED);
    cancelled = false;
  } else if (item >= 1 && item <= g + 1) {
    // Item 2 is the first suggestion, shown[0]. What goes in is the text as the speller gave it,
    // without the space Shown may add.
    const std::string put = item == 1 ? w : shown[static_cast<size_t>(item - 2)];
    HostCall55(DocHandle(doc::kSpellHandle));
    const int32_t len = static_cast<int32_t>(w.size()), r = static_cast<int32_t>(put.size());
    HostTextEditSetSelection(offset, offset + len, record);
    if (HostGetValueShort(HV_EDIT_TEXT_OBJECT) >= 0) {
      HostDeleteTextSelection(&record);
      HostInsertText(put.data(), r, &record);
    }
    // The caret (or selection) where it was, moved with the text after the word.
    auto moved = [&](int32_t p) { return p >= offset + len ? p + r - len : p; };
    record = texttools::EditRecord();
    HostTextEditSetSelection(moved(selStart), moved(selEnd), record);
    cancelled = false;
  }
  // After Cancel the word stays remembered, so the pop-up can be asked for again.
  if (!cancelled) Forget();
  DestroyMenu(menu);
}

// ---- collecting and the dialog --------------------------------------------------------------------

HostWinHandle DrawWindow() { return static_cast<HostWinHandle>(HostGetValueShort(HV_DRAW_WINDOW)); }

// A list is good only for the drawing window it was collected in; the Continue command depends on
// this.
bool ListForThisWindow() { return T().list.handle != 0 && T().listWindow == DrawWindow(); }

void FreeCollected() {
  texttools::FreeList(&T().list);
  T().current = 0;
}

// A collection that could not be made or grown runs nothing: a beep says so.
bool Collected(bool ok) {
  // Stamps the list with its window and starts at its first object. An empty list also answers
  // false, but without the beep.
  T().listWindow = DrawWindow();
  T().current = 0;
  if (!ok) MessageBeep(0);
  return ok && T().list.count > 0;
}

void ReplaceSelectionStep() {
  if (HostGetValueShort(HV_SELECTION_LIST) != -1) {
    HostCall55(DocHandle(doc::kSpellHandle));
    HostCall45();
  }
}

// Leaves the object the tool opened for editing (when the scan passes on, and after Cancel).
void LeaveObject() {
  // The user's own session is left open, and if the host has already stopped editing, only the
  // state is reset. Otherwise the session is closed, a child first, and the groups around the
  // object are brought up to date.
  Tool& t = T();
  if (t.editState == kInUserEdit) return;
  if (t.editState == 0 || HostGetValueShort(HV_EDIT_TEXT_OBJECT) < 0) {
    t.editState = 0;
    return;
  }
  if (t.editState == kChildOpened) HostEndTextEditChild(t.editObject, t.editChild);
  int16_t saved = 0;
  texttools::OpenTextEditStep(&saved);
  HostTextEditStep36();
  texttools::CloseTextEditStep(&saved);
  if (t.editState == kChildOpened) HostRestoreCursor();
  texttools::UpdateOutermostGroup(t.editObject);
  t.editState = 0;
}

// Shows the found word's text in the dialog's record and display.
void ShowText(HWND dialog, const std::string& text) {
  Tool& t = T();
  if (t.dialogEdit) {
    HostHandle chars = static_cast<HostHandle>(EditField(t.dialogEdit, offsetof(TextEditRecord, text)));
    const int32_t n = static_cast<int32_t>(text.size());
    // One byte more than the text, for the closing zero. The resize takes the handle by address,
    // so the handle is written back to the record afterwards. If memory runs out, the record keeps
    // its old fields and only the display is filled.
    if (chars) HostSetHandleSize(&chars, n + 1);
    if (chars && HostMemError() == 0) {
      auto* p = static_cast<char*>(HostLockHandle(chars));
      std::memcpy(p, text.data(), text.size());
      p[n] = 0;
      SetEditField(t.dialogEdit, offsetof(TextEditRecord, text), static_cast<int32_t>(chars));
      SetEditField(t.dialogEdit, offsetof(TextEditRecord, textLength), n);
      SetEditField(t.dialogEdit, offsetof(TextEditRecord, selStart), t.wordStart);
      SetEditField(t.dialogEdit, offsetof(TextEditRecord, selEnd), t.wordStart + t.wordLength);
    }
  }
  std::string shown = text;
  // Each line break becomes exactly one space, so offsets in the display equal those in the text
  // and Advance can select the word by wordStart.
  std::replace(shown.begin(), shown.end(), '\r', ' ');
  std::replace(shown.begin(), shown.end(), '\n', ' ');
  SendDlgItemMessage(dialog, kTextDisplay, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
}

// The next misspelt word of the current object from the scan start; false when there is none.
bool FindInObject(HWND dialog) {
  // Scans forward from scanStart, collecting word characters until a separator closes the word. On
  // a rejected word it sets wordStart, wordLength and word, and shows the text; scanStart itself
  // is not moved.
  Tool& t = T();
  const int16_t object = texttools::TextObjectOf(t.list.at(t.current));
  if (object < 0) return false;
  std::string text;
  // While an object is being edited, the current text is in the edit record; otherwise the stored
  // text is read. In the user's session it is cut at the end of the selection, so nothing behind
  // that is checked.
  if (t.editState != 0) {
    text = EditRecordText(texttools::EditRecord());
    if (t.editState == kInUserEdit) text.resize(std::min<size_t>(text.size(), static_cast<size_t>(std::max(0, t.scanEnd))));
  } else {
    text = texttools::StoredText(object);
  }
  const int32_t n = static_cast<int32_t>(text.size());
  int32_t start = -1;
  std::string w;
  // i runs up to n itself, which counts as a separator, so a word at the very end is closed too:
  // in "the cat" the words close at 3 and at 7.
  for (int32_t i = std::max(0, t.scanStart); i <= n; ++i) {
    const uint8_t c = i < n ? kWordCharacters[static_cast<uint8_t>(text[static_cast<size_t>(i)])] : 0;
    if (c != 0) {
      if (start < 0) start = i;
      w += static_cast<char>(c);
      continue;
    }
    if (start < 0) continue;
    // Words are checked in capitals, but for the last of a text that ends without a separator.
    std::string checked = w;
    if (i < n) {
      for (char& ch : checked) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      }
    }
    if (Check(checked) < 0) {
      t.wordStart = start;
      t.wordLength = i - start;
      // Keeps the word as it is written in the text, not the mapped letters that were looked up.
      t.word = text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start));
      ShowText(dialog, text);
      return true;
    }
    start = -1;
    w.clear();
  }
  return false;
}

void FillSuggestions(HWND dialog) {
  Tool& t = T();
  t.suggestions = SuggestionsFor(t.word);
  HWND box = GetDlgItem(dialog, kWordBox);
  for (const std::string& s : t.suggestions) SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Shown(s).c_str()));
  RECT r{};
  GetWindowRect(box, &r);
  const int items = static_cast<int>(SendMessage(box, CB_GETCOUNT, 0, 0));
  // The box has to be tall enough for its open list: a box 24 high with 3 suggestions in rows of
  // 16 becomes 24 + 4 * 16 = 88.
  const int height = (r.bottom - r.top) + (items + 1) * HostGetListItemHeight(static_cast<HostWinHandle>(box));
  SetWindowPos(box, 0, 0, 0, r.right - r.left, height, SWP_NOZORDER | SWP_NOMOVE);
}

// Moves to the next rejected word, from scanStart in the current object and then from 0 in those
// after it, and fills the dialog for it. When the list runs out it ends the dialog, whose
// WM_DESTROY then frees the list.
void Advance(HWND dialog, int fill) {
  Tool& t = T();
  t.fillMode = fill;
  bool found = false;
  while (!t.done && !found) {
    if (t.list.count <= 0 || t.current >= t.list.count) {
      t.done = true;
      break;
    }
    found = FindInObject(dialog);
    if (found) break;
    // An object the tool opened is closed only here, when the scan passes on, so several
    // replacements in one object share one editing session.
    LeaveObject();
    t.scanStart = 0;
    if (++t.current >= t.list.count) t.done = true;
  }
  if (t.done) {
    EndDialog(dialog, 1);
    t.fillMode = kFillNone;
    return;
  }
  HWND box = GetDlgItem(dialog, kWordBox);
  SendMessage(box, CB_RESETCONTENT, 0, 0);
  SetWindowText(box, t.word.c_str());
  t.suggestions.clear();
  // Suggestions are looked up only when the user drops the list down, not for each word found.
  if (t.fillMode == kFillList) FillSuggestions(dialog);
  if (t.fillMode == kFillFocus) SetFocus(GetDlgItem(dialog, kTextDisplay));
  SendDlgItemMessage(dialog, kTextDisplay, EM_SETSEL, static_cast<WPARAM>(t.wordStart), t.wordStart + t.wordLength);
  HostInvalidateRect(static_cast<HostWinHandle>(dialog), nullptr, 1);
  t.fillMode = kFillNone;
}

// Replaces the current word in its object by the word box's text.
void ReplaceWord(HWND dialog) {
  Tool& t = T();
  const int16_t listed = t.list.at(t.current);
  const ObjectHeader* h = HostGetObjectHeader(listed);
  if (!h) return;
  // Taken before the object is opened or changed, because it is what a failed replacement goes
  // back to.
  const texttools::SavedText saved = texttools::SaveText(listed);
  const int16_t edited = HostGetValueShort(HV_EDIT_TEXT_OBJECT);
  // An object of another kind carries its text as a child. Its header is read again after the host
  // call, and a child already opened for an earlier word is not opened twice.
  if (h->kind != OBJ_TEXT) {
    HostBeginTextEditChild(listed, 0);
    h = HostGetObjectHeader(listed);
    const int16_t child = h ? h->attachedObject : 0;
    if (t.editState != kChildOpened && child > 0) HostEditTextObject(child);
    t.editObject = listed;
    t.editChild = child;
    t.editState = kChildOpened;
  } else if (edited != listed) {
    HostEditTextObject(listed);
    t.editObject = listed;
    t.editState = kEditOpened;
  }
  if (HostGetValueShort(HV_EDIT_TEXT_OBJECT) >= 0) {
    char box[kMaxReplacement + 1] = {};
    SendDlgItemMessage(dialog, kWordBox, WM_GETTEXT, sizeof box, reinterpret_cast<LPARAM>(box));
    const std::string put = AsGiven(box, t.suggestions);
    HostHandle record = texttools::EditRecord();
    // Works out in advance what the whole text must be afterwards: "teh cat" with "the" for bytes
    // 0 to 3 gives "the cat". Comparing this with the real text shows whether both the deletion
    // and the insertion went through.
    std::string expected = EditRecordText(record);
    const bool inside = t.wordStart >= 0 && t.wordStart + t.wordLength <= static_cast<int32_t>(expected.size());
    if (inside) expected.replace(static_cast<size_t>(t.wordStart), static_cast<size_t>(t.wordLength), put);
    HostTextEditSetSelection(t.wordStart, t.wordStart + t.wordLength, record);
    bool took = inside && texttools::SelectionIs(t.wordStart, t.wordStart + t.wordLength);
    if (took) {
      HostDeleteTextSelection(&record);
      HostInsertText(put.data(), static_cast<int32_t>(put.size()), &record);
      took = EditRecordText(texttools::EditRecord()) == expected;
    }
    if (!took) {
      // The host ran out of memory on the way: the text as it was, and the word stays current.
      if (t.editState == kInUserEdit) {
        // The session is ended before the old text is restored, and then the object is opened
        // again, so the user is still editing it. If that fails, the state drops to 0.
        HostTextEditStep36();
        texttools::RestoreText(saved);
        HostEditTextObject(saved.text);
        t.editState = HostGetValueShort(HV_EDIT_TEXT_OBJECT) >= 0 ? kInUserEdit : 0;
      } else {
        LeaveObject();
        texttools::RestoreText(saved);
      }
      MessageBeep(0);
      return;
    }
    // Inside the user's selection the scan's end moves with the text replaced.
    if (t.editState == kInUserEdit) t.scanEnd += static_cast<int32_t>(put.size()) - t.wordLength;
  }
  if (HostGetValueShort(HV_EDIT_TEXT_OBJECT) < 0) {
    if (t.editState == kChildOpened) HostSetValueShort(HV_194, 0);
    t.editState = 0;
  }
}

void RunDialog() {
  // Runs modally: it returns only when the dialog has ended, and the outcome is left in the Tool.
  Tool& t = T();
  t.done = false;
  t.cancelled = false;
  DialogBox(t.instance, MAKEINTRESOURCE(kCheckDialog), static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW)),
            &SPELLCHECKDLGPROC);
}

void CheckDocument() {
  HostTextEditStep36();
  HostRestoreCursor();
  ReplaceSelectionStep();
  if (!Collected(texttools::CollectDocument(&T().list))) return;
  T().freshRun = true;
  T().startObject = -1;
  RunDialog();
}

void CheckSelection() {
  const int16_t edited = HostGetValueShort(HV_EDIT_TEXT_OBJECT);
  HostRestoreCursor();
  HostHandle record = texttools::EditRecord();
  const bool textSelected = edited >= 0 && EditField(record, offsetof(TextEditRecord, selStart)) !=
                                               EditField(record, offsetof(TextEditRecord, selEnd));
  if (HostGetValueShort(HV_SELECTION_LIST) == -1 && !textSelected) return;
  // While a text is edited, the list is that one object and startObject limits the scan to the
  // selected part. Otherwise `edited` is negative and the selected objects are checked whole.
  // Either way the list is made before ReplaceSelectionStep acts on the selection.
  bool ok = edited >= 0 ? texttools::CollectObjects(&T().list, &edited, 1) : texttools::CollectSelection(&T().list);
  ReplaceSelectionStep();
  if (!Collected(ok)) return;
  T().freshRun = true;
  T().startObject = edited;
  RunDialog();
}

void ContinueCheck() {
  if (!ListForThisWindow()) {
    MessageBeep(0);
    return;
  }
  HostTextEditStep36();
  HostRestoreCursor();
  ReplaceSelectionStep();
  // Keeps current and scanStart, so the dialog resumes at the word where it was cancelled.
  T().freshRun = false;
  T().startObject = -1;
  RunDialog();
}

void ToggleInteractive() {
  // Keeps four places in step: the Tool, the host value's bit, the flags in the tool table and the
  // stored options. The engine is not touched here: Command has opened it before switching on and
  // then leaves it open, and closes it after switching off.
  Tool& t = T();
  int16_t v = HostGetValueShort(HV_216);
  if (t.interactive) {
    t.interactive = false;
    v = static_cast<int16_t>(v & ~kInteractiveValueBit);
    MarkNotInteractive(true);
  } else {
    t.interactive = true;
    v = static_cast<int16_t>(v | kInteractiveValueBit);
    MarkInteractive();
  }
  HostSetValueShort(HV_216, v);
  t.options.interactive = t.interactive ? 1 : 0;
  StoreOptions(t.options);
}

void Command(int id) {
  Tool& t = T();
  if (HostCheckMemory() != 0) return;
  if (!t.interactive) {
    // The added words dialog is the one command opened without the main list. If opening fails,
    // the command is dropped.
    if (!OpenEngine(id != kMenuAddedWords + kCommandOffset)) return;
  }
  switch (id - kCommandOffset) {
    case kMenuSuggest: SuggestPopup(); break;
    case kMenuInteractive: ToggleInteractive(); break;
    case kMenuDocument: CheckDocument(); break;
    case kMenuSelection: CheckSelection(); break;
    case kMenuContinue: ContinueCheck(); break;
    case kMenuAddedWords:
      SetDialogLibrary(&t.library);
      DialogBox(t.instance, MAKEINTRESOURCE(kAddedWordsDialog), static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW)),
                &ADDWORDDLGPROC);
      break;
    default: break;
  }
  // Tested again rather than remembered from above, because the command may have switched
  // interactive checking on or off.
  if (!t.interactive && t.library.engine().IsOpen()) CloseEngine();
  if (!t.interactive) t.engineOpen = 0;
}

void MenuUpdate(ToolParams* pb) {
  Tool& t = T();
  if (HostGetValueShort(HV_DOCUMENT_COUNT) <= 0) return;
  const HostHandle table = static_cast<HostHandle>(pb->msgData);
  const int16_t row = msgArgLo(pb);
  // The whole entry has to lie inside the table: row 2 needs room for 3 entries.
  if (!table || row < 0 || (row + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(table)) return;
  MenuEntry e;
  std::memcpy(&e, static_cast<const uint8_t*>(HostLockHandle(table)) + row * sizeof(MenuEntry), sizeof e);
  if (e.kind == 6) {
    // The entry's position counts from 1, MF_BYPOSITION from 0.
    EnableMenuItem(static_cast<HMENU>(e.menu & 0xFFFF), static_cast<UINT>(e.position - 1), MF_BYPOSITION | MF_ENABLED);
    return;
  }
  if (!t.menu) return;
  const int16_t edited = HostGetValueShort(HV_EDIT_TEXT_OBJECT);
  HostHandle record = texttools::EditRecord();
  const bool textSelected = edited >= 0 && EditField(record, offsetof(TextEditRecord, selStart)) !=
                                               EditField(record, offsetof(TextEditRecord, selEnd));
  // Positions follow the order in which Init appends the items, separators included: 0 Suggest, 1
  // interactive, 3 document, 4 selection, 5 continue. A change there has to be made here too.
  EnableMenuItem(t.menu, 0, MF_BYPOSITION | MF_DISABLED | MF_GRAYED);
  // Suggest needs either selected text or a remembered word in the object being edited.
  if (edited >= 0 && (textSelected || edited == t.rememberedObject)) EnableMenuItem(t.menu, 0, MF_BYPOSITION | MF_ENABLED);
  const bool selection = HostGetValueShort(HV_SELECTION_LIST) != -1 || textSelected;
  EnableMenuItem(t.menu, 4, MF_BYPOSITION | (selection ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
  CheckMenuItem(t.menu, 1, MF_BYPOSITION | (ReadOptions().interactive ? MF_CHECKED : MF_UNCHECKED));
  EnableMenuItem(t.menu, 5, MF_BYPOSITION | (ListForThisWindow() ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
}

void Init() {
  Tool& t = T();
  const std::string title = LoadText(kStringMenu);
  t.menu = CreateMenu();
  // Each item's text is the string numbered as its command plus kCommandOffset.
  AppendMenu(t.menu, MF_STRING, kMenuSuggest, LoadText(kMenuSuggest + kCommandOffset).c_str());
  AppendMenu(t.menu, MF_STRING, kMenuInteractive, LoadText(kMenuInteractive + kCommandOffset).c_str());
  AppendMenu(t.menu, MF_SEPARATOR, 0, nullptr);
  AppendMenu(t.menu, MF_STRING, kMenuDocument, LoadText(kMenuDocument + kCommandOffset).c_str());
  AppendMenu(t.menu, MF_STRING, kMenuSelection, LoadText(kMenuSelection + kCommandOffset).c_str());
  AppendMenu(t.menu, MF_STRING, kMenuContinue, LoadText(kMenuContinue + kCommandOffset).c_str());
  AppendMenu(t.menu, MF_SEPARATOR, 0, nullptr);
  AppendMenu(t.menu, MF_STRING, kMenuAddedWords, LoadText(kMenuAddedWords + kCommandOffset).c_str());
  struct {
    uint16_t popup;
    const char* title;
  } record{static_cast<uint16_t>(t.menu), title.c_str()};
  HostInsertMenuItem(title.c_str(), 6, kSignature, kMenuPosition, &record.popup);
  t.menuHandedOver = t.menu != 0 && record.popup == static_cast<uint16_t>(t.menu);
  t.options = ReadOptions();
  if (t.options.interactive) {
    // The Tool still says not interactive here, so the toggle switches it on, and going through
    // Command opens the engine and leaves it open.
    Command(kMenuInteractive + kCommandOffset);
  } else {
    MarkNotInteractive(false);
  }
}

void Quit() {
  Tool& t = T();
  if (t.list.handle) {
    FreeCollected();
    if (!t.interactive) MarkNotInteractive(false);
  }
  if (t.interactive && t.library.engine().IsOpen()) CloseEngine();
  t.interactive = false;
  // Makes the next message look at the stored options again.
  t.optionsRead = false;
  t.engineOpen = 0;
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  T().instance = instance;
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  if (result) *result = 0;
  if (!pb) return;
  // Comes before everything that calls the host, including the option check below.
  dx::host::SetHostDispatch(pb->hostDispatch);
  Tool& t = T();
  // Init reads the options itself. Until stored options are found, this is tried again at each
  // message.
  if (!t.optionsRead && msg != TM_INIT) {
    t.optionsRead = OptionsStored();
    if (!t.optionsRead || !ReadOptions().interactive) MarkNotInteractive(false);
  }
  switch (msg) {
    case TM_KEY: Key(pb); break;
    case TM_INIT: Init(); break;
    case TM_QUIT:
    case TM_RELEASE_ALL: Quit(); break;
    case TM_MENU_UPDATE: MenuUpdate(pb); break;
    // The host gives the item's own number; Command expects it with the offset added.
    case TM_MENU_COMMAND: Command(msgArgHi(pb) + kCommandOffset); break;
    case TM_RELEASE_CACHES:
      // Outside interactive checking the engine is closed between commands, so there is no list to
      // give up.
      if (t.interactive) t.library.engine().ReleaseMainList();
      break;
    default: break;
  }
}

DX_EXPORT BOOL SPELLCHECKDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  Tool& t = T();
  switch (msg) {
    case WM_INITDIALOG: {
      if (t.freshRun) {
        t.scanStart = 0;
        t.current = 0;
      }
      t.word.clear();
      t.done = false;
      t.cancelled = false;
      // Centred over the main window, its bottom on the main window's bottom edge.
      RECT main{}, own{};
      GetWindowRect(static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW)), &main);
      GetWindowRect(dialog, &own);
      const int w = own.right - own.left, h = own.bottom - own.top;
      SetWindowPos(dialog, 0, main.left + (main.right - main.left - w) / 2, main.bottom - h, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER);
      HWND display = GetDlgItem(dialog, kTextDisplay);
      // The control's own procedure is kept, because EDITSUBCLASSPROC passes the messages it does
      // not swallow on to it.
      t.displayProc = reinterpret_cast<WNDPROC>(SetWindowLong(display, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&EDITSUBCLASSPROC)));
      if (!t.arrow) t.arrow = LoadCursor(0, IDC_ARROW);
      // In the user's session the selection becomes the range to scan, which overrides the start
      // at 0 set above.
      if (t.startObject >= 0) {
        HostHandle record = texttools::EditRecord();
        t.editState = kInUserEdit;
        t.editObject = t.startObject;
        t.scanStart = EditField(record, offsetof(TextEditRecord, selStart));
        t.scanEnd = EditField(record, offsetof(TextEditRecord, selEnd));
      } else {
        t.editState = 0;
      }
      RECT r{};
      GetClientRect(display, &r);
      const int16_t frame[4] = {static_cast<int16_t>(r.left + 2), static_cast<int16_t>(r.top + 2),
                                static_cast<int16_t>(r.right - 2), static_cast<int16_t>(r.bottom - 2)};
      t.dialogEdit = HostNewTextEdit(frame, frame);
      if (t.dialogEdit) HostTextEditHandleOp433(&t.dialogEdit);
      // Sent, not posted: the first word is found before the dialog appears, and if there is none
      // the dialog is ended here already.
      SendMessage(dialog, kAdvance, kFillFocus, 0);
      return t.dialogEdit ? FALSE : TRUE;
    }
    case kAdvance:
      Advance(dialog, static_cast<int>(wParam));
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      switch (id) {
        case kButtonReplace:
          // scanStart stays put, so the replacement itself is checked, and a word that could not
          // be replaced comes up again.
          ReplaceWord(dialog);
          Advance(dialog, kFillFocus);
          return TRUE;
        case kButtonIgnore:
        case kButtonAdd:
          t.library.AddWord(reinterpret_cast<const uint8_t*>(t.word.data()), static_cast<int>(t.word.size()),
                            id == kButtonAdd ? TAG_USER_ADDED : TAG_IGNORED);
          // Goes on behind the word: one at 4 of length 3 resumes the scan at 7.
          t.scanStart = t.wordStart + t.wordLength;
          Advance(dialog, kFillFocus);
          return TRUE;
        case kButtonSkip:
          t.scanStart = t.wordStart + t.wordLength;
          Advance(dialog, kFillFocus);
          return TRUE;
        case kWordBox:
          // The notification code is in the high word of lParam, as 16-bit Windows sends it.
          // scanStart has not moved, so Advance finds the same word again and this time fills the
          // list.
          if (HIWORD(lParam) == CBN_DROPDOWN) {
            Advance(dialog, kFillList);
            return FALSE;
          }
          return FALSE;
        case IDCANCEL:
          // Must be set before the dialog goes away, because WM_DESTROY decides by it whether the
          // list is kept.
          t.cancelled = true;
          EndDialog(dialog, 0);
          if (t.arrow) DestroyCursor(t.arrow);
          t.arrow = 0;
          return TRUE;
        default: return FALSE;
      }
    }
    case WM_DESTROY: {
      // A cancelled run only closes the object it had open and keeps list and position for
      // Continue; a finished one frees the list.
      if (t.cancelled) {
        LeaveObject();
      } else {
        FreeCollected();
      }
      RECT r{};
      GetClientRect(static_cast<HWND>(DrawWindow()), &r);
      HostInvalidateWindowRect(&r);
      HostSetValueShort(HV_244, -1);
      if (t.dialogEdit) HostDisposeTextEdit(t.dialogEdit);
      t.dialogEdit = 0;
      return FALSE;
    }
    default: return FALSE;
  }
}

// The display of the current text: it cannot be changed by the user.
DX_EXPORT LRESULT EDITSUBCLASSPROC(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Swallows typed characters and the mouse button messages, 0x201 to 0x209; everything else, such
  // as the selection set by Advance, reaches the control's own procedure.
  if (msg == WM_CHAR || (msg >= 0x201 && msg <= 0x209)) return 0;
  return CallWindowProc(T().displayProc, edit, msg, wParam, lParam);
}

DX_EXPORT BOOL ADDWORDDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Command hands over the library with SetDialogLibrary before this dialog opens.
  return speller::AddWordDialogProc(static_cast<HostWinHandle>(dialog), msg, wParam, lParam) ? TRUE : FALSE;
}

DX_EXPORT BOOL DICTOPENPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return speller::DictionaryOpenHook(static_cast<HostWinHandle>(dialog), msg, wParam, lParam) ? TRUE : FALSE;
}
