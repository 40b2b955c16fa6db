// Dialog controls bound to tool variables, the dialog class "FancyDialogBoxClass" and
// HostInitDialog.
//
// The host sees a tool dialog's messages before its dialog procedure: the class's window
// procedure is the host's (and HostInitDialog puts the host in front of a dialog of any other
// class). Each bound control is subclassed, so the control messages HCM_REBIND, HCM_SETTYPE,
// HCM_SETMIN and HCM_SETMAX reach the host.
//
// Values move live: what the user types is written to the variable as soon as it is a number
// within the range, and the dialog hears HCN_CHANGED each time the variable changes. A number
// above the maximum (or, for negative numbers, below the minimum) can only move further out as
// more digits come, so it is clamped at once and the control shows the clamped value; one on
// the near side of the range (typing "2" on the way to "25" in 10..40) waits until the edit
// loses the focus or the user presses OK, and is clamped then. Text that is not a number is
// replaced by the variable's value at that point. Cancel puts every variable the dialog bound
// back as it was when it was bound.
//
// The dialog procedure sees none of a bound control's raw change notifications (EN_CHANGE,
// EN_UPDATE, a bound button's BN_CLICKED), only HCN_CHANGED; focus notifications pass through.
// The Help button (998) is the host's: it records a help request (WinHelp) and the dialog
// procedure never sees it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "bind.h"
#include "docrec.h"
#include "host/dialogbind.h"
#include "host/values.h"
#include "pipeline.h"
#include "user_shim.h"
#include "win/gdi.h"

namespace hostapp {
namespace {

constexpr const char kHelpFile[] = "draxel.hlp";

struct Binding {
  HWND control = 0;
  int id = 0;
  int16_t type = 0;
  int16_t extra = 0;
  int32_t minimum = 0;
  int32_t maximum = 0;
  void* variable = nullptr;
  WNDPROC previous = nullptr;  // the control's own window procedure
  std::vector<int> group;      // button groups: the buttons' ids, in order
  std::string shown;           // a number display: its text as made, "^?" standing for the number
};

struct DialogData {
  intptr_t lParam = 0;
  WNDPROC previous = nullptr;  // a dialog of another class: its window procedure
  std::vector<Binding> bindings;
  // Variable address -> its bytes when first bound, for Cancel.
  std::map<void*, std::vector<uint8_t>> originals;
  bool updating = false;  // the host is setting a control's text itself
};

std::map<HWND, DialogData> g_dialogs;
std::map<HWND, HWND> g_controls;  // bound control -> its dialog

bool IsNumberType(int16_t type) {
  return type == kBindInteger || type == kBindLong || type == kBindFixed || type == kBindLength || type == kBindChannel ||
         type == kBindAngle || type == kBindPositionH || type == kBindPositionV || type == kBindNumberCombo;
}

// Lengths and positions: Fixed document units shown in the current unit.
bool IsUnitType(int16_t type) { return type == kBindLength || type == kBindPositionH || type == kBindPositionV; }

size_t VariableSize(const Binding& b) {
  switch (b.type) {
    case kBindInteger:
    case kBindButtonGroup:
    case kBindCheckBox:
    case kBindPopupList:
    case kBindNumberCombo:
    case kBindNumberDisplay:
      return 2;
    case kBindLong:
    case kBindFixed:
    case kBindLength:
    case kBindPositionH:
    case kBindPositionV:
    case kBindChannel:
    case kBindAngle:
    case kBindValueText:
      return 4;
    case kBindText:
      // A maximum of 0 leaves the size to the minimum: the buffer's bytes, its zero included.
      if (b.maximum == 0 && b.minimum > 0) return static_cast<size_t>(std::clamp<int32_t>(b.minimum, 1, 4096));
      return static_cast<size_t>(std::clamp<int32_t>(b.maximum, 0, 4095)) + 1;
    default:
      return 0;
  }
}

// The document's unit: its name and its size in points. Unknown names count as points.
struct Unit {
  std::string name;
  double points;
};

Unit CurrentUnit(Host::State& s) {
  const uint8_t* rec = s.Record();
  uint8_t n = rec[doc::kUnitName];
  std::string name(reinterpret_cast<const char*>(rec + doc::kUnitName + 1), std::min<uint8_t>(n, 39));
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const struct { const char* name; double points; } kUnits[] = {
      {"in", 72}, {"inch", 72}, {"inches", 72}, {"mm", 72 / 25.4}, {"millimeters", 72 / 25.4},
      {"cm", 72 / 2.54}, {"centimeters", 72 / 2.54}, {"pi", 12}, {"picas", 12}};
  // A name the document's ruler carries (the ruler settings wrote both) is that ruler's unit at
  // its drawing scale: x units of the ruler stand for y of the named unit.
  if (n > 0) {
    RulerRecord r;
    std::memcpy(&r, ValueStorage(s, HV_76), sizeof r);
    if (SameCountedName(r.name, rec + doc::kUnitName) && r.scaleInches > 0 && r.scaleUnits > 0) {
      return Unit{name, RulerUnitLength(r.units) / 65536.0 * r.scaleInches / r.scaleUnits};
    }
  }
  for (const auto& u : kUnits) {
    if (lower == u.name) return Unit{name, u.points};
  }
  return Unit{name.empty() ? "pt" : name, 1};
}

}  // namespace

double UnitPoints(Host::State& s, std::string* name) {
  Unit u = CurrentUnit(s);
  if (name) *name = u.name;
  return u.points;
}

std::string Trimmed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string t = buf;
  if (t.find('.') != std::string::npos) {
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
  }
  if (t == "-0") t = "0";
  return t;
}

