// cdrread: the CDR import filter library. Its nine entry points are its own (it has no
// token-export object, and its answers differ from the filter classes' in the selectors and the
// mode), so they are written here; the information block and the token buffer come from the
// filters' shared code (qxmfw/resources.h, qxmfw/tokenbuffer.h).
#include <cstring>
#include <new>

#include "memvault/memvault.h"
#include "qxm/qxm.h"
#include "qxmfw/resources.h"
#include "reader.h"
#include "windows.h"

// Completes the interface's opaque handle type: the filter object.
struct QxmFilter {
  const QxmClientBlock* client = nullptr;  // kept by address, not copied
  uint8_t settings[10] = {};               // code, kind 1, word 0
  QxmFileSpec* fileRecord = nullptr;             // from a successful _FLTISEXPECTEDFORMAT
  QxmFilter* nextLive = nullptr;
};

namespace {

constexpr uint32_t kCode = QxmFormatCode(".CDR");  // "RDC." in memory
constexpr size_t kPrefsSize = 10;

HINSTANCE g_instance = 0;
QxmFilter* g_live = nullptr;

// Only objects this library made and has not freed are ever read through a handle.
QxmFilter* Live(QxmFilter* f) {
  for (QxmFilter* o = g_live; o; o = o->nextLive) {
    if (o == f) return o;
  }
  return nullptr;
}

void DefaultSettings(QxmFilter* f) {
  const uint32_t kind = 1;
  std::memset(f->settings, 0, sizeof f->settings);
  std::memcpy(f->settings, &kCode, 4);
  std::memcpy(f->settings + 4, &kind, 4);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT uint16_t _FLTGETINFO(QxmFilter*, uint32_t selector, const void*, void* out) {
  if (selector == QXM_INFO_FILTER) return qxmfw::CopyInfoResource(g_instance, out);
  if (selector == QXM_INFO_MESSAGE) return QXM_ERR_NO_MESSAGE;
  return QXM_ERR_UNKNOWN_SELECTOR;
}

DX_EXPORT uint16_t _FLTNEW(QxmFilter** out, const QxmIdBlock* id, const QxmClientBlock* client, uint32_t) {
  if (out) *out = nullptr;
  if (!id || id->version != QXM_INTERFACE_VERSION || id->formatCode != kCode) return QXM_ERR_WRONG_FORMAT;
  if (id->objectKind != QXM_OBJECT_KIND) return QXM_ERR_UNKNOWN_KIND;
  if (!out) return QXM_ERR_BAD_DATA;
  auto* f = new (std::nothrow) QxmFilter;
  if (!f) return QXM_ERR_NO_MEMORY;
  f->client = client;
  DefaultSettings(f);
  f->nextLive = g_live;
  g_live = f;
  *out = f;
  return QXM_OK;
}

DX_EXPORT uint16_t _FLTDELETE(QxmFilter* handle) {
  for (QxmFilter** at = &g_live; *at; at = &(*at)->nextLive) {
    if (*at == handle) {
      *at = handle->nextLive;
      delete handle;
      break;
    }
  }
  return QXM_OK;
}

DX_EXPORT uint16_t _FLTSETPREFS(QxmFilter* handle, QxmGlobal block) {
  QxmFilter* f = Live(handle);
  if (!f) return QXM_ERR_UNKNOWN_KIND;
  if (block == 0) {
    DefaultSettings(f);
    return QXM_OK;
  }
  const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
  if (!p) return QXM_ERR_LOCK_FAILED;
  uint32_t code = 0;
  // A block too small for the record is not one of its kind.
  const bool whole = GlobalSize(block) >= kPrefsSize;
  if (whole) std::memcpy(&code, p, 4);
  if (whole && code == kCode) std::memcpy(f->settings, p, kPrefsSize);
  else DefaultSettings(f);
  GlobalUnlock(block);
  return QXM_OK;
}

DX_EXPORT uint16_t _FLTGETPREFS(QxmFilter* handle, QxmGlobal* out) {
  QxmFilter* f = Live(handle);
  if (!f) return QXM_ERR_UNKNOWN_KIND;
  if (!out) return QXM_ERR_BAD_DATA;
  *out = 0;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, kPrefsSize);
  if (!h) return QXM_ERR_NO_MEMORY;
  void* p = GlobalLock(h);
  if (!p) {
    GlobalFree(h);
    return QXM_ERR_LOCK_FAILED;
  }
  std::memcpy(p, f->settings, kPrefsSize);
  GlobalUnlock(h);
  *out = h;
  return QXM_OK;
}

DX_EXPORT uint16_t _FLTSETPREFSFROMSCRIPT(QxmFilter*, uint32_t) { return QXM_OK; }

DX_EXPORT uint16_t _FLTDISPLAYPREFSDLG(QxmFilter*) { return QXM_OK; }

DX_EXPORT uint16_t _FLTISEXPECTEDFORMAT(QxmFilter* handle, QxmFileSpec* fileRecord) {
  QxmFilter* f = Live(handle);
  if (!f) return QXM_ERR_UNKNOWN_KIND;
  if (!fileRecord) return QXM_ERR_BAD_DATA;
  const uint16_t rc = cdr::IsCdrFile(fileRecord);
  if (rc == QXM_OK) f->fileRecord = fileRecord;
  return rc;
}

DX_EXPORT uint16_t _FLTIMPORTTOKENS(QxmFilter* handle, const QxmTokenSink* sink) {
  QxmFilter* f = Live(handle);
  if (!f) return QXM_ERR_UNKNOWN_KIND;
  if (!sink || !f->fileRecord) return QXM_ERR_BAD_DATA;
  QxmTokenSink copy;
  std::memcpy(&copy, sink, sizeof copy);
  return cdr::ImportTokens(f->fileRecord, copy, f->client);
}
