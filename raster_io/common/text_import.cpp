// The text importers' tool plumbing (text_blocks.h): the messages, the reopened file, the alerts.
#include <cstring>

#include "file_tool.h"
#include "host/values.h"
#include "text_blocks.h"

namespace textblocks {

void AnswerTextImportMessage(int32_t msg, ToolParams* pb, int32_t* result, const TextImportTool& tool) {
  *result = 0;
  // The dispatch has to be set before the next line, which is the first call to the host.
  dx::host::SetHostDispatch(pb->hostDispatch);
  HostGetValueLong(HV_DOCUMENT);
  switch (msg) {
    case TM_INIT: {
      const filetool::FormatRow type{0, tool.nameString, tool.extensionString, tool.formatCode};
      filetool::BuildFileFormatList(pb, *tool.instance, &type, 1);
      *result = 1;
      return;
    }
    case TM_QUIT:
      filetool::FreeFileFormatList(pb);
      return;
    case TM_IMPORT: {
      auto* record = MsgArgAs<FileIoRecord>(pb);
      *result = record ? tool.import(record) : IO_NOT_STARTED;
      return;
    }
    default:
      return;
  }
}

bool ReopenImportFile(FileIoRecord* record, int32_t* length) {
  if (record->fileHandle > 0) _lclose(record->fileHandle);
  // Zeroed at once, so that a failure further down leaves no closed handle in the record.
  record->fileHandle = 0;
  HFILE file = _lopen(record->path, OF_READ);
  if (file == HFILE_ERROR) return false;
  *length = _llseek(file, 0, 2);
  _lclose(file);
  // Opened a second time because measuring left the first handle at the end; the importer gets one
  // that stands at byte 0.
  file = _lopen(record->path, OF_READ);
  // _llseek answers -1 on failure, so a negative length counts as a failed open, and the new
  // handle is closed before returning.
  if (file == HFILE_ERROR || *length < 0) {
    if (file != HFILE_ERROR) _lclose(file);
    return false;
  }
  record->fileHandle = static_cast<int16_t>(file);
  return true;
}

int16_t CheckImportSize(FileIoRecord* record, HINSTANCE instance, UINT tooBigString, int16_t refused) {
  int32_t length = 0;
  if (!ReopenImportFile(record, &length)) return refused;
  // A file of exactly kMaxImportBytes passes. After a refusal for size the reopened file stays
  // open in the record.
  if (length > kMaxImportBytes) {
    BeepAndShowString(instance, tooBigString);
    return refused;
  }
  return 0;
}

void ShowString(HINSTANCE instance, UINT id) {
  char text[255] = "";
  LoadString(instance, id, text, sizeof text);
  HostShowAlert(text);
}

void BeepAndShowString(HINSTANCE instance, UINT id) {
  MessageBeep(0);
  ShowString(instance, id);
}

}  // namespace textblocks
