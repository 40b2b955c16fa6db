// The project's WPG writer (wpgwriter.h).
#include "wpgwriter.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace wpgwrite {

// Builds a drawing in one growing byte vector that begins with these 16 bytes and takes each
// record as type, length and data. The shape methods pack their fields into a buffer and hand it
// to Record, which picks the length form; pictures pass through RunCode first. WriteDescription
// drives one WpgWriter from text, line by line, so records come out in the order of the lines,
// between a start and an end record. Its caller gets bytes only once the whole text has parsed.
const uint8_t kHead[16] = {0xFF, 'W', 'P', 'C', 16, 0, 0, 0, 0x01, 0x16, 0x01, 0x00, 0, 0, 0, 0};

namespace {

// Low byte first, and only the low 16 bits are kept, so a negative coordinate goes out in two's
// complement: -2 becomes FE FF.
void Put16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

Bytes Points(const std::vector<Point>& points) {
  Bytes d;
  // The count is of points, not of numbers or bytes.
  Put16(d, static_cast<int>(points.size()));
  for (const Point& p : points) {
    Put16(d, p.first);
    Put16(d, p.second);
  }
  return d;
}

// One row run-coded: runs of three or more equal bytes, literals of the rest (at most 127 a
// piece), a run of 0xFF longer than 127 as 0x80 n.
void CodeRow(const Bytes& row, Bytes& out) {
  size_t i = 0;
  while (i < row.size()) {
    // The run stops at 255 because its length has to fit the single byte n of the 0x80 n form.
    size_t run = 1;
    while (i + run < row.size() && row[i + run] == row[i] && run < 255) ++run;
    if (run >= 3) {
      // 300 bytes of 0xFF become 80 FF for the first 255, then AD FF for the other 45.
      if (row[i] == 0xFF && run > 127) {
        out.push_back(0x80);
        out.push_back(static_cast<uint8_t>(run));
      } else {
        // Here the length shares its byte with the 0x80 flag, which leaves seven bits: 200 bytes
        // of 05 become FF 05 (127) and C9 05 (73). As a run is at least 3, this byte is never a
        // bare 0x80, which would read as the long form.
        run = std::min<size_t>(run, 127);
        out.push_back(static_cast<uint8_t>(0x80 | run));
        out.push_back(row[i]);
      }
      i += run;
      continue;
    }
    // Literals end just before three equal bytes, so 1 2 2 2 gives 01 01 83 02. The first byte is
    // always taken, since a run of three here was handled above; so n is at least 1, the loop
    // advances, and a leading 00 stays free for row repeats.
    size_t n = 0;
    while (i + n < row.size() && n < 127) {
      if (i + n + 2 < row.size() && row[i + n] == row[i + n + 1] && row[i + n] == row[i + n + 2]) break;
      ++n;
    }
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), row.begin() + static_cast<long>(i), row.begin() + static_cast<long>(i + n));
    i += n;
  }
}

}  // namespace

Bytes RunCode(const std::vector<Bytes>& rows) {
  Bytes out;
  for (size_t r = 0; r < rows.size();) {
    CodeRow(rows[r], out);
    // Counts the copies after the first row: four equal rows give the coded row and 00 03. Past
    // 255 copies the row is coded afresh, so 300 equal rows give the row, 00 FF, the row again and
    // 00 2B.
    size_t same = 0;
    while (r + 1 + same < rows.size() && rows[r + 1 + same] == rows[r] && same < 255) ++same;
    if (same) {
      out.push_back(0x00);
      out.push_back(static_cast<uint8_t>(same));
    }
    r += 1 + same;
  }
  return out;
}

Picture BandPicture(int bits, int width, int height) {
  // Here rows come in equal threes, which exercises the row repeat in RunCode; in the deeper
  // pictures below, neighbouring rows always differ.
  if (bits == 1) return Picture::Of(width, height, 1, [](int x, int y) { return (x / 3 + y / 3) % 2; });
  return Picture::Of(width, height, bits, [bits](int x, int y) { return (x + y) % (1 << bits); });
}

WpgWriter::WpgWriter() : bytes_(kHead, kHead + 16) {}

