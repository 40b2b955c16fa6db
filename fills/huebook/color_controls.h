// The colour controls' window procedures (exported) and what the dialogs call to repaint them.
#pragma once

#include "color_dialog.h"
#include "windows.h"

DX_EXPORT LRESULT EXAMPLEBOXPROC(HWND box, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT LRESULT COLORSLIDERPROC(HWND slider, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT intptr_t HuebookPaletteProc(HostWinHandle palette, uint16_t msg, uintptr_t wParam, intptr_t lParam);
DX_EXPORT intptr_t ColorNamePalProc(HostWinHandle palette, uint16_t msg, uintptr_t wParam, intptr_t lParam);

namespace huebook {

// The module's instance (its thumb icons).
void SetControlsInstance(HINSTANCE instance);

void DrawCommonFrame(HDC dc, const RECT& client);

// Control `id` of the dialog invalidated and painted now.
void Repaint(HWND dialog, int id);
void RepaintSampleAndSliders(HWND dialog);
// A slider's scale painted again on a DC of its own (visible sliders, one colour selected).
void RepaintScale(HWND slider);
void RepaintOtherScales(HWND dialog, HWND except);

// The palette window (id 129) created and placed over the frame static 128.
HWND CreateColorPalette(HWND dialog, PaletteProc proc);
// The palette drawn again (only the selected cells when asked), its cell count grown first when
// the set grew and shrunk afterwards when it shrank.
void RepaintPalette(HWND palette, bool selectionOnly, bool erase);
// The cell layout follows the working set's show-names flag.
void SwitchPaletteLayout(HWND palette);

}  // namespace huebook
