// A test importer for the import driver and the shared file-tool code: it registers "Test Data"
// (extension "TXQ"), and on TM_IMPORT reads the whole file through the host's file services and
// makes one rectangle as wide as the file is long. The file's first byte picks how it treats the
// handle the host gave it, the ways real file tools do:
//   'c' it closes the handle itself (and a second close must be refused),
//   'r' it closes it and puts a handle it reopened by the path into the record,
//   'n' it refuses the file (-1) and makes nothing; anything else: it leaves the handle alone.
#include <cstring>
#include <vector>

#include "file_tool.h"
#include "host/services.h"
#include "windows.h"

namespace {

HINSTANCE g_instance = 0;
constexpr filetool::FormatRow kFormats[] = {{0, 100, 101, FourCC("txqt")}};

int16_t Import(FileIoRecord* rec) {
  int32_t size = 0;
  if (HostFileGetEOF(rec->fileHandle, &size) != 0 || size <= 0) return IO_NOT_STARTED;
  std::vector<char> bytes(static_cast<size_t>(size));
  int32_t count = size;
  if (HostFileRead(rec->fileHandle, &count, bytes.data()) != 0 || count != size) return IO_NOT_STARTED;
  if (bytes[0] == 'n') return IO_NOT_STARTED;
  if (bytes[0] == 'c') {
    HostFileClose(rec->fileHandle);
    if (HostFileClose(rec->fileHandle) != -1) return IO_FAILED;  // the second close must be refused
  } else if (bytes[0] == 'r') {
    HostFileClose(rec->fileHandle);
    int16_t again = -1;
    if (HostFileOpen(rec->path, 0, &again) != 0) return IO_FAILED;
    rec->fileHandle = again;
  }
  int16_t object = HostNewObject();
  if (object < 0) return IO_FAILED;
  HostSetObjectKind(OBJ_RECT, object);
  LongRect r{0, 0, 10 << 16, size << 16};
  HostSetObjectData(object, &r, sizeof r);
  HostSetObjectBounds(&r, object);
  rec->importedObject = object;
  return IO_DONE;
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  if (msg == TM_INIT) *result = filetool::BuildFileFormatList(pb, g_instance, kFormats, 1);
  if (msg == TM_QUIT) filetool::FreeFileFormatList(pb);
  if (msg == TM_IMPORT) *result = filetool::Reply(Import(MsgArgAs<FileIoRecord>(pb)));
}
