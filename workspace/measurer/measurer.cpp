// The ruler settings ("RulM"): the command "Rulers..." with its dialog "Ruler Specifications",
// where the user sets each of the six rulers' units, drawing scale, minor divisions and (by
// dragging the marker over the lower preview) major division. The host draws the previews; every
// preview applies the ruler being edited to the host and then puts back every host value it
// touched, so until OK the drawing's rulers stay as they were.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "edit_helpers.h"
#include "host/dash.h"
#include "host/document.h"
#include "host/fourcc.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "host_value.h"
#include "menu_update.h"
#include "ruler_rules.h"
#include "windows.h"

using namespace measurer;
using dxws::Value;

// These three callbacks are declared here because InitDialog and OpenDialog, inside the unnamed
// namespace, take their addresses, while the definitions stand outside it at the end so that they
// can be exported.
DX_EXPORT BOOL RULERSPECSDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT LRESULT EDITSUBCLASSPROCA(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT LRESULT EDITSUBCLASSPROCB(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

constexpr uint32_t kSignature = FourCC("RulM");
constexpr int16_t kMenuKind = 0x0812;
constexpr int16_t kMenuPosition = 11;
constexpr int kDialog = 1;
constexpr int kRulers = 6;
// EditValue and ScaleChanged size their buffers as this limit plus two, so a full field and its
// terminating zero fit.
constexpr int kEditLimit = 20;
constexpr int kNameMax = 19;

enum : int {
  kRulerList = 201, kUnitsList = 202, kScaleX = 203, kScaleY = 204, kUnitName = 205, kMinorList = 206,
  kUpper = 209, kLower = 210, kUnitMark = 211,
};
// The strings of a list have consecutive numbers that FillList counts up from the first: units 7
// to 10, scale units 11 to 21, minor divisions 22 to 39, rulers 51 to 56. The marks are indexed by
// the units value itself, which starts at 1, so they are 41 to 44.
enum : UINT {
  kStrRulers = 60, kStrEquals = 61, kStrUnits = 7, kStrScaleUnits = 11, kStrMinor = 22, kStrMarks = 40, kStrNumbers = 51,
};
// Each count must match its run of strings. Raising kUnitCount to 5, for example, would make the
// units list load string 11, which is the first scale unit.
constexpr int kUnitCount = 4, kScaleUnitCount = 11, kMinorCount = 18;

// The host values the dialog touches, saved at opening and put back after every preview.
struct Saved {
  RulerRecord defs[kRulers];
  RulerRecord base[kRulerUnitCount];
  RulerRecord current;
  int16_t number;
  uint8_t name[40];
  Fixed major;
  int16_t v151, setting13, v58;
  uint8_t v140[16], v143[16];
  int16_t v150, v235, v236, v177;
};

// One static instance serves the dialog, its edit subclasses and the mouse handling, so only one
// dialog can be open at a time. The working record is the ruler being edited; defs[shown] lags
// behind it until RulerChosen or Ok stores it there.
struct State {
  HINSTANCE instance = 0;
  HWND dialog = 0, mainWindow = 0, drawWindow = 0;
  Saved saved{};
  RulerRecord working{};
  RulerRecord defs[kRulers]{};  // the dialog's copy, names zero-terminated
  int16_t shown = 0;
  int originX = 0, rightX = 0, baselineY = 0;
  RECT zone{};
  int markerX = 0;
  // While ready is false the scale fields' notifications are ignored. Captured is set by any press
  // in the dialog, dragging only by a press on the marker.
  bool ready = false, captured = false, dragging = false;
  Fixed dragMajor = 0, dragUnit = 0;
  int16_t openingSetting13 = 0;
  Fixed ratioLimit = 0;
  WNDPROC oldA = nullptr, oldB = nullptr;
};
State g;

void Get(int32_t selector, void* p) { HostGetSetValue(selector, p, kValueGet); }
void Set(int32_t selector, const void* p) { HostGetSetValue(selector, const_cast<void*>(p), kValueSet); }

// SaveValues and RestoreValues must name the same selectors. A value that a preview changes but
// that is absent from either one would stay changed in the drawing after Cancel.
void SaveValues(Saved* s) {
  Get(HV_275, s->defs);
  Get(HV_276, s->base);
  Get(HV_76, &s->current);
  Get(HV_107, &s->number);
  Get(HV_105, s->name);
  Get(HV_RULER_149, &s->major);
  Get(HV_151, &s->v151);
  Get(HV_SETTING_13, &s->setting13);
  Get(HV_58, &s->v58);
  Get(HV_140, s->v140);
  Get(HV_143, s->v143);
  Get(HV_150, &s->v150);
  Get(HV_235, &s->v235);
  Get(HV_236, &s->v236);
  Get(HV_177, &s->v177);
}

void RestoreValues(const Saved& s) {
  Set(HV_275, s.defs);
  Set(HV_276, s.base);
  Set(HV_76, &s.current);
  Set(HV_107, &s.number);
  Set(HV_105, s.name);
  Set(HV_RULER_149, &s.major);
  Set(HV_151, &s.v151);
  Set(HV_SETTING_13, &s.setting13);
  Set(HV_58, &s.v58);
  Set(HV_140, s.v140);
  Set(HV_143, s.v143);
  Set(HV_150, &s.v150);
  Set(HV_235, &s.v235);
  Set(HV_236, &s.v236);
  Set(HV_177, &s.v177);
}

HWND Item(int id) { return GetDlgItem(g.dialog, id); }

// A record's counted name zero-terminated in place; a length byte past the field counts as 19.
void NameToC(RulerRecord* r) {
  const size_t n = std::min<size_t>(r->name[0], kNameMax);
  std::memmove(r->name, r->name + 1, n);
  std::memset(r->name + n, 0, sizeof r->name - n);
}

// The reverse of NameToC, needed before a record goes back to the host. The text is copied out
// first because source and destination are the same field, and the last byte of the copy stays
// zero so that it is terminated even if the field is full.
void NameToCounted(RulerRecord* r) {
  char text[sizeof r->name] = {};
  std::memcpy(text, r->name, sizeof text - 1);
  std::memset(r->name, 0, sizeof r->name);
  HostCToPString(text, r->name);
}

std::string String(UINT id) {
  char text[64] = {};
  LoadString(g.instance, id, text, sizeof text);
  return text;
}

void FillList(int id, UINT first, int count) {
  SendDlgItemMessage(g.dialog, id, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i) {
    const std::string s = String(first + static_cast<UINT>(i));
    SendDlgItemMessage(g.dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  }
  SendDlgItemMessage(g.dialog, id, CB_SETCURSEL, 0, 0);
}

int16_t Clamp(int16_t v, int16_t lo, int16_t hi) { return v < lo ? lo : v > hi ? hi : v; }

void ShowUnitMark() {
  // The units value comes from a host record and becomes a string number here, so it is forced
  // into 1 to 4 first. Units 3 loads string 43, followed by the equals text.
  const int16_t units = Clamp(g.working.units, 1, kUnitCount);
  SetDlgItemText(g.dialog, kUnitMark, (String(kStrMarks + static_cast<UINT>(units)) + String(kStrEquals)).c_str());
}

void ShowFixed(int id, Fixed v) {
  char text[32] = {};
  HostFixedToText340(v, text);
  SetDlgItemText(g.dialog, id, text);
}

// The controls from the working record.
void ShowWorking() {
  char minor[16];
  std::snprintf(minor, sizeof minor, "%d", g.working.minorDivisions);
  // CB_FINDSTRING compares beginnings, and -1 starts the search at the top, so the first item that
  // begins with these digits is selected. Without a match the first item is selected, but the
  // record keeps its own number.
  const LRESULT at = SendDlgItemMessage(g.dialog, kMinorList, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(minor));
  SendDlgItemMessage(g.dialog, kMinorList, CB_SETCURSEL, static_cast<WPARAM>(at < 0 ? 0 : at), 0);
  SendDlgItemMessage(g.dialog, kUnitsList, CB_SETCURSEL, static_cast<WPARAM>(Clamp(g.working.units, 1, kUnitCount) - 1), 0);
  SendDlgItemMessage(g.dialog, kRulerList, CB_SETCURSEL, static_cast<WPARAM>(g.shown), 0);
  SetDlgItemText(g.dialog, kUnitName, reinterpret_cast<const char*>(g.working.name));
  ShowFixed(kScaleX, g.working.scaleInches);
  ShowFixed(kScaleY, g.working.scaleUnits);
  ShowUnitMark();
}

// At most 19 characters are taken from the field. The whole name is cleared first so that nothing
// of a longer earlier name remains behind a shorter one.
void ReadUnitName(RulerRecord* r) {
  char text[kNameMax + 1] = {};
  GetDlgItemText(g.dialog, kUnitName, text, sizeof text);
  std::memset(r->name, 0, sizeof r->name);
  std::memcpy(r->name, text, std::strlen(text));
}

RECT ClientRectIn(int id) {
  RECT r{};
  GetWindowRect(Item(id), &r);
  dxtext::RectScreenToClient(g.dialog, &r);
  return r;
}

// ---- the previews

void Repaint() { InvalidateRect(g.dialog, nullptr, TRUE); }

// Draws whatever ruler is currently applied in the host, so the caller has to apply the wanted
// record first. With a null DC the control's own is fetched and released here.
void DrawPreview(int id, HDC given) {
  HWND control = Item(id);
  if (!control) return;
  HDC dc = given ? given : GetDC(control);
  RECT c{};
  GetClientRect(control, &c);
  Rectangle(dc, c.left + 12, c.top - 3, c.right + 1, c.bottom);
  HostBeginDrawInDC(static_cast<HostWinHandle>(dc), 1, 1);
  // HV_151 is lowered by 19 only while the host draws and is put back at the end, so repeated
  // previews don't add up.
  const int16_t v151 = Value<int16_t>(HV_151);
  const int16_t lowered = static_cast<int16_t>(v151 - 19);
  Set(HV_151, &lowered);
  // The host's ruler has its zero 17 logical pixels right of the rectangle it is given: the
  // window origin puts that zero at the preview's origin (left + 16), and the clip keeps the
  // ruler to left + 16 ... right - 2.
  constexpr int kZeroX = 17;
  // The frame was drawn before the origin moves and so stays in place. With c.left = 0 the
  // rectangle given to the host starts at 16, its zero falls at logical 33, and the origin of 17
  // brings that to pixel 16. The clip gets the same 17 added because it too is in logical units.
  // RestoreDC undoes both.
  const int saved = SaveDC(dc);
  SetWindowOrg(dc, kZeroX, 0);
  IntersectClipRect(dc, c.left + 16 + kZeroX, c.top, c.right - 2 + kZeroX, c.bottom);
  RECT ruler{static_cast<int16_t>(c.left + 16), c.top, static_cast<int16_t>(c.right - 2 + kZeroX), c.bottom};
  HostDrawRuler(&ruler, 0x2FFF);
  RestoreDC(dc, saved);
  HostEndDrawInDC(1);
  if (!given) ReleaseDC(control, dc);
  Set(HV_151, &v151);
}

void DrawMarker(bool dragged) {
  HDC dc = GetDC(g.dialog);
  HBRUSH window = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  HPEN windowPen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOW));
  HGDIOBJ oldBrush = SelectObject(dc, window);
  HGDIOBJ oldPen = SelectObject(dc, windowPen);
  // Filling the whole strip in the window colour wipes the marker at its former position, so a
  // move needs no separate erasing.
  Rectangle(dc, g.zone.left, g.zone.top, g.zone.right, g.zone.bottom);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(dragged ? LTGRAY_BRUSH : BLACK_BRUSH));
  const int x = g.markerX, t = g.zone.top, h = g.zone.bottom - g.zone.top;
  auto pt = [](int px, int py) { return POINT{static_cast<int16_t>(px), static_cast<int16_t>(py)}; };
  // The outline is an arrow pointing both up and down over the full height of the strip, 5 pixels
  // to each side of markerX. Press tests for a hit with the same 5 pixels.
  const POINT p[11] = {pt(x - 5, t + 5), pt(x, t),         pt(x + 5, t + 5),     pt(x + 2, t + 5),
                       pt(x + 2, t + h - 5), pt(x + 5, t + h - 5), pt(x, t + h), pt(x - 5, t + h - 5),
                       pt(x - 2, t + h - 5), pt(x - 2, t + 5), pt(x - 5, t + 5)};
  Polygon(dc, p, 11);
  // The old objects are selected back before the created brush and pen are deleted, since GDI
  // objects must not be deleted while selected. The stock ones need no deleting.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(window);
  DeleteObject(windowPen);
  ReleaseDC(g.dialog, dc);
}

