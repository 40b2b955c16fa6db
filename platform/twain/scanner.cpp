// The scanner folder's description. One line a picture or a setting, `#` for comments:
//   name "Flatbed"                    the source's product name
//   fail enable                       an operation that fails (opendsm select opends enable
//                                     disable closeds)
//   image page.pbm bw vanilla 300     a picture: its file, pixel type (bw gray rgb palette),
//        [flavor] [dpi] [key value]...  flavor (chocolate vanilla) for bw, resolution
// Keys after the resolution: bits N (gray 4 or 8), strip N (rows a strip), palette RRGGBB,...
// (palette pictures: a P5 whose values are indexes), failstrip K, cancelstrip K, xoffset N,
// yoffset N (added), bytesperrow N, rows N (claimed a strip), numcolors N.
#include "scanner.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "twain/pnm.h"

namespace twainstub {
namespace {

// Splits at blanks outside quotes. The quotes themselves are dropped, so "My Scanner" is one word,
// and an empty pair of quotes gives no word at all.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::string w;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

// Accepts a word only if all of it is a decimal number within [lo, hi]; *v is left alone
// otherwise. strtoll stops at the 64-bit limits on overflow, and these lie outside the ranges
// asked for here.
bool Number(const std::string& t, int64_t lo, int64_t hi, int64_t* v) {
  char* end = nullptr;
  const long long n = std::strtoll(t.c_str(), &end, 10);
  if (end == t.c_str() || *end || n < lo || n > hi) return false;
  *v = n;
  return true;
}

// The picture in the source's layout for its pixel type.
bool BuildRows(const pnm::Image& pic, ScanImage* img, std::string* error) {
  img->width = pic.width;
  img->height = pic.height;
  // RowBytes works from the width and bits, so both must be set by now.
  const uint32_t row = img->RowBytes();
  // The zero fill matters: the 1-bit and 4-bit cases below only OR bits in.
  img->rows.assign(static_cast<size_t>(row) * pic.height, 0);
  for (int y = 0; y < pic.height; ++y) {
    uint8_t* o = img->rows.data() + static_cast<size_t>(row) * y;
    for (int x = 0; x < pic.width; ++x) {
      const uint32_t rgb = pic.Rgb(x, y);
      // For a one-channel picture all three bytes of rgb are equal, so the low one is the sample.
      const uint8_t grey = static_cast<uint8_t>(rgb & 0xFF);
      switch (img->pixelType) {
        case twain::TWPT_BW: {
          // Vanilla: 0 is white; chocolate: 0 is black.
          const bool black = rgb == 0;
          // Only exact black counts as black; any other colour is treated as white.
          const bool set = img->flavor == twain::TWPF_VANILLA ? black : !black;
          // The leftmost pixel is the byte's top bit: x = 10 sets 0x20 in byte 1.
          if (set) o[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
          break;
        }
        case twain::TWPT_GRAY:
          if (img->bits == 4) {
            // Two pixels share a byte, the even x in the high half: greys 0xAB and 0x34 give 0xA3.
            o[x / 2] |= static_cast<uint8_t>((grey >> 4) << (x % 2 ? 0 : 4));
          } else {
            o[x] = grey;
          }
          break;
        case twain::TWPT_RGB:
          o[3 * x] = static_cast<uint8_t>(rgb >> 16);
          o[3 * x + 1] = static_cast<uint8_t>(rgb >> 8);
          o[3 * x + 2] = static_cast<uint8_t>(rgb);
          break;
        default:
          o[x] = grey;  // an index
          break;
      }
    }
  }
  if (img->pixelType == twain::TWPT_PALETTE && img->palette.empty()) {
    if (error) *error = img->file + ": a palette picture needs its palette";
    return false;
  }
  return true;
}

}  // namespace

bool ScannerSetup::Fails(const std::string& op) const {
  for (const std::string& f : failing)
    if (f == op) return true;
  return false;
}

// Everything is gathered in a local setup and moved to *out after the last line, so a failure
// leaves *out as it was. The first bad line ends the reading.
bool ParseScanner(const std::string& folder, const std::string& text, ScannerSetup* out, std::string* error) {
  ScannerSetup setup;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Captures the line number by reference, so the message names the line being read when it is
  // called.
  auto fail = [&](const std::string& why) {
    if (error) *error = "scanner.txt line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    // The cut comes before the quotes are looked at, so a # inside quotes starts a comment too.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    if (w[0] == "name" && w.size() == 2) {
      // A TW_STR32 has 34 bytes: 33 characters and the terminator. Cutting here keeps this name
      // equal to the one FillIdentity hands out.
      setup.name = w[1].substr(0, 33);
      continue;
    }
    if (w[0] == "fail" && w.size() == 2) {
      setup.failing.push_back(w[1]);
      continue;
    }
    if (w[0] != "image" || w.size() < 3) return fail("expected name, fail or image");
    ScanImage img;
    img.file = w[1];
    const std::string& type = w[2];
    if (type == "bw") {
      img.pixelType = twain::TWPT_BW, img.bits = 1;
    } else if (type == "gray") {
      img.pixelType = twain::TWPT_GRAY, img.bits = 8;
    } else if (type == "rgb") {
      img.pixelType = twain::TWPT_RGB, img.bits = 24;
    } else if (type == "palette") {
      img.pixelType = twain::TWPT_PALETTE, img.bits = 8;
    } else {
      return fail("pixel type " + type);
    }
    size_t i = 3;
    // Flavor and resolution are optional but must come in this order. A word that fits neither is
    // left for the key loop below, which takes it as a key.
    if (i < w.size() && (w[i] == "vanilla" || w[i] == "chocolate")) {
      img.flavor = w[i] == "vanilla" ? twain::TWPF_VANILLA : twain::TWPF_CHOCOLATE;
      ++i;
    }
    int64_t v = 0;
    if (i < w.size() && Number(w[i], 0, 32767, &v)) {
      // The whole part of a TW_FIX32 is a signed 16-bit number, hence the limit of 32767 above.
      img.resolution = twain::TW_FIX32{static_cast<int16_t>(v), 0};
      ++i;
    }
    for (; i < w.size(); i += 2) {
      if (i + 1 >= w.size()) return fail("no value for " + w[i]);
      const std::string& key = w[i];
      const std::string& value = w[i + 1];
      if (key == "palette") {
        std::istringstream colours(value);
        std::string c;
        while (std::getline(colours, c, ',')) {
          if (c.size() != 6) return fail("palette colour " + c);
          const unsigned long rgb = std::strtoul(c.c_str(), nullptr, 16);
          // The index is the palette's size before the push, so the colours are numbered from 0 in
          // the order listed. FF8000 gives the channels 255, 128 and 0.
          img.palette.push_back(twain::TW_ELEMENT8{static_cast<uint8_t>(img.palette.size()),
                                                   static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                                   static_cast<uint8_t>(rgb)});
          if (img.palette.size() > 256) return fail("more than 256 palette colours");
        }
        // A colour list is not a number, so it must not reach the Number check below.
        continue;
      }
      // The range spans both int32_t and uint32_t, since some keys are kept signed and others are
      // sent as 32-bit unsigned fields.
      if (!Number(value, -2147483648LL, 4294967295LL, &v)) return fail("value " + value);
      // A known key with a value or pixel type that does not suit it falls through to the last
      // branch and is reported as a bad key.
      if (key == "bits" && img.pixelType == twain::TWPT_GRAY && (v == 4 || v == 8)) {
        img.bits = static_cast<int16_t>(v);
      } else if (key == "strip" && v >= 1 && v <= 65535) {
        img.stripRows = static_cast<int32_t>(v);
      } else if (key == "failstrip") {
        img.failStrip = static_cast<int32_t>(v);
      } else if (key == "cancelstrip") {
        img.cancelStrip = static_cast<int32_t>(v);
      } else if (key == "xoffset") {
        img.xOffset = v;
      } else if (key == "yoffset") {
        img.yOffsetAdd = v;
      } else if (key == "bytesperrow") {
        img.bytesPerRow = v;
      } else if (key == "rows") {
        img.rowsClaimed = v;
      } else if (key == "numcolors") {
        img.numColors = static_cast<int32_t>(v);
      } else {
        return fail("key " + key);
      }
    }
    pnm::Image pic;
    std::string why;
    // The picture is read after all the keys because BuildRows needs the final bits, flavor and
    // palette.
    if (!pnm::ReadFile(folder + "/" + img.file, &pic, &why)) return fail(why);
    if (!BuildRows(pic, &img, &why)) return fail(why);
    setup.images.push_back(std::move(img));
  }
  *out = std::move(setup);
  return true;
}

bool LoadScanner(ScannerSetup* out, std::string* error) {
  const char* folder = std::getenv("DXHOST_SCANNER");
  // An unset and an empty variable are treated alike.
  if (!folder || !*folder) {
    if (error) *error = "no scanner folder (DXHOST_SCANNER)";
    return false;
  }
  // Binary mode can leave a \r at a line's end; Words takes it as a blank.
  std::ifstream in(std::string(folder) + "/scanner.txt", std::ios::binary);
  if (!in) {
    if (error) *error = std::string(folder) + "/scanner.txt: cannot be read";
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseScanner(folder, text, out, error);
}

}  // namespace twainstub
