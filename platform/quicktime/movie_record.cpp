// The movie's frames read from its file and drawn (movie_record.h).
#include "movie_record.h"

#include <cstdio>
#include <limits>

namespace quicktime {
namespace {

// A file of the Windows layer, closed when it goes.
struct OpenedFile {
  HFILE file = HFILE_ERROR;
  explicit OpenedFile(const std::string& path) : file(_lopen(path.c_str(), OF_READ)) {}
  ~OpenedFile() {
    if (file != HFILE_ERROR) _lclose(file);
  }
  // A copy would close the same handle twice.
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  // Succeeds only when the whole count was read; a short read is a failure.
  bool ReadAt(uint64_t offset, void* to, size_t count) const {
    // The seek takes a signed LONG, so an offset beyond it is refused before the cast could change
    // it.
    if (offset > uint64_t(std::numeric_limits<LONG>::max())) return false;
    if (_llseek(file, LONG(offset), 0) != LONG(offset)) return false;
    return _hread(file, to, LONG(count)) == LONG(count);
  }
};

}  // namespace

bool ReadMovieFile(const std::string& path, MovieInfo* out, std::string* why) {
  OpenedFile f(path);
  if (f.file == HFILE_ERROR) {
    if (why) *why = "the file cannot be opened";
    return false;
  }
  // Seeking to the end gives the file's size. The position left there does not matter, since
  // ReadAt seeks before each read.
  const LONG size = _llseek(f.file, 0, 2);
  if (size < 0) return false;
  return ReadMovie([&](uint64_t at, void* to, size_t n) { return f.ReadAt(at, to, n); }, uint64_t(size), out, why);
}

// The caller owns the record and must delete it. It is returned even when the frame cannot be
// found, read or decoded; decoded then stays false and DrawPictureInto shows the grey picture.
PicHandle MakePicture(const MovieRecord& movie, int32_t time) {
  auto* p = new PictureRecord;
  p->width = movie.info.width;
  p->height = movie.info.height;
  p->time = time;
  p->timeScale = movie.info.timeScale;
  const int k = FrameAt(movie.info, time);
  if (k >= 0 && CanDecode(movie.info)) {
    const uint32_t size = movie.info.sizes[size_t(k)];
    // A frame's bytes are bounded by the frame: three bytes a pixel and a little row padding.
    const uint64_t most = uint64_t(movie.info.frameWidth) * movie.info.frameHeight * 4 + 4096;
    // Checked before the buffer is made, as the size comes from the file. For 320 by 240 the limit
    // is 311296 bytes, against 230400 of pixels.
    if (size > 0 && size <= most) {
      std::vector<uint8_t> bytes(size);
      OpenedFile f(movie.path);
      if (f.file != HFILE_ERROR && f.ReadAt(movie.info.offsets[size_t(k)], bytes.data(), bytes.size())) {
        p->decoded = DecodeFrame(movie.info, bytes, &p->frame);
      }
    }
  }
  return p;
}

void DrawPictureInto(HDC dc, const PictureRecord& p, const RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (!dc || w <= 0 || h <= 0) return;
  if (p.decoded) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = p.frame.width;
    // A positive height means rows from the bottom up, the order DecodeFrame writes.
    info.bmiHeader.biHeight = p.frame.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(dc, r.left, r.top, w, h, 0, 0, p.frame.width, p.frame.height, p.frame.bgr.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
    return;
  }
  // A codec this library does not decode: grey, with the movie time in seconds on it.
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  FillRect(dc, &r, grey);
  DeleteObject(grey);
  char text[32];
  const int scale = p.timeScale > 0 ? p.timeScale : 600;
  const int32_t time = p.time > 0 ? p.time : 0;
  // Time 1500 at scale 600 gives "2.50 s": 2 whole seconds, and the remaining 300 units as
  // hundredths. The remainder is widened so that multiplying it by 100 cannot overflow.
  std::snprintf(text, sizeof text, "%d.%02d s", time / scale, int(int64_t(time % scale) * 100 / scale));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColor = SetTextColor(dc, RGB(255, 255, 255));
  // DrawText takes a rectangle it may change, so it gets a copy.
  RECT t = r;
  DrawText(dc, text, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The device context belongs to the caller, so its text colour and background mode are put back.
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
}

}  // namespace quicktime
