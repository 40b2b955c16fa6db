// The QXM token set: token numbers, group kinds, and the payload records the tokens carry.
//
// A filter describes a drawing as an ordered stream of tokens. Coordinates and lengths are
// signed 16.16 dwords in the filter's page units, x to the right, y downward; angles are 16.16
// radians; strings are 8-bit characters without a NUL; ids are dwords, 0 for none. A token
// reaches the client with no payload, one value, a block (strings and lists then start with a
// word count), or in the variable form (item count and byte count given separately).
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Token numbers ------------------------------------------------------------------------------

constexpr uint16_t QXM_TOKEN_END_STREAM = 3;
constexpr uint16_t QXM_TOKEN_BEGIN_GROUP = 256;  // QxmGroupHead
constexpr uint16_t QXM_TOKEN_END_GROUP = 257;    // closes the innermost open group
constexpr uint16_t QXM_TOKEN_258 = 258;          // stream-header words
constexpr uint16_t QXM_TOKEN_259 = 259;
constexpr uint16_t QXM_TOKEN_260 = 260;
constexpr uint16_t QXM_TOKEN_261 = 261;
constexpr uint16_t QXM_TOKEN_PRODUCER = 262;       // string: producing filter and version
constexpr uint16_t QXM_TOKEN_NAME = 263;           // string: name of the enclosing group
constexpr uint16_t QXM_TOKEN_SOURCE_FORMAT = 265;  // word length + characters
constexpr uint16_t QXM_TOKEN_269 = 269;            // QxmColor inside a 0x03000000 group
constexpr uint16_t QXM_TOKEN_LINE_COLOR = 271;     // QxmColor
constexpr uint16_t QXM_TOKEN_LINE_COLOR2 = 272;    // QxmColor
constexpr uint16_t QXM_TOKEN_273 = 273;
constexpr uint16_t QXM_TOKEN_LINE_WIDTH = 274;  // dword
constexpr uint16_t QXM_TOKEN_275 = 275;
constexpr uint16_t QXM_TOKEN_LINE_END = 276;  // QxmLineEnd
constexpr uint16_t QXM_TOKEN_277 = 277;
constexpr uint16_t QXM_TOKEN_DASH_PATTERN = 279;  // block: word n + n dwords; variable: n dwords
constexpr uint16_t QXM_TOKEN_280 = 280;
constexpr uint16_t QXM_TOKEN_FILL_KIND = 282;  // word: QXM_FILL_...
constexpr uint16_t QXM_TOKEN_283 = 283;
constexpr uint16_t QXM_TOKEN_FILL_COLOR = 284;   // QxmColor
constexpr uint16_t QXM_TOKEN_FILL_COLOR2 = 285;  // QxmColor
constexpr uint16_t QXM_TOKEN_286 = 286;
constexpr uint16_t QXM_TOKEN_FILL_GEOMETRY = 287;   // QxmFillGeometry
constexpr uint16_t QXM_TOKEN_DEFINITION_ID = 288;   // dword: record up to the next end group
constexpr uint16_t QXM_TOKEN_PATTERN_TILE = 289;    // 20 bytes
constexpr uint16_t QXM_TOKEN_GRADIENT_STOPS = 290;  // block: word n + n QxmGradientStop; variable: stops
constexpr uint16_t QXM_TOKEN_FONT_ATTRIBUTES = 291; // 12 bytes
constexpr uint16_t QXM_TOKEN_292 = 292;             // dword id: replay that definition
constexpr uint16_t QXM_TOKEN_FONT_ID = 293;         // dword font definition id
constexpr uint16_t QXM_TOKEN_FONT_SIZE = 294;       // dword
constexpr uint16_t QXM_TOKEN_295 = 295;             // word text style bits
constexpr uint16_t QXM_TOKEN_297 = 297;
constexpr uint16_t QXM_TOKEN_298 = 298;  // dword character spacing
constexpr uint16_t QXM_TOKEN_306 = 306;  // word character spacing
constexpr uint16_t QXM_TOKEN_310 = 310;
constexpr uint16_t QXM_TOKEN_311 = 311;
constexpr uint16_t QXM_TOKEN_312 = 312;
constexpr uint16_t QXM_TOKEN_315 = 315;  // word alignment: 0 left, 1 right, 2 centre, 3 and 4 full
constexpr uint16_t QXM_TOKEN_317 = 317;  // dword line spacing
constexpr uint16_t QXM_TOKEN_318 = 318;
constexpr uint16_t QXM_TOKEN_319 = 319;
constexpr uint16_t QXM_TOKEN_320 = 320;
constexpr uint16_t QXM_TOKEN_321 = 321;
constexpr uint16_t QXM_TOKEN_322 = 322;
constexpr uint16_t QXM_TOKEN_TRANSFORM = 334;       // QxmTransform
constexpr uint16_t QXM_TOKEN_BOUNDS = 335;          // QxmRect
constexpr uint16_t QXM_TOKEN_USE_DEFINITION = 336;  // dword id
constexpr uint16_t QXM_TOKEN_337 = 337;
constexpr uint16_t QXM_TOKEN_RECTANGLE = 339;   // QxmRect
constexpr uint16_t QXM_TOKEN_ELLIPSE = 340;     // QxmRect: the bounding rectangle
constexpr uint16_t QXM_TOKEN_ROUND_RECT = 341;  // QxmRoundRect
constexpr uint16_t QXM_TOKEN_ARC = 342;         // QxmArc
constexpr uint16_t QXM_TOKEN_POLYLINE = 343;    // QxmPoint list
constexpr uint16_t QXM_TOKEN_344 = 344;         // QxmPoint list: cubic segments of four points
constexpr uint16_t QXM_TOKEN_BEZIER = 345;      // QxmPoint list: one or more sub-paths
constexpr uint16_t QXM_TOKEN_TEXT_CHARS = 347;  // block: word count + characters; variable: characters
constexpr uint16_t QXM_TOKEN_348 = 348;
constexpr uint16_t QXM_TOKEN_349 = 349;
constexpr uint16_t QXM_TOKEN_350 = 350;
constexpr uint16_t QXM_TOKEN_TRANSFORM2 = 351;     // QxmTransform, also dropped at the next end group
constexpr uint16_t QXM_TOKEN_IMAGE = 355;          // QxmImageHeader
constexpr uint16_t QXM_TOKEN_IMAGE_PALETTE = 356;  // block: word n, word model, 4 zero bytes, n entries
constexpr uint16_t QXM_TOKEN_IMAGE_DATA = 357;     // block: word byte count + one row's bytes

