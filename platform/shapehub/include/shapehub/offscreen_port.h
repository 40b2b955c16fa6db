// HostOffscreenPort: the offscreen drawing port of the object-core library, as tools use it.
//
// A tool allocates the 70-byte object itself (operator new) and constructs it by pointing its
// first field at the class's slot table; every operation is then called through that table with
// the object's address first. The table lives in the tool (each module gets its own copy of
// HostOffscreenPortClass() below) and holds the library's exported procedures, so a module that
// calls a slot this stand-in does not provide fails loudly with the slot's number.
//
// The tool reads the device context at +40 and the bitmap at +42; everything else is the port's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "host/geometry.h"

struct PaintObjectData;

#if defined(DX_SHAPEHUB_BUILD)
#define DX_SHAPEHUB_API extern "C" __attribute__((visibility("default")))
#define DX_SHAPEHUB_API_CPP __attribute__((visibility("default")))
#else
#define DX_SHAPEHUB_API extern "C"
#define DX_SHAPEHUB_API_CPP
#endif

using HostOffscreenSlot = void (*)();

#pragma pack(push, 1)
struct HostOffscreenPort {
  const HostOffscreenSlot* slots;  // 0: the class's slot table
  uint8_t port8[32];               // 8: the port's
  uint16_t dc;                     // 40: memory device context with the bitmap selected
  uint16_t bitmap;                 // 42: the bitmap; a tool that zeroes it keeps the bitmap
  uint8_t port44[26];              // 44: the port's
};
#pragma pack(pop)
static_assert(sizeof(HostOffscreenPort) == 70);
static_assert(offsetof(HostOffscreenPort, dc) == 40 && offsetof(HostOffscreenPort, bitmap) == 42);

constexpr int kOffscreenSlotCount = 100;

// Slots provided by this stand-in.
constexpr int OSP_DESTROY = 0;        // (): frees the bitmap, the device context and the object
constexpr int OSP_CREATE = 15;        // (frame, depth, width, height, 0, 0, 0, flags) -> 0 = created
constexpr int OSP_PREPARE_DC = 17;    // () -> 0 when the device context at +40 is ready for GDI
constexpr int OSP_BEGIN_DRAWING = 21; // () -> 0: the host's port and drawing procedures draw into the bitmap
constexpr int OSP_END_DRAWING = 22;   // (): the previous drawing destination is back
constexpr int OSP_TRANSFER = 41;      // (mode, 0): how later draws (59) combine: 2 not-exclusive-or, else copy
constexpr int OSP_DRAW_BITMAP = 59;   // (mode): the bitmap into the host's port at the drawing origin
constexpr int OSP_CLEAR = 60;         // (): the picture emptied (white; a packed port's bits cleared) before it is drawn again
// The rendering to a bitmap block (PaintObjectData, host/bitmap.h), in the order a raster exporter
// calls them: create (with flags 0x8000 the bitmap is drawn in full colour whatever the depth),
// begin, draw, end, finish (19), check (83), render (69), block (9) ... release (20), destroy.
constexpr int OSP_BLOCK_SIZE = 8;     // () -> the rendered block's size in bytes, 0 before render
constexpr int OSP_BLOCK = 9;          // () -> the rendered block, null before render
constexpr int OSP_FINISH = 19;        // (): the drawing is complete
constexpr int OSP_RELEASE_BLOCK = 20; // (): frees the rendered block
constexpr int OSP_BLOCK_DPI = 77;     // () -> the resolution the block was rendered at
constexpr int OSP_CHECK = 83;         // () -> 0 when the bitmap can be rendered
constexpr int OSP_RENDER = 69;        // (bits, dpi, 1) -> 0: the bitmap as a block of 1, 4, 8 or 24 bits
// A port created at depth 1 without flag 0x8000 keeps its picture as packed bits (the wrap
// bitmap): rows `stride` bytes, padded to 32 pixels, most significant bit first, a covered (dark)
// pixel a set bit. The bits are taken from the drawing when it ends (22) and stay the port's
// until it is destroyed, keeping whatever the tool writes into them.
constexpr int OSP_LOCK_BITS = 61;     // (1) -> 0: the bits stay where slot 9 said (they never move here)
constexpr int OSP_INVERT = 70;        // (): every bit of the rows flips, the row padding too
constexpr int OSP_COVERED_RECT = 71;  // (RECT*) -> nonzero when a pixel is set; the RECT bounds the set pixels
// For a packed port slot 9 answers the description of its bits instead of a rendered block.
#pragma pack(push, 1)
struct OffscreenBits {
  uint8_t* bits;
  uint16_t stride;
};
#pragma pack(pop)

