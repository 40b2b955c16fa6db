// Device-independent bitmaps: reading them into surfaces, writing surfaces out as DIBs, and the
// DIB drawing calls. Uncompressed 1, 4, 8, 16 (5-5-5), 24 and 32 bits per pixel; both the
// 40-byte header and the older 12-byte core header; rows bottom-up, or top-down for a negative
// height.
#include <algorithm>
#include <cstring>

#include "gdi_objects.h"

namespace dxwin::detail {
namespace {

// Converts between packed DIB memory and Surface pixels, which are held here as 0xRRGGBB values
// with the top row first. ReadInfo is the gate for reading: it validates a header into a DibInfo,
// and the size helpers and DecodeDib go on only when it succeeds. CreateDIBitmap, StretchDIBits
// and SetDIBitsToDevice reach DecodeDib through DecodeFromInfo, while SetDIBits calls it directly
// on an edited copy of the header. GetDIBits goes the other way and packs rows with its own colour
// tables. The drawing calls then hand the decoded Surface to BlitSurface, or the original bytes to
// a metafile record.
constexpr long long kMaxDibPixels = 16384LL * 16384LL;

// Must start from its defaults: ReadInfo sets topDown only for a negative height, and a core
// header leaves compression at BI_RGB. After a successful read, height is positive and the
// direction lives in topDown alone.
struct DibInfo {
  long width = 0, height = 0;
  bool topDown = false;
  int bpp = 0;
  size_t colors = 0;
  size_t headerSize = 0;  // header plus colour table
  bool core = false;
  DWORD compression = BI_RGB;
};

// Checks lengths before each read and copies fields out with memcpy, so p needs no alignment. On
// failure info may be half filled, and error, which may be null, gets the reason.
bool ReadInfo(const BYTE* p, size_t size, UINT usage, DibInfo* info, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (size < 12) return fail("DIB header truncated");
  DWORD hs;
  std::memcpy(&hs, p, 4);
  if (hs == 12) {
    WORD w, h, planes, bpp;
    std::memcpy(&w, p + 4, 2);
    std::memcpy(&h, p + 6, 2);
    std::memcpy(&planes, p + 8, 2);
    std::memcpy(&bpp, p + 10, 2);
    info->core = true;
    info->width = w;
    info->height = h;
    info->bpp = bpp;
  } else if (hs >= 40 && hs <= 256) {
    if (size < hs) return fail("DIB header truncated");
    BITMAPINFOHEADER h;
    std::memcpy(&h, p, sizeof h);
    info->width = h.biWidth;
    info->height = h.biHeight;
    info->bpp = h.biBitCount;
    info->compression = h.biCompression;
    info->colors = h.biClrUsed;
  } else {
    return fail("unknown DIB header size");
  }
  if (info->compression != BI_RGB) return fail("compressed DIBs are not supported");
  if (info->height < 0) {
    info->topDown = true;
    info->height = -info->height;
  }
  if (info->width <= 0 || info->height <= 0 || info->width > 32767 || info->height > 32767)
    return fail("DIB size out of range");
  // Widened before multiplying, because long is 32 bits on Windows. Both sides may reach 32767,
  // but their product is held to 16384 x 16384.
  if ((long long)info->width * info->height > kMaxDibPixels) return fail("DIB too large");
  switch (info->bpp) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return fail("unsupported DIB bit count");
  }
  size_t maxColors = info->bpp <= 8 ? (size_t(1) << info->bpp) : 0;
  // A count of zero means the full table for the depth, such as 16 entries at 4 bits. A core
  // header has no count field, so its table is taken as full.
  if (info->colors == 0 || info->core) info->colors = maxColors;
  if (info->bpp <= 8 && info->colors > maxColors) return fail("DIB colour count out of range");
  // Deeper pixels carry their own colour, but a long header may still declare table entries. They
  // count towards headerSize, up to 256 of them.
  if (info->bpp > 8) info->colors = info->core ? 0 : std::min<size_t>(info->colors, 256);
  // Palette indices take 2 bytes, core entries 3 and RGBQUADs 4. A 40-byte header at 4 bits with a
  // full table comes to 40 + 16 * 4 = 104 bytes, or 72 with palette indices.
  size_t entry = usage == DIB_PAL_COLORS ? 2 : (info->core ? 3 : 4);
  info->headerSize = hs + info->colors * entry;
  if (info->headerSize > size) return fail("DIB colour table truncated");
  return true;
}

// Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits need 120 bits, and (120 + 31) / 32
// * 4 gives 16 bytes, one of them padding.
size_t Stride(long width, int bpp) { return size_t((width * bpp + 31) / 32 * 4); }

}  // namespace

