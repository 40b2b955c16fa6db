// The mouse over the drawing when no gesture holds it (docs/host.md, "The mouse over the
// drawing"): TM_CURSOR to the chosen tool as the mouse moves over the drawing window or a button
// goes down there, and what the attribute palette's colour controls show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/host.h"

namespace hostapp {

// True for a tool that takes the mouse itself when TM_CURSOR finds a button held (kind 0x2004).
bool TakesMouseOnCursor(uint32_t kindFlags);

// TM_CURSOR to `tool` for the mouse message `message` at screen pixel (x, y): msgData a
// ToolEvent (the message, the screen position; also HV_17), msgArg the address of the point in
// document coordinates through the view. Answers the tool's reply.
int32_t SendCursorMessage(Host& host, int tool, uint32_t message, int x, int y);

// The host's message loop while nothing else waits for the person: when `tool` takes the mouse on
// TM_CURSOR, the mouse and key actions at the head of the scripted user's queue are made, and
// each move over the drawing window and each button going down there is TM_CURSOR to the tool
// (the drawing window is painted afresh first and after every press). Other messages are
// dispatched. Stops at the first action that is not a mouse or key action (a dialog's answer
// waits for its dialog). Nothing happens for a tool of another kind.
void PlayHandOverDrawing(Host& host, int tool);

// One HostCall602.
struct Call602 {
  int16_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
};
std::vector<Call602> Calls602(Host& host);

}  // namespace hostapp
