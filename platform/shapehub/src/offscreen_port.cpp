// The offscreen drawing port: a memory device context with a bitmap selected into it, which the
// host's port and drawing procedures are pointed at between begin and end drawing, and whose
// bitmap can be blitted into whatever the host's port draws into.
//
// Redirection goes through the host's own drawing bracket (HostBeginDrawInDC/HostEndDrawInDC), so
// the port record keeps its address (tools fetch HV_PORT again and find +331 changed) and nested
// brackets unwind in order. A port made over a document frame maps that frame onto the bitmap at
// the scale in force when drawing began; a port made without one draws one document unit a pixel
// from the bitmap's corner.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/port.h"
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

int g_failCreate = 0;
int g_live = 0;
int g_created = 0;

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

int16_t Pixels(Fixed length, Fixed scale) {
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

  if ((width <= 0 || height <= 0) && frame) {
    Fixed scaleH = kFixedOne, scaleV = kFixedOne;
    if (HostReady()) {
      if (PortRecord* hp = HostPort()) {
        scaleH = hp->scale[kPortScaleH];
        scaleV = hp->scale[kPortScaleV];
      }
    }
    width = Pixels(frame->right - frame->left, scaleH);
    height = Pixels(frame->bottom - frame->top, scaleV);
  }
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return -1;

  HDC dc = CreateCompatibleDC(0);
  if (!dc) return -1;
  HBITMAP bitmap = 0;
  if (depth == 0) {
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
  PortFields& f = Fields(port);
  if (f.drawing) return -1;  // the host's bracket would otherwise be left open once too often
  PortRecord* hp = HostPort();
  if (!hp) return -1;
  Fixed scaleH = hp->scale[kPortScaleH], scaleV = hp->scale[kPortScaleV];
  HostBeginDrawInDC(port->dc, 1, 1);
  hp = HostPort();
  if (f.hasFrame && hp) {
    hp->originV = f.frame.top;
    hp->originH = f.frame.left;
    hp->scale[kPortScaleH] = scaleH;
    hp->scale[kPortScaleV] = scaleV;
  }
  f.drawing = 1;
  return 0;
}

DX_SHAPEHUB_API void HostOffscreenPortEndDrawing(HostOffscreenPort* port) {
  if (!port || Fields(port).magic != kMagic || !Fields(port).drawing || !HostReady()) return;
  Fields(port).drawing = 0;
  HostEndDrawInDC(1);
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
  BitBlt(hp->dc, x, y, f.width, f.height, port->dc, 0, 0, port->port44[0] == 2 ? 0x00990066 : SRCCOPY);
}

DX_SHAPEHUB_API void HostOffscreenPortTransfer(HostOffscreenPort* port, int16_t mode, int16_t zero) {
  if (!port || Fields(port).magic != kMagic) return;
  port->port44[0] = mode == 2 ? 2 : 0;
}

DX_SHAPEHUB_API void HostOffscreenPortDestroy(HostOffscreenPort* port) {
  if (!port) return;
  PortFields& f = Fields(port);
  if (f.magic == kMagic) {
    if (f.drawing) HostOffscreenPortEndDrawing(port);
    ReleaseGdi(port);
    f.magic = 0;
    --g_live;
  }
  delete port;
}