// The result is the host's HV_RULER_149 after the working record is applied. Converted to a short,
// it is the marker's distance in pixels from originX.
Fixed ApplyWorking() {
  HostApplyRuler(&g.working, 1);
  return Value<Fixed>(HV_RULER_149);
}

// Halves the major division until the lower preview shows it whole; never below 1.
void FitMajor() {
  RECT c{};
  GetClientRect(Item(kLower), &c);
  const uint8_t* doc = reinterpret_cast<const uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  while (doc && c.left + HostFixedToShort(DocGet<Fixed>(doc, doc::kRulerPixelLength)) > c.right &&
         DocGet<int16_t>(doc, doc::kRulerWord88) > 1 && g.working.majorDivision > kFixedOne) {
    g.working.majorDivision /= 2;
    HostApplyRuler(&g.working, 1);
  }
  if (g.working.majorDivision < kFixedOne) g.working.majorDivision = kFixedOne;
}

void Paint() {
  PAINTSTRUCT ps{};
  // The pair validates the dialog, without which WM_PAINT would keep coming. The drawing itself
  // uses separate DCs obtained afterwards, so it isn't limited to the invalid region.
  BeginPaint(g.dialog, &ps);
  EndPaint(g.dialog, &ps);
  // The upper preview shows the base record of the chosen units, the lower one the working record.
  // Since the host holds one applied ruler at a time, each must be applied directly before its own
  // preview. The base is a copy, which keeps the saved record intact for RestoreValues.
  RulerRecord base = g.saved.base[Clamp(g.working.units, 1, kUnitCount) - 1];
  HostApplyRuler(&base, 0);
  Value<Fixed>(HV_RULER_149);
  DrawPreview(kUpper, 0);
  ApplyWorking();
  FitMajor();
  ApplyWorking();
  // The marker position is taken only after FitMajor, so it matches the division the lower preview
  // is about to show.
  g.markerX = g.originX + HostFixedToShort(ApplyWorking());
  DrawMarker(false);
  DrawPreview(kLower, 0);
  RestoreValues(g.saved);
}

