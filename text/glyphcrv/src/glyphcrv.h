// The text-to-outline tool's internals, shared by its files (private to the module and its tests).
//
// Four stages, one file each:
//   convert.cpp  the requests, the walk over the selection, the per-object driver and undo;
//   capture.cpp  the capture of the host's own drawing of a text object (its text runs);
//   engine.cpp   glyph outlines to Bezier groups: fonts, contour buffers, the object builder;
//   truetype.cpp and atmbind.cpp, the two glyph sources, which feed the engine's segment sink.
// Points are 16.16 values in the pixels of the capture (the view's); objects are built with the
// inverse view scale, so they land in document units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/color.h"
#include "host/geometry.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/text.h"
#include "host/tool.h"
#include "shapehub/element_list.h"
#include "windows.h"

namespace glyphcrv {

constexpr uint32_t kSignature = 0x78747A62;  // "bztx"
constexpr int16_t kHollow = 1;
constexpr int16_t kFilled = 2;

// Style bits.
constexpr int16_t kUnderline = 0x04;
constexpr int16_t kOutline = 0x08;
constexpr int16_t kShadow = 0x10;
constexpr int16_t kStrikeout = 0x80;
constexpr int16_t kLineStyles = kUnderline | kStrikeout;  // 0x84
constexpr int16_t kOpenStyles = kOutline | kShadow;       // 0x18: always hollow
constexpr int16_t kFontStyleMask = 0xFF63;                // what a font is looked up by

// Outline kinds.
constexpr int16_t kKindAtm = 0;
constexpr int16_t kKindTrueType = 1;
constexpr int16_t kKindNone = -1;

// Port text mode bits.
constexpr uint16_t kDoubleByteText = 2;
constexpr uint16_t kNoFontSetUp = 4;

// ---- module state (glyphcrv_main.cpp, convert.cpp)

struct Module {
  HINSTANCE instance = 0;
  ToolParams* pb = nullptr;
  HostProc* drawProcs = nullptr;    // HV_DRAW_PROCS, re-read before each conversion
  PortRecord* port = nullptr;       // HV_PORT
  HostProc* outputProcs = nullptr;  // HV_OUTPUT_PROCS
  int16_t alertsOn = 1;
  int16_t requestMode = 0;          // 1 while another tool or the host asks
  int16_t atmUp = 0;
  HostHandle newObjects = 0;        // groups made by the current menu command
};
extern Module g;

// Re-reads the three host tables.
void ReadHostTables();

// ---- glyph outlines to Bezier groups (engine.cpp)

#pragma pack(push, 1)
// One per font and style met during one conversion.
struct OutlineFontRecord {
  int16_t font;
  int16_t style;
  uint8_t failed;       // 1: this font and style cannot be converted
  int16_t kind;         // kKindTrueType or kKindAtm
  Fixed matrix[6];      // TrueType 1, 0, 0, 1, 0, 0; ATM 1, 0, 0, -1, 0, 0
  HostHandle handles[4];
};
static_assert(sizeof(OutlineFontRecord) == 47);

// One per finished contour of a character.
struct GroupStruct {
  HostHandle buffer;  // the contour's path data, trimmed to its points
  int16_t zero;
  uint8_t area[16];   // HostCall483's bounds of the contour
};
static_assert(sizeof(GroupStruct) == 22);
#pragma pack(pop)

struct Engine {
  LongPt pen{};
  int16_t kind = kKindNone;
  bool filled = false;
  bool open = false;           // an outline build is open
  Fixed hs = 0x10000, vs = 0x10000;
  Fixed m1 = 0, m2 = 0, m3 = 0, m4 = 0;
  ColorRecord color{};
  Fixed savedScaleH = 0x10000, savedScaleV = 0x10000;  // kept by the capture
  HostProc* builder = nullptr;
  // The contour being collected: its points gather here and go into a host handle of their
  // exact size, once, when the contour ends.
  std::vector<LongPt> points;
  // What the run's glyphs come from, set up on its first glyph: the font's record (its matrix)
  // and whether the device context's font has outline metrics (-1: not asked yet).
  bool sourceReady = false;
  int32_t sourceFound = 0;
  Fixed sourceMatrix[6] = {};
  int8_t outlineMetrics = -1;
  std::vector<uint8_t> glyphBytes;  // the native outline of the current glyph
  bool lost = false;           // a piece of the current character was lost (memory, the builder)
  int32_t contoursKept = 0;    // contours of the current character in its list (its first slots)
  int32_t contourSlots = 0;    // elements the list holds (slots past contoursKept are cleared)
  HostElementList* contours = nullptr;  // the finished contours of the current character, one list a build
  HostElementList* fonts = nullptr;
  // Every object the open build made (paths, strokes, groups): when the build ends without a
  // group, those the builder left in the layer (a group it could not make leaves its members
  // there) go again, so a failed conversion leaves nothing of itself behind.
  std::vector<int16_t> built;
  // Host values 193 and 303, held at 0 while a string is measured character by character.
  bool widthsHeld = false;
  int32_t held193 = 0, held303 = 0;
};
extern Engine e;

// The outline metrics of the device context's font, fetched into a host handle whose first word
// is set to 114: 1 (and *out filled when given and whole), 0 when the font has none, -1 when the
// handle could not be made.
int16_t FetchOutlineMetrics(HDC dc, OUTLINETEXTMETRIC* out, bool* filled);
void CreateFontList();
void DisposeFontList();
// 0 when the font can be converted; 1 (TrueType not available), 3 (neither TrueType nor the
// outline engine) otherwise. Remembers the answer for the conversion.
int16_t FontKind(int16_t font, int16_t style);
// 0, or the host's memory error / -1 when no builder can be had.
int16_t OpenOutlineBuild(int16_t mode);
// The group of everything built since the opening (0 or less: none).
int16_t CloseOutlineBuild(int16_t failure);
int16_t ConvertString(const uint8_t* text, int32_t count, const LongPt* pen, int16_t font, int16_t style,
                      int16_t size, Fixed hScale, Fixed vScale, const ColorRecord* color, const StyleParms* run);
int16_t ConvertOneCharacter(const uint8_t* text, const LongPt* pen, int16_t font, int16_t style, int16_t size,
                            Fixed hScale, Fixed vScale, const ColorRecord* color, int16_t angle, const LongPt* centre);

// The segment sink the glyph sources feed: points in glyph space as 16.16 (x, y).
void AddCubicSegment(Fixed x0, Fixed y0, Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3);
void CloseContour();
void EndContour();
// Starts the contour list of a new character (drops one left over).
void NewContourList();
// A new run (or a lone character): its font's outline source is set up again on its first glyph.
void NewRunSource();
// The host's width of characters in the run's style (host values 193 and 303 held at 0).
Fixed HostWidth(const uint8_t* text, int16_t count, const StyleParms* run);

// ---- TrueType glyph outlines (truetype.cpp)

// One contour of a native glyph outline: its points with on-curve marks.
struct NativeContour {
  uint32_t recordBytes = 0;  // cb - 16: the bytes its working arrays are sized by
  std::vector<Fixed> x, y;
  std::vector<uint8_t> on;
};

// Walks a native outline buffer (polygon headers and curve records) within [data, data + size),
// calling `contour` for each contour. Stops, answering false, at the first header or record that
// does not fit what is left (a zero size included); contours before it were delivered.
using ContourCallback = bool (*)(const NativeContour& contour, void* context);
bool WalkNativeOutline(const uint8_t* data, size_t size, ContourCallback contour, void* context);

// Emits a contour of n points (quadratic B-spline with on-curve marks) as cubic segments.
void ContourToCubics(int32_t n, const Fixed* x, const Fixed* y, const uint8_t* on);
// The glyph's contours from the port's device context: nonzero on success, 0 on failure; 1
// without doing anything when `found` is 0. The outline metrics are asked for once a run.
int16_t GlyphContours(const uint8_t* text, int32_t found, int16_t font, int16_t style, int16_t size);

// ---- the outline font engine (atmbind.cpp)

int16_t BindAtm();
int16_t AtmFontAvailable(const char* face, int16_t weight, uint8_t italic, uint8_t underline, uint8_t strikeout,
                         int16_t* exact);
int16_t AtmGetOutline(uint16_t character);
void ForgetAtm();

// ---- the capture of the host's text drawing (capture.cpp)

int16_t BeginCapture(int16_t object, int32_t start, int32_t count);
void EndCapture();
int16_t CaptureFailure();

// ---- the requests and the menu command (convert.cpp)

void MenuUpdate(uint32_t menuTable, int16_t entry);
void MenuCommand(int16_t mode);
void TextToBezier(TextToBezierRequest* request);
void DrawTextOutline(void* request);
void Undo();
void ForgetUndo();

}  // namespace glyphcrv

