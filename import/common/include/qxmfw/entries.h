// The entry points of a loaded filter library, bound by name, for the filters' tests.
#pragma once

#include <string>

#include "qxm/qxm.h"
#include "windows.h"

struct QxmEntries {
  QxmGetInfoProc getInfo = nullptr;
  QxmNewProc create = nullptr;
  QxmDeleteProc destroy = nullptr;
  QxmIsExpectedFormatProc isExpectedFormat = nullptr;
  QxmImportTokensProc importTokens = nullptr;
  QxmGetPrefsProc getPrefs = nullptr;
  QxmSetPrefsProc setPrefs = nullptr;
  QxmBeginTokenExportProc beginExport = nullptr;
  QxmPostTokenProc postToken = nullptr;
  QxmEndTokenExportProc endExport = nullptr;
};

// Binds the ten entry points the struct holds; answers the names the library lacks, each
// followed by a space (empty when it has them all).
inline std::string BindQxmEntries(HINSTANCE lib, QxmEntries* e) {
  std::string missing;
  auto bind = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(GetProcAddress(lib, name));
    if (!slot) missing += std::string(name) + " ";
  };
  bind(e->getInfo, QXM_FLTGETINFO);
  bind(e->create, QXM_FLTNEW);
  bind(e->destroy, QXM_FLTDELETE);
  bind(e->isExpectedFormat, QXM_FLTISEXPECTEDFORMAT);
  bind(e->importTokens, QXM_FLTIMPORTTOKENS);
  bind(e->getPrefs, QXM_FLTGETPREFS);
  bind(e->setPrefs, QXM_FLTSETPREFS);
  bind(e->beginExport, QXM_FLTBEGINTOKENEXPORT);
  bind(e->postToken, QXM_FLTPOSTTOKEN);
  bind(e->endExport, QXM_FLTENDTOKENEXPORT);
  return missing;
}
