/*
 * Decodes binary PBM, PGM and PPM pictures (P4, P5, P6) into one byte a sample. ReadFile loads the
 * whole file and hands its bytes to Read, which checks the header and the raster's length before
 * it allocates, and sets the caller's image only on success. Rgb then answers a pixel as 0xRRGGBB
 * whichever kind was read.
 */
#include "twain/pnm.h"

#include <cctype>
#include <fstream>
#include <iterator>

namespace pnm {

uint32_t Image::Rgb(int x, int y) const {
  // Outside the picture the top byte is set, which no pixel's value has.
  if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFF;
  const size_t at = (static_cast<size_t>(y) * width + x) * channels;
  if (bitmap) return samples[at] ? 0 : 0xFFFFFF;
  // The product copies the grey into all three bytes: 0x80 gives 0x808080.
  if (channels == 1) return samples[at] * 0x010101u;
  return uint32_t{samples[at]} << 16 | uint32_t{samples[at + 1]} << 8 | samples[at + 2];
}

bool Read(const uint8_t* data, size_t size, Image* out, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  size_t at = 0;
  // A header number: whitespace and comments before it, at most nine digits.
  auto number = [&](long* value) {
    for (;;) {
      while (at < size && std::isspace(data[at])) ++at;
      if (at < size && data[at] == '#') {
        while (at < size && data[at] != '\n') ++at;
        continue;
      }
      break;
    }
    long v = 0;
    size_t digits = 0;
    while (at < size && std::isdigit(data[at]) && digits < 9) v = v * 10 + (data[at++] - '0'), ++digits;
    // A tenth digit is refused here, or it would be read as the start of the next number.
    if (digits == 0 || (at < size && std::isdigit(data[at]))) return false;
    *value = v;
    return true;
  };
  if (size < 2 || data[0] != 'P' || (data[1] != '4' && data[1] != '5' && data[1] != '6')) return fail("not a P4, P5 or P6 picture");
  const char kind = static_cast<char>(data[1]);
  at = 2;
  long w = 0, h = 0, maxval = 1;
  if (!number(&w) || !number(&h) || (kind != '4' && !number(&maxval))) return fail("a damaged header");
  // The product is taken in 64 bits, so it cannot overflow where long has 32.
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || int64_t{w} * h > kMaxPixels) return fail("a size out of range");
  if (maxval < 1 || maxval > 255) return fail("a maximum value out of range");
  if (at >= size || !std::isspace(data[at])) return fail("a damaged header");
  ++at;  // the one whitespace before the raster
  Image img;
  img.width = static_cast<int>(w);
  img.height = static_cast<int>(h);
  img.channels = kind == '6' ? 3 : 1;
  img.bitmap = kind == '4';
  // P4 packs eight pixels a byte and pads each row: 10 pixels take (10 + 7) / 8 = 2 bytes.
  const size_t row = kind == '4' ? static_cast<size_t>((w + 7) / 8) : static_cast<size_t>(w) * img.channels;
  if (size - at < row * static_cast<size_t>(h)) return fail("the raster is cut short");
  img.samples.resize(static_cast<size_t>(w) * h * img.channels);
  const uint8_t* p = data + at;
  for (long y = 0; y < h; ++y) {
    const uint8_t* r = p + row * y;
    uint8_t* o = img.samples.data() + static_cast<size_t>(y) * w * img.channels;
    if (kind == '4') {
      for (long x = 0; x < w; ++x) o[x] = (r[x / 8] >> (7 - x % 8)) & 1;
    } else {
      // Stretches 0..maxval to 0..255: with maxval 15, 7 becomes 119. A maxval of 255 changes
      // nothing, which palette indexes rely on.
      for (size_t i = 0; i < static_cast<size_t>(w) * img.channels; ++i) o[i] = static_cast<uint8_t>(r[i] * 255 / maxval);
    }
  }
  *out = std::move(img);
  return true;
}

bool ReadFile(const std::string& path, Image* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Read(bytes.data(), bytes.size(), out, error);
}

}  // namespace pnm
