/*
 * Converts alignment settings to and from one 32-bit word. Reading tests the bits of each group in
 * a fixed order and the first one set wins, while writing builds the word up from zero. A word
 * with competing bits therefore does not survive a round trip: Grid and Page together read as
 * Grid, and only the Grid bit is written back.
 */
#include "align_settings.h"

namespace lineup {

AlignSpecs ReadAlignSpecs(uint32_t v) {
  AlignSpecs s{};
  // Point is stored as Line with both Align bits.
  if (v & kBitLine) {
    s.alignTo = (v & kBitHAlign) && (v & kBitVAlign) ? kAlignToPoint : kAlignToLine;
  } else if (v & kBitEachOther) {
    s.alignTo = kAlignToEachOther;
  } else if (v & kBitGrid) {
    s.alignTo = kAlignToGrid;
  } else if (v & kBitPage) {
    s.alignTo = kAlignToPage;
  } else if (v & kBitDocument) {
    s.alignTo = kAlignToDocument;
  } else {
    s.alignTo = kAlignToEachOther;
  }

  s.hMode = (v & kBitHAlign) ? kModeAlign : (v & kBitHDistribute) ? kModeDistribute : kModeNone;
  s.hEdge = kEdgeLow;
  // The lowest index wins, and index i stands for Edge value i + 1, so index 2 gives kEdgeHigh.
  for (int i = 0; i < 4; ++i) {
    if (v & kBitHEdge[i]) {
      s.hEdge = static_cast<int16_t>(i + 1);
      break;
    }
  }
  s.vMode = (v & kBitVAlign) ? kModeAlign : (v & kBitVDistribute) ? kModeDistribute : kModeNone;
  s.vEdge = kEdgeLow;
  for (int i = 0; i < 4; ++i) {
    if (v & kBitVEdge[i]) {
      s.vEdge = static_cast<int16_t>(i + 1);
      break;
    }
  }
  s.distributeBy = (v & kBitDrawingOrder) ? kByDrawingOrder : kByPosition;
  return s;
}

uint32_t WriteAlignSpecs(const AlignSpecs& s) {
  uint32_t v = 0;
  switch (s.alignTo) {
    case kAlignToLine:
    case kAlignToPoint: v |= kBitLine; break;
    case kAlignToEachOther: v |= kBitEachOther; break;
    case kAlignToGrid: v |= kBitGrid; break;
    case kAlignToPage: v |= kBitPage; break;
    case kAlignToDocument: v |= kBitDocument; break;
    default: break;
  }
  if (s.hMode == kModeAlign) v |= kBitHAlign;
  if (s.hMode == kModeDistribute) v |= kBitHDistribute;
  // The range test protects the table index. An edge of 0 or 5 writes no bit and reads back as
  // kEdgeLow.
  if (s.hEdge >= 1 && s.hEdge <= 4) v |= kBitHEdge[s.hEdge - 1];
  if (s.vMode == kModeAlign) v |= kBitVAlign;
  if (s.vMode == kModeDistribute) v |= kBitVDistribute;
  if (s.vEdge >= 1 && s.vEdge <= 4) v |= kBitVEdge[s.vEdge - 1];
  if (s.distributeBy == kByDrawingOrder) v |= kBitDrawingOrder;
  return v;
}

}  // namespace lineup
