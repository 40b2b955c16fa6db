// The filter class library (qxmfw/framework.h).
#include "qxmfw/framework.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "memvault/memvault.h"
#include "qxmfw/resources.h"
#include "windows.h"

namespace {

HINSTANCE g_instance = 0;
QxmFilter* g_live = nullptr;  // objects from _FLTNEW not yet destroyed

void Link(QxmFilter* o) {
  o->nextLive = g_live;
  g_live = o;
}

void Unlink(QxmFilter* o) {
  for (QxmFilter** at = &g_live; *at; at = &(*at)->nextLive) {
    if (*at == o) {
      *at = o->nextLive;
      return;
    }
  }
}

uint16_t InfoBlock(void* out) { return qxmfw::CopyInfoResource(g_instance, out); }

uint16_t MessageText(const void* in, void* out) {
  if (!in || !out) return QXM_ERR_NO_MESSAGE;
  uint16_t number;
  std::memcpy(&number, in, 2);
  if (number < QXM_MESSAGE_FIRST || number > QXM_MESSAGE_LAST) return QXM_ERR_NO_MESSAGE;
  char text[QXM_MESSAGE_MAX + 1];
  if (LoadString(g_instance, number, text, sizeof text) == 0) return QXM_ERR_NO_MESSAGE;
  std::memcpy(out, text, std::strlen(text) + 1);
  return QXM_OK;
}

template <class T>
T* AsKind(QxmFilter* handle, uint32_t kind) {
  QxmFilter* o = qxmfw::LiveObject(handle);
  return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}

}  // namespace

// ---- QxmFilter ------------------------------------------------------------------------------------

QxmFilter::QxmFilter() = default;
QxmFilter::~QxmFilter() = default;

void QxmFilter::destroy() { delete this; }

uint16_t QxmFilter::init(const QxmIdBlock* id, const QxmClientBlock* client, uint32_t mode) {
  if (id) VaultCopyBytes(&idBlock, id, sizeof idBlock);
  if (client) VaultCopyBytes(&clientBlock, client, sizeof clientBlock);
  // Both words count: the kind alone, or the flag with another kind, is not this object's mode.
  return mode == (modeBits | kind) ? QXM_OK : QXM_ERR_UNSUPPORTED;
}

uint16_t QxmFilter::setPrefs(QxmGlobal) { return QXM_OK; }
uint16_t QxmFilter::setPrefsFromScript(uint32_t) { return QXM_OK; }
uint16_t QxmFilter::displayPrefsDialog() { return QXM_OK; }

uint16_t QxmFilter::getPrefs(QxmGlobal* out) {
  if (out) *out = 0;
  return QXM_OK;
}

uint16_t QxmFilter::progress(uint16_t code, const uint16_t* value, uint16_t zero1, uint16_t zero2) {
  if (!clientBlock.progress) return QXM_OK;
  return clientBlock.progress(clientBlock.clientData, code, value, zero1, zero2);
}

// ---- Import objects -------------------------------------------------------------------------------

QxmImportBase::QxmImportBase() { kind = QXM_MODE_IMPORT; }

uint16_t QxmImportBase::isExpectedFormat(QxmFileSpec*) { return QXM_ERR_WRONG_FORMAT; }

QxmImportFilter::QxmImportFilter() {
  modeBits = QXM_MODE_FLAG;
  VaultFillBytes(&sink, 0, sizeof sink);
}

uint16_t QxmImportFilter::importTokens(const QxmTokenSink* given) {
  if (!given) return QXM_ERR_BAD_DATA;
  VaultCopyBytes(&sink, given, sizeof sink);
  return QXM_OK;
}

