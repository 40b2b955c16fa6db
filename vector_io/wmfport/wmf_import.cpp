// The metafile reader: records from a file, a METAFILEPICT or bits in memory, each checked against
// the buffer it is read into and against the end of its source, then dispatched to the handler of
// its function, which "draws" it into the host's object builder.
//
// Bounds: a record must hold the 6 bytes of its own head (rdSize 3 words at least), must fit the
// record buffer the header sized, and must end inside the file or the bits; one that does not
// ends the reading as a damaged file: the error box names the place, what was built is disposed
// of, the import answers IO_FAILED. Inside a record, every count (points, polygons, characters,
// the rows of a bitmap) is checked against the record's own size; a record whose counts pass its
// end is left out, as are records too short for their fixed parameters.
#include "wmf_import.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/bitmap.h"
#include "host/color.h"
#include "host/dash.h"
#include "host/fileio.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"

namespace wmf {
namespace {

// ---- builder slots and their procedures --------------------------------------------------------

enum Slot {
  kSetPenSize = 6,
  kSetDashMode = 8,
  kSetDashPattern = 10,
  kSetTextFont = 17,
  kSetTextSize = 18,
  kSetTextStyle = 19,
  kSetTextPlacement = 20,
  kSetScale = 27,
  kGetScale = 28,
  kSetPenPosition = 29,
  kSetOrigin = 31,
  kGetOrigin = 32,
  kDrawLine = 34,
  kDrawRect = 35,
  kDrawRoundRect = 36,
  kDrawOval = 37,
  kDrawArcExplicit = 38,
  kDrawPolygon = 41,
  kDrawTextAt = 45,
  kDrawImage = 48,
  kSetPenColor = 65,
  kSetFillColor = 66,
  kSetPenPattern = 68,
  kSetPenPatternNumber = 69,
  kSetFillPattern = 70,
  kSetFillPatternNumber = 71,
  kSetTextScale = 76,
};

using FixedPairProc = void (*)(Fixed, Fixed);
using FixedPtrPairProc = void (*)(Fixed*, Fixed*);
using ShortProc = void (*)(int16_t);
using PatternProc = void (*)(const uint8_t*);
using DashProc = void (*)(const DashRecord*);
using PointProc = void (*)(const LongPt*);
using GetPointProc = void (*)(LongPt*);
using LineProc = void (*)(const LongPt*, const LongPt*);
using RectProc = void (*)(int16_t, const LongRect*);
using RoundRectProc = void (*)(int16_t, const LongRect*, Fixed, Fixed);
using ArcProc = void (*)(int16_t, const LongRect*, Fixed, Fixed);
using PolyProc = void (*)(int16_t, const PointList*);
using TextAtProc = void (*)(Fixed, const LongPt*, const LongPt*, int16_t, const char*);
using ImageProc = void (*)(int16_t, const LongRect*, const PaintObjectData*);
using ColorProc = void (*)(const ColorRecord*);

// Where the reader's error boxes say the fault was found.
constexpr const char* kImportSource = "WMF\\IMPRTWFM";
constexpr const char* kPasteSource = "WMF\\PASTEWMF";
constexpr int kPlaceableShort = 3067;
constexpr int kHeaderShort = 3085;
constexpr int kNoRecordBuffer = 3226;
constexpr int kDamagedFile = 3240;
constexpr int kNoMemory = 3250;
constexpr int kNoMemoryForBits = 1080;
constexpr int kNoConvertBuffer = 1050;
constexpr int kDamagedBits = 1060;
constexpr int kDamagedPicture = 1070;

constexpr UINT kTitleString = 1009;
constexpr int kProgressDialog = 1000;
constexpr int kTitleControl = 102;
constexpr int kBarControl = 103;

constexpr int16_t kKindBrush = 1;
constexpr int16_t kKindFont = 2;
constexpr int16_t kKindPen = 3;
constexpr int16_t kKindPalette = 5;
constexpr int16_t kKindFree = -1;

constexpr Fixed kOne = 0x10000;
constexpr int32_t kPictureLimitWords = 65535;
constexpr uint8_t kPictureKind = 19;

// One entry of the object table: what the record that made the object was (its function word,
// then its parameters), in a host handle of its own.
struct ObjectEntry {
  int16_t kind = kKindFree;
  HostHandle copy = 0;
  uint8_t* bytes = nullptr;
  uint32_t size = 0;  // parameter bytes after the function word
};

// MetafileImportState: one import, paste or conversion.
struct ImportState {
  int16_t file = 0;
  bool creating = false;
  LongPt penPosition{};
  HostHandle tableHandle = 0;
  ObjectEntry* table = nullptr;
  int16_t tableCount = 0;
  METAHEADER header{};
  HostHandle bufferHandle = 0;
  uint8_t* buffer = nullptr;
  uint32_t bufferSize = 0;
  HostProc* builder = nullptr;
  bool created = false;
  bool hasPlaceable = false;
  uint8_t placeable[kPlaceableSize] = {};
  Fixed textAngle = 0;
  bool applyEscapement = false;
  int32_t textAlignSeen = -1;
  int16_t group = 0;
  int16_t boxLeft = 0, boxTop = 0;
  uint16_t textColor[3] = {0, 0, 0};
  LOGFONT font{};
  Fixed penWidth = kOne;  // the pen width last handed to the builder, in metafile units
  bool damaged = false;
  bool outOfMemory = false;  // a shape, a stored record or a picture could not be had
  // Every object the builder made, to take them back when the bits turn out damaged or the
  // group cannot be made (a conversion builds no group at all).
  std::vector<int16_t> made;
};

// Globals of the tool (a nested message may arrive while the progress dialog pumps: each
// message works on its own state, these are the tool's).
HINSTANCE g_instance = 0;
int16_t g_fontDivisor = 1;
Fixed g_widthFactor = kOne, g_heightFactor = kOne;
bool g_abort = false;
HWND g_progress = 0;
int32_t g_progressTotal = 0;
int64_t g_barPainted = 0;  // the bar's right end as painted last

template <typename P>
P Proc(const ImportState& st, int slot) {
  return reinterpret_cast<P>(st.builder[slot]);
}

int16_t Word(const uint8_t* p, uint32_t i) {
  int16_t v;
  std::memcpy(&v, p + 2 * i, 2);
  return v;
}
uint32_t Dword(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
Fixed FromShort(int v) { return static_cast<Fixed>(static_cast<uint32_t>(v) << 16); }
LongPt Point(int16_t x, int16_t y) { return LongPt{FromShort(y), FromShort(x)}; }

void ErrorBox(const char* source, int line) {
  char text[160];
  std::snprintf(text, sizeof text, "Error in File %s \n in Line %d", source, line);
  MessageBox(static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW)), text, "WMF", MB_ICONWARNING);
}

ColorRecord ColorOf(uint32_t colorref) {
  uint16_t rgb[3] = {0, 0, 0};
  HostRgbToColorEntry(colorref, rgb);
  ColorRecord c{};
  HostRgbWordsToColorEntry(rgb, &c);
  return c;
}

PortRecord* Port() {
  PortRecord* port = nullptr;
  HostGetSetValue(HV_PORT, &port, kValueGet);
  return port;
}

// ---- the object table ------------------------------------------------------------------------

bool MakeObjectTable(ImportState& st) {
  st.tableCount = static_cast<int16_t>(std::min<uint32_t>(st.header.mtNoObjects, 0x7FFF));
  if (st.tableCount == 0) return true;
  st.tableHandle = HostAllocHandle(int32_t{st.tableCount} * static_cast<int32_t>(sizeof(ObjectEntry)), 0);
  if (!st.tableHandle) {
    st.tableCount = 0;
    return false;
  }
  st.table = static_cast<ObjectEntry*>(HostLockHandle(st.tableHandle));
  for (int i = 0; i < st.tableCount; ++i) st.table[i] = ObjectEntry{};
  return true;
}

void FreeEntry(ObjectEntry& e) {
  if (e.copy) HostFreeHandle(e.copy);
  e = ObjectEntry{};
}

void FreeObjectTable(ImportState& st) {
  for (int i = 0; i < st.tableCount; ++i) FreeEntry(st.table[i]);
  if (st.tableHandle) HostFreeHandle(st.tableHandle);
  st.tableHandle = 0;
  st.table = nullptr;
  st.tableCount = 0;
}

// Stores the record being dispatched in the lowest free entry; nothing when none is free (or the
// copy cannot be had: the object is then simply not kept, as when the table is full).
void StoreObject(ImportState& st, int16_t kind, uint16_t function, const uint8_t* params, uint32_t size) {
  if (!st.creating) return;
  for (int i = 0; i < st.tableCount; ++i) {
    ObjectEntry& e = st.table[i];
    if (e.kind != kKindFree) continue;
    HostHandle h = HostAllocHandle(static_cast<int32_t>(size + 2), 0);
    if (!h) {
      st.outOfMemory = true;
      return;
    }
    auto* bytes = static_cast<uint8_t*>(HostLockHandle(h));
    std::memcpy(bytes, &function, 2);
    if (size) std::memcpy(bytes + 2, params, size);
    e = ObjectEntry{kind, h, bytes, size};
    return;
  }
}

// ---- the handlers --------------------------------------------------------------------------

struct Record {
  uint16_t function;
  const uint8_t* params;
  uint32_t size;  // parameter bytes
  uint32_t words() const { return size / 2; }
  int16_t p(uint32_t i) const { return Word(params, i); }
};

void Dispatch(ImportState& st, const Record& r);

// After every shape the builder was given.
void Drew(ImportState& st) {
  st.created = true;
  const int16_t n = HostGetBuiltObject();
  if (n <= 0) {
    st.outOfMemory = true;
    return;
  }
  st.made.push_back(n);
}

// The objects made, where the builder left them loose (not in a group it made).
void DisposeMade(ImportState& st) {
  for (int16_t n : st.made) HostDisposeObject(n);
  st.made.clear();
  st.group = 0;
}

void SetPenPattern(ImportState& st, const uint8_t* bytes) { Proc<PatternProc>(st, kSetPenPattern)(bytes); }

void HandlePen(ImportState& st, const Record& r) {
  if (r.words() < 5) return;
  StoreObject(st, kKindPen, r.function, r.params, r.size);
  const int16_t style = r.p(0);
  int16_t width = r.p(1);
  const ColorRecord color = ColorOf(static_cast<uint16_t>(r.p(3)) | (uint32_t{static_cast<uint16_t>(r.p(4))} << 16));
  uint8_t pattern[8];
  std::memset(pattern, 0xFF, sizeof pattern);
  if (width == 0 && style >= 0 && style <= 4) width = 1;
  // {count, lengths}: the host's dash record, of which the builder reads the count's lengths.
  static const DashRecord kDashes[] = {{2, {5 * kOne, 3 * kOne}},
                                       {2, {2 * kOne, 2 * kOne}},
                                       {4, {5 * kOne, 3 * kOne, 2 * kOne, 3 * kOne}},
                                       {6, {5 * kOne, 2 * kOne, 2 * kOne, 2 * kOne, 2 * kOne, 2 * kOne}}};
  if (style >= 1 && style <= 4) {
    SetPenPattern(st, pattern);
    Proc<ShortProc>(st, kSetDashMode)(1);
    Proc<DashProc>(st, kSetDashPattern)(&kDashes[style - 1]);
  } else {
    // A pen that does not dash ends the dash of the pen before it.
    Proc<ShortProc>(st, kSetDashMode)(0);
    if (style == 5) {
      Proc<ShortProc>(st, kSetPenPatternNumber)(0);
    } else if (style == 6) {
      Proc<ShortProc>(st, kSetPenPatternNumber)(0);
      if (width == 0) std::memset(pattern + 4, 0, 4);
      SetPenPattern(st, pattern);
    } else {
      SetPenPattern(st, pattern);
    }
  }
  Proc<ColorProc>(st, kSetPenColor)(&color);
  st.penWidth = FromShort(width);
  Proc<FixedPairProc>(st, kSetPenSize)(st.penWidth, st.penWidth);
}

void HandleBrush(ImportState& st, const Record& r) {
  if (r.words() < 3) return;
  StoreObject(st, kKindBrush, r.function, r.params, r.size);
  const int16_t style = r.p(0);
  const ColorRecord color = ColorOf(static_cast<uint16_t>(r.p(1)) | (uint32_t{static_cast<uint16_t>(r.p(2))} << 16));
  switch (style) {
    case 0: {
      const uint8_t solid[8] = {};
      Proc<PatternProc>(st, kSetFillPattern)(solid);
      Proc<ColorProc>(st, kSetFillColor)(&color);
      break;
    }
    case 1:
      Proc<ShortProc>(st, kSetFillPatternNumber)(0);
      break;
    case 2:
    case 3:
    case 5:
      Proc<ColorProc>(st, kSetFillColor)(&color);
      break;
    default:
      break;
  }
}

// The 8 x 8 pattern of a 1-bit bitmap: the first byte of each of its top 8 rows (the rows are
// stored bottom up), inverted. A bitmap of fewer rows repeats them. Other depths, and a bitmap
// whose rows do not fit the record, give a solid fill.
void PatternFromRows(const uint8_t* rows, uint32_t available, int32_t height, uint32_t stride, int bits, uint8_t out[8]) {
  std::memset(out, 0, 8);
  if (bits != 1 || height <= 0 || stride == 0 || uint64_t{stride} * static_cast<uint64_t>(height) > available) return;
  for (int i = 0; i < 8; ++i) {
    const int32_t row = height - 1 - (i % height);
    out[i] = static_cast<uint8_t>(~rows[static_cast<uint64_t>(row) * stride]);
  }
}

void HandlePatternBrush(ImportState& st, const Record& r) {
  StoreObject(st, kKindBrush, r.function, r.params, r.size);
  uint8_t pattern[8] = {};
  if (r.function == kDibCreatePatternBrush) {
    // Style, usage, then a BITMAPINFOHEADER, its colour table and the rows.
    if (r.size >= 4 + sizeof(DibInfoHeader)) {
      DibInfoHeader h;
      std::memcpy(&h, r.params + 4, sizeof h);
      const int64_t palette = h.biBitCount <= 8 ? BitmapPaletteCount(h.biBitCount, h.biClrUsed) : 0;
      const int64_t rowsAt = 4 + int64_t{h.biSize} + 4 * palette;
      const int64_t stride = BitmapRowStride(h.biWidth, h.biBitCount);
      if (h.biSize >= 40 && rowsAt <= r.size && stride > 0 && stride < 0x10000 && h.biCompression == 0)
        PatternFromRows(r.params + rowsAt, r.size - static_cast<uint32_t>(rowsAt), h.biHeight,
                        static_cast<uint32_t>(stride), h.biBitCount, pattern);
    }
  } else if (r.size >= 32) {
    // A BITMAP16 (type, width, height, bytes per row, planes, bits per pixel, 4 bytes), 18
    // reserved bytes, then the rows.
    const int16_t height = r.p(2);
    const uint16_t stride = static_cast<uint16_t>(r.p(3));
    const int bits = r.params[9] * std::max<int>(1, r.params[8]);
    PatternFromRows(r.params + 32, r.size - 32, height, stride, bits, pattern);
  }
  Proc<PatternProc>(st, kSetFillPattern)(pattern);
}

// The text metrics of the font record with its width left out, on a device context of the
// screen: the width and height factors of a font made narrower or wider than its face.
void FontFactors(const LOGFONT& lf) {
  g_widthFactor = g_heightFactor = kOne;
  if (lf.lfWidth == 0) return;
  LOGFONT plain = lf;
  plain.lfWidth = 0;
  HDC screen = CreateCompatibleDC(0);
  if (!screen) return;
  HFONT font = CreateFontIndirect(&plain);
  if (font) {
    HGDIOBJ old = SelectObject(screen, font);
    TEXTMETRIC tm{};
    if (GetTextMetrics(screen, &tm) && tm.tmAveCharWidth > 0 && tm.tmHeight > 0) {
      const int height = std::abs(lf.lfHeight) - tm.tmExternalLeading;
      g_widthFactor = HostFixedDivide(FromShort(std::abs(lf.lfWidth)), FromShort(tm.tmAveCharWidth));
      if (height > 0) g_heightFactor = HostFixedDivide(FromShort(height), FromShort(tm.tmHeight));
    }
    SelectObject(screen, old);
    DeleteObject(font);
  }
  DeleteDC(screen);
}

void HandleFont(ImportState& st, const Record& r) {
  // The face name may be cut short or miss its NUL: at most the record's bytes, at most 32.
  if (r.size < 18) return;
  StoreObject(st, kKindFont, r.function, r.params, r.size);
  LOGFONT lf{};
  std::memcpy(&lf, r.params, std::min<uint32_t>(r.size, sizeof lf));
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  FontFactors(lf);
  const int divisor = g_fontDivisor > 0 ? g_fontDivisor : 1;
  lf.lfHeight = lf.lfHeight == 0 ? 12 : static_cast<int16_t>(lf.lfHeight / divisor);
  int16_t style = 0;
  if (lf.lfWeight > 400) style |= 1;
  if (lf.lfUnderline) style |= 4;
  if (lf.lfItalic) style |= 2;
  st.textAngle = 0;
  if (lf.lfEscapement != 0 && st.applyEscapement) {
    st.textAngle = HostFixedDivide(FromShort(lf.lfEscapement), FromShort(10));
    if (st.textAngle < 0 && st.boxTop < 0) st.textAngle = -st.textAngle;
  }
  Proc<ShortProc>(st, kSetTextSize)(static_cast<int16_t>(std::min(std::abs(int{lf.lfHeight}), 32767)));
  Proc<ShortProc>(st, kSetTextStyle)(style);
  uint8_t counted[256] = {};
  HostCToPString(lf.lfFaceName, counted);
  int16_t number = 0;
  HostGetFontNumber(counted, &number);
  Proc<ShortProc>(st, kSetTextFont)(number);
  st.font = lf;
}

void HandleSelect(ImportState& st, const Record& r) {
  st.creating = false;
  if (r.words() < 1) return;
  const int16_t index = r.p(0);
  if (index < 0 || index >= st.tableCount) return;
  const ObjectEntry& e = st.table[index];
  if (e.kind != kKindPen && e.kind != kKindBrush && e.kind != kKindFont) return;
  // The stored record is applied again as it was made; the copy in the buffer keeps it safe
  // from a handler that changes what it reads.
  if (e.size + 2 > st.bufferSize) return;
  std::memcpy(st.buffer, e.bytes + 2, e.size);
  uint16_t function;
  std::memcpy(&function, e.bytes, 2);
  Dispatch(st, Record{function, st.buffer, e.size});
}

void HandleDelete(ImportState& st, const Record& r) {
  if (r.words() < 1) return;
  const int16_t index = r.p(0);
  if (index < 0 || index >= st.tableCount) return;
  FreeEntry(st.table[index]);
}

void GetScale(ImportState& st, Fixed* h, Fixed* v) { Proc<FixedPtrPairProc>(st, kGetScale)(h, v); }

void HandleWindowOrg(ImportState& st, const Record& r) {
  if (r.words() < 2) return;
  // The builder subtracts its origin from the record's points before it scales them: the origin
  // is a point of the metafile, as the placeable box's corner is.
  const LongPt origin = Point(r.p(1), r.p(0));
  Proc<PointProc>(st, kSetOrigin)(&origin);
}

void HandleWindowExt(ImportState& st, const Record& r) {
  if (r.words() < 2) return;
  if (!(r.p(1) >= 0 && r.p(0) < 0)) return;
  Fixed h = kOne, v = kOne;
  GetScale(st, &h, &v);
  Proc<FixedPairProc>(st, kSetScale)(h, -v);
  LongPt origin{};
  Proc<GetPointProc>(st, kGetOrigin)(&origin);
  Proc<PointProc>(st, kSetOrigin)(&origin);
}

void HandleLineTo(ImportState& st, const Record& r) {
  if (r.words() < 2) return;
  const LongPt to = Point(r.p(1), r.p(0));
  const LongPt from = st.penPosition;
  Proc<LineProc>(st, kDrawLine)(&from, &to);
  Proc<PointProc>(st, kSetPenPosition)(&to);
  st.penPosition = to;
  Drew(st);
}

void HandleMoveTo(ImportState& st, const Record& r) {
  if (r.words() < 2) return;
  st.penPosition = Point(r.p(1), r.p(0));
  Proc<PointProc>(st, kSetPenPosition)(&st.penPosition);
}

// A point list of `count` points read from `at` (x, y pairs), and the first again when `close`.
std::vector<uint8_t> PointListOf(const uint8_t* at, int count, bool close) {
  const int total = count + (close ? 1 : 0);
  std::vector<uint8_t> bytes(sizeof(PointList) + sizeof(LongPt) * static_cast<size_t>(total), 0);
  auto* list = reinterpret_cast<PointList*>(bytes.data());
  list->count = total;
  for (int i = 0; i < count; ++i) list->Points()[i] = Point(Word(at, 2 * i), Word(at, 2 * i + 1));
  if (close) list->Points()[count] = list->Points()[0];
  return bytes;
}

void HandlePoly(ImportState& st, const Record& r, bool polygon) {
  if (r.words() < 1) return;
  const int16_t count = r.p(0);
  if (count <= 0 || uint32_t{1} + 2u * static_cast<uint32_t>(count) > r.words()) return;
  std::vector<uint8_t> list = PointListOf(r.params + 2, count, polygon);
  Proc<PolyProc>(st, kDrawPolygon)(polygon ? 3 : 1, reinterpret_cast<const PointList*>(list.data()));
  Drew(st);
}

void HandlePolyPolygon(ImportState& st, const Record& r) {
  if (r.words() < 1) return;
  const int16_t polygons = r.p(0);
  if (polygons <= 0 || uint32_t{1} + static_cast<uint32_t>(polygons) > r.words()) return;
  uint64_t points = 0;
  for (int i = 0; i < polygons; ++i) points += static_cast<uint16_t>(r.p(1 + i));
  if (1 + static_cast<uint64_t>(polygons) + 2 * points > r.words()) return;
  const uint8_t* at = r.params + 2 * (1 + polygons);
  for (int i = 0; i < polygons; ++i) {
    const int count = static_cast<uint16_t>(r.p(1 + i));
    if (count > 0) {
      std::vector<uint8_t> list = PointListOf(at, count, false);
      Proc<PolyProc>(st, kDrawPolygon)(3, reinterpret_cast<const PointList*>(list.data()));
      Drew(st);
    }
    at += 4 * count;
  }
}

// Left p3, top p2, right p1, bottom p0, moved in on each side by `inset`.
bool BoxOf(const Record& r, int inset, RECT* out) {
  if (r.words() < 4) return false;
  *out = RECT{static_cast<int16_t>(r.p(3) + inset), static_cast<int16_t>(r.p(2) + inset),
              static_cast<int16_t>(r.p(1) - inset), static_cast<int16_t>(r.p(0) - inset)};
  return true;
}

void HandleEllipseOrRect(ImportState& st, const Record& r, bool ellipse) {
  // The pen is drawn on the outline's middle: the shape moves in by half of it, so that the
  // pen's outer edge lies on the record's box. An ellipse moves in one unit more.
  const int half = (st.penWidth >> 16) / 2;
  RECT box;
  if (!BoxOf(r, half + (ellipse ? 1 : 0), &box)) return;
  LongRect rect{};
  HostRectToLongRect(&box, &rect);
  Proc<RectProc>(st, ellipse ? kDrawOval : kDrawRect)(3, &rect);
  Drew(st);
}

void HandleRoundRect(ImportState& st, const Record& r) {
  if (r.words() < 6) return;
  Fixed h = kOne, v = kOne;
  GetScale(st, &h, &v);
  Fixed left = FromShort(r.p(5)), top = FromShort(r.p(4)), right = FromShort(r.p(3)), bottom = FromShort(r.p(2));
  if ((h >= 0) != (left <= right)) std::swap(left, right);
  if ((v >= 0) != (top <= bottom)) std::swap(top, bottom);
  const LongRect rect{top, left, bottom, right};
  Proc<RoundRectProc>(st, kDrawRoundRect)(3, &rect, FromShort(r.p(1)), FromShort(r.p(0)));
  Drew(st);
}

void HandleArc(ImportState& st, const Record& r, bool pie) {
  if (r.words() < 8) return;
  const Fixed yEnd = FromShort(r.p(0)), xEnd = FromShort(r.p(1)), yStart = FromShort(r.p(2)), xStart = FromShort(r.p(3));
  const Fixed bottom = FromShort(r.p(4)), right = FromShort(r.p(5)), top = FromShort(r.p(6)), left = FromShort(r.p(7));
  const LongPt centre{FixedMidpoint(top, bottom), FixedMidpoint(left, right)};
  const Fixed a1 = HostFixedAtan2(SaturateFixed(int64_t{yStart} - centre.v), SaturateFixed(int64_t{xStart} - centre.h));
  const Fixed a2 = HostFixedAtan2(SaturateFixed(int64_t{yEnd} - centre.v), SaturateFixed(int64_t{xEnd} - centre.h));
  Fixed sweep = a2 - a1;
  if (sweep < 0) sweep += kFixedTwoPi;
  const LongRect rect{top, left, bottom, right};
  Proc<ArcProc>(st, kDrawArcExplicit)(pie ? 3 : 1, &rect, a1 - kFixedHalfPi, sweep);
  Drew(st);
  if (!pie) return;
  uint8_t solid[8];
  std::memset(solid, 0xFF, sizeof solid);
  SetPenPattern(st, solid);
  Proc<FixedPairProc>(st, kSetPenSize)(kOne, kOne);
  st.penWidth = kOne;
  const LongPt end{yEnd, xEnd}, start{yStart, xStart};
  Proc<LineProc>(st, kDrawLine)(&centre, &end);
  Drew(st);
  Proc<LineProc>(st, kDrawLine)(&centre, &start);
  Drew(st);
}

// The string's width and height in the current font, measured on a device context of the screen.
SIZE MeasureText(const ImportState& st, const char* text, int count) {
  SIZE size{0, 0};
  HDC dc = CreateCompatibleDC(0);
  if (!dc) return size;
  HFONT font = CreateFontIndirect(&st.font);
  HGDIOBJ old = font ? SelectObject(dc, font) : 0;
  DWORD extent = GetTextExtent(dc, text, count);
  size.cx = static_cast<int16_t>(LOWORD(extent));
  size.cy = static_cast<int16_t>(HIWORD(extent));
  if (font) {
    SelectObject(dc, old);
    DeleteObject(font);
  }
  DeleteDC(dc);
  return size;
}

void DrawText(ImportState& st, LongPt position, const char* text, int count) {
  LongPt centre{};
  if (st.textAngle != 0) {
    const SIZE extent = MeasureText(st, text, count);
    centre = LongPt{position.v + FromShort(extent.cy / 2), position.h + FromShort(extent.cx / 2)};
  }
  if (st.textAlignSeen < 0) Proc<ShortProc>(st, kSetTextPlacement)(10);
  PortRecord* port = Port();
  ColorRecord saved{};
  if (port) {
    saved = port->lineColor;
    port->lineColor.red = st.textColor[0];
    port->lineColor.green = st.textColor[1];
    port->lineColor.blue = st.textColor[2];
  }
  Proc<TextAtProc>(st, kDrawTextAt)(st.textAngle, &centre, &position, static_cast<int16_t>(count), text);
  if (port) port->lineColor = saved;
  Drew(st);
}

void HandleTextOut(ImportState& st, const Record& r) {
  if (r.words() < 1) return;
  const int16_t count = r.p(0);
  if (count <= 0) return;
  const uint32_t padded = (static_cast<uint32_t>(count) + 1) & ~1u;
  if (2 + padded + 4 > r.size) return;
  const char* text = reinterpret_cast<const char*>(r.params + 2);
  if (count == 1 && text[0] == ' ') return;
  const int16_t y = Word(r.params + 2 + padded, 0), x = Word(r.params + 2 + padded, 1);
  if (st.penPosition.v == 0 && st.penPosition.h == 0 && y != 0 && x != 0) st.penPosition = Point(x, y);
  Proc<FixedPairProc>(st, kSetTextScale)(g_widthFactor, g_heightFactor);
  const LongPt at = st.penPosition;
  DrawText(st, at, text, count);
  if (st.textAngle != 0) {
    const SIZE extent = MeasureText(st, text, count);
    st.penPosition = LongPt{at.v + FromShort(extent.cy), at.h + FromShort(extent.cx)};
  } else {
    st.penPosition = LongPt{};
  }
}

void HandleExtTextOut(ImportState& st, const Record& r) {
  if (r.words() < 4) return;
  const int16_t y = r.p(0), x = r.p(1), count = r.p(2), options = r.p(3);
  uint32_t at = 8;
  if (options & (ETO_OPAQUE | ETO_CLIPPED)) at += 8;
  if (count <= 0 || at + static_cast<uint32_t>(count) > r.size) return;
  DrawText(st, Point(x, y), reinterpret_cast<const char*>(r.params + at), count);
}

// STRETCHDIB: the record's DIB as a bitmap object's block, checked against the record. The
// block is the host's layout (host/bitmap.h): 1-bit rows come with a set bit for the darker of
// the two palette colours, top-down rows are turned bottom up. Compressed rows, colour tables
// of palette indices and depths a bitmap object does not hold leave the record out.
void HandleStretchDib(ImportState& st, const Record& r) {
  constexpr uint32_t kDibAt = 22;
  if (r.size < kDibAt + sizeof(DibInfoHeader)) return;
  DibInfoHeader h;
  std::memcpy(&h, r.params + kDibAt, sizeof h);
  const int16_t usage = r.p(2);
  if (h.biSize < 40 || h.biSize > r.size || usage != DIB_RGB_COLORS || h.biCompression != 0) return;
  if (!BitmapDepthAllowed(h.biBitCount) || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return;
  if (h.biClrUsed > 256) return;
  const int64_t height = std::abs(int64_t{h.biHeight});
  const int64_t palette = BitmapPaletteCount(h.biBitCount, h.biClrUsed);
  const int64_t stride = BitmapRowStride(h.biWidth, h.biBitCount);
  const int64_t paletteAt = kDibAt + int64_t{h.biSize};
  const int64_t rowsAt = paletteAt + 4 * palette;
  if (stride <= 0 || stride > 0xFFFF || rowsAt + stride * height > r.size) return;
  const int64_t blockSize = BitmapBlockSize(h.biWidth, height, h.biBitCount, h.biClrUsed);
  if (blockSize > kMaxBitmapBlock) return;
  HostHandle handle = HostAllocHugeHandle(static_cast<int32_t>(blockSize), 0);
  if (!handle) {
    st.outOfMemory = true;
    return;
  }
  auto* block = static_cast<uint8_t*>(HostLockHandle(handle));
  PaintObjectData head{};
  head.rowsOffset = static_cast<uint32_t>(BitmapRowsOffset(palette));
  head.rowStride = static_cast<uint16_t>(stride);
  head.paletteCount = static_cast<uint16_t>(palette);
  head.info = h;
  head.info.biSize = 40;
  head.info.biHeight = static_cast<int32_t>(height);
  head.info.biSizeImage = 0;
  std::memcpy(block, &head, sizeof head);
  std::memcpy(block + kPaintPaletteOffset, r.params + paletteAt, static_cast<size_t>(4 * palette));
  const bool topDown = h.biHeight < 0;
  for (int64_t row = 0; row < height; ++row) {
    const int64_t from = topDown ? height - 1 - row : row;
    std::memcpy(block + head.rowsOffset + row * stride, r.params + rowsAt + from * stride, static_cast<size_t>(stride));
  }
  if (h.biBitCount == 1 && palette >= 2) {
    const uint8_t* pal = r.params + paletteAt;
    auto light = [&](int i) { return pal[4 * i] + pal[4 * i + 1] + pal[4 * i + 2]; };
    if (light(0) < light(1)) {
      for (int64_t i = 0; i < stride * height; ++i) block[head.rowsOffset + i] = static_cast<uint8_t>(~block[head.rowsOffset + i]);
    }
  }
  const Fixed top = FromShort(r.p(9)), left = FromShort(r.p(10));
  const LongRect dest{top, left, FromShort(r.p(9) + r.p(7)), FromShort(r.p(10) + r.p(8))};
  Proc<ImageProc>(st, kDrawImage)(3, &dest, reinterpret_cast<const PaintObjectData*>(block));
  HostFreeHandle(handle);
  Drew(st);
}

void HandleSetTextColor(ImportState& st, const Record& r) {
  if (r.words() < 2) return;
  const uint32_t colorref = static_cast<uint16_t>(r.p(0)) | (uint32_t{static_cast<uint16_t>(r.p(1))} << 16);
  HostRgbToColorEntry(colorref, st.textColor);
  if (PortRecord* port = Port()) {
    port->lineColor.red = st.textColor[0];
    port->lineColor.green = st.textColor[1];
    port->lineColor.blue = st.textColor[2];
  }
}

void HandleRop2(const Record& r) {
  if (r.words() < 1) return;
  static const int16_t kCodes[] = {R2_COPYPEN, R2_MASKPEN, R2_XORPEN, R2_MERGENOTPEN,
                                   R2_NOTCOPYPEN, R2_MASKNOTPEN, R2_NOTXORPEN, R2_MERGEPEN};
  int16_t mode = 8;
  for (int i = 0; i < 8; ++i) {
    if (kCodes[i] == r.p(0)) mode = static_cast<int16_t>(8 + i);
  }
  if (PortRecord* port = Port()) port->transferMode = mode;
}

void Dispatch(ImportState& st, const Record& r) {
  switch (r.function) {
    case kCreatePalette:
      StoreObject(st, kKindPalette, r.function, r.params, r.size);
      break;
    case kSetRop2: HandleRop2(r); break;
    case kSelectObject: HandleSelect(st, r); break;
    case kSetTextAlign: st.textAlignSeen = 1; break;
    case kDibCreatePatternBrush:
    case kCreatePatternBrush: HandlePatternBrush(st, r); break;
    case kDeleteObject: HandleDelete(st, r); break;
    case kSetTextColor: HandleSetTextColor(st, r); break;
    case kSetWindowOrg: HandleWindowOrg(st, r); break;
    case kSetWindowExt: HandleWindowExt(st, r); break;
    case kLineTo: HandleLineTo(st, r); break;
    case kMoveTo: HandleMoveTo(st, r); break;
    case kSelectPalette: st.creating = false; break;
    case kCreatePenIndirect: HandlePen(st, r); break;
    case kCreateFontIndirect: HandleFont(st, r); break;
    case kCreateBrushIndirect: HandleBrush(st, r); break;
    case kPolygon: HandlePoly(st, r, true); break;
    case kPolyline: HandlePoly(st, r, false); break;
    case kEllipse: HandleEllipseOrRect(st, r, true); break;
    case kRectangle: HandleEllipseOrRect(st, r, false); break;
    case kTextOut: HandleTextOut(st, r); break;
    case kPolyPolygon: HandlePolyPolygon(st, r); break;
    case kRoundRect: HandleRoundRect(st, r); break;
    case kArc: HandleArc(st, r, false); break;
    case kPie: HandleArc(st, r, true); break;
    case kExtTextOut: HandleExtTextOut(st, r); break;
    case kStretchDib: HandleStretchDib(st, r); break;
    default: break;  // SETBKCOLOR, CHORD, STRETCHBLT, DIBBITBLT and the rest draw nothing
  }
}

void DispatchRecord(ImportState& st, const Record& r) {
  st.creating = true;
  Dispatch(st, r);
}

// ---- the record buffer -----------------------------------------------------------------------

// The buffer of the largest record the header announces, but no larger than the source can
// hold (`available` bytes): a hostile header cannot make it ask for gigabytes.
bool AllocRecordBuffer(ImportState& st, int32_t extra, bool huge, int64_t available) {
  const int64_t size = std::min(int64_t{st.header.mtMaxRecord} * 2, std::max<int64_t>(available, 0)) + extra;
  if (size > INT32_MAX) return false;
  st.bufferHandle = huge ? HostAllocHugeHandle(static_cast<int32_t>(size), GMEM_MOVEABLE | GMEM_ZEROINIT)
                         : HostAllocHandle(static_cast<int32_t>(size), GMEM_MOVEABLE | GMEM_ZEROINIT);
  if (!st.bufferHandle) return false;
  st.buffer = static_cast<uint8_t*>(HostLockHandle(st.bufferHandle));
  st.bufferSize = static_cast<uint32_t>(size);
  return true;
}

void FreeRecordBuffer(ImportState& st) {
  if (st.bufferHandle) HostFreeHandle(st.bufferHandle);
  st.bufferHandle = 0;
  st.buffer = nullptr;
  st.bufferSize = 0;
}

// A record of `words` words fits the buffer (its 6-byte head left out of the parameters).
bool Fits(const ImportState& st, uint32_t words) { return words >= 3 && uint64_t{words} * 2 - 6 <= st.bufferSize; }

// ---- the progress dialog ---------------------------------------------------------------------

void OpenProgress(int16_t file) {
  g_abort = false;
  g_progressTotal = 0;
  g_barPainted = 0;
  HostFileGetEOF(file, &g_progressTotal);
  g_progress = CreateDialog(g_instance, MAKEINTRESOURCE(kProgressDialog),
                            static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW)), &ThermProc);
  if (!g_progress) return;
  char title[64] = {};
  LoadString(g_instance, kTitleString, title, sizeof title);
  SetDlgItemText(g_progress, kTitleControl, title);
}

