// The colour manager tool ("clrM"): the Color Info dialog on one colour (message 44) and the Find
// Color dialog (message 141, and the Find button of Color Info).
//
// Color Info edits the caller's ColorRecord in place: four channel sliders and edits in any of
// the five colour systems, the sample box showing the colour, the nearest colour the device
// shows and the colour as it came in. OK keeps the edits and adds a named colour to the
// document's set when no equal colour is there yet; Cancel puts the record back byte for byte.
#include <algorithm>
#include <cstring>

#include "color_controls.h"
#include "color_dialog.h"
#include "color_model.h"
#include "tool_common.h"
#include "host/dialogbind.h"
#include "host/document.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "windows.h"

using namespace huebook;

DX_EXPORT BOOL COLORINFODLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT BOOL FINDCOLORDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

constexpr int kColorInfoDialog = 100;
constexpr int kFindDialog = 101;
constexpr int kFindEdit = 101;
constexpr int kNameChars = 20;
constexpr UINT kSystemStrings = 1000;
constexpr UINT kLabelRgb = 1005, kLabelCmy = 1008, kLabelHsl = 1012;
constexpr UINT kUnitPercent = 1015, kUnitDegree = 1016;
constexpr UINT kColorsTitle = 1030;
constexpr DWORD kRepaintInterval = 400;

HINSTANCE g_instance = 0;
void* g_document = nullptr;
uint8_t g_findText[kNameChars + 2] = {};  // the module's Find text, kept between uses

// Color Info's spin repeat: the time of the last repaint of the other sliders.
bool g_spinRepeat = false;
DWORD g_spinRepaint = 0;


// Color Info belongs to the window that owns tool dialogs (wherever it was asked for from: a
// palette at the screen's edge would put it off the screen); Find to the active window, Color
// Info when it asks.
HWND DialogOwner() { return static_cast<HWND>(HostValue<int16_t>(HV_DIALOG_OWNER)); }
HWND ActiveOwner() {
  HWND active = GetActiveWindow();
  return active ? active : DialogOwner();
}


fills::ColorSystem SystemOf(const ColorDialogHead& h) { return static_cast<fills::ColorSystem>(h.system); }

// ---- loading and storing the one colour

void LoadChannels(ColorInfoRecord& r, bool chooseSystem) {
  ColorDialogHead& h = r.head;
  if (chooseSystem) h.system = static_cast<int16_t>(fills::SystemForRecord(r.colour->flags, SystemOf(h)));
  fills::Channels c = fills::LoadChannels(*r.colour, SystemOf(h));
  std::copy(c.c, c.c + 4, h.channel);
  h.spot = fills::IsSpot(*r.colour) ? 1 : 0;
  std::memset(h.name, 0, sizeof h.name);
  int n = std::min<int>(r.colour->nameLength, kNameChars);
  h.name[0] = static_cast<char>(n);
  std::memcpy(h.name + 1, r.colour->name, static_cast<size_t>(n));
}

void StoreChannels(ColorInfoRecord& r) {
  ColorDialogHead& h = r.head;
  fills::Channels c;
  std::copy(h.channel, h.channel + 4, c.c);
  fills::StoreChannels(*r.colour, SystemOf(h), c, fills::StoreContext::kColorInfo, h.spot != 0);
  size_t n = strnlen(h.name + 1, kNameChars);
  h.name[0] = static_cast<char>(n);
  fills::SetColorName(*r.colour, std::string_view(h.name + 1, n));
}

// ---- the controls that follow the system


// One colour: ranges 0..65535; the labels, the fourth row, the enabled controls and the first
// channel's format follow the system.
void SetUpSystemControls(HWND dialog, ColorDialogHead& h) {
  if (h.shownSystem & kShownSeveral) {
    for (int k = 0; k < 4; ++k) {
      SetEditRange(dialog, EditId(k), 0, 65535);
      h.sliderMin[k] = 0;
      h.sliderMax[k] = 65535;
    }
  }
  ShowSystemControls(dialog, SystemOf(h));
  h.shownSystem = h.system;
}

void ShowAllValues(HWND dialog) {
  for (int k = 0; k < 4; ++k) ShowBound(dialog, EditId(k));
  ShowBound(dialog, kSystemPopup);
  ShowBound(dialog, kSpotBox);
  ShowBound(dialog, kNameEdit);
}

