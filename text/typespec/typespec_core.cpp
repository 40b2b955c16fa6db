// The Type Specifications dialog's record logic, the case commands' masks and the frame-link
// attachment.
#include "typespec_core.h"

#include <algorithm>
#include <cstring>

#include "host/services.h"

namespace typespec {
namespace {

// One hundred in 16.16 fixed point. Scales are shown as percentages, so a ratio of 1.5 is
// multiplied by this to show 150 and divided by it when read back.
constexpr Fixed kHundred = 100 << 16;

std::string FixedText(Fixed v) {
  char buf[64] = {};
  HostFixedToText(v, buf, 100);
  return buf;
}

Fixed Abs(Fixed v) { return v < 0 ? -v : v; }

// A counted string of at most `limit` characters.
void ToCounted(const std::string& text, size_t limit, uint8_t* out) {
  // The count has to fit the leading byte, hence the ceiling of 255. Longer text is cut, no
  // terminator is written, and `out` must have room for the count byte plus the characters.
  size_t n = std::min(text.size(), std::min<size_t>(limit, 255));
  out[0] = static_cast<uint8_t>(n);
  std::memcpy(out + 1, text.data(), n);
}

// The signed value of a position or kerning group: radio `zeroId` means none, `negativeId`
// negates the text. Answers whether the group is flagged.
bool ReadShift(int checked, int zeroId, int negativeId, int positiveId, int atOpen, const std::string& text,
               Fixed* field) {
  if (checked == zeroId) {
    *field = 0;
    // Choosing none is a change only if another state showed at open, so a Normal radio left as it
    // was stays unflagged.
    return atOpen != zeroId;
  }
  // Empty or unreadable text leaves `field` as the caller set it and the group unflagged.
  if (text.empty()) return false;
  Fixed v = 0;
  if (HostTextToNumber(text.c_str(), &v) != 0) return false;
  if (checked == negativeId) v = -v;
  *field = v;
  // With no radio checked the value has been stored, yet the answer is false. Superscript with "4"
  // stores -4.0 and answers true.
  return checked == negativeId || checked == positiveId;
}

void ReadScale(const std::string& text, int16_t* num, int16_t* den, uint32_t* mask) {
  if (text.empty()) return;
  Fixed v = 0;
  if (HostTextToNumber(text.c_str(), &v) != 0) return;
  // "50" gives 50.0 / 100.0 = 0.5, a ratio of 1 to 2. Both axes share TAM_SCALE, so one readable
  // field is enough to set it.
  HostFixedToRatio(HostFixedDivide(v, kHundred), num, den);
  *mask |= TAM_SCALE;
}

std::string ScaleText(int16_t num, int16_t den) {
  return FixedText(HostFixedMultiply(HostFixedRatio(num, den), kHundred));
}

}  // namespace

Controls FillControls(const TextAttributeRecord& rec, uint32_t valid, uint16_t mixedStyle, uint16_t mixedCase,
                      bool fontListed, int16_t* lastSize, DialogState* state) {
  Controls c;
  *state = DialogState{};
  // If the font was the only valid bit, this leaves 0 and the style boxes below all show as
  // indeterminate.
  if ((valid & TAM_FONT) && !fontListed) valid &= ~TAM_FONT;
  state->valid = valid;
  if (valid & TAM_FONT) {
    uint8_t name[256] = {};
    HostGetFontName(rec.font, name);
    c.font.assign(reinterpret_cast<const char*>(name + 1), name[0]);
  }
  // Size.
  if (rec.size > 0) *lastSize = rec.size;
  c.size = *lastSize ? std::to_string(*lastSize) : "6";
  // ReadControls flags the size whenever the last size is not 0, so it is zeroed here; otherwise a
  // mixed size left empty would be overwritten with an old one.
  if (!(valid & TAM_SIZE)) {
    *lastSize = 0;
    c.size.clear();
  }
  // Position and kerning: the sign picks the radio, the edit shows the magnitude.
  if (valid & TAM_BASELINE) {
    // Positive shifts are subscript and negative ones superscript: -3.0 checks kPosSuper and shows
    // "3".
    c.position = rec.baselineShift > 0 ? kPosSub : rec.baselineShift < 0 ? kPosSuper : kPosNormal;
    if (rec.baselineShift != 0) c.posBy = FixedText(Abs(rec.baselineShift));
  }
  // This stays 0 when the baseline is not valid, so picking Normal afterwards counts as a change
  // in ReadShift.
  state->positionAtOpen = c.position;
  if (valid & TAM_KERNING) {
    c.kerning = rec.kerning > 0 ? kKernLoosen : rec.kerning < 0 ? kKernTighten : kKernNormal;
    if (rec.kerning != 0) c.kernBy = FixedText(Abs(rec.kerning));
  }
  state->kerningAtOpen = c.kerning;
  if (valid & TAM_SCALE) {
    c.scaleV = ScaleText(rec.vScaleNum, rec.vScaleDen);
    c.scaleH = ScaleText(rec.hScaleNum, rec.hScaleDen);
  }
  // Style boxes.
  for (size_t i = 0; i < 6; ++i) {
    uint8_t bit = kStyleBoxes[i].bit;
    if (valid == 0) {
      c.style[i] = kIndeterminate;
    } else {
      // A bit set in the record wins over the same bit in the mixed word.
      c.style[i] = (rec.style & bit) ? kChecked : (mixedStyle & bit) ? kIndeterminate : kUnchecked;
    }
    state->styleWasMixed[i] = c.style[i] == kIndeterminate;
  }
  if (valid == 0) {
    c.smallCaps = kIndeterminate;
  } else {
    c.smallCaps = (rec.caseBits & TEXT_CASE_SMALL_CAPS) ? kChecked
                  : (mixedCase & TEXT_CASE_SMALL_CAPS)  ? kIndeterminate
                                                        : kUnchecked;
  }
  state->smallCapsWasMixed = c.smallCaps == kIndeterminate;
  // These fields have no valid bit of their own tested. With `valid` at 0 they stay empty, which
  // makes ReadControls skip them and their apply bits.
  if (valid != 0) {
    c.addition = FixedText(rec.leading);
    c.factor = FixedText(rec.lineSpacing);
    switch (rec.justification) {
      case TEXT_JUSTIFY_RIGHT: c.justify = kJustifyRight; break;
      case TEXT_JUSTIFY_LEFT: c.justify = kJustifyLeft; break;
      case TEXT_JUSTIFY_CENTER: c.justify = kJustifyCenter; break;
      case TEXT_JUSTIFY_FULL: c.justify = kJustifyFull; break;
      default: break;
    }
  }
  return c;
}

ReadBack ReadControls(const Controls& c, const DialogState& state, bool verticalOffered, int16_t* lastSize,
                      TextAttributeRecord* rec) {
  ReadBack out;
  if (!c.font.empty()) {
    uint8_t name[256];
    ToCounted(c.font, 255, name);
    // The record is packed: its fields are written through copies, never their addresses.
    int16_t font = rec->font;
    HostGetFontNumber(name, &font);
    rec->font = font;
    out.mask |= TAM_FONT;
  }
  {
    uint8_t text[256];
    ToCounted(c.size, 10, text);
    int32_t value[2] = {0, 0};
    HostStringToValue13(text, value);
    // Zero, negative and too large values keep the last size, so the cast to 16 bits cannot
    // overflow: "40000" after 12 still gives 12.
    if (value[0] > 0 && value[0] <= 32767) *lastSize = static_cast<int16_t>(value[0]);
    rec->size = *lastSize;
    if (*lastSize) out.mask |= TAM_SIZE;
  }
  // Starts from the record's own value because ReadShift may leave it untouched, and it is written
  // back either way.
  Fixed shift = rec->baselineShift;
  if (ReadShift(c.position, kPosNormal, kPosSuper, kPosSub, state.positionAtOpen, c.posBy, &shift)) {
    out.mask |= TAM_BASELINE;
  }
  rec->baselineShift = shift;
  Fixed kerning = rec->kerning;
  if (ReadShift(c.kerning, kKernNormal, kKernTighten, kKernLoosen, state.kerningAtOpen, c.kernBy, &kerning)) {
    out.mask |= TAM_KERNING;
  }
  rec->kerning = kerning;
  for (size_t i = 0; i < 6; ++i) {
    uint8_t bit = kStyleBoxes[i].bit;
    if (c.style[i] == kChecked) {
      rec->style |= bit;
    } else {
      rec->style &= static_cast<uint8_t>(~bit);
      // The record's bit is cleared for a mixed box too, so this word is what tells mixed from
      // unchecked.
      if (c.style[i] == kIndeterminate) out.mixedStyle |= bit;
    }
  }
  // 0x1F means the first five boxes are mixed. With no style bit set there is nothing to apply, so
  // the style stays unflagged; a mixed Strike makes the word 0x9F and it is flagged.
  if (!(rec->style == 0 && out.mixedStyle == 0x1F)) out.mask |= TAM_STYLE;
  rec->setMark = kTextSetMarkDialog;
  if (c.smallCaps == kChecked) {
    rec->caseBits |= TEXT_CASE_SMALL_CAPS;
  } else if (c.smallCaps == kUnchecked) {
    rec->caseBits &= ~TEXT_CASE_SMALL_CAPS;
  } else {
    // The record's own bit is left as it is, and the nonzero word keeps both case bits out of the
    // mask below.
    out.mixedCase = TEXT_CASE_SMALL_CAPS;
  }
  if (out.mixedCase == 0) out.mask |= TAM_SMALL_CAPS | TAM_CASE;
  int16_t num = rec->vScaleNum, den = rec->vScaleDen;
  ReadScale(c.scaleV, &num, &den, &out.mask);
  rec->vScaleNum = num;
  rec->vScaleDen = den;
  num = rec->hScaleNum;
  den = rec->hScaleDen;
  ReadScale(c.scaleH, &num, &den, &out.mask);
  rec->hScaleNum = num;
  rec->hScaleDen = den;
  Fixed v = 0;
  // Leading and line spacing are parsed separately but share one apply bit, so either readable
  // field sets it.
  if (!c.addition.empty() && HostTextToNumber(c.addition.c_str(), &v) == 0) {
    rec->leading = v;
    out.applyWord |= TAC_LEADING;
  }
  if (!c.factor.empty() && HostTextToNumber(c.factor.c_str(), &v) == 0) {
    rec->lineSpacing = v;
    out.applyWord |= TAC_LEADING;
  }
  switch (c.justify) {
    case kJustifyRight: rec->justification = TEXT_JUSTIFY_RIGHT; break;
    case kJustifyLeft: rec->justification = TEXT_JUSTIFY_LEFT; break;
    case kJustifyCenter: rec->justification = TEXT_JUSTIFY_CENTER; break;
    case kJustifyFull: rec->justification = TEXT_JUSTIFY_FULL; break;
    default: break;
  }
  if (c.justify) out.applyWord |= TAC_JUSTIFICATION;
  // The field is reset even when the box is not offered; the apply bit depends on the offer alone,
  // so an unchecked box is applied as 0.
  rec->vertical = 0;
  if (verticalOffered) {
    out.applyWord |= TAC_VERTICAL;
    if (c.vertical) rec->vertical = 1;
  }
  HostSetValueLong(HV_207, static_cast<int32_t>(out.mixedCase));
  HostSetValueShort(HV_224, static_cast<int16_t>(out.mixedStyle));
  HostSetValueLong(HV_183, static_cast<int32_t>(out.mask));
  return out;
}

uint32_t CaseCommandMask(uint32_t selectionCase, uint32_t bit, bool* writeKeep) {
  // The command acts as a toggle: a case already on takes the second mask, one not yet on takes
  // the first and asks for the keep word.
  if (selectionCase & bit) {
    *writeKeep = false;
    return TAM_CASE_AGAIN;
  }
  *writeKeep = true;
  return TAM_CASE_ON;
}

std::string RepairNumberText(const std::string& text, int* caret) {
  auto offending = [&](size_t i) {
    char ch = text[i];
    // Once a text has two dots, each of them counts as offending, so the caret decides which goes.
    return (ch == '.' && std::count(text.begin(), text.end(), '.') > 1) || (ch == '-' && i != 0);
  };
  // The character just typed stands before the caret: when it is the offending one, it goes.
  int at = caret ? *caret : -1;
  // For "1.2.5" with the caret at 2, the dot at index 1 goes, giving "12.5" and caret 1. A caret
  // of -1, 0 or past the end skips to the scan below.
  if (at > 0 && static_cast<size_t>(at) <= text.size() && offending(static_cast<size_t>(at - 1))) {
    std::string out = text;
    out.erase(static_cast<size_t>(at - 1), 1);
    *caret = at - 1;
    return out;
  }
  std::string out;
  bool dot = false;
  int removedAt = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    bool bad = (ch == '.' && dot) || (ch == '-' && i != 0);
    if (bad) {
      // Nothing was dropped before the first offending character, so the output length equals its
      // index in the original text.
      if (removedAt < 0) removedAt = static_cast<int>(out.size());
      continue;
    }
    if (ch == '.') dot = true;
    out += ch;
  }
  if (removedAt >= 0 && caret) *caret = removedAt;
  return out;
}

bool FlowStylesEqual(const uint8_t* a, const uint8_t* b) {
  uint8_t x[kTextStyleSize], y[kTextStyleSize];
  std::memcpy(x, a, sizeof x);
  std::memcpy(y, b, sizeof y);
  for (uint8_t* st : {x, y}) {
    st[9] = 0;
    int16_t w[4];
    std::memcpy(w, st + 22, sizeof w);
    // Equal terms mean full scale however they are written, so 3:3 and 1:1 compare equal. Both
    // axes must match; otherwise all four words stay as they are.
    if (w[0] == w[2] && w[1] == w[3]) {
      const int16_t ones[4] = {1, 1, 1, 1};
      std::memcpy(st + 22, ones, sizeof ones);
    }
  }
  // Bytes 0 to 5 are left out, so styles that differ only there still count as equal. The work is
  // done on copies, and the callers' styles keep their bytes.
  return std::memcmp(x + 6, y + 6, 44) == 0;
}

}  // namespace typespec
