// The metafile export: the drawing rendered by LINKHOST into the file at the record's path, then
// the placeable header put in front of it. The renderer leaves bytes 18 to 39 free, so only its
// 18-byte metafile header moves (to 22) and the records stay where they are.
#include "wmf_export.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "file_tool.h"
#include "host/fileio.h"
#include "host/port.h"
#include "host/procs.h"
#include "shapehub/offscreen_port.h"
#include "host/services.h"
#include "host/values.h"
#include "linkhost/linkhost.h"
#include "windows.h"
#include "wmf_import.h"

namespace wmf {
namespace {

constexpr uint8_t kHv293RenderBit = 0x20;

int16_t Clamp16(double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); }

void PutWord(uint8_t* at, uint16_t w) {
  at[0] = static_cast<uint8_t>(w & 0xFF);
  at[1] = static_cast<uint8_t>(w >> 8);
}
uint16_t GetWord(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

// HV_293 bit 0x20 cleared and HV_39 set to 1 while the renderer runs, both put back after it.
class RenderValues {
 public:
  RenderValues() {
    HostGetSetValue(HV_293, &hv293_, kValueGet);
    HostGetSetValue(HV_39, &hv39_, kValueGet);
    if (hv293_ & kHv293RenderBit) {
      uint8_t cleared = static_cast<uint8_t>(hv293_ & ~kHv293RenderBit);
      HostGetSetValue(HV_293, &cleared, kValueSet);
    }
    int32_t one = 1;
    HostGetSetValue(HV_39, &one, kValueSet);
  }
  ~RenderValues() {
    HostGetSetValue(HV_39, &hv39_, kValueSet);
    HostGetSetValue(HV_293, &hv293_, kValueSet);
  }
  RenderValues(const RenderValues&) = delete;
  RenderValues& operator=(const RenderValues&) = delete;

 private:
  uint8_t hv293_ = 0;
  int32_t hv39_ = 0;
};

bool Seek(HFILE file, LONG offset, int origin) { return _llseek(file, offset, origin) != HFILE_ERROR; }

// The header moved and the placeable header written, once the file is known to hold what the
// renderer promises: the metafile header at 0 (9 words, version 0x0300) and, as its size says,
// records from 40 to the end of the file. Anything else is left unchanged: false.
bool WritePlaceableHeader(HFILE file, const Box& box) {
  uint8_t header[kHeaderSize];
  if (!Seek(file, 0, 0) || _lread(file, header, kHeaderSize) != kHeaderSize) return false;
  if (GetWord(header + 2) != 9 || GetWord(header + 4) != 0x0300) return false;
  uint32_t words = 0;
  std::memcpy(&words, header + 6, 4);
  const LONG size = _llseek(file, 0, 2);
  if (size == HFILE_ERROR || size < kPlaceableSize + kHeaderSize ||
      static_cast<uint64_t>(size) != uint64_t{words} * 2 + kPlaceableSize) {
    return false;
  }
  uint8_t placeable[kPlaceableSize];
  BuildPlaceableHeader(box, placeable);
  if (!Seek(file, kPlaceableSize, 0) || _lwrite(file, header, kHeaderSize) != kHeaderSize) return false;
  if (!Seek(file, 0, 0) || _lwrite(file, placeable, kPlaceableSize) != kPlaceableSize) return false;
  return Seek(file, 0, 2);
}

void DeleteByPath(const char* path) {
  OFSTRUCT info{};
  OpenFile(path, &info, OF_DELETE);
}

}  // namespace

const uint32_t kImageRops[8] = {0x00CC0020, 0x008800C6, 0x00990066, 0x00BB0226,
                                 0x00330008, 0x00220326, 0x00660046, 0x00EE0086};

namespace {

constexpr uint16_t kWindows310 = 778;

// `part` of `whole` (both Fixed edges) as pixels of `pixels` across `whole`.
int32_t Proportion(int64_t part, int64_t whole, int32_t pixels) {
  if (whole <= 0) return 0;
  return static_cast<int32_t>((part * pixels + whole / 2) / whole);
}

}  // namespace

int16_t DrawImageForMetafile(int16_t flags, const LongRect* dest, const PaintObjectData* image) {
  HostProc* procs = nullptr;
  PortRecord* port = nullptr;
  HostGetSetValue(HV_DRAW_PROCS, &procs, kValueGet);
  HostGetSetValue(HV_PORT, &port, kValueGet);
  if (!procs || !port || !dest) return 0;
  HostCall688();
  int16_t result = 0;
  if (flags & kDrawFrame) {
    uint8_t pattern[8];
    std::memset(pattern, 0xFF, sizeof pattern);
    const ColorRecord line = port->lineColor, fill = port->fillColor;  // packed: copied out by value
    DrawProc<DP_SET_PATTERN>(procs)(pattern, &line, &fill);
    DrawProc<DP_SET_PEN_SIZE>(procs)(kFixedOne, kFixedOne);
    DrawProc<DP_RECT>(procs)(kDrawFrame, dest);
  }
  if (!(flags & kDrawFill) || !image) return result;
  const int16_t mode = port->transferMode;
  const uint32_t rop = kImageRops[mode & 7];
  const HDC dc = port->dc;
  RECT window{};
  const int clipKind = GetClipBox(dc, &window);
  if (HostGetWindowsVersion() < kWindows310 || clipKind == ERROR || clipKind == NULLREGION) {
    HostDocRectToWindow(dest, &window);
  }
  LongRect clip{}, sect{};
  HostWindowRectToDoc(&window, &clip);
  if (!HostSectLongRect(dest, &clip, &sect)) return 0;
  const DibInfoHeader info = image->info;  // packed: copied out by value
  const int32_t width = info.biWidth, height = std::abs(info.biHeight);
  const int64_t destW = int64_t{dest->right} - dest->left, destH = int64_t{dest->bottom} - dest->top;
  const int32_t sx = Proportion(int64_t{sect.left} - dest->left, destW, width);
  const int32_t sw = Proportion(int64_t{sect.right} - dest->left, destW, width) - sx;
  const int32_t fromTop = Proportion(int64_t{sect.top} - dest->top, destH, height);
  const int32_t sh = Proportion(int64_t{sect.bottom} - dest->top, destH, height) - fromTop;
  // Rows are stored bottom up: the source rectangle's y counts from the bottom row.
  const int32_t sy = height - fromTop - sh;
  RECT to{};
  HostDocRectToWindow(&sect, &to);
  const auto* bytes = reinterpret_cast<const uint8_t*>(image);
  const uint32_t rowsOffset = image->rowsOffset;
  result = static_cast<int16_t>(StretchDIBits(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, sx, sy, sw,
                                              sh, bytes + rowsOffset, reinterpret_cast<const BITMAPINFO*>(bytes + 12),
                                              DIB_RGB_COLORS, rop));
  return result;
}

int16_t DrawTextAtForMetafile(int32_t angle, const LongPt* centre, const LongPt* position, int16_t count,
                              const char* text) {
  // Host value 315 is the device context the metafile's drawing goes to (LINKHOST's while it
  // renders): the offscreen port's drawing must not leave the port on another one.
  HostProc* procs = nullptr;
  HostGetSetValue(HV_DRAW_PROCS, &procs, kValueGet);
  if (!procs || !centre) return -1;
  // The text-at procedure of the table in force (nothing in this host puts this one there; a
  // table that held it would reach it again, which the guard below stops). Slot 0 of the host's
  // own table is a procedure, not a chain, so the chain is not followed.
  DrawTextAtProc draw = DrawProc<DP_TEXT_AT>(procs);
  HDC screen = GetDC(0);
  const int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  ReleaseDC(0, screen);
  auto* offscreen = new (std::nothrow) HostOffscreenPort;
  if (!offscreen) return -1;
  offscreen->slots = HostOffscreenPortClass();
  const LongRect frame{centre->v, centre->h, centre->v + 10 * kFixedOne, centre->h + 10 * kFixedOne};
  int16_t code = OffscreenCall<OSP_CREATE>(offscreen)(offscreen, &frame, static_cast<int16_t>(depth), 0, 0, 0, 0, 0, 3);
  if (code == 0) code = OffscreenCall<OSP_BEGIN_DRAWING>(offscreen)(offscreen);
  if (code != 0) {
    OffscreenCall<OSP_DESTROY>(offscreen)(offscreen);
    return code;
  }
  // A table whose slot 45 is this procedure and that chains to nothing would call it again.
  static bool drawing = false;
  if (draw && !drawing) {
    drawing = true;
    draw(angle, centre, position, count, text);
    drawing = false;
  }
  OffscreenCall<OSP_END_DRAWING>(offscreen)(offscreen);
  OffscreenCall<OSP_DESTROY>(offscreen)(offscreen);
  int16_t dc = 0;
  HostGetSetValue(HV_315, &dc, kValueGet);
  PortRecord* port = nullptr;
  HostGetSetValue(HV_PORT, &port, kValueGet);
  if (port) port->dc = static_cast<uint16_t>(dc);
  return dc;
}

Box BoxOf(const LongRect* bounds) {
  if (!bounds) return Box{0, 0, kUnitsPerInch, kUnitsPerInch};
  auto units = [](Fixed f) { return static_cast<double>(f) / 65536.0; };
  return Box{Clamp16(std::floor(units(bounds->left))), Clamp16(std::floor(units(bounds->top))),
             Clamp16(std::ceil(units(bounds->right))), Clamp16(std::ceil(units(bounds->bottom)))};
}

void BuildPlaceableHeader(const Box& box, uint8_t out[22]) {
  const uint16_t words[10] = {static_cast<uint16_t>(kPlaceableKey & 0xFFFF), static_cast<uint16_t>(kPlaceableKey >> 16),
                              0,
                              static_cast<uint16_t>(box.left), static_cast<uint16_t>(box.top),
                              static_cast<uint16_t>(box.right), static_cast<uint16_t>(box.bottom),
                              static_cast<uint16_t>(kUnitsPerInch), 0, 0};
  uint16_t checksum = 0;
  for (int i = 0; i < 10; ++i) {
    PutWord(out + 2 * i, words[i]);
    checksum ^= words[i];
  }
  PutWord(out + 20, checksum);
}

int16_t ExportMetafile(int16_t fileHandle, const char* path) {
  if (!path || !*path) return IO_FAILED;
  _lclose(fileHandle);
  int16_t rendered = 0;
  {
    RenderValues values;
    rendered = RenderDrawingToMetafile(LinkRenderOptions{}, 0, path);
  }
  if (rendered == 0) return IO_FAILED;
  HFILE file = _lopen(path, OF_READWRITE);
  if (file == HFILE_ERROR) {
    DeleteByPath(path);
    return IO_FAILED;
  }
  // The box in document units: the header declares 72 units per inch, so the file's size must
  // not follow the view.
  LongRect bounds{};
  void* document = nullptr;
  HostGetSetValue(HV_DOCUMENT, &document, kValueGet);
  const bool any = filetool::DrawingBounds(document, &bounds);
  const bool written = WritePlaceableHeader(file, BoxOf(any ? &bounds : nullptr));
  // The reopened file is closed before the reply: the driver closes only the handles it knows.
  const bool closed = _lclose(file) != HFILE_ERROR;
  if (!written || !closed) {
    DeleteByPath(path);
    return IO_FAILED;
  }
  return IO_DONE;
}

}  // namespace wmf