// The colour changed as a whole (Find, restore): channels, controls and pictures again.
void Reload(HWND dialog, ColorInfoRecord& r) {
  LoadChannels(r, true);
  SetUpSystemControls(dialog, r.head);
  ShowAllValues(dialog);
  RepaintSampleAndSliders(dialog);
}

// ---- Find Color

BOOL FindDialogStart(HWND dialog, FindRequest* request) {
  HostInitDialog(dialog, reinterpret_cast<intptr_t>(request));
  uint8_t* text = request->text;
  // The edit takes at most 20 characters: a longer text is cut there, so the zero that ends it
  // stays within what the edit may write.
  if (text[0] > kNameChars) text[0] = kNameChars;
  text[1 + text[0]] = 0;
  HostBindDialogControl(dialog, kFindEdit, kBindText, 0, 0, kNameChars, text + 1);
  SendDlgItemMessage(dialog, kFindEdit, EM_SETSEL, 0, MAKELPARAM(0, -1));
  SetFocus(GetDlgItem(dialog, kFindEdit));
  return FALSE;
}


// ---- Color Info

BOOL ColorInfoStart(HWND dialog, ColorInfoRecord* r) {
  HostInitDialog(dialog, reinterpret_cast<intptr_t>(r));
  ColorDialogHead& h = r->head;
  h.shownSystem = kShownStart;
  LoadChannels(*r, true);
  HostBindDialogControl(dialog, kNameEdit, kBindText, 0, 0, kNameChars, h.name + 1);
  HostBindDialogControl(dialog, kSpotBox, kBindCheckBox, 0, 0, 1, &h.spot);
  HostBindPopupControl(dialog, kSystemPopup, kBindPopupList, 1, 5, static_cast<int16_t>(kSystemStrings), 5, &h.system);
  for (int k = 0; k < 4; ++k) {
    int edit = EditId(k);
    HostBindDialogControl(dialog, static_cast<int16_t>(edit), kBindChannel, 0, 0, 65535, &h.channel[k]);
    HostBindDialogControl(dialog, static_cast<int16_t>(edit + 1), kBindUnitLabel, static_cast<int16_t>(edit), 0, 0, nullptr);
    HostSubclassControl(dialog, static_cast<int16_t>(SliderId(k)), reinterpret_cast<PaletteProc>(&COLORSLIDERPROC));
    GrowByAPixel(dialog, SliderId(k));
  }
  HostSubclassControl(dialog, kSampleBox, reinterpret_cast<PaletteProc>(&EXAMPLEBOXPROC));
  SetUpSystemControls(dialog, h);
  ShowAllValues(dialog);
  return TRUE;
}

