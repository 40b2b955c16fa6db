// tiffport ("TIFF"): the TIFF import and export tool. It registers one file type, "TIFF " with
// the extension "tif", and imports every acceptable image of a file as a bitmap object through
// its own TIFF library (tiff_lib.h), and exports the drawing or the selection rendered into a
// bitmap (tiff_export.h).
#include "file_tool.h"
#include "host/fileio.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "raster_tool.h"
#include "tiff_export.h"
#include "tiff_import.h"
#include "windows.h"

namespace {

HINSTANCE g_instance = 0;

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  HostGetValueLong(HV_DOCUMENT);
  switch (msg) {
    case TM_INIT:
      *result = rastertool::BuildFileFormatList(pb, g_instance);
      return;
    case TM_QUIT:
      filetool::FreeFileFormatList(pb);
      return;
    case TM_IMPORT: {
      auto* record = MsgArgAs<FileIoRecord>(pb);
      if (!record) {
        *result = IO_NOT_STARTED;
        return;
      }
      bool noPlacement = ((static_cast<uint64_t>(pb->msgData) >> 16) & 0xFFFF) == 1;
      *result = tiffport::ImportTiff(g_instance, record, noPlacement);
      return;
    }
    case TM_EXPORT: {
      auto* record = MsgArgAs<FileIoRecord>(pb);
      if (!record) {
        *result = IO_FAILED;
        return;
      }
      // The tool writes by the path: the handle the caller opened is not used.
      if (record->fileHandle) _lclose(record->fileHandle);
      record->fileHandle = 0;
      *result = tiffport::ExportTiff(g_instance, record->path);
      return;
    }
    default:
      return;
  }
}
