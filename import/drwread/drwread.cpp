// drwread: the DRW import filter library, built on the filter framework (qxmfw). Its import
// object recognises a DRW file and posts its drawing through the reader (reader.h); its
// token-export object writes posted token records to a file.
#include <new>

#include "qxm/qxm.h"
#include "qxmfw/exports.h"
#include "qxmfw/framework.h"
#include "reader.h"

namespace {

constexpr uint32_t kCode = QxmFormatCode(".DRW");  // "WRD." in memory
constexpr size_t kPrefsSize = 8;

struct DrwImportFilter : QxmImportFilter {
  QxmFileSpec* fileRecord = nullptr;  // from a successful isExpectedFormat
  QxmPrefs prefs{kCode, 1, kPrefsSize};

  uint16_t setPrefs(QxmGlobal block) override { return prefs.set(block); }
  uint16_t getPrefs(QxmGlobal* out) override { return prefs.get(out); }

  uint16_t isExpectedFormat(QxmFileSpec* given) override {
    const uint16_t rc = drw::IsDrwFile(given);
    if (rc == QXM_OK) fileRecord = given;
    return rc;
  }

  uint16_t importTokens(const QxmTokenSink* given) override {
    if (uint16_t rc = QxmImportFilter::importTokens(given)) return rc;
    if (!fileRecord) return QXM_ERR_BAD_DATA;
    // The reader posts straight to the caller's sink.
    return drw::ImportTokens(fileRecord, sink);
  }
};

struct DrwExportFilter : QxmTokenExporter {
  DrwExportFilter() : QxmTokenExporter(kCode, kPrefsSize) {}
};

uint32_t FormatCode() { return kCode; }

QxmFilter* MakeObject(uint32_t kind) {
  if (kind == QXM_MODE_IMPORT) return new (std::nothrow) DrwImportFilter;
  return new (std::nothrow) DrwExportFilter;
}

}  // namespace

const QxmFormatHooks& QxmFilterFormat() {
  static const QxmFormatHooks hooks{FormatCode, MakeObject};
  return hooks;
}
