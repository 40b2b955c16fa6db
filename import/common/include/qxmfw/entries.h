// The entry points of a loaded filter library, bound by name, for the filters' tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "dxwin/kernel_hooks.h"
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

// A new filter object of the format `code` in `mode`, as the bridge asks for one.
inline uint16_t NewQxmFilter(const QxmEntries& e, uint32_t code, uint32_t mode, QxmFilter** out) {
  QxmIdBlock id{0x000E, QXM_INTERFACE_VERSION, code, QXM_OBJECT_KIND, 0};
  QxmClientBlock client{7, nullptr};
  *out = nullptr;
  return e.create(out, &id, &client, mode);
}

// The filter's preferences as bytes (the handle it gives is freed), and new ones from bytes.
inline uint16_t QxmPrefsBytes(const QxmEntries& e, QxmFilter* f, std::vector<uint8_t>* out) {
  QxmGlobal h = 0;
  const uint16_t rc = e.getPrefs(f, &h);
  out->clear();
  if (rc != QXM_OK || !h) return rc;
  const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
  if (p) out->assign(p, p + GlobalSize(h));
  GlobalUnlock(h);
  GlobalFree(h);
  return rc;
}
inline uint16_t SetQxmPrefsBytes(const QxmEntries& e, QxmFilter* f, const std::vector<uint8_t>& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  const uint16_t rc = e.setPrefs(f, h);
  GlobalFree(h);
  return rc;
}

// Loads the filter library at `path` and binds its entry points, the two the bridge may also call
// (preferences from a script, the preferences dialog) included; answers what went wrong (empty
// when nothing did).
inline std::string LoadQxmFilter(const std::string& path, HINSTANCE* lib, QxmEntries* e) {
  *lib = LoadLibrary(path.c_str());
  if (*lib < HINSTANCE_ERROR) return path + ": " + dxwin::LastLoadLibraryError();
  std::string missing = BindQxmEntries(*lib, e);
  for (const char* name : {QXM_FLTSETPREFSFROMSCRIPT, QXM_FLTDISPLAYPREFSDLG}) {
    if (!GetProcAddress(*lib, name)) missing += std::string(name) + " ";
  }
  return missing;
}
