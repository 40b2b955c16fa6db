// The project's WPG writer: makes WPG 1.0 drawings for the reader's tests, its fuzz seeds, its
// benchmark and the gallery, either record by record (`WpgWriter`) or from a small text
// description (`WriteDescription`, the `wpgmake` tool). It writes what the reader reads: the
// 16-byte head, records with one-, two- and four-byte lengths, the attribute, shape, text,
// colour-map and bitmap records (run-coded rows), and the start and end records.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace wpgwrite {

using Bytes = std::vector<uint8_t>;
using Point = std::pair<int, int>;

// The 16 bytes a WPG 1.0 file starts with.
extern const uint8_t kHead[16];

enum class Length { Shortest, Word, Long };

// One picture: width x height pixels of `bits` (1, 2, 4 or 8) per pixel, rows top first, each
// row's pixels packed high bits first (a byte per pixel for 8 bits).
struct Picture {
  int width = 0, height = 0, bits = 1;
  std::vector<Bytes> rows;
  // The row bytes of a picture whose pixel (x, y) is f(x, y).
  template <class F>
  static Picture Of(int width, int height, int bits, F f) {
    Picture p{width, height, bits, {}};
    const size_t rowBytes = (static_cast<size_t>(width) * bits + 7) / 8;
    for (int y = 0; y < height; ++y) {
      Bytes row(rowBytes, 0);
      for (int x = 0; x < width; ++x) {
        const unsigned v = static_cast<unsigned>(f(x, y)) & ((1u << bits) - 1);
        const size_t bit = static_cast<size_t>(x) * bits;
        row[bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
      }
      p.rows.push_back(std::move(row));
    }
    return p;
  }
};

// Run-codes rows as the format does: repeats of three or more as runs (0xFF runs of a whole
// 0x80 n when they are long), the rest as literals, and a row equal to the one before as a
// repeat of the row (00 n).
Bytes RunCode(const std::vector<Bytes>& rows);

class WpgWriter {
 public:
  WpgWriter();  // the head
  // One record: its type, its length (the shortest form, or the one asked for), its data.
  WpgWriter& Record(uint8_t type, const Bytes& data, Length form = Length::Shortest);
  // Bytes as they are, for broken files.
  WpgWriter& Raw(const Bytes& bytes);
  WpgWriter& Start(int width, int height);  // record 15
  WpgWriter& End();                         // record 16
  WpgWriter& Fill(uint8_t style, uint8_t color);
  WpgWriter& Line(uint8_t style, uint8_t color, int width);
  WpgWriter& Polyline(const std::vector<Point>& points, uint8_t type = 6);  // 4, 6 or 8
  WpgWriter& Polygon(const std::vector<Point>& points) { return Polyline(points, 8); }
  WpgWriter& LineSegment(int x1, int y1, int x2, int y2);  // record 5
  WpgWriter& Rect(int x, int y, int width, int height);
  WpgWriter& Ellipse(int cx, int cy, int rx, int ry, int start = 0, int end = 360);
  WpgWriter& TextAttributes(int height, int font);
  WpgWriter& Text(int x, int y, const std::string& text);
  WpgWriter& ColorMap(int start, const std::vector<uint32_t>& rgb);  // 0xRRGGBB entries
  // Record 25 with sub-record 0: the one-bit picture's background and foreground indices.
  WpgWriter& BitmapColors(uint8_t background, uint8_t foreground);
  // Record 11 (over the page), or record 20 placed in (x1, y1)-(x2, y2) when `placed`.
  WpgWriter& Bitmap(const Picture& p);
  WpgWriter& Bitmap(const Picture& p, int x1, int y1, int x2, int y2);
  // A bitmap record with its run-coded data as given.
  WpgWriter& BitmapData(int width, int height, int bits, const Bytes& data);
  const Bytes& Data() const { return bytes_; }

 private:
  Bytes bytes_;
};

// A description, one record a line ('#' starts a comment):
//   page W H                  (record 15; written first when missing)
//   line STYLE COLOR WIDTH    fill STYLE COLOR       font HEIGHT FONT
//   rect X Y W H              ellipse CX CY RX RY [START END]
//   polyline X Y X Y ...      polygon X Y ...        marks X Y ... (record 4)
//   segment X1 Y1 X2 Y2       (record 5)
//   text X Y WORDS...         colors START RRGGBB... bitcolors BG FG
//   bitmap BITS W H [X1 Y1 X2 Y2]   (a test picture: diagonal bands of the palette)
//   grid KIND COLUMNS ROWS    (COLUMNS x ROWS objects of KIND rect|ellipse|polygon|text, for timing)
//   record TYPE HEX...        any record, its data in hex
// The end record is written after the last line. Answers false with `error` set
// ("line N: ...") when a line does not parse.
bool WriteDescription(const std::string& text, Bytes* out, std::string* error);

// The test picture of `bitmap`: pixel (x, y) is (x + y) mod 2^bits, so every two neighbours differ
// and every value comes up; for one bit a checkerboard of 3-pixel squares.
Picture BandPicture(int bits, int width, int height);

}  // namespace wpgwrite