// ---- the dialog

void InitDialog(HWND dialog) {
  g.dialog = dialog;
  g.ready = false;
  if (HostGetWindowsVersion() >= 0x030A) {
    HostCenterDialog(static_cast<HostWinHandle>(dialog), static_cast<HostWinHandle>(GetDesktopWindow()));
  } else {
    RECT r{};
    GetWindowRect(dialog, &r);
    MoveWindow(dialog, r.left, GetSystemMetrics(SM_CYSCREEN) / 10, r.right - r.left, r.bottom - r.top, FALSE);
  }
  FillList(kRulerList, kStrNumbers, kRulers);
  FillList(kUnitsList, kStrUnits, kUnitCount);
  FillList(kUnitName, kStrScaleUnits, kScaleUnitCount);
  FillList(kMinorList, kStrMinor, kMinorCount);
  SendDlgItemMessage(dialog, kScaleX, EM_LIMITTEXT, kEditLimit, 0);
  SendDlgItemMessage(dialog, kScaleY, EM_LIMITTEXT, kEditLimit, 0);
  // SetWindowLong returns the procedure it replaces. Each field has its own subclass procedure and
  // its own slot, so the two previous procedures are never mixed up.
  g.oldA = reinterpret_cast<WNDPROC>(SetWindowLong(Item(kScaleX), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&EDITSUBCLASSPROCA)));
  g.oldB = reinterpret_cast<WNDPROC>(SetWindowLong(Item(kScaleY), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&EDITSUBCLASSPROCB)));
  const RECT upper = ClientRectIn(kUpper), lower = ClientRectIn(kLower);
  // These offsets are those DrawPreview uses for the ruler's zero and right clip edge, here in
  // dialog coordinates. They have to change together, or the marker no longer stands under the
  // division it sets.
  g.originX = upper.left + 16;
  g.rightX = upper.right - 2;
  g.baselineY = upper.bottom;
  g.zone = RECT{static_cast<int16_t>(upper.left + 12), upper.bottom, static_cast<int16_t>(upper.right + 7),
                static_cast<int16_t>(lower.top - 3)};
  g.shown = Clamp(Value<int16_t>(HV_107), 0, kRulers - 1);
  std::memcpy(g.defs, g.saved.defs, sizeof g.defs);
  for (RulerRecord& r : g.defs) NameToC(&r);
  g.working = g.saved.current;
  HostRulerOp427(&g.working, 0);
  HostApplyRuler(&g.working, 0);
  Value<Fixed>(HV_RULER_149);
  // This value is kept apart from the saved set because Finish writes it back after both OK and
  // Cancel. The 1 set next lasts through the first Paint, whose RestoreValues replaces it.
  g.openingSetting13 = Value<int16_t>(HV_SETTING_13);
  const int16_t one = 1;
  Set(HV_SETTING_13, &one);
  // The record's name is the unit name the drawing shows (HV_105), zero-terminated here.
  std::memset(g.working.name, 0, sizeof g.working.name);
  std::memcpy(g.working.name, g.saved.name + 1, std::min<int>(g.saved.name[0], kNameMax));
  ShowWorking();
  SendDlgItemMessage(dialog, kScaleY, EM_SETSEL, 0, 0x7FFF);
  SetFocus(Item(kScaleY));
  g.ratioLimit = HostLongToFixed(kMaxUnitsPerInch);
  // Only now may the scale fields' notifications act. Filling the controls above has already
  // raised some, and they would have been handled with half the dialog set up.
  g.ready = true;
}

