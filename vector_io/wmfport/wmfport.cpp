// wmfport ("wmft"): the Windows metafile tool. It registers one file type, "Windows Metafile"
// (WMF); TM_IMPORT reads a metafile file (plain or placeable) into one selected group, TM_EXPORT
// writes the drawing as a placeable metafile (wmf_export.h), TM_CONVERT
// makes objects of metafile bits in memory, and the host's Paste hands it metafile pictures from
// the clipboard (-29, selected; -28, left unselected). The records are replayed into the host's
// object builder (wmf_import.h).
#include "file_tool.h"
#include "host/fileio.h"
#include "host/services.h"
#include "host/tool.h"
#include "windows.h"
#include "wmf_export.h"
#include "wmf_import.h"

namespace {

constexpr UINT kFormatNameString = 1000;
constexpr UINT kExtensionString = 1001;
constexpr filetool::FormatRow kFormats[] = {{0, kFormatNameString, kExtensionString, FourCC("wmft")}};

HINSTANCE g_instance = 0;
// The ToolParams of the message being answered: a message can arrive while the progress dialog
// pumps, so the one around it is put back when the nested one is done.
ToolParams* g_params = nullptr;
// Set on every call: what a message builds is selected (the paste without selection says so
// itself).
int g_selectResult = 0;

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  wmf::SetInstance(instance);
  return 1;
}

DX_EXPORT BOOL THERMPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return wmf::ThermProc(dialog, msg, wParam, lParam);
}

DX_EXPORT int ENUMMETAFILEPROC(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data) {
  return wmf::EnumRecord(dc, table, record, objects, data);
}

// The drawing procedures of metafile rendering, which LINKHOST puts into the tables while it
// renders (docs/wmfport.md, "Drawing procedures"). The image procedure has the form of the
// DrawImage slot it is called through, so it answers nothing.
DX_EXPORT void ExpDefaultDrawImage(int16_t flags, const LongRect* dest, const PaintObjectData* image) {
  wmf::DrawImageForMetafile(flags, dest, image);
}

// A bitmap object drawn by the image procedure over its bounds (the object procedure's form).
DX_EXPORT void WMFDefaultBitImageObj(int16_t mode, uint16_t object) {
  LongRect bounds{};
  HostGetObjectBounds(&bounds, static_cast<int16_t>(object));
  wmf::DrawImageForMetafile(mode, &bounds,
                            static_cast<const PaintObjectData*>(HostGetObjectData(static_cast<int16_t>(object))));
}

DX_EXPORT int16_t WMFDefaultDrawTextAt(int32_t angle, const LongPt* centre, const LongPt* position, int16_t count,
                                       const char* text) {
  return wmf::DrawTextAtForMetafile(angle, centre, position, count, text);
}

DX_EXPORT int16_t WMFDefaultDrawLine(const LongPt* from, const LongPt* to) {
  return wmf::DrawLineForMetafile(from, to);
}

// The text object procedures (the object procedure's form): drawn with the object's own pen and
// fill, without (the bitmap form), and inside an offscreen port (the metafile form).
DX_EXPORT void MyDefaultTextObj(int16_t mode, uint16_t object) {
  wmf::DrawTextObjectForMetafile(mode, static_cast<int16_t>(object), true);
}

DX_EXPORT void myTextObjBitmap(int16_t mode, uint16_t object) {
  wmf::DrawTextObjectForMetafile(mode, static_cast<int16_t>(object), false);
}

DX_EXPORT int16_t myTextObjMetafile(int16_t mode, uint16_t object) {
  return wmf::DrawTextObjectOffscreen(mode, static_cast<int16_t>(object));
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  ToolParams* previous = g_params;
  g_params = pb;
  g_selectResult = 1;
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  switch (msg) {
    case TM_INIT:
      filetool::BuildFileFormatList(pb, g_instance, kFormats, 1);
      *result = 1;
      break;
    case TM_QUIT:
      filetool::FreeFileFormatList(pb);
      break;
    case TM_IO_35:
      break;
    case TM_IMPORT: {
      const auto* record = MsgArgAs<FileIoRecord>(pb);
      *result = filetool::Reply(record ? wmf::ImportMetafileFile(record->fileHandle) : IO_NOT_STARTED);
      break;
    }
    case TM_EXPORT: {
      const auto* record = MsgArgAs<FileIoRecord>(pb);
      *result = filetool::Reply(record ? wmf::ExportMetafile(record->fileHandle, record->path) : IO_FAILED);
      break;
    }
    case TM_CONVERT:
      *result = wmf::ConvertMetafileBits(reinterpret_cast<const uint8_t*>(pb->msgArg));
      break;
    case TM_PASTE_METAFILE_SELECT:
    case TM_PASTE_METAFILE:
      *result = wmf::PasteMetafilePict(static_cast<uint32_t>(pb->msgArg), msg == TM_PASTE_METAFILE_SELECT);
      break;
    default:
      break;
  }
  g_params = previous;
}
