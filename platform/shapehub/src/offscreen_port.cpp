// The offscreen drawing port: a memory device context with a bitmap selected into it, which the
// host's port and drawing procedures are pointed at between begin and end drawing, and whose
// bitmap can be blitted into whatever the host's port draws into.
//
// Redirection goes through the host's own drawing bracket (HostBeginDrawInDC/HostEndDrawInDC), so
// the port record keeps its address (tools fetch HV_PORT again and find +331 changed) and nested
// brackets unwind in order. A port made over a document frame maps that frame onto the bitmap at
// the scale in force when drawing began; a port made without one draws one document unit a pixel
// from the bitmap's corner.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "host/bitmap.h"

#include "host/object.h"
#include "host/port.h"
#include "host/document.h"
#include "host/values.h"
#include "hostapp/bitmaps.h"
#include "host/services.h"
#include "hostapp/host.h"
#include "shapehub/testing.h"
#include "windows.h"

namespace {

constexpr uint32_t kMagic = 0x4F505354;  // marks a created port

// The port's own fields inside the 70 bytes (port8 and port44).
#pragma pack(push, 1)
struct PortFields {
  uint32_t magic;      // 8
  LongRect frame;      // 12
  int16_t width;       // 28
  int16_t height;      // 30
  uint16_t oldBitmap;  // 32: what the DC held before the bitmap
  uint16_t flags;      // 34
  uint8_t hasFrame;    // 36
  uint8_t drawing;     // 37: inside begin .. end
  int16_t depth;       // 38
};
#pragma pack(pop)
static_assert(sizeof(PortFields) == 32);

PortFields& Fields(HostOffscreenPort* port) { return *reinterpret_cast<PortFields*>(port->port8); }

// The rest of the port's fields (port44).
#pragma pack(push, 1)
struct PortTail {
  uint8_t transfer;        // 44: 2 after a not-exclusive-or transfer, else 0
  uint8_t sized;           // 45: created with a frame and a pixel size: the frame fills the bitmap
  PaintObjectData* block;  // 46: the rendered block (slot 69), owned by the port
  uint32_t blockSize;      // 54
  int16_t dpi;             // 58
  uint8_t checked;         // 60: slot 83 answered 0 since the last drawing
  uint8_t packed;          // 61: depth 1 without 0x8000: the picture is kept as packed bits
};
#pragma pack(pop)
static_assert(sizeof(PortTail) <= sizeof(HostOffscreenPort::port44));

PortTail& Tail(HostOffscreenPort* port) { return *reinterpret_cast<PortTail*>(port->port44); }

// A port given an object (slot 4) instead of created (slot 15): its fields, in port8 and port44.
constexpr uint32_t kObjectMagic = 0x4F50534F;
#pragma pack(push, 1)
struct ObjectFields {
  uint8_t zero[3];   // 8: never the created port's magic
  int16_t rendered;  // 11: the bitmap object slot 71 made (kPortRenderedObject)
  int16_t object;    // 13
  LongRect rect;     // 15
  int16_t depth;     // 31
  int16_t dpi;       // 33
  uint8_t rectSet;   // 35: slot 29 since slot 4
  uint8_t tried;     // 36: slot 71 has rendered (or failed to) since
  uint8_t selection; // 37: taken over from a paint selection (slot 1)
};
struct ObjectTail {
  uint32_t magic;    // 44
};
#pragma pack(pop)
static_assert(sizeof(ObjectFields) <= sizeof(HostOffscreenPort::port8));
static_assert(offsetof(HostOffscreenPort, port8) + offsetof(ObjectFields, rendered) == kPortRenderedObject);

ObjectFields& Objects(HostOffscreenPort* port) { return *reinterpret_cast<ObjectFields*>(port->port8); }
bool OverObject(HostOffscreenPort* port) {
  return port && reinterpret_cast<ObjectTail*>(port->port44)->magic == kObjectMagic;
}

// The paint selection's port object: a port's 70 bytes, the picture's number at +8 and the
// selected rectangle at +82.
constexpr uint32_t kSelectionMagic = 0x4F505353;
#pragma pack(push, 1)
struct SelectionPort {
  HostOffscreenPort port;
  uint8_t pad[12];
  LongRect rect;  // 82
};
#pragma pack(pop)
static_assert(offsetof(SelectionPort, rect) == kSelectionRect);

bool IsSelection(const HostOffscreenPort* port) {
  return port && reinterpret_cast<const ObjectTail*>(port->port44)->magic == kSelectionMagic;
}
int16_t SelectionPicture(const HostOffscreenPort* port) {
  int16_t picture = 0;
  std::memcpy(&picture, port->port8, sizeof picture);
  return picture;
}
SelectionPort* g_selection = nullptr;
int g_selectionsTaken = 0;

int g_failCreate = 0;
int g_live = 0;
int g_created = 0;
int g_liveBlocks = 0;

// Injected failures: the k-th call from now of a slot fails.
struct SlotFailure {
  int slot = -1;
  int k = 0;
};
SlotFailure g_failSlot;

bool SlotFails(int slot) {
  if (g_failSlot.slot != slot || g_failSlot.k <= 0) return false;
  if (--g_failSlot.k != 0) return false;
  g_failSlot.slot = -1;
  return true;
}

// The packed bits of the ports that keep them, with their description (slot 9).
struct Packed {
  std::vector<uint8_t> bits;
  OffscreenBits description{};
};
std::map<const HostOffscreenPort*, Packed>& PackedPorts() {
  static std::map<const HostOffscreenPort*, Packed> ports;
  return ports;
}

Packed* PackedOf(HostOffscreenPort* port) {
  auto it = PackedPorts().find(port);
  return it == PackedPorts().end() ? nullptr : &it->second;
}

// The drawing as packed bits: a pixel darker than half (the mean of red, green and blue below
// 128) is a set bit; the row padding stays clear.
void TakePackedBits(HostOffscreenPort* port) {
  Packed* pk = PackedOf(port);
  if (!pk || !port->dc || !port->bitmap) return;
  const PortFields& f = Fields(port);
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER), 0);
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi->bmiHeader.biWidth = f.width;
  bi->bmiHeader.biHeight = f.height;
  bi->bmiHeader.biPlanes = 1;
  bi->bmiHeader.biBitCount = 24;
  size_t fullStride = static_cast<size_t>(BitmapRowStride(f.width, 24));
  std::vector<uint8_t> full(fullStride * static_cast<size_t>(f.height), 0);
  if (GetDIBits(port->dc, port->bitmap, 0, static_cast<UINT>(f.height), full.data(), bi, DIB_RGB_COLORS) != f.height) {
    return;
  }
  std::fill(pk->bits.begin(), pk->bits.end(), 0);
  size_t stride = pk->description.stride;
  for (int y = 0; y < f.height; ++y) {
    // GetDIBits gives the rows bottom up; the packed rows run top down.
    const uint8_t* px = full.data() + fullStride * static_cast<size_t>(f.height - 1 - y);
    uint8_t* out = pk->bits.data() + stride * static_cast<size_t>(y);
    for (int x = 0; x < f.width; ++x, px += 3) {
      if (px[0] + px[1] + px[2] < 384) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
}

// The largest block the port renders: what an importer may make (host/bitmap.h).
constexpr int64_t kMaxBlock = 256ll << 20;

// The port calls the host as a tool does; its dispatcher copy is its own (hidden visibility).
bool HostReady() {
  if (!hostapp::Host::Current()) return false;
  dx::host::SetHostDispatch(hostapp::Host::Dispatcher());
  return true;
}

PortRecord* HostPort() {
  PortRecord* port = nullptr;
  HostGetSetValue(HV_PORT, &port, kValueGet);
  return port;
}

// A length of 16.16 units in pixels at the scale: 0 below one pixel, -1 past 8192. The length is
// 64 bits wide: a frame across the coordinate range spans more than a Fixed holds.
int16_t Pixels(int64_t length, Fixed scale) {
  long double px = static_cast<long double>(length) / 65536.0L * (static_cast<long double>(scale) / 65536.0L);
  if (px < 1) return 0;
  if (px > 8192) return -1;
  return static_cast<int16_t>(px + 0.5L);
}

void ReleaseGdi(HostOffscreenPort* port) {
  PortFields& f = Fields(port);
  if (port->dc) {
    SelectObject(port->dc, f.oldBitmap);
    DeleteDC(port->dc);
  }
  if (port->bitmap) DeleteObject(port->bitmap);
  port->dc = 0;
  port->bitmap = 0;
  f.oldBitmap = 0;
}

}  // namespace