void CloseProgress() {
  if (g_progress) DestroyWindow(g_progress);
  g_progress = 0;
}

void AdvanceProgress(int32_t position) {
  if (!g_progress || g_progressTotal <= 0) return;
  HWND bar = GetDlgItem(g_progress, kBarControl);
  if (!bar) return;
  RECT r;
  GetWindowRect(bar, &r);
  POINT corner{r.left, r.top};
  ScreenToClient(g_progress, &corner);
  const int width = r.right - r.left, height = r.bottom - r.top;
  const int64_t x = int64_t{position} * (width - 1) / g_progressTotal + 5;
  // The bar is painted from its left end each time: only a longer bar changes what it shows.
  if (x <= 10 || x <= g_barPainted) return;
  g_barPainted = x;
  HDC dc = GetDC(g_progress);
  if (!dc) return;
  RECT fill{corner.x, corner.y, static_cast<int16_t>(corner.x + std::min<int64_t>(x, width)),
            static_cast<int16_t>(corner.y + height)};
  FillRect(dc, &fill, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  ReleaseDC(g_progress, dc);
}

// The dialog's own messages (its window's and its controls'), as long as they are the next ones
// waiting; -1 once the user aborted. The drawing window's repaint waits for the import's end.
int PumpProgress() {
  MSG msg;
  while (g_progress && PeekMessage(&msg, 0, WM_PAINT + 1, 0xFFFF, PM_NOREMOVE)) {
    if (msg.hwnd != g_progress && !IsChild(g_progress, msg.hwnd)) break;
    if (!PeekMessage(&msg, msg.hwnd, 0, 0, PM_REMOVE)) break;
    if (!IsDialogMessage(g_progress, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  return g_abort ? -1 : 0;
}

// ---- the readers -----------------------------------------------------------------------------

// The records read through a window of the file: one read of the host's file service fills it
// for many small records (two reads a record cost more than everything else of an import).
class RecordReader {
 public:
  explicit RecordReader(int16_t file) : file_(file), window_(kWindow) {}
  // Exactly `count` bytes, or false at the end of the file or on a failed read.
  bool Read(uint8_t* into, uint32_t count) {
    while (count > 0) {
      if (at_ == end_ && !Fill()) return false;
      const uint32_t n = std::min(count, end_ - at_);
      std::memcpy(into, window_.data() + at_, n);
      at_ += n;
      into += n;
      count -= n;
    }
    return true;
  }

 private:
  static constexpr uint32_t kWindow = 65536;
  bool Fill() {
    int32_t n = static_cast<int32_t>(window_.size());
    if (HostFileRead(file_, &n, window_.data()) == -1 || n <= 0) return false;
    at_ = 0;
    end_ = static_cast<uint32_t>(n);
    return true;
  }
  int16_t file_;
  std::vector<uint8_t> window_;
  uint32_t at_ = 0, end_ = 0;
};

bool ReadExactly(int16_t file, void* into, int32_t count) {
  int32_t n = count;
  return HostFileRead(file, &n, into) != -1 && n == count;
}

// The file as one kind-19 picture object: its bytes from the start up to `end`. False when the
// object could not be had (nothing is left of it).
bool ImportAsPictureObject(ImportState& st, int32_t end) {
  const int16_t object = HostNewObject();
  if (object == -1) return false;
  auto* data = HostSetObjectKind(kPictureKind, object) == 0 && HostResizeObjectData(object, end) == 1
                   ? static_cast<uint8_t*>(HostGetObjectData(object))
                   : nullptr;
  if (!data || HostFileSetPos(st.file, 1, 0) != 0 || !ReadExactly(st.file, data, end)) {
    HostDisposeObject(object);
    return false;
  }
  const LongRect bounds{0, 0, 288 * kOne, 288 * kOne};
  HostSetObjectBounds(&bounds, object);
  return true;
}

int16_t ReadMetafileRecords(ImportState& st) {
  int32_t fileEnd = 0;
  HostFileGetEOF(st.file, &fileEnd);
  if (!AllocRecordBuffer(st, 4, false, fileEnd)) {
    ErrorBox(kImportSource, kNoRecordBuffer);
    return IO_FAILED;
  }
  st.textAlignSeen = -1;
  HostBeginBuildGroup();
  int32_t position = 0;
  HostFileGetPos(st.file, &position);
  int32_t recordsEnd = position;
  bool stopped = false;
  RecordReader reader(st.file);
  for (;;) {
    uint8_t head[6];
    if (!reader.Read(head, 6)) break;
    const uint32_t words = Dword(head);
    uint16_t function;
    std::memcpy(&function, head + 4, 2);
    const uint64_t bytes = uint64_t{words} * 2;
    if (function == 0) {
      // The end record: what follows it is not the metafile's.
      position += 6;
      recordsEnd = position;
      break;
    }
    if (!Fits(st, words) || position + bytes > static_cast<uint64_t>(fileEnd)) {
      st.damaged = true;
      break;
    }
    const uint32_t size = static_cast<uint32_t>(bytes - 6);
    if (!reader.Read(st.buffer, size)) break;
    position += static_cast<int32_t>(bytes);
    recordsEnd = position;
    DispatchRecord(st, Record{function, st.buffer, size});
    if (st.outOfMemory) break;
    HostBusyTick();
    AdvanceProgress(position);
    if (PumpProgress() == -1) {
      stopped = true;
      break;
    }
  }
  if (st.damaged || st.outOfMemory) {
    // What a damaged file made so far goes with the reading, and so does a drawing that memory
    // could not hold whole.
    HostEndBuildGroup(0);
    FreeRecordBuffer(st);
    ErrorBox(kImportSource, st.damaged ? kDamagedFile : kNoMemory);
    return IO_FAILED;
  }
  st.group = HostEndBuildGroup(1);
  if (st.group <= 0 && !st.made.empty()) {
    // The group could not be made: the objects the builder left loose go too.
    DisposeMade(st);
    FreeRecordBuffer(st);
    ErrorBox(kImportSource, kNoMemory);
    return IO_FAILED;
  }
  int16_t reply = stopped ? IO_STOPPED : IO_DONE;
  if (!st.created && !stopped) {
    if (st.header.mtSize > static_cast<uint32_t>(kPictureLimitWords)) {
      MessageBox(static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW)), "No Objects Were Created", "Windows Metafile I/O",
                 MB_ICONWARNING);
      reply = IO_FAILED;
    } else if (!ImportAsPictureObject(st, recordsEnd)) {
      ErrorBox(kImportSource, kNoMemory);
      reply = IO_FAILED;
    }
  }
  FreeRecordBuffer(st);
  return reply;
}

void SaveView(ImportState& st, Fixed* h, Fixed* v, LongPt* origin) {
  GetScale(st, h, v);
  Proc<GetPointProc>(st, kGetOrigin)(origin);
}
void RestoreView(ImportState& st, Fixed h, Fixed v, const LongPt& origin) {
  Proc<FixedPairProc>(st, kSetScale)(h, v);
  Proc<PointProc>(st, kSetOrigin)(&origin);
}

int16_t ReadPlaceable(ImportState& st) {
  if (HostFileSetPos(st.file, 1, 0) != 0 || !ReadExactly(st.file, st.placeable, kPlaceableSize)) {
    ErrorBox(kImportSource, kPlaceableShort);
    return IO_FAILED;
  }
  st.hasPlaceable = true;
  OpenProgress(st.file);
  if (HostFileSetPos(st.file, 1, kPlaceableSize) != 0 || !ReadExactly(st.file, &st.header, kHeaderSize)) {
    ErrorBox(kImportSource, kHeaderShort);
    return IO_FAILED;
  }
  st.created = false;
  if (!MakeObjectTable(st)) {
    ErrorBox(kImportSource, kNoRecordBuffer);
    return IO_FAILED;
  }
  int16_t units;
  std::memcpy(&units, st.placeable + 14, 2);
  const UnitsScale u = ScaleForUnits(units);
  g_fontDivisor = u.divisor;
  std::memcpy(&st.boxLeft, st.placeable + 6, 2);
  std::memcpy(&st.boxTop, st.placeable + 8, 2);
  Fixed h = kOne, v = kOne;
  LongPt origin{};
  SaveView(st, &h, &v, &origin);
  Proc<FixedPairProc>(st, kSetScale)(u.scale, u.scale);
  const LongPt box = Point(st.boxLeft, st.boxTop);
  Proc<PointProc>(st, kSetOrigin)(&box);
  const int16_t reply = ReadMetafileRecords(st);
  RestoreView(st, h, v, origin);
  return reply;
}

int16_t ReadPlain(ImportState& st) {
  if (HostFileSetPos(st.file, 1, 0) != 0 || !ReadExactly(st.file, &st.header, kHeaderSize)) return IO_FAILED;
  if (st.header.mtVersion != 0x0300 && st.header.mtVersion != 0x0100) return IO_FAILED;
  OpenProgress(st.file);
  st.created = false;
  if (!MakeObjectTable(st)) {
    ErrorBox(kImportSource, kNoRecordBuffer);
    return IO_FAILED;
  }
  Fixed h = kOne, v = kOne;
  LongPt origin{};
  SaveView(st, &h, &v, &origin);
  const LongPt zero{};
  Proc<PointProc>(st, kSetOrigin)(&zero);
  g_fontDivisor = 1;
  const int16_t reply = ReadMetafileRecords(st);
  RestoreView(st, h, v, origin);
  return reply;
}

}  // namespace

UnitsScale ScaleForUnits(int16_t units) {
  if (units == 72) return {kOne, 1};
  if (units > 72 && units < 500) return {kOne / 2, 1};
  if (units >= 500) return {HostRealToFixed(1.0L / (units / 72.0L)), static_cast<int16_t>(units / 72.0)};
  // Below 72 units per inch the file's unit is larger than a point; none (0 or negative) is read
  // as points.
  if (units > 0) return {HostRealToFixed(72.0L / units), 1};
  return {kOne, 1};
}

void SetInstance(HINSTANCE instance) { g_instance = instance; }

int16_t ImportMetafileFile(int16_t fileHandle) {
  g_fontDivisor = 0;
  ImportState st;
  st.file = fileHandle;
  st.applyEscapement = true;
  st.builder = HostOpenObjectBuilder(1);
  if (!st.builder) {
    MessageBox(static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW)), "Error In Windows MetaFile Tool", "Draxel I/O",
               MB_ICONWARNING);
    return IO_NOT_STARTED;
  }
  uint32_t key = 0;
  int32_t n = 4;
  int16_t reply;
  if (HostFileRead(fileHandle, &n, &key) == -1) {
    reply = IO_FAILED;
  } else if (n == 4 && key == kPlaceableKey) {
    reply = ReadPlaceable(st);
  } else {
    reply = ReadPlain(st);
  }
  if (st.group > 0 && (st.boxLeft < 0 || st.boxTop != 0)) {
    HostUpdateObjectBounds(st.group);
    LongRect b{};
    HostGetObjectBounds(&b, st.group);
    const LongRect at{0, 0, SaturateFixed(int64_t{b.bottom} - b.top), SaturateFixed(int64_t{b.right} - b.left)};
    HostSetObjectRect(st.group, &at, 1);
  }
  if (st.group > 0) {
    HostDeselectAll();
    HostSelectObject(st.group);
  }
  CloseProgress();
  HostCloseObjectBuilder();
  FreeObjectTable(st);
  return reply;
}

