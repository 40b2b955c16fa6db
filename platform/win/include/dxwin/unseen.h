// Windows nobody looks at. A run that never shows the screen to anyone (a conversion, a script
// whose pictures are drawn afresh) need not paint them: a window marked unseen keeps what is
// invalid in it, as a hidden window does, and paints it when the mark is lifted for a moment by
// PaintUnseenWindows (before anything reads what the screen shows) or by UpdateWindow after the
// mark is cleared. Its children wait with it.
#pragma once

#include "win/types.h"

namespace dxwin {

void SetWindowUnseen(HWND window, bool unseen);

// Every unseen window's waiting paint, now (its children's after it); the marks stay.
void PaintUnseenWindows();

}  // namespace dxwin
