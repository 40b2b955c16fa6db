// igesout ("IGES"): the file tool that exchanges drawings with CAD systems as IGES files. It
// registers one file type; TM_EXPORT writes the whole drawing, every layer, as IGES entities
// (iges_export.h); TM_IMPORT reads an IGES file's curves into one group (iges_import.h). The host's decimal character is '.' for as long as the export runs, so the
// host's number text inside the file always carries a point, and is put back afterwards.
#include <cstring>
#include <memory>

#include "file_tool.h"
#include "host/fileio.h"
#include "host/services.h"
#include "host/values.h"
#include "iges_export.h"
#include "iges_import.h"
#include "windows.h"

namespace {

constexpr UINT kFormatNameString = 1000;
constexpr UINT kExtensionString = 1001;
constexpr filetool::FormatRow kFormats[] = {{0, kFormatNameString, kExtensionString, FourCC("IGS ")}};

HINSTANCE g_instance = 0;

// Runs `work` with the host's decimal character set to '.', and puts the user's back on every
// path.
template <typename F>
int16_t WithDecimalPoint(F work) {
  uint8_t saved = 0;
  HostGetSetValue(HV_DECIMAL_POINT, &saved, kValueGet);
  uint8_t point = '.';
  HostGetSetValue(HV_DECIMAL_POINT, &point, kValueSet);
  int16_t result = work();
  HostGetSetValue(HV_DECIMAL_POINT, &saved, kValueSet);
  return result;
}

// The wrappers of both directions: HV_100 cleared, not started when host memory is short, and
// the work done on a copy of the whole record (the path is 4096 bytes).
template <typename F>
int16_t OnRecordCopy(const FileIoRecord* record, F work) {
  HostSetValueLong(HV_100, 0);
  if (HostCheckMemory()) return IO_NOT_STARTED;
  if (!record) return IO_NOT_STARTED;
  auto copy = std::make_unique<FileIoRecord>();
  std::memcpy(copy.get(), record, sizeof *copy);
  copy->path[sizeof copy->path - 1] = 0;
  return work(*copy);
}

int16_t ExportWrapper(const FileIoRecord* record) {
  return OnRecordCopy(record, [](const FileIoRecord& copy) { return iges::WriteIgesFile(copy); });
}

int16_t ImportWrapper(const FileIoRecord* record) {
  return OnRecordCopy(record, [](const FileIoRecord& copy) { return iges::ReadIgesFile(copy.fileHandle); });
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  switch (msg) {
    case TM_INIT:
      *result = filetool::BuildFileFormatList(pb, g_instance, kFormats, 1);
      return;
    case TM_QUIT:
      filetool::FreeFileFormatList(pb);
      return;
    case TM_IO_35:
      return;
    case TM_IMPORT: {
      const auto* record = MsgArgAs<FileIoRecord>(pb);
      *result = filetool::Reply(WithDecimalPoint([&] { return ImportWrapper(record); }));
      return;
    }
    case TM_EXPORT: {
      const auto* record = MsgArgAs<FileIoRecord>(pb);
      *result = filetool::Reply(WithDecimalPoint([&] { return ExportWrapper(record); }));
      return;
    }
    default:
      return;
  }
}