// The range of tokens the filter bridge acts on; every other number is accepted and ignored.
constexpr uint16_t QXM_TOKEN_FIRST = 256;
constexpr uint16_t QXM_TOKEN_LAST = 357;
// A block-form token posted with number 0 is taken as 292.
constexpr uint16_t QXM_TOKEN_ZERO_ALIAS = QXM_TOKEN_292;

// ---- Group kinds (first dword of token 256) -----------------------------------------------------

constexpr uint32_t QXM_GROUP_STREAM = 0x00010001;  // stream header (drwread posts 0x00010000)
constexpr uint32_t QXM_GROUP_STREAM_DRW = 0x00010000;
constexpr uint32_t QXM_GROUP_DOCUMENT = 0x01000000;
constexpr uint32_t QXM_GROUP_03000000 = 0x03000000;
constexpr uint32_t QXM_GROUP_FONT = 0x06000000;
constexpr uint32_t QXM_GROUP_STYLE = 0x07000000;
constexpr uint32_t QXM_GROUP_07010000 = 0x07010000;
constexpr uint32_t QXM_GROUP_OBJECT = 0x08000000;
constexpr uint32_t QXM_GROUP_08010000 = 0x08010000;
constexpr uint32_t QXM_GROUP_TEXT = 0x08010100;
constexpr uint32_t QXM_GROUP_08010200 = 0x08010200;
constexpr uint32_t QXM_GROUP_IMAGE = 0x08020000;
constexpr uint32_t QXM_GROUP_GRAPHIC = 0x08040000;
constexpr uint32_t QXM_GROUP_BOUNDS = 0x08040100;
constexpr uint32_t QXM_GROUP_LAYER = 0x08040200;
constexpr uint32_t QXM_GROUP_08040300 = 0x08040300;  // enveloped group: the envelope shape first

// ---- Values -------------------------------------------------------------------------------------

// Colour models of QxmColor.
constexpr uint16_t QXM_COLOR_RGB = 0x3101;
constexpr uint16_t QXM_COLOR_RGB16 = 0x3201;
constexpr uint16_t QXM_COLOR_HSL = 0x3203;
constexpr uint16_t QXM_COLOR_CMYK = 0x4102;
constexpr uint16_t QXM_COLOR_CMYK16 = 0x4202;

// QxmPoint flags.
constexpr uint16_t QXM_POINT_ANCHOR = 0x01;       // on the path (clear: a Bezier control point)
constexpr uint16_t QXM_POINT_END_SUBPATH = 0x04;  // last point of a sub-path
constexpr uint16_t QXM_POINT_CLOSED = 0x08;       // the path is closed
constexpr uint16_t QXM_POINT_LAST = 0x10;         // last point of the token

// Fill kinds of token 282.
constexpr uint16_t QXM_FILL_NONE = 0;
constexpr uint16_t QXM_FILL_SOLID = 1;
constexpr uint16_t QXM_FILL_PATTERN = 6;
constexpr uint16_t QXM_FILL_LINEAR = 100;
constexpr uint16_t QXM_FILL_RADIAL = 101;
constexpr uint16_t QXM_FILL_OTHER_GRADIENT = 102;

