// The Hatch Manager: the dialog that edits the tool's current hatch line by line with a live
// preview, and saves and deletes named patterns in the manager's working list.
#pragma once

#include <cstdint>

#include "hatch_records.h"
#include "host/services.h"
#include "host/tool.h"

namespace hatch {

// A line's values as the manager's edits show them (16.16 degrees, 16.16 lengths), by the
// convention HV_135 selects (`turned` nonzero or zero).
struct LineValues {
  Fixed angle = 0, offset = 0, origin = 0;
};
LineValues ValuesOfLine(const HatchGeometry& g, bool turned);
// The edits' values into a line's family; false (the family left alone) for an offset of 0. The
// origin is brought into 0 <= origin < offset.
bool LineOfValues(const LineValues& v, bool turned, HatchGeometry* g);

// TM_OPEN_MANAGER: the dialog on the selection's first hatch or on a copy of the default. The
// dialog's result (1 OK, 0 Cancel or no dialog).
int32_t OpenManager(ToolParams* pb);

// The first hatch in the members of `list` as TM_FLATTEN finds it (groups searched, flagged
// members skipped); 0 when none. The caller frees it. (hatch.cpp)
HostHandle FindHatchIn(int16_t list);

}  // namespace hatch
