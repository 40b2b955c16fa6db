// USER: windows, messages, dialogs and controls, input, menus, message boxes, cursors and the
// clipboard, as the modules call them.
//
// Message packing is the 16-bit one: WM_COMMAND carries the control id in wParam and the control
// window (low word) and notification code (high word) in lParam; WM_HSCROLL/WM_VSCROLL carry the
// code in wParam and the position (low word) and scroll bar (high word) in lParam.
// Window words that hold a procedure (GWL_WNDPROC, DWL_DLGPROC) are pointer-sized: GetWindowLong
// and SetWindowLong take and return LONG_PTR so subclassing keeps the full native address.
#pragma once

#include "win/types.h"
#include "win/kernel.h"

// LONG is int32_t here, so a window word that may hold an address needs this wider type. Storing
// one in a LONG on the way drops the upper 32 bits of the pointer.
typedef intptr_t LONG_PTR;
// In C++ the empty parentheses mean "takes no arguments", so a callback with parameters has to be
// cast to this type and cast back to its real type before it is called.
typedef LONG_PTR (*DXWIN_ENUMPROC)();

// ---- Messages -------------------------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
// The low word of lParam is the control's window and wParam the DC. A static control with handle
// 0x0123 therefore arrives as lParam 0x00060123, and HIWORD gives 6, CTLCOLOR_STATIC.
#define WM_CTLCOLOR 0x0019
// WM_CTLCOLOR's kind, the high word of lParam.
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6
// The low word of lParam is a hit-test code and the high word the mouse message that caused it.
// The hit-test code can be negative, so widen it through int16_t before comparing.
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
// lParam is the address of the matching record declared below (DRAWITEMSTRUCT, MEASUREITEMSTRUCT,
// DELETEITEMSTRUCT). It must stay an LPARAM, since a LONG or DWORD would cut the address.
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_COMPAREITEM 0x0039
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_GETDLGCODE 0x0087
// The non-client mouse messages are the client ones less 0x0160: 0x0201 - 0x0160 = 0x00A1,
// WM_NCLBUTTONDOWN. Their order matches as well, so one can be computed from the other.
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
// The FIRST and LAST names are inclusive bounds for the first and last arguments of GetMessage and
// PeekMessage. WM_KEYFIRST equals WM_KEYDOWN, so a switch cannot have a case for both.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSDEADCHAR 0x0107
#define WM_KEYLAST 0x0108
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_MENUCHAR 0x0120
#define WM_ENTERIDLE 0x0121
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
// Three buttons follow with three messages apiece. (msg - WM_LBUTTONDOWN) / 3 gives the button and
// % 3 gives down, up or double click: WM_RBUTTONUP is 0x0205, offset 4, so button 1 and action 1.
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSELAST 0x0209
#define WM_PARENTNOTIFY 0x0210
#define WM_MDIACTIVATE 0x0222
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_RENDERFORMAT 0x0305
#define WM_RENDERALLFORMATS 0x0306
#define WM_DESTROYCLIPBOARD 0x0307
// Numbers from here up mean something only together with the class of the receiving window. 0x0400
// is DM_GETDEFID to a dialog, BM_GETCHECK to a button, EM_GETSEL to an edit control, STM_SETICON
// to a static and CB_GETEDITSEL to a combo box, so check what a handle is before sending one of
// these.
#define WM_USER 0x0400

// Key and button states in mouse-message wParam.
#define MK_LBUTTON 0x0001
// These are independent bits: a left-button drag with Shift held has 0x0001 | 0x0004 = 0x0005.
// Test with &, because == fails as soon as a second key or button is down.
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// Hit-test results.
#define HTERROR (-2)
// Negative results need care once packed into a message word: LOWORD(-1) is 65535, which does not
// equal HTTRANSPARENT until it is cast to int16_t.
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2

// ---- Virtual keys ---------------------------------------------------------------------------
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
// VK_MENU is the Alt key.
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
// The keypad digits run on from here without names of their own: 7 is VK_NUMPAD0 + 7 = 0x67, and 9
// is 0x69, just below VK_MULTIPLY.
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
// The function keys are consecutive, so key n is VK_F1 + n - 1; F10 is 0x70 + 9 = 0x79.
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91

