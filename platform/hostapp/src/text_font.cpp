// The host's fonts: its font table, the one place that makes the GDI font of a run, and the
// metrics layout measures with.
//
// A run's font is made at an exact em (dxwin::CreateExactFont): a LOGFONT holds whole pixels, so
// a font made for a zoomed view would round its size with the zoom, and glyph outlines taken from
// it would change size from one zoom to the next. The horizontal and vertical scales make the em
// wider or taller. No size is capped here; the Windows layer rasterises up to its own limit and
// scales outlines from the font's design units at any size.
//
// Metrics are linear in the size: each face and style is measured once at a reference em and the
// values are scaled, so every size lays out (up to the largest the records hold) and a size
// measures the same whatever the view.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "dxwin/fonts.h"
#include "text_model.h"
#include "windows.h"

namespace hostapp::text {
namespace {

// The em the faces are measured at, in pixels: widths keep eleven bits of fraction of the em.
constexpr int kReferenceEm = 2048;

// The host's font table. Entry 0 is the system font, which the type dialog does not list.
constexpr const char* kFaces[] = {"System", "Arial", "Courier New", "Times New Roman"};
constexpr int kFaceCount = sizeof kFaces / sizeof kFaces[0];

// A face measured at the reference em: widths, ascent and descent in pixels of that em.
struct Reference {
  bool measured = false;
  int ascent = 0, descent = 0;
  std::array<int, 256> widths{};
};

struct MetricsCache {
  HDC dc = 0;
  std::map<std::pair<int, int>, Reference> faces;                 // (font, bold | italic << 1)
  std::map<std::tuple<int, int, int>, FontMetrics> sizes;         // (font, size, bold | italic << 1)
};
MetricsCache& Cache() {
  static MetricsCache& cache = *new MetricsCache;  // outlives a host that ends at exit
  return cache;
}

const Reference& Measure(int16_t font, int styleKey) {
  MetricsCache& cache = Cache();
  auto key = std::make_pair(static_cast<int>(font), styleKey);
  auto it = cache.faces.find(key);
  if (it != cache.faces.end()) return it->second;
  Reference r;
  if (!cache.dc) cache.dc = CreateCompatibleDC(0);
  HFONT f = MakeRunFont(font, kReferenceEm, static_cast<uint8_t>(((styleKey & 1) ? TEXT_STYLE_BOLD : 0) |
                                                                  ((styleKey & 2) ? TEXT_STYLE_ITALIC : 0)),
                        1.0, 1.0, 1.0, 1.0, false);
  HGDIOBJ old = cache.dc && f ? SelectObject(cache.dc, f) : 0;
  TEXTMETRIC tm{};
  if (cache.dc && f && GetTextMetrics(cache.dc, &tm) && GetCharWidth(cache.dc, 0, 255, r.widths.data())) {
    r.measured = true;
    r.ascent = tm.tmAscent;
    r.descent = tm.tmDescent;
  }
  if (old) SelectObject(cache.dc, old);
  if (f) DeleteObject(f);
  return cache.faces.emplace(key, r).first->second;
}

Fixed Scaled(int64_t referencePixels, int16_t size) {
  return static_cast<Fixed>((referencePixels * size * 65536 + kReferenceEm / 2) / kReferenceEm);
}

}  // namespace

int FontCount() { return kFaceCount; }

std::string FontName(int16_t font) {
  if (font < 0 || font >= kFaceCount) return "";
  return kFaces[font];
}

int16_t FontNumber(const std::string& name) {
  for (int i = 0; i < kFaceCount; ++i) {
    std::string a = kFaces[i];
    if (a.size() != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < a.size(); ++k) {
      same = same && std::tolower(static_cast<unsigned char>(a[k])) == std::tolower(static_cast<unsigned char>(name[k]));
    }
    if (same) return static_cast<int16_t>(i);
  }
  return -1;
}

HFONT MakeRunFontForFace(const std::string& face, double points, uint8_t style, double hScale, double vScale,
                         double pixelsH, double pixelsV, bool lines, double degrees) {
  if (!(points > 0)) points = 12;
  if (!(hScale > 0)) hScale = 1;
  if (!(vScale > 0)) vScale = 1;
  if (!(pixelsH > 0)) pixelsH = 1;
  if (!(pixelsV > 0)) pixelsV = 1;
  LOGFONT lf{};
  lf.lfWeight = (style & TEXT_STYLE_BOLD) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (style & TEXT_STYLE_ITALIC) ? 1 : 0;
  lf.lfUnderline = lines && (style & TEXT_STYLE_UNDERLINE) ? 1 : 0;
  lf.lfStrikeOut = lines && (style & TEXT_STYLE_STRIKE) ? 1 : 0;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfEscapement = static_cast<int16_t>(std::lround(std::fmod(degrees, 360.0) * 10));
  std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  return dxwin::CreateExactFont(lf, points * vScale * pixelsV, points * hScale * pixelsH);
}

HFONT MakeRunFont(int16_t font, double points, uint8_t style, double hScale, double vScale, double pixelsH,
                  double pixelsV, bool lines, double degrees) {
  std::string face = FontName(font);
  if (face.empty()) face = FontName(1);
  return MakeRunFontForFace(face, points, style, hScale, vScale, pixelsH, pixelsV, lines, degrees);
}

double ScaleOf(int16_t num, int16_t den) { return num > 0 && den > 0 ? static_cast<double>(num) / den : 1.0; }

const FontMetrics& Metrics(int16_t font, int16_t size, uint8_t style) {
  if (font < 0 || font >= kFaceCount) font = 1;
  if (size <= 0) size = 12;
  int styleKey = ((style & TEXT_STYLE_BOLD) ? 1 : 0) | ((style & TEXT_STYLE_ITALIC) ? 2 : 0);
  MetricsCache& cache = Cache();
  auto key = std::make_tuple(static_cast<int>(font), static_cast<int>(size), styleKey);
  auto it = cache.sizes.find(key);
  if (it != cache.sizes.end()) return it->second;
  const Reference& r = Measure(font, styleKey);
  FontMetrics m;
  if (r.measured) {
    m.ascent = Scaled(r.ascent, size);
    m.descent = Scaled(r.descent, size);
    for (size_t i = 0; i < 256; ++i) m.widths[i] = Scaled(r.widths[i], size);
  } else {
    // Without a font file the text still lays out: a fixed-pitch box model of the size.
    int64_t units = int64_t{size} << 16;
    m.ascent = static_cast<Fixed>(units * 4 / 5);
    m.descent = static_cast<Fixed>(units / 5);
    m.widths.fill(static_cast<Fixed>(units / 2));
  }
  return cache.sizes.emplace(key, m).first->second;
}

void ReleaseMetrics() {
  MetricsCache& cache = Cache();
  if (cache.dc) DeleteDC(cache.dc);
  cache.dc = 0;
  cache.faces.clear();
  cache.sizes.clear();
}

}  // namespace hostapp::text
