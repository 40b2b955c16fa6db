// An image's geometry and palette from its tags.
#include <cstring>

#include "tiff_internal.h"

namespace dxtiff {
namespace {

uint32_t ValueOr(const TiffFile& f, int16_t index, uint16_t tag, uint32_t fallback) {
  uint32_t v;
  return FirstValue(FindEntry(f, index, tag), &v) ? v : fallback;
}

// The numerator of a RATIONAL tag, 0 when absent.
uint32_t Numerator(const TiffFile& f, int16_t index, uint16_t tag) {
  const TiffDirEntry* e = FindEntry(f, index, tag);
  if (!e || e->type != kRational || e->count == 0) return 0;
  uint32_t n;
  std::memcpy(&n, reinterpret_cast<const uint8_t*>(e) + sizeof *e, 4);
  return n;
}

// Error 3 unless the image is one of the file's and its directory is in memory (loaded now when not).
const TiffFile* Image(HostHandle file, int16_t index, int16_t* error) {
  TiffFile* f = Lock(file);
  if (!f || index < 0 || index >= f->imageCount) {
    *error = kBadIndex;
    return nullptr;
  }
  if (!LoadTiffImage(file, index)) {
    *error = TiffLastError();
    return nullptr;
  }
  return Lock(file);
}

}  // namespace

int16_t GetTiffImageInfo(HostHandle file, int16_t index, DibInfoHeader* out) {
  int16_t error = kOk;
  const TiffFile* f = Image(file, index, &error);
  if (!f) return error;
  uint32_t width, height;
  if (!FirstValue(FindEntry(*f, index, kImageWidth), &width) || !FirstValue(FindEntry(*f, index, kImageLength), &height))
    return kMissingTag;
  if (height == 0) height = 1000;
  if (ValueOr(*f, index, kPlanarConfiguration, 1) != 1) return kUnsupportedColor;
  uint32_t bits = ValueOr(*f, index, kBitsPerSample, 1) * ValueOr(*f, index, kSamplesPerPixel, 1);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24) return kUnsupportedColor;
  // Sizes past what a signed 32-bit header holds are no picture this system can hold.
  if (width == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return kUnsupportedColor;
  uint32_t colours = bits <= 8 ? 1u << bits : 0;
  DibInfoHeader h{};
  h.biSize = 40;
  h.biWidth = static_cast<int32_t>(width);
  h.biHeight = static_cast<int32_t>(height);
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(bits);
  // Pels per metre from the numerator alone, truncated; a numerator past what the field holds is cut.
  auto perMetre = [&](uint16_t tag) {
    double v = Numerator(*f, index, tag) * 39.37 + 1;
    return static_cast<int32_t>(v > 2147483647.0 ? 2147483647.0 : v);
  };
  h.biXPelsPerMeter = perMetre(kXResolution);
  h.biYPelsPerMeter = perMetre(kYResolution);
  h.biClrUsed = h.biClrImportant = colours;
  if (out) *out = h;
  return kOk;
}

HostHandle BuildTiffDibHeader(HostHandle file, int16_t index) {
  DibInfoHeader h;
  int16_t error = GetTiffImageInfo(file, index, &h);
  if (error) {
    SetTiffError(error);
    return 0;
  }
  const uint32_t colours = h.biClrUsed;
  const TiffFile* f = Lock(file);
  uint32_t photometric = ValueOr(*f, index, kPhotometric, 1);
  // RGB needs three samples a pixel: below 24 bits it leaves the palette undefined.
  if (photometric == 2 && h.biBitCount < 24) {
    SetTiffError(kUnsupportedColor);
    return 0;
  }
  const TiffDirEntry* map = FindEntry(*f, index, kColorMap);
  if (photometric == 3 && colours) {
    if (!map) {
      SetTiffError(kMissingTag);
      return 0;
    }
    if (map->type != kShort || map->count < 3 * colours) {
      SetTiffError(kTooFewColors);
      return 0;
    }
  }
  HostHandle out = HostAllocHandle(static_cast<int32_t>(40 + 4 * colours), 2);
  auto* p = out ? static_cast<uint8_t*>(HostLockHandle(out)) : nullptr;
  if (!p) {
    if (out) HostFreeHandle(out);
    SetTiffError(kNoMemory);
    return 0;
  }
  std::memcpy(p, &h, 40);
  f = Lock(file);
  map = FindEntry(*f, index, kColorMap);
  uint8_t* q = p + 40;
  for (uint32_t i = 0; i < colours; ++i, q += 4) {
    uint8_t r = 0, g = 0, b = 0;
    uint32_t step = 255 / (colours - 1);
    if (photometric == 0 || photometric == 4) {
      r = g = b = static_cast<uint8_t>(255 - i * step);
    } else if (photometric == 3) {
      r = static_cast<uint8_t>(ArrayValue(map, i) >> 8);
      g = static_cast<uint8_t>(ArrayValue(map, colours + i) >> 8);
      b = static_cast<uint8_t>(ArrayValue(map, 2 * colours + i) >> 8);
    } else {
      r = g = b = static_cast<uint8_t>(i * step);
    }
    q[0] = b;
    q[1] = g;
    q[2] = r;
    q[3] = 0;
  }
  return out;
}

}  // namespace dxtiff
