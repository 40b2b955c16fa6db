// The test filter: a QXM import filter whose "format" is a text script of sink calls
// (script.h), so that the filter bridge can be driven through every path of the interface by a
// real filter library before any real filter exists. It answers every entry point as a filter
// must (selectors, identification, modes, token export), and takes its own name, extension and
// format code from its information resource, so one source makes several filters.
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

namespace {

HINSTANCE g_instance = 0;
// Set by the script command `once`: a library that is really unloaded after each import starts
// with it clear.
bool g_onceRan = false;

constexpr uint32_t kPrefsCode = 0x70535451;  // "QTSp" in memory
constexpr uint32_t kObjectMagic = 0x4F545154;  // "TQTO"

#pragma pack(push, 1)
struct Prefs {
  QxmPrefsHead head;
  uint32_t option;
};
#pragma pack(pop)
static_assert(sizeof(Prefs) == 12);

struct FilterObject {
  uint32_t kind;   // first, so a handle of another kind is told apart
  uint32_t magic;
  QxmIdBlock id;
  QxmClientBlock client;
  QxmFileSpec* fileSpec;           // kept from _FLTISEXPECTEDFORMAT / _FLTBEGINTOKENEXPORT
  bool exporting;              // a token export file is open
  std::vector<uint8_t> capabilities;  // resource 1000/1001, loaded on first use
  Prefs prefs;
};

Prefs DefaultPrefs() { return Prefs{{kPrefsCode, 1}, 0}; }

// The filter's own information resource, or null.
const QxmFilterInfo* OwnInfo() {
  HRSRC r = FindResource(g_instance, MAKEINTRESOURCE(QXM_INFO_RESOURCE), MAKEINTRESOURCE(QXM_RESOURCE_TYPE));
  if (!r || SizeofResource(g_instance, r) < sizeof(QxmFilterInfo)) return nullptr;
  HGLOBAL h = LoadResource(g_instance, r);
  return h ? static_cast<const QxmFilterInfo*>(LockResource(h)) : nullptr;
}

FilterObject* ObjectOf(QxmFilter* handle) {
  auto* o = reinterpret_cast<FilterObject*>(handle);
  if (!o || o->magic != kObjectMagic) return nullptr;
  return o;
}

[[maybe_unused]] uint16_t InfoBlock(void* out) {
  HRSRC r = FindResource(g_instance, MAKEINTRESOURCE(QXM_INFO_RESOURCE), MAKEINTRESOURCE(QXM_RESOURCE_TYPE));
  if (!r) return QXM_ERR_NO_RESOURCE;
  DWORD size = SizeofResource(g_instance, r);
  HGLOBAL res = LoadResource(g_instance, r);
  const void* bytes = res ? LockResource(res) : nullptr;
  if (!bytes) return QXM_ERR_NO_RESOURCE;
  // The client frees what it gets: hand it a block of its own, not the loaded resource.
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  void* p = copy ? GlobalLock(copy) : nullptr;
  if (!p) {
    if (copy) GlobalFree(copy);
    return QXM_ERR_NO_MEMORY;
  }
  std::memcpy(p, bytes, size);
  GlobalUnlock(copy);
  if (out) *static_cast<QxmGlobal*>(out) = copy;
  else GlobalFree(copy);
  return QXM_OK;
}

[[maybe_unused]] uint16_t MessageText(const void* in, void* out) {
  if (!in || !out) return QXM_ERR_NO_MESSAGE;
  uint16_t number;
  std::memcpy(&number, in, 2);
  if (number < QXM_MESSAGE_FIRST || number > QXM_MESSAGE_LAST) return QXM_ERR_NO_MESSAGE;
  char text[QXM_MESSAGE_MAX + 1];
  if (LoadString(g_instance, number, text, sizeof text) == 0) return QXM_ERR_NO_MESSAGE;
  std::memcpy(out, text, std::strlen(text) + 1);
  return QXM_OK;
}

// Copies the capability entry (its 4-byte head and its bytes) with the id `in` names.
[[maybe_unused]] uint16_t Capability(FilterObject* o, const void* in, void* out) {
  if (o->capabilities.empty()) {
    HRSRC r = FindResource(g_instance, MAKEINTRESOURCE(QXM_CAPABILITY_RESOURCE), MAKEINTRESOURCE(QXM_RESOURCE_TYPE));
    HGLOBAL h = r ? LoadResource(g_instance, r) : 0;
    const auto* bytes = h ? static_cast<const uint8_t*>(LockResource(h)) : nullptr;
    if (!bytes) return QXM_ERR_NO_RESOURCE;
    o->capabilities.assign(bytes, bytes + SizeofResource(g_instance, r));
  }
  if (!in) return QXM_ERR_UNSUPPORTED;
  uint16_t want;
  std::memcpy(&want, in, 2);
  const std::vector<uint8_t>& c = o->capabilities;
  if (c.size() < 2) return QXM_ERR_UNSUPPORTED;
  uint16_t count;
  std::memcpy(&count, c.data(), 2);
  size_t at = 2;
  for (uint16_t i = 0; i < count && at + sizeof(QxmCapabilityEntryHead) <= c.size(); ++i) {
    QxmCapabilityEntryHead head;
    std::memcpy(&head, c.data() + at, sizeof head);
    size_t whole = sizeof head + head.size;
    if (at + whole > c.size()) break;
    if (head.id == want) {
      if (out) std::memcpy(out, c.data() + at, whole);
      return QXM_OK;
    }
    at += whole;
  }
  return QXM_ERR_UNSUPPORTED;
}

uint16_t IsExpectedFormat(FilterObject* o, QxmFileSpec* fileSpec) {
  o->fileSpec = fileSpec;
  if (!fileSpec || VaultFileSize(fileSpec) < testflt::kMagicSize) return QXM_ERR_WRONG_FORMAT;
  char head[testflt::kMagicSize];
  if (VaultReadAt(fileSpec, 0, testflt::kMagicSize, head) != VAULT_OK) return QXM_ERR_WRONG_FORMAT;
  return std::memcmp(head, testflt::kMagic, testflt::kMagicSize) == 0 ? QXM_OK : QXM_ERR_WRONG_FORMAT;
}

uint16_t BeginTokenExport(FilterObject* o, QxmFileSpec* fileSpec) {
  if (!fileSpec) return QXM_ERR_BAD_DATA;
  uint16_t rc = VaultOpenForWrite(fileSpec);
  if (rc != VAULT_OK) return rc;
  o->fileSpec = fileSpec;
  o->exporting = true;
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

uint16_t Run(FilterObject* o, const QxmTokenSink& sink, const testflt::Command& c) {
  using testflt::Op;
  uint16_t rc = QXM_OK;
  if (testflt::PostCommand(sink, c, &rc)) return rc;
  switch (c.op) {
    case Op::Progress: {
      uint16_t progress = static_cast<uint16_t>(c.value);
      if (o->client.progress) o->client.progress(o->client.clientData, 13, &progress, 0, 0);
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

[[maybe_unused]] uint16_t ImportTokens(FilterObject* o, const QxmTokenSink* given) {
  if (!given || !o->fileSpec) return QXM_ERR_BAD_DATA;
  const QxmTokenSink sink = *given;  // the filter keeps its own copy for the import
  std::vector<char> text;
  uint16_t rc = ReadScript(o->fileSpec, &text);
  if (rc) return rc;
  testflt::Script script = testflt::ParseScript(text.data(), text.size());
  for (const testflt::Command& c : script.commands) {
    rc = Run(o, sink, c);
    if (rc) return rc;
  }
  return script.malformed ? QXM_ERR_BAD_DATA : QXM_OK;
}

uint16_t PostToken(FilterObject* o, const QxmTokenRecord* record) {
  if (!o->exporting || !record || record->length < 2) return QXM_ERR_BAD_DATA;
  const auto* bytes = reinterpret_cast<const uint8_t*>(record);
  size_t total = size_t{record->length} * 2;
  while (total) {
    uint16_t chunk = static_cast<uint16_t>(std::min<size_t>(total, 0x8000)), written = 0;
    uint16_t rc = VaultWrite(o->fileSpec, chunk, bytes, &written);
    if (rc) return rc;
    bytes += chunk;
    total -= chunk;
  }
  return QXM_OK;
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

#ifndef TESTFLT_NO_GETINFO
DX_EXPORT uint16_t _FLTGETINFO(QxmFilter* handle, uint32_t selector, const void* in, void* out) {
  FilterObject* o = nullptr;
  if (handle) {
    o = ObjectOf(handle);
    if (!o || (o->kind != QXM_MODE_IMPORT && o->kind != QXM_MODE_TOKEN_EXPORT)) return QXM_ERR_UNKNOWN_KIND;
  }
  if (selector >> 16) return QXM_ERR_BAD_SELECTOR;
  if (o && o->kind == QXM_MODE_TOKEN_EXPORT) {
    return selector == QXM_INFO_CAPABILITY ? Capability(o, in, out) : QXM_ERR_BAD_SELECTOR;
  }
  switch (selector) {
    case QXM_INFO_FILTER:
      return InfoBlock(out);
    case QXM_INFO_MESSAGE:
      return MessageText(in, out);
    default:
      return QXM_ERR_BAD_SELECTOR;
  }
}
#endif

DX_EXPORT uint16_t _FLTNEW(QxmFilter** handle, const QxmIdBlock* id, const QxmClientBlock* client, uint32_t mode) {
  if (!handle) return QXM_ERR_BAD_DATA;
  *handle = nullptr;
  const QxmFilterInfo* info = OwnInfo();
  if (!info) return QXM_ERR_NO_RESOURCE;
  if (!id || id->version != QXM_INTERFACE_VERSION || id->formatCode != info->idBlock.formatCode) {
    return QXM_ERR_WRONG_FORMAT;
  }
  uint32_t kind = mode & QXM_MODE_KIND_MASK;
  if (kind != QXM_MODE_IMPORT && kind != QXM_MODE_TOKEN_EXPORT) return QXM_ERR_UNKNOWN_KIND;
  auto* o = new (std::nothrow) FilterObject{};
  if (!o) return QXM_ERR_NO_MEMORY;
  o->kind = kind;
  o->magic = kObjectMagic;
  o->id = *id;
  if (client) o->client = *client;
  o->prefs = DefaultPrefs();
  // The object accepts only its own kind with the interface flag in the high word.
  if (mode != (QXM_MODE_FLAG | kind)) {
    delete o;
    return QXM_ERR_UNSUPPORTED;
  }
  *handle = reinterpret_cast<QxmFilter*>(o);
  return QXM_OK;
}

DX_EXPORT uint16_t _FLTDELETE(QxmFilter* handle) {
  FilterObject* o = ObjectOf(handle);
  if (!o) return QXM_OK;
  if (o->exporting) VaultClose(o->fileSpec);
  o->magic = 0;
  delete o;
  return QXM_OK;
}

// Each entry point serves one kind of object; called for the other kind it answers "unknown
// kind" rather than reading the argument as the other kind's record.
DX_EXPORT uint16_t _FLTISEXPECTEDFORMAT(QxmFilter* handle, QxmFileSpec* fileSpec) {
  FilterObject* o = ObjectOf(handle);
  if (!o || o->kind != QXM_MODE_IMPORT) return QXM_ERR_UNKNOWN_KIND;
  return IsExpectedFormat(o, fileSpec);
}

#ifndef TESTFLT_NO_IMPORT
DX_EXPORT uint16_t _FLTIMPORTTOKENS(QxmFilter* handle, const QxmTokenSink* sink) {
  FilterObject* o = ObjectOf(handle);
  if (!o || o->kind != QXM_MODE_IMPORT) return QXM_ERR_UNKNOWN_KIND;
  return ImportTokens(o, sink);
}
#endif

DX_EXPORT uint16_t _FLTGETPREFS(QxmFilter* handle, QxmGlobal* prefs) {
  FilterObject* o = ObjectOf(handle);
  if (!o) return QXM_ERR_UNKNOWN_KIND;
  if (!prefs) return QXM_ERR_BAD_DATA;
  *prefs = 0;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof(Prefs));
  void* p = h ? GlobalLock(h) : nullptr;
  if (!p) {
    if (h) GlobalFree(h);
    return QXM_ERR_NO_MEMORY;
  }
  std::memcpy(p, &o->prefs, sizeof(Prefs));
  GlobalUnlock(h);
  *prefs = h;
  return QXM_OK;
}

DX_EXPORT uint16_t _FLTSETPREFS(QxmFilter* handle, QxmGlobal block) {
  FilterObject* o = ObjectOf(handle);
  if (!o) return QXM_ERR_UNKNOWN_KIND;
  if (block == 0) {
    o->prefs = DefaultPrefs();
    return QXM_OK;
  }
  if (GlobalSize(block) < sizeof(Prefs)) return QXM_ERR_BAD_DATA;
  const void* p = GlobalLock(block);
  if (!p) return QXM_ERR_LOCK_FAILED;
  Prefs given;
  std::memcpy(&given, p, sizeof given);
  GlobalUnlock(block);
  if (given.head.code == __builtin_bswap32(kPrefsCode)) {
    given.head.code = kPrefsCode;
    given.head.kind = __builtin_bswap32(given.head.kind);
    given.option = __builtin_bswap32(given.option);
  }
  if (given.head.code != kPrefsCode) return QXM_ERR_BAD_DATA;
  o->prefs = given;
  return QXM_OK;
}

DX_EXPORT uint16_t _FLTSETPREFSFROMSCRIPT(QxmFilter*, uint32_t) { return QXM_OK; }

DX_EXPORT uint16_t _FLTDISPLAYPREFSDLG(QxmFilter*) { return QXM_OK; }

DX_EXPORT uint16_t _FLTBEGINTOKENEXPORT(QxmFilter* handle, QxmFileSpec* fileSpec) {
  FilterObject* o = ObjectOf(handle);
  if (!o || o->kind != QXM_MODE_TOKEN_EXPORT) return QXM_ERR_UNKNOWN_KIND;
  if (o->exporting) return QXM_ERR_BAD_DATA;
  return BeginTokenExport(o, fileSpec);
}

DX_EXPORT uint16_t _FLTPOSTTOKEN(QxmFilter* handle, const QxmTokenRecord* record) {
  FilterObject* o = ObjectOf(handle);
  if (!o || o->kind != QXM_MODE_TOKEN_EXPORT) return QXM_ERR_UNKNOWN_KIND;
  return PostToken(o, record);
}

DX_EXPORT uint16_t _FLTENDTOKENEXPORT(QxmFilter* handle) {
  FilterObject* o = ObjectOf(handle);
  if (!o || !o->exporting) return QXM_OK;
  VaultClose(o->fileSpec);
  o->exporting = false;
  return QXM_OK;
}