// ---- Window styles --------------------------------------------------------------------------
#define WS_OVERLAPPED 0x00000000L
// With a 64-bit long this constant is positive, but the same bit in a LONG, such as CREATESTRUCT's
// style, makes the value negative. Testing with & works on both; an == between the two needs the
// LONG cast to DWORD first.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// This is WS_BORDER and WS_DLGFRAME together, so a plain & is also nonzero for a window with just
// a border. A caption is there when (style & WS_CAPTION) == WS_CAPTION.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// The two box styles share their bits with WS_GROUP and WS_TABSTOP. On a control in a dialog the
// bits steer keyboard movement, on a framed top-level window they ask for the boxes, so look at
// the kind of window before reading them.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD
// Extended styles live in a word of their own, given to CreateWindowEx and read with GWL_EXSTYLE.
// Mixed into the ordinary style word they would be taken for class-specific bits: 0x00000001 is
// BS_DEFPUSHBUTTON on a button.
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
// The int16_t cast turns 0x8000 into -32768 and the outer cast widens that, so the constant equals
// a 16-bit coordinate field holding the same bits. Without the inner cast it would be +32768 and
// not match.
#define CW_USEDEFAULT ((int)(int16_t)0x8000)

// Class styles.
#define CS_VREDRAW 0x0001
// Class styles go into WNDCLASS.style and are unrelated to the WS_ bits given when a window is
// created.
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

// Window words.
#define GWL_WNDPROC (-4)
// Negative indexes name the system's own fields; indexes from 0 up address the extra bytes asked
// for with cbWndExtra. GWL_ goes with GetWindowLong and GWW_ with GetWindowWord.
#define GWW_HINSTANCE (-6)
#define GWW_HWNDPARENT (-8)
// Read through GetWindowWord the id comes back as a WORD, so a control made with id -1 reads as
// 65535.
#define GWW_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
// Pass these three as they stand. A native procedure pointer takes 8 bytes while DWL_DLGPROC and
// DWL_USER are 4 apart, so they are not byte offsets to copy memory with.
#define DWL_MSGRESULT 0
#define DWL_DLGPROC 4
#define DWL_USER 8
// A module's own dialog class adds this to cbWndExtra and keeps its private words from index 30
// up, clear of the dialog manager's.
#define DLGWINDOWEXTRA 30
#define GCW_HBRBACKGROUND (-10)
#define GCW_HCURSOR (-12)
#define GCW_HICON (-14)
#define GCL_WNDPROC (-24)

// ShowWindow.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9

// SetWindowPos.
#define SWP_NOSIZE 0x0001
// The NO flags switch arguments off: with SWP_NOSIZE | SWP_NOMOVE (0x0003) the four numbers are
// ignored and SetWindowPos changes just the stacking order.
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
// These stand in for a window in SetWindowPos's insertAfter. HWND is unsigned 16-bit, so
// HWND_TOPMOST is 65535 and does not compare equal to a plain -1.
#define HWND_TOPMOST ((HWND)0xFFFF)
#define HWND_NOTOPMOST ((HWND)0xFFFE)

// GetWindow.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
// To walk a window's children, start with GW_CHILD and repeat GW_HWNDNEXT until it gives 0. If the
// loop destroys windows, fetch the next one first, since a destroyed handle can no longer lead to
// its neighbour.
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

// RedrawWindow.
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200

// ---- Dialogs --------------------------------------------------------------------------------
#define DS_ABSALIGN 0x01L
// The low 16 bits of a style belong to the window's class, so one bit has several readings: 0x80
// is DS_MODALFRAME on a dialog, SS_NOPREFIX on a static and ES_AUTOHSCROLL on an edit control.
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
// DM_GETDEFID answers with this mark in the high word and the button's id in the low word; IDOK
// gives 0x534B0001. Check HIWORD first, as an answer of 0 means there is no default button.
#define DC_HASDEFID 0x534B
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
// The same bit as DLGC_WANTALLKEYS under a second name, so the two cannot be told apart in an
// answer.
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// These serve both as control ids in dialogs and as MessageBox's answers. None is 0, which leaves
// 0 free to mean that no button was chosen.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Owner-draw.
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
// itemAction (ODA_) says why the drawing is asked for and itemState (ODS_) how the item should
// look. Both are bit sets with overlapping numbers, so 0x0001 is ODA_DRAWENTIRE in one and
// ODS_SELECTED in the other.
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010

