#include "bridge.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/port.h"
#include "host/values.h"

namespace fltrhost {
namespace {

// DrawProcTable slots of the drawing scale.
constexpr int kSlotSetScale = 27;
constexpr int kSlotGetScale = 28;
using SetScaleProc = void (*)(Fixed horizontal, Fixed vertical);
using GetScaleProc = void (*)(Fixed* horizontal, Fixed* vertical);
constexpr Fixed kOne = 0x00010000;

uint16_t FilterProgress(intptr_t, uint16_t, const uint16_t*, uint16_t, uint16_t) { return 0; }

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// DOS wildcards ('*', '?'), ignoring case, as findfirst matched them.
bool WildMatch(const char* pattern, const char* name) {
  if (*pattern == 0) return *name == 0;
  if (*pattern == '*') return WildMatch(pattern + 1, name) || (*name && WildMatch(pattern, name + 1));
  if (*name == 0) return false;
  if (*pattern != '?' && Lower(*pattern) != Lower(*name)) return false;
  return WildMatch(pattern + 1, name + 1);
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}

// A folder as the file system names it: backslashes become slashes and a drive letter goes.
std::string FolderPath(std::string dir) {
  std::replace(dir.begin(), dir.end(), '\\', '/');
  if (dir.size() >= 2 && dir[1] == ':' && std::isalpha(static_cast<unsigned char>(dir[0]))) dir.erase(0, 2);
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// The regular files of the folder whose names match the pattern, in name order. (The order
// findfirst gave was the directory's; a name order keeps the list the same on every machine.)
std::vector<std::string> MatchingFiles(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    std::string name = it->path().filename().string();
    if (WildMatch(pattern.c_str(), name.c_str())) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), LessIgnoringCase);
  return names;
}

void CopyField(char* to, size_t size, const std::string& from) {
  size_t n = std::min(from.size(), size - 1);
  std::memcpy(to, from.data(), n);
  to[n] = 0;
}

// Loads the library, asks `_FLTGETINFO` for its information and fills the record's name and
// extension; false when the library does not load or lacks the entry.
bool ValidateFilter(FilterRecord& record, const BridgeOps& ops) {
  HINSTANCE library = ops.loadLibrary(record.path);
  if (library < HINSTANCE_ERROR) return false;
  auto getInfo = reinterpret_cast<QxmGetInfoProc>(ops.getProcAddress(library, QXM_FLTGETINFO));
  if (!getInfo) {
    ops.freeLibrary(library);
    return false;
  }
  record.name[0] = 0;
  record.extension[0] = 0;
  QxmGlobal info = 0;
  getInfo(nullptr, QXM_INFO_FILTER, nullptr, &info);  // the answer is not examined: the handle is
  if (info) {
    if (const void* p = ops.lockBlock(info)) {
      std::string name, extension;
      ReadFilterInfo(static_cast<const uint8_t*>(p), ops.blockSize(info), &name, &extension);
      CopyField(record.name, sizeof record.name, name);
      CopyField(record.extension, sizeof record.extension, extension);
      ops.unlockBlock(info);
    }
    ops.freeHandle(info);
  }
  ops.freeLibrary(library);
  return true;
}

// The whole import's state; it lives on the driver's stack, so a nested import has its own.
struct ImportContext {
  HINSTANCE library = 0;
  QxmGetInfoProc getInfo = nullptr;
  QxmNewProc create = nullptr;
  QxmIsExpectedFormatProc isExpectedFormat = nullptr;
  QxmImportTokensProc importTokens = nullptr;
  QxmDeleteProc destroy = nullptr;
  QxmFilter* filter = nullptr;
  QxmGlobal info = 0;
  const QxmFilterInfo* infoBlock = nullptr;
  QxmClientBlock client{};
  QxmFileSpec fileSpec{};
  QxmTokenSink sink{};
  HostProc* builder = nullptr;
  // The host drawing state kept by SaveHostState.
  bool stateSaved = false;
  HostProc* drawProcs = nullptr;
  PortRecord* port = nullptr;
  Fixed portTextScale = 0, portMagnification = 0;
  Fixed scaleH = 0, scaleV = 0;
  Fixed originH = 0, originV = 0;
  TokenReceiver receiver;
};

bool BindFilterEntries(ImportContext& c, const BridgeOps& ops) {
  auto bind = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(ops.getProcAddress(c.library, name));
    return slot != nullptr;
  };
  return bind(c.getInfo, QXM_FLTGETINFO) && bind(c.create, QXM_FLTNEW) &&
         bind(c.isExpectedFormat, QXM_FLTISEXPECTEDFORMAT) && bind(c.importTokens, QXM_FLTIMPORTTOKENS) &&
         bind(c.destroy, QXM_FLTDELETE);
}

