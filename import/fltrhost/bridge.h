// The filter bridge: finding the filter libraries of the tool directory, offering their
// formats to the host, and running one filter for one import.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/fileio.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/services.h"
#include "qxm/qxm.h"
#include "receiver.h"
#include "windows.h"

namespace fltrhost {

// String resources of the module.
constexpr UINT kStringName = 1;          // "Graphics Importer"
constexpr UINT kStringFilterPattern = 501;  // "*.FLT"
constexpr UINT kStringDefaultToolDir = 502;  // "C:\DRAXEL\TOOLS\"
// Messages for a failed filter (each takes the format name, then the code).
constexpr UINT kStringWrongFormat = 601;
constexpr UINT kStringBadData = 602;
constexpr UINT kStringNoMemory = 603;
constexpr UINT kStringDamagedFilter = 604;
constexpr UINT kStringFilterError = 605;
constexpr UINT kStringNoInfo = 606;
// Messages for an import that ran but is not whole (each takes the format name first).
constexpr UINT kStringRefusedId = 607;      // the filter refused its identification block (code)
constexpr UINT kStringDocumentFull = 608;   // the document can number no more objects
constexpr UINT kStringDefinitionsFull = 609;  // the definitions passed the store's bound
constexpr UINT kStringLeftOut = 610;        // shapes the builder could not make (count)
constexpr UINT kStringNothingBuilt = 611;   // the file gave no object at all

#pragma pack(push, 1)
// One filter library found in the tool directory. Kept in one host handle as an array; its
// path field is sized for a real path, so a library's path is never cut.
constexpr size_t kRecordPathSize = 4096;
struct FilterRecord {
  char path[kRecordPathSize];  // the tool directory followed by the file name
  char name[255];              // the format name of the filter's information
  char extension[55];          // the extension text with its leading dot (".DRWB")
};
#pragma pack(pop)
static_assert(sizeof(FilterRecord) == kRecordPathSize + 255 + 55);
static_assert(offsetof(FilterRecord, name) == kRecordPathSize && offsetof(FilterRecord, extension) == kRecordPathSize + 255);

// The module's list of filters, built at TM_INIT and kept until TM_QUIT.
struct FilterList {
  uint16_t count = 0;
  HostHandle records = 0;  // FilterRecord[count], 0 when none
};

// The calls the import driver makes to Windows and the host, so that a test can watch their
// order and make any of them fail. `Default()` is the real thing.
struct BridgeOps {
  HINSTANCE (*loadLibrary)(LPCSTR path);
  FARPROC (*getProcAddress)(HINSTANCE library, LPCSTR name);
  void (*freeLibrary)(HINSTANCE library);
  HostProc* (*openObjectBuilder)(int16_t mode);
  void (*closeObjectBuilder)();
  void* (*lockBlock)(QxmGlobal block);  // null when it is not a live block
  void (*unlockBlock)(QxmGlobal block);
  uint32_t (*blockSize)(QxmGlobal block);
  void (*freeHandle)(HostHandle handle);
  HostProc* (*drawProcs)();  // the DrawProcTable in force
  PortRecord* (*port)();
  // The nine sink procedures handed to the filter (the module's exports).
  QxmTokenSink sinkProcs;
  // The client block's progress procedure.
  QxmProgressProc progress;
  static const BridgeOps& Default();
};

// ---- Discovery --------------------------------------------------------------------------------

// The folder the filters are looked for in, ending in a separator: WIN.INI [DRAXEL] TOOLDIR,
// else the folder the module's own file is in, else string 502.
std::string ToolDirectory(HINSTANCE instance);

// The name and extension a filter's information block gives, read within `size` bytes: the
// format name at 0x28 (64-byte field), the extension text at 0x22 (6-byte field) made to start
// with its dot ("WRD." becomes ".DRW"). Missing or unterminated fields read as empty.
void ReadFilterInfo(const uint8_t* info, size_t size, std::string* name, std::string* extension);

// Lists the `*.FLT` files of the folder (names compared ignoring case, in name order) into
// records and keeps those that load and answer for `_FLTGETINFO`. Frees a previous list first.
void ScanFilters(FilterList* list, const std::string& toolDir, HINSTANCE instance, const BridgeOps& ops);
void FreeFilterList(FilterList* list);

// The FileFormatList of the filters into `toolData` (one entry per record, in record order).
void BuildFilterFormatList(const FilterList& list, uint32_t* toolData);
void FreeFilterFormatList(uint32_t* toolData);

// The first record whose extension's first three characters (the dot and two letters) match
// the file's, ignoring case; -1 when none or when the path has no extension.
int FindFilterForFile(const std::string& path, const FilterList& list, std::string* libraryPath,
                      std::string* formatName = nullptr);

// ---- Import -----------------------------------------------------------------------------------

// The steps of one import, in order; a step is taken only when those before it succeeded.
enum class Step { None, Load, Bind, Builder, Info, New, IsExpectedFormat, ImportTokens, Path };

struct ImportOutcome {
  int16_t reply = IO_NOT_STARTED;  // what runFilter answers: 0, or -1 when nothing could start
  Step failed = Step::None;
  uint16_t filterCode = 0;  // the filter's non-zero answer at `failed`
  TokenStats tokens;
  // What the token stream built: objects made and still there, shapes left out, and why the
  // bridge stopped the stream (the objects are then disposed when the document was full).
  size_t made = 0;
  uint32_t leftOut = 0;
  bool memoryShort = false;  // a shape was left out for want of memory: nothing was kept
  StopReason stop = StopReason::None;
};

// Loads the library, drives its filter through one import of `filePath`, and cleans up
// whatever happened, in the order builder, filter object, information block, library,
// variable-data block, host drawing state.
ImportOutcome RunFilter(const std::string& filePath, const std::string& libraryPath, HINSTANCE instance,
                        const BridgeOps& ops);

// The module's string that tells the user why an import failed or is not whole (0 when the
// outcome is a success), and the number the message quotes after the format name (the filter's
// code, or the count of shapes left out).
UINT FailureMessage(const ImportOutcome& outcome);
uint32_t FailureNumber(const ImportOutcome& outcome);

}  // namespace fltrhost