// ---- Buttons --------------------------------------------------------------------------------
#define BS_PUSHBUTTON 0x00L
// The low four bits hold a number, not flags: mask with 0x0F and compare. Testing & BS_CHECKBOX
// would also hit BS_AUTOCHECKBOX (3), BS_AUTO3STATE (6) and BS_GROUPBOX (7). BS_LEFTTEXT is a true
// flag on top.
#define BS_DEFPUSHBUTTON 0x01L
#define BS_CHECKBOX 0x02L
#define BS_AUTOCHECKBOX 0x03L
#define BS_RADIOBUTTON 0x04L
#define BS_3STATE 0x05L
#define BS_AUTO3STATE 0x06L
#define BS_GROUPBOX 0x07L
#define BS_USERBUTTON 0x08L
#define BS_AUTORADIOBUTTON 0x09L
#define BS_OWNERDRAW 0x0BL
#define BS_LEFTTEXT 0x20L
#define BM_GETCHECK (WM_USER + 0)
#define BM_SETCHECK (WM_USER + 1)
#define BM_GETSTATE (WM_USER + 2)
#define BM_SETSTATE (WM_USER + 3)
#define BM_SETSTYLE (WM_USER + 4)
#define BM_CLICK (WM_USER + 5)
// A click leaves the high word of WM_COMMAND's lParam at 0, just as a menu choice does. The low
// word tells them apart: it holds the button's window for a click and 0 for a menu.
#define BN_CLICKED 0
#define BN_PAINT 1
#define BN_HILITE 2
#define BN_UNHILITE 3
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define BST_INDETERMINATE 2

// ---- Edit controls --------------------------------------------------------------------------
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_OEMCONVERT 0x0400L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define EM_GETSEL (WM_USER + 0)
// The range travels in lParam as MAKELPARAM(start, end), and wParam holds the scroll choice.
// MAKELPARAM(0, -1) selects the whole text. EM_GETSEL answers in the same packing, start low and
// end high.
#define EM_SETSEL (WM_USER + 1)
#define EM_GETRECT (WM_USER + 2)
#define EM_SETRECT (WM_USER + 3)
#define EM_SCROLL (WM_USER + 5)
#define EM_LINESCROLL (WM_USER + 6)
#define EM_GETMODIFY (WM_USER + 8)
#define EM_SETMODIFY (WM_USER + 9)
#define EM_GETLINECOUNT (WM_USER + 10)
#define EM_LINEINDEX (WM_USER + 11)
#define EM_LINELENGTH (WM_USER + 17)
#define EM_REPLACESEL (WM_USER + 18)
// Before sending, the caller stores the buffer's size in its first WORD. The copied line has no
// terminating zero, so the caller adds one at the count that is returned.
#define EM_GETLINE (WM_USER + 20)
#define EM_LIMITTEXT (WM_USER + 21)
#define EM_CANUNDO (WM_USER + 22)
#define EM_UNDO (WM_USER + 23)
#define EM_LINEFROMCHAR (WM_USER + 25)
#define EM_SETPASSWORDCHAR (WM_USER + 28)
#define EM_EMPTYUNDOBUFFER (WM_USER + 29)
#define EM_SETREADONLY (WM_USER + 31)
// Edit codes start at 0x0100, but the small codes of other classes collide: 1 is BN_PAINT,
// LBN_SELCHANGE and CBN_SELCHANGE. Decide on the control id before looking at the code.
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501

// ---- Statics --------------------------------------------------------------------------------
#define SS_LEFT 0x00L
// The kind of static is a number in the low bits, so compare it after masking: SS_ICON (3)
// contains the bits of both SS_CENTER and SS_RIGHT. SS_NOPREFIX is a separate flag that keeps '&'
// as a plain character.
#define SS_CENTER 0x01L
#define SS_RIGHT 0x02L
#define SS_ICON 0x03L
#define SS_BLACKRECT 0x04L
#define SS_GRAYRECT 0x05L
#define SS_WHITERECT 0x06L
#define SS_BLACKFRAME 0x07L
#define SS_GRAYFRAME 0x08L
#define SS_WHITEFRAME 0x09L
#define SS_USERITEM 0x0AL
#define SS_SIMPLE 0x0BL
#define SS_LEFTNOWORDWRAP 0x0CL
#define SS_NOPREFIX 0x80L
#define STM_SETICON (WM_USER + 0)
#define STM_GETICON (WM_USER + 1)

