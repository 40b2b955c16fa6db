#include "hpgl_plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace hpgl {
namespace {

constexpr int16_t kMoveable = 2;

struct PenColor {
  uint16_t r, g, b;
};
constexpr PenColor kPens[8] = {
    {0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0},           {0, 0, 0xFFFF},      {0xFFFF, 0, 0},
    {0, 0xFFFF, 0},           {0xFFFF, 0, 0xFFFF}, {0xFFFF, 0xFFFF, 0}, {0, 0xFFFF, 0xFFFF},
};

constexpr Page kPages[4] = {{7350, 8900}, {9850, 15000}, {15000, 21050}, {21050, 32300}};

long double Units(Fixed f) { return static_cast<long double>(f) / 65536.0L; }

HostHandle NewList(const std::vector<LongPt>& pts) {
  if (pts.empty()) return 0;
  HostHandle h = HostAllocHandle(static_cast<int32_t>(PointListSize(static_cast<int64_t>(pts.size()))), kMoveable);
  if (!h) return 0;
  auto* list = static_cast<PointList*>(HostLockHandle(h));
  if (!list) {
    HostFreeHandle(h);
    return 0;
  }
  list->count = static_cast<int32_t>(pts.size());
  std::memcpy(list->Points(), pts.data(), pts.size() * sizeof(LongPt));
  return h;
}

void AddLine(std::vector<LongPt>& pts, Fixed h0, Fixed v0, Fixed h1, Fixed v1) {
  LongPt seg[4];
  HostLineToBezier(h0, v0, h1, v1, seg);
  pts.insert(pts.end(), seg, seg + 4);
}

// The quarter arc of the corner oval `corner` that starts `quarter` quarters clockwise from
// twelve o'clock.
void AddQuarter(std::vector<LongPt>& pts, const LongRect& corner, int quarter) {
  LongPt seg[4];
  HostQuarterArcToBezier(&corner, seg);
  LongPt centre{static_cast<Fixed>((static_cast<int64_t>(corner.top) + corner.bottom) / 2),
                static_cast<Fixed>((static_cast<int64_t>(corner.left) + corner.right) / 2)};
  Fixed width = Span(corner.left, corner.right), height = Span(corner.top, corner.bottom);
  Fixed aspect = width > 0 ? HostFixedDivide(height, width) : kFixedOne;
  HostRotatePoints(seg, 4, &centre, static_cast<int16_t>(-90 * quarter), aspect);
  pts.insert(pts.end(), seg, seg + 4);
}

}  // namespace

