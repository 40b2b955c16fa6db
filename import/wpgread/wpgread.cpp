// wpgread: the WPG import filter library, built on the filter framework (qxmfw). Its import
// object recognises a WPG 1.0 file and reads it into the token buffer, which it replays through
// its copy of the caller's sink (reader.h); its token-export object writes posted token records
// to a file.
#include <new>

#include "qxm/qxm.h"
#include "qxmfw/exports.h"
#include "qxmfw/framework.h"
#include "reader.h"

namespace {

constexpr uint32_t kCode = QxmFormatCode(".WPG");  // "GPW." in memory
constexpr size_t kPrefsSize = 12;

struct WpgImportFilter : QxmImportFilter {
  QxmFileSpec* fileRecord = nullptr;  // from a successful isExpectedFormat
  QxmPrefs prefs{kCode, 1, kPrefsSize};

  uint16_t setPrefs(QxmGlobal block) override { return prefs.set(block); }
  uint16_t getPrefs(QxmGlobal* out) override { return prefs.get(out); }

  uint16_t isExpectedFormat(QxmFileSpec* given) override {
    const uint16_t rc = wpg::IsWpgFile(given);
    if (rc == QXM_OK) fileRecord = given;
    return rc;
  }

  uint16_t importTokens(const QxmTokenSink* given) override {
    if (uint16_t rc = QxmImportFilter::importTokens(given)) return rc;
    if (!fileRecord) return QXM_ERR_BAD_DATA;
    return wpg::ImportTokens(fileRecord, sink);
  }
};

// The export object's record swaps the word at byte 10 too when it comes in the other order.
struct WpgExportFilter : QxmTokenExporter {
  WpgExportFilter() : QxmTokenExporter(kCode, kPrefsSize, true) {}
};

uint32_t FormatCode() { return kCode; }

QxmFilter* MakeObject(uint32_t kind) {
  if (kind == QXM_MODE_IMPORT) return new (std::nothrow) WpgImportFilter;
  return new (std::nothrow) WpgExportFilter;
}

}  // namespace

const QxmFormatHooks& QxmFilterFormat() {
  static const QxmFormatHooks hooks{FormatCode, MakeObject};
  return hooks;
}
