// A printing tool for the host's print path tests. TM_MENU_COMMAND prints through the host's
// print dialog with its own hook (which unchecks All and Selection and disables the range
// controls, as a tool printing whole pages does); its print procedure names itself in HV_316
// and prints `pages` pages (msgArg of the command, 3 when 0), each drawing the document. Every
// call it hears goes into its log, which message 1000 copies into the buffer at msgArg; after
// message 1001 with msgArg 1 its page setup hook (3) writes the file name and date label.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/print.h"
#include "host/services.h"
#include "host/values.h"
#include "windows.h"

namespace {

std::string g_log;
int16_t g_pages = 3;
bool g_label = false;  // message 1001: the page setup hook writes the label (HostCall906)
constexpr uint32_t kSignature = FourCC("HPrn");

void Log(const std::string& line) { g_log += line + "\n"; }

int PrintHook(uint16_t dialog, unsigned message, uintptr_t, intptr_t) {
  if (message != WM_INITDIALOG) return 0;
  Log("hook init");
  CheckDlgButton(dialog, kPrintAll, 0);
  CheckDlgButton(dialog, kPrintSelection, 0);
  for (int id : {kPrintAll, kPrintSelection, kPrintPages, kPrintFrom, kPrintTo}) EnableWindow(GetDlgItem(dialog, id), FALSE);
  return 0;
}

void PrintPage(LongRect* area, int16_t page, int16_t pages, int32_t*) {
  char line[96];
  std::snprintf(line, sizeof line, "page %d of %d, area %d %d %d %d", page, pages, area->top >> 16, area->left >> 16,
                area->bottom >> 16, area->right >> 16);
  Log(line);
  HostDrawDocument(area, 1);
}

void PrintJob(uint16_t job, int16_t from, int16_t to, int16_t copies, int16_t collate, int16_t range, int16_t zero) {
  char line[96];
  std::snprintf(line, sizeof line, "print %d %d %d %d %d %d", from, to, copies, collate, range, zero);
  Log(line);
  int32_t tool = static_cast<int32_t>(kSignature), none = 0;
  HostGetSetValue(HV_316, &tool, kValueSet);
  int16_t r = HostPrintPages(job, 0, g_pages, &PrintPage, 0);
  HostGetSetValue(HV_316, &none, kValueSet);
  Log("pages answered " + std::to_string(r));
}

}  // namespace

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  if (msg == TM_MENU_COMMAND) {
    g_pages = msgArgLo(pb) ? msgArgLo(pb) : 3;
    *result = HostPrintWithProc(0, &PrintJob, &PrintHook);
  } else if (msg == TM_PRINT_HOOK) {
    const auto* r = reinterpret_cast<const PrintHookRecord*>(pb->msgArg);
    char line[64];
    std::snprintf(line, sizeof line, "hook %d %d %d", r->subCode, r->word4, r->long8);
    Log(line);
    // As a separation writer's plate setup does: the file name and date label at the page's area.
    if (g_label && r->subCode == 3 && r->pointer) HostCall906(static_cast<const LongRect*>(r->pointer), 0, 0);
  } else if (msg == 1001) {
    g_label = pb->msgArg != 0;
  } else if (msg == 1000) {
    std::snprintf(reinterpret_cast<char*>(pb->msgArg), 4096, "%s", g_log.c_str());
    g_log.clear();
  }
}
