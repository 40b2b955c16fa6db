// The settings dialog's live preview: the alignment engine run on four sample shapes of the
// dialog (in dialog pixels) instead of the selection, drawing the result instead of repainting
// the document.
#pragma once

#include "align_engine.h"
#include "win/types.h"

namespace lineup {

// The dialog's controls the preview reads.
constexpr int kFrameControl = 120;
constexpr int kFirstSampleControl = 124;  // 124..127
constexpr int kSampleLineControl = 128;

struct PreviewPens {
  HPEN blue = 0, green = 0, red = 0, magenta = 0;
  HPEN dotted = 0;      // black, dotted
  HPEN background = 0;  // in the dialog's background colour
  HBRUSH backgroundBrush = 0;
};

struct AlignPreview : AlignEngine {
  HWND dialog = 0;
  LongRect samples[4]{};  // whole pixels in the integer parts
  RECT frame{};           // the preview area, dialog pixels
  // Where the result is drawn.
  HDC dc = 0;
  const PreviewPens* pens = nullptr;
};

const AlignOps& PreviewAlignOps();

// Runs the preview of `specs` into `dc` (the dialog's paint device context).
void RunPreview(HWND dialog, HDC dc, const PreviewPens& pens, const AlignSpecs& specs);

// The four samples after the engine ran on them, without drawing (for tests).
void PreviewResult(HWND dialog, const AlignSpecs& specs, LongRect out[4]);

}  // namespace lineup
