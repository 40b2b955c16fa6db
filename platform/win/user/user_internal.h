// Private to platform/win: the window manager's state shared by the USER sources.
//
// Everything runs on the host's one thread; no locking.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../gdi/gdi_internal.h"
#include "dxwin/script.h"
#include "win/gdi.h"
#include "win/user.h"

namespace dxwin::detail {

// ---- Controls -------------------------------------------------------------------------------
enum class CtlKind { None, Button, Edit, Static, ListBox, ComboBox, ScrollBar };

struct ListItem {
  std::string text;
  LPARAM data = 0;
  bool selected = false;  // multiple-selection lists
  int height = 0;
};

struct ControlState {
  CtlKind kind = CtlKind::None;
  // Buttons.
  int check = 0;
  bool pushed = false;
  bool tracking = false;
  // Edits (the text is the window's text) and the edit part of combo boxes.
  int selStart = 0, selEnd = 0;
  int limit = 30000;
  bool modified = false;
  char passwordChar = '*';
  bool readOnly = false;
  // List boxes and combo boxes.
  std::vector<ListItem> items;
  int cur = -1;
  int top = 0;
  int caret = 0;
  int itemHeight = 0;
  bool dropped = false;
  // Scroll bars.
  int pos = 0, minPos = 0, maxPos = 100;
  // SS_ICON statics.
  HICON icon = 0;
};

// ---- Dialogs --------------------------------------------------------------------------------
struct DialogState {
  DLGPROC proc = nullptr;
  bool ended = false;
  int result = 0;
  bool modal = false;
  std::string templateName;
  int templateId = 0;
  HFONT font = 0;
  HWND lastFocus = 0;
  int defId = IDOK;
  LONG_PTR msgResult = 0;
  LONG_PTR user = 0;
  bool recorded = false;
};

// ---- Windows --------------------------------------------------------------------------------
struct WndClass {
  std::string name;
  WNDCLASS wc{};
  std::string menuName;
  CtlKind control = CtlKind::None;
  bool builtin = false;
};

struct Window {
  HWND handle = 0;
  std::string className;
  WNDPROC proc = nullptr;
  HINSTANCE instance = 0;
  HWND parent = 0;
  HWND owner = 0;
  std::vector<HWND> children;  // z-order, topmost first
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, w = 0, h = 0;  // window rectangle in the parent's client coordinates
  std::string text;
  WORD id = 0;
  HMENU menu = 0;
  std::vector<uint8_t> extra;
  HFONT font = 0;
  bool invalid = false;
  bool erase = false;
  bool ncInvalid = false;
  bool unseen = false;  // nobody looks at it: its paints wait (dxwin/unseen.h)
  RECT inv{};
  int sbPos[2] = {0, 0}, sbMin[2] = {0, 0}, sbMax[2] = {100, 100};
  std::unique_ptr<ControlState> ctl;
  std::unique_ptr<DialogState> dlg;
  bool destroying = false;
};

struct QueuedMsg {
  MSG msg{};
  LPARAM extra = 0;
};

struct Hook {
  HHOOK id = 0;
  int type = 0;
  HOOKPROC proc = nullptr;
};

struct Timer {
  HWND hwnd = 0;
  UINT id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  DWORD due = 0;
};

struct CursorObj {
  int width = 32, height = 32;
  POINT hot{0, 0};
  int systemId = 0;
  bool isIcon = false;
  // The image resource (BITMAPINFOHEADER of twice the height, colours, XOR then AND rows), for
  // drawing; empty for system cursors and icons.
  std::vector<uint8_t> image;
};

// Cursor and icon resources (misc.cpp), readers of module bytes: the id of the first image a
// group directory names (0 when it names none), and the cursor made from an image's bytes (a
// cursor's hot spot, then the BITMAPINFOHEADER); false when the bytes are too short.
uint16_t FirstGroupImage(const uint8_t* dir, size_t dirSize);
bool ReadCursorImage(const uint8_t* img, size_t imgSize, bool icon, CursorObj* out);

struct MenuItem {
  UINT flags = 0;
  UINT id = 0;  // command id, or the pop-up menu handle for MF_POPUP
  std::string text;
};

struct MenuObj {
  bool popup = false;
  std::vector<MenuItem> items;
};

struct UserState {
  std::map<std::string, WndClass> classes;  // key: lower-case name
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> topLevel;  // z-order, topmost first
  std::deque<QueuedMsg> queue;
  bool quit = false;
  int quitCode = 0;
  HWND focus = 0, active = 0, capture = 0;
  // SetFocus(NULL) let go of the focus on purpose: keys go to the active window as system keys
  // until a window takes the focus again.
  bool focusReleased = false;
  std::vector<Hook> hooks;  // most recently installed first
  HHOOK nextHook = 1;
  std::vector<Timer> timers;
  UINT nextTimerId = 0x7F00;
  DWORD clock = 100000;
  DWORD lastMsgTime = 0;
  POINT lastMsgPos{0, 0};
  LPARAM lastExtra = 0;
  int sendDepth = 0;
  // Input.
  POINT cursor{kScreenWidth / 2, kScreenHeight / 2};
  bool asyncDown[256] = {};
  bool syncDown[256] = {};
  bool toggled[256] = {};
  std::deque<Action> script;
  HWND mouseReference = 0;
  int emptyReleases = 0;
  uint64_t idlePolls = 0;
  bool peeking = false;    // a PeekMessage is fetching
  bool handMoved = false;  // the last action was the mouse's, and no PeekMessage found the queue empty since
  void (*runaway)(const char*) = nullptr;
  std::vector<HWND> dialogs;  // open dialogs, oldest first
  // Cursors and menus.
  std::unordered_map<HANDLE, CursorObj> cursors;
  std::map<int, HCURSOR> systemCursors;
  HCURSOR currentCursor = 0;
  int cursorShow = 0;
  std::unordered_map<HMENU, MenuObj> menus;
  // Clipboard.
  bool clipOpen = false;
  HWND clipOwner = 0;
  HWND clipOpener = 0;
  std::vector<std::pair<UINT, HGLOBAL>> clip;
  std::map<std::string, UINT> clipFormats;  // key: lower-case name
  std::map<UINT, std::string> clipNames;
  UINT nextClipFormat = 0xC000;
  ShownRecord shown;
};

UserState& U();

// Appends to one list of the shown record, dropping its oldest entries past kShownKept (a
// quarter at a time, so the cost stays small).
template <typename T>
void KeepShown(std::vector<T>& list, T entry) {
  list.push_back(std::move(entry));
  if (list.size() > kShownKept) list.erase(list.begin(), list.begin() + long(kShownKept / 4));
}

Window* Win(HWND h);
bool IsDialogWindow(HWND h);
// Client origin of a window in screen coordinates.
POINT ClientOrigin(const Window& w);
// Non-client insets of a window (left, top, right, bottom).
void FrameInsets(const Window& w, int* l, int* t, int* r, int* b);
void ClientSize(const Window& w, int* cw, int* ch);
HWND TopLevelOf(HWND h);
bool IsVisibleDeep(HWND h);
// The window or one of its ancestors is marked unseen: its paints wait.
bool IsUnseenDeep(HWND h);
bool IsEnabledDeep(HWND h);
void Notify(HWND control, WORD code);  // WM_COMMAND to the control's parent
void Invalidate(HWND h, const RECT* rect, bool erase, bool children);
void PaintNow(HWND h);
void PaintOne(HWND h);
// Erases a window's pending background before its WM_PAINT is handled.
void EraseBeforePaint(HWND h);
// Draws an icon image (BITMAPINFOHEADER of twice the height, colours, XOR rows, AND rows) at
// (x, y); false when the bytes do not hold a whole image.
bool DrawIconImage(HDC dc, int x, int y, const uint8_t* image, size_t size);
HWND NewWindow(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
               int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
               LPVOID param, DialogState* dlg);
// Takes the next message (GetMessage when wait, else PeekMessage with remove).
bool FetchMessage(MSG* out, HWND hwnd, UINT first, UINT last, bool remove, bool wait);
constexpr LPARAM kTypedExtra = 0x54595045;  // keys of "type" actions carry their WM_CHAR  // delivers pending paints of the window and its children at once
void ScriptError(const std::string& what);
// An error about one action: names the script line the action came from, when it is known.
void ScriptError(const Action& action, const std::string& what);
void Runaway(const char* what);
void RecordDialog(HWND dialog);
CtlKind ControlKind(const Window& w);
std::string BuiltinClassName(CtlKind k);

// Controls (controls.cpp).
void RegisterBuiltinClasses();
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
// Whether mouse messages over the control go to its parent instead (statics).
bool IsTransparentToMouse(const Window& w);

// Script (input.cpp): performs the next action when it can, answers whether it did.
bool PerformNextAction(bool queueEmpty);
void PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LPARAM extra);
bool DialogActionPending();
bool ActionIsInput(const Action& a);
bool ActionIsDialog(const Action& a);
DWORD Tick(DWORD ms);

