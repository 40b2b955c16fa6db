// The recording device context of CreateMetaFile: every drawing call made on it becomes a
// metafile record in the DC's buffer, and CloseMetaFile ends the buffer with the end record and
// hands it over as a metafile in memory (a disk metafile is also written to its file).
//
// Pens, brushes and fonts are written when they are first selected: the create record takes the
// lowest free entry of the metafile's object table, the select names that entry, and deleting
// the object later frees the entry with a DELETEOBJECT record, as a player's table does. The
// header's object count is the largest table the records need, and its largest record is the
// longest one written.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include "gdi_objects.h"
#include "windows.h"

namespace dxwin::detail {

struct MetaRecorder {
  std::vector<uint16_t> words;  // the records so far (the header is made on close)
  std::vector<HGDIOBJ> table;   // the object table: 0 for a free entry
  size_t maxRecord = 0;         // in words
  std::string path;             // empty for a metafile in memory
  bool failed = false;          // a record could not be kept: the metafile is not made
};

namespace {

std::map<HDC, MetaRecorder*>& Recorders() {
  static auto& m = *new std::map<HDC, MetaRecorder*>;  // never destroyed (see dc.cpp)
  return m;
}

// The largest metafile the 32-bit size words can describe is far beyond what a drawing makes;
// a buffer past this many words is treated as a failed allocation.
constexpr size_t kMaxWords = size_t{1} << 28;

void Append(MetaRecorder& m, uint16_t function, const std::vector<uint16_t>& params) {
  if (m.failed) return;
  const size_t size = params.size() + 3;
  if (m.words.size() + size > kMaxWords) {
    m.failed = true;
    return;
  }
  try {
    m.words.push_back(static_cast<uint16_t>(size & 0xFFFF));
    m.words.push_back(static_cast<uint16_t>(size >> 16));
    m.words.push_back(function);
    m.words.insert(m.words.end(), params.begin(), params.end());
  } catch (const std::bad_alloc&) {
    m.failed = true;
    return;
  }
  m.maxRecord = std::max(m.maxRecord, size);
}

uint16_t W(int v) { return static_cast<uint16_t>(static_cast<int16_t>(v)); }
void PushColor(std::vector<uint16_t>& p, COLORREF c) {
  p.push_back(static_cast<uint16_t>(c & 0xFFFF));
  p.push_back(static_cast<uint16_t>(c >> 16));
}
void PushBytes(std::vector<uint16_t>& p, const void* bytes, size_t n) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < n; i += 2) p.push_back(static_cast<uint16_t>(b[i] | (i + 1 < n ? b[i + 1] << 8 : 0)));
}

// A pattern brush as a DIB pattern brush: its 8 x 8 pixels as a 24-bit bottom-up DIB.
std::vector<uint16_t> PatternBrushParams(const GdiObj& o) {
  std::vector<uint16_t> p{BS_DIBPATTERN, DIB_RGB_COLORS};
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = 8;
  h.biHeight = 8;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biSizeImage = 8 * 24;
  PushBytes(p, &h, sizeof h);
  std::vector<uint8_t> rows;
  for (int y = 7; y >= 0; --y)
    for (int x = 0; x < 8; ++x) {
      const uint32_t px = o.pattern.px.size() == 64 ? o.pattern.px[size_t(y * 8 + x)] : 0xFFFFFF;
      rows.push_back(px & 0xFF);
      rows.push_back((px >> 8) & 0xFF);
      rows.push_back((px >> 16) & 0xFF);
    }
  PushBytes(p, rows.data(), rows.size());
  return p;
}

