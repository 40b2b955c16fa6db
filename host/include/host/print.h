// Printing through the host: the print dialog's procedures, the page procedure, the record of
// TM_PRINT_HOOK and its sub-codes (docs/host.md, "Printing").
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/geometry.h"

// The tool's print procedure, called when the user confirms the print dialog: the host's job
// argument (handed back to HostPrintPages), then from page, to page, copies, collate (0/1), the
// range (0 All, 1 Selection, 2 Pages) and 0.
using PrintJobProc = void (*)(uint16_t job, int16_t from, int16_t to, int16_t copies, int16_t collate,
                              int16_t range, int16_t zero);
// The hook of the print dialog: every message of the dialog from WM_INITDIALOG on, before the
// host's own handling; nonzero means the hook handled it.
using PrintDialogHookProc = int (*)(uint16_t dialog, unsigned message, uintptr_t wParam, intptr_t lParam);
// Called once per page with the page open: the page's area in document units, the page number
// from 0, the page count, and a long the procedure sets nonzero to end the job after this page.
using PrintPageProc = void (*)(LongRect* area, int16_t page, int16_t pages, int32_t* stop);

// The print dialog (the host's "PRINTDLGORD" template).
constexpr int kPrintCollate = 1041;
constexpr int kPrintAll = 1056;
constexpr int kPrintSelection = 1057;
constexpr int kPrintPages = 1058;
constexpr int kPrintFrom = 1152;
constexpr int kPrintTo = 1153;
constexpr int kPrintCopies = 1154;

// TM_PRINT_HOOK sub-codes.
constexpr int32_t PRINT_HOOK_COLOR_COMMENTS = 0;
constexpr int32_t PRINT_HOOK_PROCSETS = 1;
constexpr int32_t PRINT_HOOK_SETUP = 2;
constexpr int32_t PRINT_HOOK_PLATE_SETUP = 3;
constexpr int32_t PRINT_HOOK_TERMINATE = 4;
constexpr int32_t PRINT_HOOK_SELECT_PLATE = 6;
constexpr int32_t PRINT_HOOK_PPD_SCREENS = 7;

#pragma pack(push, 1)
// What msgArg of TM_PRINT_HOOK points at. The words and longs keep their 16-bit offsets; an
// address does not fit them on this machine, so where the 16-bit record held a far pointer (the
// page's area of sub-code 3 at +8, the PageSetupRecord of sub-code 7 at +4) the address is in
// `pointer` and the old field holds 0. Sub-code 6: the page at +4, the page count at +8.
struct PrintHookRecord {
  int32_t subCode;  // 0
  int16_t word4;    // 4: the page (6), 1 (0, 1, 4)
  int16_t host6;    // 6
  int32_t long8;    // 8: the page count (6)
  int16_t word12;   // 12
  int16_t word14;   // 14
  const void* pointer;  // 16: the area (3), the PageSetupRecord (7): a far pointer of its own here
};
#pragma pack(pop)
static_assert(offsetof(PrintHookRecord, word4) == 4 && offsetof(PrintHookRecord, long8) == 8 &&
              offsetof(PrintHookRecord, word12) == 12 && offsetof(PrintHookRecord, word14) == 14);