Fixed Span(Fixed a, Fixed b) {
  int64_t d = static_cast<int64_t>(b) - a;
  return static_cast<Fixed>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

Page PageSize(int index) { return index >= 0 && index <= 3 ? kPages[index] : kPages[0]; }

int NearestPenOf(long double red, long double green, long double blue) {
  int best = 0;
  long double bestDistance = 0;
  for (int i = 0; i < 8; ++i) {
    long double dr = red - kPens[i].r, dg = green - kPens[i].g, db = blue - kPens[i].b;
    long double d = std::sqrt(dr * dr + dg * dg + db * db);
    // A later pen wins only when it is strictly nearer: ties go to the lower pen.
    if (i == 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

int NearestPen(uint16_t red, uint16_t green, uint16_t blue) { return NearestPenOf(red, green, blue); }

namespace {

// The x87 extended format (the significand's leading one stored, a 15-bit exponent).
constexpr bool kX87 = std::numeric_limits<long double>::digits == 64 &&
                      std::numeric_limits<long double>::max_exponent == 16384;

// "%.2Lf" of a value within the coordinate range, without the C library's general formatting
// (every plotted point writes two): the exact binary value times 100, rounded to the nearest
// integer with ties to even as printf rounds, then printed as digits. `out` holds at least 16
// characters; the length written is returned.
size_t FormatHundredths(long double value, char* out) {
  static_assert(std::numeric_limits<long double>::radix == 2);
  const bool negative = std::signbit(value);
  // The whole significand as an integer: |value| = mantissa 2^-shift, exactly.
  uint64_t mantissa = 0;
  int shift = 0;
  if constexpr (kX87) {
    // Read from the bits: 64 bits of significand (its leading one stored), 15 of exponent.
    uint16_t top = 0;
    std::memcpy(&mantissa, &value, 8);
    std::memcpy(&top, reinterpret_cast<const char*>(&value) + 8, 2);
    const int biased = top & 0x7FFF;
    shift = 16383 + 63 - (biased == 0 ? 1 : biased);
  } else {
    int exponent = 0;
    const long double fraction = std::frexp(std::fabs(value), &exponent);  // f 2^e, f in [0.5, 1)
    mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    shift = 64 - exponent;
  }
  uint64_t hundredths = 0;
  if (mantissa != 0) {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 100;
    // |value| <= 2^30, so the shift is at least 33.
    if (shift < 128) {
      const unsigned __int128 one = 1;
      unsigned __int128 whole = scaled >> shift;
      const unsigned __int128 rest = scaled & ((one << shift) - 1), half = one << (shift - 1);
      if (rest > half || (rest == half && (whole & 1))) ++whole;
      hundredths = static_cast<uint64_t>(whole);
    }
  }
  char digits[24];
  int n = 0;
  for (uint64_t q = hundredths; n < 3 || q != 0; q /= 10) digits[n++] = static_cast<char>('0' + q % 10);
  size_t length = 0;
  // A value that rounds to zero from below would print "-0.00": the plot says 0.
  if (negative && hundredths != 0) out[length++] = '-';
  while (n > 2) out[length++] = digits[--n];
  out[length++] = '.';
  out[length++] = digits[1];
  out[length++] = digits[0];
  return length;
}

// The significand fits 64 bits (the x87 extended format, or long double as double).
constexpr bool kExactHundredths = std::numeric_limits<long double>::digits <= 64;

size_t CoordChars(long double value, char* out) {
  if (!(value == value)) value = 0;  // NaN
  value = std::clamp(value, -kCoordLimit, kCoordLimit);
  if constexpr (kExactHundredths) {
    return FormatHundredths(value, out);
  } else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2Lf", value);
    if (std::strcmp(buf, "-0.00") == 0) std::strcpy(buf, "0.00");
    const size_t length = std::strlen(buf);
    std::memcpy(out, buf, length);
    return length;
  }
}

}  // namespace

std::string Coord(long double value) {
  char buf[24];
  return std::string(buf, CoordChars(value, buf));
}

std::string DevicePointText(long double x, long double y, const Frame& frame) {
  // The v axis points down in the document and y up on the plotter.
  long double s = frame.scale;
  char buf[48];
  size_t length = CoordChars((x + frame.dh) * s, buf);
  buf[length++] = ',';
  length += CoordChars(-(y + frame.dv) * s, buf + length);
  return std::string(buf, length);
}

std::string Point(Fixed h, Fixed v, const Frame& frame) { return DevicePointText(Units(h), Units(v), frame); }

std::string Point(const LongPt& p, const Frame& frame) { return Point(p.h, p.v, frame); }

namespace {

// "PAPU" p0 "\nPD", then "p,\n" for each further point, the last two characters cut.
std::string PolylineText(const std::vector<std::string>& points) {
  if (points.empty()) return "";
  std::string text = "PAPU" + points[0] + "\nPD";
  for (size_t i = 1; i < points.size(); ++i) text += points[i] + ",\n";
  text.resize(text.size() - 2);
  return text;
}

}  // namespace

std::string RunText(const std::vector<std::string>& points) { return points.empty() ? "" : PolylineText(points) + "PU\n"; }

namespace {

uint64_t SlotOf(uint64_t hash, size_t entry) { return (hash & 0xFFFFFFFF00000000ull) | (entry + 1); }
size_t EntryOf(uint64_t slot) { return static_cast<size_t>(slot & 0xFFFFFFFFu) - 1; }

}  // namespace

bool PlottedEdges::KeySet::Insert(std::string_view key) {
  if (2 * (entries_.size() + 1) > slots_.size()) Grow();
  const uint64_t hash = std::hash<std::string_view>()(key);
  const size_t slot = Find(key, hash);
  if (slots_[slot] != 0) {
    Entry& e = entries_[EntryOf(slots_[slot])];
    if (e.live) return false;
    e.live = true;  // forgotten, and marked again
    return true;
  }
  entries_.push_back(Entry{hash, static_cast<uint32_t>(chars_.size()), static_cast<uint32_t>(key.size()), true});
  chars_.append(key);
  slots_[slot] = SlotOf(hash, entries_.size() - 1);
  return true;
}

void PlottedEdges::KeySet::Erase(std::string_view key) {
  if (slots_.empty()) return;
  const size_t slot = Find(key, std::hash<std::string_view>()(key));
  // The entry stays, not live, so the probes that pass through its slot go on finding the rest.
  if (slots_[slot] != 0) entries_[EntryOf(slots_[slot])].live = false;
}

void PlottedEdges::KeySet::Clear() {
  // Given back whole: a large plot's marks are not kept while the tool waits for the next one.
  std::string().swap(chars_);
  std::vector<Entry>().swap(entries_);
  std::vector<uint64_t>().swap(slots_);
}

size_t PlottedEdges::KeySet::Find(std::string_view key, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  const uint64_t tag = hash & 0xFFFFFFFF00000000ull;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint64_t at = slots_[slot];
    if (at == 0) return slot;
    if ((at & 0xFFFFFFFF00000000ull) != tag) continue;
    const Entry& e = entries_[EntryOf(at)];
    if (e.hash == hash && std::string_view(chars_).substr(e.offset, e.length) == key) return slot;
  }
}

void PlottedEdges::KeySet::Grow() {
  std::vector<uint64_t> slots(std::max<size_t>(64, 2 * slots_.size()), 0);
  const size_t mask = slots.size() - 1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    size_t slot = entries_[i].hash & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = SlotOf(entries_[i].hash, i);
  }
  slots_ = std::move(slots);
}

std::string_view PlottedEdges::Tagged(int pen, std::string_view a, std::string_view b, std::string_view c) {
  char tag[16];
  char* end = std::to_chars(tag, tag + sizeof tag - 1, pen).ptr;
  *end++ = ':';
  key_.assign(tag, end);
  key_.append(a).append(b).append(c);
  return key_;
}

std::vector<std::vector<std::string>> PlottedEdges::NotYetDrawn(int pen, const std::vector<std::string>& points) {
  std::vector<std::vector<std::string>> runs;
  std::vector<std::string> run;
  auto end = [&] {
    if (run.size() >= 2) runs.push_back(std::move(run));
    run.clear();
  };
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const std::string& a = points[i];
    const std::string& b = points[i + 1];
    if (a == b) {
      // A step that goes nowhere draws nothing new; the run goes on through it.
      if (!run.empty()) run.push_back(b);
      continue;
    }
    const bool fresh = edges_.Insert(Tagged(pen, a < b ? a : b, ";", a < b ? b : a));
    if (!fresh) {
      end();
      continue;
    }
    if (run.empty()) run.push_back(a);
    run.push_back(b);
  }
  end();
  // A run that stays on one point plots a dot, once.
  if (runs.empty() && points.size() >= 2 &&
      std::all_of(points.begin(), points.end(), [&](const std::string& q) { return q == points[0]; }) &&
      FirstTime(pen, "dot " + points[0])) {
    runs.push_back(points);
  }
  return runs;
}

