// The auto-trace tool (tracer.dxt, signature CFIT): its entry and the trace of the selection.
#pragma once

#include <cstdint>

#include "host/tool.h"
#include "windows.h"
#include "trace_core.h"

namespace tracer {

constexpr uint32_t kSignature = 0x54494643;  // 'CFIT'

// The object to trace: the first picture (HostQueryObject53) of the selection in order, looking
// into the first group met; none when that picture carries an attached object, or when the
// selection holds no picture. 0 for none.
int16_t FindTraceSource();
// Whether the paint selection is in use: host value 29 is 30 and its rectangle is not empty.
bool PaintSelectionInUse();
// The whole trace of command 202, 203 or 204: 1 done, 0 not done.
int16_t TraceSelection(int16_t command);

// The Auto Trace Manager (the tool's instance set first): 1 after OK, which puts the preset's
// settings with the options as checked in force; 0 after Cancel, -1 when it could not be shown.
void SetManagerInstance(HINSTANCE instance);
int16_t RunManager();

}  // namespace tracer

DX_EXPORT BOOL ATRADLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT BOOL SAVEDIALOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT LRESULT TOLERANCEBUTTONPROC(HWND slider, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT LRESULT CORNERBUTTONPROC(HWND slider, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT LRESULT SAMPLEDLGPROC(HWND box, UINT msg, WPARAM wParam, LPARAM lParam);