// ---- List boxes -----------------------------------------------------------------------------
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOREDRAW 0x0004L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_OWNERDRAWFIXED 0x0010L
#define LBS_OWNERDRAWVARIABLE 0x0020L
// For an owner-drawn list this decides what LB_ADDSTRING's lParam means: with it a string to keep,
// without it a plain value stored as the item's data.
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_MULTICOLUMN 0x0200L
#define LBS_WANTKEYBOARDINPUT 0x0400L
#define LBS_EXTENDEDSEL 0x0800L
#define LBS_DISABLENOSCROLL 0x1000L
// Two list box styles and two window styles in one word, 0x00A00003. LBS_SORT is among them, so a
// new string may land anywhere; use the index LB_ADDSTRING answers, not the count.
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)
#define LB_OKAY 0
// Errors are negative, so keep the answer in a signed type. With LB_GETITEMDATA an item whose
// stored value is -1 looks the same as this error.
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LB_ADDSTRING (WM_USER + 1)
#define LB_INSERTSTRING (WM_USER + 2)
#define LB_DELETESTRING (WM_USER + 3)
#define LB_RESETCONTENT (WM_USER + 5)
#define LB_SETSEL (WM_USER + 6)
#define LB_SETCURSEL (WM_USER + 7)
#define LB_GETSEL (WM_USER + 8)
#define LB_GETCURSEL (WM_USER + 9)
#define LB_GETTEXT (WM_USER + 10)
#define LB_GETTEXTLEN (WM_USER + 11)
#define LB_GETCOUNT (WM_USER + 12)
#define LB_SELECTSTRING (WM_USER + 13)
#define LB_GETTOPINDEX (WM_USER + 15)
#define LB_FINDSTRING (WM_USER + 16)
#define LB_GETSELCOUNT (WM_USER + 17)
#define LB_GETSELITEMS (WM_USER + 18)
#define LB_SETTOPINDEX (WM_USER + 24)
#define LB_GETITEMRECT (WM_USER + 25)
#define LB_GETITEMDATA (WM_USER + 26)
#define LB_SETITEMDATA (WM_USER + 27)
#define LB_SETCARETINDEX (WM_USER + 31)
#define LB_GETCARETINDEX (WM_USER + 32)
#define LB_SETITEMHEIGHT (WM_USER + 33)
#define LB_GETITEMHEIGHT (WM_USER + 34)
#define LB_FINDSTRINGEXACT (WM_USER + 35)
// The code arrives in the high word of lParam, where -2 reads as 65534. Cast HIWORD to int16_t
// before comparing it with this or with CBN_ERRSPACE.
#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// ---- Combo boxes ----------------------------------------------------------------------------
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
// The three kinds are the numbers 1 to 3, and this one has the bits of both others. Compare (style
// & 3) with the wanted kind.
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_OWNERDRAWFIXED 0x0010L
#define CBS_OWNERDRAWVARIABLE 0x0020L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_OEMCONVERT 0x0080L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CBS_NOINTEGRALHEIGHT 0x0400L
#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
#define CB_GETEDITSEL (WM_USER + 0)
#define CB_LIMITTEXT (WM_USER + 1)
#define CB_SETEDITSEL (WM_USER + 2)
// Combo and list box messages are numbered differently although the names run in parallel.
// CB_ADDSTRING is 0x0403, which a list box takes as LB_DELETESTRING, so do not swap the prefixes.
#define CB_ADDSTRING (WM_USER + 3)
#define CB_DELETESTRING (WM_USER + 4)
#define CB_GETCOUNT (WM_USER + 6)
#define CB_GETCURSEL (WM_USER + 7)
#define CB_GETLBTEXT (WM_USER + 8)
#define CB_GETLBTEXTLEN (WM_USER + 9)
#define CB_INSERTSTRING (WM_USER + 10)
#define CB_RESETCONTENT (WM_USER + 11)
#define CB_FINDSTRING (WM_USER + 12)
#define CB_SELECTSTRING (WM_USER + 13)
#define CB_SETCURSEL (WM_USER + 14)
#define CB_SHOWDROPDOWN (WM_USER + 15)
#define CB_GETITEMDATA (WM_USER + 16)
#define CB_SETITEMDATA (WM_USER + 17)
#define CB_GETDROPPEDCONTROLRECT (WM_USER + 18)
#define CB_SETITEMHEIGHT (WM_USER + 19)
#define CB_GETITEMHEIGHT (WM_USER + 20)
#define CB_GETDROPPEDSTATE (WM_USER + 23)
#define CB_FINDSTRINGEXACT (WM_USER + 24)
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// ---- Scroll bars ----------------------------------------------------------------------------
#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L
// This is the bar argument of the scroll functions. SB_HORZ and SB_VERT mean the window's own
// bars; SB_CTL means that the handle passed is itself a scroll bar control.
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
#define SB_LINEUP 0
// Vertical and horizontal names share values, so one handler can serve WM_VSCROLL and WM_HSCROLL,
// but a switch may list just one name of such a pair.
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
// With this code and SB_THUMBTRACK the low word of lParam is the position. In a range that goes
// below zero, read it through int16_t: -10 arrives as 65526.
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

