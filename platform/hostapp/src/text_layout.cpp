// Line layout of host text.
//
// The layout is plain arithmetic on the font metrics (text_font.cpp), so the same text always
// breaks and measures the same way; one document unit is one point. docs/text-model.md states
// the rules.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <map>
#include <tuple>

#include "text_model.h"
#include "windows.h"

namespace hostapp::text {
namespace {

constexpr Fixed kTabStep = 36 << 16;  // half an inch

// Layout arithmetic runs in 64 bits: a stored text may carry any size, scale, kerning or leading,
// and the results saturate to the 16.16 range only where they are stored.
using Wide = int64_t;

Fixed Sat(Wide v) { return static_cast<Fixed>(std::clamp<Wide>(v, INT32_MIN, INT32_MAX)); }

Wide Scale(Wide v, int16_t num, int16_t den) {
  if (num <= 0 || den <= 0 || num == den) return v;
  return v * num / den;
}

Wide Mul(Wide a, Wide b) { return (a * b) >> 16; }

bool IsLetter(unsigned char ch) { return std::isalpha(ch) != 0; }

// The characters as shown, case bits applied; `small` marks letters drawn as small capitals.
// Characters before `from` are copied as they stand (their shown form is not asked for).
std::string Shown(const Content& c, const std::vector<int>& styleOf, size_t from, std::vector<bool>* small) {
  std::string out = c.chars;
  small->assign(out.size(), false);
  // The case bits of each style, read once.
  std::vector<uint32_t> caseOf(c.styles.size());
  for (size_t k = 0; k < c.styles.size(); ++k) caseOf[k] = AttributesFromStyle(c.styles[k]).caseBits;
  for (size_t i = from; i < out.size(); ++i) {
    const uint32_t caseBits = caseOf[static_cast<size_t>(styleOf[i])];
    unsigned char ch = static_cast<unsigned char>(out[i]);
    if (ch >= 0x80) continue;  // case changes are for the ASCII letters only
    if (caseBits & TEXT_CASE_UPPER) {
      out[i] = static_cast<char>(std::toupper(ch));
    } else if (caseBits & TEXT_CASE_LOWER) {
      out[i] = static_cast<char>(std::tolower(ch));
    } else if (caseBits & TEXT_CASE_TITLE) {
      bool first = i == 0 || !IsLetter(static_cast<unsigned char>(c.chars[i - 1]));
      out[i] = static_cast<char>(first ? std::toupper(ch) : std::tolower(ch));
    }
    if ((caseBits & TEXT_CASE_SMALL_CAPS) && std::islower(static_cast<unsigned char>(out[i]))) {
      out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
      (*small)[i] = true;
    }
  }
  return out;
}

// The margin table of a text's TextExtension, read with every length checked: bands of
// {leftIndent, usableWidth} from pixel row `first`, `rows` rows each, up to row `end`.
struct Margins {
  Wide first = 0, end = 0, rows = 5;
  std::vector<std::pair<Fixed, Fixed>> bands;
  bool any() const { return !bands.empty() && end > first; }
};

Margins MarginsOf(const Content& c) {
  Margins m;
  const std::vector<uint8_t>& x = c.textExtension;
  if (x.size() < sizeof(TextExtension)) return m;
  TextExtension head;
  std::memcpy(&head, x.data(), sizeof head);
  if (!(head.flags & TXE_MARGIN_TABLE) || head.bandCount <= 0 || head.bandRows <= 0) return m;
  size_t bands = std::min<size_t>(static_cast<size_t>(head.bandCount), (x.size() - sizeof head) / 8);
  m.first = std::max<Wide>(head.firstRow >> 16, 0);
  m.end = head.endRow >> 16;
  m.rows = head.bandRows;
  for (size_t k = 0; k < bands; ++k) {
    Fixed pair[2];
    std::memcpy(pair, x.data() + sizeof head + 8 * k, sizeof pair);
    m.bands.emplace_back(std::max<Fixed>(pair[0], 0), std::max<Fixed>(pair[1], 0));
  }
  // Bands the block does not hold leave their rows free.
  m.end = std::min<Wide>(m.end, m.first + static_cast<Wide>(bands) * m.rows);
  return m;
}

bool SlantedBlock(const Content& c) {
  if (c.textExtension.size() < sizeof(TextExtension)) return false;
  uint16_t flags;
  std::memcpy(&flags, c.textExtension.data(), sizeof flags);
  return (flags & TXE_SLANTED) != 0;
}

struct CharBox {
  Wide advance = 0;
  Wide ascent = 0;   // above the baseline, the shift applied
  Wide descent = 0;  // below the baseline, the shift applied
};

}  // namespace

int16_t RunSize(int16_t size, bool smallCapital) {
  if (size <= 0) size = 12;
  return smallCapital ? static_cast<int16_t>(std::max(1, size * 4 / 5)) : size;
}

Fixed CharAdvance(int16_t font, int16_t size, uint8_t style, int16_t hNum, int16_t hDen, Fixed kerning,
                  unsigned char ch) {
  if (ch == '\r') return 0;  // a line break takes no room
  const FontMetrics& m = Metrics(font, size > 0 ? size : 12, style);
  return Sat(Scale(m.widths[ch], hNum, hDen) + kerning);
}

namespace {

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
// Cost: O(n) in the characters from the line `fromLine` on; `out` holds the lines before it (and
// their runs and tab widths) from an earlier layout of the same characters, `top` where line
// `fromLine` starts. The slant and a caption's alignment are applied afterwards (Finish).
void LayOutLines(const Content& c, Fixed width, const std::vector<int>& styleOf, size_t fromLine, Wide top,
                 Layout* laid) {
  Layout& out = *laid;
  size_t n = c.chars.size();
  const size_t from = fromLine < out.lines.size() ? static_cast<size_t>(out.lines[fromLine].start) : 0;
  out.lines.resize(fromLine);
  while (!out.runs.empty() && static_cast<size_t>(out.runs.back().line) >= fromLine) out.runs.pop_back();
  const auto tabsBefore = std::count(c.chars.begin(), c.chars.begin() + static_cast<ptrdiff_t>(from), '\t');
  out.tabWidths.resize(static_cast<size_t>(tabsBefore));
  std::vector<bool> small;
  std::string shown = Shown(c, styleOf, from, &small);

  // What each style (and its small-capital form) measures with, worked out once: a character's
  // box is then a table lookup (the attributes and the metrics cache are not asked per character).
  struct StyleBox {
    bool made = false;
    TextAttributeRecord a{};
    int16_t size = 0;
    const FontMetrics* m = nullptr;
  };
  std::vector<StyleBox> boxes(c.styles.size() * 2);
  auto styleBox = [&](int style, bool isSmall) -> const StyleBox& {
    StyleBox& sb = boxes[static_cast<size_t>(style) * 2 + (isSmall ? 1 : 0)];
    if (!sb.made) {
      sb.made = true;
      sb.a = AttributesFromStyle(c.styles[static_cast<size_t>(style)]);
      sb.size = RunSize(sb.a.size, isSmall);
      sb.m = &Metrics(sb.a.font, sb.size, sb.a.style);
    }
    return sb;
  };
  auto sizeOf = [&](int style, bool isSmall) { return styleBox(style, isSmall).size; };
  auto boxOf = [&](int style, unsigned char ch, bool isSmall) {
    const StyleBox& sb = styleBox(style, isSmall);
    const TextAttributeRecord& a = sb.a;
    CharBox b;
    // As CharAdvance: a line break takes no room.
    b.advance = ch == '\r' ? 0 : Sat(Scale(sb.m->widths[ch], a.hScaleNum, a.hScaleDen) + a.kerning);
    b.ascent = Scale(sb.m->ascent, a.vScaleNum, a.vScaleDen) - a.baselineShift;
    b.descent = Scale(sb.m->descent, a.vScaleNum, a.vScaleDen) + a.baselineShift;
    return b;
  };

  // Each character's box, once (a line break measured as a space: its height counts, its
  // advance is never used).
  std::vector<CharBox> boxAt(n);
  for (size_t k = from; k < n; ++k) {
    const unsigned char ch = static_cast<unsigned char>(shown[k]);
    boxAt[k] = boxOf(styleOf[k], ch == '\r' ? ' ' : ch, small[k]);
  }

  // The room of a line whose height covers [top, top + height): the whole frame, or with a
  // margin table the stretch every band it crosses leaves free.
  Margins margins = MarginsOf(c);
  auto roomAt = [&](Wide lineTop, Wide height, Wide* left) -> Wide {
    *left = 0;
    if (!margins.any() || width <= 0) return width;
    Wide lo = 0, hi = width;
    Wide firstRow = std::max<Wide>(lineTop >> 16, margins.first);
    Wide lastRow = std::min<Wide>((lineTop + std::max<Wide>(height, 1) - 1) >> 16, margins.end - 1);
    for (Wide row = firstRow; row <= lastRow; ++row) {
      const auto& b = margins.bands[static_cast<size_t>(std::min<Wide>((row - margins.first) / margins.rows,
                                                                        static_cast<Wide>(margins.bands.size()) - 1))];
      lo = std::max<Wide>(lo, b.first);
      hi = std::min<Wide>(hi, Wide{b.first} + b.second);
      // The rest of the band gives the same answer.
      row = margins.first + ((row - margins.first) / margins.rows + 1) * margins.rows - 1;
    }
    *left = lo;
    return std::max<Wide>(hi - lo, 0);
  };
  auto spanHeight = [&](size_t from, size_t to) {
    Wide ascent = 0, descent = 0;
    if (from == to) {
      CharBox b = boxOf(StyleAt(c, static_cast<int32_t>(from)), ' ', false);
      ascent = b.ascent;
      descent = b.descent;
    }
    for (size_t k = from; k < to; ++k) {
      CharBox b = boxAt[k];
      ascent = std::max(ascent, b.ascent);
      descent = std::max(descent, b.descent);
    }
    return Mul(ascent + descent, c.spacing > 0 ? c.spacing : 0x10000) + c.leading;
  };

  // Break into lines.
  struct Span {
    size_t start, end;
    bool wrapped;
    Wide top, left, room;
  };
  std::vector<Span> spans;
  auto breakAt = [&](size_t start, Wide room, bool* wrapped) {
    size_t i = start;
    Wide x = 0;
    size_t lastSpace = std::string::npos;
    *wrapped = false;
    while (i < n) {
      unsigned char ch = static_cast<unsigned char>(shown[i]);
      if (ch == '\r') {
        ++i;
        break;
      }
      Wide adv = ch == '\t' ? kTabStep - (x % kTabStep) : boxAt[i].advance;
      if (room > 0 && ch != ' ' && x + adv > room && i > start) {
        if (lastSpace != std::string::npos) i = lastSpace + 1;
        *wrapped = true;
        break;
      }
      if (ch == ' ') lastSpace = i;
      x += adv;
      ++i;
    }
    // Spaces after a wrap stay on the line they follow.
    while (*wrapped && i < n && shown[i] == ' ') ++i;
    return i;
  };
  size_t i = from;
  Wide lineTop = 0;  // a margin table lays the whole text out (fromLine 0)
  while (true) {
    size_t start = i;
    bool wrapped = false;
    Wide left = 0;
    Wide room = width;
    if (!margins.any() || width <= 0) {
      i = breakAt(start, room, &wrapped);
    } else {
      // A band too narrow for the line's first word is passed over: the line starts below it
      // (a word wider than the frame needs only the frame). The line is broken to the bands its
      // first guess of a height crosses, and again when its characters make it taller (fewer
      // characters never make it taller again).
      Wide need = 0;
      for (size_t k = start; k < n && need < width; ++k) {
        unsigned char ch = static_cast<unsigned char>(shown[k]);
        if (ch == ' ' || ch == '\r' || ch == '\t') break;
        need += boxAt[k].advance;
      }
      need = std::clamp<Wide>(need, 1, width);
      Wide guess = spanHeight(start, start);
      for (int tries = 0; tries <= static_cast<int>(margins.bands.size()) + 1; ++tries) {
        room = roomAt(lineTop, guess, &left);
        if (room >= need || (lineTop >> 16) >= margins.end) break;
        Wide row = std::max<Wide>(lineTop >> 16, margins.first);
        lineTop = (margins.first + ((row - margins.first) / margins.rows + 1) * margins.rows) << 16;
      }
      i = breakAt(start, std::max<Wide>(room, 1), &wrapped);
      Wide h = spanHeight(start, i);
      if (h > guess) {
        room = roomAt(lineTop, h, &left);
        i = breakAt(start, std::max<Wide>(room, 1), &wrapped);
      }
    }
    spans.push_back({start, i, wrapped, lineTop, left, room});
    if (margins.any()) lineTop += spanHeight(start, i);
    if (i >= n) {
      // A text that ends with a line break has an empty last line.
      if (n > 0 && shown[n - 1] == '\r' && !wrapped) {
        Wide l = 0;
        Wide r = roomAt(lineTop, spanHeight(n, n), &l);
        spans.push_back({n, n, false, lineTop, l, r});
      }
      break;
    }
  }
  if (spans.empty()) spans.push_back({0, 0, false, 0, 0, width});

  std::vector<Wide> adv;
  for (size_t si = 0; si < spans.size(); ++si) {
    const Span& sp = spans[si];
    const size_t li = fromLine + si;
    top = std::max(top, sp.top);  // a line that starts below a blocked band leaves a gap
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
    adv.assign(sp.end - sp.start, 0);
    Wide x = 0;
    Wide visible = 0;
    int spaces = 0;
    size_t lastVisible = sp.start;
    for (size_t k = sp.start; k < sp.end; ++k) {
      unsigned char ch = static_cast<unsigned char>(shown[k]);
      CharBox b = boxAt[k];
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
    Wide room = sp.room > 0 ? sp.room - visible : 0;
    Wide left = sp.left;
    line.left = Sat(sp.left);
    line.room = Sat(sp.room);
    Wide spaceExtra = 0;
    if (room > 0) {
      if (c.justification == TEXT_JUSTIFY_CENTER) left += room / 2;
      if (c.justification == TEXT_JUSTIFY_RIGHT) left += room;
      if (c.justification == TEXT_JUSTIFY_FULL && sp.wrapped && spaces > 0) spaceExtra = room / spaces;
    }
    // Runs: maximal pieces of one style and one size factor. They hand over every character in
    // order, so that a position counted along the runs is a position in the text: the line break
    // goes with the line's last run (it draws nothing and takes no room), and a run ends after a
    // tab, because the character after it stands at the tab stop, which only the layout knows.
    Wide pen = left;
    size_t k = sp.start;
    while (k < sp.end) {
      size_t e = k;
      Wide w = 0;
      while (e < sp.end && styleOf[e] == styleOf[k] && small[e] == small[k]) {
        w += adv[e - sp.start] + (shown[e] == ' ' && e < lastVisible ? spaceExtra : 0);
        ++e;
        if (shown[e - 1] == '\t') break;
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
      r.size = sizeOf(r.style, small[k]);
      out.runs.push_back(r);
      pen += w;
      k = e;
    }
    top += height;
    out.lines.push_back(line);
  }
  out.height = Sat(top);
}

// What a layout does to the whole of its lines: a slanted margin's shifts and a caption's
// alignment within its widest line.
void Finish(const Content& c, Fixed width, const SlantHook* slant, Layout* laid) {
  Layout& out = *laid;
  // A slanted margin moves each line right by what its owner answers, keeping its width.
  if (slant && *slant && width > 0 && SlantedBlock(c)) {
    std::vector<Fixed> shifts;
    for (LaidLine& l : out.lines) {
      shifts.push_back((*slant)(l.top, out.height));
      l.left = Sat(Wide{l.left} + shifts.back());
    }
    for (LaidRun& r : out.runs) r.x = Sat(Wide{r.x} + shifts[static_cast<size_t>(r.line)]);
  }
  // Without a frame width (a caption) the lines align within the widest of them.
  if (width <= 0 && (c.justification == TEXT_JUSTIFY_CENTER || c.justification == TEXT_JUSTIFY_RIGHT)) {
    Fixed widest = 0;
    for (const LaidLine& l : out.lines) widest = std::max(widest, l.width);
    for (LaidRun& r : out.runs) {
      Wide room = Wide{widest} - out.lines[static_cast<size_t>(r.line)].width;
      r.x = Sat(Wide{r.x} + (c.justification == TEXT_JUSTIFY_CENTER ? room / 2 : room));
    }
  }
}

// The last text laid out, before Finish: the services on an open text lay it out again after
// every call (a selection, an attribute, a run of characters typed or imported), mostly with the
// same characters or with characters added at the end. The lines before the first character
// that changed are kept; the line before the one that holds it is laid out again too, because
// where it broke depended on the characters after it.
struct LastLayout {
  bool valid = false;
  std::string chars;
  std::vector<Style> styles;
  std::vector<int> styleOf;
  Fixed width = 0, spacing = 0, leading = 0;
  int16_t justification = 0;
  std::vector<uint8_t> textExtension;
  Layout laid;
};

LastLayout& Last() {
  static LastLayout& last = *new LastLayout;  // outlives a host that ends at exit
  return last;
}

// The style of every character, as StyleAt answers it, in one walk of the runs.
std::vector<int> StylesOfChars(const Content& c) {
  std::vector<int> out(c.chars.size(), 0);
  const int first = c.runs.empty() ? 0 : c.runs[0].style;
  size_t j = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    while (j < c.runs.size() && c.runs[j].start <= static_cast<int32_t>(i)) ++j;
    out[i] = j == 0 ? first : c.runs[j - 1].style;
  }
  return out;
}

// The first line of `last` that must be laid out again for `c` (its lines count when all stay),
// or 0 when nothing of it can be kept.
size_t FirstChangedLine(const LastLayout& last, const Content& c, Fixed width, const std::vector<int>& styleOf) {
  if (!last.valid || last.width != width || last.spacing != c.spacing || last.leading != c.leading ||
      last.justification != c.justification || last.textExtension != c.textExtension) {
    return 0;
  }
  // Bands change the room of every line below the one that changed: laid out whole.
  if (width > 0 && MarginsOf(c).any()) return 0;
  std::vector<bool> sameStyle(c.styles.size(), false);
  for (size_t k = 0; k < c.styles.size() && k < last.styles.size(); ++k) sameStyle[k] = c.styles[k] == last.styles[k];
  const size_t n = std::min(c.chars.size(), last.chars.size());
  size_t p = 0;
  while (p < n && c.chars[p] == last.chars[p] && styleOf[p] == last.styleOf[p] &&
         static_cast<size_t>(styleOf[p]) < sameStyle.size() && sameStyle[static_cast<size_t>(styleOf[p])]) {
    ++p;
  }
  const std::vector<LaidLine>& lines = last.laid.lines;
  // An empty text (or an empty last line) measures the style in force where it starts.
  // An empty text measures the style of its first run, which the characters do not tell: it is
  // laid out again (at no cost).
  if (p > 0 && p == c.chars.size() && p == last.chars.size()) return lines.size();
  size_t q = 0;
  while (q + 1 < lines.size() && static_cast<size_t>(lines[q + 1].start) <= p) ++q;
  size_t from = q > 0 ? q - 1 : 0;
  // A line whose top was saturated does not say where the next one starts.
  if (from > 0 && (lines[from].top == INT32_MAX || lines[from].top == INT32_MIN)) return 0;
  return from;
}

}  // namespace

void ForgetLayouts() {
  LastLayout& last = Last();
  last = LastLayout{};
}

Layout LayOut(const Content& c, Fixed width, const SlantHook* slant) {
  std::vector<int> styleOf = StylesOfChars(c);
  // A slanted margin asks a tool once per line; its answers are not kept.
  if (slant && *slant && width > 0 && SlantedBlock(c)) {
    Layout out;
    LayOutLines(c, width, styleOf, 0, 0, &out);
    Finish(c, width, slant, &out);
    return out;
  }
  LastLayout& last = Last();
  const size_t from = FirstChangedLine(last, c, width, styleOf);
  if (!last.valid || from < last.laid.lines.size()) {
    if (from == 0) last.laid = Layout{};
    const Wide top = from > 0 ? Wide{last.laid.lines[from].top} : 0;
    last.valid = false;
    LayOutLines(c, width, styleOf, from, top, &last.laid);
    last.chars = c.chars;
    last.styles = c.styles;
    last.styleOf = std::move(styleOf);
    last.width = width;
    last.spacing = c.spacing;
    last.leading = c.leading;
    last.justification = c.justification;
    last.textExtension = c.textExtension;
    last.valid = true;
  }
  Layout out = last.laid;
  Finish(c, width, slant, &out);
  return out;
}

}  // namespace hostapp::text