namespace shapehub {
void FailCreate(int k) { g_failCreate = k < 0 ? 0 : k; }
void FailSlot(int slot, int k) { g_failSlot = SlotFailure{k > 0 ? slot : -1, k < 0 ? 0 : k}; }
int LiveBlocks() { return g_liveBlocks; }
int SelectionsTaken() { return g_selectionsTaken; }

void ClearPaintSelection() {
  if (HostReady()) {
    uint8_t* record = nullptr;
    HostGetSetValue(HV_DOCUMENT, &record, kValueGet);
    if (record) std::memset(record + doc::kPaintSelection, 0, sizeof(void*));
    int16_t mode = 0;
    HostGetSetValue(HV_29, &mode, kValueSet);
  }
  delete g_selection;
  g_selection = nullptr;
}

bool MakePaintSelection(int16_t picture, const LongRect& rect) {
  ClearPaintSelection();
  if (!HostReady()) return false;
  uint8_t* record = nullptr;
  HostGetSetValue(HV_DOCUMENT, &record, kValueGet);
  if (!record) return false;
  g_selection = new SelectionPort{};
  g_selection->port.slots = HostOffscreenPortClass();
  std::memcpy(g_selection->port.port8, &picture, sizeof picture);
  reinterpret_cast<ObjectTail*>(g_selection->port.port44)->magic = kSelectionMagic;
  g_selection->rect = rect;
  HostOffscreenPort* address = &g_selection->port;
  std::memcpy(record + doc::kPaintSelection, &address, sizeof address);
  int16_t mode = 30;
  HostGetSetValue(HV_29, &mode, kValueSet);
  return true;
}
int LivePorts() { return g_live; }
int PortsCreated() { return g_created; }
}  // namespace shapehub

