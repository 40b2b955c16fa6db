// The movie library stand-in, QTIM.DLL: the Movie Toolbox's calls a tool makes to open a movie
// file, learn its box, times, rate and volume, and get and draw its pictures. Movies are read
// from their atoms (quicktime/movie_file.h); frames of uncompressed 24-bit video are decoded,
// any other codec gives a grey picture with the time written on it.
#include <memory>
#include <string>
#include <vector>

#include "movie_record.h"
#include "quicktime/movies.h"
#include "windows.h"

using namespace quicktime;

namespace {

struct State {
  int entered = 0;             // EnterMovies less ExitMovies
  bool failEnter = false;      // tests: EnterMovies fails
  std::vector<std::string> files;  // open movie files by reference - 1 ("" for a closed one)
  int liveMovies = 0;
  int livePictures = 0;
} g;

MovieRecord* Live(Movie m) { return m; }

}  // namespace

DX_EXPORT int LibMain(HINSTANCE, WORD, WORD, LPSTR) { return 1; }

DX_EXPORT OSErr EnterMovies() {
  if (g.failEnter) return kNotEntered;
  ++g.entered;
  return kNoErr;
}

DX_EXPORT void ExitMovies() {
  if (g.entered > 0) --g.entered;
}

DX_EXPORT OSErr OpenMovieFile(const char* path, int16_t* file, int8_t) {
  if (!g.entered) return kNotEntered;
  if (!path || !file) return kFileNotFound;
  const HFILE h = _lopen(path, OF_READ);
  if (h == HFILE_ERROR) return kFileNotFound;
  _lclose(h);
  size_t k = 0;
  while (k < g.files.size() && !g.files[k].empty()) ++k;
  if (k == g.files.size()) {
    if (g.files.size() >= 32767) return kBadRef;
    g.files.emplace_back();
  }
  g.files[k] = path;
  *file = int16_t(k + 1);
  return kNoErr;
}

DX_EXPORT OSErr NewMovieFromFile(Movie* movie, int16_t file, int16_t*, char*, int16_t flags, uint8_t* changed) {
  if (!movie) return kBadRef;
  *movie = nullptr;
  if (changed) *changed = 0;
  if (file < 1 || size_t(file) > g.files.size() || g.files[size_t(file) - 1].empty()) return kBadRef;
  auto m = std::make_unique<MovieRecord>();
  m->path = g.files[size_t(file) - 1];
  std::string why;
  if (!ReadMovieFile(m->path, &m->info, &why)) return kBadFile;
  m->box = RECT{0, 0, m->info.width, m->info.height};
  m->active = (flags & kNewMovieActive) != 0;
  *movie = m.release();
  ++g.liveMovies;
  return kNoErr;
}

DX_EXPORT OSErr CloseMovieFile(int16_t file) {
  if (file < 1 || size_t(file) > g.files.size() || g.files[size_t(file) - 1].empty()) return kBadRef;
  g.files[size_t(file) - 1].clear();
  return kNoErr;
}

DX_EXPORT void GetMovieBox(Movie m, RECT* box) {
  if (Live(m) && box) *box = m->box;
}
DX_EXPORT void SetMovieBox(Movie m, const RECT* box) {
  if (Live(m) && box) m->box = *box;
}
DX_EXPORT void SetMovieActive(Movie m, uint8_t active) {
  if (Live(m)) m->active = active != 0;
}
DX_EXPORT int16_t GetMovieVolume(Movie m) { return Live(m) ? m->info.volume : 0; }
DX_EXPORT int32_t GetMovieTimeScale(Movie m) { return Live(m) ? m->info.timeScale : 0; }
DX_EXPORT Fixed16 GetMoviePreferredRate(Movie m) { return Live(m) ? m->info.preferredRate : 0; }
DX_EXPORT int32_t GetMovieDuration(Movie m) { return Live(m) ? m->info.duration : 0; }

DX_EXPORT PicHandle GetMoviePict(Movie m, int32_t time) {
  if (!Live(m)) return nullptr;
  ++g.livePictures;
  return MakePicture(*m, time);
}
DX_EXPORT PicHandle GetMoviePosterPict(Movie m) { return Live(m) ? GetMoviePict(m, m->info.posterTime) : nullptr; }

DX_EXPORT void DrawPicture(HDC dc, PicHandle p, const RECT* rect, void*) {
  if (p && rect) DrawPictureInto(dc, *p, *rect);
}

DX_EXPORT void KillPicture(PicHandle p) {
  if (!p) return;
  delete p;
  --g.livePictures;
}

DX_EXPORT void DisposeMovie(Movie m) {
  if (!m) return;
  delete m;
  --g.liveMovies;
}

// Tests: EnterMovies fails from now on (or no longer); how many movies and pictures are live.
DX_EXPORT void TestFailEnterMovies(int fail) { g.failEnter = fail != 0; }
DX_EXPORT int TestLiveMovieRecords() { return g.liveMovies + g.livePictures; }
