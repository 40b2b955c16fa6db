// What the Auto Trace Manager's own controls share with its dialog: the record the dialog shows
// (whose thumbs the sliders move), the dialog's measures the slider values are computed from, and
// the sample's redraw.
#pragma once

#include "trace_presets.h"
#include "windows.h"

namespace tracer {

constexpr int kToleranceSlider = 212;
constexpr int kCornerSlider = 211;
constexpr int kSampleBox = 210;
constexpr int kRoundLabel = 311;
constexpr int kSharpLabel = 312;

HINSTANCE ManagerInstance();
TraceRecord& ShownRecord();
// The client height of the whole dialog, measured once when it starts, and the corner step.
int DialogHeight();
int CornerStep();

// The values of the shown record's thumbs into the record.
void ValuesFromThumbs();

// The sample drawn again (its points traced again when Trace Sample is checked).
void RedrawSample(HWND dialog);
// The sample's traced points go (the dialog closes).
void ForgetSample();

}  // namespace tracer
