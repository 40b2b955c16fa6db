// textport ("txtt"): the plain-text import tool. It registers "Text (ASCII) Format" with the
// extension "TXT" and reads a file of up to 131072 bytes in chunks of 13312, each into a text
// block of its own in Arial 12; the blocks are chained into one flow, placed and grouped.
#include <cstring>

#include "host/fileio.h"
#include "host/services.h"
#include "host/tool.h"
#include "text_blocks.h"
#include "windows.h"

namespace textport {
namespace {

using textblocks::Importer;

constexpr UINT kTooBigString = 1003;
constexpr int32_t kBufferBytes = 32768;
constexpr UINT kChunkBytes = 13312;
constexpr int16_t kRefused = 2;

HINSTANCE g_instance = 0;

int16_t CheckTextSize(FileIoRecord* record) {
  return textblocks::CheckImportSize(record, g_instance, kTooBigString, kRefused);
}

// Reads the file chunk by chunk, a block a chunk. A further block is made only once the next
// read gave bytes, so a file of whole chunks ends without an empty block; an empty file has its
// block closed and disposed of and answers 2. A block that cannot be made stops the reading:
// what was read is chained, placed and grouped, and the answer is -1.
int16_t ReadTextFile(int16_t file) {
  HostHandle buffer = HostAllocHugeHandle(kBufferBytes, 2);
  if (!buffer) return IO_NOT_STARTED;
  auto* bytes = static_cast<char*>(HostLockHandle(buffer));
  HostHandle list = textblocks::NewTextBlockList();
  LongRect rect = textblocks::kFirstTextRect;
  int16_t block = list ? textblocks::CreateTextBlock(&rect, Importer::Text) : -1;
  if (!bytes || block == -1) {
    if (list) HostFreeHandle(list);
    HostFreeHandle(buffer);
    return IO_NOT_STARTED;
  }
  bool open = true;
  int16_t reply = IO_DONE;
  for (;;) {
    std::memset(bytes, 0, kBufferBytes);
    const UINT n = _lread(file, bytes, kChunkBytes);
    if (n == 0 || n > kChunkBytes) break;
    if (!open) {
      rect = textblocks::NextBlockRect(block);
      block = textblocks::CreateTextBlock(&rect, Importer::Text);
      if (block == -1) {
        reply = IO_NOT_STARTED;
        break;
      }
      open = true;
    }
    for (UINT i = 0; i < n; ++i)
      bytes[i] = static_cast<char>(textblocks::HostCharFromAnsi(static_cast<uint8_t>(bytes[i])));
    textblocks::FoldLineBreaks(bytes, static_cast<int32_t>(n));
    if (!textblocks::InsertPlainText(bytes, static_cast<int32_t>(n))) reply = IO_NOT_STARTED;
    if (!textblocks::EndTextBlock(Importer::Text)) reply = IO_NOT_STARTED;
    // A block left out of the list stands outside the chain and the group: not a whole import.
    if (!textblocks::AppendTextBlock(block, &list)) reply = IO_NOT_STARTED;
    open = false;
    if (n < kChunkBytes) break;
  }
  if (open) {
    // Nothing was read into the first block.
    textblocks::EndTextBlock(Importer::Text);
    HostDisposeObject(block);
    HostFreeHandle(list);
    HostFreeHandle(buffer);
    return kRefused;
  }
  if (!textblocks::FinishTextImport(&list, Importer::Text)) reply = IO_NOT_STARTED;
  HostFreeHandle(buffer);
  return reply;
}

int16_t ImportText(FileIoRecord* record) {
  if (int16_t refused = CheckTextSize(record)) return refused;
  return ReadTextFile(record->fileHandle);
}

}  // namespace
}  // namespace textport

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  textport::g_instance = instance;
  return 1;
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  static constexpr textblocks::TextImportTool kTool{&textport::g_instance, 100, 101, FourCC("txtt"),
                                                    &textport::ImportText};
  textblocks::AnswerTextImportMessage(msg, pb, result, kTool);
}