// Dialog actions (dialog.cpp).
void PerformDialogAction(const Action& a);
HWND TopDialog();

// Resources (misc.cpp).
bool ResourceData(HINSTANCE instance, LPCSTR type, LPCSTR name, const uint8_t** data,
                  size_t* size);
std::string ResourceName(LPCSTR name);

// Menus (menu.cpp).
MenuObj* Menu(HMENU h);
// The scripted person chooses command a.value from the menu bar of dialog `dlg`.
void ChooseDialogMenu(HWND dlg, const Action& a);
void DestroyAllMenus();

// Templates (dialog.cpp); parse bounded bytes, for the fuzz target too.
struct DialogItemTemplate {
  int x = 0, y = 0, cx = 0, cy = 0;
  int id = 0;
  DWORD style = 0;
  std::string className;
  std::string text;
  int textOrdinal = -1;
  std::vector<uint8_t> extra;
};
struct DialogTemplate {
  DWORD style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string menu;
  int menuOrdinal = -1;
  std::string className;
  std::string caption;
  int pointSize = 0;
  std::string faceName;
  std::vector<DialogItemTemplate> items;
};
bool ParseDialogTemplate(const uint8_t* data, size_t size, DialogTemplate* out,
                         std::string* error);
// Menu templates (menu.cpp).
HMENU MenuFromTemplate(const uint8_t* data, size_t size, std::string* error);

}  // namespace dxwin::detail