DX_SHAPEHUB_API void HostOffscreenPortMissingSlot(int slot) {
  std::fprintf(stderr, "HostOffscreenPort slot %d is not provided by the stand-in\n", slot);
  std::fflush(stderr);
  std::abort();
}

DX_SHAPEHUB_API int16_t HostOffscreenPortCreate(HostOffscreenPort* port, const LongRect* frame, int16_t depth,
                                                int16_t width, int16_t height, int16_t, int16_t, int16_t,
                                                uint16_t flags) {
  if (!port) return -1;
  // The object comes from the tool's operator new: nothing in it but the table is trusted.
  PortFields& f = Fields(port);
  std::memset(port->port8, 0, sizeof port->port8);
  std::memset(port->port44, 0, sizeof port->port44);
  port->dc = port->bitmap = 0;
  if (g_failCreate > 0 && --g_failCreate == 0) return -1;
  if (SlotFails(OSP_CREATE)) return -1;

  bool sized = frame && width > 0 && height > 0 && frame->right > frame->left && frame->bottom > frame->top;
  if ((width <= 0 || height <= 0) && frame) {
    Fixed scaleH = kFixedOne, scaleV = kFixedOne;
    if (HostReady()) {
      if (PortRecord* hp = HostPort()) {
        scaleH = hp->scale[kPortScaleH];
        scaleV = hp->scale[kPortScaleV];
      }
    }
    width = Pixels(int64_t{frame->right} - frame->left, scaleH);
    height = Pixels(int64_t{frame->bottom} - frame->top, scaleV);
  }
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return -1;

  HDC dc = CreateCompatibleDC(0);
  if (!dc) return -1;
  HBITMAP bitmap = 0;
  bool packed = depth == 1 && !(flags & 0x8000);
  if (packed || ((flags & 0x8000) && depth != 0)) {
    // Drawn in full colour and brought to the depth when rendered (slot 69).
    bitmap = CreateBitmap(width, height, 1, 24, nullptr);
  } else if (depth == 0) {
    HDC screen = GetDC(0);
    bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(0, screen);
  } else {
    bitmap = CreateBitmap(width, height, 1, static_cast<UINT>(depth), nullptr);
  }
  if (!bitmap) {
    DeleteDC(dc);
    return -1;
  }
  f.oldBitmap = SelectObject(dc, bitmap);
  PatBlt(dc, 0, 0, width, height, WHITENESS);
  port->dc = dc;
  port->bitmap = bitmap;
  f.magic = kMagic;
  f.width = width;
  f.height = height;
  f.flags = flags;
  f.depth = depth;
  f.hasFrame = frame ? 1 : 0;
  if (frame) f.frame = *frame;
  Tail(port).sized = sized ? 1 : 0;
  if (packed) {
    Packed& pk = PackedPorts()[port];
    size_t stride = static_cast<size_t>((width + 31) / 32) * 4;
    pk.bits.assign(stride * static_cast<size_t>(height), 0);
    pk.description = OffscreenBits{pk.bits.data(), static_cast<uint16_t>(stride)};
    Tail(port).packed = 1;
  }
  ++g_live;
  ++g_created;
  return 0;
}

