// The Auto Trace Manager: the presets in the combo (the four built-ins, then the records the
// user stored), the options a preset sets, and OK making them the settings the next trace uses.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/values.h"
#include "trace_manager.h"
#include "trace_presets.h"
#include "tracer.h"
#include "windows.h"

namespace tracer {
namespace {

constexpr int kCombo = 108;
constexpr int kFirstCheck = 102;  // Centerline, Corners, Filter, Fixed Ends, Smooth, Trace Sample
constexpr UINT kFirstBuiltInName = 2000;
const char* const kBuiltIns[kBuiltInCount] = {"DPI300", "DPI72", "FREEHANDCURVE", "CENTERLINE300"};

HINSTANCE g_instance = 0;
int g_preset = 0;          // the preset chosen last, kept from one opening to the next
TraceRecord g_record{};    // the preset the dialog shows
// The thumbs OK confirmed last (the defaults at first): the dialog starts with them.
Thumb g_toleranceThumb{36, 21, 48, 29};
Thumb g_cornerThumb{36, 44, 48, 52};
int g_height = 0;  // the dialog's client height, measured when it starts
int g_step = 0;    // the corner step, (H + 6) / 7 - 1

constexpr int kCornersCheck = 103;
constexpr int kLastCheck = 107;

bool BuiltIn(int index, TraceRecord* out) {
  HRSRC found = FindResource(g_instance, kBuiltIns[index], "ZPTOBJ");
  HGLOBAL loaded = found ? LoadResource(g_instance, found) : HGLOBAL{0};
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  const bool fits = bytes && RecordFits(bytes, SizeofResource(g_instance, found));
  if (fits) std::memcpy(out, bytes, sizeof *out);
  if (bytes) UnlockResource(loaded);
  if (loaded) FreeResource(loaded);
  return fits;
}

// Preset `index` of the combo: a built-in, or the stored record (index - 3 in the store). A stored
// record is outside bytes: one too short or with a value out of range counts as missing, and the
// first built-in stands in for it.
TraceRecord LoadPreset(int index) {
  TraceRecord r{};
  if (index >= kBuiltInCount) {
    const HostHandle h = HostStoreGetIndexed(kStoreCreator, kStoreType, static_cast<int16_t>(index - 3));
    const void* bytes = h ? HostLockHandle(h) : nullptr;
    const bool fits = bytes && RecordFits(bytes, HostGetHandleSize(h));
    if (fits) std::memcpy(&r, bytes, sizeof r);
    if (h) HostStoreRelease(h);
    if (fits) return r;
    index = 0;
  }
  if (!BuiltIn(index, &r)) {
    ToRecord(TraceSettings{}, &r);  // the defaults, should a resource be missing
  }
  return r;
}

// Check box k's option (the record is packed: its fields are read and written by name, never
// through a pointer).
int16_t Flag(const TraceRecord& r, int k) {
  switch (k) {
    case 0: return r.centerline;
    case 1: return r.corners;
    case 2: return r.filter;
    case 3: return r.fixedEnds;
    case 4: return r.smooth;
    default: return r.traceSample;
  }
}
void SetFlag(TraceRecord& r, int k, int16_t v) {
  switch (k) {
    case 0: r.centerline = v; break;
    case 1: r.corners = v; break;
    case 2: r.filter = v; break;
    case 3: r.fixedEnds = v; break;
    case 4: r.smooth = v; break;
    default: r.traceSample = v; break;
  }
}

// The corner slider and its two labels take part only with Corners.
void EnableCorners(HWND dialog, bool on) {
  for (int id : {kCornerSlider, kRoundLabel, kSharpLabel}) {
    if (HWND w = GetDlgItem(dialog, id)) {
      EnableWindow(w, on);
      InvalidateRect(w, nullptr, FALSE);
    }
  }
}

// A preset chosen in the combo brings its own thumbs; otherwise (the dialog starting, a preset
// saved or deleted) the thumbs stay those last confirmed.
void ShowPreset(HWND dialog, int index, bool chosen = false) {
  const TraceRecord shown = g_record;
  g_record = LoadPreset(index);
  if (!chosen) {
    WriteThumb(g_record, false, ReadThumb(shown, false));
    WriteThumb(g_record, true, ReadThumb(shown, true));
  }
  for (int k = 0; k < 6; ++k) CheckDlgButton(dialog, kFirstCheck + k, Flag(g_record, k) ? BST_CHECKED : BST_UNCHECKED);
  EnableCorners(dialog, g_record.corners != 0);
  for (int id : {kToleranceSlider, kCornerSlider}) {
    if (HWND w = GetDlgItem(dialog, id)) InvalidateRect(w, nullptr, FALSE);
  }
  RedrawSample(dialog);
}

void FillCombo(HWND dialog) {
  const HWND combo = GetDlgItem(dialog, kCombo);
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < kBuiltInCount; ++i) {
    char text[64] = {};
    LoadString(g_instance, kFirstBuiltInName + static_cast<UINT>(i), text, sizeof text);
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  const int16_t stored = HostStoreCount(kStoreCreator, kStoreType);
  for (int16_t i = 1; i <= stored; ++i) {
    uint8_t name[256] = {};
    HostStoreGetName(kStoreCreator, kStoreType, i, name);
    const std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  const int count = static_cast<int>(SendMessage(combo, CB_GETCOUNT, 0, 0));
  if (g_preset >= count) g_preset = 0;
  SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(g_preset), 0);
}

constexpr int kSave = 500;
constexpr int kDelete = 501;
constexpr int kNameEdit = 101;
constexpr UINT kNewName = 501;
constexpr UINT kExists = 502;
constexpr UINT kExistsCaption = 503;
constexpr UINT kDeleteAsk = 504;
constexpr UINT kDeleteCaption = 505;
constexpr UINT kCannotDelete = 1001;
constexpr UINT kCannotSave = 1002;

char g_saveName[kNameSize] = {};  // what the user typed in Save Settings

std::string Text(UINT id) {
  char text[256] = {};
  LoadString(g_instance, id, text, sizeof text);
  return text;
}

// `format` (one %s) with `name`.
std::string With(const std::string& format, const std::string& name) {
  const size_t at = format.find("%s");
  return at == std::string::npos ? format : format.substr(0, at) + name + format.substr(at + 2);
}

int Ask(HWND dialog, const std::string& text, const std::string& caption, UINT style) {
  return MessageBox(dialog, text.c_str(), caption.c_str(), style);
}

bool IsBuiltInName(const std::string& name) {
  for (int i = 0; i < kBuiltInCount; ++i)
    if (name == Text(kFirstBuiltInName + static_cast<UINT>(i))) return true;
  return false;
}

// The 1-based place in the store of the record named `name`, 0 when none.
int16_t StoredIndex(const std::string& name) {
  const int16_t n = HostStoreCount(kStoreCreator, kStoreType);
  for (int16_t i = 1; i <= n; ++i) {
    uint8_t stored[256] = {};
    HostStoreGetName(kStoreCreator, kStoreType, i, stored);
    if (std::string(reinterpret_cast<const char*>(stored + 1), stored[0]) == name) return i;
  }
  return 0;
}

// The record of what the dialog shows, named.
void FillRecord(HWND dialog, const std::string& name, TraceRecord* r) {
  *r = g_record;
  for (int k = 0; k < 6; ++k) SetFlag(*r, k, IsDlgButtonChecked(dialog, kFirstCheck + k) ? 1 : 0);
  std::memset(r->name, 0, sizeof r->name);
  std::memcpy(r->name, name.data(), std::min<size_t>(name.size(), kNameSize - 1));
  std::memset(r->zero, 0, sizeof r->zero);
}

void PutRecord(HostHandle h, const std::string& name) {
  uint8_t pname[256] = {static_cast<uint8_t>(std::min<size_t>(name.size(), 255))};
  std::memcpy(pname + 1, name.data(), pname[0]);
  HostStorePut(kStoreCreator, kStoreType, h, 0, pname);
  HostStoreDetach(h);
  HostFreeHandle(h);
}

void Select(HWND dialog, int index) {
  g_preset = index;
  FillCombo(dialog);
  ShowPreset(dialog, g_preset);
}

void Save(HWND dialog) {
  const int answer = static_cast<int>(DialogBox(g_instance, "SAVESETTINGS", dialog, reinterpret_cast<DLGPROC>(&SAVEDIALOGPROC)));
  if (answer != 1) return;
  const std::string name(g_saveName);
  if (name.empty()) return;
  if (IsBuiltInName(name)) {
    Ask(dialog, With(Text(kCannotSave), name), "AutoTrace Settings", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // An existing name is overwritten in the entry of that name, whichever entry is selected. The
  // stored record may be of any length: it is taken out and a whole record stored in its stead.
  if (const int16_t existing = StoredIndex(name)) {
    if (Ask(dialog, With(Text(kExists), name), Text(kExistsCaption), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    const HostHandle old = HostStoreGetIndexed(kStoreCreator, kStoreType, existing);
    if (!old) return;
    HostStoreRemove(old);
    HostFreeHandle(old);
  }
  const HostHandle h = HostAllocHandle(static_cast<int32_t>(sizeof(TraceRecord)), 2);
  auto* r = h ? static_cast<TraceRecord*>(HostLockHandle(h)) : nullptr;
  if (!r) {
    if (h) HostFreeHandle(h);
    return;
  }
  TraceRecord filled{};
  FillRecord(dialog, name, &filled);
  std::memcpy(r, &filled, sizeof filled);
  PutRecord(h, name);
  const int16_t at = StoredIndex(name);
  Select(dialog, at ? at + 3 : g_preset);
}

void Delete(HWND dialog) {
  const int chosen = static_cast<int>(SendDlgItemMessage(dialog, kCombo, CB_GETCURSEL, 0, 0));
  char text[256] = {};
  if (chosen >= 0) SendDlgItemMessage(dialog, kCombo, CB_GETLBTEXT, static_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(text));
  const std::string name(text);
  if (chosen < kBuiltInCount) {
    Ask(dialog, With(Text(kCannotDelete), name), "AutoTrace Settings", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (Ask(dialog, With(Text(kDeleteAsk), name), Text(kDeleteCaption), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  const HostHandle h = HostStoreGetIndexed(kStoreCreator, kStoreType, static_cast<int16_t>(chosen - 3));
  if (!h) {
    Ask(dialog, With("Unable To Delete %s", name), "Autotrace Manager Error", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  HostStoreRemove(h);
  HostFreeHandle(h);
  Select(dialog, 0);
}

}  // namespace

void SetManagerInstance(HINSTANCE instance) { g_instance = instance; }
HINSTANCE ManagerInstance() { return g_instance; }
TraceRecord& ShownRecord() { return g_record; }
int DialogHeight() { return g_height; }
int CornerStep() { return g_step; }

void ValuesFromThumbs() {
  g_record.tolerance = ToleranceOfThumb(ReadThumb(g_record, false).top, g_height);
  g_record.cornerLevel = CornerLevelOfThumb(ReadThumb(g_record, true).top, g_height, g_step);
  g_record.cornerLevel2 = static_cast<int16_t>(2 * g_record.cornerLevel);
}

int16_t RunManager() {
  HWND owner = 0;
  HostGetSetValue(HV_MAIN_WINDOW, &owner, kValueGet);
  return static_cast<int16_t>(DialogBox(g_instance, "ATRADLGMNGR", owner, reinterpret_cast<DLGPROC>(&ATRADLGPROC)));
}

}  // namespace tracer

DX_EXPORT BOOL ATRADLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  using namespace tracer;
  switch (msg) {
    case WM_INITDIALOG: {
      HostInitDialog(dialog, lParam);
      FillCombo(dialog);
      WriteThumb(g_record, false, g_toleranceThumb);
      WriteThumb(g_record, true, g_cornerThumb);
      ShowPreset(dialog, g_preset);
      HostSubclassControl(dialog, kToleranceSlider, reinterpret_cast<PaletteProc>(&TOLERANCEBUTTONPROC));
      HostSubclassControl(dialog, kCornerSlider, reinterpret_cast<PaletteProc>(&CORNERBUTTONPROC));
      HostSubclassControl(dialog, kSampleBox, reinterpret_cast<PaletteProc>(&SAMPLEDLGPROC));
      RECT client{};
      GetClientRect(dialog, &client);
      g_height = client.bottom - client.top;
      g_step = (g_height + 6) / 7 - 1;
      ValuesFromThumbs();
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == kCombo && HIWORD(lParam) == CBN_SELCHANGE) {
        const int chosen = static_cast<int>(SendDlgItemMessage(dialog, kCombo, CB_GETCURSEL, 0, 0));
        if (chosen >= 0) {
          g_preset = chosen;
          ShowPreset(dialog, chosen, true);
        }
        return TRUE;
      }
      if (id >= kFirstCheck && id <= kLastCheck) {
        // The sample follows the options as they are checked.
        SetFlag(g_record, id - kFirstCheck, IsDlgButtonChecked(dialog, id) ? 1 : 0);
        if (id == kCornersCheck) EnableCorners(dialog, g_record.corners != 0);
        RedrawSample(dialog);
        return TRUE;
      }
      if (id == IDOK) {
        // The options as checked, with the tolerance and corner levels of the thumbs shown.
        for (int k = 0; k < 6; ++k) SetFlag(g_record, k, IsDlgButtonChecked(dialog, kFirstCheck + k) ? 1 : 0);
        g_toleranceThumb = ReadThumb(g_record, false);
        g_cornerThumb = ReadThumb(g_record, true);
        Settings() = FromRecord(g_record);
        ForgetSample();
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (id == IDCANCEL) {
        ForgetSample();
        EndDialog(dialog, 0);
        return TRUE;
      }
      if (id == kSave) {
        Save(dialog);
        return TRUE;
      }
      if (id == kDelete) {
        Delete(dialog);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

DX_EXPORT BOOL SAVEDIALOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  using namespace tracer;
  switch (msg) {
    case WM_INITDIALOG:
      HostInitDialog(dialog, lParam);
      SetDlgItemText(dialog, kNameEdit, Text(kNewName).c_str());
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        // The name fits the record's 40 bytes with its NUL.
        std::memset(g_saveName, 0, sizeof g_saveName);
        GetDlgItemText(dialog, kNameEdit, g_saveName, sizeof g_saveName);
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
