// The test filter: a QXM import filter whose "format" is a text script of sink calls
// (script.h), so that the filter bridge can be driven through every path of the interface by a
// real filter library before any real filter exists. It answers every entry point as a filter
// must (selectors, identification, modes, token export), and takes its own name, extension and
// format code from its information resource, so one source makes several filters.
//
// It is built on the filter framework (qxmfw), like every filter library.
//
// Built with TESTFLT_NO_GETINFO it lacks `_FLTGETINFO` (the bridge's scan must skip it); with
// TESTFLT_NO_IMPORT it lacks `_FLTIMPORTTOKENS` (it passes the scan but cannot be bound).
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "memvault/memvault.h"
#include "qxm/qxm.h"
#include "script.h"
#include "windows.h"

#ifdef TESTFLT_NO_GETINFO
#define QXMFW_NO_GETINFO
#endif
#ifdef TESTFLT_NO_IMPORT
#define QXMFW_NO_IMPORT
#endif
#include "qxmfw/exports.h"

namespace {

// Set by the script command `once`: a library that is really unloaded after each import starts
// with it clear.
bool g_onceRan = false;

constexpr uint32_t kPrefsCode = 0x70535451;  // "QTSp" in memory

#pragma pack(push, 1)
struct Prefs {
  QxmPrefsHead head;
  uint32_t option;
};
#pragma pack(pop)
static_assert(sizeof(Prefs) == 12);

// The test filters' preferences are stricter than the framework's record: a block of another
// code or too small is refused as bad data (the bridge's tests rely on the answer), and the
// option dword is swapped with the head.
uint16_t SetTestPrefs(QxmPrefs* prefs, QxmGlobal block) {
  if (block == 0) {
    prefs->reset();
    return QXM_OK;
  }
  if (GlobalSize(block) < sizeof(Prefs)) return QXM_ERR_BAD_DATA;
  const void* p = GlobalLock(block);
  if (!p) return QXM_ERR_LOCK_FAILED;
  Prefs given;
  std::memcpy(&given, p, sizeof given);
  GlobalUnlock(block);
  if (given.head.code == __builtin_bswap32(kPrefsCode)) VaultSwapDwords(&given, &given, 3);
  if (given.head.code != kPrefsCode) return QXM_ERR_BAD_DATA;
  prefs->assign(&given);
  return QXM_OK;
}

uint16_t ReadScript(QxmFileSpec* fileSpec, std::vector<char>* text) {
  uint32_t size = VaultFileSize(fileSpec);
  if (size > testflt::kMaxScript) return QXM_ERR_BAD_DATA;
  uint16_t rc = VaultSeek(fileSpec, 0);
  if (rc != VAULT_OK) return rc;
  text->resize(size);
  size_t have = 0;
  while (have < size) {
    uint16_t want = static_cast<uint16_t>(std::min<size_t>(2048, size - have)), got = 0;
    rc = VaultReadNext(fileSpec, want, text->data() + have, &got);
    if (rc != VAULT_OK) return rc;
    if (got == 0) return QXM_ERR_BAD_DATA;  // the file shrank under us
    have += got;
  }
  return QXM_OK;
}

uint16_t Run(QxmImportFilter* o, const testflt::Command& c) {
  using testflt::Op;
  uint16_t rc = QXM_OK;
  if (testflt::PostCommand(o->sink, c, &rc)) return rc;
  switch (c.op) {
    case Op::Progress: {
      uint16_t progress = static_cast<uint16_t>(c.value);
      o->progress(13, &progress, 0, 0);
      return QXM_OK;
    }
    case Op::Fail:
      return static_cast<uint16_t>(c.value);
    case Op::Once:
      if (g_onceRan) return testflt::kStaleState;
      g_onceRan = true;
      return QXM_OK;
    default:
      break;
  }
  return QXM_ERR_BAD_DATA;
}

struct TestImportFilter : QxmImportFilter {
  QxmFileSpec* fileSpec = nullptr;  // kept from isExpectedFormat
  QxmPrefs prefs{kPrefsCode, 1, sizeof(Prefs)};

  uint16_t setPrefs(QxmGlobal block) override { return SetTestPrefs(&prefs, block); }
  uint16_t getPrefs(QxmGlobal* out) override { return prefs.get(out); }

  uint16_t isExpectedFormat(QxmFileSpec* fileRecord) override {
    fileSpec = fileRecord;
    if (!fileRecord || VaultFileSize(fileRecord) < testflt::kMagicSize) return QXM_ERR_WRONG_FORMAT;
    char head[testflt::kMagicSize];
    if (VaultReadAt(fileRecord, 0, testflt::kMagicSize, head) != VAULT_OK) return QXM_ERR_WRONG_FORMAT;
    return std::memcmp(head, testflt::kMagic, testflt::kMagicSize) == 0 ? QXM_OK : QXM_ERR_WRONG_FORMAT;
  }

  uint16_t importTokens(const QxmTokenSink* given) override {
    if (!given || !fileSpec) return QXM_ERR_BAD_DATA;
    uint16_t rc = QxmImportFilter::importTokens(given);  // the filter keeps its own copy
    if (rc) return rc;
    std::vector<char> text;
    rc = ReadScript(fileSpec, &text);
    if (rc) return rc;
    testflt::Script script = testflt::ParseScript(text.data(), text.size());
    for (const testflt::Command& c : script.commands) {
      rc = Run(this, c);
      if (rc) return rc;
    }
    return script.malformed ? QXM_ERR_BAD_DATA : QXM_OK;
  }
};

struct TestExportFilter : QxmTokenExporter {
  TestExportFilter() : QxmTokenExporter(kPrefsCode, sizeof(Prefs)) {}
  uint16_t setPrefs(QxmGlobal block) override { return SetTestPrefs(&prefs, block); }
};

// The filter's format code, from its own information resource (one source, several filters).
uint32_t OwnFormatCode() {
  HINSTANCE instance = qxmfw::Instance();
  HRSRC r = FindResource(instance, MAKEINTRESOURCE(QXM_INFO_RESOURCE), MAKEINTRESOURCE(QXM_RESOURCE_TYPE));
  if (!r || SizeofResource(instance, r) < sizeof(QxmFilterInfo)) return 0;
  HGLOBAL h = LoadResource(instance, r);
  const auto* info = h ? static_cast<const QxmFilterInfo*>(LockResource(h)) : nullptr;
  return info ? info->idBlock.formatCode : 0;
}

QxmFilter* MakeObject(uint32_t kind) {
  if (kind == QXM_MODE_IMPORT) return new (std::nothrow) TestImportFilter;
  return new (std::nothrow) TestExportFilter;
}

}  // namespace

const QxmFormatHooks& QxmFilterFormat() {
  static const QxmFormatHooks hooks{OwnFormatCode, MakeObject};
  return hooks;
}
