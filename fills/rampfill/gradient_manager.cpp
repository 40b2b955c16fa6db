/*
 * Runs two modal dialogs: one edits the shared settings returned by Current(), the other stores
 * them under a name in the host's named list. OpenManager seeds those settings from the selection
 * or from the last accepted run, opens the dialog and, on OK, applies them to the selection or
 * keeps them. While the dialog is open, Command reacts to changed controls and invalidates the
 * preview, which Paint then draws from the same settings. SaveRecord and LoadRecord convert
 * between settings and the stored record. Edits go straight into Current(), so Cancel skips the
 * apply or keep step but does not put the earlier settings back.
 */
#include "gradient_manager.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "gradient_apply.h"
#include "gradient_bands.h"
#include "gradient_objects.h"
#include "gradient_palette.h"
#include "gradient_record.h"
#include "host/dialogbind.h"
#include "host/object.h"
#include "host/services.h"
#include "host/values.h"

namespace rampfill {
namespace {

// kUsingCombo and kSaveName are both 102. They do not clash because control numbers are looked up
// per dialog: the first is used in the manager, the second only in SAVEDLOGPROC.
enum : int {
  kSavedCombo = 105, kSave = 106, kDelete = 107, kSeparator1 = 108, kPreview = 109, kMethodCombo = 101,
  kUsingCombo = 102, kCentreCombo = 103, kRateCombo = 104, kStartColor = 110, kEndColor = 112, kSeparator2 = 113,
  kSteps = 120, kStepsSpin = 121, kSaveName = 102,
};
constexpr int kNameLength = 40;
// The delete question shows at most this much of the name. The item itself is found by position,
// so the cut affects only the text.
constexpr int kDeleteTextLength = 35;

// Set by InvalidatePreview. It lets Command load a saved gradient again when the combo binding
// reports no change but the settings have been edited since.
bool g_previewChanged = false;

// LoadString returns the length it copied, so a missing or empty string gives the fallback text;
// longer strings are cut to the buffer.
std::string Text(int id, const char* otherwise) {
  char buffer[128] = {};
  if (LoadString(ModuleInstance(), id, buffer, sizeof buffer) <= 0) return otherwise;
  return buffer;
}

HostWinHandle H(HWND w) { return static_cast<HostWinHandle>(w); }

// GetWindowRect answers in screen coordinates, while painting and invalidating need the dialog's
// client coordinates. Without the control the result is all zeros.
RECT PreviewRect(HWND dialog) {
  RECT r{};
  HWND preview = GetDlgItem(dialog, kPreview);
  if (!preview) return r;
  GetWindowRect(preview, &r);
  HostScreenRectToClient(H(dialog), &r);
  return r;
}

void InvalidatePreview(HWND dialog) {
  RECT r = PreviewRect(dialog);
  // Paint insets the preview by the same pixel, so the two must change together.
  InflateRect(&r, -1, -1);
  HostInvalidateRect(H(dialog), &r, 0);
  g_previewChanged = true;
}

// The second colour mode reads "CMYK Colors" when an end colour is defined by inks.
void RelabelUsing(HWND dialog) {
  const Settings& s = Current();
  const std::string label = Text(ColorModeLabel(kRgbColors, s.start, s.end), "RGB Colors");
  HWND combo = GetDlgItem(dialog, kUsingCombo);
  if (!combo) return;
  // Item 1 is replaced by deleting and inserting at the same position. Deleting a selected item
  // clears the combo's selection, which is why it is set again afterwards.
  SendMessage(combo, CB_DELETESTRING, 1, 0);
  SendMessage(combo, CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>(label.c_str()));
  SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(s.usingMode - 1), 0);
}

// Null when there is no document, no table handle, or a table under 1536 bytes (256 entries of 6
// bytes). RebuildColor hands the result on to NearestPaletteIndex in either case.
const uint16_t* DocumentPalette() {
  uint8_t* doc = nullptr;
  HostGetSetValue(HV_DOCUMENT, &doc, kValueGet);
  if (!doc) return nullptr;
  uint32_t table;
  std::memcpy(&table, doc + 2158, 4);
  if (!table || HostGetHandleSize(table) < 256 * 6) return nullptr;
  return static_cast<const uint16_t*>(HostLockHandle(table));
}

// A colour the pop-up changed, made whole again from the channels that define it.
void RebuildColor(ColorRecord* c, int16_t* index) {
  // The flag decides which channels are the source: with it the four inks are kept and red, green
  // and blue are derived from them; without it red, green and blue are the source.
  if (c->flags & COLOR_CMYK) {
    const uint16_t ink[4] = {c->cyan, c->magenta, c->yellow, c->black};
    ColorRecord made{};
    HostColorOp141(ink, &made);
    uint16_t rgb[3] = {0, 0, 0};
    HostCmykToRgb(ink, rgb);
    made.red = rgb[0], made.green = rgb[1], made.blue = rgb[2];
    // The record is built anew from zeros, so the name has to be carried over before the old
    // record is overwritten.
    made.nameLength = c->nameLength;
    std::memcpy(made.name, c->name, sizeof made.name);
    *c = made;
  } else {
    const uint16_t rgb[3] = {c->red, c->green, c->blue};
    ColorRecord made{};
    HostRgbWordsToColorEntry(rgb, &made);
    made.nameLength = c->nameLength;
    std::memcpy(made.name, c->name, sizeof made.name);
    *c = made;
  }
  *index = static_cast<int16_t>(NearestPaletteIndex(DocumentPalette(), *c));
}

// Stored choices count from 1 and combo items from 0, so method 3 selects item 2. A savedIndex of
// 0 becomes -1, which clears the saved combo's selection.
void ShowChoices(HWND dialog, int16_t savedIndex) {
  const Settings& s = Current();
  SendDlgItemMessage(dialog, kMethodCombo, CB_SETCURSEL, static_cast<WPARAM>(s.method - 1), 0);
  SendDlgItemMessage(dialog, kUsingCombo, CB_SETCURSEL, static_cast<WPARAM>(s.usingMode - 1), 0);
  SendDlgItemMessage(dialog, kCentreCombo, CB_SETCURSEL, static_cast<WPARAM>(s.centre - 1), 0);
  SendDlgItemMessage(dialog, kRateCombo, CB_SETCURSEL, static_cast<WPARAM>(s.rate - 1), 0);
  SendDlgItemMessage(dialog, kSavedCombo, CB_SETCURSEL, static_cast<WPARAM>(savedIndex - 1), 0);
  RelabelUsing(dialog);
}

}  // namespace