// Bytes of pixel rows the header calls for, or 0 if ReadInfo rejects it. The header is copied in
// front of zeroes with room for 256 four-byte entries, so that ReadInfo can run without the
// caller's real colour table.
size_t DibBitsSize(const BITMAPINFOHEADER& h) {
  DibInfo info;
  size_t size = h.biSize == 12 ? 12 : std::max<size_t>(h.biSize, 40);
  std::vector<BYTE> tmp(size + 256 * 4, 0);
  std::memcpy(tmp.data(), &h, std::min(sizeof h, size_t(h.biSize == 12 ? 12 : sizeof h)));
  if (!ReadInfo(tmp.data(), tmp.size(), DIB_RGB_COLORS, &info, nullptr)) return 0;
  return Stride(info.width, info.bpp) * size_t(info.height);
}

size_t DibHeaderSize(const BITMAPINFOHEADER& h, UINT usage) {
  DibInfo info;
  std::vector<BYTE> tmp(sizeof h + 256 * 4, 0);
  std::memcpy(tmp.data(), &h, sizeof h);
  if (!ReadInfo(tmp.data(), tmp.size(), usage, &info, nullptr)) return 0;
  return info.headerSize;
}

// Takes the header with its colour table and the pixel rows as separate blocks. Every check comes
// before the first write to out, so a refused DIB leaves the surface as it was.
bool DecodeDib(const void* header, size_t headerSize, const void* bits, size_t bitsSize,
               UINT usage, Surface* out, std::string* error) {
  const BYTE* p = static_cast<const BYTE*>(header);
  if (!p) {
    if (error) *error = "no DIB header";
    return false;
  }
  DibInfo info;
  if (!ReadInfo(p, headerSize, usage, &info, error)) return false;
  size_t stride = Stride(info.width, info.bpp);
  if (!bits || bitsSize < stride * size_t(info.height)) {
    if (error) *error = "DIB bits truncated";
    return false;
  }
  std::vector<uint32_t> pal(info.colors, 0);
  DWORD hs;
  std::memcpy(&hs, p, 4);
  // The table follows the header's own stated size, which may be more than 40 bytes.
  const BYTE* table = p + hs;
  for (size_t i = 0; i < info.colors; ++i) {
    if (usage == DIB_PAL_COLORS) {
      // Indices into the palette: the default palette's first 16 entries, grey beyond.
      WORD idx;
      std::memcpy(&idx, table + i * 2, 2);
      static const uint32_t kVga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                        0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                        0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
      pal[i] = idx < 16 ? kVga[idx] : 0x808080;
      continue;
    }
    // Entries are stored blue, green, red: the bytes 00 80 FF become 0xFF8000.
    const BYTE* q = table + i * (info.core ? 3 : 4);
    pal[i] = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
  }
  out->Resize(int(info.width), int(info.height), 0);
  // One bit per pixel is not enough to be mono: the two colours must be black and white, in either
  // order. A red and white DIB stays a colour surface.
  out->mono = info.bpp == 1 && info.colors == 2 &&
              ((pal[0] == 0 && pal[1] == 0xFFFFFF) || (pal[0] == 0xFFFFFF && pal[1] == 0));
  const BYTE* b = static_cast<const BYTE*>(bits);
  for (long row = 0; row < info.height; ++row) {
    const BYTE* line = b + size_t(row) * stride;
    // Bottom-up DIBs store the bottom row first, so with a height of 10 stored row 0 lands at y 9.
    long y = info.topDown ? row : info.height - 1 - row;
    uint32_t* dst = &out->px[size_t(y) * size_t(info.width)];
    for (long x = 0; x < info.width; ++x) {
      uint32_t v = 0;
      switch (info.bpp) {
        case 1: case 4: case 8: {
          size_t bit = size_t(x) * size_t(info.bpp);
          // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 3 starts at bit
          // 12: byte 1, shifted by 8 - 4 - 4 = 0, which is its low half.
          unsigned idx = (line[bit / 8] >> (8 - info.bpp - bit % 8)) & ((1u << info.bpp) - 1);
          // The table may be shorter than the depth allows; an index past its end gives black.
          v = idx < pal.size() ? pal[idx] : 0;
          break;
        }
        case 16: {
          unsigned w = line[x * 2] | (line[x * 2 + 1] << 8);
          unsigned r = (w >> 10) & 31, g = (w >> 5) & 31, bl = w & 31;
          // Repeating the top bits in the low ones stretches 0..31 over the full 0..255: 31
          // becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. A plain shift would stop white at
          // 248.
          v = ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (bl << 3 | bl >> 2);
          break;
        }
        case 24: {
          const BYTE* q = line + x * 3;
          v = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
          break;
        }
        default: {
          // Only 32 bits reaches this case, since ReadInfo refused other depths. The fourth byte
          // is ignored.
          const BYTE* q = line + x * 4;
          v = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
          break;
        }
      }
      dst[x] = v;
    }
  }
  return true;
}