DX_SHAPEHUB_API int16_t HostOffscreenPortPrepareDC(HostOffscreenPort* port) {
  if (!port || Fields(port).magic != kMagic || !port->dc) return -1;
  return 0;
}

DX_SHAPEHUB_API int16_t HostOffscreenPortBeginDrawing(HostOffscreenPort* port) {
  if (!port || Fields(port).magic != kMagic || !port->dc || !HostReady()) return -1;
  if (SlotFails(OSP_BEGIN_DRAWING)) return -1;
  PortFields& f = Fields(port);
  if (f.drawing) return -1;  // the host's bracket would otherwise be left open once too often
  PortRecord* hp = HostPort();
  if (!hp) return -1;
  Fixed scaleH = hp->scale[kPortScaleH], scaleV = hp->scale[kPortScaleV];
  if (Tail(port).sized) {
    // The frame fills the bitmap: pixels per document unit, whatever the view shows.
    auto ratio = [](int pixels, int64_t length) {
      return static_cast<Fixed>(std::min<int64_t>(static_cast<int64_t>(pixels) * 65536 * 65536 / length, INT32_MAX));
    };
    scaleH = ratio(f.width, int64_t{f.frame.right} - f.frame.left);
    scaleV = ratio(f.height, int64_t{f.frame.bottom} - f.frame.top);
  }
  Tail(port).checked = 0;
  HostBeginDrawInDC(port->dc, 1, 1);
  hp = HostPort();
  if (f.hasFrame && hp) {
    hp->originV = f.frame.top;
    hp->originH = f.frame.left;
    hp->scale[kPortScaleH] = scaleH;
    hp->scale[kPortScaleV] = scaleV;
    if (Tail(port).sized) {
      // Pens are sized at the same scale, so the picture does not depend on the view's zoom.
      hp->scale[2] = scaleH;
      hp->scale[3] = scaleV;
    }
  }
  f.drawing = 1;
  return 0;
}

DX_SHAPEHUB_API void HostOffscreenPortEndDrawing(HostOffscreenPort* port) {
  if (!port || Fields(port).magic != kMagic || !Fields(port).drawing || !HostReady()) return;
  Fields(port).drawing = 0;
  HostEndDrawInDC(1);
  if (Tail(port).packed) TakePackedBits(port);
}