// Empty text and text the host can't convert both give 0, which the callers treat as no usable
// scale.
Fixed EditValue(int id) {
  char text[kEditLimit + 2] = {};
  GetDlgItemText(g.dialog, id, text, sizeof text);
  Fixed v = 0;
  if (!text[0] || HostTextToNumber(text, &v) != 0) v = 0;
  return v;
}

void ScaleChanged(int id) {
  const int other = id == kScaleX ? kScaleY : kScaleX;
  char text[kEditLimit + 2] = {};
  GetDlgItemText(g.dialog, id, text, sizeof text);
  if (!dxtext::HasAtMostOneDot(text)) {
    MessageBeep(0);
    // The last character is dropped, so "1.2." becomes "1.2" again, and the caret is put at the
    // end for further typing.
    text[std::strlen(text) - 1] = 0;
    SetDlgItemText(g.dialog, id, text);
    SendDlgItemMessage(g.dialog, id, EM_SETSEL, 0x7FFF, 0x7FFF);
    return;
  }
  // A scale needs both numbers. While the other field is zero or empty, the change isn't taken
  // into the record and the focus goes there.
  if (EditValue(other) == 0) {
    MessageBeep(0);
    SetFocus(Item(other));
    return;
  }
  Fixed x = EditValue(kScaleX), y = EditValue(kScaleY);
  if (x <= 0 || y <= 0) return;
  // When MendScale reports a change, only the field being edited is rewritten. Nothing is stored
  // on this path, but setting the text raises EN_CHANGE again, and that nested pass can store the
  // mended value.
  if (MendScale(id == kScaleX, &x, &y)) {
    MessageBeep(0);
    ShowFixed(id, id == kScaleX ? x : y);
    SendDlgItemMessage(g.dialog, id, EM_SETSEL, 0, 0x7FFF);
    return;
  }
  if (id == kScaleX) g.working.scaleInches = x;
  else g.working.scaleUnits = y;
  Repaint();
}

