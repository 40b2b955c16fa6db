// The host's tracked points as tests see them (docs/host.md, "Tracked points"): while the user
// drags a point, the host's snapping path hands it to every tool that asked for points
// (TM_TRACK_POINT) and goes on with the point it gets back. What those tools answered through the
// host (constraint cursors, feedback records) is recorded here.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/geometry.h"
#include "hostapp/host.h"

namespace hostapp {

struct TrackedPointRecord {
  int sent = 0;                                // TM_TRACK_POINT messages sent
  std::vector<uint16_t> cursors;               // every HostCall719, in order
  uint16_t cursor = 0;                         // the constraint cursor in force, 0 none
  std::vector<std::array<LongPt, 3>> shown;    // every HostShowFeedback: result, first, second
  std::array<LongPt, 3> current{LongPt{-1, -1}, LongPt{-1, -1}, LongPt{-1, -1}};  // shown now; (-1, -1) none
  int clears = 0;                              // HostClearFeedback calls
};

TrackedPointRecord TrackedPoints(Host& host);
void ResetTrackedPoints(Host& host);
// HostTestState722 answers this (0 unless a test sets it: object snaps are allowed).
void SetTrackState722(Host& host, int16_t value);

}  // namespace hostapp