void ColorInfoCommand(HWND dialog, ColorInfoRecord& r, int id, uint16_t code) {
  ColorDialogHead& h = r.head;
  switch (id) {
    case IDOK: {
      StoreChannels(r);
      ColorSet* set = HostGetColorSet();
      // A colour already in the set (the same channels) is not added again.
      if (set && static_cast<uint8_t>(h.name[0]) >= 2 && HostColorSetInfo(r.colour, set, 1) < 0) {
        HostAppendColor(r.colour, set, -1, 1);
        HostColorSetChanged();
        HostColorsChanged();
        std::string title = LoadText(kColorsTitle);
        if (HostWinHandle colors = HostFindPaletteWindow(reinterpret_cast<intptr_t>(title.c_str()))) HostPaletteRefresh(colors);
      }
      EndDialog(dialog, 1);
      return;
    }
    case IDCANCEL:
      *r.colour = r.backupCopy;
      EndDialog(dialog, 0);
      return;
    case kFindButton: {
      ColorSet* set = HostGetColorSet();
      int found = set ? RunFind(set, &r.setIndex, nullptr) : 0;
      // What the Find dialog covered is painted first, so the controls drawn next stay on top.
      UpdateWindow(dialog);
      if (found != 1) return;
      HostGetColorSetEntry(set, r.setIndex, r.colour, 1);
      Reload(dialog, r);
      return;
    }
    case kNameEdit:
      if (code == EN_KILLFOCUS) StoreChannels(r);
      return;
    case kSpotBox:
      if (code == HCN_CHANGED) StoreChannels(r);
      return;
    case kSystemPopup:
      if (code != HCN_CHANGED || h.system == h.shownSystem) return;
      // The colour becomes a colour of the new system: loaded in it, stored back.
      LoadChannels(r, false);
      StoreChannels(r);
      SetUpSystemControls(dialog, h);
      ShowAllValues(dialog);
      RepaintSampleAndSliders(dialog);
      return;
    case kSampleBox:
      if (code == kCodeSnap) {
        HWND box = GetDlgItem(dialog, kSampleBox);
        HDC dc = GetDC(box);
        fills::SnapToDisplayable(*r.colour, dc);
        ReleaseDC(box, dc);
        LoadChannels(r, false);
        ShowAllValues(dialog);
        RepaintSampleAndSliders(dialog);
      } else if (code == kCodeRestore) {
        *r.colour = r.backupCopy;
        Reload(dialog, r);
      } else if (code == kCodeCommit) {
        r.backupCopy = *r.colour;
        Repaint(dialog, kSampleBox);
      }
      return;
    default:
      break;
  }
  if (int k = SliderChannel(id); k >= 0 && code == kCodeSlider) {
    StoreChannels(r);
    ShowBound(dialog, EditId(k));
    SendDlgItemMessage(dialog, EditId(k), EM_SETSEL, 0, MAKELPARAM(0, -1));
    Repaint(dialog, id);
    Repaint(dialog, kSampleBox);
    return;
  }
  for (int k = 0; k < 4; ++k) {
    if (id != EditId(k) || code != HCN_CHANGED) continue;
    StoreChannels(r);
    if (!g_spinRepeat) {
      RepaintSampleAndSliders(dialog);
      return;
    }
    Repaint(dialog, SliderId(k));
    Repaint(dialog, kSampleBox);
    DWORD now = GetCurrentTime();
    if (now - g_spinRepaint >= kRepaintInterval) {
      RepaintOtherScales(dialog, GetDlgItem(dialog, SliderId(k)));
      g_spinRepaint = now;
    }
    return;
  }
}

int RunColorInfo(ColorRecord* colour) {
  ColorInfoRecord r{};
  r.colour = colour;
  r.backupCopy = *colour;
  r.backup = &r.backupCopy;
  ColorSet* set = HostGetColorSet();
  r.setIndex = set ? HostColorSetInfo(&r.backupCopy, set, 1) : -1;
  // A record with none of the definition flags opens in RGB.
  r.head.system = static_cast<int16_t>(fills::ColorSystem::kRgb);
  r.head.selectionCount = 1;
  r.head.referenceCount = 1;
  r.head.selectionFirst = reinterpret_cast<ColorSetEntry*>(colour);
  r.head.sliderColour = r.head.selectionFirst;
  r.head.referenceFirst = reinterpret_cast<ColorSetEntry*>(&r.backupCopy);
  g_spinRepeat = false;
  int result = DialogBoxParam(g_instance, MAKEINTRESOURCE(kColorInfoDialog), DialogOwner(), &COLORINFODLGPROC,
                              reinterpret_cast<LPARAM>(&r));
  return result == 1 ? 1 : 0;
}

}  // namespace