// The objects of an import are built in document units whatever the view: the port's text
// scale and magnification and the drawing scale are set to 1.0, and the port's origin (the view's
// scroll position, which the builder subtracts) to 0, and all are put back afterwards.
void SaveHostState(ImportContext& c, const BridgeOps& ops) {
  c.drawProcs = ops.drawProcs();
  c.port = ops.port();
  if (!c.drawProcs || !c.port) return;
  c.portTextScale = c.port->scale[kPortTextScale];
  c.portMagnification = c.port->scale[kPortMagnification];
  c.originH = c.port->originH;
  c.originV = c.port->originV;
  c.port->originH = c.port->originV = 0;
  ProcSlot<GetScaleProc>(c.drawProcs, kSlotGetScale)(&c.scaleH, &c.scaleV);
  c.port->scale[kPortTextScale] = kOne;
  c.port->scale[kPortMagnification] = kOne;
  ProcSlot<SetScaleProc>(c.drawProcs, kSlotSetScale)(kOne, kOne);
  c.stateSaved = true;
}

void RestoreHostState(ImportContext& c) {
  c.port->originH = c.originH;
  c.port->originV = c.originV;
  c.port->scale[kPortTextScale] = c.portTextScale;
  c.port->scale[kPortMagnification] = c.portMagnification;
  ProcSlot<SetScaleProc>(c.drawProcs, kSlotSetScale)(c.scaleH, c.scaleV);
}

// Undoes whatever the import got to, always in the same order.
void CleanupImport(ImportContext& c, const BridgeOps& ops) {
  if (c.builder) ops.closeObjectBuilder();
  c.builder = nullptr;
  if (c.filter) c.destroy(c.filter);
  c.filter = nullptr;
  if (c.info) {
    if (c.infoBlock) ops.unlockBlock(c.info);
    ops.freeHandle(c.info);
  }
  c.info = 0;
  c.infoBlock = nullptr;
  if (c.library) ops.freeLibrary(c.library);
  c.library = 0;
  FreeStops(c.receiver);
  if (c.receiver.varBlock) ops.freeHandle(c.receiver.varBlock);
  c.receiver.varBlock = 0;
  if (c.stateSaved) RestoreHostState(c);
  c.stateSaved = false;
}

}  // namespace

const BridgeOps& BridgeOps::Default() {
  static const BridgeOps ops = [] {
    BridgeOps o{};
    o.loadLibrary = [](LPCSTR path) { return LoadLibrary(path); };
    o.getProcAddress = [](HINSTANCE library, LPCSTR name) { return GetProcAddress(library, name); };
    o.freeLibrary = [](HINSTANCE library) { FreeLibrary(library); };
    o.openObjectBuilder = [](int16_t mode) { return HostOpenObjectBuilder(mode); };
    o.closeObjectBuilder = [] { HostCloseObjectBuilder(); };
    o.lockBlock = [](QxmGlobal block) { return GlobalLock(block); };
    o.unlockBlock = [](QxmGlobal block) { GlobalUnlock(block); };
    o.blockSize = [](QxmGlobal block) -> uint32_t { return GlobalSize(block); };
    o.freeHandle = [](HostHandle handle) { HostFreeHandle(handle); };
    o.drawProcs = [] { return reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS)); };
    o.port = [] { return reinterpret_cast<PortRecord*>(HostGetValueLong(HV_PORT)); };
    o.sinkProcs = ReceiverSink(nullptr);
    o.progress = &FilterProgress;
    return o;
  }();
  return ops;
}

