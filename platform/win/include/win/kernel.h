// The KERNEL part of the Windows 3.x subset: modules and resources, global memory, profile
// strings, DOS-style files, version and string helpers. C linkage and the Windows names, so
// module code reads as it did on the original platform.
//
// Differences a 64-bit Linux process forces, settled once:
// - Global memory handles are 32-bit ids (HGLOBAL), the same objects as the host's memory
//   handles; ids are not reused soon, so a stale handle is refused instead of reaching another
//   block. GlobalHandle takes the pointer that GlobalLock gave.
// - Instance and resource handles are 16-bit values issued here; an instance handle below 32 is
//   a Windows 3.x error code (2 file not found, 8 out of memory, 11 not a library, 20 init failed).
// - HFILE values come from one table shared by OpenFile, _lopen/_lcreat and the host's file
//   services; a closed handle is not reissued soon, so a stale or double close answers HFILE_ERROR.
// - OFSTRUCT's path field holds a real Linux path.
#pragma once

#include <cstdarg>

#include "win/types.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Modules ---------------------------------------------------------------------------------

#define HINSTANCE_ERROR 32

// Reads the tool file (segmented-executable container) at `path`, loads its code and calls its
// `LibMain` once per process-wide load. A module already loaded (same module name) gets its use
// count raised and the same instance back.
HINSTANCE WINAPI LoadLibrary(LPCSTR path);
// Lowers the use count; at zero the code is really unloaded (dlclose), so the next load starts
// with fresh module state.
void WINAPI FreeLibrary(HINSTANCE instance);
// By name (case-insensitive, as 16-bit Windows) or by ordinal (`MAKEINTRESOURCE(n)`).
FARPROC WINAPI GetProcAddress(HINSTANCE instance, LPCSTR name);
// By module name ("probe", "PROBE", "probe.dxt" or a path all find module "probe").
HMODULE WINAPI GetModuleHandle(LPCSTR moduleName);
int WINAPI GetModuleUsage(HINSTANCE instance);
// The path of the tool file the module was loaded from; 0 for an unknown instance.
int WINAPI GetModuleFileName(HINSTANCE instance, LPSTR buffer, int size);

// ---- Resources -------------------------------------------------------------------------------

#ifndef RT_CURSOR
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_NAMETABLE MAKEINTRESOURCE(15)
#endif

// `name` and `type` are each a MAKEINTRESOURCE number, a "#123" string or a name. Names are
// matched ignoring case, through the module's type-15 name table first and then the names kept
// in the resource table, as on 16-bit Windows.
HRSRC WINAPI FindResource(HINSTANCE instance, LPCSTR name, LPCSTR type);
// A global memory handle holding the resource's bytes; loading the same resource again gives the
// same handle (counted), FreeResource releases one load. FreeLibrary releases what is left.
HGLOBAL WINAPI LoadResource(HINSTANCE instance, HRSRC resource);
void* WINAPI LockResource(HGLOBAL resource);
#define UnlockResource(h) GlobalUnlock(h)
// Zero on success, as on 16-bit Windows.
BOOL WINAPI FreeResource(HGLOBAL resource);
// The stored size: resource lengths are kept in alignment units, so this is rounded up to them.
DWORD WINAPI SizeofResource(HINSTANCE instance, HRSRC resource);
// Copies string `id` (at most size-1 bytes, embedded zeros included) and a terminating zero;
// answers the number of bytes copied, 0 when the string does not exist.
int WINAPI LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int size);

// ---- Global memory ---------------------------------------------------------------------------

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_LOWER GMEM_NOT_BANKED
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_NOTIFY 0x4000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
// GlobalFlags results.
#define GMEM_DISCARDED 0x4000
#define GMEM_LOCKCOUNT 0x00FF
#define GMEM_INVALID_HANDLE 0x8000

