// igesout's export: the whole drawing, every layer, as one IGES file (docs/igesout.md). The
// export builds the five sections in memory (iges_format.h) and writes them to the file with
// one HostFileWrite each at the end, also after a failure.
#pragma once

#include <cstdint>
#include <string>

#include "host/dash.h"
#include "host/fileio.h"
#include "host/geometry.h"
#include "iges_format.h"

namespace iges {

// 0 and kErrorShown come back unchanged and nothing is shown; any other code is shown once
// ("ERROR...1" for contexts below 1999, "ERROR...2" from 1999) and answered kErrorShown.
int16_t ReportIgesError(int16_t code, int16_t context);

// The four dash records that stand for IGES line font patterns 2 (dashed) to 5 (dotted).
const DashRecord* StandardDashes();

// IGES colour number of a standard colour (1 black ... 8 white), else 0.
int32_t StandardColorNumber(const uint16_t rgb[3]);

// The line weight number of a pen of width w and height h (16.16 points), in extended
// precision: one gradation is (127 / 72) / 32767 inch.
int32_t LineWeightOf(Fixed penWidth, Fixed penHeight);

// A point of an ellipse in the host's arc convention (0 at the top, clockwise, degrees).
LongPt EllipsePointAt(const LongRect& rect, int theta);

// Real text: at most four decimals, halves away from zero, always with a decimal point.
std::string ExtendedText(long double value);

// The export of the document to the file of `record`: 0 done, -1 not started (host memory
// short), kErrorShown failed and reported.
int16_t WriteIgesFile(const FileIoRecord& record);

}  // namespace iges