// ---- Message retrieval and hooks ------------------------------------------------------------
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// The lowest hook type is -1, so a table indexed by type needs an offset of one, and a type must
// not be kept in an unsigned variable.
#define WH_MSGFILTER (-1)
#define WH_JOURNALRECORD 0
#define WH_JOURNALPLAYBACK 1
#define WH_KEYBOARD 2
#define WH_GETMESSAGE 3
#define WH_CALLWNDPROC 4
#define WH_CBT 5
#define WH_SYSMSGFILTER 6
#define WH_MOUSE 7
// A hook called with a negative code should pass the call on through CallNextHookEx or DefHookProc
// without acting on it. HC_ACTION and MSGF_DIALOGBOX are both 0, so the hook's type decides how a
// code is read.
#define HC_ACTION 0
#define HC_GETNEXT 1
#define HC_SKIP 2
#define HC_NOREM 3
#define MSGF_DIALOGBOX 0
#define MSGF_MESSAGEBOX 1
#define MSGF_MENU 2
#define MSGF_MOVE 3
#define MSGF_SIZE 4
#define MSGF_SCROLLBAR 5
#define MSGF_NEXTWINDOW 6

// ---- Message boxes --------------------------------------------------------------------------
#define MB_OK 0x0000
// The type is several small numbers packed in one word, taken apart with the masks below. MB_YESNO
// | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x0124; & MB_TYPEMASK gives 4 and & MB_ICONMASK gives 0x20.
// Compare after masking, since MB_ICONEXCLAMATION has the bits of both MB_ICONHAND and
// MB_ICONQUESTION.
#define MB_OKCANCEL 0x0001
#define MB_ABORTRETRYIGNORE 0x0002
#define MB_YESNOCANCEL 0x0003
#define MB_YESNO 0x0004
#define MB_RETRYCANCEL 0x0005
#define MB_TYPEMASK 0x000F
#define MB_ICONHAND 0x0010
#define MB_ICONQUESTION 0x0020
#define MB_ICONEXCLAMATION 0x0030
#define MB_ICONASTERISK 0x0040
#define MB_ICONMASK 0x00F0
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_DEFBUTTON3 0x0200
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_TASKMODAL 0x2000
#define MB_NOFOCUS 0x8000

// ---- Menus ----------------------------------------------------------------------------------
#define MF_INSERT 0x0000
// Several menu bits have two or three readings, chosen by where they are used: 0x0080 is
// MF_CHANGE, MF_HILITE and, in a menu template, MF_END; 0x0100 is MF_APPEND and MF_OWNERDRAW;
// 0x0200 is MF_DELETE and MF_USECHECKBITMAPS.
#define MF_CHANGE 0x0080
#define MF_APPEND 0x0100
#define MF_DELETE 0x0200
#define MF_REMOVE 0x1000
#define MF_BYCOMMAND 0x0000
// MF_BYCOMMAND is 0, so leaving this flag out makes a position be taken for a command id.
// Positions count from 0.
#define MF_BYPOSITION 0x0400
#define MF_SEPARATOR 0x0800
// Zero cannot be tested with &. An item is enabled when neither MF_GRAYED nor MF_DISABLED is set.
#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_UNCHECKED 0x0000
#define MF_CHECKED 0x0008
#define MF_USECHECKBITMAPS 0x0200
#define MF_STRING 0x0000
#define MF_BITMAP 0x0004
#define MF_OWNERDRAW 0x0100
#define MF_POPUP 0x0010
#define MF_MENUBARBREAK 0x0020
#define MF_MENUBREAK 0x0040
#define MF_UNHILITE 0x0000
#define MF_HILITE 0x0080
#define MF_SYSMENU 0x2000
#define MF_HELP 0x4000
#define MF_MOUSESELECT 0x8000
#define MF_END 0x0080
#define TPM_LEFTBUTTON 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_LEFTALIGN 0x0000
#define TPM_CENTERALIGN 0x0004
#define TPM_RIGHTALIGN 0x0008

// ---- Cursors, icons, system values ----------------------------------------------------------
#define IDC_ARROW MAKEINTRESOURCE(32512)
// These are numbers dressed as string pointers: load them with instance 0 and do not read through
// them. IS_INTRESOURCE recognises them, as 32513 fits in 16 bits.
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZE MAKEINTRESOURCE(32640)
#define IDC_ICON MAKEINTRESOURCE(32641)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
// The IDI_ numbers repeat IDC_ ones (32512 is also IDC_ARROW), so LoadIcon or LoadCursor decides
// which picture is meant.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_MOUSEPRESENT 19
#define SM_SWAPBUTTON 23
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37

// These are indexes for GetSysColor, not colours. Where Windows lets one replace a background
// brush in WNDCLASS, 1 is added so that index 0 differs from "no brush": COLOR_WINDOW + 1 is 6.
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20

// DrawText.
#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_EXPANDTABS 0x0040
#define DT_NOCLIP 0x0100
// Measures without drawing and writes the needed size back into the rectangle, which is why
// DrawText takes a writable LPRECT.
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800

