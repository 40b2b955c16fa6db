// The bitmap item sets the pattern, brush and spray managers edit: the document's 8 x 8 pattern
// table (a global memory block at DocumentRecord +2754, count +118, current +162), its twenty
// spray nozzles (host handles at +1692 + 4i, flow rate +102, current +2108) and the host's forty
// 16 x 16 brush shapes (HostGetBrushEntry), with the services that turn them into GDI objects and
// hear of their changes (HostPatternToBrush, HostBrushRect, 261, 262).
//
// The default sets are the host's own (docs/host.md, "Bitmap item sets"): a new document gets 24
// patterns and 20 nozzles, the host makes its 40 brushes once.
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bind.h"
#include "dxwin/kernel_hooks.h"
#include "docrec.h"
#include "hostapp/itemsets.h"
#include "state.h"
#include "user_shim.h"
#include "win/kernel.h"
#if DX_HAVE_USER
#include "win/gdi.h"
#endif

namespace hostapp {
namespace {

using S = Host::State;

bool ParseInt(const std::string& t, int* v) {
  char* end = nullptr;
  long n = std::strtol(t.c_str(), &end, 10);
  if (t.empty() || *end || n < -32768 || n > 32767) return false;
  *v = static_cast<int>(n);
  return true;
}

constexpr int kBrushCount = 40;
constexpr int kBrushSize = 34;
constexpr int kFlowRate = 5;

// Set bit black, rows top to bottom, leftmost pixel in the top bit.
constexpr uint8_t kDefaultPatterns[][8] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // black
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // white
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},  // 50 % grey
    {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22},  // 25 %
    {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD},  // 75 %
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},  // 6 %
    {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00},  // horizontal lines
    {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA},  // vertical lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // rising diagonal
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // falling diagonal
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // cross-hatch
    {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08},  // bricks
    {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // grid
    {0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33},  // checks
    {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F},  // large checks
    {0x00, 0x18, 0x3C, 0x7E, 0x7E, 0x3C, 0x18, 0x00},  // diamonds
    {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88},  // fine diagonal
    {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11},  // fine diagonal back
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // thick lines
    {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC},  // thick columns
    {0x10, 0x10, 0x10, 0xFF, 0x10, 0x10, 0x10, 0x10},  // plus grid
    {0x00, 0x66, 0x66, 0x00, 0x00, 0x66, 0x66, 0x00},  // dots
    {0x18, 0x24, 0x42, 0x81, 0x18, 0x24, 0x42, 0x81},  // waves
    {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0x00},  // tiles
};
constexpr int kDefaultPatternCount = static_cast<int>(sizeof kDefaultPatterns / sizeof kDefaultPatterns[0]);

// Brush k: 16 x 16, set bit white, the shape black. Ten round points of growing size, ten
// squares, ten slanted strokes and ten sprinkles.
void MakeBrush(int k, uint8_t* entry) {
  std::memset(entry, 0xFF, 32);
  entry[32] = entry[33] = 0;
  const int kind = k / 10, size = k % 10 + 1;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const double dx = x - 7.5, dy = y - 7.5;
      bool ink = false;
      switch (kind) {
        case 0: ink = dx * dx + dy * dy <= (size * 0.75) * (size * 0.75); break;
        case 1: ink = std::fabs(dx) <= size * 0.7 && std::fabs(dy) <= size * 0.7; break;
        case 2: ink = std::fabs(dx + dy) <= size * 0.5 + 0.5 && std::fabs(dx - dy) <= 14; break;
        default: ink = dx * dx + dy * dy <= 56 && (x * 7 + y * 11 + k * 3) % (12 - size) == 0; break;
      }
      if (ink) entry[2 * y + x / 8] = static_cast<uint8_t>(entry[2 * y + x / 8] & ~(0x80 >> (x % 8)));
    }
  }
}