void RulerChosen() {
  const LRESULT sel = SendDlgItemMessage(g.dialog, kRulerList, CB_GETCURSEL, 0, 0);
  if (sel < 0 || sel >= kRulers) return;
  // The name is read from its field here because typing in it doesn't update the working record.
  // The old ruler must be stored under the old g.shown before the new one is loaded, or its edits
  // would be lost.
  ReadUnitName(&g.working);
  g.defs[g.shown] = g.working;
  g.working = g.defs[sel];
  g.shown = static_cast<int16_t>(sel);
  ShowWorking();
  // The 100 is in force for the coming Paint, which puts the saved value back when it ends.
  const int16_t hundred = 100;
  Set(HV_SETTING_13, &hundred);
  Repaint();
}

// The common end of OK and Cancel. It applies whatever record HV_76 holds, so Ok must have written
// the new ruler, or Cancel restored the old one, before calling it.
void Finish() {
  const int16_t setting13 = g.openingSetting13;
  Set(HV_SETTING_13, &setting13);
  RulerRecord r = Value<RulerRecord>(HV_76);
  Set(HV_76, &r);
  HostApplyRuler(&r, 1);
  // HostApplyRuler gets the record by pointer, so it is written once more in the state the call
  // left it.
  Set(HV_76, &r);
  Value<Fixed>(HV_RULER_149);
  HostCall57();
  uint8_t spacing[16] = {}, inForce[16] = {};
  Get(HV_143, spacing);
  Get(HV_140, inForce);
  long double v = 0;
  // The first ten bytes are read as an 80-bit extended number, which relies on long double having
  // that format. A nonzero HV_140 is replaced by HV_143: 2 and 3 give 3, while 0 stays 0.
  std::memcpy(&v, inForce, 10);
  if (v != 0) Set(HV_140, spacing);
}