bool PlottedEdges::FirstTime(int pen, const std::string& figure) { return figures_.Insert(Tagged(pen, figure)); }

void PlottedEdges::Forget(int pen, const std::string& key) {
  const std::string_view tagged = Tagged(pen, key);
  edges_.Erase(tagged);
  figures_.Erase(tagged);
}

std::string LabelText(const char* text, int count) {
  std::string out;
  for (int i = 0; text && i < count; ++i) {
    if (text[i] != '\x03') out += text[i];
  }
  return out;
}

std::string Header(const Page& page) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "INIP100,100,%ld,%ld\nSC0,%ld,%ld,0\nSP1\n", static_cast<long>(page.width - 100),
                static_cast<long>(page.height - 100), static_cast<long>(page.width), static_cast<long>(-page.height));
  return buf;
}

void PageShift(const LongRect& bounds, Frame* frame) {
  const Fixed left = std::min(bounds.left, bounds.right), top = std::min(bounds.top, bounds.bottom);
  frame->dh = left < 0 ? -Units(left) : 0;
  frame->dv = top < 0 ? -Units(top) : 0;
}

bool PageScale(const LongRect& bounds, const Page& page, Frame* frame) {
  PageShift(bounds, frame);
  const int64_t sh = static_cast<int64_t>(std::llround(frame->dh * 65536.0L));
  const int64_t sv = static_cast<int64_t>(std::llround(frame->dv * 65536.0L));
  const int64_t vertical = static_cast<int64_t>(bounds.top) + bounds.bottom + 2 * sv;
  const int64_t horizontal = static_cast<int64_t>(bounds.left) + bounds.right + 2 * sh;
  if (vertical <= 0 || horizontal <= 0) return false;
  const int64_t height = static_cast<int64_t>(page.height) << 16, width = static_cast<int64_t>(page.width) << 16;
  long double r1, r2;
  if (vertical <= INT32_MAX && horizontal <= INT32_MAX) {
    r1 = Units(HostFixedDivide(static_cast<Fixed>(height), static_cast<Fixed>(vertical)));
    r2 = Units(HostFixedDivide(static_cast<Fixed>(width), static_cast<Fixed>(horizontal)));
  } else {
    // Sums past the Fixed range (a drawing wider than 32767 units all told): the same ratio,
    // without the Fixed division that would saturate.
    r1 = static_cast<long double>(height) / vertical;
    r2 = static_cast<long double>(width) / horizontal;
  }
  frame->scale = static_cast<float>(std::min(r1, r2));
  return frame->scale > 0;
}

std::string LowPolygonText(const DevicePoint* points, int32_t count, int16_t flags, const Frame& frame) {
  if (!points || count <= 0) return "";
  std::vector<std::string> xy;
  for (int32_t i = 0; i < count; ++i) xy.push_back(DevicePointText(points[i].x, points[i].y, frame));
  if (flags & 2) xy.push_back(xy.front());
  return PolylineText(xy);
}