// New blocks are always zero-filled (ZEROINIT or not), so runs are reproducible.
HGLOBAL WINAPI GlobalAlloc(UINT flags, DWORD bytes);
// A size change of a block that may move always moves it, so a pointer kept across the resize
// is caught by the sanitizers. A locked block moves only with GMEM_MOVEABLE in `flags`.
// GMEM_MODIFY changes only the discardable flag; size 0 with GMEM_MOVEABLE discards the block.
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL block, DWORD bytes, UINT flags);
void* WINAPI GlobalLock(HGLOBAL block);
// Nonzero while the block stays locked.
BOOL WINAPI GlobalUnlock(HGLOBAL block);
DWORD WINAPI GlobalSize(HGLOBAL block);
// 0 on success; the handle itself when it is not a live block.
HGLOBAL WINAPI GlobalFree(HGLOBAL block);
// The handle of the block that `pointer` points into; 0 when none.
HGLOBAL WINAPI GlobalHandle(const void* pointer);
// Lock count in the low byte, GMEM_DISCARDABLE, GMEM_DISCARDED; GMEM_INVALID_HANDLE for a
// handle that is not live.
UINT WINAPI GlobalFlags(HGLOBAL block);
// The largest block that could be allocated now (after compacting, which is nothing here);
// `minFree` is not used. A large fixed figure unless a test set another (dxwin::SetLargestFreeBlock).
DWORD WINAPI GlobalCompact(DWORD minFree);
#define GlobalDiscard(h) GlobalReAlloc((h), 0L, GMEM_MOVEABLE)

// ---- Profile strings (WIN.INI in the home folder, private files by name) ---------------------

// A null `key` lists the section's keys, each zero-terminated, the list ended by a second zero.
int WINAPI GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size);
// A null `value` deletes the key; a null `key` deletes the section. The file is replaced
// atomically, so an interrupted write never leaves half a file.
BOOL WINAPI WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);
UINT WINAPI GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue);
// A file name without a directory lives in the Windows directory (the home folder).
int WINAPI GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                   int size, LPCSTR fileName);
BOOL WINAPI WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
UINT WINAPI GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName);

// ---- DOS-style files -------------------------------------------------------------------------

#define HFILE_ERROR ((HFILE)-1)

#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040
#define OF_PARSE 0x0100
#define OF_DELETE 0x0200
#define OF_VERIFY 0x0400
#define OF_CANCEL 0x0800
#define OF_CREATE 0x1000
#define OF_PROMPT 0x2000
#define OF_EXIST 0x4000
#define OF_REOPEN 0x8000

#define READ 0
#define WRITE 1
#define READ_WRITE 2

// A real Linux path fits; a longer one is refused (nErrCode 3), never cut.
#define OFS_MAXPATHNAME 4096
typedef struct tagOFSTRUCT {
  BYTE cBytes;
  BYTE fFixedDisk;
  UINT nErrCode;  // DOS error: 2 file not found, 3 path not found, 4 too many files, 5 denied
  BYTE reserved[4];
  char szPathName[OFS_MAXPATHNAME];
} OFSTRUCT, *LPOFSTRUCT;

// Names are matched ignoring case within each directory ('\' and '/' both separate). Without a
// directory, OF_READ and OF_EXIST search the current directory and then the Windows directory.
HFILE WINAPI OpenFile(LPCSTR fileName, OFSTRUCT* info, UINT style);
// A new empty file in the host's temporary folder (a private folder of this process, removed at
// exit; the drive letter is not read): "PRE" (the prefix's first three characters) and four
// hexadecimal digits of `unique` (0: a number no file there has yet), ".TMP". The full path goes
// into `tempFileName` (at least 144 bytes, as on Windows; a longer folder is refused with 0);
// the answer is the number used. With `unique` nonzero no file is made.
UINT WINAPI GetTempFileName(BYTE drive, LPCSTR prefix, UINT unique, LPSTR tempFileName);
HFILE WINAPI _lopen(LPCSTR path, int mode);
HFILE WINAPI _lcreat(LPCSTR path, int attributes);
HFILE WINAPI _lclose(HFILE file);
UINT WINAPI _lread(HFILE file, void* buffer, UINT count);
// Writing 0 bytes sets the file's end at the current position, as on DOS.
UINT WINAPI _lwrite(HFILE file, const void* buffer, UINT count);
LONG WINAPI _llseek(HFILE file, LONG offset, int origin);
LONG WINAPI _hread(HFILE file, void* buffer, LONG count);
LONG WINAPI _hwrite(HFILE file, const void* buffer, LONG count);

// The current directory, in place of the DOS runtime's getcwd and chdir: relative names given
// to _lopen, _lcreat and OpenFile resolve against it. DosGetCurrentDir answers the length of the
// (Linux, absolute) path, 0 when it does not fit `size` with its zero; DosSetCurrentDir answers
// FALSE, changing nothing, for a path that names no directory.
int WINAPI DosGetCurrentDir(LPSTR buffer, int size);
BOOL WINAPI DosSetCurrentDir(LPCSTR path);

