// Images of an import: an image group's header (355), palette (356) and rows (357) collected
// into a PaintObjectData block, which the object builder makes a bitmap object of (slot 48) when
// the last row has come.
//
// The header's numbers are the filter's: sizes are computed in 64 bits and an image past a fixed
// size, or of a depth a bitmap object does not hold, is left out and counted among the shapes
// the user is told were.
#include <algorithm>
#include <climits>
#include <cstring>

#include "host/bitmap.h"
#include "raster_tool.h"
#include "receiver.h"

namespace fltrhost {
namespace {

constexpr int kSlotDrawImage = 48;
constexpr int16_t kFrameAndFill = 3;
constexpr int64_t kMaxImageBytes = 64ll << 20;  // the largest block an image may take
constexpr uint16_t kPaletteBlockHead = 8;       // block form: word n, word model, 4 zero bytes
constexpr uint16_t kPaletteVarHead = 6;          // variable form: the model, then 4 bytes

void DropImage(TokenReceiver& r) {
  ImageState& m = r.image;
  if (m.block) HostFreeHandle(m.block);
  m.block = 0;
  m.data = nullptr;
  m.open = false;
}

// 355: the block, its head filled, or the image left out.
void Header(TokenReceiver& r, const void* payload, uint32_t avail) {
  ImageState& m = r.image;
  if (m.open) {
    DropImage(r);  // an image that never got its last row is not built
    ++r.leftOut;
  }
  if (avail < sizeof(QxmImageHeader)) return;
  QxmImageHeader h;
  std::memcpy(&h, payload, sizeof h);
  const int bits = h.bitsPerPixel;
  const int64_t width = h.width, height = h.height;
  // 24 and 32 bits, other depths, an empty picture and one past the limit are left out; each
  // size is checked before the next is computed from it, so none can overflow.
  if ((bits != 1 && bits != 4 && bits != 8) || width <= 0 || height <= 0 || width > INT32_MAX ||
      height > INT32_MAX) {
    ++r.leftOut;
    return;
  }
  const int64_t stride = (width * bits + 31) / 32 * 4;
  const int64_t palette = int64_t{1} << bits;
  if (stride > UINT16_MAX || height * stride + 4 * palette + kPaintPaletteOffset > kMaxImageBytes) {
    ++r.leftOut;
    return;
  }
  const int64_t image = height * stride;
  const int64_t total = image + 4 * palette + kPaintPaletteOffset;
  m.block = HostAllocHugeHandle(static_cast<int32_t>(total), 2);
  m.data = m.block ? static_cast<uint8_t*>(HostLockHandle(m.block)) : nullptr;
  if (!m.data) {
    DropImage(r);
    LeaveOut(r);
    return;
  }
  std::memset(m.data, 0, static_cast<size_t>(total));
  PaintObjectData head{};
  head.rowsOffset = static_cast<uint32_t>(kPaintPaletteOffset + 4 * palette);
  head.rowStride = static_cast<uint16_t>(stride);
  head.paletteCount = static_cast<uint16_t>(palette);
  head.info.biSize = sizeof(DibInfoHeader);
  head.info.biWidth = static_cast<int32_t>(width);
  head.info.biHeight = static_cast<int32_t>(height);
  head.info.biPlanes = 1;
  head.info.biBitCount = static_cast<uint16_t>(bits);
  head.info.biSizeImage = static_cast<uint32_t>(image);
  std::memcpy(m.data, &head, sizeof head);
  m.open = true;
  m.header = h;
  m.width = static_cast<int32_t>(width);
  m.height = static_cast<int32_t>(height);
  m.stride = static_cast<uint32_t>(stride);
  m.paletteCount = static_cast<uint32_t>(palette);
  m.imageSize = static_cast<uint32_t>(image);
  m.received = 0;
  m.rows = 0;
}

// 356: the entries of an RGB palette reversed into the block's order, a CMYK-model one as it is.
void Palette(TokenReceiver& r, const void* payload, uint32_t avail, uint32_t size) {
  ImageState& m = r.image;
  if (!m.open) return;
  const auto* p = static_cast<const uint8_t*>(payload);
  uint32_t n;
  uint16_t model;
  const uint8_t* entries;
  if (r.varBytes) {
    if (avail < kPaletteVarHead) return;
    n = std::min<uint32_t>(size, (avail - kPaletteVarHead) / 4);
    model = Read16(p);
    entries = p + kPaletteVarHead;
  } else {
    if (r.valueForm || avail < kPaletteBlockHead) return;
    n = std::min<uint32_t>(Read16(p), (avail - kPaletteBlockHead) / 4);
    model = Read16(p + 2);
    entries = p + kPaletteBlockHead;
  }
  if (model != QXM_COLOR_RGB && model != QXM_COLOR_CMYK) return;
  n = std::min(n, m.paletteCount);
  uint8_t* to = m.data + kPaintPaletteOffset;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* e = entries + 4 * i;
    if (model == QXM_COLOR_RGB) {
      const uint8_t q[4] = {e[3], e[2], e[1], e[0]};
      std::memcpy(to + 4 * i, q, 4);
    } else {
      std::memcpy(to + 4 * i, e, 4);
    }
  }
}

// The last row: the bitmap object, in the frame or at the image's pixel size at the origin.
void Complete(TokenReceiver& r) {
  ImageState& m = r.image;
  auto* head = reinterpret_cast<PaintObjectData*>(m.data);
  // The bitmap object takes a set bit as black; the filters' 1-bit rows have it white.
  if (m.header.bitsPerPixel == 1) rastertool::InvertBytes(m.data + head->rowsOffset, m.imageSize);
  auto units = [](int32_t pixels) { return static_cast<Fixed>(std::min<int64_t>(int64_t{pixels} << 16, INT32_MAX)); };
  const LongRect dest = m.framed ? m.frame : LongRect{0, 0, units(m.height), units(m.width)};
  if (auto draw = r.builder ? reinterpret_cast<DrawImageProc>(r.builder[kSlotDrawImage]) : nullptr) {
    draw(kFrameAndFill, &dest, head);
    NoteBuilt(r);
  } else {
    ++r.leftOut;
  }
  DropImage(r);
  m.framed = false;
}

// 357: one row in the block form; in the variable form the whole rows its bytes hold.
void Rows(TokenReceiver& r, const void* payload, uint32_t avail) {
  ImageState& m = r.image;
  if (!m.open) return;
  const auto* p = static_cast<const uint8_t*>(payload);
  const uint32_t remaining = static_cast<uint32_t>(m.height) - m.rows;
  uint32_t rows, bytes;
  if (r.varBytes) {
    rows = std::min(avail / m.stride, remaining);
    bytes = rows * m.stride;
  } else {
    if (r.valueForm || avail < 2) return;
    bytes = std::min<uint32_t>({Read16(p), avail - 2, m.stride});
    p += 2;
    rows = 1;
  }
  auto* head = reinterpret_cast<PaintObjectData*>(m.data);
  if (uint64_t{m.received} + bytes <= m.imageSize) {
    std::memcpy(m.data + head->rowsOffset + m.received, p, bytes);
    m.received += bytes;
  }
  m.rows += rows;
  if (m.rows >= static_cast<uint32_t>(m.height)) Complete(r);
}

}  // namespace