WpgWriter& WpgWriter::Record(uint8_t type, const Bytes& data, Length form) {
  bytes_.push_back(type);
  const size_t n = data.size();
  // One byte serves up to 254, because 0xFF announces a longer form, and a word up to 0x7FFF,
  // because its top bit marks the long one. A form the caller asked for is kept even when a
  // shorter one would do.
  if (form == Length::Shortest) form = n < 0xFF ? Length::Shortest : n < 0x8000 ? Length::Word : Length::Long;
  if (form == Length::Shortest) {
    bytes_.push_back(static_cast<uint8_t>(n));
  } else if (form == Length::Word) {
    bytes_.push_back(0xFF);
    Put16(bytes_, static_cast<int>(n));
  } else {
    bytes_.push_back(0xFF);
    // The high half goes first, though each half is low byte first: 70000 (0x11170) is written FF
    // 01 80 70 11.
    Put16(bytes_, static_cast<int>(0x8000 | (n >> 16)));
    Put16(bytes_, static_cast<int>(n & 0xFFFF));
  }
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

WpgWriter& WpgWriter::Raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

// The order of calls is not checked: the caller has to put Start before the other records and End
// after them.
WpgWriter& WpgWriter::Start(int width, int height) {
  Bytes d{1, 0};
  Put16(d, width);
  Put16(d, height);
  return Record(15, d);
}

WpgWriter& WpgWriter::End() { return Record(16, {}); }

WpgWriter& WpgWriter::Fill(uint8_t style, uint8_t color) { return Record(1, {style, color}); }

WpgWriter& WpgWriter::Line(uint8_t style, uint8_t color, int width) {
  Bytes d{style, color};
  Put16(d, width);
  return Record(2, d);
}

// The three record types share one layout, so the type alone tells a line, a polygon and marks
// apart.
WpgWriter& WpgWriter::Polyline(const std::vector<Point>& points, uint8_t type) { return Record(type, Points(points)); }

WpgWriter& WpgWriter::LineSegment(int x1, int y1, int x2, int y2) {
  Bytes d;
  for (int v : {x1, y1, x2, y2}) Put16(d, v);
  return Record(5, d);
}

WpgWriter& WpgWriter::Rect(int x, int y, int width, int height) {
  Bytes d;
  for (int v : {x, y, width, height}) Put16(d, v);
  return Record(7, d);
}

WpgWriter& WpgWriter::Ellipse(int cx, int cy, int rx, int ry, int start, int end) {
  Bytes d;
  for (int v : {cx, cy, rx, ry, 0, start, end, 0}) Put16(d, v);
  return Record(9, d);
}

WpgWriter& WpgWriter::TextAttributes(int height, int font) {
  // The data is always 22 bytes; only the height at offset 2 and the font at offset 14 are filled
  // in, low byte first, and the rest stays zero.
  Bytes d(22, 0);
  d[2] = static_cast<uint8_t>(height & 0xFF);
  d[3] = static_cast<uint8_t>(height >> 8);
  d[14] = static_cast<uint8_t>(font & 0xFF);
  d[15] = static_cast<uint8_t>(font >> 8);
  return Record(13, d);
}

WpgWriter& WpgWriter::Text(int x, int y, const std::string& text) {
  Bytes d;
  // The length is in bytes, and no terminator follows the text.
  Put16(d, static_cast<int>(text.size()));
  Put16(d, x);
  Put16(d, y);
  d.insert(d.end(), text.begin(), text.end());
  return Record(12, d);
}

WpgWriter& WpgWriter::ColorMap(int start, const std::vector<uint32_t>& rgb) {
  Bytes d;
  Put16(d, start);
  Put16(d, static_cast<int>(rgb.size()));
  for (uint32_t c : rgb) {
    // The top byte of the value is dropped: 0x102030 is written 10 20 30.
    d.push_back(static_cast<uint8_t>(c >> 16));
    d.push_back(static_cast<uint8_t>(c >> 8));
    d.push_back(static_cast<uint8_t>(c));
  }
  return Record(14, d);
}

WpgWriter& WpgWriter::BitmapColors(uint8_t background, uint8_t foreground) {
  Bytes d{0};
  Put16(d, 2);
  d.push_back(background);
  d.push_back(foreground);
  return Record(25, d);
}

// The data must already be run-coded; it is not compared with the size or depth.
WpgWriter& WpgWriter::BitmapData(int width, int height, int bits, const Bytes& data) {
  Bytes d;
  for (int v : {width, height, bits, 75, 75}) Put16(d, v);
  d.insert(d.end(), data.begin(), data.end());
  return Record(11, d);
}

WpgWriter& WpgWriter::Bitmap(const Picture& p) { return BitmapData(p.width, p.height, p.bits, RunCode(p.rows)); }

WpgWriter& WpgWriter::Bitmap(const Picture& p, int x1, int y1, int x2, int y2) {
  Bytes d;
  // After a zero word and the box come the same five words that BitmapData writes.
  for (int v : {0, x1, y1, x2, y2, p.width, p.height, p.bits, 75, 75}) Put16(d, v);
  const Bytes data = RunCode(p.rows);
  d.insert(d.end(), data.begin(), data.end());
  return Record(20, d);
}

// ---- Descriptions ----------------------------------------------------------------------------

namespace {

// On false, later slots of v are left unset, so a caller must give up without reading them.
bool Numbers(std::istream& in, int n, int* v) {
  for (int i = 0; i < n; ++i) {
    if (!(in >> v[i])) return false;
  }
  return true;
}

// Reads until an integer cannot be read, which leaves the stream failed, so this has to be the
// last read of a line.
std::vector<int> Rest(std::istream& in) {
  std::vector<int> v;
  for (int x; in >> x;) v.push_back(x);
  return v;
}

}  // namespace

bool WriteDescription(const std::string& text, Bytes* out, std::string* error) {
  WpgWriter w;
  bool started = false;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  // Safe to repeat: only the first call without a page line writes the default page.
  auto start = [&]() {
    if (!started) w.Start(9600, 7200);
    started = true;
  };
  while (std::getline(lines, line)) {
    // Blank and comment lines count too, so the number in an error matches the text.
    ++number;
    std::istringstream in(line);
    std::string what;
    if (!(in >> what) || what[0] == '#') continue;
    int v[8];
    if (what == "page") {
      // A page line after any record, or a second one, fails, since the start record is already
      // written.
      if (started || !Numbers(in, 2, v)) return fail("page W H, first");
      w.Start(v[0], v[1]);
      started = true;
      continue;
    }
    // This runs even for a word that turns out unknown; no harm, as w is dropped on failure.
    start();
    if (what == "line") {
      if (!Numbers(in, 3, v)) return fail("line STYLE COLOR WIDTH");
      w.Line(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), v[2]);
    } else if (what == "fill") {
      if (!Numbers(in, 2, v)) return fail("fill STYLE COLOR");
      w.Fill(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]));
    } else if (what == "font") {
      if (!Numbers(in, 2, v)) return fail("font HEIGHT FONT");
      w.TextAttributes(v[0], v[1]);
    } else if (what == "rect") {
      if (!Numbers(in, 4, v)) return fail("rect X Y W H");
      w.Rect(v[0], v[1], v[2], v[3]);
    } else if (what == "ellipse") {
      if (!Numbers(in, 4, v)) return fail("ellipse CX CY RX RY [START END]");
      const std::vector<int> angles = Rest(in);
      // The angles come as a pair or not at all; without them the ellipse runs from 0 to 360.
      if (!angles.empty() && angles.size() != 2) return fail("ellipse CX CY RX RY [START END]");
      w.Ellipse(v[0], v[1], v[2], v[3], angles.empty() ? 0 : angles[0], angles.empty() ? 360 : angles[1]);
    } else if (what == "polyline" || what == "polygon" || what == "marks") {
      const std::vector<int> xy = Rest(in);
      if (xy.size() < 4 || xy.size() % 2) return fail(what + " needs x y pairs");
      std::vector<Point> points;
      for (size_t i = 0; i < xy.size(); i += 2) points.push_back({xy[i], xy[i + 1]});
      w.Polyline(points, what == "polyline" ? 6 : what == "polygon" ? 8 : 4);
    } else if (what == "segment") {
      if (!Numbers(in, 4, v)) return fail("segment X1 Y1 X2 Y2");
      w.LineSegment(v[0], v[1], v[2], v[3]);
    } else if (what == "text") {
      if (!Numbers(in, 2, v)) return fail("text X Y WORDS");
      std::string words;
      // Skips the gap after Y but keeps spaces between the words. With no words, an empty text
      // record is still written.
      std::getline(in >> std::ws, words);
      w.Text(v[0], v[1], words);
    } else if (what == "colors") {
      std::string hex;
      if (!(in >> v[0])) return fail("colors START RRGGBB...");
      std::vector<uint32_t> rgb;
      while (in >> hex) {
        char* end = nullptr;
        rgb.push_back(static_cast<uint32_t>(std::strtoul(hex.c_str(), &end, 16)));
        // The first test catches a character that is not hex, the second a short or long value
        // such as FFF.
        if (*end || hex.size() != 6) return fail("bad colour " + hex);
      }
      w.ColorMap(v[0], rgb);
    } else if (what == "bitcolors") {
      if (!Numbers(in, 2, v)) return fail("bitcolors BG FG");
      w.BitmapColors(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]));
    } else if (what == "bitmap") {
      // Only these depths fit whole pixels in a byte: with 3 bits, the third pixel would start at
      // bit 6 and cross into the next byte, which Picture::Of cannot pack.
      if (!Numbers(in, 3, v) || (v[0] != 1 && v[0] != 2 && v[0] != 4 && v[0] != 8) || v[1] < 1 || v[2] < 1) {
        return fail("bitmap BITS W H [X1 Y1 X2 Y2]");
      }
      const std::vector<int> at = Rest(in);
      const Picture p = BandPicture(v[0], v[1], v[2]);
      if (at.empty()) w.Bitmap(p);
      else if (at.size() == 4) w.Bitmap(p, at[0], at[1], at[2], at[3]);
      else return fail("bitmap BITS W H [X1 Y1 X2 Y2]");
    } else if (what == "grid") {
      std::string kind;
      int columns = 0, rows = 0;
      if (!(in >> kind >> columns >> rows) || columns < 0 || rows < 0) return fail("grid KIND COLUMNS ROWS");
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
          // Cells are 40 units apart and wrap after 200 columns and 150 rows, so the last starts
          // at (7960, 5960) and stays on the default page; larger grids pile objects on earlier
          // cells.
          const int x = (c % 200) * 40, y = (r % 150) * 40;
          if (kind == "rect") w.Fill(1, static_cast<uint8_t>(c % 16)).Rect(x, y, 30, 30);
          else if (kind == "ellipse") w.Line(1, static_cast<uint8_t>(r % 16), 2).Ellipse(x + 15, y + 15, 15, 12);
          else if (kind == "polygon") w.Polygon({{x, y}, {x + 30, y}, {x + 15, y + 30}});
          else if (kind == "text") w.Text(x, y, "ab");
          else return fail("grid of rect, ellipse, polygon or text");
        }
      }
    } else if (what == "record") {
      int type = -1;
      // The groups are joined before decoding, so 0A 0B and 0A0B give the same data.
      std::string hex, all;
      if (!(in >> type) || type < 0 || type > 255) return fail("record TYPE HEX");
      while (in >> hex) all += hex;
      Bytes data;
      for (size_t i = 0; i < all.size(); i += 2) {
        // Three digits, 0A0, fail at i = 2, where a single digit is left.
        if (i + 2 > all.size()) return fail("odd hex digits");
        char* end = nullptr;
        const std::string two = all.substr(i, 2);
        data.push_back(static_cast<uint8_t>(std::strtoul(two.c_str(), &end, 16)));
        if (*end) return fail("bad hex " + two);
      }
      w.Record(static_cast<uint8_t>(type), data);
    } else {
      return fail("unknown line " + what);
    }
  }
  // Gives a text without any record lines its start record, so even an empty description yields a
  // head, a start and an end.
  start();
  w.End();
  *out = w.Data();
  return true;
}

}  // namespace wpgwrite
