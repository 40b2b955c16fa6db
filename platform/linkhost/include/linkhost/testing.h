// What tests see of LINKHOST: a renderer made to fail in the ways a caller must survive, and the
// count of renderings.
#pragma once

#include "linkhost/linkhost.h"

namespace linkhost {

enum class RenderOutcome {
  kNormal,       // renders and writes the file
  kFail,         // answers 0 and writes nothing
  kNoFile,       // answers nonzero, but no file is at the path afterwards
  kRecordsAt18,  // answers nonzero with a plain metafile: the records right after the header
};
// The outcome of the next renderings until set again.
DX_LINKHOST_API_CPP void SetRenderOutcome(RenderOutcome outcome);
// Renderings since the program started, and the host values HV_293 and HV_39 the last one saw.
DX_LINKHOST_API_CPP int RenderCount();
DX_LINKHOST_API_CPP uint8_t LastRenderHv293();
DX_LINKHOST_API_CPP int32_t LastRenderHv39();

}  // namespace linkhost
