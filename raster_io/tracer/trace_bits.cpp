// The picture's preparation: shifts combined byte by byte over the whole buffer, the outline ring
// and the centre-line skeleton.
#include <algorithm>
#include <cstring>

#include "host/bitmap.h"
#include "host/object.h"
#include "trace_core.h"

namespace tracer {
namespace {

// A work buffer of the picture's size, zeroed (host flags 0x42), freed with the scope.
class WorkBuffer {
 public:
  explicit WorkBuffer(size_t size) {
    if (size == 0 || size > 0x7FFFFFFF) return;
    handle_ = HostAllocHandle(static_cast<int32_t>(size), 0x42);
    if (handle_) bytes_ = static_cast<uint8_t*>(HostLockHandle(handle_));
  }
  ~WorkBuffer() {
    if (handle_) HostFreeHandle(handle_);
  }
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;
  uint8_t* get() const { return bytes_; }

 private:
  HostHandle handle_ = 0;
  uint8_t* bytes_ = nullptr;
};

// The bytes of `src` shifted by (dx, dy) rows and bits, one byte at a time. The row shift moves
// the buffer by whole rows; the bit shift then moves that result by one bit, so zeros enter at
// both ends of the buffer.
class Shifted {
 public:
  Shifted(const uint8_t* src, size_t size, int32_t stride, int dx, int dy)
      : src_(src), size_(static_cast<ptrdiff_t>(size)), rows_(static_cast<ptrdiff_t>(dy) * stride), dx_(dx) {}

  uint8_t operator()(ptrdiff_t i) const {
    if (dx_ > 0) return static_cast<uint8_t>((Rows(i) >> 1) | (Rows(i - 1) << 7));
    if (dx_ < 0) return static_cast<uint8_t>((Rows(i) << 1) | (Rows(i + 1) >> 7));
    return Rows(i);
  }

 private:
  uint8_t Rows(ptrdiff_t i) const {
    if (i < 0 || i >= size_) return 0;
    const ptrdiff_t from = i - rows_;
    return from >= 0 && from < size_ ? src_[from] : 0;
  }

  const uint8_t* src_;
  ptrdiff_t size_;
  ptrdiff_t rows_;
  int dx_;
};

uint8_t Apply(Combine op, uint8_t dst, uint8_t src) {
  switch (op) {
    case Combine::kCopy: return src;
    case Combine::kAndNot: return static_cast<uint8_t>(dst & ~src);
    case Combine::kAnd: return static_cast<uint8_t>(dst & src);
    case Combine::kOr: return static_cast<uint8_t>(dst | src);
    case Combine::kXnor: return static_cast<uint8_t>(dst ^ ~src);
  }
  return dst;
}

bool AllClear(const uint8_t* bytes, size_t size) {
  return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

}  // namespace

TraceSettings& Settings() {
  static TraceSettings settings;
  return settings;
}

void ShiftCombine(const Bits& src, uint8_t* dst, int dx, int dy, Combine op, bool diagonal) {
  const size_t size = src.Size();
  const Shifted across(src.data, size, src.stride, dx, 0);
  const Shifted slant(src.data, size, src.stride, dx, dy);
  const Shifted down(src.data, size, src.stride, 0, dy);
  for (size_t i = 0; i < size; ++i) {
    const auto at = static_cast<ptrdiff_t>(i);
    uint8_t v = Apply(op, src.data[i], across(at));
    if (diagonal) v = Apply(op, v, slant(at));
    dst[i] = Apply(op, v, down(at));
  }
}

bool OutlineRing(Bits& bits) {
  const size_t size = bits.Size();
  WorkBuffer work(size);
  uint8_t* w = work.get();
  if (!w) return false;
  const Shifted shifts[4] = {{bits.data, size, bits.stride, 1, 0},
                             {bits.data, size, bits.stride, -1, 0},
                             {bits.data, size, bits.stride, 0, 1},
                             {bits.data, size, bits.stride, 0, -1}};
  for (size_t i = 0; i < size; ++i) {
    const auto at = static_cast<ptrdiff_t>(i);
    uint8_t v = bits.data[i];
    for (const Shifted& s : shifts) v |= s(at);
    w[i] = static_cast<uint8_t>(v & ~bits.data[i]);
  }
  std::memcpy(bits.data, w, size);
  return true;
}

Fixed SkeletonWidth(int passes) {
  if (passes <= 1) return 0;
  return std::min(passes, 9) * kHalfRoot2;
}

Fixed ThinToSkeleton(Bits& bits, PassTest goOn, void* context, bool* thinned) {
  const size_t size = bits.Size();
  WorkBuffer eroded(size), opened(size), skeleton(size);
  uint8_t* e = eroded.get();
  uint8_t* o = opened.get();
  uint8_t* s = skeleton.get();
  if (thinned) *thinned = e && o && s;
  if (!e || !o || !s) return 0;
  int dx = -1, dy = -1;
  int passes = 0;
  // A pass that leaves nothing to erode ends the thinning: the passes counted are then the
  // stroke's half width, and a one-pixel line is a single pass.
  while (passes < kMostPasses && (!goOn || goOn(context))) {
    HostBusyTick();
    ShiftCombine(bits, e, dx, dy, Combine::kAnd, false);
    ShiftCombine(Bits{e, bits.width, bits.height, bits.stride}, o, -dx, -dy, Combine::kOr, false);
    for (size_t i = 0; i < size; ++i) {
      bits.data[i] &= static_cast<uint8_t>(~o[i]);
      s[i] |= bits.data[i];
    }
    HostMoveMemory(e, bits.data, static_cast<int32_t>(size));
    dx = -dx;
    dy = -dy;
    ++passes;
    if (AllClear(bits.data, size)) break;
  }
  // The smoothing: the skeleton grown by its left and lower neighbours, then shrunk by the
  // opposite pair.
  std::memcpy(o, s, size);
  const Bits copy{o, bits.width, bits.height, bits.stride};
  ShiftCombine(copy, s, -1, 1, Combine::kOr, true);
  std::memcpy(o, s, size);
  ShiftCombine(copy, s, -1, -1, Combine::kAnd, false);
  std::memcpy(bits.data, s, size);
  return SkeletonWidth(passes);
}

Bits BitmapBits(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h || h->kind != OBJ_BITMAP) return {};
  auto* block = static_cast<PaintObjectData*>(HostGetObjectData(object));
  if (!block) return {};
  // The host made the block whole (every bitmap object is checked as it is made): its own
  // header gives its length, and the check holds the fields to one another.
  const int64_t size = int64_t{block->rowsOffset} + int64_t{block->rowStride} * block->info.biHeight;
  if (!BitmapBlockValid(block, size) || block->info.biBitCount != 1) return {};
  return Bits{reinterpret_cast<uint8_t*>(block) + block->rowsOffset, block->info.biWidth, block->info.biHeight,
              block->rowStride};
}

}  // namespace tracer
