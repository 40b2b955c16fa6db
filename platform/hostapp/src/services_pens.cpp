// The document's ten preset pen sizes and their text.
//
// A new document starts with the host's ten sizes (1/256 point each, at DocumentRecord +38).
// Pen sizes are shown as points with at most two decimals, trailing zeros dropped, in at most
// seven characters: a value too wide for two decimals loses them one by one (docs/host.md,
// "Pen sizes").
#include <cstring>
#include <string>

#include "bind.h"
#include "docrec.h"
#include "state.h"

namespace hostapp {

namespace {

// 0.25, 0.5, 1, 1.5, 2, 3, 4, 6, 8 and 12 points.
constexpr int16_t kDefaultPenSizes[doc::kPenSizeCount] = {64, 128, 256, 384, 512, 768, 1024, 1536, 2048, 3072};

std::string PenSizeText(Fixed value) {
  std::string t;
  for (int decimals = 2; decimals >= 0; --decimals) {
    t = Trimmed(value / 65536.0, decimals);
    if (t.size() <= 7) break;
  }
  return t;
}

}  // namespace

void SetDefaultPenSizes(uint8_t* record) {
  for (int i = 0; i < doc::kPenSizeCount; ++i) doc::Put<int16_t>(record, doc::kPenSizes + 2 * i, kDefaultPenSizes[i]);
}

void BindPens() {
  using S = Host::State;
  Bind<HostFixedToText340>([](S& s, Fixed value, char* text) {
    if (!text) {
      s.Fail(HostFixedToText340.kNumber, "null text buffer");
      return;
    }
    std::string t = PenSizeText(value);
    std::memcpy(text, t.c_str(), t.size() + 1);
  });
}

}  // namespace hostapp
