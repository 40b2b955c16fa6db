// The host's file services on the kernel's one table of file handles (dxwin::FileOpen ...), the
// same table behind OpenFile, _lopen and _lcreat and the files the import and export driver
// opens. A handle that is not open (never issued, closed already, stale) is refused with -1 and
// never reaches another file: the table does not issue a closed number again until it wraps.
#include <cstring>
#include <string>

#include "bind.h"
#include "dxwin/kernel_hooks.h"
#include "io_driver.h"

namespace hostapp {
namespace {

using S = Host::State;

constexpr int16_t kFileFailed = -1;
// The read reached the end of the file before `count` bytes.
constexpr int16_t kFileEnd = 1;

bool Open(HFILE file) { return file > 0 && dxwin::IsOpenFile(file); }

}  // namespace

void BindFiles() {
  // (name, 0, &file): opens an existing file for reading and writing, or for reading only when
  // it may not be written; 0 with *file set, else the DOS error (2 not found, 3 no such folder,
  // 4 too many open files, 5 access denied) with *file -1.
  Bind<HostFileOpen>([](S& s, const char* name, int16_t zero, int16_t* file) -> int16_t {
    if (!file) {
      s.Fail(HostFileOpen.kNumber, "no place for the file reference");
      return kFileFailed;
    }
    *file = -1;
    if (!name || !*name) return 2;
    int error = 0;
    HFILE h = dxwin::FileOpen(name, dxwin::FileMode::ReadWrite, false, &error);
    if (h == HFILE_ERROR && error == 5) h = dxwin::FileOpen(name, dxwin::FileMode::Read, false, &error);
    if (h == HFILE_ERROR) return static_cast<int16_t>(error ? error : 5);
    *file = static_cast<int16_t>(h);
    return 0;
  });
  // (file, &count, buffer): 0 when every byte asked for was moved; 1 when the end of the file
  // came first (count then holds what was read); -1 for a handle that is not open or a failed
  // read (count 0).
  Bind<HostFileRead>([](S& s, int16_t file, int32_t* count, void* buffer) -> int16_t {
    if (!count) {
      s.Fail(HostFileRead.kNumber, "no byte count");
      return kFileFailed;
    }
    int32_t want = *count;
    *count = 0;
    if (want < 0 || !Open(file) || (want > 0 && !buffer)) return kFileFailed;
    int64_t n = dxwin::FileRead(file, buffer, static_cast<uint64_t>(want));
    if (n < 0) return kFileFailed;
    *count = static_cast<int32_t>(n);
    return n == want ? 0 : kFileEnd;
  });
  // (file, &count, buffer): 0 when every byte went to the file, else -1 with count the bytes
  // that did.
  Bind<HostFileWrite>([](S& s, int16_t file, int32_t* count, const void* buffer) -> int16_t {
    if (!count) {
      s.Fail(HostFileWrite.kNumber, "no byte count");
      return kFileFailed;
    }
    int32_t want = *count;
    *count = 0;
    if (want < 0 || !Open(file) || (want > 0 && !buffer)) return kFileFailed;
    if (want == 0) return 0;
    // A test's injected short write: half the bytes reach the file, as on a full disk.
    bool shortened = s.writeFailCountdown > 0 && --s.writeFailCountdown == 0;
    int64_t n = dxwin::FileWrite(file, buffer, static_cast<uint64_t>(shortened ? want / 2 : want));
    if (n < 0) return kFileFailed;
    *count = static_cast<int32_t>(n);
    if (n == want) return 0;
    dxwin::FileMarkFailed(file);  // what was saved is not the whole file: the old one stays
    return kFileFailed;
  });
  // (file, mode, offset): mode 1 from the start, 2 from the end, 3 from the current position.
  // 0, or -1 for a bad handle or mode or a position before the start (the position stays).
  Bind<HostFileSetPos>([](S& s, int16_t file, int16_t mode, int32_t offset) -> int16_t {
    if (!Open(file) || mode < 1 || mode > 3) return kFileFailed;
    int origin = mode == 1 ? 0 : mode == 2 ? 2 : 1;
    int64_t here = dxwin::FileSeek(file, 0, 1);
    int64_t base = origin == 0 ? 0 : origin == 1 ? here : dxwin::FileSeek(file, 0, 2);
    if (here < 0 || base < 0 || base + offset < 0) {
      if (here >= 0) dxwin::FileSeek(file, here, 0);
      return kFileFailed;
    }
    return dxwin::FileSeek(file, base + offset, 0) < 0 ? kFileFailed : 0;
  });
  // (file, &size): 0 with the file's length in bytes; -1 for a handle that is not open. The
  // position does not move.
  Bind<HostFileGetEOF>([](S& s, int16_t file, int32_t* size) -> int16_t {
    if (size) *size = 0;
    if (!Open(file)) return kFileFailed;
    int64_t here = dxwin::FileSeek(file, 0, 1);
    int64_t end = dxwin::FileSeek(file, 0, 2);
    if (here >= 0) dxwin::FileSeek(file, here, 0);
    if (end < 0 || end > INT32_MAX) return kFileFailed;
    if (size) *size = static_cast<int32_t>(end);
    return 0;
  });
  // 0, or -1 for a handle that is not open (a second close of the same file is caught here).
  Bind<HostFileClose>([](S& s, int16_t file) -> int16_t {
    if (file <= 0) return kFileFailed;
    return dxwin::FileClose(file) == 0 ? 0 : kFileFailed;
  });
  BindExportServices();
}

}  // namespace hostapp