// WinHelp.
#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_INDEX 0x0003
#define HELP_CONTENTS 0x0003
#define HELP_HELPONHELP 0x0004
#define HELP_SETINDEX 0x0005
#define HELP_CONTEXTPOPUP 0x0008
#define HELP_KEY 0x0101
#define HELP_PARTIALKEY 0x0105

// Clipboard formats.
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_SYLK 4
#define CF_DIF 5
#define CF_TIFF 6
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_PALETTE 9
#define CF_OWNERDISPLAY 0x0080
#define CF_DSPTEXT 0x0081
#define CF_PRIVATEFIRST 0x0200
#define CF_GDIOBJFIRST 0x0300

// Resource types USER reads come with the kernel's FindResource.

// ---- Records --------------------------------------------------------------------------------
struct WNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  // Bytes kept per window, reached with indexes from 0 up. A module that stores a native pointer
  // there has to allow 8 bytes for it.
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};
typedef WNDCLASS* LPWNDCLASS;

// The fields run in the reverse order of CreateWindowEx's arguments, so cy comes before cx and y
// before x. Fill or read them by name, as a positional initialiser would easily swap them.
struct CREATESTRUCT {
  // The last argument of CreateWindow, handed on untouched; WM_CREATE's lParam points to this
  // record, so the window procedure can pick up its own data here.
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};
typedef CREATESTRUCT* LPCREATESTRUCT;

// Filled by BeginPaint and given back to EndPaint, so the same record must live through the whole
// painting.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[16];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

// Item data is pointer-sized: owner-drawn lists often keep a pointer per item.
struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  // The handler writes its answer into this field; the other fields tell it which item is being
  // measured.
  UINT itemHeight;
  LPARAM itemData;
};
typedef MEASUREITEMSTRUCT* LPMEASUREITEMSTRUCT;

// WM_DELETEITEM: an item of an owner-drawn list is going (sent before it is removed).
struct DELETEITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  HWND hwndItem;
  LPARAM itemData;
};
typedef DELETEITEMSTRUCT* LPDELETEITEMSTRUCT;

struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  // An empty list can still ask for its focus to be drawn, with -1 here. The field is unsigned, so
  // that reads as a huge number; check for it before using the value as an index.
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  LPARAM itemData;
};
typedef DRAWITEMSTRUCT* LPDRAWITEMSTRUCT;

// What a WH_CALLWNDPROC hook receives through lParam (the 16-bit field order).
struct CWPSTRUCT {
  LPARAM lParam;
  WPARAM wParam;
  UINT message;
  HWND hwnd;
};

#ifdef __cplusplus
extern "C" {
#endif

// ---- Classes and windows --------------------------------------------------------------------
BOOL RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(LPCSTR className, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, WNDCLASS* out);
int GetClassName(HWND hwnd, LPSTR buffer, int size);
// For a WS_CHILD window the menu argument carries the control id. HMENU is 16 bits wide, so larger
// ids are cut.
HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetDesktopWindow(void);
HWND GetActiveWindow(void);
HWND SetActiveWindow(HWND hwnd);
HWND GetFocus(void);
HWND SetFocus(HWND hwnd);
HWND GetCapture(void);
HWND SetCapture(HWND hwnd);
void ReleaseCapture(void);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL ShowWindow(HWND hwnd, int cmd);
void MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL BringWindowToTop(HWND hwnd);
// Screen coordinates, whereas GetClientRect gives the client area with its top left corner at 0,
// 0. Convert before mixing the two.
void GetWindowRect(HWND hwnd, LPRECT rect);
void GetClientRect(HWND hwnd, LPRECT rect);
void ScreenToClient(HWND hwnd, LPPOINT point);
void ClientToScreen(HWND hwnd, LPPOINT point);
// The count is in points. A RECT is two POINTs in size (8 and 4 bytes), so a rectangle is
// converted by casting its address to LPPOINT and passing 2.
void MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
HWND WindowFromPoint(POINT point);
HWND ChildWindowFromPoint(HWND parent, POINT point);
LONG_PTR GetWindowLong(HWND hwnd, int index);
// Answers the previous value. When subclassing, keep that procedure and forward unhandled messages
// to it with CallWindowProc, then put it back before the code of the new one is unloaded.
LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value);
WORD GetWindowWord(HWND hwnd, int index);
WORD SetWindowWord(HWND hwnd, int index, WORD value);
LONG_PTR GetClassLong(HWND hwnd, int index);
WORD GetClassWord(HWND hwnd, int index);
// The size includes the terminating zero, so a buffer for the full text needs GetWindowTextLength
// + 1 bytes.
int GetWindowText(HWND hwnd, LPSTR buffer, int size);
int GetWindowTextLength(HWND hwnd);
void SetWindowText(HWND hwnd, LPCSTR text);
HTASK GetWindowTask(HWND hwnd);
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
void DrawMenuBar(HWND hwnd);