namespace {

int64_t ReadNumber(const Binding& b) {
  if (VariableSize(b) == 2) {
    return DocGet<int16_t>(b.variable, 0);
  }
  return DocGet<int32_t>(b.variable, 0);
}

void WriteNumber(const Binding& b, int64_t v) {
  if (VariableSize(b) == 2) {
    DocSet<int16_t>(b.variable, 0, static_cast<int16_t>(v));
  } else {
    DocSet<int32_t>(b.variable, 0, static_cast<int32_t>(v));
  }
}

std::string FormatValue(Host::State& s, int16_t type, int64_t v) {
  switch (type) {
    case kBindInteger:
    case kBindLong:
    case kBindNumberCombo:
    case kBindNumberDisplay:
    case kBindValueText: return std::to_string(v);
    case kBindFixed: return Trimmed(v / 65536.0, 4);
    case kBindLength:
    case kBindPositionH:
    case kBindPositionV: return Trimmed(v / 65536.0 / CurrentUnit(s).points, 3);
    case kBindChannel: return Trimmed(v * 100.0 / 65535.0, 1);
    case kBindAngle: return Trimmed(v * 360.0 / 65536.0, 1);
    default: return "";
  }
}

std::string Format(Host::State& s, const Binding& b) { return FormatValue(s, b.type, ReadNumber(b)); }

// The number the text stands for, in the variable's own terms (Fixed for Fixed and lengths);
// false when the text is not (yet) a number.
bool Parse(Host::State& s, const Binding& b, const std::string& text, int64_t* out) {
  size_t i = 0, j = text.size();
  while (i < j && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  while (j > i && std::isspace(static_cast<unsigned char>(text[j - 1]))) --j;
  std::string t = text.substr(i, j - i);
  if (t.empty()) return false;
  char* end = nullptr;
  if (b.type == kBindInteger || b.type == kBindLong || b.type == kBindNumberCombo) {
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (*end != '\0' || end == t.c_str()) return false;
    *out = std::clamp<long long>(v, INT32_MIN, INT32_MAX);
    return true;
  }
  double v = std::strtod(t.c_str(), &end);
  if (*end != '\0' || end == t.c_str() || !std::isfinite(v)) return false;
  if (b.type == kBindChannel || b.type == kBindAngle) {
    double scale = b.type == kBindChannel ? 65535.0 / 100.0 : 65536.0 / 360.0;
    *out = static_cast<int64_t>(std::llround(std::clamp(v * scale, -2147483648.0, 2147483647.0)));
    return true;
  }
  if (IsUnitType(b.type)) v *= CurrentUnit(s).points;
  *out = static_cast<int64_t>(std::llround(std::clamp(v * 65536.0, -2147483648.0, 2147483647.0)));
  return true;
}

std::string ControlText(HWND control) {
  char buf[4096];
  int n = GetWindowText(control, buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(std::max(n, 0)));
}

void Show(DialogData& d, HWND control, const std::string& text) {
  d.updating = true;
  SetWindowText(control, text.c_str());
  d.updating = false;
}

void Notify(HWND dialog, const Binding& b) {
  SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(b.id), MAKELPARAM(b.control, HCN_CHANGED));
}

// The edit a type 5 static stands beside, when that static is the edit's spin: the edit is bound
// to a number that is not a length (a length's static shows the unit instead).
const Binding* SpinBuddy(const DialogData& d, const Binding& b) {
  if (b.type != kBindUnitLabel) return nullptr;
  // The edit is the fourth argument, or, when that is 0, the minimum (as some dialogs pass it).
  const int buddy = b.extra != 0 ? b.extra : b.minimum;
  for (const Binding& o : d.bindings) {
    if (o.id == buddy && o.variable && IsNumberType(o.type) && !IsUnitType(o.type)) return &o;
  }
  return nullptr;
}

// One press of a spin arrow: the shown unit of the buddy's type (1, 1.0, 1 %, 1 degree).
int64_t SpinStep(int16_t type) {
  switch (type) {
    case kBindFixed: return 65536;
    case kBindChannel: return 655;
    case kBindAngle: return 182;
    default: return 1;
  }
}

// Shows the variable in the control (and the checked button of a group).
void Refresh(Host::State& s, HWND dialog, DialogData& d, const Binding& b) {
  if (!b.variable && b.type != kBindUnitLabel) return;
  switch (b.type) {
    case kBindNumberDisplay:
    case kBindValueText: {
      std::string text = b.shown;
      const size_t at = text.find("^?");
      if (at == std::string::npos) text = Format(s, b);
      else text.replace(at, 2, Format(s, b));
      Show(d, b.control, text);
      return;
    }
    case kBindInteger:
    case kBindLong:
    case kBindFixed:
    case kBindLength:
    case kBindPositionH:
    case kBindPositionV:
    case kBindChannel:
    case kBindAngle:
    case kBindNumberCombo:
      Show(d, b.control, Format(s, b));
      return;
    case kBindText: {
      size_t n = strnlen(static_cast<const char*>(b.variable), VariableSize(b) - 1);
      Show(d, b.control, std::string(static_cast<const char*>(b.variable), n));
      return;
    }
    case kBindCheckBox:
      CheckDlgButton(dialog, b.id, ReadNumber(b) ? 1 : 0);
      return;
    case kBindButtonGroup: {
      int64_t k = ReadNumber(b);
      for (size_t i = 0; i < b.group.size(); ++i) CheckDlgButton(dialog, b.group[i], static_cast<int64_t>(i) == k ? 1 : 0);
      return;
    }
    case kBindUnitLabel:
      Show(d, b.control, SpinBuddy(d, b) ? std::string() : CurrentUnit(s).name);
      return;
    case kBindPopupList:
      SendMessage(b.control, CB_SETCURSEL, static_cast<WPARAM>(ReadNumber(b) - 1), 0);
      return;
    default:
      return;
  }
}

void Remember(DialogData& d, const Binding& b) {
  size_t n = VariableSize(b);
  if (!b.variable || !n || d.originals.count(b.variable)) return;
  const auto* p = static_cast<const uint8_t*>(b.variable);
  d.originals[b.variable] = std::vector<uint8_t>(p, p + n);
}

// Writes `v` when it differs from the variable and tells the dialog.
void Store(HWND dialog, const Binding& b, int64_t v) {
  if (ReadNumber(b) == v) return;
  WriteNumber(b, v);
  Notify(dialog, b);
}


// A Fixed edit bound with kKeepTypedText or kKeepTypedNumbers: its dialog reads the text itself,
// so the binding does not rewrite what is no number; with kKeepTypedNumbers nor a number past
// what the edit holds at all (+-32767), which held at the edge would be another value than typed.
bool KeepsTypedText(const Binding& b) {
  return b.type == kBindFixed && (b.extra == kKeepTypedText || b.extra == kKeepTypedNumbers);
}
bool KeptAsTyped(const Binding& b, int64_t v) {
  return b.type == kBindFixed && b.extra == kKeepTypedNumbers && (v > int64_t{32767} * 65536 || v < int64_t{-32767} * 65536);
}
// The user changed an edit's text.
void Edited(Host::State& s, HWND dialog, DialogData& d, size_t index) {
  Binding b = d.bindings[index];
  if (!b.variable) return;
  std::string text = ControlText(b.control);
  if (b.type == kBindText) {
    size_t max = VariableSize(b) - 1;
    if (text.size() > max) {
      text.resize(max);
      Show(d, b.control, text);
    }
    auto* var = static_cast<char*>(b.variable);
    if (std::strncmp(var, text.c_str(), max + 1) == 0) return;
    std::memcpy(var, text.c_str(), text.size() + 1);
    Notify(dialog, b);
    return;
  }
  int64_t v;
  if (!Parse(s, b, text, &v)) return;
  if (KeptAsTyped(b, v)) return;
  if (v > b.maximum && v > 0) {
    v = b.maximum;
    Show(d, b.control, FormatValue(s, b.type, v));
  } else if (v < b.minimum && v < 0) {
    v = b.minimum;
    Show(d, b.control, FormatValue(s, b.type, v));
  } else if (v < b.minimum || v > b.maximum) {
    return;  // on its way into the range
  }
  Store(dialog, b, v);
}

// The edit is left or the dialog is closed with OK: the text becomes a value within the range.
void Commit(Host::State& s, HWND dialog, DialogData& d, size_t index) {
  Binding b = d.bindings[index];
  if (!b.variable || !IsNumberType(b.type)) return;
  std::string text = ControlText(b.control);
  // Per cent and degrees show fewer digits than the variable holds: a text that still shows the
  // variable's value leaves it as it is, in every format.
  // The range limits what is typed: a value the dialog was given outside it (a stored offset of
  // -4 for a range from 0) stays as it is while its text is not touched.
  if (text == Format(s, b)) return;
  int64_t v;
  if (!Parse(s, b, text, &v)) {
    if (!KeepsTypedText(b)) Refresh(s, dialog, d, b);
    return;
  }
  if (KeptAsTyped(b, v)) return;
  int64_t clamped = std::clamp<int64_t>(v, b.minimum, std::max(b.minimum, b.maximum));
  Store(dialog, b, clamped);
  if (clamped != v) Refresh(s, dialog, d, b);
}

// The ids of a button group: the first button and the buttons that follow it up to the next
// group start.
std::vector<int> ButtonGroup(HWND dialog, int first) {
  std::vector<int> ids{first};
  for (int id = first + 1; id < first + 64; ++id) {
    HWND w = GetDlgItem(dialog, id);
    if (!w) break;
    char cls[32] = {};
    GetClassName(w, cls, sizeof cls);
    if (strcasecmp(cls, "BUTTON") != 0 || (GetWindowLong(w, GWL_STYLE) & WS_GROUP)) break;
    ids.push_back(id);
  }
  return ids;
}

LRESULT CALLBACK BoundControlProc(HWND control, UINT msg, WPARAM wParam, LPARAM lParam);

// The host's part of a tool dialog's message; true when the dialog procedure is not to see it.
bool HostDialogMessage(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto it = g_dialogs.find(dialog);
  if (it == g_dialogs.end()) return false;
  DialogData& d = it->second;
  Host::State& s = *ThePipeline()->s;
  *result = 0;
  if (msg == WM_DESTROY) {
    for (const Binding& b : d.bindings) g_controls.erase(b.control);
    return false;  // erased after the dialog procedure saw it (WM_NCDESTROY)
  }
  if (msg != WM_COMMAND) return false;
  int id = static_cast<int>(LOWORD(wParam));
  uint16_t code = HIWORD(lParam);
  if (id == kHelpButton && code == BN_CLICKED) {
    WinHelp(dialog, kHelpFile, HELP_CONTEXT, static_cast<DWORD>(d.lParam));
    return true;
  }
  if (id == IDOK && code == BN_CLICKED) {
    for (size_t i = 0; i < d.bindings.size(); ++i) Commit(s, dialog, d, i);
    return false;
  }
  if (id == IDCANCEL && code == BN_CLICKED) {
    for (auto& [var, bytes] : d.originals) std::memcpy(var, bytes.data(), bytes.size());
    return false;
  }
  for (size_t i = 0; i < d.bindings.size(); ++i) {
    Binding& b = d.bindings[i];
    bool member = b.id == id || std::find(b.group.begin(), b.group.end(), id) != b.group.end();
    if (!member) continue;
    if (code == HCN_CHANGED) return false;  // our own report
    if (code == EN_CHANGE || code == EN_UPDATE) {
      if (code == EN_CHANGE && !d.updating) Edited(s, dialog, d, i);
      return true;
    }
    if (code == EN_KILLFOCUS) {
      Commit(s, dialog, d, i);
      return false;
    }
    if (b.type == kBindNumberCombo) {
      // A pick puts the entry's number into the edit; typing is read as in an edit.
      if (code == CBN_SELCHANGE) {
        LRESULT k = SendMessage(b.control, CB_GETCURSEL, 0, 0);
        char text[64] = {};
        if (k != CB_ERR) SendMessage(b.control, CB_GETLBTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(text));
        Show(d, b.control, text);
        Commit(s, dialog, d, i);
        return true;
      }
      if (code == CBN_EDITCHANGE || code == CBN_EDITUPDATE) {
        if (!d.updating) Edited(s, dialog, d, i);
        return true;
      }
      if (code == CBN_KILLFOCUS) Commit(s, dialog, d, i);
      return false;
    }
    if (b.type == kBindPopupList) {
      // Without a variable the list is the dialog's to read; with one the dialog hears the
      // stored choice only.
      if (code != CBN_SELCHANGE || !b.variable) return false;
      LRESULT k = SendMessage(b.control, CB_GETCURSEL, 0, 0);
      if (k != CB_ERR) Store(dialog, b, k + 1);
      return true;
    }
    if (code == BN_CLICKED && b.variable) {
      if (b.type == kBindCheckBox) {
        int64_t before = ReadNumber(b) ? 1 : 0;
        int64_t now = IsDlgButtonChecked(dialog, b.id) ? 1 : 0;
        if (now == before) {  // a plain check box: the click is the host's to turn
          now = !before;
          CheckDlgButton(dialog, b.id, static_cast<UINT>(now));
        }
        Store(dialog, b, now);
        return true;
      }
      if (b.type == kBindButtonGroup) {
        auto k = std::find(b.group.begin(), b.group.end(), id) - b.group.begin();
        Store(dialog, b, k);
        Refresh(s, dialog, d, b);
        return true;
      }
    }
    return false;
  }
  return false;
}

void ForgetDialog(HWND dialog) {
  auto it = g_dialogs.find(dialog);
  if (it == g_dialogs.end()) return;
  for (const Binding& b : it->second.bindings) g_controls.erase(b.control);
  g_dialogs.erase(it);
}

LRESULT CALLBACK FancyDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (ThePipeline() && HostDialogMessage(dialog, msg, wParam, lParam, &result)) return result;
  result = DefDlgProc(dialog, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) ForgetDialog(dialog);
  return result;
}

