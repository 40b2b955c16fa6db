// The C++ side of the KERNEL stand-in, for the host stand-in, the USER/GDI parts and tests:
// the home folder, raw resource bytes, module listing, global memory accounting and failure
// injection, and the one table of file handles.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win/kernel.h"

namespace dxwin {

// ---- Folders ---------------------------------------------------------------------------------

// $DXHOST_HOME, else $XDG_DATA_HOME/dxhost, else ~/.local/share/dxhost. Read anew on every call
// (tests point DXHOST_HOME elsewhere) and created when missing. Holds WIN.INI.
std::string HomeDir();
// Where module code is extracted: $DXHOST_HOME/cache, else $XDG_CACHE_HOME/dxhost, else
// ~/.cache/dxhost.
std::string CacheDir();

// ---- Modules and resources -------------------------------------------------------------------

// Folders LoadLibrary searches for a bare file name after the current directory. Default: the
// Windows directory, then the build's tool directory.
void SetLibrarySearchPath(std::vector<std::string> folders);

// Tests: LoadLibrary answers "file not found" (2) for a bare file name on this list (compared
// ignoring case, ".dll" added as LoadLibrary adds it), as on a system without that library.
void SetLibraryMissing(std::string_view fileName, bool missing);

struct ModuleInfo {
  HINSTANCE instance = 0;
  std::string name;       // module name from the container, lower case
  std::string path;       // the tool file it was loaded from
  std::string codePath;   // the extracted ELF object that was dlopen'ed
  int usage = 0;
};
std::vector<ModuleInfo> LoadedModules();
// Why the last failed LoadLibrary failed ("probe.dxt: malformed entry table", a dlopen message).
std::string LastLoadLibraryError();

// The resource's stored bytes (rounded up to the alignment unit, as SizeofResource), or an empty
// span when there is none. `type` and `name` take what FindResource takes. The bytes stay valid
// until the module is freed.
std::span<const uint8_t> ResourceBytes(HINSTANCE instance, LPCSTR type, LPCSTR name);

// ---- Global memory ---------------------------------------------------------------------------

// GlobalAlloc with an accounting tag and owner (the host passes the service name and the tool
// it serves). `site` is the code address reported as the allocation site; null means the caller.
HGLOBAL GlobalAllocTagged(UINT flags, DWORD bytes, std::string_view tag, uint32_t owner,
                          const void* site = nullptr);
// Re-tags a live block; false when the handle is not live.
bool SetGlobalTag(HGLOBAL block, std::string_view tag, uint32_t owner);
bool IsLiveGlobal(HGLOBAL block);
// A live block's address as a GlobalLock and GlobalUnlock pair leaves it (null for a handle that
// is not live or a discarded block), and a live block's size (0 for a handle that is not live),
// in one look-up each and without counting a dead handle as misuse: the host's handle services
// call these on every lock and size query of a tool.
void* PeekGlobal(HGLOBAL block);
DWORD LiveGlobalSize(HGLOBAL block);

struct GlobalBlockInfo {
  HGLOBAL handle = 0;
  DWORD size = 0;
  UINT flags = 0;         // the GMEM_ flags it was allocated (or modified) with
  UINT lockCount = 0;
  bool discarded = false;
  std::string tag;        // "GlobalAlloc", "LoadResource" or the tagging caller's
  uint32_t owner = 0;     // the allocating module's instance, or the tagging caller's owner
  std::string site;       // "module!symbol+0x1c" of the allocating code
};
// Every live block, in allocation order.
std::vector<GlobalBlockInfo> LiveGlobalBlocks();
size_t LiveGlobalCount();

// Failure injection over allocations and resizes (GlobalAlloc, GlobalAllocTagged, a size change
// through GlobalReAlloc). k = 1 fails the next one, k = 2 the one after it; only that one fails.
void FailGlobalAllocation(unsigned k);
// Every allocation and resize fails until switched off.
void FailEveryGlobalAllocation(bool on);
void ClearGlobalFailures();
// Allocations and resizes attempted since the last reset, so a test can sweep k = 1..N.
uint64_t GlobalAllocationCount();
// Calls that named a handle that is not live (stale, freed, never issued), since the last reset.
uint64_t GlobalMisuseCount();
std::string LastGlobalMisuse();

// What GlobalCompact answers from now on; 0 puts the default back (16 MiB).
void SetLargestFreeBlock(DWORD bytes);

// Frees every block, clears the injection, the counters and the misuse record. Loaded modules
// stay loaded; the resources they had loaded are reloaded on demand.
void ResetGlobalMemory();

// ---- File handles ----------------------------------------------------------------------------

// The one table behind OpenFile, _lopen, _lcreat and the host's file services.
enum class FileMode { Read, Write, ReadWrite };
// Opens a file by DOS or Linux path, resolving names ignoring case. Answers HFILE_ERROR and sets
// `dosError` (2, 3, 4, 5) when it cannot. create: a new, empty, read-write file that replaces
// the one at `path` only when it is closed with every write complete (dxwin/file_writer.h);
// until then the old file is untouched. A refused target (folder, device, read-only, an input
// of the run) fails with 5 (3: no such folder) and its reason goes to TakeWriteFailures. An
// existing file opened for writing is read in place until its first write, which goes on in a
// copy that replaces the file when it is closed: a failed save in place keeps the old file too.
HFILE FileOpen(std::string_view path, FileMode mode, bool create, int* dosError = nullptr);
// 0, or HFILE_ERROR for a handle that is not open, or a created file whose writing failed (the
// old file then stays; the reason goes to TakeWriteFailures).
int FileClose(HFILE file);
// Closes without keeping what was written to a created file (the old file stays).
int FileAbandon(HFILE file);
// A created file's write is known to be short (a test's injected failure): closing it then
// keeps the old file.
void FileMarkFailed(HFILE file);
// Closes a created file keeping what was written even after a failed write: for tests that look
// at what a failed export wrote (ExportOptions::removeOnFailure false).
int FileCloseKeepingWritten(HFILE file);
// Bytes moved, or -1.
int64_t FileRead(HFILE file, void* buffer, uint64_t count);
int64_t FileWrite(HFILE file, const void* buffer, uint64_t count);
// origin 0 = start, 1 = current, 2 = end; the new position, or -1.
int64_t FileSeek(HFILE file, int64_t offset, int origin);
bool IsOpenFile(HFILE file);
// The resolved path of an open handle ("" when not open).
std::string FilePath(HFILE file);

struct OpenFileInfo {
  HFILE file = 0;
  std::string path;
};
std::vector<OpenFileInfo> OpenFiles();
// Closes every open file.
void ResetFileTable();

// While an export runs, every created file whose target is `target` (links followed) is kept
// back when it is closed instead of replacing the target: a tool that closes the driver's handle
// and writes the file again by its name (or fails half-way) never replaces the user's file
// early. So is every other file created and closed meanwhile (files a tool writes beside its
// export, such as separation plates): an export that fails leaves none of them.
// FinishDeferredFiles then puts the last one closed for each target in place (`keep`) or drops
// them all; false with `error` when a rename failed. An empty `target` defers nothing.
// Meanwhile a plain open of the target by name (OpenFile, _lopen, FileOpen without create) opens
// the last file closed for it, so what the tool changes is what will be put in place, and
// deleting the target by name (OpenFile OF_DELETE) drops the files made for it and never the
// user's old file (DropDeferredFilesFor: true when `path` is the target; the files held back
// for another path are dropped too, and that path's old file is deleted as asked). Once they are dropped,
// and before the first is made, the target is not there for a plain open (DOS error 2).
void DeferFilesFor(const std::string& target);
bool FinishDeferredFiles(bool keep, std::string* error);
bool DropDeferredFilesFor(const std::string& path);

// A DOS or Linux path made into an existing Linux path where a case-insensitive match exists
// ('\' separators, a drive letter dropped); otherwise the path with '/' separators.
std::string ResolveDosPath(std::string_view path);

// The current directory that relative names given to FileOpen (and so OpenFile, _lopen, _lcreat
// and the host's file services) resolve against: the process's working directory until
// SetCurrentDir names another. SetCurrentDir takes a DOS or Linux path (relative ones against
// the current directory) and is false, changing nothing, for one that is no directory.
std::string CurrentDir();
bool SetCurrentDir(std::string_view path);
void ResetCurrentDir();

// Tests: what GetVersion and GetWinFlags answer (a system older or smaller than this one).
// ResetKernelState puts back Windows 3.10 on a 486.
void SetSystemAnswers(DWORD version, DWORD winFlags);
constexpr DWORD kDefaultVersion = 0x05000A03;
constexpr DWORD kDefaultWinFlags = 0x0001 | 0x0008 | 0x0020 | 0x0400;

// Everything above: global memory, files, error mode, current directory, the system's answers.
// Modules stay loaded.
void ResetKernelState();

// ---- Debugger output -------------------------------------------------------------------------

// What OutputDebugString was given since the last call (at most 1 MiB is kept).
std::string TakeDebugOutput();
// Also write it to standard error as it comes (dxhost does).
void EchoDebugOutput(bool on);

}  // namespace dxwin