// Nozzle i's record: a square of 5 + i pixels, a disc of black specks on white. Made once; every
// document gets a copy (a fuzz run or a script opens thousands of documents).
const std::vector<uint8_t>& NozzleBytes(int i) {
  static std::vector<std::vector<uint8_t>>& made = *new std::vector<std::vector<uint8_t>>(doc::kNozzleCount);
  std::vector<uint8_t>& bytes = made[static_cast<size_t>(i)];
  if (!bytes.empty()) return bytes;
  const int side = 5 + i, rowBytes = (side + 15) / 16 * 2;
  bytes.assign(8 + static_cast<size_t>(side) * static_cast<size_t>(rowBytes), 0xFF);
  uint8_t* p = bytes.data();
  doc::Put<int16_t>(p, 0, static_cast<int16_t>(side));
  doc::Put<int16_t>(p, 2, static_cast<int16_t>(side));
  doc::Put<int16_t>(p, 4, static_cast<int16_t>(rowBytes));
  doc::Put<int16_t>(p, 6, 0);
  const double r = side / 2.0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double dx = x + 0.5 - r, dy = y + 0.5 - r;
      // Specks scattered by a hash of the place, about one pixel in four.
      uint32_t hash = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                      static_cast<uint32_t>(i) * 2246822519u;
      hash = (hash ^ (hash >> 13)) * 1274126177u;
      hash ^= hash >> 16;
      if (dx * dx + dy * dy > r * r || hash % 4 != 0) continue;
      uint8_t& b = p[8 + y * rowBytes + x / 8];
      b = static_cast<uint8_t>(b & ~(0x80 >> (x % 8)));
    }
  }
  return bytes;
}

uint32_t MakeNozzle(int i) {
  const std::vector<uint8_t>& bytes = NozzleBytes(i);
  uint32_t h = MemAllocHost(static_cast<int64_t>(bytes.size()));
  auto* p = static_cast<uint8_t*>(MemLock(h));
  if (!p) return 0;
  std::memcpy(p, bytes.data(), bytes.size());
  return h;
}

void MakeBrushes(S& s) {
  if (!s.brushes.empty()) return;
  s.brushes.assign(static_cast<size_t>(kBrushCount * kBrushSize), 0);
  for (int k = 0; k < kBrushCount; ++k) MakeBrush(k, s.brushes.data() + k * kBrushSize);
}

}  // namespace

void MakeDocumentItemSets(S& s) {
  uint8_t* rec = s.document.data();
  HGLOBAL table = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(2 + 8 * kDefaultPatternCount));
  if (auto* p = static_cast<uint8_t*>(table ? GlobalLock(table) : nullptr)) {
    std::memcpy(p + 2, kDefaultPatterns, sizeof kDefaultPatterns);
    GlobalUnlock(table);
  }
  doc::Put<uint32_t>(rec, doc::kPatternTable, table);
  doc::Put<int16_t>(rec, doc::kPatternCount, static_cast<int16_t>(table ? kDefaultPatternCount : 0));
  doc::Put<int16_t>(rec, doc::kCurrentPattern, 0);
  for (int i = 0; i < doc::kNozzleCount; ++i) doc::Put<uint32_t>(rec, doc::kNozzles + 4 * i, MakeNozzle(i));
  doc::Put<int16_t>(rec, doc::kFlowRate, kFlowRate);
  doc::Put<int16_t>(rec, doc::kCurrentNozzle, 1);
  doc::Put<int16_t>(rec, doc::kCurrentBrush, 1);
  MakeBrushes(s);
}

void ForgetDocumentItemSets(S& s) {
  uint8_t* rec = s.document.data();
  if (HGLOBAL table = static_cast<HGLOBAL>(doc::Get<uint32_t>(rec, doc::kPatternTable))) GlobalFree(table);
  doc::Put<uint32_t>(rec, doc::kPatternTable, 0);
  for (int i = 0; i < doc::kNozzleCount; ++i) {
    const uint32_t h = doc::Get<uint32_t>(rec, doc::kNozzles + 4 * i);
    if (h && MemLive(h)) MemFree(s, h);
    doc::Put<uint32_t>(rec, doc::kNozzles + 4 * i, 0);
  }
}