// A port over one object, for a picture of it as a bitmap object (the auto-trace): the object
// (4), its rectangle read (36), grown and set again (29), the depth and resolution (69 on a port
// given an object: (bits, dpi, 1) -> 0), then the rendering (71). Slot 71 renders only the first
// time after 4 and 29: it draws the object into a bitmap of the rectangle at the resolution and
// makes a bitmap object of it (kind 55, in the current layer while the port lives), whose number is the port's word at
// +11; it answers nonzero when it rendered. Later calls render nothing and answer whether the port
// is still usable, so a caller may ask once per step of a long job whether to go on without the
// bits it works on being drawn over. A picture past 8192 pixels a side or a 256 MB block fails.
// Destroying the port (0) disposes of the bitmap object.
constexpr int OSP_TAKE_OBJECT = 4;    // (int16 object) -> 0, or nonzero when refused
constexpr int OSP_SET_RECT = 29;      // (const LongRect*): the rectangle to render
constexpr int OSP_GET_RECT = 36;      // (LongRect*): the rectangle, at first the object's bounds
constexpr int OSP_RENDER_OBJECT = 71; // (RECT* pixels, may be null) -> nonzero: rendered, or still usable
constexpr size_t kPortRenderedObject = 11;  // the bitmap object slot 71 made (int16)

// The paint selection: a port object over a picture (shapehub::MakePaintSelection makes one; the
// document record holds its address at doc::kPaintSelection) with the selected rectangle at +82.
// A new port takes it over (1: the picture and the rectangle; nonzero when taken, 0 on failure),
// the selection is told (93), and the new port answers a new bitmap object of the selected part
// (33; 0 when it cannot be made), which is then the caller's.
constexpr int OSP_COPY_SELECTION = 1;    // (const HostOffscreenPort* selection) -> nonzero taken
constexpr int OSP_SELECTION_OBJECT = 33; // () -> the new object of the selected part, 0 none
constexpr int OSP_SELECTION_DONE = 93;   // (): on the selection, when a copy took it over
constexpr size_t kSelectionRect = 82;    // LongRect in the selection port object

// `frame`: the document rectangle the bitmap covers, or null. `depth`: bits per pixel, 0 for the
// screen's. `width`, `height`: pixels; 0 derives them from the frame at the port's scale.
using OffscreenDestroyProc = void (*)(HostOffscreenPort* port);
using OffscreenCreateProc = int16_t (*)(HostOffscreenPort* port, const LongRect* frame, int16_t depth, int16_t width,
                                        int16_t height, int16_t zero1, int16_t zero2, int16_t zero3, uint16_t flags);
