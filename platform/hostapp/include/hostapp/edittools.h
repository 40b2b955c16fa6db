// What the editing tools' host services let a test see and set: the rotations asked of the
// host, the objects the last move of the selection took, and the angle the user gives the host's
// rotation prompt (docs/host.md, "Editing tools").
#pragma once

#include <vector>

#include "host/geometry.h"
#include "hostapp/host.h"

namespace hostapp {

// One HostRotateObject call.
struct RotationCall {
  ObjectNumber object = 0;
  int16_t degrees = 0;
  LongPt centre{};      // the middle of the rectangle passed
  bool hasRect = false;  // false: each object about its own centre
};
std::vector<RotationCall> RotationCalls(Host& host);

// The selection list HostMoveSelection moved, in list order.
std::vector<ObjectNumber> LastMovedSelection(Host& host);

// What HostGetSpecifiedAngle answers (Fixed degrees, clockwise as the user types them).
void SetSpecifiedAngle(Host& host, Fixed degrees);

void ClearEditToolsRecord(Host& host);

}  // namespace hostapp
