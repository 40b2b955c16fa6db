// rtfport ("rtft"): the Rich Text Format import tool. It registers "Rich Text Format" with the
// extension "RTF" and reads a file of up to 131072 bytes as formatted text (rtf_reader.h).
#include "host/fileio.h"
#include "host/services.h"
#include "host/tool.h"
#include "rtf_reader.h"
#include "text_blocks.h"
#include "windows.h"

namespace rtfport {
namespace {

HINSTANCE g_instance = 0;

int16_t CheckRtfSize(FileIoRecord* record) {
  return textblocks::CheckImportSize(record, g_instance, kTooBigString, kRefused);
}

int16_t ImportRtf(FileIoRecord* record) {
  if (int16_t refused = CheckRtfSize(record)) return refused;
  textblocks::RunFormat format{};
  format.file = record->fileHandle;
  return ReadRtfFile(g_instance, &format);
}

}  // namespace
}  // namespace rtfport

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  rtfport::g_instance = instance;
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  static constexpr textblocks::TextImportTool kTool{&rtfport::g_instance, 100, 101, FourCC("rtft"),
                                                    &rtfport::ImportRtf};
  textblocks::AnswerTextImportMessage(msg, pb, result, kTool);
}
