// The test source's pictures: the scanner folder's description file (scanner.txt) read into
// what the source delivers, image by image, in the source's own sample layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "twain/twain.h"

namespace twainstub {

struct ScanImage {
  std::string file;
  int16_t pixelType = twain::TWPT_GRAY;
  uint16_t flavor = twain::TWPF_CHOCOLATE;
  int16_t bits = 8;
  int32_t width = 0, height = 0;
  twain::TW_FIX32 resolution{300, 0};
  int32_t stripRows = 16;
  std::vector<uint8_t> rows;  // top row first, (width x bits + 7) / 8 bytes a row
  std::vector<twain::TW_ELEMENT8> palette;
  // What the source is made to get wrong or refuse.
  int32_t failStrip = 0, cancelStrip = 0;           // 1-based strip that fails or is cancelled
  int64_t xOffset = -1, yOffsetAdd = 0;              // forced XOffset; added to every YOffset
  int64_t bytesPerRow = -1, rowsClaimed = -1;        // forced BytesPerRow; Rows claimed per strip
  int32_t numColors = -1;                            // forced NumColors of the palette
  uint32_t RowBytes() const { return static_cast<uint32_t>((int64_t{width} * bits + 7) / 8); }
};

struct ScannerSetup {
  std::string name = "Test Scanner";
  std::vector<ScanImage> images;
  std::vector<std::string> failing;  // operations that fail: opendsm, select, opends, enable, disable, closeds
  bool Fails(const std::string& op) const;
};

// The folder named by DXHOST_SCANNER and its description; false, with the reason, when there
// is none or a line or picture cannot be read.
bool LoadScanner(ScannerSetup* out, std::string* error);
bool ParseScanner(const std::string& folder, const std::string& text, ScannerSetup* out, std::string* error);

}  // namespace twainstub
