// What every file tool carries: its list of file types, built at TM_INIT from its string table
// and kept in toolData until TM_QUIT, and the replies to TM_IMPORT and TM_EXPORT (host/fileio.h);
// and what the subsystem's tools with menu items share: the row a menu message names.
#pragma once

#include <cstdint>

#include "host/fileio.h"
#include "host/geometry.h"
#include "host/tool.h"
#include "windows.h"

namespace filetool {

// One file type as the tool registers it: codes as FourCC values (0 for none), the name and
// the extension as string-table ids.
struct FormatRow {
  uint32_t fileType;
  UINT nameString;
  UINT extensionString;
  uint32_t formatCode;
};

// Builds the FileFormatList of `count` types into pb->toolData. Answers 0, or 1 when a handle
// could not be allocated (toolData is then 0 and nothing is left allocated).
int16_t BuildFileFormatList(ToolParams* pb, HINSTANCE instance, const FormatRow* rows, uint16_t count);

// Frees the list toolData names and clears toolData; nothing when toolData is 0, so a second
// TM_QUIT, or one after a failed TM_INIT, frees nothing twice.
void FreeFileFormatList(ToolParams* pb);

// The union of the bounds of every object of every shown layer of the document (last layer
// first), in document units; false when no shown layer holds an object (`bounds` is then left
// alone). A hidden layer is not drawn, so its objects take no part in the box.
bool DrawingBounds(const void* document, LongRect* bounds);

// The row of the host's MenuEntry table (handle in msgData) that TM_MENU_UPDATE and
// TM_MENU_COMMAND name (msgArgLo); false when the table does not hold it.
bool ReadMenuRow(const ToolParams* pb, MenuEntry* row);

// A reply code as the 32-bit reply: the 16-bit code sign-extended.
constexpr int32_t Reply(int16_t code) { return code; }

}  // namespace filetool