void Ok() {
  ReadUnitName(&g.working);
  Set(HV_107, &g.shown);
  // The dialog's copy of all six goes back too, with the ruler shown in its place, so that what
  // was set for the other rulers in this dialog stays.
  g.defs[g.shown] = g.working;
  // The names are converted in a local copy, so the dialog's own records remain zero-terminated.
  RulerRecord defs[kRulers];
  std::memcpy(defs, g.defs, sizeof defs);
  for (RulerRecord& r : defs) NameToCounted(&r);
  Set(HV_275, defs);
  RulerRecord current = g.working;
  NameToCounted(&current);
  Set(HV_76, &current);
  uint8_t name[40] = {};
  HostCToPString(reinterpret_cast<const char*>(g.working.name), name);
  Set(HV_105, name);
  const int16_t changes = static_cast<int16_t>(Value<int16_t>(HV_58) + 2);
  Set(HV_58, &changes);
  Finish();
  HostInvalidateRect(static_cast<HostWinHandle>(g.drawWindow), nullptr, 0);
  HostSendCommand26(TM_CARET_MOVED, 1, static_cast<int16_t>(0x8000), 0, 0, 0, 0);
  EndDialog(g.dialog, 1);
  // The drawing window's rulers, where the window has them: across (8) and down (7).
  if (HWND across = GetDlgItem(g.drawWindow, 8)) HostInvalidateRect(static_cast<HostWinHandle>(across), nullptr, 1);
  if (HWND down = GetDlgItem(g.drawWindow, 7)) HostInvalidateRect(static_cast<HostWinHandle>(down), nullptr, 0);
}

