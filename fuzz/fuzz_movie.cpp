// The first byte chooses: even, the rest is a movie file: read from memory by the movie
// library's reader (every frame it names decoded, up to a few), then written to a file and
// drawn by the movie tool from an object that names it; odd, the rest is a movie object's
// stored data block (any length), drawn and opened. Nothing may read outside the input, the
// block or the frame, and nothing may hang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_host.h"
#include "host/object.h"
#include "host/tool.h"
#include "quicktime/movie_file.h"

namespace {

constexpr uint32_t kMovieTool = 0x6D695451;  // 'QTim' as the header stores it
constexpr size_t kPathBytes = 144, kBlockBytes = 156;

hostapp::Host* TheHost() {
  static hostapp::Host* host = [] {
    hostapp::Host* h = fuzz::StartHost("fuzz_movie", nullptr, DX_TOOL_DIR);
    fuzz::SmallDrawingWindow(h);
    return h;
  }();
  return host;
}

// A movie object with the block, drawn, then opened with no user left to answer: playback
// starts and ends at once.
void DrawAndOpen(const uint8_t* block, size_t size) {
  hostapp::Host* host = TheHost();
  const int tool = host->FindTool(kMovieTool);
  if (tool < 0) std::abort();
  fuzz::InputDocument document(host);
  const ObjectNumber n = host->CreateObject(OBJ_TOOL, LongRect{2 << 16, 2 << 16, 50 << 16, 70 << 16});
  host->Header(n)->owner = kMovieTool;
  host->SetObjectData(n, block, size);
  host->Call(HostRenderObject.kNumber, {n});
  ToolEvent event{};
  host->SendMessage(tool, TM_OPEN_OBJECT, n, reinterpret_cast<intptr_t>(&event));
#if DX_HAVE_USER
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
  }
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t* bytes = data + 1;
  const size_t n = size - 1;
  if ((data[0] & 1) == 0) {
    quicktime::MovieInfo movie;
    std::string why;
    const auto read = [&](uint64_t at, void* to, size_t count) {
      if (at > n || count > n - at) return false;
      std::memcpy(to, bytes + at, count);
      return true;
    };
    if (quicktime::ReadMovie(read, n, &movie, &why)) {
      if (movie.sizes.size() != movie.offsets.size() || movie.starts.size() != movie.sizes.size()) std::abort();
      for (int32_t t : {0, movie.posterTime, movie.duration / 2, movie.duration, INT32_MAX, -1}) {
        const int k = quicktime::FrameAt(movie, t);
        if (k < -1 || k >= static_cast<int>(movie.sizes.size())) std::abort();
        if (k < 0 || movie.offsets[k] > n || movie.sizes[k] > n - movie.offsets[k]) continue;
        quicktime::Frame frame;
        if (quicktime::DecodeFrame(movie, {bytes + movie.offsets[k], movie.sizes[k]}, &frame) &&
            frame.bgr.size() != size_t(frame.stride) * frame.height) {
          std::abort();
        }
      }
    }
    const std::string path = fuzz::InputFile("fuzz_movie", "mov", bytes, n);
    if (path.empty() || path.size() >= kPathBytes) return 0;
    uint8_t block[kBlockBytes] = {};
    std::memcpy(block, path.c_str(), path.size() + 1);
    const int16_t state = 1;
    std::memcpy(block + 148, &state, 2);
    const int32_t time = n > 0 ? bytes[0] * 37 : 0;
    std::memcpy(block + 150, &time, 4);
    DrawAndOpen(block, sizeof block);
    return 0;
  }
  DrawAndOpen(bytes, std::min<size_t>(n, 4096));
  return 0;
}