using OffscreenPrepareDcProc = int16_t (*)(HostOffscreenPort* port);
using OffscreenBeginDrawingProc = int16_t (*)(HostOffscreenPort* port);
using OffscreenEndDrawingProc = void (*)(HostOffscreenPort* port);
using OffscreenDrawBitmapProc = void (*)(HostOffscreenPort* port, int16_t mode);
using OffscreenClearProc = void (*)(HostOffscreenPort* port);
using OffscreenTransferProc = void (*)(HostOffscreenPort* port, int16_t mode, int16_t zero);
using OffscreenBlockSizeProc = int32_t (*)(HostOffscreenPort* port);
using OffscreenBlockProc = struct PaintObjectData* (*)(HostOffscreenPort* port);
using OffscreenFinishProc = void (*)(HostOffscreenPort* port);
using OffscreenReleaseBlockProc = void (*)(HostOffscreenPort* port);
using OffscreenBlockDpiProc = int16_t (*)(HostOffscreenPort* port);
using OffscreenCheckProc = int16_t (*)(HostOffscreenPort* port);
using OffscreenRenderProc = int16_t (*)(HostOffscreenPort* port, int16_t bits, int16_t dpi, int16_t one);
using OffscreenLockBitsProc = int16_t (*)(HostOffscreenPort* port, int16_t lock);
using OffscreenInvertProc = void (*)(HostOffscreenPort* port);
using OffscreenCoveredRectProc = int16_t (*)(HostOffscreenPort* port, void* rect);
// Slot 9 read as a packed port's description.
using OffscreenBitsProc = const OffscreenBits* (*)(HostOffscreenPort* port);
using OffscreenCopySelectionProc = int16_t (*)(HostOffscreenPort* port, const HostOffscreenPort* selection);
using OffscreenSelectionObjectProc = int16_t (*)(HostOffscreenPort* port);
using OffscreenSelectionDoneProc = void (*)(HostOffscreenPort* port);
using OffscreenTakeObjectProc = int16_t (*)(HostOffscreenPort* port, int16_t object);
using OffscreenSetRectProc = void (*)(HostOffscreenPort* port, const LongRect* rect);
using OffscreenGetRectProc = void (*)(HostOffscreenPort* port, LongRect* rect);
using OffscreenRenderObjectProc = int16_t (*)(HostOffscreenPort* port, void* pixels);

DX_SHAPEHUB_API void HostOffscreenPortDestroy(HostOffscreenPort* port);
DX_SHAPEHUB_API int16_t HostOffscreenPortCreate(HostOffscreenPort* port, const LongRect* frame, int16_t depth,
                                                int16_t width, int16_t height, int16_t zero1, int16_t zero2,
                                                int16_t zero3, uint16_t flags);
DX_SHAPEHUB_API int16_t HostOffscreenPortPrepareDC(HostOffscreenPort* port);
DX_SHAPEHUB_API int16_t HostOffscreenPortBeginDrawing(HostOffscreenPort* port);
DX_SHAPEHUB_API void HostOffscreenPortEndDrawing(HostOffscreenPort* port);
DX_SHAPEHUB_API void HostOffscreenPortDrawBitmap(HostOffscreenPort* port, int16_t mode);
DX_SHAPEHUB_API void HostOffscreenPortClear(HostOffscreenPort* port);
DX_SHAPEHUB_API void HostOffscreenPortTransfer(HostOffscreenPort* port, int16_t mode, int16_t zero);
DX_SHAPEHUB_API int32_t HostOffscreenPortBlockSize(HostOffscreenPort* port);
DX_SHAPEHUB_API struct PaintObjectData* HostOffscreenPortBlock(HostOffscreenPort* port);
DX_SHAPEHUB_API void HostOffscreenPortFinish(HostOffscreenPort* port);
DX_SHAPEHUB_API void HostOffscreenPortReleaseBlock(HostOffscreenPort* port);
DX_SHAPEHUB_API int16_t HostOffscreenPortBlockDpi(HostOffscreenPort* port);
DX_SHAPEHUB_API int16_t HostOffscreenPortCheck(HostOffscreenPort* port);
DX_SHAPEHUB_API int16_t HostOffscreenPortRender(HostOffscreenPort* port, int16_t bits, int16_t dpi, int16_t one);
DX_SHAPEHUB_API int16_t HostOffscreenPortLockBits(HostOffscreenPort* port, int16_t lock);
DX_SHAPEHUB_API void HostOffscreenPortInvert(HostOffscreenPort* port);
DX_SHAPEHUB_API int16_t HostOffscreenPortCoveredRect(HostOffscreenPort* port, void* rect);
DX_SHAPEHUB_API int16_t HostOffscreenPortCopySelection(HostOffscreenPort* port, const HostOffscreenPort* selection);
DX_SHAPEHUB_API int16_t HostOffscreenPortSelectionObject(HostOffscreenPort* port);
DX_SHAPEHUB_API void HostOffscreenPortSelectionDone(HostOffscreenPort* port);
DX_SHAPEHUB_API int16_t HostOffscreenPortTakeObject(HostOffscreenPort* port, int16_t object);
DX_SHAPEHUB_API void HostOffscreenPortSetRect(HostOffscreenPort* port, const LongRect* rect);
DX_SHAPEHUB_API void HostOffscreenPortGetRect(HostOffscreenPort* port, LongRect* rect);
DX_SHAPEHUB_API int16_t HostOffscreenPortRenderObject(HostOffscreenPort* port, void* pixels);
// Slot 71 of every port: over an object (slot 4) the rendering, on a packed port the covered rectangle.
DX_SHAPEHUB_API int16_t HostOffscreenPortSlot71(HostOffscreenPort* port, void* rect);
// Called by every slot the stand-in does not provide.
DX_SHAPEHUB_API void HostOffscreenPortMissingSlot(int slot);