// In front of a dialog of another class.
LRESULT CALLBACK SubclassedDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto it = g_dialogs.find(dialog);
  if (it == g_dialogs.end()) return DefDlgProc(dialog, msg, wParam, lParam);
  WNDPROC previous = it->second.previous;
  LRESULT result = 0;
  if (ThePipeline() && HostDialogMessage(dialog, msg, wParam, lParam, &result)) return result;
  result = previous ? CallWindowProc(previous, dialog, msg, wParam, lParam) : DefDlgProc(dialog, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) ForgetDialog(dialog);
  return result;
}

Binding* FindBinding(HWND control, HWND* dialog) {
  auto c = g_controls.find(control);
  if (c == g_controls.end()) return nullptr;
  auto d = g_dialogs.find(c->second);
  if (d == g_dialogs.end()) return nullptr;
  *dialog = c->second;
  for (Binding& b : d->second.bindings) {
    if (b.control == control) return &b;
  }
  return nullptr;
}

// The buddy edit stepped by one unit up or down, kept within its range; the dialog hears the
// change as from the edit.
void StepBuddy(Host::State& s, HWND dialog, int buddyId, bool up) {
  auto it = g_dialogs.find(dialog);
  if (it == g_dialogs.end()) return;
  for (Binding& o : it->second.bindings) {
    if (o.id != buddyId || !o.variable) continue;
    int64_t v = ReadNumber(o) + (up ? SpinStep(o.type) : -SpinStep(o.type));
    v = std::clamp<int64_t>(v, o.minimum, std::max(o.minimum, o.maximum));
    Binding copy = o;
    Store(dialog, copy, v);
    if (IsWindow(dialog) && g_dialogs.count(dialog)) Refresh(s, dialog, g_dialogs[dialog], copy);
    return;
  }
}