int16_t ConvertMetafileBits(const uint8_t* bits) {
  g_fontDivisor = 1;
  ImportState st;
  // The bits lie in a global block: they end where it ends, whatever their header says.
  HGLOBAL block = bits ? GlobalHandle(bits) : 0;
  if (!block) return 1;
  auto* base = static_cast<const uint8_t*>(GlobalLock(block));
  GlobalUnlock(block);
  if (!base || bits < base) return 1;
  const uint8_t* end = base + GlobalSize(block);
  st.builder = HostOpenObjectBuilder(1);
  if (!st.builder) return 1;
  const uint8_t* at = bits;
  if (end - at >= kPlaceableSize && Dword(at) == kPlaceableKey) {
    std::memcpy(st.placeable, at, kPlaceableSize);
    st.hasPlaceable = true;
    at += kPlaceableSize;
  }
  if (end - at < kHeaderSize) {
    HostCloseObjectBuilder();
    return 1;
  }
  std::memcpy(&st.header, at, kHeaderSize);
  const uint8_t* records = at + kHeaderSize;
  const uint8_t* stop = at + std::min<uint64_t>(uint64_t{st.header.mtSize} * 2, static_cast<uint64_t>(end - at));
  Fixed h = kOne, v = kOne;
  LongPt origin{};
  SaveView(st, &h, &v, &origin);
  if (MakeObjectTable(st) && AllocRecordBuffer(st, 4, true, stop - records)) {
    for (at = records; stop - at >= 6;) {
      const uint32_t words = Dword(at);
      uint16_t function;
      std::memcpy(&function, at + 4, 2);
      if (function == 0) break;  // the end record
      if (!Fits(st, words) || uint64_t{words} * 2 > static_cast<uint64_t>(stop - at)) {
        st.damaged = true;
        break;
      }
      const uint32_t size = words * 2 - 6;
      std::memcpy(st.buffer, at + 6, size);
      DispatchRecord(st, Record{function, st.buffer, size});
      if (st.outOfMemory) break;
      at += size_t{words} * 2;
    }
    if (st.damaged || st.outOfMemory) {
      DisposeMade(st);
      ErrorBox(kPasteSource, st.damaged ? kDamagedBits : kNoMemoryForBits);
    }
  } else {
    ErrorBox(kPasteSource, kNoConvertBuffer);
  }
  RestoreView(st, h, v, origin);
  FreeRecordBuffer(st);
  HostCloseObjectBuilder();
  FreeObjectTable(st);
  return 1;
}

