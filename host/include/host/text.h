// The host's text records: current attributes and the masks that say which of them are meant,
// the stored data of a text object with its extension record, the record of the text open for
// editing, the `TexU` extension block with its frame-link record, the layout summary, and the
// two records the host hands to a text-run procedure.
//
// The host defines these records and tools read them by offset, so every offset below is fixed
// (little-endian, packed). Characters are single bytes in the system's 8-bit character set,
// Windows ANSI (code page 1252).
// Values marked 16.16 are Fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/fourcc.h"
#include "host/geometry.h"

// A host memory handle (also declared with the service stubs).
using HostHandle = uint32_t;

#pragma pack(push, 1)

// ---- TextAttributeRecord ------------------------------------------------------------------------

// The host's current attributes (HV_TEXT_ATTRIBUTES), the attributes of the selected text
// (HV_187), and the private copies tools keep. The first 50 bytes are also the layout of one
// style of a text's style table, whose word 0 is then the style's use count.
struct TextAttributeRecord {
  uint16_t vertical;       // 0: bit 0 vertical text
  uint8_t host2[4];        // 2: carried unchanged
  int16_t font;            // 6: host font number
  uint8_t style;           // 8: TEXT_STYLE_...
  uint8_t setMark;         // 9: 255 after the type specifications dialog stored the record
  int16_t size;            // 10: whole points, 0 = not given
  uint16_t color[3];       // 12: red, green, blue
  Fixed kerning;           // 18: 16.16 extra advance per character; negative tightens
  int16_t hScaleNum;       // 22
  int16_t vScaleNum;       // 24
  int16_t hScaleDen;       // 26
  int16_t vScaleDen;       // 28
  Fixed baselineShift;     // 30: 16.16; negative raises, positive lowers
  uint32_t caseBits;       // 34: TEXT_CASE_...
  uint8_t host38[8];       // 38: carried unchanged
  int16_t styleSetId;      // 46
  int16_t colorEntry;      // 48
  Fixed lineSpacing;       // 50: multiple of the line height (0x10000 single)
  int16_t justification;   // 54: TEXT_JUSTIFY_...
  Fixed leading;           // 56: 16.16 added to the line spacing
};
static_assert(sizeof(TextAttributeRecord) == 60);
static_assert(offsetof(TextAttributeRecord, vertical) == 0 && offsetof(TextAttributeRecord, font) == 6 &&
              offsetof(TextAttributeRecord, style) == 8 && offsetof(TextAttributeRecord, setMark) == 9 &&
              offsetof(TextAttributeRecord, size) == 10 && offsetof(TextAttributeRecord, color) == 12);
static_assert(offsetof(TextAttributeRecord, kerning) == 18 && offsetof(TextAttributeRecord, hScaleNum) == 22 &&
              offsetof(TextAttributeRecord, vScaleNum) == 24 && offsetof(TextAttributeRecord, hScaleDen) == 26 &&
              offsetof(TextAttributeRecord, vScaleDen) == 28 && offsetof(TextAttributeRecord, baselineShift) == 30 &&
              offsetof(TextAttributeRecord, caseBits) == 34);
static_assert(offsetof(TextAttributeRecord, styleSetId) == 46 && offsetof(TextAttributeRecord, colorEntry) == 48 &&
              offsetof(TextAttributeRecord, lineSpacing) == 50 &&
              offsetof(TextAttributeRecord, justification) == 54 && offsetof(TextAttributeRecord, leading) == 56);

// One style of a style table: the first 50 bytes of a TextAttributeRecord.
constexpr size_t kTextStyleSize = 50;

constexpr uint8_t TEXT_STYLE_BOLD = 0x01;
constexpr uint8_t TEXT_STYLE_ITALIC = 0x02;
constexpr uint8_t TEXT_STYLE_UNDERLINE = 0x04;
constexpr uint8_t TEXT_STYLE_OUTLINE = 0x08;
constexpr uint8_t TEXT_STYLE_SHADOW = 0x10;
constexpr uint8_t TEXT_STYLE_STRIKE = 0x80;

