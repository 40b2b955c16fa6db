// The text utilities' logic that does not need a window: what the Type Specifications dialog
// shows for a record, how its controls are read back into the record and the masks the host
// gets, the case commands' masks, and attaching a frame-link record to the text being edited.
// Everything here calls the host only through the service stubs.
#pragma once

#include <cstdint>
#include <string>

#include "host/text.h"
#include "text_link.h"

namespace typespec {

// Control ids of dialog 100.
enum : int {
  kFontList = 11,
  kSizeList = 12,
  kJustifyRight = 13,
  kJustifyLeft = 14,
  kJustifyCenter = 15,
  kJustifyFull = 16,
  kBold = 17,
  kItalic = 18,
  kOutline = 19,
  kSmallCaps = 20,
  kShadow = 21,
  kUnderline = 22,
  kStrike = 38,
  kKernNormal = 23,
  kKernTighten = 24,
  kKernLoosen = 25,
  kKernBy = 26,
  kPosNormal = 27,
  kPosSuper = 28,
  kPosSub = 29,
  kLeadingFactor = 30,
  kLeadingAddition = 31,
  kPosBy = 32,
  kScaleH = 33,
  kScaleV = 34,
  kOk = 35,
  kCancel = 36,
  kApply = 37,
  kVertical = 39,
};

// Three-state boxes.
enum : int { kUnchecked = 0, kChecked = 1, kIndeterminate = 2 };

// The style boxes in the order the record is read, with their style bits.
struct StyleBox {
  int id;
  uint8_t bit;
};
constexpr StyleBox kStyleBoxes[] = {{kBold, TEXT_STYLE_BOLD},       {kItalic, TEXT_STYLE_ITALIC},
                                    {kUnderline, TEXT_STYLE_UNDERLINE}, {kOutline, TEXT_STYLE_OUTLINE},
                                    {kShadow, TEXT_STYLE_SHADOW},   {kStrike, TEXT_STYLE_STRIKE}};

// What the dialog's controls hold, as the user sees them.
struct Controls {
  std::string font;       // 11: the chosen face, "" none
  std::string size;       // 12
  int justify = 0;        // the checked radio of 13..16, 0 none
  int style[6] = {};      // kStyleBoxes order
  int smallCaps = kUnchecked;
  int kerning = 0;        // 23, 24, 25 or 0
  std::string kernBy;     // 26
  int position = 0;       // 27, 28, 29 or 0
  std::string posBy;      // 32
  std::string factor;     // 30: line spacing
  std::string addition;   // 31: leading
  std::string scaleH;     // 33
  std::string scaleV;     // 34
  bool verticalShown = false;
  bool vertical = false;  // 39
};

// The dialog's memory between opening and reading back.
struct DialogState {
  uint32_t valid = 0;        // HV_186 at open (a bit cleared when the font is not listed)
  int positionAtOpen = 0;    // the Position radio checked at open, 0 none
  int kerningAtOpen = 0;
  bool styleWasMixed[6] = {};
  bool smallCapsWasMixed = false;
};

// What reading back produced.
struct ReadBack {
  uint32_t mask = TAM_DIALOG_START;  // HV_183
  uint16_t applyWord = 0;            // 0x80 justification, 0x100 leading, 0x200 vertical
  uint32_t mixedCase = 0;            // HV_207
  uint16_t mixedStyle = 0;           // HV_224
};

// Fills the controls from the record: `valid` (HV_186), the mixed style and case words (HV_240,
// HV_241), whether the font list holds the record's face, and `lastSize` (updated as the dialog
// does). Numbers are formatted by the host.
Controls FillControls(const TextAttributeRecord& rec, uint32_t valid, uint16_t mixedStyle, uint16_t mixedCase,
                      bool fontListed, int16_t* lastSize, DialogState* state);

// Reads the controls into the record and builds the masks. `verticalOffered`: HV_301.
ReadBack ReadControls(const Controls& c, const DialogState& state, bool verticalOffered, int16_t* lastSize,
                      TextAttributeRecord* rec);

// The case command for `bit` (0x2, 0x4 or 0x8) over a selection with `selectionCase`: the mask
// for HV_183, and whether HV_207 gets kKeepCaseForCaseCommand.
uint32_t CaseCommandMask(uint32_t selectionCase, uint32_t bit, bool* writeKeep);

// The edit repair of EN_CHANGE: a second '.' or a '-' that is not first is removed where it
// stands. `caret` (in: the caret after the keystroke, -1 unknown) picks the character just
// typed when it is the offending one; otherwise the first offending one in the text goes. Answers
// the repaired text and moves `caret` to the removed character; unchanged text leaves it.
std::string RepairNumberText(const std::string& text, int* caret);

// The frame link record's attachment is shared with the text importers (text/common).
using texttools::AttachTextExtension;

// Whether two 50-byte styles are the same for the flow between linked frames: their 44 bytes from
// offset 6 equal after byte 9 of both is cleared and a style whose two scale numerators equal
// their denominators (words 22 = 26 and 24 = 28) has all four scale words set to 1.
bool FlowStylesEqual(const uint8_t* a, const uint8_t* b);

}  // namespace typespec