// Line-end ids of token 276 that set no line end.
constexpr uint32_t QXM_LINE_END_NONE = 0;
constexpr uint32_t QXM_LINE_END_NONE2 = 0xFFFFFFFE;

// ---- Payload records ----------------------------------------------------------------------------

#pragma pack(push, 1)

// A colour (14 bytes): model, a zero dword, four component words.
struct QxmColor {
  uint16_t model;           // 0
  uint32_t zero;            // 2
  uint16_t component[4];    // 6
};
static_assert(sizeof(QxmColor) == 14 && offsetof(QxmColor, component) == 6);

// A point of a point list (10 bytes).
struct QxmPoint {
  uint16_t flags;  // 0: QXM_POINT_...
  int32_t x;       // 2
  int32_t y;       // 6
};
static_assert(sizeof(QxmPoint) == 10 && offsetof(QxmPoint, x) == 2 && offsetof(QxmPoint, y) == 6);

// Token 256 (10 bytes).
struct QxmGroupHead {
  uint32_t kind;   // 0: QXM_GROUP_...
  uint32_t id;     // 4
  uint16_t extra;  // 8
};
static_assert(sizeof(QxmGroupHead) == 10 && offsetof(QxmGroupHead, id) == 4 && offsetof(QxmGroupHead, extra) == 8);

// Tokens 335, 339 and 340 (16 bytes): two corners.
struct QxmRect {
  int32_t x1, y1, x2, y2;
};
static_assert(sizeof(QxmRect) == 16);

// Token 341 (24 bytes).
struct QxmRoundRect {
  QxmRect rect;
  int32_t radiusX;  // 16
  int32_t radiusY;  // 20
};
static_assert(sizeof(QxmRoundRect) == 24 && offsetof(QxmRoundRect, radiusY) == 20);

// Token 342 (26 bytes).
struct QxmArc {
  QxmRect rect;
  int32_t start;     // 16
  int32_t sweep;     // 20
  uint16_t closure;  // 24
};
static_assert(sizeof(QxmArc) == 26 && offsetof(QxmArc, closure) == 24);

// Tokens 334 and 351 (26 bytes). Kind 1 maps (x, y) to (a x + c y + tx, b x + d y + ty); kind 2
// moves (x, y) by (a, b).
struct QxmTransform {
  uint16_t kind;  // 0
  int32_t a, b, c, d, tx, ty;
};
static_assert(sizeof(QxmTransform) == 26 && offsetof(QxmTransform, a) == 2 && offsetof(QxmTransform, ty) == 22);

// Token 276 (12 bytes).
struct QxmLineEnd {
  uint32_t id;    // 0: the line-end definition; QXM_LINE_END_NONE(2): none
  uint16_t end;   // 4: 0 first end, 1 second end, 2 both
  int32_t size;   // 6
  uint16_t turn;  // 10: 1 = turn with the path
};
static_assert(sizeof(QxmLineEnd) == 12 && offsetof(QxmLineEnd, size) == 6 && offsetof(QxmLineEnd, turn) == 10);

// Token 287 (10 bytes).
struct QxmFillGeometry {
  uint16_t flag;  // 0: non-zero: no direction
  int32_t x;      // 2
  int32_t y;      // 6
};
static_assert(sizeof(QxmFillGeometry) == 10);

// One stop of token 290 (30 bytes).
struct QxmGradientStop {
  QxmColor start;     // 0
  QxmColor end;       // 14
  uint16_t position;  // 28: 0..65535 of the way; 0xFFFF: the stop holds both end colours
};
static_assert(sizeof(QxmGradientStop) == 30 && offsetof(QxmGradientStop, position) == 28);

// Token 355 (32 bytes).
struct QxmImageHeader {
  uint32_t width;          // 0: pixels
  uint32_t height;         // 4
  uint32_t resolutionH;    // 8
  uint32_t resolutionV;    // 12
  uint16_t colorModel;     // 16
  uint32_t zero18;         // 18
  uint16_t bitsPerPixel;   // 22
  uint32_t zero24;         // 24
  uint16_t rowWidth;       // 28: pixels, rounded up to a multiple of 32 bits
  uint16_t rowsPerToken;   // 30
};
static_assert(sizeof(QxmImageHeader) == 32 && offsetof(QxmImageHeader, colorModel) == 16 &&
              offsetof(QxmImageHeader, bitsPerPixel) == 22 && offsetof(QxmImageHeader, rowWidth) == 28 &&
              offsetof(QxmImageHeader, rowsPerToken) == 30);

#pragma pack(pop)