constexpr uint32_t TEXT_CASE_SMALL_CAPS = 0x1;
constexpr uint32_t TEXT_CASE_UPPER = 0x2;
constexpr uint32_t TEXT_CASE_LOWER = 0x4;
constexpr uint32_t TEXT_CASE_TITLE = 0x8;

constexpr int16_t TEXT_JUSTIFY_LEFT = 0;
constexpr int16_t TEXT_JUSTIFY_CENTER = 1;
constexpr int16_t TEXT_JUSTIFY_RIGHT = -1;
constexpr int16_t TEXT_JUSTIFY_FULL = 4;

constexpr uint8_t kTextSetMarkDialog = 255;

// ---- TextAttributeMask ---------------------------------------------------------------------------

// HV_186 (read: the attributes that have one value over the text; a clear bit = mixed) and HV_183
// (written: the attributes a tool set in the record) share this layout.
using TextAttributeMask = uint32_t;
constexpr uint32_t TAM_FONT = 0x00000001;
constexpr uint32_t TAM_STYLE = 0x00000002;
constexpr uint32_t TAM_SIZE = 0x00000004;
constexpr uint32_t TAM_COLOR = 0x00000008;          // colour words and colour entry
constexpr uint32_t TAM_BASELINE = 0x00010000;
constexpr uint32_t TAM_BASELINE_CODE = 0x00040000;  // HostSetTextAttributes: shift given as -1/0/1
constexpr uint32_t TAM_KERNING = 0x00100000;
constexpr uint32_t TAM_SCALE = 0x00400000;
constexpr uint32_t TAM_SMALL_CAPS = 0x01000000;     // always with TAM_CASE
constexpr uint32_t TAM_KEEP_CASE = 0x02000000;      // HV_207 names case bits to keep over mixed text
constexpr uint32_t TAM_KEEP_STYLE = 0x04000000;     // HV_224 names style bits to keep over mixed text
constexpr uint32_t TAM_CASE_OFF = 0x08000000;       // the chosen case is switched off again
constexpr uint32_t TAM_CASE = 0x10000000;
constexpr uint32_t TAM_STYLE_SET = 0x20000000;      // styleSetId
constexpr uint32_t TAM_40000000 = 0x40000000;
constexpr uint32_t TAM_80000000 = 0x80000000;
constexpr uint32_t TAM_ALL = 0xF151000F;
constexpr uint32_t TAM_DIALOG_START = 0x06000000;
constexpr uint32_t TAM_CASE_ON = 0x16000000;
constexpr uint32_t TAM_CASE_AGAIN = 0x18000000;
constexpr uint32_t kKeepCaseForCaseCommand = 0xFFFFFFF1;

// Codes of HostTextAttributesChanged.
constexpr int32_t TAC_ATTRIBUTES = 0x00000040;     // the record under HV_183
constexpr int32_t TAC_JUSTIFICATION = 0x00000080;  // and its justification
constexpr int32_t TAC_LEADING = 0x00000100;        // and its leading and line spacing
constexpr int32_t TAC_VERTICAL = 0x00000200;       // and its vertical bit
constexpr int32_t TAC_TYPE_MENU = 0x00000065;      // the Type... command: run the dialog
// The text ruler's paragraph codes; the high word carries the value.
constexpr int32_t TAC_RULER_SPACING = 0x00000028;  // spacing in half lines (2, 3, 4), 0: step by HV_204
constexpr int32_t TAC_RULER_JUSTIFY = 0x0000000E;  // 0 left, 1 centre, -1 right, 2 full
constexpr int32_t TAC_DIALOG_APPLY = 0x29450000;   // high word of the dialog's Apply code

// ---- TextObjectData ------------------------------------------------------------------------------