// A press on a spin: 256 to the dialog, one step, and while the button stays down past the
// first 400 ms a step every 50 ms between HDM_SPIN_REPEAT_START and HDM_SPIN_REPEAT_END (times
// on the clock GetCurrentTime reads).
void TrackSpin(Host::State& s, HWND dialog, HWND spin, int spinId, int buddyId, bool up) {
  SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(spinId), MAKELPARAM(spin, HCN_SPIN_PRESSED));
  StepBuddy(s, dialog, buddyId, up);
  DWORD pressed = GetCurrentTime(), last = pressed;
  bool repeating = false;
  int idle = 0;
  SetCapture(spin);
  while (IsWindow(dialog)) {
    bool acted = dxwin::PollInput();
    if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) break;
    // Nothing left that could let go of the button (the next action is a dialog's): stop.
    idle = acted ? 0 : idle + 1;
    if (idle > 1000) break;
    DWORD now = GetCurrentTime();
    if (!repeating && now - pressed >= 400) {
      repeating = true;
      last = now;
      SendMessage(dialog, HDM_SPIN_REPEAT_START, static_cast<WPARAM>(buddyId), static_cast<LPARAM>(spin));
      StepBuddy(s, dialog, buddyId, up);
    } else if (repeating && now - last >= 50) {
      last = now;
      StepBuddy(s, dialog, buddyId, up);
    }
  }
  if (GetCapture() == spin) ReleaseCapture();
  if (repeating && IsWindow(dialog)) {
    SendMessage(dialog, HDM_SPIN_REPEAT_END, static_cast<WPARAM>(buddyId), static_cast<LPARAM>(spin));
  }
}

