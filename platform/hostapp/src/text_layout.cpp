// Font metrics and line layout of host text.
//
// Metrics come from the real fonts the Windows layer uses: each face is measured once per size
// and style at 16 times its point size (so that whole-pixel widths keep four bits of fraction)
// and the values are divided back down. One document unit is one point. The layout itself is
// plain arithmetic on those numbers, so the same text always breaks and measures the same way;
// docs/text-model.md states the rules.
#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <tuple>

#include "text_model.h"
#include "windows.h"

namespace hostapp::text {
namespace {

constexpr int kMeasureScale = 16;
constexpr Fixed kTabStep = 36 << 16;  // half an inch

// The host's font table. Entry 0 is the system font, which the type dialog does not list.
constexpr const char* kFaces[] = {"System", "Arial", "Courier New", "Times New Roman"};
constexpr int kFaceCount = sizeof kFaces / sizeof kFaces[0];

struct MetricsCache {
  HDC dc = 0;
  std::map<std::tuple<int, int, int>, FontMetrics> fonts;
};
MetricsCache& Cache() {
  static MetricsCache& cache = *new MetricsCache;  // outlives a host that ends at exit
  return cache;
}

// Layout arithmetic runs in 64 bits: a stored text may carry any size, scale, kerning or leading,
// and the results saturate to the 16.16 range only where they are stored.
using Wide = int64_t;

Fixed Sat(Wide v) { return static_cast<Fixed>(std::clamp<Wide>(v, INT32_MIN, INT32_MAX)); }

Wide Scale(Wide v, int16_t num, int16_t den) {
  if (num <= 0 || den <= 0 || num == den) return v;
  return v * num / den;
}

Wide Mul(Wide a, Wide b) { return (a * b) >> 16; }

// Host text is Macintosh Roman; the fonts are measured through the Windows layer, which takes
// the Windows ANSI set. Characters 0x80 to 0xFF are measured as their ANSI equivalents ('?' for
// the few that set has not: mathematical signs, ligatures, the breve and its kin).
constexpr uint8_t kMacToAnsi[128] = {
    0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8,
    0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC,
    0x86, 0xB0, 0xA2, 0xA3, 0xA7, 0x95, 0xB6, 0xDF, 0xAE, 0xA9, 0x99, 0xB4, 0xA8, 0x3F, 0xC6, 0xD8,
    0x3F, 0xB1, 0x3F, 0x3F, 0xA5, 0xB5, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xAA, 0xBA, 0x3F, 0xE6, 0xF8,
    0xBF, 0xA1, 0xAC, 0x3F, 0x83, 0x3F, 0x3F, 0xAB, 0xBB, 0x85, 0xA0, 0xC0, 0xC3, 0xD5, 0x8C, 0x9C,
    0x96, 0x97, 0x93, 0x94, 0x91, 0x92, 0xF7, 0x3F, 0xFF, 0x9F, 0x3F, 0x80, 0x8B, 0x9B, 0x3F, 0x3F,
    0x87, 0xB7, 0x82, 0x84, 0x89, 0xC2, 0xCA, 0xC1, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xD3, 0xD4,
    0x3F, 0xD2, 0xDA, 0xDB, 0xD9, 0x3F, 0x88, 0x98, 0xAF, 0x3F, 0x3F, 0x3F, 0xB8, 0x3F, 0x3F, 0x3F,
};

uint8_t AnsiOf(unsigned char ch) { return ch < 0x80 ? ch : kMacToAnsi[ch - 0x80]; }

bool IsLetter(unsigned char ch) { return std::isalpha(ch) != 0; }

// The characters as shown, case bits applied; `small` marks letters drawn as small capitals.
std::string Shown(const Content& c, const std::vector<int>& styleOf, std::vector<bool>* small) {
  std::string out = c.chars;
  small->assign(out.size(), false);
  for (size_t i = 0; i < out.size(); ++i) {
    TextAttributeRecord a = AttributesFromStyle(c.styles[static_cast<size_t>(styleOf[i])]);
    unsigned char ch = static_cast<unsigned char>(out[i]);
    if (ch >= 0x80) continue;  // case changes are for the ASCII letters only
    if (a.caseBits & TEXT_CASE_UPPER) {
      out[i] = static_cast<char>(std::toupper(ch));
    } else if (a.caseBits & TEXT_CASE_LOWER) {
      out[i] = static_cast<char>(std::tolower(ch));
    } else if (a.caseBits & TEXT_CASE_TITLE) {
      bool first = i == 0 || !IsLetter(static_cast<unsigned char>(c.chars[i - 1]));
      out[i] = static_cast<char>(first ? std::toupper(ch) : std::tolower(ch));
    }
    if ((a.caseBits & TEXT_CASE_SMALL_CAPS) && std::islower(static_cast<unsigned char>(out[i]))) {
      out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
      (*small)[i] = true;
    }
  }
  return out;
}

struct CharBox {
  Wide advance = 0;
  Wide ascent = 0;   // above the baseline, the shift applied
  Wide descent = 0;  // below the baseline, the shift applied
};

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

const FontMetrics& Metrics(int16_t font, int16_t size, uint8_t style) {
  if (font < 0 || font >= kFaceCount) font = 1;
  if (size <= 0) size = 12;
  size = std::min<int16_t>(size, 2000);
  bool bold = style & TEXT_STYLE_BOLD;
  bool italic = style & TEXT_STYLE_ITALIC;
  MetricsCache& cache = Cache();
  auto key = std::make_tuple(static_cast<int>(font), static_cast<int>(size), (bold ? 1 : 0) | (italic ? 2 : 0));
  auto it = cache.fonts.find(key);
  if (it != cache.fonts.end()) return it->second;
  FontMetrics m;
  if (!cache.dc) cache.dc = CreateCompatibleDC(0);
  HFONT f = CreateFont(-size * kMeasureScale, 0, 0, 0, bold ? FW_BOLD : 400, italic ? 1 : 0, 0, 0, ANSI_CHARSET, 0, 0,
                       0, 0, kFaces[font]);
  HGDIOBJ old = cache.dc && f ? SelectObject(cache.dc, f) : 0;
  TEXTMETRIC tm{};
  std::array<int, 256> w{};
  if (cache.dc && f && GetTextMetrics(cache.dc, &tm) && GetCharWidth(cache.dc, 0, 255, w.data())) {
    m.ascent = static_cast<Fixed>((static_cast<int64_t>(tm.tmAscent) << 16) / kMeasureScale);
    m.descent = static_cast<Fixed>((static_cast<int64_t>(tm.tmDescent) << 16) / kMeasureScale);
    for (int i = 0; i < 256; ++i) m.widths[static_cast<size_t>(i)] = static_cast<Fixed>((static_cast<int64_t>(w[static_cast<size_t>(i)]) << 16) / kMeasureScale);
  } else {
    // Without a font file the text still lays out: a fixed-pitch box model of the size.
    m.ascent = (size << 16) * 4 / 5;
    m.descent = (size << 16) / 5;
    m.widths.fill((size << 16) / 2);
  }
  if (old) SelectObject(cache.dc, old);
  if (f) DeleteObject(f);
  return cache.fonts.emplace(key, m).first->second;
}

void ReleaseMetrics() {
  MetricsCache& cache = Cache();
  if (cache.dc) DeleteDC(cache.dc);
  cache.dc = 0;
  cache.fonts.clear();
}

// Lays the text out into lines. Rules:
// - a character advances by its font width (horizontal scale applied) plus the style's kerning;
//   a tab advances to the next multiple of 36 points from the line's start;
// - CR ends a line (the CR belongs to it); otherwise a line breaks after the last space that
//   lets the line fit the width, or, when a single word is wider, before the first character
//   that does not fit (a line always takes at least one character);
// - a line's ascent and descent are the largest of its characters' (vertical scale and baseline
//   shift applied), its height (ascent + descent) x spacing + leading; the baseline lies at the
//   line's top plus its ascent; an empty line measures the style in force at its start;
// - a line is placed by the justification: left, centred, right, or full (the room left is shared
//   among the spaces of every line that wrapped).
// Cost: O(n) in the number of characters.
Layout LayOut(const Content& c, Fixed width) {
  Layout out;
  size_t n = c.chars.size();
  std::vector<int> styleOf(n, 0);
  for (size_t i = 0; i < n; ++i) styleOf[i] = StyleAt(c, static_cast<int32_t>(i));
  std::vector<bool> small;
  std::string shown = Shown(c, styleOf, &small);

  auto boxOf = [&](int style, unsigned char ch, bool isSmall) {
    TextAttributeRecord a = AttributesFromStyle(c.styles[static_cast<size_t>(style)]);
    int16_t size = a.size > 0 ? a.size : 12;
    if (isSmall) size = static_cast<int16_t>(std::max(1, size * 4 / 5));
    const FontMetrics& m = Metrics(a.font, size, a.style);
    CharBox b;
    b.advance = Scale(m.widths[AnsiOf(ch)], a.hScaleNum, a.hScaleDen) + a.kerning;
    b.ascent = Scale(m.ascent, a.vScaleNum, a.vScaleDen) - a.baselineShift;
    b.descent = Scale(m.descent, a.vScaleNum, a.vScaleDen) + a.baselineShift;
    return b;
  };

  // Break into lines.
  struct Span {
    size_t start, end;
    bool wrapped;
  };
  std::vector<Span> spans;
  size_t i = 0;
  while (true) {
    size_t start = i;
    Wide x = 0;
    size_t lastSpace = std::string::npos;
    bool wrapped = false;
    while (i < n) {
      unsigned char ch = static_cast<unsigned char>(shown[i]);
      if (ch == '\r') {
        ++i;
        break;
      }
      Wide adv = ch == '\t' ? kTabStep - (x % kTabStep) : boxOf(styleOf[i], ch, small[i]).advance;
      if (width > 0 && ch != ' ' && x + adv > width && i > start) {
        if (lastSpace != std::string::npos) i = lastSpace + 1;
        wrapped = true;
        break;
      }
      if (ch == ' ') lastSpace = i;
      x += adv;
      ++i;
    }
    // Spaces after a wrap stay on the line they follow.
    while (wrapped && i < n && shown[i] == ' ') ++i;
    spans.push_back({start, i, wrapped});
    if (i >= n) {
      // A text that ends with a line break has an empty last line.
      if (n > 0 && shown[n - 1] == '\r' && !wrapped) spans.push_back({n, n, false});
      break;
    }
  }
  if (spans.empty()) spans.push_back({0, 0, false});

  Wide top = 0;
  for (size_t li = 0; li < spans.size(); ++li) {
    const Span& sp = spans[li];
    LaidLine line;
    line.start = static_cast<int32_t>(sp.start);
    line.end = static_cast<int32_t>(sp.end);
    line.top = Sat(top);
    Wide ascent = 0, descent = 0;
    if (sp.start == sp.end) {
      CharBox b = boxOf(StyleAt(c, static_cast<int32_t>(sp.start)), ' ', false);
      ascent = b.ascent;
      descent = b.descent;
    }
    // Advances, and the width without trailing spaces and breaks.
    std::vector<Wide> adv(sp.end - sp.start, 0);
    Wide x = 0;
    Wide visible = 0;
    int spaces = 0;
    size_t lastVisible = sp.start;
    for (size_t k = sp.start; k < sp.end; ++k) {
      unsigned char ch = static_cast<unsigned char>(shown[k]);
      CharBox b = boxOf(styleOf[k], ch == '\r' ? ' ' : ch, small[k]);
      ascent = std::max(ascent, b.ascent);
      descent = std::max(descent, b.descent);
      Wide a = ch == '\r' ? 0 : ch == '\t' ? kTabStep - (x % kTabStep) : b.advance;
      if (ch == '\t') out.tabWidths.push_back(Sat(a));
      adv[k - sp.start] = a;
      x += a;
      if (ch != ' ' && ch != '\r') {
        visible = x;
        lastVisible = k + 1;
      }
    }
    for (size_t k = sp.start; k < lastVisible; ++k) spaces += shown[k] == ' ';
    line.width = Sat(visible);
    line.ascent = Sat(ascent);
    Wide height = Mul(ascent + descent, c.spacing > 0 ? c.spacing : 0x10000) + c.leading;
    line.height = Sat(height);
    Wide room = width > 0 ? width - visible : 0;
    Wide left = 0;
    Wide spaceExtra = 0;
    if (room > 0) {
      if (c.justification == TEXT_JUSTIFY_CENTER) left = room / 2;
      if (c.justification == TEXT_JUSTIFY_RIGHT) left = room;
      if (c.justification == TEXT_JUSTIFY_FULL && sp.wrapped && spaces > 0) spaceExtra = room / spaces;
    }
    // Runs: maximal pieces of one style and one size factor, breaks left out.
    Wide pen = left;
    size_t k = sp.start;
    while (k < sp.end) {
      if (shown[k] == '\r') {
        ++k;
        continue;
      }
      size_t e = k;
      Wide w = 0;
      while (e < sp.end && shown[e] != '\r' && styleOf[e] == styleOf[k] && small[e] == small[k]) {
        w += adv[e - sp.start] + (shown[e] == ' ' && e < lastVisible ? spaceExtra : 0);
        ++e;
      }
      LaidRun r;
      r.start = static_cast<int32_t>(k);
      r.count = static_cast<int32_t>(e - k);
      r.style = styleOf[k];
      r.shown = shown.substr(k, e - k);
      r.x = Sat(pen);
      r.width = Sat(w);
      r.baseline = Sat(top + ascent + AttributesFromStyle(c.styles[static_cast<size_t>(r.style)]).baselineShift);
      r.spaceExtra = Sat(spaceExtra);
      r.line = static_cast<int>(li);
      r.sizeFactor = small[k] ? 0x10000 * 4 / 5 : 0x10000;
      out.runs.push_back(r);
      pen += w;
      k = e;
    }
    top += height;
    out.lines.push_back(line);
  }
  out.height = Sat(top);
  return out;
}

}  // namespace hostapp::text