// The data of a stored text object (kind OBJ_TEXT): this header, the characters (one pad byte
// when their count is odd), block 1 (style runs), block 2 (style table), block 3 (line
// heights), then the TextObjectExtension. Offsets inside use the low 16 bits of the lengths.
struct TextObjectData {
  uint8_t host0[14];      // 0
  uint16_t formatMark;    // 14: kTextFormatMarkStyleSets when the style-set tool may update runs
  int16_t justification;  // 16
  int32_t textLength;     // 18
  int16_t modeWord;       // 22
  uint16_t host24;        // 24
  int32_t block1Length;   // 26: style runs
  int32_t block3Length;   // 30: line heights
  int32_t block2Length;   // 34: style table
  // 38: the characters
};
static_assert(sizeof(TextObjectData) == 38);
static_assert(offsetof(TextObjectData, formatMark) == 14 && offsetof(TextObjectData, justification) == 16 &&
              offsetof(TextObjectData, textLength) == 18 && offsetof(TextObjectData, modeWord) == 22 &&
              offsetof(TextObjectData, block1Length) == 26 && offsetof(TextObjectData, block3Length) == 30 &&
              offsetof(TextObjectData, block2Length) == 34);

constexpr size_t kTextCharsOffset = 38;
constexpr uint16_t kTextFormatMarkStyleSets = 0x7071;

// Offset of the extension record in a text object's data, from its header alone.
inline uint32_t TextExtensionOffset(const TextObjectData& d) {
  uint32_t n = static_cast<uint16_t>(d.textLength);
  return static_cast<uint16_t>(kTextCharsOffset + n + (n & 1) + static_cast<uint16_t>(d.block1Length) +
                               static_cast<uint16_t>(d.block2Length) + static_cast<uint16_t>(d.block3Length));
}

// Style-run block (block 1; also the handle TextEditRecord.styleRuns): word 0 the number of runs,
// word 2 the number of styles, runs from offset 20, then the end mark {length + 1, -1}.
struct TextStyleRun {
  int32_t start;  // 0
  int16_t style;  // 4: index into the style table
};
static_assert(sizeof(TextStyleRun) == 6);
struct TextRunBlockHeader {
  int16_t runCount;    // 0
  int16_t styleCount;  // 2
  uint8_t host4[16];   // 4
};
static_assert(sizeof(TextRunBlockHeader) == 20);
constexpr size_t kTextRunsOffset = 20;

// One line of a line-height table (block 3; TextEditRecord.lineHeights).
struct TextLineHeight {
  Fixed height;  // 0: the line's height including spacing and leading
  Fixed ascent;  // 4: the baseline's distance below the line's top
};
static_assert(sizeof(TextLineHeight) == 8);

// ---- TextObjectExtension -------------------------------------------------------------------------

struct TextObjectExtension {
  uint16_t host0;          // 0
  uint32_t tag;            // 2: "QuR2"
  uint32_t flags;          // 6: TOX_HAS_TEXT_EXTENSION
  uint16_t host10;         // 10
  int32_t partLength[4];   // 12: variable parts 1 to 4
  int32_t tabLength;       // 28: variable part 5, the TabBlock
  uint8_t host32[8];       // 32
  Fixed leading;           // 40
  Fixed spacing;           // 44
  uint8_t host48[72];      // 48
};
static_assert(sizeof(TextObjectExtension) == 120);
static_assert(offsetof(TextObjectExtension, tag) == 2 && offsetof(TextObjectExtension, flags) == 6 &&
              offsetof(TextObjectExtension, partLength) == 12 && offsetof(TextObjectExtension, tabLength) == 28 &&
              offsetof(TextObjectExtension, leading) == 40 && offsetof(TextObjectExtension, spacing) == 44);

constexpr uint32_t kTextExtensionTag = FourCC("QuR2");
constexpr uint32_t TOX_HAS_TEXT_EXTENSION = 0x2;

// ---- TextEditRecord ------------------------------------------------------------------------------

