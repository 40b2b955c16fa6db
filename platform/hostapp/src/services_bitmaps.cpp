// Services around bitmap objects and picture import: whether an object is a picture (53), where
// an import's objects went (HostPlaceImport), and the colours that stand for a 24-bit picture
// (885).
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "bind.h"
#include "bitmaps.h"
#include "hostapp/bitmaps.h"

namespace hostapp {
namespace {

using S = Host::State;

// The picture's colours by popularity: pixels are counted in buckets of 5 bits a channel and each
// bucket stands for the mean of its pixels.
void ImagePalette(S& s, int16_t object, int16_t count, uint8_t* buffer) {
  HostObject* o = FindObject(s, object);
  if (!o || !buffer || count <= 0 || !o->data || o->header->kind != OBJ_BITMAP) return;
  const auto* block = static_cast<const PaintObjectData*>(MemLock(o->data));
  if (!BitmapBlockValid(block, MemSize(o->data)) || block->info.biBitCount != 24) return;
  struct Bucket {
    uint64_t n = 0, b = 0, g = 0, r = 0;
  };
  std::vector<Bucket> buckets(1 << 15);
  const auto* rows = reinterpret_cast<const uint8_t*>(block) + block->rowsOffset;
  for (int32_t y = 0; y < block->info.biHeight; ++y) {
    const uint8_t* px = rows + static_cast<size_t>(y) * block->rowStride;
    for (int32_t x = 0; x < block->info.biWidth; ++x, px += 3) {
      Bucket& k = buckets[static_cast<size_t>((px[2] >> 3) << 10 | (px[1] >> 3) << 5 | (px[0] >> 3))];
      ++k.n;
      k.b += px[0];
      k.g += px[1];
      k.r += px[2];
    }
  }
  std::vector<uint32_t> used;
  for (uint32_t i = 0; i < buckets.size(); ++i)
    if (buckets[i].n) used.push_back(i);
  std::stable_sort(used.begin(), used.end(), [&](uint32_t a, uint32_t b) { return buckets[a].n > buckets[b].n; });
  size_t n = std::min(used.size(), static_cast<size_t>(count));
  for (size_t i = 0; i < n; ++i) {
    const Bucket& k = buckets[used[i]];
    uint8_t* q = buffer + 4 * i;
    q[0] = static_cast<uint8_t>(k.b / k.n);
    q[1] = static_cast<uint8_t>(k.g / k.n);
    q[2] = static_cast<uint8_t>(k.r / k.n);
    q[3] = 0;
  }
}

}  // namespace

void BindBitmaps() {
  Bind<HostQueryObject53>([](S& s, int16_t object) -> int16_t {
    HostObject* o = FindObject(s, object);
    if (!o || object < 3) return 0;
    return o->header->kind == OBJ_BITMAP || o->header->kind == OBJ_PAINT ? 1 : 0;
  });
  Bind<HostPlaceImport>([](S& s, const LongRect* bounds) {
    if (!bounds) {
      s.Fail(HostPlaceImport.kNumber, "null rectangle");
      return;
    }
    s.placedImports.push_back(*bounds);
  });
  Bind<HostSetImagePalette885>(
      [](S& s, int16_t object, int16_t count, uint8_t* buffer) { ImagePalette(s, object, count, buffer); });
}

std::vector<LongRect> PlacedImports(Host&) { return CurrentState().placedImports; }

int16_t MakeBitmapObject(Host&, const LongRect& dest, const PaintObjectData* block, int64_t size) {
  return MakeBitmapObject(CurrentState(), dest, block, size);
}

}  // namespace hostapp
