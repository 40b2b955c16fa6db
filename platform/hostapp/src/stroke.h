// services_stroke.cpp: what the primitive table's slot 0 does in the colour mode
// (host/feedback.h); true when it took the mode.
#pragma once

#include <cstdint>

namespace hostapp {

bool FeedbackBoxColor(int16_t mode, const void* data);

}  // namespace hostapp