// The host's record of the text open for editing; DocumentRecord +2514 holds its handle. The
// fixed part is 144 bytes; lineCount + 1 line starts follow.
struct TextEditRecord {
  int16_t frame[4];          // 0: left, top, right, bottom in whole units
  uint8_t host8[4];          // 8
  int16_t object;            // 12: the object being edited
  uint8_t host14[14];        // 14
  HostHandle lineWidths;     // 28: one 16.16 width per line
  Fixed leading;             // 32
  Fixed spacing;             // 36: line spacing, a multiple of the line height
  int32_t selStart;          // 40
  int32_t selEnd;            // 44
  int16_t hold48;            // 48
  HostHandle styleTable;     // 50: 50-byte styles, word 0 the use count
  HostHandle lineHeights;    // 54: TextLineHeight per line
  uint8_t host58[4];         // 58
  int32_t scroll;            // 62
  uint8_t host66[6];         // 66
  int16_t justification;     // 72
  int32_t textLength;        // 74
  HostHandle text;           // 78
  uint8_t host82[6];         // 82
  int16_t word88;            // 88: 0 whenever a TextExtension is attached or rebuilt
  HostHandle styleRuns;      // 90: the style-run block
  uint8_t host94[12];        // 94
  HostHandle nullStyle;      // 106: 52 bytes: a word, then the style new characters take
  HostHandle tabWidths;      // 110: 6 bytes per tab character, the first long its width
  HostHandle tabs;           // 114: the TabBlock
  uint8_t host118[4];        // 118
  HostHandle extension;      // 122: the TextExtension, valid while flags has TER_HAS_EXTENSION
  uint32_t flags;            // 126
  uint8_t host130[12];       // 130
  int16_t lineCount;         // 142
  // 144: int32_t lineStarts[lineCount + 1]
};
static_assert(sizeof(TextEditRecord) == 144);
static_assert(offsetof(TextEditRecord, frame) == 0 && offsetof(TextEditRecord, object) == 12 &&
              offsetof(TextEditRecord, lineWidths) == 28 && offsetof(TextEditRecord, leading) == 32 &&
              offsetof(TextEditRecord, spacing) == 36 && offsetof(TextEditRecord, selStart) == 40 &&
              offsetof(TextEditRecord, selEnd) == 44 && offsetof(TextEditRecord, hold48) == 48);
static_assert(offsetof(TextEditRecord, styleTable) == 50 && offsetof(TextEditRecord, lineHeights) == 54 &&
              offsetof(TextEditRecord, scroll) == 62 && offsetof(TextEditRecord, justification) == 72 &&
              offsetof(TextEditRecord, textLength) == 74 && offsetof(TextEditRecord, text) == 78 &&
              offsetof(TextEditRecord, word88) == 88 && offsetof(TextEditRecord, styleRuns) == 90);
static_assert(offsetof(TextEditRecord, nullStyle) == 106 && offsetof(TextEditRecord, tabWidths) == 110 &&
              offsetof(TextEditRecord, tabs) == 114 && offsetof(TextEditRecord, extension) == 122 &&
              offsetof(TextEditRecord, flags) == 126 && offsetof(TextEditRecord, lineCount) == 142);

constexpr size_t kTextEditLineStartsOffset = 144;
constexpr size_t kTextNullStyleSize = 52;
constexpr uint32_t TER_HAS_EXTENSION = 0x2;
constexpr uint32_t TER_VERTICAL = 0x400;

// ---- TextExtension ("TexU") and TextWrapRecord ---------------------------------------------------

struct TextExtension {
  uint16_t flags;       // 0: TXE_...
  uint32_t signature;   // 2: "TexU"
  int16_t bandRows;     // 6: margin table: pixel rows per band (5)
  Fixed firstRow;       // 8: margin table: first row; slanted margin: saved frame width + 1
  Fixed endRow;         // 12: margin table: end row; slanted margin: slope; new block: -10000
  int16_t bandCount;    // 16
  int16_t slopeSign;    // 18
  // 20: bandCount bands of {Fixed leftIndent, Fixed usableWidth}, then the TextWrapRecord
};
static_assert(sizeof(TextExtension) == 20);
static_assert(offsetof(TextExtension, signature) == 2 && offsetof(TextExtension, bandRows) == 6 &&
              offsetof(TextExtension, firstRow) == 8 && offsetof(TextExtension, endRow) == 12 &&
              offsetof(TextExtension, bandCount) == 16 && offsetof(TextExtension, slopeSign) == 18);