bool LoadSaved(int16_t index) {
  HostHandle item = HostNamedListGet(kSignature, kSavedList, index);
  if (!item) return false;
  GradientRecord r;
  const bool ok = SavedItemRecord(item, &r);
  // The settings change only once a whole record has been read, so a failure leaves them alone.
  // The item is given back on both paths.
  if (ok) LoadRecord(r, &Current());
  HostNamedListFree(item);
  return ok;
}

namespace {

// Adding or removing an item can shift the positions of the others, so the remembered index is
// dropped along with the refill.
void AfterListChange(HWND dialog) {
  HostNamedListFill(H(dialog), kSavedCombo, kSignature, kSavedList, 0);
  KeptState().savedIndex = 0;
  // Forced, because the cache compares only the list, a window value and the depth, and none of
  // these shows that an item has changed.
  EnsureSwatches(kSavedList, true);
  if (HostWinHandle palette = HostFindPaletteWindow(static_cast<intptr_t>(kSignature))) InvalidateRect(palette, nullptr, 1);
}

void Init(HWND dialog, LPARAM lParam) {
  HostInitDialog(H(dialog), lParam);
  Settings& s = Current();
  const HostWinHandle d = H(dialog);
  const auto instance = static_cast<HostWinHandle>(ModuleInstance());
  HostNamedListFill(d, kSavedCombo, kSignature, kSavedList, KeptState().savedIndex);
  HostBindDialogControl(d, kSeparator1, kBindSeparator, 0, 0, 0, nullptr);
  HostBindDialogControl(d, kSeparator2, kBindSeparator, 0, 0, 0, nullptr);
  HostFillComboFromStrings(instance, d, kMethodCombo, 10, 18, static_cast<int16_t>(s.method - 1));
  HostFillComboFromStrings(instance, d, kUsingCombo, 30, 31, static_cast<int16_t>(s.usingMode - 1));
  HostFillComboFromStrings(instance, d, kCentreCombo, 40, 41, static_cast<int16_t>(s.centre - 1));
  HostFillComboFromStrings(instance, d, kRateCombo, 42, 44, static_cast<int16_t>(s.rate - 1));
  // Has to follow the filling of the combo, since it replaces the item at position 1.
  RelabelUsing(dialog);
  // The binding receives the address of the colour inside the shared settings, so that object must
  // stay in place while the dialog is open.
  HostBindColorPopup(d, kStartColor, 201, &s.start);
  HostBindColorPopup(d, kEndColor, 202, &s.end);
  // Brings the value inside the limits given to the bound field below: 4 becomes 10 and 300
  // becomes 255.
  s.steps = std::clamp<int16_t>(s.steps, 10, 255);
  HostBindDialogControl(d, kSteps, kBindInteger, 0, 10, 255, &s.steps);
  HostBindDialogControl(d, kStepsSpin, kBindUnitLabel, kSteps, 0, 0, nullptr);
  // Nothing has been edited yet, so a saved choice that the binding reports as unchanged is
  // ignored until InvalidatePreview is called.
  g_previewChanged = false;
}

void Paint(HWND dialog) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dialog, &ps);
  RECT preview = PreviewRect(dialog), meet{};
  InflateRect(&preview, -1, -1);
  if (IntersectRect(&meet, &preview, &ps.rcPaint)) {
    HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HostBeginDrawInDC(H(dc), 1, 1);
    // The clip is only the overlap with the update area, while PreviewInBox gets the full
    // rectangle. The gradient thus keeps its proportions when just a corner is redrawn.
    // SelectClipRgn works on a copy, so the region still has to be deleted here.
    HRGN clip = CreateRectRgn(meet.left, meet.top, meet.right, meet.bottom);
    SelectClipRgn(dc, clip);
    PreviewInBox(Current(), preview);
    SelectClipRgn(dc, 0);
    DeleteObject(clip);
    HostEndDrawInDC(1);
    // The DC gets its former pen back before EndPaint gives it up.
    SelectObject(dc, pen);
  }
  EndPaint(dialog, &ps);
}

