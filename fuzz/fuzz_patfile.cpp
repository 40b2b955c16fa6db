// Arbitrary bytes as a `.pat` file read into the pattern manager's working copy through the host's
// file services, and as a document's nozzle record drawn in the spray manager's palette, copied
// for its editor and trimmed. A file gives at most 149 patterns and never more than it holds; the
// working copy holds its capacity; a nozzle copy and a trimmed record are records that fit their
// blocks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "fuzz_host.h"
#include "nozzle_record.h"
#include "pat_file.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// A record that fits its block exactly as ReadNozzle takes it (not the empty stand-in).
void CheckRecord(HostHandle h, int minSide) {
  Check(h != 0);
  const int32_t size = HostGetHandleSize(h);
  const auto* p = static_cast<const uint8_t*>(HostLockHandle(h));
  Check(size >= 10);
  const int w = DocGet<int16_t>(p, 0), height = DocGet<int16_t>(p, 2), row = DocGet<int16_t>(p, 4);
  Check(w >= minSide && height >= minSide && row >= (w + 7) / 8 && 8 + int64_t{height} * row <= size);
  Check(DocGet<int16_t>(p, 6) == 0);
}

void PatFile(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::TempPath("fuzz_patfile", ".pat");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  tilebook::Working w;
  Check(tilebook::MakeWorking(&w, 30));
  int16_t file = -1;
  if (HostFileOpen(path.c_str(), 0, &file) == 0) {
    const int n = tilebook::ReadPatternFile(file, &w);
    HostFileClose(file);
    Check(n <= tilebook::kMaxFilePatterns && n <= static_cast<int>(size / 8));
    Check(w.capacity >= tilebook::kMinCapacity && w.capacity <= tilebook::kMaxFilePatterns);
    Check(HostGetHandleSize(w.handle) >= (w.capacity + 1) * tilebook::kEntrySize);
    Check(tilebook::Entry(w, w.capacity) != nullptr && tilebook::Entry(w, w.capacity + 1) == nullptr);
  }
  tilebook::FreeWorking(&w);
}

void NozzleRecord(const uint8_t* data, size_t size) {
  HostHandle h = HostAllocHandle(static_cast<int32_t>(size), kHandleRelocatable);
  if (!h) return;
  if (size) std::memcpy(HostLockHandle(h), data, size);
  HDC screen = GetDC(0);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateBitmap(41, 41, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(dc, canvas);
  nozzles::DrawNozzleCell(dc, h, 0, 0);
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
  ReleaseDC(0, screen);
  HostHandle copy = nozzles::MakeWorkingCopy(h);
  CheckRecord(copy, 1);
  const nozzles::Nozzle n = nozzles::ReadNozzle(copy);
  Check(n.width >= nozzles::kEditSide && n.height >= nozzles::kEditSide);
  Check(nozzles::TrimNozzle(&copy));
  CheckRecord(copy, 1);
  Check(nozzles::TrimNozzle(&h));
  CheckRecord(h, 1);
  HostFreeHandle(copy);
  HostFreeHandle(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  fuzz::InputDocument document(fuzz::StartHost("fuzz_patfile"));
  PatFile(data, size);
  NozzleRecord(data, size);
  return 0;
}