std::string ToolDirectory(HINSTANCE instance) {
  // Without a TOOLDIR entry the filters are looked for beside the module itself, which is
  // where the tool directory is; string 502 is the last resort.
  std::string fallback;
  char buffer[4096];
  int n = GetModuleFileName(instance, buffer, sizeof buffer);
  if (n > 0) {
    std::string self(buffer, static_cast<size_t>(n));
    size_t sep = self.find_last_of("/\\");
    if (sep != std::string::npos) fallback = self.substr(0, sep + 1);
  }
  if (fallback.empty() && LoadString(instance, kStringDefaultToolDir, buffer, sizeof buffer) > 0) fallback = buffer;
  GetProfileString("DRAXEL", "TOOLDIR", fallback.c_str(), buffer, sizeof buffer);
  std::string dir = buffer;
  if (dir.empty()) dir = fallback;  // "TOOLDIR=" with nothing after it
  if (dir.empty()) return dir;
  if (dir.back() != '\\' && dir.back() != '/') dir += dir.find('/') != std::string::npos ? '/' : '\\';
  return dir;
}

void ReadFilterInfo(const uint8_t* info, size_t size, std::string* name, std::string* extension) {
  name->clear();
  extension->clear();
  if (!info) return;
  auto field = [&](size_t at, size_t width, std::string* out) {
    if (size <= at) return;
    size_t n = std::min(width, size - at);
    const void* nul = std::memchr(info + at, 0, n);
    if (nul) out->assign(reinterpret_cast<const char*>(info + at), static_cast<const uint8_t*>(nul) - (info + at));
  };
  field(offsetof(QxmFilterInfo, formatName), QXM_INFO_NAME_SIZE, name);
  field(offsetof(QxmFilterInfo, extension), sizeof(QxmFilterInfo::extension), extension);
  std::string& e = *extension;
  if (e.empty() || e[0] == '.') return;
  // A filter that stores its extension the way its format code reads ("WRD.") gets the
  // characters before the dot reversed, so the text starts with the dot (".DRW").
  size_t dot = e.find('.');
  if (dot == std::string::npos) {
    e = "." + e;
    return;
  }
  std::string head = e.substr(0, dot);
  std::reverse(head.begin(), head.end());
  e = "." + head + e.substr(dot + 1);
}

void FreeFilterList(FilterList* list) {
  if (list->records) HostFreeHandle(list->records);
  list->records = 0;
  list->count = 0;
}

void ScanFilters(FilterList* list, const std::string& toolDir, HINSTANCE instance, const BridgeOps& ops) {
  FreeFilterList(list);
  char pattern[256] = "*.FLT";
  LoadString(instance, kStringFilterPattern, pattern, sizeof pattern);
  const std::string folder = FolderPath(toolDir);
  for (const std::string& name : MatchingFiles(folder, pattern)) {
    std::string path = folder + name;
    if (path.size() >= kRecordPathSize || list->count == UINT16_MAX) continue;
    const int32_t size = static_cast<int32_t>(sizeof(FilterRecord) * (list->count + 1u));
    if (!list->records) {
      list->records = HostAllocHandle(size, 2);
      if (!list->records) break;
    } else {
      HostSetHandleSize(&list->records, size);
      if (HostMemError() != 0) break;
    }
    auto* records = static_cast<FilterRecord*>(HostLockHandle(list->records));
    FilterRecord& r = records[list->count];
    std::memset(&r, 0, sizeof r);
    CopyField(r.path, sizeof r.path, path);
    ++list->count;
  }
  // A record that fails is taken out; those after it keep their order.
  for (uint16_t i = 0; i < list->count;) {
    auto* records = static_cast<FilterRecord*>(HostLockHandle(list->records));
    if (ValidateFilter(records[i], ops)) {
      ++i;
      continue;
    }
    std::memmove(&records[i], &records[i + 1], sizeof(FilterRecord) * (list->count - i - 1u));
    --list->count;
  }
  if (list->records && list->count == 0) FreeFilterList(list);
}

