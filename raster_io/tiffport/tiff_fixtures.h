// Test inputs of the TIFF tests: TIFF files made by the field's own tools (netpbm, libtiff's
// tiffcp and tifftopnm) in a test folder, files built byte by byte for the hostile cases, and
// pictures as RGB to compare decoders with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster_pictures.h"

namespace tiffx {

using rastertest::Rgb;

// Runs a shell command in `dir`; false (and the command on stderr) when it fails.
bool Shell(const std::string& dir, const std::string& command);
using rastertest::ReadPnm;
// The picture of a TIFF file's first image as tifftopnm reads it.
Rgb ReadWithPeer(const std::string& dir, const std::string& tiff);

// The source pictures in `dir`: page.pbm (1 bit), ramp.pgm (8-bit grey), pattern.ppm (24 bits),
// palette.ppm (at most 200 colours), grey16.pgm (16 grey levels). False when a tool failed.
bool MakeSources(const std::string& dir);

// A TIFF file built tag by tag: IFDs in order, each with its entries and strips, either byte order.
struct TagValue {
  uint16_t tag, type;
  std::vector<uint32_t> values;  // RATIONAL: numerator, denominator pairs
};
struct Ifd {
  std::vector<TagValue> tags;  // StripOffsets is filled in from `strips` unless given
  std::vector<std::vector<uint8_t>> strips;
};
struct Layout {
  bool bigEndian = false;
  uint32_t firstIfd = 0;       // 0: right after the header and strips, as written
  bool firstIfdZero = false;   // the header names no IFD
};
std::vector<uint8_t> BuildTiff(const std::vector<Ifd>& ifds, const Layout& layout = {});
// A simple image's tags: width, height, bits per sample and samples, compression, photometric,
// rows per strip (0: none).
std::vector<TagValue> ImageTags(uint32_t width, uint32_t height, int bits, int samples, int compression,
                                int photometric, uint32_t rowsPerStrip = 0);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// An LZW code stream of the given codes at TIFF's widths (9 bits, one code early wider).
std::vector<uint8_t> LzwCodes(const std::vector<int>& codes);

}  // namespace tiffx
