// The metafile export: the drawing rendered by LINKHOST into the file at the record's path, then
// the placeable header put in front of it. The renderer leaves bytes 18 to 39 free, so only its
// 18-byte metafile header moves (to 22) and the records stay where they are.
#include "wmf_export.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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

namespace {

// The colour depth of the screen (bits per pixel times planes of the desktop's device context).
int16_t ScreenDepth() {
  HDC screen = GetDC(0);
  const int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  ReleaseDC(0, screen);
  return static_cast<int16_t>(depth);
}

// `draw` run while an offscreen port over `frame` at `depth` is the drawing destination: the port
// created (slot 15, flags 3), begun (21), ended (22) and destroyed (0). 0, or the port's code when
// it could not be created or begun; `draw` is then not run.
template <typename Draw>
int16_t InOffscreenPort(const LongRect& frame, int16_t depth, Draw&& draw) {
  auto* offscreen = new (std::nothrow) HostOffscreenPort;
  if (!offscreen) return -1;
  offscreen->slots = HostOffscreenPortClass();
  int16_t code = OffscreenCall<OSP_CREATE>(offscreen)(offscreen, &frame, depth, 0, 0, 0, 0, 0, 3);
  if (code == 0) code = OffscreenCall<OSP_BEGIN_DRAWING>(offscreen)(offscreen);
  if (code != 0) {
    OffscreenCall<OSP_DESTROY>(offscreen)(offscreen);
    return code;
  }
  draw();
  OffscreenCall<OSP_END_DRAWING>(offscreen)(offscreen);
  OffscreenCall<OSP_DESTROY>(offscreen)(offscreen);
  return 0;
}

// Host value 315 (the device context the metafile's drawing goes to, LINKHOST's while it renders)
// put into the port; the answer is that value.
int16_t PortOnRecordingDc() {
  int16_t dc = 0;
  HostGetSetValue(HV_315, &dc, kValueGet);
  PortRecord* port = nullptr;
  HostGetSetValue(HV_PORT, &port, kValueGet);
  if (port) port->dc = static_cast<uint16_t>(dc);
  return dc;
}

LongRect TenUnitsAt(const LongPt& at) {
  return LongRect{at.v, at.h, at.v + 10 * kFixedOne, at.h + 10 * kFixedOne};
}

// The arrow's ends word (port +240: 1 the end, 2 the start; 0x10 asks for the offscreen arrow
// step), the last word of the port's ArrowType.
constexpr size_t kArrowEndsOffset = 30;
constexpr uint16_t kArrowOffscreenStep = 0x10;

uint16_t ArrowEnds(const PortRecord& port) {
  uint16_t ends = 0;
  std::memcpy(&ends, reinterpret_cast<const uint8_t*>(&port) + offsetof(PortRecord, arrow) + kArrowEndsOffset, sizeof ends);
  return ends;
}

}  // namespace

int16_t DrawTextAtForMetafile(int32_t angle, const LongPt* centre, const LongPt* position, int16_t count,
                              const char* text) {
  HostProc* procs = nullptr;
  HostGetSetValue(HV_DRAW_PROCS, &procs, kValueGet);
  if (!procs || !centre) return -1;
  // The text-at procedure of the table in force (nothing in this host puts this one there; a
  // table that held it would reach it again, which the guard below stops). Slot 0 of the host's
  // own table is a procedure, not a chain, so the chain is not followed.
  DrawTextAtProc draw = DrawProc<DP_TEXT_AT>(procs);
  static bool drawing = false;
  const int16_t code = InOffscreenPort(TenUnitsAt(*centre), ScreenDepth(), [&] {
    if (!draw || drawing) return;
    drawing = true;
    draw(angle, centre, position, count, text);
    drawing = false;
  });
  if (code != 0) return code;
  // The offscreen port's drawing must not leave the port on another device context.
  return PortOnRecordingDc();
}

int16_t DrawLineForMetafile(const LongPt* from, const LongPt* to) {
  HostProc* procs = nullptr;
  PortRecord* port = nullptr;
  HostGetSetValue(HV_DRAW_PROCS, &procs, kValueGet);
  HostGetSetValue(HV_PORT, &port, kValueGet);
  if (!procs || !port || !from || !to) return 0;
  const uint8_t arrowsOn = port->arrowsOn;
  const uint16_t ends = ArrowEnds(*port);
  if (arrowsOn) {
    const Fixed pen[2] = {port->lineWidth, port->lineHeight};
    HostDrawArrowHead(from, to, pen, static_cast<int16_t>(ends), 0, 0);
    port->arrowsOn = 0;
  }
  HostCall688();
  if (HostPaintNeedsDefault(1)) {
    HostCall959(from, to);
  } else {
    // HostDocToWindowPoint answers x in the low word and y in the high word.
    auto window = [](const LongPt* p) {
      const auto xy = static_cast<uint32_t>(HostDocToWindowPoint(p));
      return DevicePoint{static_cast<int16_t>(xy & 0xFFFF), static_cast<int16_t>(xy >> 16)};
    };
    DrawProc<DP_LOW_LINE>(procs)(window(from), window(to));
  }
  port->arrowsOn = arrowsOn;
  if (!arrowsOn || !(ends & kArrowOffscreenStep)) return 0;
  Fixed vector[2] = {0, 0};
  HostVectorAngle(from, to, vector);
  return InOffscreenPort(TenUnitsAt(*from), ScreenDepth(), [&] {
    const ArrowType arrow = port->arrow;  // packed: copied out by value
    port->arrowsOn = 0;
    HostCall687(&arrow, HostGetValueShort(HV_291), from, vector);
    port->arrowsOn = arrowsOn;
  });
}