HostHandle ShapeToBeziers(const LongRect& r, Fixed cw, Fixed ch, bool oval) {
  std::vector<LongPt> pts;
  Fixed width = Span(r.left, r.right), height = Span(r.top, r.bottom);
  Fixed midH = static_cast<Fixed>((static_cast<int64_t>(r.left) + r.right) / 2);
  if (!oval && cw == 0 && ch == 0) {
    AddLine(pts, r.left, r.top, r.right, r.top);
    AddLine(pts, r.right, r.top, r.right, r.bottom);
    AddLine(pts, r.right, r.bottom, r.left, r.bottom);
    AddLine(pts, r.left, r.bottom, r.left, r.top);
    return NewList(pts);
  }
  Fixed rx = width / 2, ry = height / 2;
  if (!oval && (cw / 2 < width / 2 || ch / 2 < height / 2)) {
    rx = std::min(cw / 2, width / 2);
    ry = std::min(ch / 2, height / 2);
    // Five straight pieces alternating with four quarter arcs, clockwise from the top's middle.
    AddLine(pts, midH, r.top, r.right - rx, r.top);
    AddQuarter(pts, LongRect{r.top, r.right - 2 * rx, r.top + 2 * ry, r.right}, 0);
    AddLine(pts, r.right, r.top + ry, r.right, r.bottom - ry);
    AddQuarter(pts, LongRect{r.bottom - 2 * ry, r.right - 2 * rx, r.bottom, r.right}, 1);
    AddLine(pts, r.right - rx, r.bottom, r.left + rx, r.bottom);
    AddQuarter(pts, LongRect{r.bottom - 2 * ry, r.left, r.bottom, r.left + 2 * rx}, 2);
    AddLine(pts, r.left, r.bottom - ry, r.left, r.top + ry);
    AddQuarter(pts, LongRect{r.top, r.left, r.top + 2 * ry, r.left + 2 * rx}, 3);
    AddLine(pts, r.left + rx, r.top, midH, r.top);
  } else {
    // Corners as large as the shape, and the oval: four quarter arcs between the sides' middles.
    for (int q = 0; q < 4; ++q) AddQuarter(pts, r, q);
  }
  // Consecutive pieces share their end points exactly.
  for (size_t i = 4; i < pts.size(); i += 4) pts[i] = pts[i - 1];
  return NewList(pts);
}

namespace {

std::vector<LongPt> ArcPoints(const LongRect& r, int16_t startDeg, int16_t sweep) {
  int n = std::abs(static_cast<int>(sweep));
  int full = n / 90, rest = n % 90;
  int pieces = full + (rest != 0 ? 1 : 0);
  if (pieces == 0) return {};
  int start = sweep < 0 ? startDeg + sweep : startDeg;
  LongPt centre{static_cast<Fixed>((static_cast<int64_t>(r.top) + r.bottom) / 2),
                static_cast<Fixed>((static_cast<int64_t>(r.left) + r.right) / 2)};
  Fixed width = Span(r.left, r.right), height = Span(r.top, r.bottom);
  Fixed aspect = width > 0 ? HostFixedDivide(height, width) : kFixedOne;
  std::vector<LongPt> pts(static_cast<size_t>(4 * pieces));
  for (int i = 0; i < pieces; ++i) {
    LongPt* seg = &pts[static_cast<size_t>(4 * i)];
    if (i < full) {
      HostQuarterArcToBezier(&r, seg);
    } else {
      HostPartialArcToBezier(&r, static_cast<int16_t>(rest), seg);
    }
    HostRotatePoints(seg, 4, &centre, static_cast<int16_t>((-start - i * 90) % 360), aspect);
  }
  for (size_t i = 4; i < pts.size(); i += 4) pts[i] = pts[i - 1];
  return pts;
}

}  // namespace

HostHandle ArcToBeziers(const LongRect& r, int16_t startDeg, int16_t sweep) { return NewList(ArcPoints(r, startDeg, sweep)); }

HostHandle WedgeToBeziers(const LongRect& r, int16_t startDeg, int16_t sweep) {
  std::vector<LongPt> pts = ArcPoints(r, startDeg, sweep);
  if (pts.empty()) return 0;
  const LongPt centre{static_cast<Fixed>((static_cast<int64_t>(r.top) + r.bottom) / 2),
                      static_cast<Fixed>((static_cast<int64_t>(r.left) + r.right) / 2)};
  const LongPt first = pts.front(), last = pts.back();
  AddLine(pts, last.h, last.v, centre.h, centre.v);
  AddLine(pts, centre.h, centre.v, first.h, first.v);
  return NewList(pts);
}

}  // namespace hpgl