constexpr uint32_t kTextUtilitiesSignature = FourCC("TexU");
constexpr uint16_t TXE_MARGIN_TABLE = 0x01;
constexpr uint16_t TXE_LINK = 0x02;
constexpr uint16_t TXE_SLANTED = 0x10;
constexpr int32_t kTextExtensionPlainSize = 46;    // a link record only, or a slanted margin
constexpr int32_t kTextExtensionNewSlope = -10000;  // the long at 12 of a new plain block
inline int32_t TextExtensionMarginSize(int16_t bands) { return 56 + 8 * bands; }

struct TextWrapRecord {
  int16_t extent;  // 0: frame height (width for vertical text); 30000 in a hidden holder
  int16_t prev;    // 2
  int16_t next;    // 4
  int16_t tail;    // 6: bit 0x1 the last visible frame of its chain
  int16_t zero8;   // 8
  int16_t word10;  // 10: 400 in a hidden holder
  int16_t self;    // 12
};
static_assert(sizeof(TextWrapRecord) == 14);
static_assert(offsetof(TextWrapRecord, prev) == 2 && offsetof(TextWrapRecord, next) == 4 &&
              offsetof(TextWrapRecord, tail) == 6 && offsetof(TextWrapRecord, word10) == 10 &&
              offsetof(TextWrapRecord, self) == 12);

// The request of TM_WRAP_LAYOUT (135) and of HostCall769 (in memory: pointer-sized pointers).
struct FlowLayoutRequest {
  HostHandle* edit;   // the variable holding the frame's text-edit handle
  int32_t lineLimit;  // -99: flow to the end
  uint8_t* redraw;    // a record whose word +60 is the first line to redraw (-1 none)
  int16_t flags;      // FLOW_PUSH, FLOW_PULL
};
constexpr int16_t FLOW_PUSH = 0x1;
constexpr int16_t FLOW_PULL = 0x2;
constexpr int32_t kFlowToEnd = -99;
constexpr int16_t kHolderExtent = 30000;
constexpr int16_t kHolderWord10 = 400;

// Where the host keeps the link record of a block: after the margin bands, if any.
inline int32_t TextWrapRecordOffset(const TextExtension& block) {
  return 20 + ((block.flags & TXE_MARGIN_TABLE) && block.bandCount > 0 ? 8 * block.bandCount : 0);
}

// The line record of the host's per-line question to a slanted margin (TM_TEXT_LINE_HOOK): the
// line's vertical position is pos0 + pos1 (16.16, the word at +6 its integer part, from the
// frame's top). In memory the far pointer at +22 is pointer-sized.
#pragma pack(push, 1)
struct TextLineQuestion {
  Fixed pos0;          // 0
  Fixed pos1;          // 4
  int16_t host8;       // 8
  int16_t frameTop;    // 10
  int16_t host12;      // 12
  int16_t frameBottom; // 14
  uint16_t flags;      // 16: bit 0x1 set by the answer
  int32_t value18;     // 18: the block's long at 8 is copied here
  int16_t* answered;   // 22: 1 stored through it when not null
};
#pragma pack(pop)
static_assert(offsetof(TextLineQuestion, frameTop) == 10 && offsetof(TextLineQuestion, frameBottom) == 14 &&
              offsetof(TextLineQuestion, flags) == 16 && offsetof(TextLineQuestion, value18) == 18 &&
              offsetof(TextLineQuestion, answered) == 22);

// ---- TextLayoutInfo -------------------------------------------------------------------------------