namespace {

// Bytes the caller's header block holds: the header and its colour table as it describes them.
size_t HeaderBytes(const BITMAPINFO* info, UINT usage) {
  if (!info) return 0;
  // An upper bound, not a measurement: room for the largest core table. ReadInfo works out the
  // real table from the depth, and DecodeDib reads only that much.
  if (info->bmiHeader.biSize == 12) return 12 + 256 * 3;
  size_t n = DibHeaderSize(info->bmiHeader, usage);
  return n;
}

// The drawing calls receive no buffer lengths, so sizes are derived from the header. The caller
// must supply the whole colour table and all rows the header describes.
bool DecodeFromInfo(const BITMAPINFO* info, const void* bits, UINT usage, Surface* out) {
  if (!info || !bits) return false;
  size_t hs = HeaderBytes(info, usage);
  if (hs == 0) return false;
  size_t bs = info->bmiHeader.biSize == 12 ? size_t(-1) / 2 : DibBitsSize(info->bmiHeader);
  if (bs == 0) return false;
  return DecodeDib(info, hs, bits, bs, usage, out, nullptr);
}

}  // namespace
}  // namespace dxwin::detail

using namespace dxwin;
using namespace dxwin::detail;

extern "C" {

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
  if (!header) return 0;
  long w = header->biWidth, h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  // The bitmap is compatible with the screen, so it has colour whatever the DIB's depth.
  HBITMAP bmp = NewBitmap(int(w), int(h), false, __builtin_return_address(0));
  if (!bmp) return 0;
  if (init & CBM_INIT) {
    Surface s;
    if (!DecodeFromInfo(info, bits, usage, &s)) {
      // The handle has not been returned yet, so it must be released here or it would leak.
      DeleteGdiObject(bmp);
      return 0;
    }
    GdiObj* o = Obj(bmp, HKind::Bitmap);
    // The move replaces the whole surface, its mono flag included. Without restoring the flag, a
    // black and white DIB would turn this colour bitmap into a mono one.
    bool wasMono = o->bitmap.mono;
    o->bitmap = std::move(s);
    o->bitmap.mono = wasMono;
  }
  return bmp;
}

