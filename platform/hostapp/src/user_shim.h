// USER calls the host makes, in one place: the menus, the host's windows, dialog controls and
// the scripted user. Until the USER part of the Windows layer is built into dxwin, these answer
// as a Windows with no user interface would (no windows, no menus), so the host still builds.
#pragma once

#include "win/types.h"

#if DX_HAVE_USER
#include "dxwin/script.h"
#include "win/user.h"
#else
#include <string>
#include <string_view>
#define MF_BYPOSITION 0x0400
#define MF_STRING 0x0000
#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define CB_RESETCONTENT 0x040B
#define CB_ADDSTRING 0x0403
#define CB_SETCURSEL 0x040E
inline HMENU CreatePopupMenu() { static HMENU next = 0x100; return next++; }
inline BOOL DestroyMenu(HMENU) { return TRUE; }
inline BOOL InsertMenu(HMENU, UINT, UINT, UINT, LPCSTR) { return TRUE; }
inline BOOL EnableMenuItem(HMENU, UINT, UINT) { return TRUE; }
inline UINT GetMenuState(HMENU, UINT, UINT) { return static_cast<UINT>(-1); }
inline HWND CreateWindow(LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, void*) { return 0; }
inline LRESULT SendDlgItemMessage(HWND, int, UINT, WPARAM, LPARAM) { return 0; }
#endif