// The create record of a pen, brush or font; false for any other object.
bool CreateRecord(MetaRecorder& m, HGDIOBJ object) {
  GdiObj* o = AnyObj(object);
  if (!o) return false;
  std::vector<uint16_t> p;
  switch (o->kind) {
    case HKind::Pen:
      p = {o->pen.lopnStyle, W(o->pen.lopnWidth.x), W(o->pen.lopnWidth.y)};
      PushColor(p, o->pen.lopnColor);
      Append(m, META_CREATEPENINDIRECT, p);
      return true;
    case HKind::Brush:
      if (o->brush.lbStyle == BS_PATTERN) {
        Append(m, META_DIBCREATEPATTERNBRUSH, PatternBrushParams(*o));
        return true;
      }
      p = {W(o->brush.lbStyle)};
      PushColor(p, o->brush.lbColor);
      p.push_back(W(o->brush.lbHatch));
      Append(m, META_CREATEBRUSHINDIRECT, p);
      return true;
    case HKind::Font: {
      LOGFONT lf = o->font;
      if (o->emHeight > 0 && lf.lfHeight == 0) lf.lfHeight = W(-static_cast<int>(o->emHeight + 0.5));
      lf.lfFaceName[LF_FACESIZE - 1] = 0;
      PushBytes(p, &lf, sizeof lf);
      Append(m, META_CREATEFONTINDIRECT, p);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

MetaRecorder* Recorder(Dc* d) {
  if (!d || d->kind != DcKind::Metafile) return nullptr;
  auto it = Recorders().find(d->handle);
  return it == Recorders().end() ? nullptr : it->second;
}

void MetaRecord(Dc* d, uint16_t function, std::initializer_list<int> params) {
  MetaRecorder* m = Recorder(d);
  if (!m) return;
  std::vector<uint16_t> p;
  for (int v : params) p.push_back(W(v));
  Append(*m, function, p);
}

void MetaColorRecord(Dc* d, uint16_t function, COLORREF color) {
  MetaRecorder* m = Recorder(d);
  if (!m) return;
  std::vector<uint16_t> p;
  PushColor(p, color);
  Append(*m, function, p);
}

// A count a record's 16-bit word cannot hold: the metafile is not made rather than written
// with a wrong count.
static bool Countable(MetaRecorder& m, int64_t count) {
  if (count <= 0x7FFF) return true;
  m.failed = true;
  return false;
}

void MetaPoints(Dc* d, uint16_t function, const POINT* points, int count) {
  MetaRecorder* m = Recorder(d);
  if (!m || count < 0 || !Countable(*m, count)) return;
  std::vector<uint16_t> p{W(count)};
  for (int i = 0; i < count; ++i) {
    p.push_back(W(points[i].x));
    p.push_back(W(points[i].y));
  }
  Append(*m, function, p);
}

void MetaPolyPolygon(Dc* d, const POINT* points, const int* counts, int polygons) {
  MetaRecorder* m = Recorder(d);
  if (!m || polygons < 0 || !Countable(*m, polygons)) return;
  std::vector<uint16_t> p{W(polygons)};
  size_t total = 0;
  for (int k = 0; k < polygons; ++k) {
    if (counts[k] < 0 || !Countable(*m, counts[k])) return;
    p.push_back(W(counts[k]));
    total += size_t(counts[k]);
  }
  for (size_t i = 0; i < total; ++i) {
    p.push_back(W(points[i].x));
    p.push_back(W(points[i].y));
  }
  Append(*m, META_POLYPOLYGON, p);
}

void MetaTextOut(Dc* d, int x, int y, const char* text, int count) {
  MetaRecorder* m = Recorder(d);
  if (!m || count < 0 || !Countable(*m, count)) return;
  std::vector<uint16_t> p{W(count)};
  PushBytes(p, text, size_t(count));
  p.push_back(W(y));
  p.push_back(W(x));
  Append(*m, META_TEXTOUT, p);
}

void MetaExtTextOut(Dc* d, int x, int y, UINT options, const RECT* rect, const char* text, int count,
                    const int* dx) {
  MetaRecorder* m = Recorder(d);
  if (!m || count < 0) return;
  std::vector<uint16_t> p{W(y), W(x), W(count), static_cast<uint16_t>(rect ? options : 0)};
  if (rect) p.insert(p.end(), {W(rect->left), W(rect->top), W(rect->right), W(rect->bottom)});
  PushBytes(p, text, size_t(count));
  if (dx)
    for (int i = 0; i < count; ++i) p.push_back(W(dx[i]));
  Append(*m, META_EXTTEXTOUT, p);
}

void MetaStretchDib(Dc* d, int x, int y, int width, int height, int sx, int sy, int sw, int sh,
                    const BITMAPINFO* info, size_t infoSize, const void* bits, size_t bitsSize, UINT usage, DWORD rop) {
  MetaRecorder* m = Recorder(d);
  if (!m) return;
  std::vector<uint16_t> p;
  PushColor(p, rop);
  p.insert(p.end(), {W(int(usage)), W(sh), W(sw), W(sy), W(sx), W(height), W(width), W(y), W(x)});
  std::vector<uint8_t> dib(infoSize + bitsSize);
  std::memcpy(dib.data(), info, infoSize);
  if (bitsSize) std::memcpy(dib.data() + infoSize, bits, bitsSize);
  PushBytes(p, dib.data(), dib.size());
  Append(*m, META_STRETCHDIB, p);
}

void MetaSelectObject(Dc* d, HGDIOBJ object) {
  MetaRecorder* m = Recorder(d);
  if (!m) return;
  auto it = std::find(m->table.begin(), m->table.end(), object);
  if (it == m->table.end()) {
    auto free = std::find(m->table.begin(), m->table.end(), HGDIOBJ(0));
    if (!CreateRecord(*m, object)) return;
    if (free == m->table.end()) {
      m->table.push_back(object);
      it = m->table.end() - 1;
    } else {
      *free = object;
      it = free;
    }
  }
  Append(*m, META_SELECTOBJECT, {W(int(it - m->table.begin()))});
}

void MetaForgetObject(HGDIOBJ object) {
  for (auto& [dc, m] : Recorders()) {
    auto it = std::find(m->table.begin(), m->table.end(), object);
    if (it == m->table.end()) continue;
    Append(*m, META_DELETEOBJECT, {W(int(it - m->table.begin()))});
    *it = 0;
  }
}

void ForgetRecorder(HDC dc) {
  auto it = Recorders().find(dc);
  if (it == Recorders().end()) return;
  delete it->second;
  Recorders().erase(it);
}

HDC NewMetafileDc(const char* path) {
  HDC dc = NewDcOfKind(DcKind::Metafile);
  if (!dc) return 0;
  auto* m = new MetaRecorder;
  if (path) m->path = path;
  Recorders()[dc] = m;
  return dc;
}

}  // namespace dxwin::detail

using namespace dxwin::detail;

extern "C" {

HDC CreateMetaFile(LPCSTR path) { return NewMetafileDc(path); }

HMETAFILE CloseMetaFile(HDC dc) {
  Dc* d = GetDc(dc);
  MetaRecorder* m = Recorder(d);
  if (!m) return 0;
  Append(*m, 0, {});  // the end record
  HMETAFILE result = 0;
  const size_t words = m->words.size() + sizeof(METAHEADER) / 2;
  HGLOBAL bits = m->failed ? 0 : GlobalAlloc(GMEM_MOVEABLE, words * 2);
  if (bits) {
    METAHEADER h{};
    h.mtType = m->path.empty() ? 1 : 2;
    h.mtHeaderSize = sizeof(METAHEADER) / 2;
    h.mtVersion = 0x0300;
    h.mtSize = static_cast<DWORD>(words);
    h.mtNoObjects = static_cast<WORD>(std::min<size_t>(m->table.size(), 0xFFFF));
    h.mtMaxRecord = static_cast<DWORD>(m->maxRecord);
    h.mtNoParameters = 0;
    auto* out = static_cast<uint8_t*>(GlobalLock(bits));
    std::memcpy(out, &h, sizeof h);
    for (size_t i = 0; i < m->words.size(); ++i) {
      out[sizeof h + 2 * i] = static_cast<uint8_t>(m->words[i] & 0xFF);
      out[sizeof h + 2 * i + 1] = static_cast<uint8_t>(m->words[i] >> 8);
    }
    bool written = true;
    if (!m->path.empty()) {
      std::ofstream file(m->path, std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(words * 2));
      written = static_cast<bool>(file);
    }
    GlobalUnlock(bits);
    result = written ? SetMetaFileBits(bits) : 0;
    if (!result) GlobalFree(bits);
  }
  DeleteDC(dc);
  return result;
}

}  // extern "C"