int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage) {
  GdiObj* o = Obj(bitmap, HKind::Bitmap);
  if (!o || !info || !bits || lines == 0) return 0;
  BITMAPINFOHEADER h = info->bmiHeader;
  // The band code below rewrites biHeight in place, which needs the long header's layout.
  if (h.biSize == 12) return 0;
  bool topDown = h.biHeight < 0;
  long fullH = topDown ? -h.biHeight : h.biHeight;
  if (start >= UINT(fullH)) return 0;
  // Cannot wrap, since start is below fullH. With 100 rows, start 90 and 20 lines asked for, 10
  // remain.
  lines = std::min<UINT>(lines, UINT(fullH) - start);
  // Decode the band of scan lines as a DIB of its own height.
  std::vector<BYTE> head(HeaderBytes(info, usage));
  if (head.empty()) return 0;
  std::memcpy(head.data(), info, head.size());
  BITMAPINFOHEADER* hh = reinterpret_cast<BITMAPINFOHEADER*>(head.data());
  hh->biHeight = topDown ? -long(lines) : long(lines);
  Surface band;
  if (!DecodeDib(head.data(), head.size(), bits, DibBitsSize(*hh), usage, &band, nullptr)) return 0;
  Surface& s = o->bitmap;
  for (UINT r = 0; r < lines; ++r) {
    // Scan line numbers count from the bottom for bottom-up DIBs.
    long dibRow = long(start + r);
    // For a bottom-up DIB of 100 rows with start 90 and 10 lines, r = 0 gives y = 9 and by = 9:
    // the band's lowest row goes to the lowest of the ten.
    long y = topDown ? dibRow : fullH - 1 - dibRow;
    long by = topDown ? long(r) : long(lines) - 1 - long(r);
    // Rows outside the bitmap are skipped but still counted in the return value.
    if (y < 0 || y >= s.height) continue;
    for (int x = 0; x < std::min(s.width, band.width); ++x) {
      uint32_t v = band.px[size_t(by) * size_t(band.width) + size_t(x)];
      // A mono surface must hold only black and white, so colours are split at half brightness:
      // 0x808080 sums to 384 and turns white, 0x7F7F7F sums to 381 and turns black.
      s.px[size_t(y) * size_t(s.width) + size_t(x)] =
          s.mono ? ((((v >> 16) & 255) + ((v >> 8) & 255) + (v & 255)) >= 384 ? 0xFFFFFF : 0) : v;
    }
  }
  return int(lines);
}

int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
  GdiObj* o = Obj(bitmap, HKind::Bitmap);
  if (!o || !info) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < 40) return 0;
  const Surface& s = o->bitmap;
  // A zero bit count asks for a depth to be chosen, and the caller reads the choice back from the
  // header.
  if (h.biBitCount == 0) h.biBitCount = WORD(s.mono ? 1 : 24);
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return 0;
  bool topDown = h.biHeight < 0;
  h.biWidth = s.width;
  // The caller's size is overwritten with the bitmap's; only the sign of the height is kept, as
  // the request for row order.
  h.biHeight = topDown ? -s.height : s.height;
  h.biPlanes = 1;
  h.biCompression = BI_RGB;
  size_t stride = size_t((s.width * bpp + 31) / 32 * 4);
  h.biSizeImage = DWORD(stride * size_t(s.height));
  // Colour tables: black and white; the 16 standard colours; a 6 x 6 x 6 cube and greys.
  std::vector<uint32_t> pal;
  if (bpp == 1) {
    pal = {0x000000, 0xFFFFFF};
  } else if (bpp == 4) {
    pal = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
           0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  } else if (bpp == 8) {
    // Six levels in steps of 51 give 216 colours, and the 40 greys after them fill the table to
    // 256.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) pal.push_back(uint32_t(r * 51) << 16 | uint32_t(g * 51) << 8 | uint32_t(b * 51));
    for (int i = 0; i < 40; ++i) pal.push_back(uint32_t(i * 255 / 39) * 0x010101);
  }
  h.biClrUsed = 0;
  if (usage == DIB_RGB_COLORS) {
    for (size_t i = 0; i < pal.size(); ++i) {
      // info must have room for the full table behind its header: 2, 16 or 256 entries. This
      // happens even when bits is null.
      info->bmiColors[i] = RGBQUAD{BYTE(pal[i]), BYTE(pal[i] >> 8), BYTE(pal[i] >> 16), 0};
    }
  }
  // With no buffer the call is a query, answered once the header and table are filled in.
  if (!bits) return int(s.height);
  if (start >= UINT(s.height)) return 0;
  lines = std::min<UINT>(lines, UINT(s.height) - start);
  BYTE* out = static_cast<BYTE*>(bits);
  // Linear search by squared RGB distance. Ties keep the lower index, so at 8 bits white is 215
  // from the cube, not 255 from the greys.
  auto nearest = [&](uint32_t v) {
    unsigned best = 0;
    long bestD = -1;
    for (unsigned i = 0; i < pal.size(); ++i) {
      long dr = long((pal[i] >> 16) & 255) - long((v >> 16) & 255);
      long dg = long((pal[i] >> 8) & 255) - long((v >> 8) & 255);
      long db = long(pal[i] & 255) - long(v & 255);
      long dd = dr * dr + dg * dg + db * db;
      if (bestD < 0 || dd < bestD) {
        bestD = dd;
        best = i;
      }
    }
    return best;
  };
  for (UINT r = 0; r < lines; ++r) {
    long dibRow = long(start + r);
    long y = topDown ? dibRow : s.height - 1 - dibRow;
    BYTE* line = out + size_t(r) * stride;
    // Indices are OR-ed in below, so the row must start at zero. This also clears the padding and
    // the fourth byte of 32-bit pixels.
    std::memset(line, 0, stride);
    for (int x = 0; x < s.width; ++x) {
      uint32_t v = s.px[size_t(y) * size_t(s.width) + size_t(x)];
      if (bpp >= 24) {
        BYTE* q = line + x * (bpp / 8);
        q[0] = BYTE(v);
        q[1] = BYTE(v >> 8);
        q[2] = BYTE(v >> 16);
        continue;
      }
      // At 1 bit any colour other than pure black becomes white, unlike the brightness split in
      // SetDIBits.
      unsigned idx = bpp == 1 ? (v ? 1u : 0u) : nearest(v);
      size_t bit = size_t(x) * size_t(bpp);
      line[bit / 8] |= BYTE(idx << (8 - bpp - bit % 8));
    }
  }
  return int(lines);
}

