#include "tiff_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tiffx {

bool Shell(const std::string& dir, const std::string& command) {
  std::string full = "cd '" + dir + "' && (" + command + ") 2>/dev/null";
  if (std::system(full.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    return false;
  }
  return true;
}


Rgb ReadWithPeer(const std::string& dir, const std::string& tiff) {
  if (!Shell(dir, "tifftopnm '" + tiff + "' > '" + tiff + ".pnm'")) return {};
  return ReadPnm(dir + "/" + tiff + ".pnm");
}

bool MakeSources(const std::string& dir) {
  return Shell(dir, "pbmtext -builtin bdf 'Bitmap objects and TIFF import: every readable image' > line.pbm") &&
         Shell(dir, "pnmcat -tb line.pbm line.pbm line.pbm line.pbm | pnmpad -white -left 7 -right 13 -top 5 -bottom 9 > page.pbm") &&
         Shell(dir, "pgmramp -ellipse 301 203 > ramp.pgm") &&
         Shell(dir, "ppmpat -gingham3 -color red,green,blue 257 171 > pattern.ppm") &&
         Shell(dir, "ppmpat -camo -color red,yellow,blue,white 203 149 | pnmquant 200 > palette.ppm") &&
         Shell(dir, "pgmramp -lr 97 33 | pnmdepth 15 > grey16.pgm");
}

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v, bool be) {
  if (be) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
  } else {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  }
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v, bool be) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (be ? 24 - 8 * i : 8 * i));
}
uint32_t Size(uint16_t type) {
  switch (type) {
    case 3: return 2;
    case 4:
    case 9: return 4;
    case 5: return 8;
    default: return 1;
  }
}

}  // namespace

std::vector<uint8_t> BuildTiff(const std::vector<Ifd>& ifds, const Layout& layout) {
  const bool be = layout.bigEndian;
  std::vector<uint8_t> b(8, 0);
  b[0] = b[1] = be ? 'M' : 'I';
  Put16(b, 2, 42, be);
  size_t link = 4;
  for (size_t n = 0; n < ifds.size(); ++n) {
    Ifd ifd = ifds[n];
    std::vector<uint32_t> offsets;
    for (const auto& s : ifd.strips) {
      offsets.push_back(static_cast<uint32_t>(b.size()));
      b.insert(b.end(), s.begin(), s.end());
    }
    bool given = std::any_of(ifd.tags.begin(), ifd.tags.end(), [](const TagValue& t) { return t.tag == 273; });
    if (!given && !ifd.strips.empty()) ifd.tags.push_back({273, 4, offsets});
    std::sort(ifd.tags.begin(), ifd.tags.end(), [](const TagValue& a, const TagValue& c) { return a.tag < c.tag; });
    // Out-of-line data first, then the directory.
    std::vector<uint32_t> dataAt(ifd.tags.size(), 0);
    for (size_t i = 0; i < ifd.tags.size(); ++i) {
      const TagValue& t = ifd.tags[i];
      uint32_t count = t.type == 5 ? static_cast<uint32_t>(t.values.size() / 2) : static_cast<uint32_t>(t.values.size());
      if (count * Size(t.type) <= 4) continue;
      if (b.size() % 2) b.push_back(0);
      dataAt[i] = static_cast<uint32_t>(b.size());
      for (uint32_t v : t.values) {
        size_t at = b.size();
        uint32_t s = t.type == 5 ? 4 : Size(t.type);
        b.resize(at + s);
        if (s == 2) Put16(b, at, v, be);
        else if (s == 4) Put32(b, at, v, be);
        else b[at] = uint8_t(v);
      }
    }
    if (b.size() % 2) b.push_back(0);
    uint32_t ifdAt = static_cast<uint32_t>(b.size());
    if (n == 0 && layout.firstIfd) {
      while (b.size() < layout.firstIfd) b.push_back(0);
      ifdAt = layout.firstIfd;
    }
    b.resize(ifdAt + 2 + 12 * ifd.tags.size() + 4, 0);
    Put16(b, ifdAt, static_cast<uint32_t>(ifd.tags.size()), be);
    for (size_t i = 0; i < ifd.tags.size(); ++i) {
      const TagValue& t = ifd.tags[i];
      size_t e = ifdAt + 2 + 12 * i;
      uint32_t count = t.type == 5 ? static_cast<uint32_t>(t.values.size() / 2) : static_cast<uint32_t>(t.values.size());
      Put16(b, e, t.tag, be);
      Put16(b, e + 2, t.type, be);
      Put32(b, e + 4, count, be);
      if (dataAt[i]) {
        Put32(b, e + 8, dataAt[i], be);
      } else {
        for (size_t k = 0; k < t.values.size(); ++k) {
          uint32_t s = Size(t.type);
          if (s == 2) Put16(b, e + 8 + 2 * k, t.values[k], be);
          else if (s == 4) Put32(b, e + 8, t.values[k], be);
          else b[e + 8 + k] = uint8_t(t.values[k]);
        }
      }
    }
    Put32(b, link, (n == 0 && layout.firstIfdZero) ? 0 : ifdAt, be);
    link = ifdAt + 2 + 12 * ifd.tags.size();
  }
  return b;
}

std::vector<TagValue> ImageTags(uint32_t width, uint32_t height, int bits, int samples, int compression,
                                int photometric, uint32_t rowsPerStrip) {
  std::vector<TagValue> t = {{256, 4, {width}},
                             {257, 4, {height}},
                             {258, 3, {static_cast<uint32_t>(bits)}},
                             {262, 3, {static_cast<uint32_t>(photometric)}},
                             {277, 3, {static_cast<uint32_t>(samples)}}};
  if (compression) t.push_back({259, 3, {static_cast<uint32_t>(compression)}});
  if (rowsPerStrip) t.push_back({278, 4, {rowsPerStrip}});
  return t;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> LzwCodes(const std::vector<int>& codes) {
  std::vector<uint8_t> out;
  uint64_t acc = 0;
  int count = 0, width = 9, next = 258;
  bool first = true;
  for (int c : codes) {
    acc = acc << width | static_cast<uint64_t>(c);
    count += width;
    while (count >= 8) {
      out.push_back(static_cast<uint8_t>(acc >> (count - 8)));
      count -= 8;
    }
    // The decoder's table grows by one for every code after the first of a run; Clear resets it.
    if (c == 256) {
      width = 9;
      next = 258;
      first = true;
    } else if (c != 257) {
      if (!first && next < 4096) ++next;
      first = false;
      if (next + 1 >= (1 << width) && width < 12) ++width;
    }
  }
  if (count) out.push_back(static_cast<uint8_t>(acc << (8 - count)));
  return out;
}

}  // namespace tiffx