void BuildFilterFormatList(const FilterList& list, uint32_t* toolData) {
  HostHandle head = HostAllocHandle(sizeof(FileFormatList), 2);
  *toolData = head;
  if (!head) return;
  auto* formats = static_cast<FileFormatList*>(HostLockHandle(head));
  formats->count = list.count;
  formats->entries = 0;
  if (list.count == 0) return;
  HostHandle entries = HostAllocHandle(static_cast<int32_t>(sizeof(FileFormatEntry) * list.count), 2);
  if (!entries) {
    formats->count = 0;  // never a count without its entries
    return;
  }
  formats->entries = entries;
  auto* e = static_cast<FileFormatEntry*>(HostLockHandle(entries));
  const auto* records = list.records ? static_cast<const FilterRecord*>(HostLockHandle(list.records)) : nullptr;
  if (!records) return;
  for (uint16_t i = 0; i < list.count; ++i) {
    const FilterRecord& r = records[i];
    FileFormatEntry& f = e[i];
    std::memset(&f, 0, sizeof f);
    std::string ext(r.extension, strnlen(r.extension, sizeof r.extension));
    CopyField(f.formatName, sizeof f.formatName, std::string(r.name, strnlen(r.name, sizeof r.name)));
    CopyField(f.extension, sizeof f.extension, !ext.empty() && ext[0] == '.' ? ext.substr(1) : ext);
    // The dot, the first two letters and 't': ".DRWB" registers ".DRt".
    for (size_t k = 0; k < 3 && k < ext.size(); ++k) f.formatCode[k] = static_cast<uint8_t>(ext[k]);
    f.formatCode[3] = 't';
  }
}

void FreeFilterFormatList(uint32_t* toolData) {
  if (*toolData == 0) return;
  if (auto* formats = static_cast<FileFormatList*>(HostLockHandle(*toolData)); formats && formats->entries) {
    HostFreeHandle(formats->entries);
  }
  HostFreeHandle(*toolData);
  *toolData = 0;
}

int FindFilterForFile(const std::string& path, const FilterList& list, std::string* libraryPath,
                      std::string* formatName) {
  size_t sep = path.find_last_of("/\\");
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return -1;
  const std::string ext = path.substr(dot);
  if (!list.records || list.count == 0) return -1;
  const auto* records = static_cast<const FilterRecord*>(HostLockHandle(list.records));
  for (uint16_t i = 0; i < list.count; ++i) {
    const char* theirs = records[i].extension;
    bool same = true;
    for (size_t k = 0; k < 3; ++k) {
      char a = k < ext.size() ? ext[k] : 0;
      char b = theirs[k];  // terminated within the field, so never read past it
      if (Lower(a) != Lower(b)) {
        same = false;
        break;
      }
      if (a == 0) break;
    }
    if (!same) continue;
    if (libraryPath) *libraryPath = std::string(records[i].path, strnlen(records[i].path, sizeof records[i].path));
    if (formatName) *formatName = std::string(records[i].name, strnlen(records[i].name, sizeof records[i].name));
    return i;
  }
  return -1;
}