// ---- Messages -------------------------------------------------------------------------------
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled, so memory that lParam points to must outlive the call; a
// local buffer is fit for SendMessage alone.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Answers 0 for WM_QUIT, which PostQuitMessage causes, and so ends the usual while loop.
// PeekMessage's result says instead whether a message was there, so a loop on it must look for
// WM_QUIT itself.
BOOL GetMessage(LPMSG msg, HWND hwnd, UINT first, UINT last);
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT flags);
// Belongs before DispatchMessage in the loop: it makes WM_CHAR out of WM_KEYDOWN, and without it
// text input gets no characters.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
void WaitMessage(void);
BOOL InSendMessage(void);
DWORD GetMessageTime(void);
// Packs x in the low word and y in the high word. Cast both to int16_t, as screen positions can be
// negative.
DWORD GetMessagePos(void);
LPARAM GetMessageExtraInfo(void);
BOOL GetInputState(void);

// ---- Installable drivers ---------------------------------------------------------------------
// A driver here is a library with an exported "DriverProc" (id, driver, message, lParam1,
// lParam2); the driver handle is the library's module handle. 0 when it has no such export.
typedef LRESULT (*DRIVERPROC)(DWORD id, HANDLE driver, UINT msg, LPARAM lParam1, LPARAM lParam2);
LRESULT SendDriverMessage(HANDLE driver, UINT msg, LPARAM lParam1, LPARAM lParam2);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance);
void FreeProcInstance(FARPROC proc);

// ---- Painting -------------------------------------------------------------------------------
void InvalidateRect(HWND hwnd, LPCRECT rect, BOOL erase);
void ValidateRect(HWND hwnd, LPCRECT rect);
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
void UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, LPCRECT rect, HRGN region, UINT flags);
// Call it in answer to WM_PAINT and pair it with EndPaint. It also marks the update area as
// painted; a handler that skips it and does not validate would keep getting WM_PAINT.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
void EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
int DrawText(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format);
void DrawFocusRect(HDC hdc, LPCRECT rect);
DWORD GetSysColor(int index);
int GetSystemMetrics(int index);

// ---- Timers ---------------------------------------------------------------------------------
UINT SetTimer(HWND hwnd, UINT id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT id);
// Milliseconds in 32 bits, wrapping after about 49.7 days. Compare by unsigned subtraction: from
// 0xFFFFFFF0 to 0x00000010 gives 0x20, 32 ms, while a direct < would go wrong.
DWORD GetTickCount(void);
DWORD GetCurrentTime(void);

// ---- Hooks ----------------------------------------------------------------------------------
// SetWindowsHook answers the new hook's handle (a 32-bit id, like SetWindowsHookEx), which
// DefHookProc takes to find the next hook in the chain.
HHOOK SetWindowsHook(int type, HOOKPROC proc);
BOOL UnhookWindowsHook(int type, HOOKPROC proc);
LRESULT DefHookProc(int code, WPARAM wParam, LPARAM lParam, HHOOK* hook);
HHOOK SetWindowsHookEx(int type, HOOKPROC proc, HINSTANCE instance, HTASK task);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
BOOL CallMsgFilter(LPMSG msg, int code);

// ---- Input ----------------------------------------------------------------------------------
void GetCursorPos(LPPOINT point);
void SetCursorPos(int x, int y);
// The "down now" state is bit 0x8000 of a 16-bit result, but the type here is int. Mask with
// 0x8000 rather than testing for a negative number.
int GetAsyncKeyState(int vk);
int GetKeyState(int vk);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor(void);
int ShowCursor(BOOL show);
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
BOOL DestroyCursor(HCURSOR cursor);
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
BOOL DestroyIcon(HICON icon);
// With no instance: the system's bitmaps; of them only the arrows below are drawn.
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name);
#define OBM_LFARROWD 32740
#define OBM_RGARROWD 32741
#define OBM_DNARROWD 32742
#define OBM_UPARROWD 32743
#define OBM_LFARROW 32750
#define OBM_RGARROW 32751
#define OBM_DNARROW 32752
#define OBM_UPARROW 32753
void MessageBeep(UINT type);
// Recorded (dxwin::Shown().flashes); answers whether the window was shown active before.
BOOL FlashWindow(HWND window, BOOL invert);
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, DWORD data);