// RestoreValues comes first so that Finish reads back and applies the ruler that was in force at
// opening.
void Cancel() {
  RestoreValues(g.saved);
  Finish();
  EndDialog(g.dialog, 1);
}

void Command(int id, int code) {
  switch (id) {
    case IDOK: Ok(); return;
    case IDCANCEL: Cancel(); return;
    case kRulerList:
      if (code == CBN_SELCHANGE) RulerChosen();
      return;
    case kUnitsList:
      if (code == CBN_SELCHANGE) {
        // List positions 0 to 3 stand for units 1 to 4. With no selection CB_GETCURSEL gives -1,
        // which becomes 0 and is refused below.
        const int16_t units = static_cast<int16_t>(SendDlgItemMessage(g.dialog, kUnitsList, CB_GETCURSEL, 0, 0) + 1);
        if (units != g.working.units && units >= 1 && units <= kUnitCount) {
          g.working.units = units;
          HostRulerOp427(&g.working, 0);
          ShowUnitMark();
          Repaint();
        }
      }
      return;
    case kUnitName:
      if (code == CBN_SELCHANGE) {
        // At CBN_SELCHANGE the text part of a combo box may still show the former choice, so the
        // new name is fetched from the list item and cut to 19 characters.
        const LRESULT sel = SendDlgItemMessage(g.dialog, kUnitName, CB_GETCURSEL, 0, 0);
        char text[64] = {};
        if (sel >= 0) SendDlgItemMessage(g.dialog, kUnitName, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
        text[kNameMax] = 0;
        std::memset(g.working.name, 0, sizeof g.working.name);
        std::memcpy(g.working.name, text, std::strlen(text));
      }
      return;
    case kMinorList: {
      char text[16] = {};
      const LRESULT sel = SendDlgItemMessage(g.dialog, kMinorList, CB_GETCURSEL, 0, 0);
      if (sel >= 0) SendDlgItemMessage(g.dialog, kMinorList, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
      const int16_t minor = static_cast<int16_t>(std::atoi(text));
      // No selection leaves the text empty, atoi gives 0 and the record is untouched. The two
      // levels are derived from the minor division count and must be set along with it.
      if (minor > 0 && minor != g.working.minorDivisions) {
        g.working.minorDivisions = minor;
        const Levels l = LevelsOf(minor);
        g.working.levelA = l.a;
        g.working.levelB = l.b;
      }
      if (code == CBN_SELCHANGE) Repaint();
      return;
    }
    case kScaleX:
    case kScaleY:
      if (!g.ready) return;
      // A field left empty is filled with the host's text for zero, which then sends the user back
      // to it when the other scale field gets the focus.
      if (code == EN_KILLFOCUS) {
        if (GetWindowTextLength(Item(id)) == 0) ShowFixed(id, 0);
      } else if (code == EN_SETFOCUS) {
        const int other = id == kScaleX ? kScaleY : kScaleX;
        if (EditValue(other) == 0) {
          MessageBeep(0);
          SetFocus(Item(other));
          SendDlgItemMessage(g.dialog, other, EM_SETSEL, 0, 0x7FFF);
        }
      } else if (code == EN_CHANGE) {
        ScaleChanged(id);
      } else if (code == EN_UPDATE) {
        Repaint();
      }
      return;
    default:
      return;
  }
}

// ---- the marker

POINT PointOf(LPARAM lParam) { return POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))}; }