// The bitmap's top-left pixel goes to the device point of the frame's top-left corner; a port
// without a frame stands at document (1, 1), so a caller places it at pixel (x, y) by setting the
// drawing origin to (1 - y, 1 - x) in document units.
DX_SHAPEHUB_API void HostOffscreenPortDrawBitmap(HostOffscreenPort* port, int16_t mode) {
  if (!port || Fields(port).magic != kMagic || !port->dc || !HostReady()) return;
  PortFields& f = Fields(port);
  PortRecord* hp = HostPort();
  if (!hp || !hp->dc) return;
  LongPt at = f.hasFrame ? LongPt{f.frame.top, f.frame.left} : LongPt{kFixedOne, kFixedOne};
  auto device = [](Fixed p, Fixed origin, Fixed scale) {
    long double d = (static_cast<long double>(p) - origin) / 65536.0L * (static_cast<long double>(scale) / 65536.0L);
    return static_cast<int>(d < 0 ? d - 0.5L : d + 0.5L);
  };
  int x = device(at.h, hp->originH, hp->scale[kPortScaleH]);
  int y = device(at.v, hp->originV, hp->scale[kPortScaleV]);
  // After a transfer of mode 2 the bitmap combines not-exclusive-or with what it is drawn on:
  // drawn twice it leaves the destination as it was, and over white it shows as itself.
  BitBlt(hp->dc, x, y, f.width, f.height, port->dc, 0, 0, Tail(port).transfer == 2 ? 0x00990066 : SRCCOPY);
}

// The picture is emptied to the white a new port starts with; a packed port's bits go with it.
// While the port is being drawn into the drawing so far goes too.
DX_SHAPEHUB_API void HostOffscreenPortClear(HostOffscreenPort* port) {
  if (!port || Fields(port).magic != kMagic || !port->dc) return;
  const PortFields& f = Fields(port);
  PatBlt(port->dc, 0, 0, f.width, f.height, WHITENESS);
  if (Tail(port).packed) {
    auto it = PackedPorts().find(port);
    if (it != PackedPorts().end()) std::fill(it->second.bits.begin(), it->second.bits.end(), 0);
  }
}

DX_SHAPEHUB_API void HostOffscreenPortTransfer(HostOffscreenPort* port, int16_t mode, int16_t zero) {
  if (!port || Fields(port).magic != kMagic) return;
  Tail(port).transfer = mode == 2 ? 2 : 0;
}

DX_SHAPEHUB_API void HostOffscreenPortDestroy(HostOffscreenPort* port) {
  if (!port) return;
  if (OverObject(port)) {
    ObjectFields& o = Objects(port);
    if (o.rendered > 0 && HostReady()) HostDisposeObject(o.rendered);
    reinterpret_cast<ObjectTail*>(port->port44)->magic = 0;
    --g_live;
    delete port;
    return;
  }
  PortFields& f = Fields(port);
  if (f.magic == kMagic) {
    if (f.drawing) HostOffscreenPortEndDrawing(port);
    HostOffscreenPortReleaseBlock(port);
    ReleaseGdi(port);
    PackedPorts().erase(port);
    f.magic = 0;
    --g_live;
  }
  delete port;
}

DX_SHAPEHUB_API void HostOffscreenPortFinish(HostOffscreenPort* port) {
  // GDI draws at once: nothing is pending when the drawing ends.
  (void)port;
}

DX_SHAPEHUB_API int16_t HostOffscreenPortCheck(HostOffscreenPort* port) {
  if (!port || Fields(port).magic != kMagic || !port->bitmap || Fields(port).drawing) return -1;
  if (SlotFails(OSP_CHECK)) return -1;
  Tail(port).checked = 1;
  return 0;
}