void Delete(HWND dialog) {
  const LRESULT sel = SendDlgItemMessage(dialog, kSavedCombo, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL answers -1 when nothing is chosen; the question is then skipped.
  if (sel >= 0) {
    char name[256] = {};
    SendDlgItemMessage(dialog, kSavedCombo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(name));
    name[kDeleteTextLength] = 0;
    const std::string question = Text(51, "Delete ") + name + "?";
    if (MessageBox(dialog, question.c_str(), Text(52, "Delete Setting").c_str(), MB_YESNO) == IDYES) {
      // Combo positions count from 0 and list items from 1, so position 2 is item 3. This relies
      // on the combo showing the items in list order.
      if (HostHandle item = HostNamedListGet(kSignature, kSavedList, static_cast<int16_t>(sel + 1))) {
        HostNamedListRemove(kSignature, kSavedList, item);
        HostFreeHandle(item);
      }
      AfterListChange(dialog);
    }
  }
  InvalidateRect(dialog, nullptr, 1);
}

void Command(HWND dialog, int id) {
  Settings& s = Current();
  const HostWinHandle d = H(dialog);
  switch (id) {
    case IDOK:
    case IDCANCEL:
      // Tells Windows Help that this window no longer needs it, which has to happen while the
      // window still exists.
      WinHelp(dialog, nullptr, HELP_QUIT, 0);
      EndDialog(dialog, id == IDOK ? 1 : 0);
      return;
    case kMethodCombo:
    case kUsingCombo:
    case kRateCombo: {
      // One path serves three combos; the control number selects the field that the binding may
      // write.
      int16_t* variable = id == kMethodCombo ? &s.method : id == kUsingCombo ? &s.usingMode : &s.rate;
      const int16_t before = *variable;
      if (!HostBindNamedSettingsCombo(d, static_cast<int16_t>(id), variable)) return;
      if (*variable == 0) {  // a list without a choice leaves the setting as it was
        *variable = before;
        return;
      }
      InvalidatePreview(dialog);
      return;
    }
    // Unlike the other combos, this one neither redraws the preview nor marks it as changed.
    case kCentreCombo: {
      const int16_t before = s.centre;
      HostBindNamedSettingsCombo(d, kCentreCombo, &s.centre);
      if (s.centre == 0) s.centre = before;
      return;
    }
    case kSavedCombo: {
      // A reference, so the binding writes the new choice straight into the kept state.
      int16_t& index = KeptState().savedIndex;
      if (!HostBindNamedSettingsCombo(d, kSavedCombo, &index) && !g_previewChanged) return;
      g_previewChanged = false;
      if (index != 0) LoadSaved(index);
      // Comes after LoadSaved because it reads the settings just loaded.
      ShowChoices(dialog, index);
      InvalidatePreview(dialog);
      // InvalidatePreview has set the flag again, but the settings now come from the saved choice,
      // so it is cleared a second time.
      g_previewChanged = false;
      // The colour buttons read their variables again (and are painted afresh).
      SendDlgItemMessage(dialog, kStartColor, HCM_REBIND, 1, 0);
      SendDlgItemMessage(dialog, kEndColor, HCM_REBIND, 1, 0);
      InvalidateRect(GetDlgItem(dialog, kStartColor), nullptr, 1);
      InvalidateRect(GetDlgItem(dialog, kEndColor), nullptr, 1);
      return;
    }
    case kSave: {
      FARPROC thunk = MakeProcInstance(reinterpret_cast<FARPROC>(&SAVEDLOGPROC), ModuleInstance());
      const int saved = DialogBox(ModuleInstance(), MAKEINTRESOURCE(101), dialog, reinterpret_cast<DLGPROC>(thunk));
      FreeProcInstance(thunk);
      // SAVEDLOGPROC ends with 0 on Cancel and DialogBox gives -1 when it cannot open the dialog;
      // neither refreshes the lists.
      if (saved > 0) AfterListChange(dialog);
      InvalidateRect(dialog, nullptr, 1);
      return;
    }
    case kDelete: Delete(dialog); return;
    case kStartColor:
    case kEndColor:
      // The colour is made whole first, because the label and the preview below both depend on it.
      RebuildColor(id == kStartColor ? &s.start : &s.end, id == kStartColor ? &s.startIndex : &s.endIndex);
      RelabelUsing(dialog);
      InvalidatePreview(dialog);
      return;
    case kSteps: InvalidatePreview(dialog); return;
    default: return;
  }
}

// The manager over the current settings: true after OK.
bool RunManager() {
  const auto owner = static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW));
  FARPROC thunk = MakeProcInstance(reinterpret_cast<FARPROC>(&FILLDLOGPROC), ModuleInstance());
  const int answer = DialogBox(ModuleInstance(), MAKEINTRESOURCE(100), owner, reinterpret_cast<DLGPROC>(thunk));
  FreeProcInstance(thunk);
  // DialogBox answers -1 when the dialog cannot be created; without the second test that would
  // count as OK.
  return answer != 0 && answer != -1;
}

}  // namespace