namespace {

// Scale and origin slots of the primitive table.
constexpr int kSlotSetScale = 27;
constexpr int kSlotGetScale = 28;
constexpr int kSlotSetOrigin = 31;
constexpr int kSlotGetOrigin = 32;
using SetScaleProc = void (*)(Fixed h, Fixed v);
using GetScaleProc = void (*)(Fixed* h, Fixed* v);
using SetOriginProc = void (*)(const LongPt* origin);
using GetOriginProc = void (*)(LongPt* origin);
// Slot 69 of the host's table sets the pattern of what follows, pen and fill alike; slot 71 then
// sets the fill's own.
constexpr int kSlotPenPatternNumber = 69;

// The pattern-copy transfer mode the box is filled in, and the host's raster operation for it.
constexpr int16_t kTransferPatCopy = 8;

// The box a text object's procedure frames or fills: its bounds, or those bounds as a polygon
// turned with the text.
struct TextBox {
  LongRect rect{};
  HostHandle polygon = 0;
  void Draw(HostProc* procs, int16_t verb, LongPt shift) const {
    if (!polygon) {
      const LongRect r{rect.top + shift.v, rect.left + shift.h, rect.bottom + shift.v, rect.right + shift.h};
      DrawProc<DP_RECT>(procs)(verb, &r);
      return;
    }
    auto* list = static_cast<PointList*>(HostLockHandle(polygon));
    if (!list) return;
    int32_t count = 0;
    std::memcpy(&count, reinterpret_cast<const uint8_t*>(list) + offsetof(PointList, count), sizeof count);
    auto* points = reinterpret_cast<uint8_t*>(list + 1);
    auto move = [&](LongPt by) {
      for (int32_t i = 0; i < count; ++i) {
        LongPt p{};
        std::memcpy(&p, points + 8 * static_cast<size_t>(i), sizeof p);
        p.v += by.v;
        p.h += by.h;
        std::memcpy(points + 8 * static_cast<size_t>(i), &p, sizeof p);
      }
    };
    move(shift);
    DrawProc<DP_POLYGON>(procs)(verb, list);
    move(LongPt{-shift.v, -shift.h});
  }
};

// The text's turn as the host keeps it: the header's rotation word (+58, whole degrees
// counter-clockwise) while the word at +60 is set; a mirrored text (its data's mode word +22 is
// 1 or 2, as the host's flip leaves it) turns the other way.
int16_t TextTurnOf(int16_t object, const ObjectHeader& head) {
  if (head.kind != OBJ_TEXT || head.host60 == 0) return 0;
  int16_t turn = static_cast<int16_t>(((static_cast<int16_t>(head.host58) % 360) + 360) % 360);
  const auto* data = static_cast<const uint8_t*>(HostGetObjectData(object));
  if (turn != 0 && data && head.kindLong >= static_cast<int32_t>(sizeof(TextObjectData))) {
    int16_t mirror = 0;
    std::memcpy(&mirror, data + offsetof(TextObjectData, modeWord), sizeof mirror);
    if (mirror == 1 || mirror == 2) turn = static_cast<int16_t>(-turn);
  }
  return turn;
}

// The object's pen and fill put into the port, the figure drawn on the recording device context
// (host value 315) at origin (0, 0), and the port's origin and device context put back.
void DrawWithObjectPen(HostProc* procs, PortRecord* port, const ObjectHeader& head, const TextBox& box, int16_t verb) {
  const uint16_t savedDc = port->dc;
  int16_t recording = 0;
  HostGetSetValue(HV_315, &recording, kValueGet);
  port->dc = static_cast<uint16_t>(recording);
  if (port->dc) SetROP2(port->dc, R2_COPYPEN);
  ProcSlot<SetPatternNumberProc>(procs, kSlotPenPatternNumber)(head.penPattern);
  DrawProc<DP_SET_FILL_PATTERN_NUMBER>(procs)(head.fillPattern);
  uint16_t foreWords[3], backWords[3];
  std::memcpy(foreWords, head.foreColor, sizeof foreWords);
  std::memcpy(backWords, head.backColor, sizeof backWords);
  ColorRecord fore{}, back{};
  HostRgbWordsToColorEntry(foreWords, &fore);
  HostRgbWordsToColorEntry(backWords, &back);
  DrawProc<DP_SET_OBJECT_COLORS>(procs)(&fore, &back);
  // The host's slot 67 keeps the fill colour: the back colour goes there too.
  DrawProc<DP_SET_FILL_COLOR>(procs)(&back);
  auto size = [](int8_t whole, uint8_t fraction) { return static_cast<Fixed>(whole) * kFixedOne + fraction * 256; };
  DrawProc<DP_SET_PEN_SIZE>(procs)(size(head.penWidth, head.penWidthFraction), size(head.penHeight, head.penHeightFraction));
  LongPt origin{};
  ProcSlot<GetOriginProc>(procs, kSlotGetOrigin)(&origin);
  const LongPt zero{0, 0};
  ProcSlot<SetOriginProc>(procs, kSlotSetOrigin)(&zero);
  // At origin (0, 0) the figure moves by minus the document point at the window's corner, so it
  // lands on the pixels it covered before.
  LongPt corner{};
  HostWindowToDocPoint(0, 0, &corner);
  box.Draw(procs, verb, LongPt{-corner.v, -corner.h});
  ProcSlot<SetOriginProc>(procs, kSlotSetOrigin)(&origin);
  port->dc = savedDc;
}

}  // namespace

