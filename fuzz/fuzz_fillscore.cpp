// Bytes the fill tools take from outside: a colour record (object data, colour files, the
// clipboard) and the outline block another tool hands over for TM_GET_OUTLINE. The first byte
// picks the outline kind. A record that reads must write back to the same bytes; an outline that
// parses must fit the block it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "color_model.h"
#include "fill_objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ColorRecord record{};
  std::string error;
  if (fills::ReadColorRecord(data, size, &record, &error)) {
    uint8_t back[sizeof(ColorRecord)];
    fills::WriteColorRecord(record, back);
    if (std::memcmp(back, data, sizeof back) != 0) std::abort();
    if (fills::ColorName(record).size() > kColorNameMax) std::abort();
  }
  if (size < 1) return 0;
  std::vector<LongPt> points;
  if (fills::ParseOutlineBlock(static_cast<int16_t>(data[0] % 5), data + 1, size - 1, &points, &error)) {
    if (8 + points.size() * sizeof(LongPt) > size - 1) std::abort();
  }
  return 0;
}
