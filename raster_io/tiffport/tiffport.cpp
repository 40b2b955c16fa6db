// tiffport ("TIFF"): the TIFF import and export tool. It registers one file type, "TIFF " with
// the extension "tif", and imports every acceptable image of a file as a bitmap object through
// its own TIFF library (tiff_lib.h), and exports the drawing or the selection rendered into a
// bitmap (tiff_export.h).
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

int16_t Import(FileIoRecord* record, bool noPlacement) { return tiffport::ImportTiff(g_instance, record, noPlacement); }
int16_t Export(const char* path) { return tiffport::ExportTiff(g_instance, path); }

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  HostGetValueLong(HV_DOCUMENT);
  static constexpr rastertool::FileMessages kMessages{&Import, &Export, false};
  rastertool::AnswerFileMessage(msg, pb, result, g_instance, kMessages);
}
