// The twelve entry points of a QXM filter library and its LibMain, each forwarding to the
// framework. Include this once, in one source of the filter library. A library built to lack
// an entry point (the test filters that check the bridge's scan) defines QXMFW_NO_GETINFO or
// QXMFW_NO_IMPORT first.
#pragma once

#include "qxmfw/framework.h"
#include "win/types.h"

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  qxmfw::SetInstance(instance);
  return 1;
}

#ifndef QXMFW_NO_GETINFO
DX_EXPORT uint16_t _FLTGETINFO(QxmFilter* handle, uint32_t selector, const void* in, void* out) {
  return qxmfw::EntryGetInfo(handle, selector, in, out);
}
#endif

DX_EXPORT uint16_t _FLTNEW(QxmFilter** handle, const QxmIdBlock* id, const QxmClientBlock* client, uint32_t mode) {
  return qxmfw::EntryNew(handle, id, client, mode);
}

DX_EXPORT uint16_t _FLTDELETE(QxmFilter* handle) { return qxmfw::EntryDelete(handle); }

DX_EXPORT uint16_t _FLTISEXPECTEDFORMAT(QxmFilter* handle, QxmFileSpec* fileRecord) {
  return qxmfw::EntryIsExpectedFormat(handle, fileRecord);
}

#ifndef QXMFW_NO_IMPORT
DX_EXPORT uint16_t _FLTIMPORTTOKENS(QxmFilter* handle, const QxmTokenSink* sink) {
  return qxmfw::EntryImportTokens(handle, sink);
}
#endif

DX_EXPORT uint16_t _FLTGETPREFS(QxmFilter* handle, QxmGlobal* prefs) { return qxmfw::EntryGetPrefs(handle, prefs); }

DX_EXPORT uint16_t _FLTSETPREFS(QxmFilter* handle, QxmGlobal prefs) { return qxmfw::EntrySetPrefs(handle, prefs); }

DX_EXPORT uint16_t _FLTSETPREFSFROMSCRIPT(QxmFilter* handle, uint32_t script) {
  return qxmfw::EntrySetPrefsFromScript(handle, script);
}

DX_EXPORT uint16_t _FLTDISPLAYPREFSDLG(QxmFilter* handle) { return qxmfw::EntryDisplayPrefsDialog(handle); }

DX_EXPORT uint16_t _FLTBEGINTOKENEXPORT(QxmFilter* handle, QxmFileSpec* fileRecord) {
  return qxmfw::EntryBeginTokenExport(handle, fileRecord);
}

DX_EXPORT uint16_t _FLTPOSTTOKEN(QxmFilter* handle, const QxmTokenRecord* record) {
  return qxmfw::EntryPostToken(handle, record);
}

DX_EXPORT uint16_t _FLTENDTOKENEXPORT(QxmFilter* handle) { return qxmfw::EntryEndTokenExport(handle); }