void PaintSpin(HWND spin) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(spin, &ps);
  RECT r{};
  GetClientRect(spin, &r);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  int mid = (r.top + r.bottom) / 2, cx = (r.left + r.right) / 2;
  int half = std::max(1, std::min((r.right - r.left) / 2 - 2, (mid - r.top) - 2));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
  POINT upArrow[3] = {{static_cast<int16_t>(cx - half), static_cast<int16_t>(mid - 2)},
                      {static_cast<int16_t>(cx + half), static_cast<int16_t>(mid - 2)},
                      {static_cast<int16_t>(cx), static_cast<int16_t>(mid - 2 - half)}};
  POINT downArrow[3] = {{static_cast<int16_t>(cx - half), static_cast<int16_t>(mid + 2)},
                        {static_cast<int16_t>(cx + half), static_cast<int16_t>(mid + 2)},
                        {static_cast<int16_t>(cx), static_cast<int16_t>(mid + 2 + half)}};
  Polygon(dc, upArrow, 3);
  Polygon(dc, downArrow, 3);
  SelectObject(dc, oldBrush);
  EndPaint(spin, &ps);
}

LRESULT CALLBACK BoundControlProc(HWND control, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND dialog = 0;
  Binding* b = FindBinding(control, &dialog);
  if (!b) return DefWindowProc(control, msg, wParam, lParam);
  WNDPROC previous = b->previous;
  if (msg == WM_PAINT && (b->type == kBindButtonGroup || b->type == kBindPictureStatic) && ThePipeline() &&
      PaintPictureButton(*ThePipeline()->s, dialog, control, b->extra)) {
    return 0;
  }
  if (ThePipeline() && b->type == kBindUnitLabel && (msg == WM_NCHITTEST || msg == WM_PAINT || msg == WM_LBUTTONDOWN)) {
    DialogData& d = g_dialogs[dialog];
    if (const Binding* buddy = SpinBuddy(d, *b)) {
      if (msg == WM_NCHITTEST) return HTCLIENT;
      if (msg == WM_PAINT) {
        PaintSpin(control);
        return 0;
      }
      RECT r{};
      GetClientRect(control, &r);
      bool up = static_cast<int16_t>(HIWORD(lParam)) < (r.bottom - r.top) / 2;
      TrackSpin(*ThePipeline()->s, dialog, control, b->id, buddy->id, up);
      return 0;
    }
  }
  if (ThePipeline() && (msg == HCM_REBIND || msg == HCM_SETTYPE || msg == HCM_SETMIN || msg == HCM_SETMAX)) {
    DialogData& d = g_dialogs[dialog];
    Host::State& s = *ThePipeline()->s;
    if (msg == HCM_REBIND && lParam) {
      b->variable = reinterpret_cast<void*>(lParam);
      Remember(d, *b);
    } else if (msg == HCM_SETTYPE) {
      // wParam 0: the type in lParam; wParam 1 and lParam 0: the same type shown again.
      if (wParam == 0) b->type = static_cast<int16_t>(lParam);
      else if (!(wParam == 1 && lParam == 0)) b->type = static_cast<int16_t>(wParam);
      Remember(d, *b);
    } else if (msg == HCM_SETMIN) {
      b->minimum = static_cast<int32_t>(lParam);
    } else if (msg == HCM_SETMAX) {
      b->maximum = static_cast<int32_t>(lParam);
    }
    Refresh(s, dialog, d, *b);
    return 0;
  }
  return previous ? CallWindowProc(previous, control, msg, wParam, lParam) : DefWindowProc(control, msg, wParam, lParam);
}

