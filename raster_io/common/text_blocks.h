// What the text importers (rtfport, textport) share: the building of text blocks through the
// host's text editor, their list, the chain that links them into one flow, their placement and
// their group; the folding of line ends; the mapping of a file's characters to the host's set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/geometry.h"
#include "host/services.h"
#include "host/text.h"

namespace textblocks {

// The two importers build alike but for a few steps (their attributes, the disposal of a block
// that cannot be opened, the justification at the end, the all-zero placement test).
enum class Importer { Rtf, Text };

// The RTF reader's character and paragraph state, read by InsertTextRun (114 bytes; a packed
// record: its fields are used by name, never through a pointer to one).
#pragma pack(push, 1)
struct RunFormat {
  uint32_t fontTable;        // 0: scratch handle while the font table is extracted
  uint32_t colorTable;       // 4: the same for the colour table
  uint32_t extraction;       // 8: the growing buffer of ExtractRtfGroup
  int16_t file;              // 12: the import file
  uint8_t zero14[6];         // 14
  int16_t alignment;         // 20: 0 left, 1 centred, -1 right, 4 justified
  float lineSpacing;         // 22: factor from \sl
  char fontName[25];         // 26: NUL-terminated, at most 24 characters
  int32_t baselineShift;     // 51: -1 superscript, 1 subscript, 0 none
  int32_t styleBits;         // 55: 1 bold, 2 italic, 4 underline, 8 outline, 0x10 shadow, 0x80 strike
  int32_t size;              // 59: points
  uint8_t zero63[8];         // 63
  int16_t fontNumber;        // 71: the number of the last \f word
  int32_t caseBits;          // 73: 1 small capitals, 2 all capitals
  int32_t styledGroupMark;   // 77: the style bits at the last group end FlushGroupRun flushed
  int16_t savedAlignment;    // 81: the alignment at the last \pard
  uint8_t zero83[2];         // 83
  int32_t red;               // 85
  int32_t green;             // 89
  int32_t blue;              // 93
  int32_t leftMargin;        // 97: \margl, read, not used
  int32_t rightMargin;       // 101: \margr
  uint8_t zero105[8];        // 105
  uint8_t newBlock;          // 113: 1 once a further block was started
};
#pragma pack(pop)
static_assert(sizeof(RunFormat) == 114);
static_assert(offsetof(RunFormat, alignment) == 20 && offsetof(RunFormat, lineSpacing) == 22 &&
              offsetof(RunFormat, fontName) == 26 && offsetof(RunFormat, baselineShift) == 51 &&
              offsetof(RunFormat, styleBits) == 55 && offsetof(RunFormat, size) == 59 &&
              offsetof(RunFormat, fontNumber) == 71 && offsetof(RunFormat, caseBits) == 73 &&
              offsetof(RunFormat, styledGroupMark) == 77 && offsetof(RunFormat, savedAlignment) == 81 &&
              offsetof(RunFormat, red) == 85 && offsetof(RunFormat, leftMargin) == 97 &&
              offsetof(RunFormat, newBlock) == 113);

constexpr const char* kDefaultFont = "Times New Roman";
constexpr uint32_t kRunMask = 0x1104008F;
constexpr uint32_t kPlainMask = 0x0000000F;
constexpr int32_t kCaretPastEnd = 32001;
// The first block's rectangle; every later one starts at the previous block's right edge.
constexpr LongRect kFirstRtfRect{0, 0, 10 << 16, 0};
constexpr LongRect kFirstTextRect{0, 0, 10 << 16, 10 << 16};
LongRect NextBlockRect(int16_t previous);

// A new text block open in the host's editor, the rectangle widened by 468 units on the right;
// -1 when the host cannot make or open it (both edit values are then 0 again, and textport's
// object is disposed of).
int16_t CreateTextBlock(LongRect* rect, Importer who);
// A run of characters in `format`'s attributes at the end of the open block. Answers 1, or 0
// when the text did not take every character (the host ran out of memory).
int16_t InsertTextRun(int16_t object, const char* text, int32_t length, RunFormat* format);
// Characters at the caret of the open block in the plain-text attributes; 1, or 0 as above.
int16_t InsertPlainText(const char* text, int32_t length);
// Closes the open block and sets both edit values back to 0; false when the host could not store
// the block's text as it closed (memory ran short: the block is not whole).
bool EndTextBlock(Importer who);

// The list of an import's finished blocks: a handle of 16-bit object numbers, made empty.
HostHandle NewTextBlockList();
int16_t TextBlockCount(HostHandle list);
int16_t TextBlockAt(HostHandle list, int16_t index);
// Appends `object`; a failed resize leaves it out (it stays in the drawing) and answers false.
bool AppendTextBlock(int16_t object, HostHandle* list);

// Chains two or more blocks into one flow ending in a hidden head; 1 when there was nothing to
// chain, 0 when every block was linked, -1 when a block could not be (the chain is not whole).
int16_t LinkTextBlocks(HostHandle list);
// Tells the host the extent of the import: -1 for an empty list, 0 when rtfport's first block
// lies all at 0 (nothing placed), else 1.
int16_t PlaceTextImport(HostHandle list, Importer who);
// Groups two or more blocks; deselects. False when a block could not join the group.
bool GroupTextBlocks(HostHandle list);
// The end of every import: chain, place and group what the list holds, then free the list.
// False when the chain or the group is not whole.
bool FinishTextImport(HostHandle* list, Importer who);

// In place: every CR followed by LF becomes a blank followed by CR.
void FoldLineBreaks(char* text, int32_t length);

// The host's character for a byte of a Windows ANSI file, and for one of a file written in the
// Macintosh set ('?' for a character the host's set lacks; below 0x80 the byte itself).
uint8_t HostCharFromAnsi(uint8_t c);
uint8_t HostCharFromMac(uint8_t c);

}  // namespace textblocks

// ---- the importers' tool plumbing ---------------------------------------------------------------

#include "host/fileio.h"
#include "host/tool.h"
#include "windows.h"

namespace textblocks {

constexpr int32_t kMaxImportBytes = 131072;

// One text import tool as its _toolmain answers: its one file type and its import routine.
struct TextImportTool {
  HINSTANCE* instance;
  UINT nameString;
  UINT extensionString;
  uint32_t formatCode;
  int16_t (*import)(FileIoRecord* record);
};
// TM_INIT (the file type; reply 1), TM_QUIT, TM_IMPORT with the FileIoRecord at msgArg; any other
// message answers 0. The document record is read on every message.
void AnswerTextImportMessage(int32_t msg, ToolParams* pb, int32_t* result, const TextImportTool& tool);

// Closes the record's file and opens it again read-only by its path, learning its length; the new
// handle goes into `fileHandle`. False when the file cannot be opened.
bool ReopenImportFile(FileIoRecord* record, int32_t* length);
// The file reopened by its path and its size checked: 0, or `refused` when it cannot be opened
// or is longer than 131072 bytes (then with the beep and string `tooBigString`).
int16_t CheckImportSize(FileIoRecord* record, HINSTANCE instance, UINT tooBigString, int16_t refused);
// The beep and string `id` through the host's alert (the size refusal).
void BeepAndShowString(HINSTANCE instance, UINT id);
// String `id` (up to 254 characters) through the host's alert.
void ShowString(HINSTANCE instance, UINT id);

}  // namespace textblocks