ImportOutcome RunFilter(const std::string& filePath, const std::string& libraryPath, HINSTANCE instance,
                        const BridgeOps& ops) {
  ImportOutcome out;
  // The file block's path field is sized for a real path; a longer one is refused, not cut.
  if (filePath.empty() || filePath.size() >= QXM_PATH_SIZE) {
    out.failed = Step::Path;
    return out;
  }
  ImportContext c;
  c.client.clientData = static_cast<intptr_t>(instance);
  c.client.progress = ops.progress;

  c.library = ops.loadLibrary(libraryPath.c_str());
  if (c.library < HINSTANCE_ERROR) {
    c.library = 0;
    out.failed = Step::Load;
    return out;
  }
  if (!BindFilterEntries(c, ops)) {
    out.failed = Step::Bind;
    CleanupImport(c, ops);
    return out;
  }
  SaveHostState(c, ops);
  c.sink = ops.sinkProcs;
  c.sink.clientData = static_cast<intptr_t>(instance);
  c.builder = ops.openObjectBuilder(1);
  if (!c.builder) {
    out.failed = Step::Builder;
    CleanupImport(c, ops);
    return out;
  }

  // From here on the import has started: whatever the filter answers, objects it got to build
  // stay, and runFilter answers 0.
  out.reply = IO_DONE;
  auto fail = [&](Step step, uint16_t code) {
    out.failed = step;
    out.filterCode = code;
  };
  uint16_t rc = c.getInfo(nullptr, QXM_INFO_FILTER, nullptr, &c.info);
  if (rc != QXM_OK) {
    fail(Step::Info, rc);
  } else if (!c.info || ops.blockSize(c.info) < sizeof(QxmFilterInfo) ||
             !(c.infoBlock = static_cast<const QxmFilterInfo*>(ops.lockBlock(c.info)))) {
    fail(Step::Info, 0);  // no block, too short a block, or one that does not lock
  } else if ((rc = c.create(&c.filter, &c.infoBlock->idBlock, &c.client, QXM_MODE_IMPORT_FULL)) != QXM_OK) {
    c.filter = nullptr;
    fail(Step::New, rc);
  } else if (!c.filter) {
    fail(Step::New, QXM_ERR_NO_MEMORY);
  } else {
    std::memset(&c.fileSpec, 0, sizeof c.fileSpec);
    std::memcpy(c.fileSpec.path, filePath.c_str(), filePath.size() + 1);
    if ((rc = c.isExpectedFormat(c.filter, &c.fileSpec)) != QXM_OK) {
      fail(Step::IsExpectedFormat, rc);
    } else {
      c.receiver.builder = c.builder;
      // The exact name, within its field: only the DRW filter's texts are placed by their top.
      c.receiver.drwSource = strnlen(c.infoBlock->formatName, sizeof c.infoBlock->formatName) <
                                 sizeof c.infoBlock->formatName &&
                             std::strcmp(c.infoBlock->formatName, kDrwFormatName) == 0;
      c.sink.clientData = reinterpret_cast<intptr_t>(&c.receiver);
      BeginReceiving(&c.receiver);
      rc = c.importTokens(c.filter, &c.sink);
      FinishStream(c.receiver);
      EndReceiving(&c.receiver);
      // A stream the bridge stopped is told by its own message, not by the code the filter
      // passed up when the sink refused it.
      if (rc != QXM_OK && c.receiver.stop == StopReason::None) fail(Step::ImportTokens, rc);
      // At the object limit, or with a shape left out for want of memory, the drawing is not
      // imported in part: what it made goes again.
      if (c.receiver.stop == StopReason::DocumentFull || c.receiver.memoryShort) DisposeMade(c.receiver);
    }
  }
  out.tokens = c.receiver.stats;
  out.stop = c.receiver.stop;
  out.leftOut = c.receiver.leftOut;
  out.memoryShort = c.receiver.memoryShort;
  for (int16_t n : c.receiver.made) {
    if (HostGetObjectHeader(n)) ++out.made;
  }
  CleanupImport(c, ops);
  return out;
}

UINT FailureMessage(const ImportOutcome& outcome) {
  if (outcome.reply != IO_DONE) return 0;
  if (outcome.stop == StopReason::DocumentFull) return kStringDocumentFull;
  if (outcome.stop == StopReason::DefinitionsFull) return kStringDefinitionsFull;
  if (outcome.failed == Step::None && outcome.memoryShort) return kStringNoMemory;
  if (outcome.failed == Step::None) {
    if (outcome.leftOut) return kStringLeftOut;
    return outcome.made == 0 ? kStringNothingBuilt : 0;
  }
  // _FLTNEW is given nothing of the file: its refusal is of the identification block the
  // filter's own information carries, whatever code it gives.
  if (outcome.failed == Step::New && outcome.filterCode != QXM_ERR_NO_MEMORY && outcome.filterCode != 0) {
    return kStringRefusedId;
  }
  switch (outcome.filterCode) {
    case 0:
      return kStringNoInfo;
    case QXM_ERR_WRONG_FORMAT:
      return kStringWrongFormat;
    case QXM_ERR_BAD_DATA:
      return kStringBadData;
    case QXM_ERR_NO_MEMORY:
    case QXM_ERR_LOCK_FAILED:
      return kStringNoMemory;
    case QXM_ERR_NO_RESOURCE:
      return kStringDamagedFilter;
    default:
      return kStringFilterError;
  }
}

uint32_t FailureNumber(const ImportOutcome& outcome) {
  return FailureMessage(outcome) == kStringLeftOut ? outcome.leftOut : outcome.filterCode;
}

}  // namespace fltrhost