void Press(LPARAM lParam) {
  SetCapture(g.dialog);
  g.captured = true;
  const POINT p = PointOf(lParam);
  if (p.x >= g.markerX - 5 && p.x <= g.markerX + 5 && p.y >= g.zone.top && p.y <= g.zone.bottom) {
    g.dragging = true;
    DrawMarker(true);
    g.dragMajor = g.working.majorDivision;
    // The unit length is fixed at the press, so every Move of one drag measures with the same
    // scale even though each applies the record anew.
    g.dragUnit = g.working.unitLength;
  }
}

void Move(LPARAM lParam) {
  if (!g.dragging) return;
  const POINT p = PointOf(lParam);
  // The pointer is held between the ruler's zero and right edge, then made relative to the zero.
  // With originX 40 and rightX 240, a pointer at 300 gives 200.
  const int x = (p.x < g.originX ? g.originX : p.x > g.rightX ? g.rightX : p.x) - g.originX;
  const Fixed major = MajorFromMarker(static_cast<int16_t>(x), g.dragUnit, g.working.majorDivision);
  // Mouse moves that give the same division end here, which avoids needless redrawing and flicker.
  if (major == g.working.majorDivision) return;
  g.working.majorDivision = major;
  const int markerX = g.originX + HostFixedToShort(ApplyWorking());
  if (markerX > g.rightX) return;
  g.markerX = markerX;
  DrawPreview(kLower, 0);
  DrawMarker(true);
}

// Capture is released for every press, also one that missed the marker. After a drag the marker is
// redrawn in black.
void Release() {
  if (g.captured) ReleaseCapture();
  g.captured = false;
  if (g.dragging) DrawMarker(false);
  g.dragging = false;
}

void OpenDialog() {
  // The values must be saved before DialogBox, since InitDialog already builds on them and changes
  // the host. DialogBox returns only after Ok or Cancel has ended the dialog.
  SaveValues(&g.saved);
  g.mainWindow = Value<HWND>(HV_MAIN_WINDOW);
  g.drawWindow = Value<HWND>(HV_DRAW_WINDOW);
  DialogBox(g.instance, MAKEINTRESOURCE(kDialog), g.mainWindow, reinterpret_cast<DLGPROC>(RULERSPECSDLGPROC));
  g.dialog = 0;
  g.ready = false;
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  // The module handle is needed later to load the strings and the dialog template.
  g.instance = instance;
  return 1;
}

DX_EXPORT LRESULT EDITSUBCLASSPROCA(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  return dxtext::FilterNumericKey(g.oldA, edit, msg, wParam, lParam);
}

DX_EXPORT LRESULT EDITSUBCLASSPROCB(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  return dxtext::FilterNumericKey(g.oldB, edit, msg, wParam, lParam);
}

DX_EXPORT BOOL RULERSPECSDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      InitDialog(dialog);
      return TRUE;
    case WM_PAINT:
      Paint();
      return FALSE;
    case WM_COMMAND:
      // This is the 16-bit Windows layout of WM_COMMAND: the control's number is in wParam and the
      // notification code in the high word of lParam.
      Command(LOWORD(wParam), HIWORD(lParam));
      return TRUE;
    case WM_LBUTTONDOWN:
      Press(lParam);
      return TRUE;
    case WM_MOUSEMOVE:
      Move(lParam);
      return TRUE;
    case WM_LBUTTONUP:
      Release();
      return TRUE;
    default:
      return FALSE;
  }
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  // The dispatch has to be set before anything else here, as the host calls below go through it.
  dx::host::SetHostDispatch(pb->hostDispatch);
  HostGetValueLong(HV_DOCUMENT);
  switch (msg) {
    case TM_INIT:
      HostInsertMenuItem(String(kStrRulers).c_str(), kMenuKind, kSignature, kMenuPosition, nullptr);
      return;
    case TM_OPEN_MANAGER:
    case TM_MENU_COMMAND:
      OpenDialog();
      return;
    case TM_MENU_UPDATE:
      *result = dxws::UpdateToolMenuItem(pb);
      return;
    default:
      return;
  }
}