uint16_t QxmImportFilter::postNoData(uint16_t token) {
  return sink.postTokenNoData ? sink.postTokenNoData(sink.clientData, token) : QXM_ERR_BAD_DATA;
}
uint16_t QxmImportFilter::postWordData(uint16_t token, uint16_t value) {
  return sink.postTokenWordData ? sink.postTokenWordData(sink.clientData, token, value) : QXM_ERR_BAD_DATA;
}
uint16_t QxmImportFilter::postDwordData(uint16_t token, uint32_t value) {
  return sink.postTokenDwordData ? sink.postTokenDwordData(sink.clientData, token, value) : QXM_ERR_BAD_DATA;
}
uint16_t QxmImportFilter::postStructData(uint16_t token, uint16_t size, const void* data) {
  return sink.postTokenStructData ? sink.postTokenStructData(sink.clientData, token, size, data)
                                  : QXM_ERR_BAD_DATA;
}
uint16_t QxmImportFilter::getBufferSize(uint16_t* aim, uint16_t* largest) {
  return sink.getBuffSize ? sink.getBuffSize(sink.clientData, aim, largest) : QXM_ERR_BAD_DATA;
}
uint16_t QxmImportFilter::beginVarData(uint16_t token, uint16_t size, void** block) {
  return sink.beginPostTokenVarData ? sink.beginPostTokenVarData(sink.clientData, token, size, block)
                                    : QXM_ERR_BAD_DATA;
}
uint16_t QxmImportFilter::endVarData(uint16_t count, uint16_t bytes) {
  return sink.endPostTokenVarData ? sink.endPostTokenVarData(sink.clientData, count, bytes) : QXM_ERR_BAD_DATA;
}
uint16_t QxmImportFilter::abortVarData() {
  return sink.abortPostTokenVarData ? sink.abortPostTokenVarData(sink.clientData) : QXM_ERR_BAD_DATA;
}
uint16_t QxmImportFilter::flushBuffer() {
  return sink.flushBuffer ? sink.flushBuffer(sink.clientData) : QXM_ERR_BAD_DATA;
}

// ---- Export objects -------------------------------------------------------------------------------

QxmExportBase::QxmExportBase() { kind = QXM_MODE_TOKEN_EXPORT; }

QxmExportFilter::QxmExportFilter() { modeBits = QXM_MODE_FLAG; }

QxmExportFilter::~QxmExportFilter() {
  if (capabilityHandle) FreeResource(capabilityHandle);
}

uint16_t QxmExportFilter::beginTokenExport(QxmFileSpec*) { return QXM_OK; }
uint16_t QxmExportFilter::postToken(const QxmTokenRecord*) { return QXM_OK; }
uint16_t QxmExportFilter::endTokenExport() { return QXM_OK; }

uint16_t QxmExportFilter::lookupCapability(uint16_t id, void* out) {
  HRSRC r = FindResource(g_instance, MAKEINTRESOURCE(QXM_CAPABILITY_RESOURCE), MAKEINTRESOURCE(capabilityType));
  if (!capabilityHandle) {
    capabilityHandle = r ? LoadResource(g_instance, r) : 0;
    if (!capabilityHandle) return QXM_ERR_NO_RESOURCE;
  }
  const auto* bytes = static_cast<const uint8_t*>(LockResource(capabilityHandle));
  if (!bytes || !r) return QXM_ERR_NO_RESOURCE;
  const size_t size = SizeofResource(g_instance, r);
  if (size < 2) return QXM_ERR_UNSUPPORTED;
  uint16_t count;
  std::memcpy(&count, bytes, 2);
  // Ids are ascending: walk while the last id read is below the wanted one.
  size_t at = 2, entry = 0;
  QxmCapabilityEntryHead head{};
  bool read = false;
  for (uint16_t n = 0; n < count && at + sizeof head <= size; ++n) {
    if (read && static_cast<int16_t>(head.id) >= static_cast<int16_t>(id)) break;
    std::memcpy(&head, bytes + at, sizeof head);
    entry = at;
    read = true;
    at += sizeof head + head.size;
  }
  if (!read || head.id != id) return QXM_ERR_UNSUPPORTED;
  // An entry that claims more bytes than the resource holds is copied no further than its end.
  const size_t whole = std::min(sizeof head + head.size, size - entry);
  if (out) std::memcpy(out, bytes + entry, whole);
  return QXM_OK;
}

// ---- Preferences ----------------------------------------------------------------------------------

QxmPrefs::QxmPrefs(uint32_t code, uint32_t kindFlag, size_t size, bool swapWordAt10)
    : size_(std::min(size, kMaxSize)), code_(code), swapWordAt10_(swapWordAt10) {
  std::memcpy(defaults_, &code, 4);
  std::memcpy(defaults_ + 4, &kindFlag, 4);
  reset();
}

void QxmPrefs::reset() { std::memcpy(bytes_, defaults_, sizeof bytes_); }

