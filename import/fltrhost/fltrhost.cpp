// The filter bridge ("BRDG"): a file tool that offers the formats of the QXM import filters of
// the tool directory and imports a file by running the filter its extension names. A filter
// library is loaded once at TM_INIT to read its information and once for each import, and is
// unloaded again before the message returns.
#include <cstring>
#include <string>

#include "bridge.h"
#include "host/fileio.h"
#include "host/services.h"
#include "windows.h"

namespace {

HINSTANCE g_instance = 0;
// The message being handled; the host may send another while one runs (from inside a service),
// so each call puts the previous one back on return.
ToolParams* g_params = nullptr;
intptr_t g_document = 0;
fltrhost::FilterList g_filters;

constexpr uint16_t kWindows310 = 0x030A;

const fltrhost::BridgeOps& Ops();

// Tells the user why the filter gave up, in the module's own words.
void ShowFailure(const fltrhost::ImportOutcome& outcome, const std::string& formatName) {
  UINT id = fltrhost::FailureMessage(outcome);
  if (!id) return;
  char format[256] = "", caption[256] = "", text[1024] = "";
  LoadString(g_instance, id, format, sizeof format);
  LoadString(g_instance, fltrhost::kStringName, caption, sizeof caption);
  std::string name = formatName.substr(0, 200);
  wsprintf(text, format, name.c_str(), static_cast<unsigned>(fltrhost::FailureNumber(outcome)));
  MessageBox(static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW)), text, caption, MB_OK | MB_ICONEXCLAMATION);
}

int16_t ImportFile(FileIoRecord* record) {
  if (!record) return IO_NOT_STARTED;
  std::string path(record->path, strnlen(record->path, sizeof record->path));
  if (g_filters.count == 0) fltrhost::ScanFilters(&g_filters, fltrhost::ToolDirectory(g_instance), g_instance, Ops());
  std::string library, formatName;
  if (fltrhost::FindFilterForFile(path, g_filters, &library, &formatName) < 0) return IO_NOT_STARTED;
  // The filter opens the file itself, by its path.
  HostFileClose(record->fileHandle);
  fltrhost::ImportOutcome outcome = fltrhost::RunFilter(path, library, g_instance, Ops());
  if (outcome.reply != IO_DONE) return outcome.reply;
  if (fltrhost::FailureMessage(outcome) == 0) return IO_DONE;
  // A filter that gave up, even one that found the file not to be of its format, is a failed
  // import, and so is one that left shapes out, was stopped, or built nothing: the user is told
  // why, and the host learns it was told.
  ShowFailure(outcome, formatName);
  return IO_ERROR_SHOWN;
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

// The token sink the filters post through (client data: the running import's receiver).
DX_EXPORT uint16_t QXMPOSTTOKENNODATA(intptr_t cd, uint16_t token) { return fltrhost::ReceiveNoData(cd, token); }
DX_EXPORT uint16_t QXMPOSTTOKENWORDDATA(intptr_t cd, uint16_t token, uint16_t value) {
  return fltrhost::ReceiveWord(cd, token, value);
}
DX_EXPORT uint16_t QXMPOSTTOKENDWORDDATA(intptr_t cd, uint16_t token, uint32_t value) {
  return fltrhost::ReceiveDword(cd, token, value);
}
DX_EXPORT uint16_t QXMPOSTTOKENSTRUCTDATA(intptr_t cd, uint16_t token, uint16_t size, const void* data) {
  return fltrhost::ReceiveStruct(cd, token, size, data);
}
DX_EXPORT uint16_t QXMGETBUFFSIZE(intptr_t cd, uint16_t* aim, uint16_t* largest) {
  return fltrhost::ReceiveGetBuffSize(cd, aim, largest);
}
DX_EXPORT uint16_t QXMBEGINPOSTTOKENVARDATA(intptr_t cd, uint16_t token, uint16_t size, void** block) {
  return fltrhost::ReceiveBeginVar(cd, token, size, block);
}
DX_EXPORT uint16_t QXMENDPOSTTOKENVARDATA(intptr_t cd, uint16_t count, uint16_t bytes) {
  return fltrhost::ReceiveEndVar(cd, count, bytes);
}
DX_EXPORT uint16_t QXMABORTPOSTTOKENVARDATA(intptr_t cd) { return fltrhost::ReceiveAbortVar(cd); }
DX_EXPORT uint16_t QXMFLUSHBUFFER(intptr_t cd) { return fltrhost::ReceiveFlush(cd); }

namespace {

const fltrhost::BridgeOps& Ops() {
  static const fltrhost::BridgeOps ops = [] {
    fltrhost::BridgeOps o = fltrhost::BridgeOps::Default();
    o.sinkProcs.postTokenNoData = &QXMPOSTTOKENNODATA;
    o.sinkProcs.postTokenWordData = &QXMPOSTTOKENWORDDATA;
    o.sinkProcs.postTokenDwordData = &QXMPOSTTOKENDWORDDATA;
    o.sinkProcs.postTokenStructData = &QXMPOSTTOKENSTRUCTDATA;
    o.sinkProcs.getBuffSize = &QXMGETBUFFSIZE;
    o.sinkProcs.beginPostTokenVarData = &QXMBEGINPOSTTOKENVARDATA;
    o.sinkProcs.endPostTokenVarData = &QXMENDPOSTTOKENVARDATA;
    o.sinkProcs.abortPostTokenVarData = &QXMABORTPOSTTOKENVARDATA;
    o.sinkProcs.flushBuffer = &QXMFLUSHBUFFER;
    return o;
  }();
  return ops;
}

}  // namespace

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  ToolParams* previous = g_params;
  g_params = pb;
  dx::host::SetHostDispatch(pb->hostDispatch);
  g_document = HostGetValueLong(HV_DOCUMENT);
  *result = 0;
  switch (msg) {
    case TM_INIT:
      if (HostGetWindowsVersion() < kWindows310) break;
      fltrhost::ResetEnvelopeAlert();
      fltrhost::ScanFilters(&g_filters, fltrhost::ToolDirectory(g_instance), g_instance, Ops());
      fltrhost::BuildFilterFormatList(g_filters, &pb->toolData);
      *result = 1;
      break;
    case TM_QUIT:
      fltrhost::FreeFilterFormatList(&pb->toolData);
      fltrhost::FreeFilterList(&g_filters);
      break;
    case TM_IMPORT:
      if (HostGetWindowsVersion() < kWindows310) break;
      *result = ImportFile(MsgArgAs<FileIoRecord>(pb));
      break;
    default:
      break;
  }
  g_params = previous;
}