bool PatternScriptCommand(S& s, const std::vector<std::string>& w, std::string* out, std::string* error) {
  int p = 0;
  if (w.size() != 2 || !ParseInt(w[1], &p)) {
    *error = "pattern N: the number of a pattern of the document (1 is the first)";
    return false;
  }
  if (s.document.empty()) {
    *error = "no document";
    return false;
  }
  const uint8_t* rec = s.document.data();
  HGLOBAL table = static_cast<HGLOBAL>(doc::Get<uint32_t>(rec, doc::kPatternTable));
  const int count = doc::Get<int16_t>(rec, doc::kPatternCount);
  if (p < 1 || p > count || !table || GlobalSize(table) < static_cast<DWORD>(2 + 8 * p)) {
    *error = "the document has no pattern " + w[1] + " (it has " + std::to_string(count) + ")";
    return false;
  }
  const auto* bits = static_cast<const uint8_t*>(GlobalLock(table)) + 2 + 8 * (p - 1);
  char text[64];
  std::snprintf(text, sizeof text, "pattern %d: %02x %02x %02x %02x %02x %02x %02x %02x\n", p, bits[0], bits[1],
                bits[2], bits[3], bits[4], bits[5], bits[6], bits[7]);
  GlobalUnlock(table);
  *out += text;
  return true;
}

void AdoptDocumentItemSets(S& s) {
  if (s.document.empty()) return;
  const uint8_t* rec = s.document.data();
  std::vector<uint32_t>& adopted = s.adoptedItemSets;
  adopted.resize(doc::kNozzleCount + 1, 0);
  for (int i = 0; i < doc::kNozzleCount; ++i) {
    const uint32_t h = doc::Get<uint32_t>(rec, doc::kNozzles + 4 * i);
    if (h == adopted[i]) continue;
    adopted[i] = 0;
    if (h && MemLive(h)) MemAdopt(s, h), adopted[i] = h;
  }
  const HGLOBAL table = static_cast<HGLOBAL>(doc::Get<uint32_t>(rec, doc::kPatternTable));
  uint32_t& adoptedTable = adopted[doc::kNozzleCount];
  if (table == adoptedTable) return;
  adoptedTable = 0;
  if (table && dxwin::IsLiveGlobal(table)) dxwin::SetGlobalTag(table, "pattern table", 0), adoptedTable = table;
}

const uint8_t* BrushEntry(Host& host, int index) {
  S& s = CurrentState();
  (void)host;
  if (index < 0 || index >= kBrushCount || s.brushes.empty()) return nullptr;
  return s.brushes.data() + index * kBrushSize;
}
std::vector<int> BrushRects(Host&) { return CurrentState().brushRects; }
int BristlesOps(Host&) { return CurrentState().bristlesOps; }
int NozzlesOps(Host&) { return CurrentState().nozzlesOps; }

void BindItemSets() {
  Bind<HostGetBrushEntry>([](S& s, int16_t index) -> void* {
    MakeBrushes(s);
    if (index < 0 || index >= kBrushCount) {
      s.Fail(HostGetBrushEntry.kNumber, "no brush " + std::to_string(index));
      return nullptr;
    }
    return s.brushes.data() + index * kBrushSize;
  });
  // The variable holding a brush entry's address: the host takes note that the brush changed
  // (this host keeps nothing computed from a brush's shape).
  Bind<HostBrushRect>([](S& s, void** entry) {
    const uint8_t* p = entry ? static_cast<const uint8_t*>(*entry) : nullptr;
    const uint8_t* base = s.brushes.data();
    if (!p || s.brushes.empty() || p < base || p >= base + s.brushes.size() || (p - base) % kBrushSize != 0) {
      s.Fail(HostBrushRect.kNumber, "not a brush entry");
      return;
    }
    s.brushRects.push_back(static_cast<int>((p - base) / kBrushSize));
  });
  Bind<HostBristlesOp261>([](S& s) { ++s.bristlesOps; });
  Bind<HostNozzlesOp262>([](S& s) { ++s.nozzlesOps; });
#if DX_HAVE_USER
  // An 8 x 8 pattern brush: set bit black (a monochrome bitmap's set bit is white, so the rows
  // go in complemented, each padded to a word).
  Bind<HostPatternToBrush>([](S& s, const uint8_t* pattern) -> HostWinHandle {
    if (!pattern) {
      s.Fail(HostPatternToBrush.kNumber, "null pattern");
      return 0;
    }
    uint8_t rows[16] = {};
    for (int y = 0; y < 8; ++y) rows[2 * y] = static_cast<uint8_t>(~pattern[y]);
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(bitmap);
    DeleteObject(bitmap);
    return static_cast<HostWinHandle>(brush);
  });
#endif
}

}  // namespace hostapp