// Exported procedures (called by the host, the element lists and the outline font engine).
DX_EXPORT int16_t checkSelectedObjectsProc(int16_t object, void* ok);
DX_EXPORT int16_t makeTextObjectsIntoBeziersProc(int16_t object, void* job);
DX_EXPORT int16_t doForTextProc(int16_t object, void* job);
DX_EXPORT int16_t findFontProc(void* element, intptr_t key);
DX_EXPORT void DisposeFontRecord(void* element);
DX_EXPORT int16_t createBezierGroupCharProc(void* element, intptr_t context);
DX_EXPORT void disposeGroupCharProc(void* element);
DX_EXPORT BOOL GLYPHCRVMOVETO(void* point, void* context);
DX_EXPORT BOOL GLYPHCRVLINETO(void* point, void* context);
DX_EXPORT BOOL GLYPHCRVCURVETO(void* p1, void* p2, void* p3, void* context);
DX_EXPORT BOOL GLYPHCRVCLOSEPATH(void* context);
DX_EXPORT int16_t GlyphcrvWizString(int16_t count, const uint8_t* text, StyleParms* style, WizPtrParms* state);
DX_EXPORT void BezDrawTextAt(int32_t angle, const LongPt* centre, const LongPt* position, int16_t count,
                             const char* text);
