// The auto-trace beside potrace on the same pictures: TraceSelection (the render through the
// host's offscreen port at 1 bit and 72 dpi, the outline ring, the contours and the host's curve
// fit, the objects made) through the real host's dispatcher, and potrace_trace on the picture's
// bits, at 500 x 500, 1000 x 1000 and 2000 x 2000 pixels. The pictures are rows of discs, rings
// and bars of every size, the same bits for both. Ratios (ours / potrace's time) are printed at
// the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

extern "C" {
#include <potracelib.h>
}

#include "bench_host.h"
#include "bench_ratios.h"
#include "host/bitmap.h"
#include "hostapp/bitmaps.h"
#include "tracer.h"

namespace {

hostapp::Host* g_host = nullptr;

// Pixel (x, y), top row first: a shape in each 50-pixel cell.
bool Black(int x, int y) {
  const int cell = 50;
  const int cx = x / cell, cy = y / cell;
  const double dx = x % cell - cell / 2.0 + 0.5, dy = y % cell - cell / 2.0 + 0.5;
  const double r = std::hypot(dx, dy);
  switch ((cx * 7 + cy * 3) % 4) {
    case 0: return r < 20;
    case 1: return r < 21 && r > 12;
    case 2: return std::fabs(dx) < 18 && std::fabs(dy) < 6 + (cx % 5);
    default: return std::fabs(dx + dy) < 5 && r < 22;
  }
}

ObjectNumber MakePicture(int n) {
  const int64_t stride = BitmapRowStride(n, 1);
  const int64_t size = BitmapBlockSize(n, n, 1, 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
  auto* block = reinterpret_cast<PaintObjectData*>(bytes.data());
  block->rowsOffset = static_cast<uint32_t>(BitmapRowsOffset(2));
  block->rowStride = static_cast<uint16_t>(stride);
  block->paletteCount = 2;
  block->info.biSize = 40;
  block->info.biWidth = n;
  block->info.biHeight = n;
  block->info.biPlanes = 1;
  block->info.biBitCount = 1;
  uint8_t* rows = bytes.data() + block->rowsOffset;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (Black(x, y)) rows[static_cast<size_t>(n - 1 - y) * stride + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
  const LongRect dest{0, 0, n * 65536, n * 65536};
  return hostapp::MakeBitmapObject(*g_host, dest, block, size);
}

void Ours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const ObjectNumber picture = MakePicture(n);
  for (auto _ : state) {
    HostDeselectAll();
    HostSelectObject(picture);
    if (tracer::TraceSelection(tracer::kCurveCommand) != 1) {
      state.SkipWithError("the trace failed");
      break;
    }
    state.PauseTiming();
    HostDisposeObject(HostGetListItem(1, 0));  // the group the trace made and selected
    state.ResumeTiming();
  }
  HostDisposeObject(picture);
}

void Potrace(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int bits = 8 * sizeof(potrace_word);
  const int dy = (n + bits - 1) / bits;
  std::vector<potrace_word> map(static_cast<size_t>(dy) * n, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (Black(x, y)) map[static_cast<size_t>(y) * dy + x / bits] |= potrace_word(1) << (bits - 1 - x % bits);
  potrace_bitmap_t bm{n, n, dy, map.data()};
  potrace_param_t* param = potrace_param_default();
  for (auto _ : state) {
    potrace_state_t* st = potrace_trace(param, &bm);
    if (!st || st->status != POTRACE_STATUS_OK) {
      state.SkipWithError("potrace failed");
      break;
    }
    potrace_state_free(st);
  }
  potrace_param_free(param);
}

}  // namespace

int main(int argc, char** argv) {
  auto host = dxbench::StartBenchHost("bench_trace");
  if (!host) return 1;
  g_host = host.get();
  for (int n : {500, 1000, 2000}) {
    benchmark::RegisterBenchmark("Ours", Ours)->Arg(n)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Potrace", Potrace)->Arg(n)->Unit(benchmark::kMillisecond);
  }
  dxbench::PairedReporter reporter("Auto-trace (ours / potrace)", "Ours", "Potrace");
  return dxbench::RunAndPrintRatios(argc, argv, reporter);
}