void DrawTextObjectForMetafile(int16_t mode, int16_t object, bool setUp) {
  HostProc* procs = nullptr;
  PortRecord* port = nullptr;
  HostGetSetValue(HV_DRAW_PROCS, &procs, kValueGet);
  HostGetSetValue(HV_PORT, &port, kValueGet);
  const ObjectHeader* header = HostGetObjectHeader(object);
  if (!procs || !port || !header) return;
  ObjectHeader head{};
  std::memcpy(&head, header, sizeof head);
  TextBox box;
  HostGetObjectBounds(&box.rect, object);
  RECT window{};
  HostDocRectToWindow(&box.rect, &window);
  auto draw = [&](int16_t verb) {
    if (setUp) return DrawWithObjectPen(procs, port, head, box, verb);
    box.Draw(procs, verb, LongPt{0, 0});
  };
  if (mode & kDrawFrame) draw(kDrawFrame);
  // A magnified port draws the text at the document's own size: the scale loses the magnification
  // for the length of the drawing.
  const Fixed magnification = port->scale[kPortMagnification];
  const bool unmagnify = magnification != kFixedOne && magnification != 0 && port->documentScale != 1;
  Fixed scaleH = 0, scaleV = 0;
  if (unmagnify) {
    ProcSlot<GetScaleProc>(procs, kSlotGetScale)(&scaleH, &scaleV);
    ProcSlot<SetScaleProc>(procs, kSlotSetScale)(HostFixedDivide(scaleH, magnification),
                                                 HostFixedDivide(scaleV, magnification));
  }
  if (mode & kDrawFill) {
    // The host keeps no box flags of its own for a text: its pen and fill patterns say whether
    // the box is framed and filled.
    const bool boxed = box.rect.right > box.rect.left && box.rect.bottom > box.rect.top;
    const int16_t verb = static_cast<int16_t>((boxed && head.penPattern != 0 ? kDrawFrame : 0) |
                                              (head.fillPattern != 0 ? kDrawFill : 0));
    if (verb != 0) {
      const int16_t savedTransfer = port->transferMode;
      const int16_t savedRop = port->portState.rasterOp;
      port->transferMode = kTransferPatCopy;
      DrawProc<DP_SET_RASTER_OP>(procs)(kRasterOpCopy);
      // Turned about the frame's top-left corner, where the host turns its text. Without memory
      // for the turned box the text is still drawn, without its box.
      const int16_t turn = TextTurnOf(object, head);
      auto* list = turn != 0 && (box.polygon = HostRectToPolygon(&box.rect)) != 0
                       ? static_cast<PointList*>(HostLockHandle(box.polygon))
                       : nullptr;
      if (list) {
        Fixed sine = 0, cosine = 0;
        HostSinCos(turn, &sine, &cosine);
        const LongPt corner{box.rect.top, box.rect.left};
        HostCall890(list, &corner, sine, cosine);
      }
      if (turn == 0 || list) draw(verb);
      if (box.polygon) HostFreeHandle(box.polygon);
      box.polygon = 0;
      DrawProc<DP_SET_RASTER_OP>(procs)(savedRop);
      port->transferMode = savedTransfer;
    }
    HostObjectRecordOp160(&window, object);
  }
  if (unmagnify) ProcSlot<SetScaleProc>(procs, kSlotSetScale)(scaleH, scaleV);
}

int16_t DrawTextObjectOffscreen(int16_t mode, int16_t object) {
  LongRect bounds{};
  HostGetObjectBounds(&bounds, object);
  const int16_t code = InOffscreenPort(bounds, 4, [&] { DrawTextObjectForMetafile(mode, object, true); });
  if (code != 0) return code;
  return PortOnRecordingDc();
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