// ---- The C runtime's DOS directory search and rename ----------------------------------------

#define _A_NORMAL 0x00
#define _A_RDONLY 0x01
#define _A_HIDDEN 0x02
#define _A_SYSTEM 0x04
#define _A_SUBDIR 0x10
#define _A_ARCH 0x20

// One found file. `reserved` carries the search between calls; `name` holds an 8.3 name and its
// zero (longer names are never found, so the field cannot overflow).
struct find_t {
  char reserved[21];
  char attrib;
  uint16_t wr_time;  // hours << 11 | minutes << 5 | seconds / 2, local time
  uint16_t wr_date;  // (year - 1980) << 9 | month << 5 | day
  uint32_t size;
  char name[13];
};

// `pattern` is a folder (relative ones against the current directory, DOS separators and any
// letter case) and a name with `*` and `?`, matched ignoring case. Normal files are found, and
// folders too with _A_SUBDIR. Names come as the folder spells them, in order of their upper-case
// form. 0 when a file was found; 2 (no such file) when none, 18 (no more files) from
// _dos_findnext at the end.
unsigned _dos_findfirst(const char* pattern, unsigned attributes, struct find_t* found);
unsigned _dos_findnext(struct find_t* found);
// The DOS rename: the old name is found ignoring letter case, and a new name that exists is
// refused (a file is never replaced). 0 on success, -1 otherwise.
int DosRename(const char* oldName, const char* newName);

// ---- Environment -----------------------------------------------------------------------------

// The home folder ($DXHOST_HOME, else the user's data directory), which holds WIN.INI.
UINT WINAPI GetWindowsDirectory(LPSTR buffer, UINT size);
// Windows 3.10 on DOS 5.0: 0x05000A03, unless a test set another (dxwin::SetSystemAnswers).
DWORD WINAPI GetVersion(void);

// The system's configuration: protected mode on a 486 in enhanced mode with a coprocessor,
// unless a test set another.
#define WF_PMODE 0x0001
#define WF_CPU286 0x0002
#define WF_CPU386 0x0004
#define WF_CPU486 0x0008
#define WF_STANDARD 0x0010
#define WF_ENHANCED 0x0020
#define WF_80x87 0x0400
DWORD WINAPI GetWinFlags(void);
// The one task this process is: every window made here belongs to it (GetWindowTask), but the
// windows of "another application" (dxwin::PlaceForeignWindow).
HTASK WINAPI GetCurrentTask(void);

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOOPENFILEERRORBOX 0x8000
UINT WINAPI SetErrorMode(UINT mode);

// ---- Strings ---------------------------------------------------------------------------------

LPSTR WINAPI lstrcpy(LPSTR dest, LPCSTR src);
LPSTR WINAPI lstrcpyn(LPSTR dest, LPCSTR src, int size);
LPSTR WINAPI lstrcat(LPSTR dest, LPCSTR src);
int WINAPI lstrlen(LPCSTR s);
// Upper case in code page 1252, in place; a "pointer" below 0x10000 is one character, answered
// in upper case the same way.
LPSTR WINAPI AnsiUpper(LPSTR s);
// Letters compare by the alphabet first, case second (lower before upper), as the Windows ANSI
// collation does; lstrcmpi ignores case altogether.
int WINAPI lstrcmp(LPCSTR a, LPCSTR b);
int WINAPI lstrcmpi(LPCSTR a, LPCSTR b);
// %d %i %u %x %X %c %s with '-', '0', width and precision; 'l' is accepted (LONG is 32-bit).
// At most 1024 bytes are written, the terminating zero included.
int wsprintf(LPSTR buffer, LPCSTR format, ...);
int WINAPI wvsprintf(LPSTR buffer, LPCSTR format, va_list args);

// ---- Debugging and arithmetic ----------------------------------------------------------------

// Text for a debugger: kept for tests and echoed to standard error where the program asks.
void WINAPI OutputDebugString(LPCSTR text);
// number * numerator / denominator in 64 bits, rounded half away from zero; -1 when the
// denominator is 0 or the result does not fit.
int WINAPI MulDiv(int number, int numerator, int denominator);

#ifdef __cplusplus
}
#endif