namespace huebook {

HINSTANCE ModuleInstance() { return g_instance; }

// The labels, the fourth row, the enabled controls and the first channel's format of `system`.
// Every step is stated whatever the system was before, so the controls show exactly this one.
void ShowSystemControls(HWND dialog, fills::ColorSystem system) {
  bool fourRows = !fills::IsThreeChannel(system);
  for (int id = kFirstChannelRow + 3 * kRowStep; id < kFirstChannelRow + 4 * kRowStep; ++id) {
    if (HWND w = GetDlgItem(dialog, id)) ShowWindow(w, fourRows ? SW_SHOWNA : SW_HIDE);
  }
  UINT first = system == fills::ColorSystem::kRgb ? kLabelRgb : system == fills::ColorSystem::kHsl ? kLabelHsl : kLabelCmy;
  for (int k = 0; k < 3; ++k) {
    SetDlgItemText(dialog, kFirstChannelRow + kRowStep * k, LoadText(first + static_cast<UINT>(k)).c_str());
    if (HWND s = GetDlgItem(dialog, SliderId(k))) InvalidateRect(s, nullptr, FALSE);
  }
  bool pantone = system == fills::ColorSystem::kPantone;
  EnableWindow(GetDlgItem(dialog, kSampleBox), !pantone);
  for (int id = kFirstChannelRow; id < kFirstChannelRow + 4 * kRowStep; ++id) EnableWindow(GetDlgItem(dialog, id), !pantone);
  EnableWindow(GetDlgItem(dialog, kNameEdit), !pantone);
  EnableWindow(GetDlgItem(dialog, kNameLabel), !pantone);
  bool hsl = system == fills::ColorSystem::kHsl;
  HostSetControlFormat(dialog, static_cast<int16_t>(EditId(0)), hsl ? kBindAngle : kBindChannel);
  SetDlgItemText(dialog, kFirstChannelRow + 4, LoadText(hsl ? kUnitDegree : kUnitPercent).c_str());
}

// A slider is a pixel larger all round than its static.
void GrowByAPixel(HWND dialog, int id) {
  HWND s = GetDlgItem(dialog, id);
  if (!s) return;
  RECT rc{};
  GetWindowRect(s, &rc);
  POINT a{rc.left, rc.top};
  ScreenToClient(dialog, &a);
  MoveWindow(s, a.x - 1, a.y - 1, rc.right - rc.left + 2, rc.bottom - rc.top + 2, FALSE);
}

int RunFind(ColorSet* set, int32_t* index, uint8_t* text) {
  FindRequest request{set, index, text ? text : g_findText};
  return DialogBoxParam(g_instance, MAKEINTRESOURCE(kFindDialog), ActiveOwner(), &FINDCOLORDLGPROC,
                        reinterpret_cast<LPARAM>(&request));
}

}  // namespace huebook

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  SetControlsInstance(instance);
  return 1;
}

DX_EXPORT BOOL FINDCOLORDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* request = static_cast<FindRequest*>(HostGetWindowData(dialog));
  switch (msg) {
    case WM_INITDIALOG:
      return FindDialogStart(dialog, reinterpret_cast<FindRequest*>(lParam));
    case WM_COMMAND:
      if (!request) return FALSE;
      if (wParam == IDOK) {
        request->text[0] = static_cast<uint8_t>(strnlen(reinterpret_cast<char*>(request->text + 1), kNameChars));
        bool found = request->set && SearchColorSet(*request->set, request->index, request->text);
        if (!found) MessageBeep(0);
        EndDialog(dialog, found ? 1 : 0);
        return TRUE;
      }
      if (wParam == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

DX_EXPORT BOOL COLORINFODLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* r = static_cast<ColorInfoRecord*>(HostGetWindowData(dialog));
  switch (msg) {
    case WM_INITDIALOG:
      return ColorInfoStart(dialog, reinterpret_cast<ColorInfoRecord*>(lParam));
    case WM_COMMAND:
      if (r) ColorInfoCommand(dialog, *r, static_cast<int>(LOWORD(wParam)), HIWORD(lParam));
      return TRUE;
    case HDM_SPIN_REPEAT_START:
      g_spinRepeat = true;
      g_spinRepaint = GetCurrentTime();
      return TRUE;
    case HDM_SPIN_REPEAT_END:
      g_spinRepeat = false;
      RepaintSampleAndSliders(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

DX_EXPORT void _ToolMain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  g_document = HostValue<void*>(HV_DOCUMENT);
  switch (msg) {
    case TM_COLOR_INFO_DIALOG:
      if (pb->msgArg) *result = RunColorInfo(reinterpret_cast<ColorRecord*>(pb->msgArg));
      break;
    case TM_OPEN_MANAGER:
      *result = OpenColorManager(g_document);
      break;
    case TM_UNDO:
      UndoColors(g_document);
      break;
    case TM_FORGET_UNDO:
      ForgetColorUndo(g_document);
      break;
    case TM_FIND_COLOR_DIALOG:
      if (auto* q = reinterpret_cast<FindRequest*>(pb->msgArg)) *result = RunFind(q->set, q->index, q->text) == 1 ? 1 : 0;
      break;
    default:
      break;
  }
}