// ---- Dialogs --------------------------------------------------------------------------------
// The Indirect forms take the template bytes (the 16-bit binary dialog template).
int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc);
// param arrives as WM_INITDIALOG's lParam, which lets a caller hand its data to the dialog
// procedure without a global variable.
int DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                   LPARAM param);
int DialogBoxIndirect(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc);
int DialogBoxIndirectParam(HINSTANCE instance, const void* dialogTemplate, HWND owner,
                           DLGPROC proc, LPARAM param);
// Returns while the dialog stays open, so the caller's message loop has to offer messages to
// IsDialogMessage for Tab and the arrow keys to work. End such a dialog with DestroyWindow;
// EndDialog is for the modal forms.
HWND CreateDialog(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc);
HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                       LPARAM param);
HWND CreateDialogIndirect(HINSTANCE instance, const void* dialogTemplate, HWND owner,
                          DLGPROC proc);
HWND CreateDialogIndirectParam(HINSTANCE instance, const void* dialogTemplate, HWND owner,
                               DLGPROC proc, LPARAM param);
void EndDialog(HWND dialog, int result);
LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL IsDialogMessage(HWND dialog, LPMSG msg);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
void SetDlgItemText(HWND dialog, int id, LPCSTR text);
int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size);
void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// 0 is both a valid number and the failure answer; translated tells them apart. With isSigned the
// UINT carries a negative number, so cast the result to int.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
void CheckDlgButton(HWND dialog, int id, UINT check);
void CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
UINT IsDlgButtonChecked(HWND dialog, int id);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// Horizontal dialog units are quarters of the base width and vertical ones eighths of the base
// height. With a base of 8 by 16, a right edge of 40 becomes 80 and a bottom of 14 becomes 28.
void MapDialogRect(HWND dialog, LPRECT rect);
DWORD GetDialogBaseUnits(void);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
void SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
void GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos);

// ---- Menus ----------------------------------------------------------------------------------
HMENU CreateMenu(void);
HMENU CreatePopupMenu(void);
BOOL DestroyMenu(HMENU menu);
// With MF_POPUP the id argument is the submenu's handle instead of a command id.
BOOL AppendMenu(HMENU menu, UINT flags, UINT id, LPCSTR text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT id, LPCSTR text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT id, LPCSTR text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// Detaches a submenu but leaves it alive for reuse, so the caller still has to destroy it;
// DeleteMenu destroys it along with the item.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
BOOL CheckMenuItem(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
HMENU GetSubMenu(HMENU menu, int position);
HMENU LoadMenu(HINSTANCE instance, LPCSTR name);
HMENU LoadMenuIndirect(const void* menuTemplate);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    LPCRECT exclude);

// ---- Clipboard ------------------------------------------------------------------------------
// Clipboard data are global memory handles.
UINT RegisterClipboardFormat(LPCSTR name);
int GetClipboardFormatName(UINT format, LPSTR buffer, int size);
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard(void);
BOOL EmptyClipboard(void);
// Comes after OpenClipboard and EmptyClipboard. Once it succeeds the clipboard owns the block, so
// the caller must not free it; a block from GetClipboardData is likewise to be read, not freed.
HGLOBAL SetClipboardData(UINT format, HGLOBAL data);
HGLOBAL GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// Start with 0, then pass the last answer until 0 comes back, with the clipboard open throughout.
UINT EnumClipboardFormats(UINT format);
int CountClipboardFormats(void);
HWND GetClipboardOwner(void);

// ---- Rectangles -----------------------------------------------------------------------------
void SetRect(LPRECT rect, int left, int top, int right, int bottom);
void SetRectEmpty(LPRECT rect);
void CopyRect(LPRECT dst, LPCRECT src);
// Moves both opposite edges, so the width grows by twice dx: left 10 and right 20 with dx 2 become
// 8 and 22. Negative values shrink.
void InflateRect(LPRECT rect, int dx, int dy);
// The offsets are int but the edges are 16-bit fields, so keep the sums within -32768 to 32767.
void OffsetRect(LPRECT rect, int dx, int dy);
BOOL IntersectRect(LPRECT dst, LPCRECT a, LPCRECT b);
BOOL UnionRect(LPRECT dst, LPCRECT a, LPCRECT b);
BOOL IsRectEmpty(LPCRECT rect);
BOOL EqualRect(LPCRECT a, LPCRECT b);
// The left and top edges count as inside, the right and bottom ones do not: for 0, 0, 10, 10 the
// point 9, 9 is in and 10, 9 is out. Adjoining rectangles therefore do not share a point.
BOOL PtInRect(LPCRECT rect, POINT point);

#ifdef __cplusplus
}
#endif