bool ImageToken(TokenReceiver& r, uint16_t token, const void* payload, uint32_t avail, uint32_t size) {
  switch (token) {
    case QXM_TOKEN_IMAGE:
      Header(r, payload, avail);
      return true;
    case QXM_TOKEN_IMAGE_PALETTE:
      Palette(r, payload, avail, size);
      return true;
    case QXM_TOKEN_IMAGE_DATA:
      Rows(r, payload, avail);
      return true;
    default:
      return false;
  }
}

void ImageFrame(TokenReceiver& r, const void* payload, uint32_t avail) {
  if (avail < sizeof(QxmRect)) return;
  QxmRect q;
  std::memcpy(&q, payload, sizeof q);
  const Placement place = PlacementOf(r);
  // A turned frame's picture lies level in the frame's bounding box: the corners' extremes.
  int32_t xs[4] = {q.x1, q.x2, q.x2, q.x1}, ys[4] = {q.y1, q.y1, q.y2, q.y2};
  for (int i = 0; i < 4; ++i) place(&xs[i], &ys[i]);
  r.image.frame = LongRect{*std::min_element(ys, ys + 4), *std::min_element(xs, xs + 4), *std::max_element(ys, ys + 4),
                           *std::max_element(xs, xs + 4)};
  r.image.framed = true;
}

void FinishImages(TokenReceiver& r) {
  if (r.image.open) {
    DropImage(r);
    ++r.leftOut;  // its rows never reached its height
  }
}

}  // namespace fltrhost
