// How many message boxes the user has been shown, and how many beeps heard, since the process
// started: the host compares two readings to know whether a command told the user anything.
#pragma once

#include <cstdint>

namespace dxwin {

uint64_t MessageBoxesShown();
uint64_t BeepsHeard();

namespace detail {
void CountBeep();  // MessageBeep's
}  // namespace detail

}  // namespace dxwin
