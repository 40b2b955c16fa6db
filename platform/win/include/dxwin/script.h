// The scripted user and the record of what was shown.
//
// One ordered script answers everything that waits for a person. Dialog actions (type, click,
// select, check, drag inside a control) go to the topmost dialog; answers go to message boxes
// and pop-up menus; mouse and key events become messages in the queue. Message loops take the
// next action when their queue is empty; every poll advances the virtual clock. A modal loop
// that finds the script empty behaves as a person pressing Escape (see docs/windows-subset.md).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dxwin/gdi_record.h"
#include "win/types.h"

namespace dxwin {

enum class ActionKind {
  Type,         // type control "text": replaces the control's text, key by key
  Click,        // click control
  Select,       // select control item (0-based), as a person clicking the item
  DoubleClick,  // dblclick control item
  Check,        // check control state: clicks the box until it shows the state
  DragIn,       // drag control x0 y0 x1 y1: press, move, release in the control's client area
  Answer,       // answer ok|cancel|yes|no|abort|retry|ignore (message boxes)
  Menu,         // menu id: the command chosen in a pop-up menu (0: dismissed)
  Press,        // press x y [right|middle] [shift] [ctrl] [alt]
  Move,         // move x y [mods] (also written "drag x y")
  Release,      // release [x y] [mods]
  Key,          // key VK [mods]: down and up
  KeyDown,      // keydown VK: held until keyup
  KeyUp,        // keyup VK
  Wait,         // wait ms: the clock moves on
  File,         // file "path" | file cancel: the answer to a host file dialog (text empty: cancel)
  Pen,          // pen N | pen off: the mouse actions after it are pen events of pressure N (value
                // -1: off); see dxwin/pen.h
};

enum Modifier : unsigned { kShift = 1, kCtrl = 2, kAlt = 4 };
enum class Button { Left, Right, Middle };

struct Action {
  ActionKind kind = ActionKind::Wait;
  int control = 0;   // control id of dialog actions
  int value = 0;     // item, check state, answer id, menu id, key code, milliseconds
  std::string text;  // typed text
  int x = 0, y = 0, x2 = 0, y2 = 0;
  bool hasPoint = false;  // release with a position
  Button button = Button::Left;
  bool doubleClick = false;  // press ... double: the second press of a double click
  unsigned mods = 0;
  // Mouse actions made from dialog actions: positions are this window's client coordinates
  // and its messages go to it (0: the reference window set below).
  HWND window = 0;
  // The line of the script the action came from (0: not from a script text); errors about the
  // action name it.
  int line = 0;
};

// ---- Feeding the script ---------------------------------------------------------------------
void ScriptClear();
void ScriptAdd(const Action& action);
// Appends the actions of a text script, one per line ('#' starts a comment). On a bad line
// nothing is appended and error names the line.
bool ScriptLoad(std::string_view text, std::string* error);
// One line; false with an error for a bad line. A blank or comment line gives true and no
// action (out->kind unchanged, *hasAction false).
bool ParseScriptLine(std::string_view line, Action* out, bool* hasAction, std::string* error);
std::string DescribeAction(const Action& action);
size_t ScriptRemaining();
// Takes the first queued message of that kind out of the queue, touching nothing else (no
// script action, no clock); false when none is queued.
bool RemoveQueuedMessage(UINT message);
// The actions still waiting, next first.
std::vector<Action> ScriptPending();
// Moves the scripted hand by (dx, dy) pixels: the cursor and the positions of the mouse
// actions still queued, as a person's hand follows a point of a document that scrolls.
void MoveHand(int dx, int dy);
// The answer a person gives a file dialog: true with the path when the next action is a `file`
// line naming one; false for `file cancel` and when the script holds something else or nothing
// (a person pressing Escape; another action next is also noted as a script error).
bool TakeFileAnswer(const std::string& what, std::string* path);

// Mouse positions of the script are client coordinates of this window (0: the screen).
void SetMouseReferenceWindow(HWND window);

// For loops that poll the mouse without taking messages (the host's tracking services): when
// the next action is a mouse, key or wait action, performs it and answers true. Under capture
// with an empty script the held button is released at the last position, as a modal loop would.
bool PollInput();
// For work that asks now and then whether the user wants it stopped: when the next action is
// a press of key `vk` (key or keydown), performs it and answers true; otherwise leaves the
// script alone.
bool PollKey(int vk);

DWORD VirtualClock();
void AdvanceClock(DWORD ms);

// ---- What was shown -------------------------------------------------------------------------
struct ControlRecord {
  int id = 0;
  std::string className;
  std::string text;
  DWORD style = 0;
  bool enabled = true;
  bool visible = true;
  int check = 0;  // buttons
  std::vector<std::string> items;  // list and combo boxes
  int selection = -1;
  RECT rect{};  // the control's place in the dialog's client area, in pixels
};

struct DialogRecord {
  std::string caption;
  std::string templateName;  // the name the template was asked for by, or "#id"
  int templateId = 0;        // 0 when asked for by name or given in memory
  std::string className;
  RECT rect{};  // screen
  bool modal = true;
  int result = 0;
  std::vector<ControlRecord> controls;
  Picture picture;  // the dialog as it was on the screen when it closed
};

struct MessageBoxRecord {
  HWND owner = 0;
  std::string caption;
  std::string text;
  UINT type = 0;
  std::vector<int> buttons;
  int answer = 0;
};

struct MenuRecord {
  std::vector<std::string> items;  // "text=id", "-" for separators, "text>" for pop-ups
  UINT chosen = 0;                 // 0: dismissed
};

struct FlashRecord {
  HWND window = 0;
  BOOL invert = FALSE;
};

struct HelpRecord {
  std::string file;
  UINT command = 0;
  DWORD data = 0;
};

// The record keeps what a dump and a test look at, not the life of the process: each list holds
// its most recent kShownKept entries, and only the last kPicturesKept dialogs keep their picture
// (older records keep their controls). The totals count everything ever recorded.
constexpr size_t kShownKept = 256;
constexpr size_t kPicturesKept = 16;

struct ShownRecord {
  std::vector<DialogRecord> dialogs;
  std::vector<MessageBoxRecord> messageBoxes;
  std::vector<UINT> beeps;
  std::vector<FlashRecord> flashes;  // every FlashWindow
  std::vector<HelpRecord> help;
  std::vector<MenuRecord> menus;
  std::vector<HCURSOR> cursors;  // every SetCursor
  std::vector<std::string> scriptErrors;  // actions that did not fit what was on the screen
  size_t dialogsTotal = 0;
  size_t scriptErrorsTotal = 0;
};

const ShownRecord& Shown();
void ClearShown();
// How many items a list box or combo box takes before it answers LB_ERRSPACE (CB_ERRSPACE):
// 32767, as on Windows, unless a test lowers it (0 restores it).
void SetListBoxCapacity(size_t items);
// A dialog as text: caption, template, result, then one line per control.
std::string DialogText(const DialogRecord& dialog);
bool WriteDialogPng(const DialogRecord& dialog, const std::string& path, std::string* error);

// Size and hot spot of a cursor (system cursors are 32 x 32).
bool CursorInfo(HCURSOR cursor, int* width, int* height, POINT* hotSpot);

// A window of "another application" at a screen rectangle, filled with one colour; it stays on
// top of the windows made before it.
HWND PlaceForeignWindow(const RECT& screen, COLORREF fill);

// Called (with a description) when a loop polls on and on with nothing left to give it; the
// default prints the description and aborts, so a runaway loop fails its test.
void SetRunawayHandler(void (*handler)(const char* what));

// How many hooks are installed (SetWindowsHook, SetWindowsHookEx) and not yet removed.
size_t InstalledHookCount();

// Fresh state for the next test: windows, queue, hooks, timers, capture, focus, clipboard,
// script, records and clock. Classes registered by modules stay registered.
void ResetUser();

}  // namespace dxwin