uint16_t QxmPrefs::set(QxmGlobal block) {
  if (block == 0) {
    reset();
    return QXM_OK;
  }
  const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
  if (!p) return QXM_ERR_LOCK_FAILED;
  uint32_t head = 0;
  // A block too small for the record is not one of its kind.
  const bool whole = GlobalSize(block) >= size_;
  if (whole) std::memcpy(&head, p, 4);
  if (whole && head == code_) {
    std::memcpy(bytes_, p, size_);
  } else if (whole && head == __builtin_bswap32(code_)) {
    VaultSwapDwords(p, bytes_, 2);
    if (swapWordAt10_ && size_ >= 12) VaultSwapWords(p + 10, bytes_ + 10, 1);
  } else {
    reset();
  }
  GlobalUnlock(block);
  return QXM_OK;
}

void QxmPrefs::assign(const void* native) { std::memcpy(bytes_, native, size_); }

uint16_t QxmPrefs::get(QxmGlobal* out) const {
  if (!out) return QXM_ERR_BAD_DATA;
  *out = 0;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(size_));
  if (!h) return QXM_ERR_NO_MEMORY;
  void* p = GlobalLock(h);
  if (!p) {
    GlobalFree(h);
    return QXM_ERR_LOCK_FAILED;
  }
  std::memcpy(p, bytes_, size_);
  GlobalUnlock(h);
  *out = h;
  return QXM_OK;
}

// ---- Token export ---------------------------------------------------------------------------------

QxmTokenExporter::QxmTokenExporter(uint32_t prefsCode, size_t prefsSize, bool swapWordAt10)
    : prefs(prefsCode, 0, prefsSize, swapWordAt10) {}

QxmTokenExporter::~QxmTokenExporter() {
  // A client that deletes the object mid-export leaves no file open.
  if (outSpec) VaultClose(outSpec);
}

uint16_t QxmTokenExporter::setPrefs(QxmGlobal block) { return prefs.set(block); }
uint16_t QxmTokenExporter::getPrefs(QxmGlobal* out) { return prefs.get(out); }

uint16_t QxmTokenExporter::beginTokenExport(QxmFileSpec* fileRecord) {
  if (!fileRecord || outSpec) return QXM_ERR_BAD_DATA;
  uint16_t rc = VaultOpenForWrite(fileRecord);
  if (rc == VAULT_OK) outSpec = fileRecord;
  return rc;
}

uint16_t QxmTokenExporter::postToken(const QxmTokenRecord* record) {
  // No file open, or a record shorter than its own head: nothing is written.
  if (!outSpec || !record || record->length < 2) return QXM_ERR_BAD_DATA;
  const auto* bytes = reinterpret_cast<const uint8_t*>(record);
  size_t total = size_t{record->length} * 2;
  while (total) {
    uint16_t chunk = static_cast<uint16_t>(std::min<size_t>(total, 0x8000)), written = 0;
    uint16_t rc = VaultWrite(outSpec, chunk, bytes, &written);
    if (rc) return rc;
    bytes += chunk;
    total -= chunk;
  }
  return QXM_OK;
}

uint16_t QxmTokenExporter::endTokenExport() {
  if (outSpec) VaultClose(outSpec);
  outSpec = nullptr;
  return QXM_OK;
}

// ---- Entry points ---------------------------------------------------------------------------------

