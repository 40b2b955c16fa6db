// The geometry of the colour controls and the Find Color search.
#include <algorithm>
#include <cstring>
#include <string>

#include "color_dialog.h"
#include "windows.h"

namespace huebook {

// Maps slider values to thumb positions and back, cuts a width into stripes, builds thumb
// outlines, works out the colours along a channel bar, picks the anchor of a shifted selection and
// searches colour names. The functions share no state: each works from its arguments, with Host
// calls for colour conversion and names. ThumbLeft and SliderValueAt are rough inverses, and both
// compute in 64 bits because a full 32-bit range times a width would overflow.
int ThumbLeft(int32_t value, int32_t minimum, int32_t maximum, int width) {
  int64_t range = int64_t{maximum} - minimum;
  int64_t v = int64_t{value} - minimum;
  int travel = std::max(width - kThumbWidth, 0);
  // Tested before the division, so an empty or reversed range puts the thumb at 0.
  if (range <= 0) return 0;
  if (v >= range) return travel;
  if (v <= 0) return 0;
  return static_cast<int>(v * travel / range);
}

int32_t SliderValueAt(int x, int32_t minimum, int32_t maximum, int width) {
  int travel = width - kThumbWidth;
  int64_t xs = std::clamp(x - kContentInset, 0, std::max(width, 0));
  int64_t range = int64_t{maximum} - minimum;
  int64_t v = travel > 0 ? range * xs / travel + minimum : minimum;
  // Positions in the last kThumbWidth pixels overshoot the maximum and are pulled back here. The
  // inner max keeps the clamp bounds ordered when maximum is below minimum.
  return static_cast<int32_t>(std::clamp<int64_t>(v, minimum, std::max(minimum, maximum)));
}

std::vector<Stripe> Stripes(int left, int right, int32_t count) {
  std::vector<Stripe> out;
  if (count <= 0 || right <= left) return out;
  // 16.16 fixed point, with each edge rounded to the nearest pixel: 10 pixels in 3 stripes give
  // edges 3, 7 and 10.
  int64_t step = int64_t{right - left} * 65536 / count;
  int previous = left;
  for (int32_t i = 0; i < count && previous < right; ++i) {
    int64_t edge = left + ((i + 1) * step + 32768) / 65536;
    int e = static_cast<int>(std::min<int64_t>(edge, right));
    // With more stripes than pixels some edges coincide. Those stripes are dropped but the index
    // still advances: 4 stripes in 2 pixels yield indices 0 and 2.
    if (e > previous) out.push_back(Stripe{previous, e, i});
    previous = std::max(previous, e);
  }
  return out;
}

void ThumbOutline(int left, int height, ThumbPoint top[21], ThumbPoint bottom[21]) {
  static constexpr ThumbPoint kTop[21] = {{0, 0}, {0, 5}, {1, 5}, {1, 6}, {4, 6}, {4, 7}, {5, 7}, {5, 9}, {6, 9}, {6, 11}, {7, 11},
                                          {7, 9}, {8, 9}, {8, 7}, {9, 7}, {9, 6}, {12, 6}, {12, 5}, {13, 5}, {13, 0}, {0, 0}};
  static constexpr ThumbPoint kBottom[21] = {{0, 11}, {0, 6}, {1, 6}, {1, 5}, {4, 5}, {4, 4}, {5, 4}, {5, 2}, {6, 2}, {6, 0}, {7, 0},
                                             {7, 2}, {8, 2}, {8, 4}, {9, 4}, {9, 5}, {12, 5}, {12, 6}, {13, 6}, {13, 11}, {0, 11}};
  // The bottom thumb's base is at y 11 in its table, so this shift puts it at height.
  int down = height - 11;
  for (int i = 0; i < 21; ++i) {
    top[i] = ThumbPoint{static_cast<int16_t>(kTop[i].x + left), kTop[i].y};
    bottom[i] = ThumbPoint{static_cast<int16_t>(kBottom[i].x + left), static_cast<int16_t>(kBottom[i].y + down)};
  }
}

uint32_t ScaleBarColor(const ColorSetEntry& colour, int16_t system, int k, int i, int n) {
  n = std::max(n, 1);
  k = std::clamp(k, 0, 3);
  uint16_t start[4] = {}, end[4] = {};
  const uint16_t rgb[3] = {colour.red, colour.green, colour.blue};
  if (system == 5) {
    std::copy(rgb, rgb + 3, start);
  } else if (system == 3) {
    HostRgbToHsl(rgb, start);
  } else {
    const uint16_t cmyk[4] = {colour.cyan, colour.magenta, colour.yellow, colour.black};
    std::copy(cmyk, cmyk + 4, start);
  }
  std::copy(start, start + 4, end);
  start[k] = 0;
  end[k] = 65535;
  if (system == 5) {
    int16_t c[3];
    for (int j = 0; j < 3; ++j) {
      int64_t step = (int64_t{end[j]} - start[j]) * 256 / n;
      // The division drops 8 fraction bits and reduces 16-bit channels to 8: with n 256, step 128
      // of the moving channel gives 127.
      c[j] = static_cast<int16_t>(std::clamp<int64_t>((int64_t{start[j]} * 256 + i * step) / 65536, 0, 255));
    }
    return HostRgbToColor(c[0], c[1], c[2]);
  }
  uint16_t bar[4];
  for (int j = 0; j < 4; ++j) {
    int64_t step = (int64_t{end[j]} - start[j]) * 256 / n;
    bar[j] = static_cast<uint16_t>(std::clamp<int64_t>(start[j] + i * step / 256, 0, 65535));
  }
  uint16_t out[3] = {};
  if (system == 3) {
    HostHslToRgb(bar, out);
  } else {
    HostCmykToRgb(bar, out);
  }
  return HostRgbToColor(static_cast<int16_t>(out[0] >> 8), static_cast<int16_t>(out[1] >> 8), static_cast<int16_t>(out[2] >> 8));
}

// Cells count from 1, the old selection from 0. With old colours 4 to 6, a shifted press on cell 2
// anchors at 7, on cell 9 at 5.
int AnchorCell(int pressed, bool shift, int32_t oldFirst, int32_t oldLast) {
  if (!shift) return pressed;
  return pressed < oldFirst + 1 ? oldLast + 1 : oldFirst + 1;
}

namespace {

std::string Upper(const uint8_t* chars, size_t n) {
  std::string s(reinterpret_cast<const char*>(chars), n);
  if (!s.empty()) AnsiUpper(s.data());
  return s;
}

}  // namespace

// Names and text start with a length byte. The index is the starting colour on entry and changes
// only on a match.
bool SearchColorSet(const ColorSet& set, int32_t* index, const uint8_t* text) {
  if (!index || !text || text[0] == 0) return false;
  // An empty set has no names to test (colour 0's name would lie past the names block).
  if (set.count <= 0 || !set.names) return false;
  std::string key = Upper(text + 1, text[0]);
  if (key.find('\0') != std::string::npos) key.resize(key.find('\0'));
  if (key.empty()) return false;
  // A start past the end would never be met again: the search then covers the set once from 0.
  int32_t start = std::clamp<int32_t>(*index, 0, set.count - 1);
  int32_t i = start + 1 >= set.count ? 0 : start + 1;
  for (;;) {
    const uint8_t* name = HostGetColorName(set.names, i);
    if (name && name[0] && Upper(name + 1, name[0]).find(key) != std::string::npos) {
      *index = i;
      return true;
    }
    i = i + 1 >= set.count ? 0 : i + 1;
    // The starting colour itself is tested only when it is the only one.
    if (i == start) return false;
  }
}

}  // namespace huebook