void FirstTimeDefaults() {
  Kept& k = KeptState();
  // Only the first call does anything, so later openings keep the choices made since.
  if (k.defaultsSet) return;
  k.defaultsSet = true;
  Settings& s = Current();
  s.method = kTopBottom;
  s.usingMode = kRgbColors;
  s.rate = kConstant;
  s.centre = kObjectCenter;
  const uint16_t red[3] = {65535, 0, 0}, blue[3] = {0, 0, 65535};
  HostRgbWordsToColorEntry(red, &s.start);
  HostRgbWordsToColorEntry(blue, &s.end);
  s.startIndex = 1;
  s.endIndex = 10;
  k.lastManager = GradientRecord{};
  SaveRecord(s, &k.lastManager);
}

void OpenManager() {
  const bool selected = HostGetValueShort(HV_SELECTION_LIST) != -1 && HostGetListItem(1, kListCount) > 0;
  if (selected) {
    const int16_t count = HostGetListItem(1, kListCount);
    // One locked object is enough to refuse, and this is checked before any setting is touched.
    for (int16_t i = 0; i < count; ++i) {
      if (HostIsObjectLocked(HostGetListItem(1, i)) != 0) return;  // the manager stays closed
    }
  }
  FirstTimeDefaults();
  Kept& k = KeptState();
  if (selected) {
    // Stays 0 when no selected object has an unlocked gradient with a readable record; otherwise
    // it is the fill object whose settings were loaded.
    int16_t flag = 0;
    for (int16_t o : SelectionObjects()) {
      const int16_t g = GradientFillOf(o);
      if (!g || HostIsObjectLocked(g) != 0) continue;
      if (std::optional<GradientRecord> r = FillRecord(g)) {
        LoadRecord(*r, &Current());
        flag = g;
        break;
      }
    }
    // Found before the dialog opens, because Init preselects the saved combo from this index; 0
    // means that no saved gradient matches.
    k.savedIndex = MatchingSaved(Current());
    if (k.savedIndex) LoadSaved(k.savedIndex);
    if (!RunManager()) return;
    GradientRecord r{};
    SaveRecord(Current(), &r);
    ApplyToSelection(&r, flag);
    return;
  }
  // Starts from the last accepted settings rather than from what an earlier selection left in
  // Current(). Cancel leaves lastManager as it was.
  LoadRecord(k.lastManager, &Current());
  if (!RunManager()) {
    k.savedIndex = 0;
    return;
  }
  SaveRecord(Current(), &k.lastManager);
  k.savedIndex = MatchingSaved(Current());
}

}  // namespace rampfill

