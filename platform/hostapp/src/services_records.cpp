// Byte order of records (the template-driven swap tools run over the records they keep in
// documents) and the colours of fill objects (service 525 and the object colour reads).
//
// A swap template is a run of 5-byte entries {kind byte, count word, size word}, little-endian:
//   2: count 32-bit values; 9: count 16-bit values; 12: count bytes left as they are;
//   5: count records of the host's sub-template `size` (4: three RGB words, 24: four CMYK words);
//   0x7F: the end.
// The swap always swaps: the caller knows which way its bytes go. A template the host cannot
// read (an unknown kind, a sub-template it does not define, no end within 256 entries) is a
// failure of the calling tool, reported, and the record is left as far as it was converted.
//
// An object's fore and back colours are its header's RGB words (+46, +52): service 525 writes
// the two records' RGB there, and the colour reads give RGB records (CMYK 0, no name) from them.
#include <cstring>
#include <string>

#include "bind.h"

namespace hostapp {
namespace {

using S = Host::State;

void Swap16(uint8_t* p) { std::swap(p[0], p[1]); }
void Swap32(uint8_t* p) {
  std::swap(p[0], p[3]);
  std::swap(p[1], p[2]);
}

constexpr int kMaxTemplateEntries = 256;

bool SwapWithTemplate(S& s, uint8_t* record, const uint8_t* t) {
  uint8_t* at = record;
  for (int e = 0; e < kMaxTemplateEntries; ++e, t += 5) {
    uint8_t kind = t[0];
    uint16_t count = static_cast<uint16_t>(t[1] | t[2] << 8);
    uint16_t size = static_cast<uint16_t>(t[3] | t[4] << 8);
    switch (kind) {
      case 0x7F: return true;
      case 2:
        for (int i = 0; i < count; ++i, at += 4) Swap32(at);
        break;
      case 9:
        for (int i = 0; i < count; ++i, at += 2) Swap16(at);
        break;
      case 12: at += count; break;
      case 5: {
        int words = size == 4 ? 3 : size == 24 ? 4 : -1;
        if (words < 0) {
          s.Fail(HostSwapRecord.kNumber, "sub-template " + std::to_string(size) + " is not defined");
          return false;
        }
        for (int i = 0; i < count * words; ++i, at += 2) Swap16(at);
        break;
      }
      default:
        s.Fail(HostSwapRecord.kNumber, "template entry " + std::to_string(e) + " has kind " + std::to_string(kind));
        return false;
    }
  }
  s.Fail(HostSwapRecord.kNumber, "template has no end");
  return false;
}

ColorRecord FromWords(const uint16_t* rgb) {
  ColorRecord r{};
  r.flags = COLOR_RGB;
  r.red = rgb[0];
  r.green = rgb[1];
  r.blue = rgb[2];
  return r;
}

}  // namespace

void BindRecords() {
  Bind<HostSwapRecord>([](S& s, void* record, const uint8_t* swapTemplate) {
    if (!record || !swapTemplate) return s.Fail(HostSwapRecord.kNumber, "null record or template");
    SwapWithTemplate(s, static_cast<uint8_t*>(record), swapTemplate);
  });
  Bind<HostSwapWord>([](S& s, uint16_t* word) {
    if (!word) return s.Fail(HostSwapWord.kNumber, "null word");
    Swap16(reinterpret_cast<uint8_t*>(word));
  });
  Bind<HostSwapLong>([](S& s, uint32_t* value) {
    if (!value) return s.Fail(HostSwapLong.kNumber, "null value");
    Swap32(reinterpret_cast<uint8_t*>(value));
  });
  Bind<HostCall525>([](S& s, int16_t fill, const ColorRecord* fore, const ColorRecord* back) {
    HostObject* o = FindObject(s, fill);
    if (!o) return s.Fail(HostCall525.kNumber, "no object " + std::to_string(fill));
    if (fore) {
      o->header->foreColor[0] = fore->red;
      o->header->foreColor[1] = fore->green;
      o->header->foreColor[2] = fore->blue;
    }
    if (back) {
      o->header->backColor[0] = back->red;
      o->header->backColor[1] = back->green;
      o->header->backColor[2] = back->blue;
    }
  });
  Bind<HostGetObjectForeColor>([](S& s, int16_t object, ColorRecord* color) {
    HostObject* o = FindObject(s, object);
    if (!o || !color) return s.Fail(HostGetObjectForeColor.kNumber, "no object or no record");
    *color = FromWords(o->header->foreColor);
  });
  Bind<HostGetObjectBackColor>([](S& s, int16_t object, ColorRecord* color) {
    HostObject* o = FindObject(s, object);
    if (!o || !color) return s.Fail(HostGetObjectBackColor.kNumber, "no object or no record");
    *color = FromWords(o->header->backColor);
  });
}

}  // namespace hostapp