template <int Slot>
struct OffscreenSlot;
template <> struct OffscreenSlot<OSP_DESTROY> { using Proc = OffscreenDestroyProc; };
template <> struct OffscreenSlot<OSP_CREATE> { using Proc = OffscreenCreateProc; };
template <> struct OffscreenSlot<OSP_PREPARE_DC> { using Proc = OffscreenPrepareDcProc; };
template <> struct OffscreenSlot<OSP_BEGIN_DRAWING> { using Proc = OffscreenBeginDrawingProc; };
template <> struct OffscreenSlot<OSP_END_DRAWING> { using Proc = OffscreenEndDrawingProc; };
template <> struct OffscreenSlot<OSP_DRAW_BITMAP> { using Proc = OffscreenDrawBitmapProc; };
template <> struct OffscreenSlot<OSP_CLEAR> { using Proc = OffscreenClearProc; };
template <> struct OffscreenSlot<OSP_TRANSFER> { using Proc = OffscreenTransferProc; };
template <> struct OffscreenSlot<OSP_BLOCK_SIZE> { using Proc = OffscreenBlockSizeProc; };
template <> struct OffscreenSlot<OSP_BLOCK> { using Proc = OffscreenBlockProc; };
template <> struct OffscreenSlot<OSP_FINISH> { using Proc = OffscreenFinishProc; };
template <> struct OffscreenSlot<OSP_RELEASE_BLOCK> { using Proc = OffscreenReleaseBlockProc; };
template <> struct OffscreenSlot<OSP_BLOCK_DPI> { using Proc = OffscreenBlockDpiProc; };
template <> struct OffscreenSlot<OSP_CHECK> { using Proc = OffscreenCheckProc; };
template <> struct OffscreenSlot<OSP_RENDER> { using Proc = OffscreenRenderProc; };
template <> struct OffscreenSlot<OSP_LOCK_BITS> { using Proc = OffscreenLockBitsProc; };
template <> struct OffscreenSlot<OSP_INVERT> { using Proc = OffscreenInvertProc; };
// OSP_COVERED_RECT is slot 71 too (the same type): see OSP_RENDER_OBJECT below.