using namespace rampfill;

DX_EXPORT BOOL FILLDLOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // Answering 1 lets Windows set the first focus; SAVEDLOGPROC answers 0 because it sets the
    // focus itself.
    case WM_INITDIALOG: Init(dialog, lParam); return 1;
    case WM_PAINT: Paint(dialog); return 1;
    case WM_COMMAND: Command(dialog, static_cast<int>(LOWORD(wParam))); return 1;
    default: return 0;
  }
}

DX_EXPORT BOOL SAVEDLOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    HostInitDialog(H(dialog), lParam);
    SendDlgItemMessage(dialog, kSaveName, EM_LIMITTEXT, kNameLength, 0);
    SetDlgItemText(dialog, kSaveName, Text(50, "New Setting").c_str());
    SetFocus(GetDlgItem(dialog, kSaveName));
    // Start 0 and end -1 select the whole text, so typing replaces the suggested name.
    SendDlgItemMessage(dialog, kSaveName, EM_SETSEL, 0, MAKELPARAM(0, -1));
    return 0;
  }
  if (msg != WM_COMMAND) return 0;
  const int id = LOWORD(wParam);
  if (id == IDCANCEL) {
    EndDialog(dialog, 0);
    return 1;
  }
  if (id != IDOK) return 0;
  char name[kNameLength + 1] = {};
  GetDlgItemText(dialog, kSaveName, name, sizeof name);
  // The host's list takes names with a leading length byte: "Sky" becomes 3, S, k, y.
  // GetDlgItemText leaves at most 40 bytes of text, so the length fits in that byte.
  uint8_t pascal[kNameLength + 2] = {};
  pascal[0] = static_cast<uint8_t>(std::strlen(name));
  std::memcpy(pascal + 1, name, pascal[0]);
  if (HostHandle found = HostNamedListFind(kSignature, kSavedList, 0, pascal)) {
    const std::string question = Text(53, "Replace ") + name + "?";
    // Any answer but Yes closes the dialog without saving.
    if (MessageBox(dialog, question.c_str(), Text(54, "Replace Setting").c_str(), MB_YESNO) != IDYES) {
      HostNamedListRelease(found);
      HostFreeHandle(found);
      EndDialog(dialog, 1);
      return 1;
    }
    // The old item leaves the list before the new one is put under the same name.
    HostNamedListRemove(kSignature, kSavedList, found);
    HostFreeHandle(found);
  }
  HostHandle block = HostAllocHandle(sizeof(GradientRecord), kHandleZeroed);
  if (block && HostMemError() == 0) {
    GradientRecord r{};
    SaveRecord(Current(), &r);
    std::memcpy(HostLockHandle(block), &r, sizeof r);
    HostNamedListPut(kSignature, kSavedList, block, 0, pascal);
    HostNamedListFree(block);
  }
  EndDialog(dialog, 1);
  return 1;
}
