#include "swatch_cache.h"

#include <cstring>
#include <new>

#include "host/procs.h"
#include "host/values.h"
#include "shapehub/offscreen_port.h"
#include "windows.h"

namespace fills {
namespace {

constexpr uint16_t kSwatchPortFlags = 0x8003;

HostProc* DrawTable() {
  HostProc* table = nullptr;
  HostGetSetValue(HV_DRAW_PROCS, &table, kValueGet);
  return table;
}

PortRecord* HostPort() {
  PortRecord* port = nullptr;
  HostGetSetValue(HV_PORT, &port, kValueGet);
  return port;
}

// A created swatch port, or null (nothing left behind) when the object or its bitmap cannot be
// had.
HostOffscreenPort* MakePort() {
  auto* port = new (std::nothrow) HostOffscreenPort;
  if (!port) return nullptr;
  port->slots = HostOffscreenPortClass();
  if (OffscreenCall<OSP_CREATE>(port)(port, nullptr, 0, kSwatchWidth, kSwatchHeight, 0, 0, 0, kSwatchPortFlags) != 0) {
    // Destroy frees the object too.
    OffscreenCall<OSP_DESTROY>(port)(port);
    return nullptr;
  }
  return port;
}

// bmWidthBytes x bmHeight x bmPlanes, a 16-bit product as the bitmap description gives it.
int32_t BitsSize(uint16_t bitmap) {
  BITMAP bm{};
  if (!GetObject(bitmap, sizeof bm, &bm)) return 0;
  return static_cast<uint16_t>(bm.bmWidthBytes * bm.bmHeight * bm.bmPlanes);
}

uint32_t* Entries(HostHandle cache) { return static_cast<uint32_t*>(HostLockHandle(cache)); }

// Copies the port's bits into a new block; 0 when memory ran out.
HostHandle CopyBits(HostOffscreenPort* port) {
  int32_t size = BitsSize(port->bitmap);
  if (size <= 0) return 0;
  HostHandle block = HostAllocHandle(size, kHandleRelocatable);
  if (!block || HostMemError() != 0) return 0;
  GetBitmapBits(port->bitmap, size, HostLockHandle(block));
  return block;
}

}  // namespace

int32_t SwatchCount(HostHandle cache) { return cache ? HostGetHandleSize(cache) / 4 : 0; }

HostHandle BuildSwatchCache(uint32_t signature, uint32_t list, SwatchPreview& preview) {
  HostProc* table = DrawTable();
  Fixed scaleH = kFixedOne, scaleV = kFixedOne;
  ProcSlot<GetScaleProc>(table, kDrawGetScale)(&scaleH, &scaleV);
  ProcSlot<SetScaleProc>(table, kDrawSetScale)(kFixedOne, kFixedOne);

  HostHandle cache = 0;
  int16_t n = HostNamedListCount(signature, list);
  if (n < 0) n = 0;
  cache = HostAllocHandle(4 * n, kHandleZeroed);
  if (cache && HostMemError() != 0) cache = 0;
  if (cache) {
    if (HostOffscreenPort* port = MakePort()) {
      for (int16_t i = 1; i <= n; ++i) {
        HostBusyTick();
        OffscreenCall<OSP_BEGIN_DRAWING>(port)(port);
        // The port record now describes the offscreen bitmap.
        PortRecord* hostPort = HostPort();
        if (HostHandle item = HostNamedListGet(signature, list, i)) {
          RECT swatch{0, 0, kSwatchWidth, kSwatchHeight};
          FillRect(hostPort->dc, &swatch, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
          preview.Draw(item, hostPort, swatch);
          HostNamedListFree(item);
        }
        OffscreenCall<OSP_END_DRAWING>(port)(port);
        HostHandle bits = CopyBits(port);
        if (!bits) break;  // out of memory: the later swatches stay missing
        Entries(cache)[i - 1] = bits;
      }
      OffscreenCall<OSP_DESTROY>(port)(port);
    }
  }
  ProcSlot<SetScaleProc>(table, kDrawSetScale)(scaleH, scaleV);
  return cache;
}

void DrawSwatch(HostHandle cache, int16_t item, int16_t left, int16_t top) {
  int32_t n = SwatchCount(cache);
  if (!cache || item < 1 || item > n) return;
  HostHandle bits = Entries(cache)[item - 1];
  if (!bits) return;
  HostOffscreenPort* port = MakePort();
  if (!port) return;
  HostProc* table = DrawTable();
  LongPt saved{0, 0};
  ProcSlot<GetOriginProc>(table, kDrawGetOrigin)(&saved);
  // The port's bitmap stands at document (1, 1): this origin puts it at the cell's first pixel.
  LongPt origin{kFixedOne - HostPixelsToDocY(top), kFixedOne - HostPixelsToDocX(left)};
  ProcSlot<SetOriginProc>(table, kDrawSetOrigin)(&origin);
  SetBitmapBits(port->bitmap, static_cast<DWORD>(HostGetHandleSize(bits)), HostLockHandle(bits));
  OffscreenCall<OSP_DRAW_BITMAP>(port)(port, 1);
  ProcSlot<SetOriginProc>(table, kDrawSetOrigin)(&saved);
  OffscreenCall<OSP_DESTROY>(port)(port);
}

void FreeSwatchCache(HostHandle cache) {
  if (!cache) return;
  int32_t n = SwatchCount(cache);
  uint32_t* entries = Entries(cache);
  for (int32_t i = 0; entries && i < n; ++i) {
    if (entries[i]) HostFreeHandle(entries[i]);
  }
  HostFreeHandle(cache);
}

}  // namespace fills
