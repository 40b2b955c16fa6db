/*
 * Routes a raster tool's file messages to its handlers and builds bitmap objects from decoded
 * pictures. On import or export the FileIoRecord is taken from the message, the host's file handle
 * is closed or passed on, and the handler's answer becomes the result. For a picture,
 * FillBitmapObject must succeed first, since it sizes the block and writes the head that
 * BitmapRows later checks to find where the rows start.
 */
#include "raster_tool.h"

#include <cstring>
#include <string>

#include "file_tool.h"
#include "host/fileio.h"
#include "host/object.h"
#include "host/services.h"
#include "host/values.h"

namespace rastertool {

int16_t BuildFileFormatList(ToolParams* pb, HINSTANCE instance) {
  // The last argument of the call below is the number of rows here, so the two must change
  // together.
  static constexpr filetool::FormatRow kFormat[] = {{0, kFormatNameString, kExtensionString, kFormatCodeExtension}};
  return filetool::BuildFileFormatList(pb, instance, kFormat, 1);
}

// The return value says only whether the message was handled; success or failure travels in
// `result`, which TM_QUIT leaves as it was.
bool AnswerFileMessage(int32_t msg, ToolParams* pb, int32_t* result, HINSTANCE instance, const FileMessages& handlers) {
  switch (msg) {
    case TM_INIT:
      *result = BuildFileFormatList(pb, instance);
      return true;
    case TM_QUIT:
      filetool::FreeFileFormatList(pb);
      return true;
    case TM_IMPORT:
    case TM_EXPORT: {
      auto* record = MsgArgAs<FileIoRecord>(pb);
      if (!record) {
        *result = msg == TM_IMPORT ? IO_NOT_STARTED : IO_FAILED;
        return true;
      }
      // Tested before the close below, because this handler writes through the handle and needs it
      // open.
      if (msg == TM_EXPORT && handlers.exportToHandle) {
        *result = handlers.exportToHandle(record->fileHandle);
        return true;
      }
      if (record->fileHandle && (msg == TM_EXPORT || handlers.closeOnImport)) {
        _lclose(record->fileHandle);
        // Zeroing the field tells later users of the record that the handle is gone, so it is not
        // closed twice.
        record->fileHandle = 0;
      }
      if (msg == TM_EXPORT) {
        *result = handlers.exportTo(record->path);
      } else {
        // Only bits 16 to 31 count: 0x00010000 gives true, 0x00020001 gives false.
        bool noPlacement = ((static_cast<uint64_t>(pb->msgData) >> 16) & 0xFFFF) == 1;
        *result = handlers.import(record, noPlacement);
      }
      return true;
    }
    default:
      return false;
  }
}

void ShowErrorText(HINSTANCE instance, const char* text) {
  // Starting empty keeps the box usable, without a caption, if the string cannot be loaded.
  char caption[256] = "";
  LoadString(instance, kCaptionString, caption, sizeof caption);
  HWND owner = static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW));
  MessageBox(owner, text, caption, MB_OK | MB_ICONHAND);
}

void ShowToolError(HINSTANCE instance, UINT id) {
  char text[256] = "";
  LoadString(instance, id, text, sizeof text);
  ShowErrorText(instance, text);
}

void InvertBytes(uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
}

int16_t NewBitmapObject() { return HostNewObject(); }

// The header is checked before the object is touched, but a failed resize comes after its fields
// and bounds have changed. A height below 1 is refused, which rules out top-down DIBs.
bool FillBitmapObject(int16_t object, const DibInfoHeader& header, const uint8_t* palette) {
  const int bits = header.biBitCount;
  if (!BitmapDepthAllowed(bits) || header.biWidth < 1 || header.biHeight < 1 || header.biClrUsed > 256) return false;
  const int64_t stride = BitmapRowStride(header.biWidth, bits);
  const int64_t colours = BitmapPaletteCount(bits, header.biClrUsed);
  const int64_t offset = BitmapRowsOffset(colours);
  const int64_t size = offset + stride * header.biHeight;
  // The stride must fit the 16-bit `rowStride` field of the head.
  if (stride > 0xFFFF || size > kMaxBitmapBlock) return false;

  ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return false;
  h->kind = OBJ_BITMAP;
  h->penWidth = 1;
  h->penHeight = 1;
  h->penWidthFraction = h->penHeightFraction = 0;
  h->penMode = h->penPattern = h->fillPattern = 0;
  h->param1 = static_cast<int16_t>(bits);
  h->param2 = 0;
  h->host44 = 0;
  for (int i = 0; i < 3; ++i) {
    h->foreColor[i] = 0;
    h->backColor[i] = 0xFFFF;
  }
  // A unit a pixel; sizes past the coordinate range stop at its edge.
  auto units = [](int32_t pixels) { return pixels > 32767 ? INT32_MAX : static_cast<Fixed>(pixels * 65536); };
  // The order is top, left, bottom, right. 32767 pixels give 2147418112, which still fits; 32768
  // would overflow 32 bits and becomes INT32_MAX.
  LongRect bounds{0, 0, units(header.biHeight), units(header.biWidth)};
  HostSetObjectBounds(&bounds, object);
  // Resizing comes before the data pointer is fetched, as the block may move.
  if (HostResizeObjectData(object, static_cast<int32_t>(size)) != 1) return false;
  auto* block = static_cast<uint8_t*>(HostGetObjectData(object));
  if (!block) return false;
  PaintObjectData head{};
  head.rowsOffset = static_cast<uint32_t>(offset);
  head.rowStride = static_cast<uint16_t>(stride);
  head.paletteCount = static_cast<uint16_t>(colours);
  head.info = header;
  // 0 is BI_RGB, for which an image size of 0 is valid; the caller must therefore store
  // uncompressed rows.
  head.info.biCompression = 0;
  head.info.biSizeImage = 0;
  std::memcpy(block, &head, sizeof head);
  if (colours) {
    if (palette) {
      std::memcpy(block + kPaintPaletteOffset, palette, static_cast<size_t>(4 * colours));
    } else {
      // Without a palette the entries, four bytes each, are cleared so that no leftover bytes act
      // as colours.
      std::memset(block + kPaintPaletteOffset, 0, static_cast<size_t>(4 * colours));
    }
  }
  return true;
}

uint8_t* BitmapRows(int16_t object, uint32_t* stride) {
  // The block is the one FillBitmapObject sized: its own header vouches for its length.
  auto* block = static_cast<PaintObjectData*>(HostGetObjectData(object));
  // On null, `stride` is left unwritten.
  if (!BitmapBlockValid(block, kMaxBitmapBlock)) return nullptr;
  if (stride) *stride = block->rowStride;
  return reinterpret_cast<uint8_t*>(block) + block->rowsOffset;
}

}  // namespace rastertool
