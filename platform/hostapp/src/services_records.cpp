// Byte order of records (HostSwapWord, HostSwapLong, HostSwapRecord) for tools that convert
// data written on a machine of the other byte order, and the objects' colours as colour records
// (HostGetObjectForeColor, HostGetObjectBackColor).
//
// A swap template is a list of five-byte entries {kind, 16-bit count, 16-bit size} ending in
// 0x7F. Kinds: 9 count 16-bit words; 7 and 2 count 32-bit values; 12 count bytes left as they
// are; 5 count times the host sub-template numbered by size (4 three RGB words, 24 four ink
// words, 22 the 32-byte arrow record, 23 the 58-byte dash record). When the record lies in a host
// block the whole template is checked against that block before a byte changes; a record in the
// caller's own memory (a buffer a file was read into) is the caller's to size.
//
// An object's fore and back colours are its header's RGB words (+46, +52): service 525 writes the
// two records' RGB there, and the colour reads give RGB records (CMYK 0, no name) from them.
#include <cstring>
#include <string>
#include <vector>

#include "bind.h"
#include "pipeline.h"
#include "state.h"
#include "windows.h"

namespace hostapp {
namespace {

constexpr uint8_t kSwapWords = 9;
constexpr uint8_t kSwapLongs = 7;
constexpr uint8_t kSwapLongs2 = 2;
constexpr uint8_t kSwapKeep = 12;
constexpr uint8_t kSwapSub = 5;
constexpr uint8_t kSwapEnd = 0x7F;
// A template longer than this is taken for one without its end mark.
constexpr int kMaxTemplateEntries = 256;

// One step of a flattened template: `width` 2 or 4 swaps, 1 leaves the bytes.
struct Step {
  int width;
  int64_t count;
};

const std::vector<Step>* SubTemplate(uint16_t number) {
  static const std::vector<Step> rgb{{2, 3}};
  static const std::vector<Step> ink{{2, 4}};
  static const std::vector<Step> arrow{{2, 1}, {1, 30}};
  static const std::vector<Step> dash{{2, 1}, {4, 14}};
  switch (number) {
    case 4: return &rgb;
    case 24: return &ink;
    case 22: return &arrow;
    case 23: return &dash;
    default: return nullptr;
  }
}

// The template as steps; false for an unknown kind, sub-template or a missing end.
bool Flatten(const uint8_t* t, std::vector<Step>* steps) {
  for (int e = 0; e < kMaxTemplateEntries; ++e, t += 5) {
    uint8_t kind = t[0];
    if (kind == kSwapEnd) return true;
    uint16_t count = static_cast<uint16_t>(t[1] | (t[2] << 8));
    uint16_t size = static_cast<uint16_t>(t[3] | (t[4] << 8));
    switch (kind) {
      case kSwapWords: steps->push_back({2, count}); break;
      case kSwapLongs:
      case kSwapLongs2: steps->push_back({4, count}); break;
      case kSwapKeep: steps->push_back({1, count}); break;
      case kSwapSub: {
        const std::vector<Step>* sub = SubTemplate(size);
        if (!sub) return false;
        for (uint16_t i = 0; i < count; ++i) steps->insert(steps->end(), sub->begin(), sub->end());
        break;
      }
      default: return false;
    }
  }
  return false;
}

// Bytes from `p` to the end of the host block that holds it; -1 when no block does.
int64_t RoomInBlock(Host::State& s, const void* p) {
  auto room = [p](uint32_t h) -> int64_t {
    const auto* base = static_cast<const uint8_t*>(MemLock(h));
    int64_t size = MemSize(h);
    const auto* at = static_cast<const uint8_t*>(p);
    if (!base || at < base || at >= base + size) return -1;
    return size - (at - base);
  };
  // The block that holds the address, found by address; it bounds the record when it is a host
  // handle or an object's data.
  const uint32_t block = GlobalHandle(p);
  if (!block) return -1;
  if (s.handles.Contains(block)) return room(block);
  for (const auto& [number, object] : s.objects) {
    if (object.data == block) return room(block);
  }
  return -1;
}

void Swap(uint8_t* p, int width) {
  for (int i = 0; i < width / 2; ++i) std::swap(p[i], p[width - 1 - i]);
}

}  // namespace

void BindRecords() {
  using S = Host::State;
  Bind<HostSwapWord>([](S& s, uint16_t* word) {
    if (!word) return s.Fail(HostSwapWord.kNumber, "null word");
    Swap(reinterpret_cast<uint8_t*>(word), 2);
  });
  Bind<HostSwapLong>([](S& s, uint32_t* value) {
    if (!value) return s.Fail(HostSwapLong.kNumber, "null value");
    Swap(reinterpret_cast<uint8_t*>(value), 4);
  });
  Bind<HostSwapRecord>([](S& s, void* record, const uint8_t* swapTemplate) {
    if (!record || !swapTemplate) return s.Fail(HostSwapRecord.kNumber, "null record or template");
    // Kept between calls: a list of records is converted one record at a time.
    static thread_local std::vector<Step> steps;
    steps.clear();
    if (!Flatten(swapTemplate, &steps)) return s.Fail(HostSwapRecord.kNumber, "template has an unknown entry or no end");
    int64_t need = 0;
    for (const Step& st : steps) need += st.width * st.count;
    const int64_t room = RoomInBlock(s, record);
    if (room >= 0 && need > room) return s.Fail(HostSwapRecord.kNumber, "template runs past the record");
    auto* p = static_cast<uint8_t*>(record);
    for (const Step& st : steps) {
      if (st.width == 1) {
        p += st.count;
        continue;
      }
      for (int64_t i = 0; i < st.count; ++i, p += st.width) Swap(p, st.width);
    }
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
    if (!o || !color) return s.Fail(HostGetObjectForeColor.kNumber, "no such object or null record");
    *color = KeptColorRecord(*o, true);
  });
  Bind<HostGetObjectBackColor>([](S& s, int16_t object, ColorRecord* color) {
    HostObject* o = FindObject(s, object);
    if (!o || !color) return s.Fail(HostGetObjectBackColor.kNumber, "no such object or null record");
    *color = KeptColorRecord(*o, false);
  });
}

}  // namespace hostapp
