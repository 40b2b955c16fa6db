// The PCX file layer. The reader takes the file in blocks through one buffer and decodes scan line
// by scan line into the picture's rows from the top row (the last in memory) down; the writer
// encodes each scan line and puts the bytes through a 32768-byte buffer.
#include "pcx_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "win/gdi.h"

namespace pcxport {
namespace {

// Turns PCX files into one memory block of bitmap header, colour entries and rows, and turns such
// rows back into PCX files. CheckPcxHeader settles the layout and line length that the decoding
// relies on, so ReadPcxFile runs it first. ReadPcxFile then fetches the palette, fills the block
// with white, seeks back to the scan lines and decodes them through Reader. WritePcxFile builds a
// header and passes each line through PcxEncodeLine to Writer, whose last Flush must come before
// the file closes. File and Block give back what they hold on an early return, and Fail puts the
// string id in *error.
constexpr int kMoveable = 2;
constexpr size_t kReadBlock = 48000;
constexpr size_t kWriteBlock = 32768;
// One marker byte and 256 triples: 1 + 256 * 3 = 769.
constexpr size_t kPaletteTrailer = 769;

// A file opened by path; closed when it goes.
class File {
 public:
  File(const char* path, UINT style) { file_ = OpenFile(path, &info_, style); }
  ~File() {
    if (file_ != HFILE_ERROR) _lclose(file_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool ok() const { return file_ != HFILE_ERROR; }
  HFILE handle() const { return file_; }
  // True only when the seek lands on the offset and the full count arrives, so a short read counts
  // as a failure. It moves the file position that Reader also uses.
  bool ReadAt(LONG offset, void* buffer, UINT count) {
    return _llseek(file_, offset, 0) == offset && _lread(file_, buffer, count) == count;
  }

 private:
  OFSTRUCT info_{};
  HFILE file_ = HFILE_ERROR;
};

// A locked host handle that is freed when it goes.
class Block {
 public:
  // A size outside 1 to INT32_MAX, or a failed allocation or lock, leaves data() null, so callers
  // must test it before use.
  explicit Block(int64_t size) {
    if (size <= 0 || size > INT32_MAX) return;
    handle_ = HostAllocHandle(static_cast<int32_t>(size), kMoveable);
    data_ = handle_ ? static_cast<uint8_t*>(HostLockHandle(handle_)) : nullptr;
  }
  ~Block() {
    if (handle_) HostFreeHandle(handle_);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  uint8_t* data() const { return data_; }
  // Hands the handle to the caller, who must free it. Clearing handle_ keeps the destructor from
  // freeing it as well.
  HostHandle Release() {
    HostHandle h = handle_;
    handle_ = 0;
    return h;
  }

 private:
  HostHandle handle_ = 0;
  uint8_t* data_ = nullptr;
};

int Depth(const PcxHeader& h) { return h.planes * h.bitsPerPixel; }
// Both edges are inclusive, hence the + 1. The sum is 64-bit: -32768 to 32767 gives 65536, which
// 16 bits could not hold.
int64_t Width(const PcxHeader& h) { return int64_t{h.xmax} - h.xmin + 1; }
int64_t Height(const PcxHeader& h) { return int64_t{h.ymax} - h.ymin + 1; }

// The bytes a plane's line needs for the picture's width.
int64_t PlaneBytesNeeded(const PcxHeader& h) {
  if (h.planes == 3 && h.bitsPerPixel == 8) return Width(h);
  if (h.planes == 1) return (Width(h) * h.bitsPerPixel + 7) / 8;
  return (Width(h) + 7) / 8;
}

// The false it returns becomes 0 in the int16_t functions; ReadPcxFile, which returns a handle,
// adds ", 0" after the call.
bool Fail(UINT* error, UINT id) {
  *error = id;
  return false;
}

// The reader's palette by planes and bits, as red, green, blue triples (`count` of them).
std::vector<uint8_t> FilePalette(File& file, const PcxHeader& h, int count, bool* unreadable) {
  std::vector<uint8_t> rgb(static_cast<size_t>(count) * 3, 0);
  if (h.planes == 1 && h.bitsPerPixel == 1) {
    rgb = {0, 0, 0, 255, 255, 255};
  } else if (h.planes == 1 && h.bitsPerPixel == 8) {
    uint8_t trailer[kPaletteTrailer];
    LONG end = _llseek(file.handle(), 0, 2);
    // The file must have room for the header and the trailer, 128 + 769 = 897 bytes; otherwise the
    // trailer would overlap the header or start before the file.
    bool read = end >= static_cast<LONG>(sizeof(PcxHeader) + kPaletteTrailer) &&
                file.ReadAt(end - static_cast<LONG>(kPaletteTrailer), trailer, kPaletteTrailer);
    if (read && trailer[0] == 12) {
      std::memcpy(rgb.data(), trailer + 1, 768);
    } else {
      // No palette where it should be: the default 256 colours, 3 bits of red and green and 2 of
      // blue.
      *unreadable = !read;
      for (int i = 0; i < 256; ++i) {
        // Entry 100, for example, gives red (100 % 8) * 32 = 128, green (12 % 8) * 32 = 128 and
        // blue (100 / 64) * 64 = 64.
        rgb[3 * i] = static_cast<uint8_t>((i % 8) * 32);
        rgb[3 * i + 1] = static_cast<uint8_t>(((i / 8) % 8) * 32);
        rgb[3 * i + 2] = static_cast<uint8_t>((i / 64) * 64);
      }
    }
  } else if (!rgb.empty()) {
    std::memcpy(rgb.data(), h.palette, std::min<size_t>(rgb.size(), sizeof h.palette));
  }
  return rgb;
}

// The palette through a Windows logical palette, as the picture's RGBQUAD entries: the system's
// default palette stands in when none can be made.
void ToRgbQuads(const std::vector<uint8_t>& rgb, int count, uint8_t* quads) {
  // LOGPALETTE already contains one entry, so this leaves one to spare; the entries run on past
  // the end of the struct into the same storage.
  std::vector<uint8_t> store(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(count), 0);
  auto* logical = reinterpret_cast<LOGPALETTE*>(store.data());
  logical->palVersion = 0x300;
  logical->palNumEntries = static_cast<WORD>(count);
  for (int i = 0; i < count; ++i) {
    logical->palPalEntry[i].peRed = rgb[3 * i];
    logical->palPalEntry[i].peGreen = rgb[3 * i + 1];
    logical->palPalEntry[i].peBlue = rgb[3 * i + 2];
  }
  HPALETTE palette = CreatePalette(logical);
  HPALETTE from = palette ? palette : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
  std::vector<PALETTEENTRY> entries(static_cast<size_t>(count));
  UINT got = from ? GetPaletteEntries(from, 0, static_cast<UINT>(count), entries.data()) : 0;
  for (UINT i = 0; i < static_cast<UINT>(count); ++i) {
    // GetPaletteEntries may return fewer than were asked for, as a stock palette can be smaller
    // than `count`; the remaining entries become black.
    const PALETTEENTRY e = i < got ? entries[i] : PALETTEENTRY{};
    // RGBQUAD order is blue, green, red and a zero byte, the reverse of the file's triples.
    quads[4 * i] = e.peBlue;
    quads[4 * i + 1] = e.peGreen;
    quads[4 * i + 2] = e.peRed;
    quads[4 * i + 3] = 0;
  }
  // Only a palette made here is deleted; the stock one belongs to the system.
  if (palette) DeleteObject(palette);
}

// The entry nearest white: what rows the data never reach are filled with.
uint8_t LightestEntry(const uint8_t* quads, int count) {
  int best = 0, value = -1;
  // Brightness is the plain sum of the three colours. Starting from -1 lets an all-black palette
  // answer entry 0, and on a tie the lowest index wins.
  for (int i = 0; i < count; ++i) {
    int v = quads[4 * i] + quads[4 * i + 1] + quads[4 * i + 2];
    if (v > value) value = v, best = i;
  }
  return static_cast<uint8_t>(best);
}

// The file's bytes from offset 128 on, through one buffer.
class Reader {
 public:
  Reader(File& file, uint8_t* buffer, size_t size) : file_(file), buffer_(buffer), size_(size) {}
  // Refills only when every held byte has been handed out. The end of the file and a read error
  // both answer false, so the caller cannot tell them apart.
  bool Next(uint8_t* b) {
    if (at_ == held_) {
      UINT n = _lread(file_.handle(), buffer_, static_cast<UINT>(size_));
      if (n == 0 || n == static_cast<UINT>(HFILE_ERROR)) return false;
      held_ = n;
      at_ = 0;
    }
    *b = buffer_[at_++];
    return true;
  }

 private:
  File& file_;
  uint8_t* buffer_;
  size_t size_;
  // Equal values mean the buffer is used up, so the first Next reads from wherever the file
  // position then is.
  size_t held_ = 0, at_ = 0;
};

// The buffer that written bytes go through.
class Writer {
 public:
  explicit Writer(HFILE file) : file_(file) {}
  // Frees the buffer without writing it: bytes still pending are lost unless Flush ran before.
  ~Writer() {
    if (handle_) HostFreeHandle(handle_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  bool Put(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (!PcxPutByte(bytes[i])) return false;
    }
    return true;
  }
  // The buffer is made on the first byte and written out when full.
  bool PcxPutByte(uint8_t b) {
    if (!buffer_) {
      handle_ = HostAllocHandle(static_cast<int32_t>(kWriteBlock), kMoveable);
      buffer_ = handle_ ? static_cast<uint8_t*>(HostLockHandle(handle_)) : nullptr;
      if (!buffer_) return false;
    }
    buffer_[held_++] = b;
    // A full buffer is flushed at once, so held_ is below kWriteBlock on the next entry and the
    // store above stays in bounds.
    return held_ < kWriteBlock || Flush(false);
  }
  // Writes what is pending; at the end the buffer goes.
  bool Flush(bool last) {
    // With nothing pending the write is skipped; buffer_ may still be null then. A short write
    // counts as a failure, and its bytes are dropped, not retried.
    bool ok = held_ == 0 || _lwrite(file_, buffer_, static_cast<UINT>(held_)) == held_;
    held_ = 0;
    if (last && handle_) {
      HostFreeHandle(handle_);
      handle_ = 0;
      buffer_ = nullptr;
    }
    return ok;
  }

 private:
  HFILE file_;
  HostHandle handle_ = 0;
  uint8_t* buffer_ = nullptr;
  size_t held_ = 0;
};

}  // namespace

bool HasPcxExtension(const char* path) {
  if (!path) return false;
  // The search for the dot starts after the last slash, so "with.dots/bad" has no extension. Only
  // the last dot counts: "a.pcx.txt" is not a match.
  const char* name = std::strrchr(path, '/');
  name = name ? name + 1 : path;
  const char* dot = std::strrchr(name, '.');
  return dot && strcasecmp(dot, ".pcx") == 0;
}

// *header is written only when every check passes. The order of the checks decides which message a
// bad file gets: a text file of 'x' bytes fails on its version before its encoding is looked at.
int16_t CheckPcxHeader(const char* path, PcxHeader* header, UINT* error) {
  File file(path, OF_READ);
  if (!file.ok()) return Fail(error, kCannotOpen);
  PcxHeader h;
  if (!file.ReadAt(0, &h, sizeof h)) return Fail(error, kUnknownVersion);
  if (h.version != 0 && (h.version < 2 || h.version > 5)) return Fail(error, kUnknownVersion);
  if (h.encoding != 1) return Fail(error, kNotZSoft);
  const bool layout = (h.planes == 1 && (h.bitsPerPixel == 1 || h.bitsPerPixel == 8)) ||
                      (h.planes == 3 && (h.bitsPerPixel == 8 || h.bitsPerPixel == 1)) ||
                      (h.planes == 4 && h.bitsPerPixel == 1);
  if (!layout) return Fail(error, kHardwareDependent);
  // A size that is not there, or lines too short for the width, would read past the line buffer.
  if (h.xmax < h.xmin || h.ymax < h.ymin) return Fail(error, kImportFailed);
  // The pixel loops index each plane by x up to the width, so this check keeps them inside the
  // line: 16 pixels at 8 bits with 15 bytes a line are refused.
  if (h.bytesPerLine < PlaneBytesNeeded(h)) return Fail(error, kImportFailed);
  *header = h;
  return 1;
}

// The caller owns the returned handle. Success does not clear *error, and kPaletteUnreadable can
// accompany a valid handle, so the caller must zero *error first and test the handle, not the id.
HostHandle ReadPcxFile(const char* path, PcxHeader* header, UINT* error) {
  PcxHeader h;
  if (!CheckPcxHeader(path, &h, error)) return 0;
  *header = h;
  // The header check lets this layout through, but there is no decoding for it here.
  if (h.planes == 3 && h.bitsPerPixel == 1) return Fail(error, kUnknownVersion), 0;
  File file(path, OF_READ);
  if (!file.ok()) return Fail(error, kCannotOpen), 0;
  const int depth = Depth(h);
  // The depths that get here are 1, 4, 8 and 24; 24-bit pictures carry no colour entries.
  const int colours = depth == 1 ? 2 : depth <= 4 ? 16 : depth <= 8 ? 256 : 0;
  bool unreadable = false;
  std::vector<uint8_t> rgb = FilePalette(file, h, colours, &unreadable);
  if (unreadable) *error = kPaletteUnreadable;  // told once the picture is read

  DibInfoHeader info{};
  info.biSize = 40;
  info.biWidth = static_cast<int32_t>(Width(h));
  info.biHeight = static_cast<int32_t>(Height(h));
  info.biPlanes = 1;
  info.biBitCount = static_cast<uint16_t>(depth);
  info.biClrUsed = static_cast<uint32_t>(colours);
  // Dots per inch to dots per metre, with the fraction cut off: 72 * 39.37 = 2834.64 becomes 2834.
  info.biXPelsPerMeter = static_cast<int32_t>(h.horizontalDpi * 39.37);
  info.biYPelsPerMeter = static_cast<int32_t>(h.verticalDpi * 39.37);
  const int64_t stride = BitmapRowStride(info.biWidth, depth);
  // Computed in 64 bits so that a large width and height cannot wrap before the limit is tested.
  const int64_t size = 40 + 4 * int64_t{colours} + stride * info.biHeight;
  if (size > kMaxBitmapBlock) return Fail(error, kCannotCreateBitmap), 0;
  Block picture(size);
  if (!picture.data()) return Fail(error, kCannotCreateBitmap), 0;
  std::memcpy(picture.data(), &info, sizeof info);
  uint8_t* quads = picture.data() + 40;
  if (colours) ToRgbQuads(rgb, colours, quads);
  uint8_t* rows = quads + 4 * colours;
  // Rows the data never reach stay white.
  const uint8_t white = depth == 24 ? 0xFF : depth == 1 ? 0xFF : [&] {
    uint8_t e = LightestEntry(quads, colours);
    return depth == 4 ? static_cast<uint8_t>(e << 4 | e) : e;
  }();
  std::memset(rows, white, static_cast<size_t>(stride * info.biHeight));

  // The reading buffer: 48000 bytes, less when memory is short.
  std::unique_ptr<Block> buffer;
  size_t bufferSize = kReadBlock;
  // Tries 48000, 24000, 12000 and so on down to 750. After a failed last try `buffer` is set but
  // its data is null, hence both tests below.
  for (; bufferSize >= 512; bufferSize /= 2) {
    buffer = std::make_unique<Block>(static_cast<int64_t>(bufferSize));
    if (buffer->data()) break;
  }
  if (!buffer || !buffer->data()) return Fail(error, kNoBuffers), 0;
  // Fetching an 8-bit palette left the position at the end of the file; Reader starts at the
  // current position, so it must go back to the first scan line.
  if (_llseek(file.handle(), sizeof(PcxHeader), 0) != static_cast<LONG>(sizeof(PcxHeader)))
    return Fail(error, kImportFailed), 0;
  Reader in(file, buffer->data(), bufferSize);
  // One line holds all its planes one after another, and runs are decoded across the plane
  // borders.
  const size_t bpl = h.bytesPerLine, lineSize = bpl * h.planes;
  std::vector<uint8_t> line(lineSize);
  for (int64_t y = 0; y < info.biHeight; ++y) {
    HostBusyTick();
    size_t at = 0;
    bool ended = false;
    while (at < lineSize) {
      uint8_t b;
      if (!in.Next(&b)) {
        ended = true;
        break;
      }
      size_t count = 1;
      // The top two bits mark a count in the low six, and the next byte is the value: 0xC5 0x07
      // means five bytes of 7. A count of 0 uses up both bytes and adds nothing.
      if (b >= 0xC0) {
        count = b & 0x3F;
        if (!in.Next(&b)) {
          ended = true;
          break;
        }
      }
      HostBusyTick();
      // A run may not cross into the next line. This test comes before the memset because it is
      // what keeps the write inside `line`: a run of 40 in a 16-byte line is refused.
      if (at + count > lineSize) return Fail(error, kUnknownVersion), 0;
      std::memset(line.data() + at, b, count);
      at += count;
    }
    // A line cut off part way is dropped whole, since a row is filled only from a complete line.
    if (ended) break;  // the rows left stay white
    uint8_t* row = rows + static_cast<size_t>(info.biHeight - 1 - y) * static_cast<size_t>(stride);
    if (h.planes == 1) {
      // File lines and rows may be padded differently. Surplus file bytes are dropped, and row
      // bytes the line does not cover keep the white fill.
      std::memcpy(row, line.data(), std::min<size_t>(bpl, static_cast<size_t>(stride)));
    } else if (h.planes == 3) {
      for (int64_t x = 0; x < info.biWidth; ++x) {
        // The planes come as red, green, blue, while the row wants blue first, so the third plane
        // supplies byte 0 of each pixel.
        row[3 * x] = line[2 * bpl + x];
        row[3 * x + 1] = line[bpl + x];
        row[3 * x + 2] = line[x];
      }
    } else {
      // Four planes of one bit: each pixel's bits from planes 3 to 0, two pixels a byte.
      for (int64_t x = 0; x < info.biWidth; ++x) {
        const size_t byte = static_cast<size_t>(x / 8);
        const int bit = 7 - static_cast<int>(x % 8);
        uint8_t v = 0;
        // Plane 3 ends up as the highest bit. Pixel 5 reads bit 2 of byte 0 in each plane; bits 1,
        // 0, 1, 0 from planes 3 to 0 give v = 10.
        for (int p = 3; p >= 0; --p) v = static_cast<uint8_t>(v << 1 | ((line[p * bpl + byte] >> bit) & 1));
        uint8_t& out = row[x / 2];
        // Even pixels take the high half and odd ones the low half, each keeping the other half.
        // With an odd width the last low half therefore keeps the white fill.
        out = (x & 1) ? static_cast<uint8_t>((out & 0xF0) | v) : static_cast<uint8_t>((out & 0x0F) | v << 4);
      }
    }
  }
  return picture.Release();
}

// `out` needs room for 2n bytes, reached when no two neighbours are equal and all are 0xC0 or
// above. An empty line writes nothing and answers 0.
size_t PcxEncodeLine(const uint8_t* line, size_t n, uint8_t* out) {
  size_t written = 0, i = 0;
  while (i < n) {
    const uint8_t b = line[i];
    size_t run = 1;
    while (i + run < n && run < 63 && line[i + run] == b) ++run;
    // A lone byte from 0xC0 up must still be written as a run of one, or the reader would take it
    // for a count.
    if (run == 1 && b < 0xC0) {
      out[written++] = b;
    } else {
      out[written++] = static_cast<uint8_t>(0xC0 + run);
      out[written++] = b;
    }
    i += run;
  }
  return written;
}

// `palette` must hold 2 entries at 1 bit and 256 at 8 bits, as that many are read unchecked; at 24
// bits it is not touched.
int16_t WritePcxFile(const DibInfoHeader* info, const uint8_t* palette, const uint8_t* rows, uint32_t rowStride,
                     int16_t dpi, const char* path, UINT* error) {
  File file(path, OF_CREATE | OF_READWRITE);
  if (!file.ok()) return Fail(error, kCannotOpen);
  if (!info || !rows) return Fail(error, kCannotCreateBitmap);
  // The display context serves only to put the screen's size into the header.
  HDC display = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  if (!display) return Fail(error, kNoDisplayDc);
  const int bits = info->biBitCount;
  const int32_t width = info->biWidth, height = info->biHeight;
  PcxHeader h{};
  h.manufacturer = 10;
  h.version = 5;
  h.encoding = 1;
  h.bitsPerPixel = static_cast<uint8_t>(bits == 24 ? 8 : bits);
  h.xmax = static_cast<int16_t>(width - 1);
  h.ymax = static_cast<int16_t>(height - 1);
  h.horizontalDpi = h.verticalDpi = dpi;
  if (bits == 1) {
    for (int i = 0; i < 2; ++i) {
      h.palette[3 * i] = palette[4 * i + 2];
      h.palette[3 * i + 1] = palette[4 * i + 1];
      h.palette[3 * i + 2] = palette[4 * i];
    }
  }
  h.planes = bits == 24 ? 3 : 1;
  // At 24 bits the plane length is rounded up to even, 9 pixels giving 10 bytes. At 1 and 8 bits
  // the row is written with its padding: 10 pixels at 8 bits with a 12-byte stride give 12.
  h.bytesPerLine = static_cast<uint16_t>(bits == 24 ? width + (width & 1) : static_cast<int32_t>(rowStride));
  h.paletteInfo = 1;
  h.screenWidth = static_cast<uint16_t>(GetDeviceCaps(display, HORZRES));
  h.screenHeight = static_cast<uint16_t>(GetDeviceCaps(display, VERTRES));
  DeleteDC(display);

  Writer out(file.handle());
  bool ok = out.Put(reinterpret_cast<const uint8_t*>(&h), sizeof h) && out.Flush(false);
  const size_t lineSize = size_t{h.bytesPerLine} * h.planes;
  // The coded buffer covers the encoder's worst case of two bytes for each byte of the line.
  std::vector<uint8_t> line(lineSize, 0), coded(2 * lineSize + 2);
  // Rows lie bottom-up in memory, so counting down writes the top line first.
  for (int32_t y = height - 1; ok && y >= 0; --y) {
    const uint8_t* row = rows + static_cast<size_t>(y) * rowStride;
    if (bits == 24) {
      // Red, green and blue planes; an odd width leaves each plane's pad byte 0.
      for (int32_t x = 0; x < width; ++x) {
        line[x] = row[3 * x + 2];
        line[h.bytesPerLine + x] = row[3 * x + 1];
        line[2 * h.bytesPerLine + x] = row[3 * x];
      }
    } else {
      std::memcpy(line.data(), row, lineSize);
    }
    // All planes are encoded in one call, so a run may pass from one plane into the next, as the
    // reader expects; no run passes from one line into the next.
    ok = out.Put(coded.data(), PcxEncodeLine(line.data(), lineSize, coded.data()));
  }
  // The trailer must be the last thing written, because FilePalette looks for it 769 bytes before
  // the end of the file.
  if (ok && bits == 8) {
    uint8_t trailer[kPaletteTrailer];
    trailer[0] = 12;
    for (int i = 0; i < 256; ++i) {
      trailer[1 + 3 * i] = palette[4 * i + 2];
      trailer[2 + 3 * i] = palette[4 * i + 1];
      trailer[3 + 3 * i] = palette[4 * i];
    }
    ok = out.Put(trailer, sizeof trailer);
  }
  // Flush stands first so that it runs, and frees the buffer, even after an earlier failure; `&&
  // ok` keeps that failure in the result.
  ok = out.Flush(true) && ok;
  return ok ? 1 : Fail(error, kExportFailed);
}

}  // namespace pcxport