// Binding the same control again replaces its binding; the control stays subclassed once.
void AddBinding(Host::State& s, HWND dialog, DialogData& d, Binding b) {
  auto old = std::find_if(d.bindings.begin(), d.bindings.end(), [&](const Binding& o) { return o.control == b.control; });
  if (old != d.bindings.end()) {
    b.previous = old->previous;
    d.bindings.erase(old);
  } else {
    b.previous = reinterpret_cast<WNDPROC>(SetWindowLong(b.control, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&BoundControlProc)));
  }
  Remember(d, b);
  d.bindings.push_back(b);
  g_controls[b.control] = dialog;
  Refresh(s, dialog, d, d.bindings.back());
}

// The control a binding service names, in a dialog set up with HostInitDialog; 0 (a failure
// reported for `service`) when there is none.
HWND ControlToBind(Host::State& s, int service, HWND dialog, int control, DialogData** data) {
  auto it = g_dialogs.find(dialog);
  if (it == g_dialogs.end()) {
    s.Fail(service, "the dialog was not set up with HostInitDialog");
    return 0;
  }
  HWND w = GetDlgItem(dialog, control);
  if (!w) s.Fail(service, "the dialog has no control " + std::to_string(control));
  *data = &it->second;
  return w;
}

}  // namespace

void StartDialogs(Host::State& s) {
  StartControlWindows(s);
  StartShapinfoServices(s);
  WNDCLASS wc{};
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = &FancyDialogProc;
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.lpszClassName = kFancyDialogClass;
  WNDCLASS existing{};
  if (!GetClassInfo(0, kFancyDialogClass, &existing)) RegisterClass(&wc);
}

