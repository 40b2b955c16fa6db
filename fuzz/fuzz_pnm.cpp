// The scanner stand-in's readers of outside bytes: a Netpbm picture (P4, P5, P6) of any bytes,
// and a scanner folder's description of any text (its pictures named from the fuzz folder, so
// most fail to open). Neither may read past its input or build a picture its sizes do not hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scanner.h"
#include "twain/pnm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  pnm::Image pic;
  std::string why;
  if (pnm::Read(data, size, &pic, &why)) {
    const size_t want = static_cast<size_t>(pic.width) * pic.height * pic.channels;
    if (pic.samples.size() != want) std::abort();
    (void)pic.Rgb(pic.width - 1, pic.height - 1);
  }
  twainstub::ScannerSetup setup;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (twainstub::ParseScanner("/nonexistent", text, &setup, &why)) {
    for (const twainstub::ScanImage& img : setup.images) {
      if (img.rows.size() != static_cast<size_t>(img.RowBytes()) * img.height) std::abort();
    }
  }
  return 0;
}