int StretchDIBits(HDC hdc, int x, int y, int width, int height, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  Dc* d = GetDc(hdc);
  if (!d) return 0;
  // Recorded before decoding, so a call whose DIB is refused still appears in the record.
  Rec(d, "StretchDIBits", {x, y, width, height, sx, sy, sw, sh, usage, int64_t(rop)});
  Surface s;
  if (!DecodeFromInfo(info, bits, usage, &s)) return 0;
  if (d->kind == DcKind::Metafile) {
    // The DIB as it was given (its header, colour table and rows), as the record holds it.
    MetaStretchDib(d, x, y, width, height, sx, sy, sw, sh, info, DibHeaderSize(info->bmiHeader, usage), bits,
                   DibBitsSize(info->bmiHeader), usage, rop);
    return sh;
  }
  // The source rectangle of a bottom-up DIB counts its y from the bottom row.
  int top = info->bmiHeader.biHeight < 0 ? sy : s.height - sy - sh;
  if (!BlitSurface(hdc, x, y, width, height, &s, sx, top, sw, sh, rop, 0xFFFFFF)) return 0;
  return sh;
}

int SetDIBitsToDevice(HDC hdc, int x, int y, int width, int height, int sx, int sy, UINT start,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  Dc* d = GetDc(hdc);
  if (!d || !info) return 0;
  Rec(d, "SetDIBitsToDevice", {x, y, width, height, sx, sy, start, lines, usage});
  // Only the whole image at once: the band form is the same call with start 0.
  if (start != 0) return 0;
  BITMAPINFOHEADER h = info->bmiHeader;
  long fullH = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // The bits must cover the full height, because DecodeFromInfo reads as many rows as the header
  // states.
  if (lines < UINT(fullH)) return 0;
  Surface s;
  if (!DecodeFromInfo(info, bits, usage, &s)) return 0;
  // There is no scaling, so height serves as the source height too in this flip.
  int top = h.biHeight < 0 ? sy : s.height - sy - height;
  if (!BlitSurface(hdc, x, y, width, height, &s, sx, top, width, height, SRCCOPY, 0xFFFFFF))
    return 0;
  return int(lines);
}

}  // extern "C"