// The bitmap as a PaintObjectData block at `bits` per pixel: 24 bits as blue, green, red; 8 and 4
// bits on GDI's fixed palettes (the colour cube with greys, the 16 standard colours); 1 bit set
// where the pixel is darker than half (the mean of red, green and blue below 128), with the
// palette black then white. Pad bits are zero.
DX_SHAPEHUB_API int16_t HostOffscreenPortRender(HostOffscreenPort* port, int16_t bits, int16_t dpi, int16_t) {
  if (OverObject(port)) {
    // Over an object the rendering waits for slot 71: here only its depth and resolution.
    if (!BitmapDepthAllowed(bits) || dpi <= 0) return -1;
    Objects(port).depth = bits;
    Objects(port).dpi = dpi;
    return 0;
  }
  if (!port || Fields(port).magic != kMagic || !port->bitmap || !port->dc || Fields(port).drawing) return -1;
  if (!BitmapDepthAllowed(bits) || dpi <= 0) return -1;
  if (SlotFails(OSP_RENDER)) return -1;
  PortFields& f = Fields(port);
  HostOffscreenPortReleaseBlock(port);
  int64_t size = BitmapBlockSize(f.width, f.height, bits, 0);
  int64_t stride = BitmapRowStride(f.width, bits);
  if (size > kMaxBlock || stride > 0xFFFF) return -1;
  auto* block = static_cast<PaintObjectData*>(std::calloc(1, static_cast<size_t>(size)));
  if (!block) return -1;
  int64_t colours = BitmapPaletteCount(bits, 0);
  block->rowsOffset = static_cast<uint32_t>(BitmapRowsOffset(colours));
  block->rowStride = static_cast<uint16_t>(stride);
  block->paletteCount = static_cast<uint16_t>(colours);
  DibInfoHeader& h = block->info;
  h.biSize = 40;
  h.biWidth = f.width;
  h.biHeight = f.height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(bits);
  h.biXPelsPerMeter = h.biYPelsPerMeter = static_cast<int32_t>(dpi * 10000 / 254);
  auto* base = reinterpret_cast<uint8_t*>(block);
  uint8_t* rows = base + block->rowsOffset;

  // GDI's own reading of the bitmap, at the depth wanted or (for 1 bit) in full colour.
  int readBits = bits == 1 ? 24 : bits;
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi->bmiHeader.biWidth = f.width;
  bi->bmiHeader.biHeight = f.height;
  bi->bmiHeader.biPlanes = 1;
  bi->bmiHeader.biBitCount = static_cast<WORD>(readBits);
  std::vector<uint8_t> full;
  uint8_t* into = rows;
  if (bits == 1) {
    full.assign(static_cast<size_t>(BitmapRowStride(f.width, 24)) * f.height, 0);
    into = full.data();
  }
  if (GetDIBits(port->dc, port->bitmap, 0, static_cast<UINT>(f.height), into, bi, DIB_RGB_COLORS) != f.height) {
    std::free(block);
    return -1;
  }
  if (bits == 1) {
    size_t fullStride = static_cast<size_t>(BitmapRowStride(f.width, 24));
    for (int y = 0; y < f.height; ++y) {
      const uint8_t* px = full.data() + fullStride * y;
      uint8_t* out = rows + static_cast<size_t>(stride) * y;
      for (int x = 0; x < f.width; ++x, px += 3) {
        if (px[0] + px[1] + px[2] < 384) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    }
    auto* pal = base + kPaintPaletteOffset;
    std::memset(pal, 0, 8);
    pal[4] = pal[5] = pal[6] = 255;
  } else {
    if (colours) std::memcpy(base + kPaintPaletteOffset, bi->bmiColors, static_cast<size_t>(colours) * 4);
    // Whatever lies past the last pixel of a row is zero.
    int64_t used = static_cast<int64_t>(f.width) * bits;
    for (int y = 0; y < f.height; ++y) {
      uint8_t* out = rows + static_cast<size_t>(stride) * y;
      if (used % 8) out[used / 8] &= static_cast<uint8_t>(0xFF00 >> (used % 8));
      int64_t first = (used + 7) / 8;
      std::memset(out + first, 0, static_cast<size_t>(stride - first));
    }
  }
  PortTail& t = Tail(port);
  t.block = block;
  t.blockSize = static_cast<uint32_t>(size);
  t.dpi = dpi;
  ++g_liveBlocks;
  return 0;
}

DX_SHAPEHUB_API PaintObjectData* HostOffscreenPortBlock(HostOffscreenPort* port) {
  if (!port || Fields(port).magic != kMagic) return nullptr;
  if (Packed* pk = PackedOf(port)) {
    // The packed port's description stands where a rendered block would.
    return reinterpret_cast<PaintObjectData*>(&pk->description);
  }
  return Tail(port).block;
}

DX_SHAPEHUB_API int32_t HostOffscreenPortBlockSize(HostOffscreenPort* port) {
  if (!port || Fields(port).magic != kMagic || !Tail(port).block) return 0;
  return static_cast<int32_t>(Tail(port).blockSize);
}

DX_SHAPEHUB_API int16_t HostOffscreenPortBlockDpi(HostOffscreenPort* port) {
  if (!port || Fields(port).magic != kMagic || !Tail(port).block) return 0;
  return Tail(port).dpi;
}

DX_SHAPEHUB_API void HostOffscreenPortReleaseBlock(HostOffscreenPort* port) {
  if (!port || Fields(port).magic != kMagic) return;
  PortTail& t = Tail(port);
  if (!t.block) return;
  std::free(t.block);
  t.block = nullptr;
  t.blockSize = 0;
  t.dpi = 0;
  --g_liveBlocks;
}

DX_SHAPEHUB_API int16_t HostOffscreenPortLockBits(HostOffscreenPort* port, int16_t) {
  if (!port || Fields(port).magic != kMagic || !PackedOf(port)) return -1;
  return 0;
}

DX_SHAPEHUB_API void HostOffscreenPortInvert(HostOffscreenPort* port) {
  if (!port || Fields(port).magic != kMagic) return;
  if (Packed* pk = PackedOf(port)) {
    for (uint8_t& b : pk->bits) b = static_cast<uint8_t>(~b);
  }
}

// The set pixels of the picture (the row padding is no part of it), as a RECT of pixels with
// the right and bottom edges one past the last set pixel.
DX_SHAPEHUB_API int16_t HostOffscreenPortCoveredRect(HostOffscreenPort* port, void* rect) {
  if (!port || Fields(port).magic != kMagic) return 0;
  Packed* pk = PackedOf(port);
  if (!pk) return 0;
  const PortFields& f = Fields(port);
  int left = f.width, top = f.height, right = 0, bottom = 0;
  size_t stride = pk->description.stride;
  for (int y = 0; y < f.height; ++y) {
    const uint8_t* row = pk->bits.data() + stride * static_cast<size_t>(y);
    for (int x = 0; x < f.width; ++x) {
      if (!(row[x >> 3] & (0x80 >> (x & 7)))) continue;
      left = std::min(left, x);
      right = std::max(right, x + 1);
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
  }
  RECT r{0, 0, 0, 0};
  bool any = right > left;
  if (any) r = RECT{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                    static_cast<int16_t>(bottom)};
  if (rect) std::memcpy(rect, &r, sizeof r);
  return any ? 1 : 0;
}

DX_SHAPEHUB_API int16_t HostOffscreenPortCopySelection(HostOffscreenPort* port, const HostOffscreenPort* selection) {
  if (!port || !IsSelection(selection)) return 0;
  const int16_t picture = SelectionPicture(selection);
  if (HostOffscreenPortTakeObject(port, picture) != 0) return 0;
  ObjectFields& o = Objects(port);
  std::memcpy(&o.rect, reinterpret_cast<const uint8_t*>(selection) + kSelectionRect, sizeof o.rect);
  o.rectSet = 1;
  o.selection = 1;
  // The part is kept at the picture's depth, a pixel a unit.
  const ObjectHeader* h = HostGetObjectHeader(picture);
  o.depth = h && BitmapDepthAllowed(h->param1) ? h->param1 : 24;
  return 1;
}

DX_SHAPEHUB_API void HostOffscreenPortSelectionDone(HostOffscreenPort* port) {
  if (IsSelection(port)) ++g_selectionsTaken;
}

DX_SHAPEHUB_API int16_t HostOffscreenPortSelectionObject(HostOffscreenPort* port) {
  if (!OverObject(port) || !Objects(port).selection) return 0;
  if (HostOffscreenPortRenderObject(port, nullptr) == 0) return 0;
  // The object is the caller's from now: the port does not dispose of it.
  const int16_t made = Objects(port).rendered;
  Objects(port).rendered = 0;
  return made;
}

DX_SHAPEHUB_API int16_t HostOffscreenPortTakeObject(HostOffscreenPort* port, int16_t object) {
  if (!port) return -1;
  std::memset(port->port8, 0, sizeof port->port8);
  std::memset(port->port44, 0, sizeof port->port44);
  port->dc = port->bitmap = 0;
  if (g_failCreate > 0 && --g_failCreate == 0) return -1;
  if (SlotFails(OSP_TAKE_OBJECT) || !HostReady() || object < 2 || !HostGetObjectHeader(object)) return -1;
  ObjectFields& o = Objects(port);
  o.object = object;
  HostGetObjectBounds(&o.rect, object);
  o.depth = 1;
  o.dpi = HostGetResolution();
  reinterpret_cast<ObjectTail*>(port->port44)->magic = kObjectMagic;
  ++g_live;
  ++g_created;
  return 0;
}

DX_SHAPEHUB_API void HostOffscreenPortSetRect(HostOffscreenPort* port, const LongRect* rect) {
  if (!OverObject(port) || !rect) return;
  Objects(port).rect = *rect;
  Objects(port).rectSet = 1;
}

DX_SHAPEHUB_API void HostOffscreenPortGetRect(HostOffscreenPort* port, LongRect* rect) {
  if (!rect) return;
  *rect = OverObject(port) ? Objects(port).rect : LongRect{};
}

DX_SHAPEHUB_API int16_t HostOffscreenPortRenderObject(HostOffscreenPort* port, void* pixels) {
  if (!OverObject(port)) return 0;
  ObjectFields& o = Objects(port);
  if (o.tried) return o.rendered > 0 ? 1 : 0;
  if (!o.rectSet) return 0;
  o.tried = 1;
  if (SlotFails(OSP_RENDER_OBJECT) || !HostReady() || !HostGetObjectHeader(o.object)) return 0;
  // The rectangle in pixels at the port's resolution, computed in 64 bits.
  const int16_t res = HostGetResolution();
  auto pixelsOf = [&](Fixed a, Fixed b) -> int64_t {
    long double units = (static_cast<long double>(b) - a) / 65536.0L;
    return static_cast<int64_t>(units * o.dpi / (res > 0 ? res : 72) + 0.5L);
  };
  const int64_t w = pixelsOf(o.rect.left, o.rect.right), h = pixelsOf(o.rect.top, o.rect.bottom);
  if (w < 1 || h < 1 || w > 8192 || h > 8192 || BitmapBlockSize(w, h, o.depth, 0) > kMaxBlock) return 0;
  auto* inner = new (std::nothrow) HostOffscreenPort{};
  if (!inner) return 0;
  inner->slots = port->slots;
  bool drawn = HostOffscreenPortCreate(inner, &o.rect, o.depth, static_cast<int16_t>(w), static_cast<int16_t>(h), 0, 0,
                                       0, 0x8000) == 0 &&
               HostOffscreenPortBeginDrawing(inner) == 0;
  if (drawn) {
    HostDrawObject(o.object);
    HostOffscreenPortEndDrawing(inner);
    drawn = HostOffscreenPortRender(inner, o.depth, o.dpi, 1) == 0;
  }
  int16_t made = 0;
  if (drawn && hostapp::Host::Current()) {
    made = hostapp::MakeBitmapObject(*hostapp::Host::Current(), o.rect, Tail(inner).block, Tail(inner).blockSize);
  }
  HostOffscreenPortDestroy(inner);
  if (made <= 0) return 0;
  o.rendered = made;
  if (pixels) {
    const int16_t r[4] = {0, 0, static_cast<int16_t>(h), static_cast<int16_t>(w)};
    std::memcpy(pixels, r, sizeof r);
  }
  return 1;
}

// Slot 71 serves two kinds of port with one signature: over an object (slot 4) it renders the
// object (the auto-trace); on a packed 1-bit port it answers the rectangle its set pixels cover
// (the text wrap).
DX_SHAPEHUB_API int16_t HostOffscreenPortSlot71(HostOffscreenPort* port, void* rect) {
  return OverObject(port) ? HostOffscreenPortRenderObject(port, rect) : HostOffscreenPortCoveredRect(port, rect);
}