void StopDialogs(Host::State& s) {
  StopControlWindows(s);
  g_dialogs.clear();
  g_controls.clear();
}

void BindDialogControls() {
  using S = Host::State;
  Bind<HostInitDialog>([](S& s, HostWinHandle dialog, intptr_t lParam) {
    if (!IsWindow(dialog)) {
      s.Fail(HostInitDialog.kNumber, "not a window: " + std::to_string(dialog));
      return;
    }
    DialogData& d = g_dialogs[dialog];
    d.lParam = lParam;
    if (reinterpret_cast<WNDPROC>(GetWindowLong(dialog, GWL_WNDPROC)) != &FancyDialogProc && !d.previous) {
      d.previous = reinterpret_cast<WNDPROC>(SetWindowLong(dialog, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassedDialogProc)));
    }
    // A dialog made of pages builds them now, before it binds their controls; others ignore it.
    SendMessage(dialog, HDM_BUILDPAGES, 0, 0);
  });
  Bind<HostBindDialogControl>([](S& s, HostWinHandle dialog, int16_t control, int16_t type, int16_t extra,
                                 int32_t minimum, int32_t maximum, void* variable) {
    DialogData* d = nullptr;
    HWND w = ControlToBind(s, HostBindDialogControl.kNumber, dialog, control, &d);
    if (!w) return;
    static const int16_t kTypes[] = {kBindButtonGroup, kBindPictureStatic, kBindCheckBox, kBindSeparator, kBindInteger,
                                     kBindLong, kBindFixed, kBindLength, kBindUnitLabel, kBindText,
                                     kBindChannel, kBindAngle, kBindPositionH, kBindPositionV,
                                     kBindNumberDisplay, kBindValueText, 4};
    if (std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes)) {
      s.Fail(HostBindDialogControl.kNumber, "binding type " + std::to_string(type) + " is not provided by the host");
      return;
    }
    Binding b;
    b.control = w;
    b.id = control;
    b.type = type;
    b.extra = extra;
    b.minimum = minimum;
    b.maximum = maximum;
    b.variable = VariableSize(b) ? variable : nullptr;
    if (VariableSize(b) && !variable) {
      s.Fail(HostBindDialogControl.kNumber, "no variable for control " + std::to_string(control));
      return;
    }
    if (type == kBindButtonGroup) {
      b.group = ButtonGroup(dialog, control);
      // A button of a group already bound to the same field (a picture of its own for each
      // button) is that group, so that both bindings show and store one index.
      for (const Binding& o : d->bindings) {
        if (o.type == kBindButtonGroup && o.variable == variable &&
            std::find(o.group.begin(), o.group.end(), control) != o.group.end()) {
          b.group = o.group;
        }
      }
    }
    if (type == kBindNumberDisplay || type == kBindValueText) b.shown = ControlText(w);
    if (type == kBindText) SendMessage(w, EM_LIMITTEXT, static_cast<WPARAM>(VariableSize(b) - 1), 0);
    AddBinding(s, dialog, *d, std::move(b));
  });
  Bind<HostBindPopupControl>([](S& s, HostWinHandle dialog, int16_t control, int16_t type, int16_t minimum,
                                int16_t maximum, int16_t firstString, int16_t count, void* variable) {
    DialogData* d = nullptr;
    HWND w = ControlToBind(s, HostBindPopupControl.kNumber, dialog, control, &d);
    if (!w) return;
    if (type != kBindPopupList && type != kBindNumberCombo) {
      s.Fail(HostBindPopupControl.kNumber, "pop-up type " + std::to_string(type) + " is not provided by the host");
      return;
    }
    // The entries are strings of the dialog's own module when it has them (a tool's list of
    // its own names), else the host's (the unit names every tool shares). First string 0: the
    // dialog fills the list itself.
    if (firstString > 0) {
      auto instance = static_cast<HINSTANCE>(GetWindowWord(dialog, GWW_HINSTANCE));
      for (int i = 0; i < count; ++i) {
        char text[256] = {};
        UINT id = static_cast<UINT>(firstString + i);
        if ((!instance || LoadString(instance, id, text, sizeof text) <= 0) &&
            (!s.hostInstance || LoadString(s.hostInstance, id, text, sizeof text) <= 0)) {
          s.Fail(HostBindPopupControl.kNumber, "no string " + std::to_string(id) + " for control " + std::to_string(control));
          return;
        }
        SendMessage(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      }
    }
    Binding b;
    b.control = w;
    b.id = control;
    b.type = type;
    b.minimum = minimum;
    b.maximum = maximum;
    b.variable = variable;
    AddBinding(s, dialog, *d, std::move(b));
  });
  // A bound number edit shown in another format of the same width (per cent and degrees).
  Bind<HostSetControlFormat>([](S& s, HostWinHandle dialog, int16_t control, int16_t type) {
    auto it = g_dialogs.find(dialog);
    Binding* b = nullptr;
    if (it != g_dialogs.end()) {
      for (Binding& o : it->second.bindings) {
        if (o.id == control) b = &o;
      }
    }
    if (!b || !IsNumberType(b->type) || !IsNumberType(type) || VariableSize(*b) != 4 ||
        (type != kBindChannel && type != kBindAngle && type != kBindFixed && type != kBindLength && type != kBindLong)) {
      s.Fail(HostSetControlFormat.kNumber, "control " + std::to_string(control) + " is not a 32-bit number edit, or format " +
                                               std::to_string(type) + " is not one");
      return;
    }
    b->type = type;
    Refresh(s, dialog, it->second, *b);
  });
  Bind<HostGetWindowData>([](S&, HostWinHandle window) -> void* {
    auto it = g_dialogs.find(window);
    return it == g_dialogs.end() ? nullptr : reinterpret_cast<void*>(it->second.lParam);
  });
}

}  // namespace hostapp