// Slot 9 of a packed port, typed as its description.
inline OffscreenBitsProc OffscreenBitsCall(const HostOffscreenPort* port) {
  return reinterpret_cast<OffscreenBitsProc>(port->slots[OSP_BLOCK]);
}
template <> struct OffscreenSlot<OSP_COPY_SELECTION> { using Proc = OffscreenCopySelectionProc; };
template <> struct OffscreenSlot<OSP_SELECTION_OBJECT> { using Proc = OffscreenSelectionObjectProc; };
template <> struct OffscreenSlot<OSP_SELECTION_DONE> { using Proc = OffscreenSelectionDoneProc; };
template <> struct OffscreenSlot<OSP_TAKE_OBJECT> { using Proc = OffscreenTakeObjectProc; };
template <> struct OffscreenSlot<OSP_SET_RECT> { using Proc = OffscreenSetRectProc; };
template <> struct OffscreenSlot<OSP_GET_RECT> { using Proc = OffscreenGetRectProc; };
template <> struct OffscreenSlot<OSP_RENDER_OBJECT> { using Proc = OffscreenRenderObjectProc; };

// Slot `Slot` of the port's table, typed: `OffscreenCall<OSP_CREATE>(port)(port, ...)`.
template <int Slot>
typename OffscreenSlot<Slot>::Proc OffscreenCall(const HostOffscreenPort* port) {
  return reinterpret_cast<typename OffscreenSlot<Slot>::Proc>(port->slots[Slot]);
}

namespace shapehub_detail {

template <int Slot>
void Missing() {
  HostOffscreenPortMissingSlot(Slot);
}

template <int... I>
struct SlotTable {
  static constexpr int kCount = sizeof...(I);
  HostOffscreenSlot slots[kCount];
};

template <size_t... I>
constexpr SlotTable<static_cast<int>(I)...> MakeTable(std::index_sequence<I...>) {
  return SlotTable<static_cast<int>(I)...>{{&Missing<static_cast<int>(I)>...}};
}

}  // namespace shapehub_detail

// The class's table, one per module.
inline const HostOffscreenSlot* HostOffscreenPortClass() {
  static const auto table = [] {
    auto t = shapehub_detail::MakeTable(std::make_index_sequence<kOffscreenSlotCount>{});
    t.slots[OSP_DESTROY] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortDestroy);
    t.slots[OSP_CREATE] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortCreate);
    t.slots[OSP_PREPARE_DC] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortPrepareDC);
    t.slots[OSP_BEGIN_DRAWING] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortBeginDrawing);
    t.slots[OSP_END_DRAWING] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortEndDrawing);
    t.slots[OSP_DRAW_BITMAP] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortDrawBitmap);
    t.slots[OSP_CLEAR] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortClear);
    t.slots[OSP_TRANSFER] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortTransfer);
    t.slots[OSP_BLOCK_SIZE] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortBlockSize);
    t.slots[OSP_BLOCK] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortBlock);
    t.slots[OSP_FINISH] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortFinish);
    t.slots[OSP_RELEASE_BLOCK] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortReleaseBlock);
    t.slots[OSP_BLOCK_DPI] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortBlockDpi);
    t.slots[OSP_CHECK] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortCheck);
    t.slots[OSP_RENDER] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortRender);
    t.slots[OSP_LOCK_BITS] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortLockBits);
    t.slots[OSP_INVERT] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortInvert);
    t.slots[OSP_COPY_SELECTION] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortCopySelection);
    t.slots[OSP_SELECTION_OBJECT] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortSelectionObject);
    t.slots[OSP_SELECTION_DONE] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortSelectionDone);
    t.slots[OSP_TAKE_OBJECT] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortTakeObject);
    t.slots[OSP_SET_RECT] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortSetRect);
    t.slots[OSP_GET_RECT] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortGetRect);
    // Slot 71 (OSP_RENDER_OBJECT, OSP_COVERED_RECT) by the kind of port.
    t.slots[OSP_RENDER_OBJECT] = reinterpret_cast<HostOffscreenSlot>(&HostOffscreenPortSlot71);
    return t;
  }();
  return table.slots;
}