int EnumRecord(HDC, HANDLETABLE*, METARECORD* record, int, LPARAM data) {
  auto* st = reinterpret_cast<ImportState*>(data);
  if (!st || !record) return 0;
  const uint32_t words = record->rdSize;
  if (!Fits(*st, words)) {
    st->damaged = true;
    return 0;
  }
  const uint32_t size = words * 2 - 6;
  std::memcpy(st->buffer, reinterpret_cast<const uint8_t*>(record) + 6, size);
  DispatchRecord(*st, Record{record->rdFunction, st->buffer, size});
  return st->outOfMemory ? 0 : 1;
}

int16_t PasteMetafilePict(uint32_t handle, bool select) {
  g_fontDivisor = 1;
  ImportState st;
  HWND main = static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW));
  HDC dc = GetDC(main);
  st.builder = HostOpenObjectBuilder(1);
  st.applyEscapement = false;
  const HGLOBAL pictHandle = static_cast<HGLOBAL>(handle);  // a 32-bit global handle where 16 bits stood
  auto* pict = pictHandle && GlobalSize(pictHandle) >= sizeof(METAFILEPICT) ? static_cast<METAFILEPICT*>(GlobalLock(pictHandle)) : nullptr;
  if (st.builder && pict) {
    Fixed h = kOne, v = kOne;
    LongPt origin{};
    SaveView(st, &h, &v, &origin);
    const LongPt zero{};
    Proc<PointProc>(st, kSetOrigin)(&zero);
    // The header of the bits, read through the metafile's own block.
    HGLOBAL bits = GetMetaFileBits(pict->hMF);
    bool header = false;
    if (bits) {
      if (GlobalSize(bits) >= kHeaderSize) {
        if (const void* b = GlobalLock(bits)) {
          std::memcpy(&st.header, b, kHeaderSize);
          header = true;
          GlobalUnlock(bits);
        }
      }
      pict->hMF = SetMetaFileBits(bits);
    }
    if (header && AllocRecordBuffer(st, 6, true, static_cast<int64_t>(GlobalSize(bits)))) {
      if (MakeObjectTable(st)) {
        HostBeginBuildGroup();
        EnumMetaFile(dc, pict->hMF, &EnumRecord, reinterpret_cast<LPARAM>(&st));
        if (st.damaged || st.outOfMemory) {
          HostEndBuildGroup(0);
          ErrorBox(kPasteSource, st.damaged ? kDamagedPicture : kNoMemoryForBits);
        } else {
          st.group = HostEndBuildGroup(1);
          if (st.group <= 0 && !st.made.empty()) {
            DisposeMade(st);
            ErrorBox(kPasteSource, kNoMemoryForBits);
          }
        }
        if (select && st.group > 0) {
          HostDeselectAll();
          HostSelectObject(st.group);
        }
      }
    }
    RestoreView(st, h, v, origin);
    FreeRecordBuffer(st);
  }
  if (pict) GlobalUnlock(pictHandle);
  if (st.builder) HostCloseObjectBuilder();
  ReleaseDC(main, dc);
  FreeObjectTable(st);
  return st.group > 0 ? st.group : 0;
}

BOOL ThermProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        MessageBeep(0);
        if (MessageBox(dialog, "Abort MetaFile Import", "MetaFile I/O Tool", MB_OKCANCEL | MB_SYSTEMMODAL) == IDOK) {
          g_abort = true;
          DestroyWindow(dialog);
          if (dialog == g_progress) g_progress = 0;
        }
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace wmf