// Filled by HostGetTextLayout. An in-memory record: the far pointers of the host's layout are
// pointer-sized here, so the fields keep their order and the gaps between them, and each offset
// after a pointer moves by 4 bytes per pointer before it.
struct TextLayoutInfo {
  const uint8_t* chars;          // 0
  const uint8_t* runs;           // 8
  const uint8_t* styles;         // 16
  const uint8_t* block3;         // 24
  const int32_t* lineStarts;     // 32
  int16_t lines;                 // 40
  uint8_t host42[22];            // 42
  const uint8_t* extension;      // 64: the stored TextExtension, null when none
  uint8_t host72[4];             // 72
  const uint8_t* tabs;           // 76: the TabBlock, null when none
  uint8_t host84[10];            // 84
  int16_t frameRect[4];          // 94: left, top, right, bottom in drawing-window pixels
  uint8_t host102[4];            // 102
  uint16_t flags;                // 106: TER_HAS_EXTENSION, TER_VERTICAL
  const uint8_t* windowRecord;   // 108: its 8 bytes at +58 are the frame's window rectangle
  uint8_t host116[54];           // 116
  int16_t lineLeft;              // 170: lineRight - lineLeft is the width of a line
  uint8_t host172[2];            // 172
  int16_t lineRight;             // 174
  uint8_t host176[48];           // 176
};
static_assert(sizeof(TextLayoutInfo) == 224);
static_assert(offsetof(TextLayoutInfo, lines) == 40 && offsetof(TextLayoutInfo, extension) == 64 &&
              offsetof(TextLayoutInfo, tabs) == 76 && offsetof(TextLayoutInfo, frameRect) == 94 &&
              offsetof(TextLayoutInfo, flags) == 106 && offsetof(TextLayoutInfo, windowRecord) == 108 &&
              offsetof(TextLayoutInfo, lineLeft) == 170 && offsetof(TextLayoutInfo, lineRight) == 174);

// ---- Records of a text-run procedure (DrawProcTable slot 54) --------------------------------------

// What the host hands a text-run procedure for one styled run. In-memory: the pointer at 44 is
// pointer-sized. The characters passed with it are the run's characters as shown (case applied).
struct StyleParms {
  LongPt origin;                           // 0: start of the run on its baseline, document units
  Fixed width;                             // 8: the run's advance
  int16_t line;                            // 12: the run's line
  int32_t position;                        // 14: position of the run in its text
  int16_t font;                            // 18
  int16_t size;                            // 20: whole points, before the vertical scale
  uint8_t style;                           // 22
  uint8_t host23;                          // 23
  Fixed kerning;                           // 24: extra advance after each character
  int16_t host28;                          // 28
  int16_t hScaleNum;                       // 30
  int16_t vScaleNum;                       // 32
  int16_t hScaleDen;                       // 34
  int16_t vScaleDen;                       // 36
  Fixed spaceExtra;                        // 38: extra advance of each space (full justification)
  int16_t host42;                          // 42
  const TextAttributeRecord* attributes;   // 44: the run's style (its first 50 bytes)
  Fixed ascent;                            // 52: of the run's font at its size and scale
  Fixed descent;                           // 56
};
static_assert(sizeof(StyleParms) == 60);
static_assert(offsetof(StyleParms, position) == 14 && offsetof(StyleParms, hScaleNum) == 30 &&
              offsetof(StyleParms, vScaleNum) == 32 && offsetof(StyleParms, hScaleDen) == 34 &&
              offsetof(StyleParms, vScaleDen) == 36 && offsetof(StyleParms, spaceExtra) == 38 &&
              offsetof(StyleParms, attributes) == 44);

// The drawing state of the text being drawn, handed along with each run.
struct WizPtrParms {
  int16_t object;       // 0: the text object
  int16_t mode;         // 2: the draw mode bits
  LongRect frame;       // 4: the object's frame, document units
  uint8_t host20[144];  // 20
  int32_t styleRef;     // 164: the field handed on when a run's style is changed before measuring
};
static_assert(sizeof(WizPtrParms) == 168);
static_assert(offsetof(WizPtrParms, styleRef) == 164);
// The flag byte of a run (WizPtrParms +74), set only between HostBeginTextCapture and
// HostEndTextCapture (0 otherwise): 0x08 a run of the text's own characters, 0x10 a run drawn
// for something else (a tab leader, an underline) that a capture skips.
constexpr int kRunFlagsOffset = 74;
constexpr uint8_t kRunOwnCharacters = 0x08;
constexpr uint8_t kRunDrawnForOther = 0x10;

#pragma pack(pop)