namespace qxmfw {

void SetInstance(HINSTANCE instance) { g_instance = instance; }
HINSTANCE Instance() { return g_instance; }

QxmFilter* LiveObject(QxmFilter* handle) {
  // Compared by address only: a handle that is no live object is never read.
  for (QxmFilter* o = g_live; o; o = o->nextLive) {
    if (o == handle) return o;
  }
  return nullptr;
}

uint16_t GetInfoGeneric(uint32_t selector, const void* in, void* out) {
  if (selector >> 16) return QXM_ERR_BAD_SELECTOR;
  switch (selector) {
    case QXM_INFO_FILTER:
      return InfoBlock(out);
    case QXM_INFO_MESSAGE:
      return MessageText(in, out);
    default:
      return QXM_ERR_BAD_SELECTOR;
  }
}

uint16_t EntryGetInfo(QxmFilter* handle, uint32_t selector, const void* in, void* out) {
  if (!handle) return GetInfoGeneric(selector, in, out);
  QxmFilter* o = LiveObject(handle);
  if (!o) return QXM_ERR_UNKNOWN_KIND;
  if (o->kind == QXM_MODE_IMPORT) return GetInfoGeneric(selector, in, out);
  if (o->kind == QXM_MODE_TOKEN_EXPORT) {
    if (selector != QXM_INFO_CAPABILITY) return QXM_ERR_BAD_SELECTOR;
    if (!in) return QXM_ERR_UNSUPPORTED;
    uint16_t id;
    std::memcpy(&id, in, 2);
    return static_cast<QxmExportFilter*>(o)->lookupCapability(id, out);
  }
  return QXM_ERR_UNKNOWN_KIND;
}

uint16_t EntryNew(QxmFilter** out, const QxmIdBlock* id, const QxmClientBlock* client, uint32_t mode) {
  if (!out) return QXM_ERR_BAD_DATA;
  *out = nullptr;
  const uint32_t code = QxmFilterFormat().formatCode();
  if (code == 0) return QXM_ERR_NO_RESOURCE;
  if (!id || id->version != QXM_INTERFACE_VERSION || id->formatCode != code) return QXM_ERR_WRONG_FORMAT;
  const uint32_t kind = mode & QXM_MODE_KIND_MASK;
  if (kind != QXM_MODE_IMPORT && kind != QXM_MODE_TOKEN_EXPORT) return QXM_ERR_UNKNOWN_KIND;
  QxmFilter* o = QxmFilterFormat().makeObject(kind);
  if (!o) return QXM_ERR_NO_MEMORY;
  uint16_t rc = o->init(id, client, mode);
  if (rc != QXM_OK) {
    o->destroy();
    return rc;
  }
  Link(o);
  *out = o;
  return QXM_OK;
}

uint16_t EntryDelete(QxmFilter* handle) {
  QxmFilter* o = LiveObject(handle);
  if (!o) return QXM_OK;
  Unlink(o);
  o->destroy();
  return QXM_OK;
}

// Each of slots 7 to 9 is one operation in an import object and another in an export object;
// the entry point checks the kind, so an argument is never read as the other kind's record.
uint16_t EntryIsExpectedFormat(QxmFilter* handle, QxmFileSpec* fileRecord) {
  auto* o = AsKind<QxmImportBase>(handle, QXM_MODE_IMPORT);
  return o ? o->isExpectedFormat(fileRecord) : QXM_ERR_UNKNOWN_KIND;
}

uint16_t EntryImportTokens(QxmFilter* handle, const QxmTokenSink* sink) {
  auto* o = AsKind<QxmImportFilter>(handle, QXM_MODE_IMPORT);
  return o ? o->importTokens(sink) : QXM_ERR_UNKNOWN_KIND;
}

uint16_t EntryGetPrefs(QxmFilter* handle, QxmGlobal* out) {
  QxmFilter* o = LiveObject(handle);
  if (!o) return QXM_ERR_UNKNOWN_KIND;
  if (!out) return QXM_ERR_BAD_DATA;
  return o->getPrefs(out);
}

uint16_t EntrySetPrefs(QxmFilter* handle, QxmGlobal block) {
  QxmFilter* o = LiveObject(handle);
  return o ? o->setPrefs(block) : QXM_ERR_UNKNOWN_KIND;
}

uint16_t EntrySetPrefsFromScript(QxmFilter* handle, uint32_t script) {
  QxmFilter* o = LiveObject(handle);
  return o ? o->setPrefsFromScript(script) : QXM_ERR_UNKNOWN_KIND;
}

uint16_t EntryDisplayPrefsDialog(QxmFilter* handle) {
  QxmFilter* o = LiveObject(handle);
  return o ? o->displayPrefsDialog() : QXM_ERR_UNKNOWN_KIND;
}

uint16_t EntryBeginTokenExport(QxmFilter* handle, QxmFileSpec* fileRecord) {
  auto* o = AsKind<QxmExportFilter>(handle, QXM_MODE_TOKEN_EXPORT);
  return o ? o->beginTokenExport(fileRecord) : QXM_ERR_UNKNOWN_KIND;
}

uint16_t EntryPostToken(QxmFilter* handle, const QxmTokenRecord* record) {
  auto* o = AsKind<QxmExportFilter>(handle, QXM_MODE_TOKEN_EXPORT);
  return o ? o->postToken(record) : QXM_ERR_UNKNOWN_KIND;
}

uint16_t EntryEndTokenExport(QxmFilter* handle) {
  auto* o = AsKind<QxmExportFilter>(handle, QXM_MODE_TOKEN_EXPORT);
  return o ? o->endTokenExport() : QXM_OK;
}

}  // namespace qxmfw
