// The colour manager dialog (dialog 102 with menu 100) over a working copy of a colour set, and
// the tool's messages around it: open the manager on the document's colours or, in paint mode,
// on the paint palette's colours (10), and the document undo it writes and answers (58, 59).
//
// The dialog edits one or several selected colours of the working set through four channel
// sliders and edits, names them, marks them spot colours and changes their colour system; the
// menu creates, opens and saves set files and cuts, copies, pastes, adds, clears, duplicates,
// blends, complements and finds colours. Every change takes an undo snapshot first (one step).
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "blends.h"
#include "color_controls.h"
#include "color_dialog.h"
#include "color_model.h"
#include "color_set_file.h"
#include "host/dialogbind.h"
#include "host/document.h"
#include "host/fourcc.h"
#include "host/paint.h"
#include "host/services.h"
#include "host/values.h"
#include "tool_common.h"
#include "windows.h"

DX_EXPORT BOOL COLORMANAGERDIALOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace huebook {
namespace {

constexpr uint32_t kSignature = FourCC("clrM");
constexpr int kManagerDialog = 102;
constexpr int kNameChars = 20;
constexpr UINT kSystemStrings = 1000;
constexpr UINT kColorsTitle = 1030;
constexpr UINT kUntitled = 1040, kPaintUndoName = 1041, kColorSetUndoName = 1042;
constexpr int kColorsPalette = 260;
constexpr int kLargeSet = 256;

// Menu commands.
enum : int {
  kNew = 257, kOpen = 258, kSave = 260, kSaveAs = 261,
  kUndo = 513, kCut = 515, kCopy = 516, kPaste = 517, kAdd = 519, kClear = 520, kSelectAll = 522, kDuplicate = 524,
  kShowNames = 769, kRgbBlend = 771, kHslBlend = 772, kCmykBlend = 773, kComplement = 775, kFind = 777,
};
// Codes the bound edits send: editing begins (as EN_SETFOCUS), and the one this dialog sends an
// edit that keeps the focus over a menu command.
constexpr uint16_t kCodeEditFocus = 256;
constexpr uint16_t kCodeEditAgain = 134;

// The undo data the tool writes into the document's two undo handles: a 4-byte header (kind,
// size) and the data block.
constexpr uint16_t kPaintUndo = 1;
constexpr uint16_t kColorSetUndo = 2;
struct UndoHeader {
  uint16_t kind;
  uint16_t size;
};
static_assert(sizeof(UndoHeader) == 4);
static_assert(sizeof(ColorSet) <= 0xFFFF, "the colour-set undo header holds the set's size in a word");

bool g_snapshotPending = false;
bool g_spinPressed = false;

ColorManagerRecord* RecordOf(HWND dialog) { return static_cast<ColorManagerRecord*>(HostGetWindowData(dialog)); }
HWND PaletteOf(HWND dialog) { return GetDlgItem(dialog, kPalette); }
fills::ColorSystem SystemOf(int16_t s) { return static_cast<fills::ColorSystem>(s & 0x7FFF); }
bool HasBlock(const ColorSet& s) { return s.entriesHandle != 0; }
bool Several(const ColorDialogHead& h) { return h.selectionCount > 1; }

void MakeEmpty(ColorSet* set) {
  HostNewColorSet(set);
  HostDisposeColorSet(set);
}

// A selection within the set (first..last, or an insertion point first = last + 1).
bool SelectionFits(const ColorSet& s) { return s.first >= 0 && s.first <= s.count && s.last >= s.first - 1 && s.last < s.count; }

// ---- pointers, channels and controls

void Derive(ColorManagerRecord& r) {
  ColorDialogHead& h = r.head;
  const ColorSet& w = r.working;
  bool fits = SelectionFits(w) && w.entries;
  h.selectionCount = fits ? w.last - w.first + 1 : 0;
  h.selectionFirst = fits && h.selectionCount > 0 ? w.entries + w.first : nullptr;
  h.sliderColour = h.selectionFirst;
  const ColorSet& ref = r.reference;
  bool refFits = SelectionFits(ref) && ref.entries;
  h.referenceCount = refFits ? ref.last - ref.first + 1 : 0;
  h.referenceFirst = refFits && h.referenceCount > 0 ? ref.entries + ref.first : nullptr;
}

ColorRecord EntryRecord(const ColorSet& set, int32_t index, bool withName) {
  ColorRecord c{};
  HostGetColorSetEntry(&set, index, &c, withName ? 1 : 0);
  return c;
}

void PutEntry(ColorSet& set, int32_t index, const ColorRecord& c) {
  if (index >= 0 && index < set.count && set.entries) std::memcpy(&set.entries[index], &c, sizeof(ColorSetEntry));
}

// The channels from the selection: one colour's values (the system from its flags when asked),
// or for several the system from their ORed flags and offsets of 0, the name cleared.
void LoadChannels(ColorManagerRecord& r, bool chooseSystem) {
  ColorDialogHead& h = r.head;
  ColorSet& w = r.working;
  std::memset(h.name, 0, sizeof h.name);
  if (h.selectionCount == 1) {
    ColorRecord c = EntryRecord(w, w.first, true);
    if (chooseSystem) h.system = static_cast<int16_t>(fills::SystemForRecord(c.flags, SystemOf(h.system)));
    fills::Channels ch = fills::LoadChannels(c, SystemOf(h.system));
    std::copy(ch.c, ch.c + 4, h.channel);
    int n = std::min<int>(c.nameLength, kNameChars);
    h.name[0] = static_cast<char>(n);
    std::memcpy(h.name + 1, c.name, static_cast<size_t>(n));
    return;
  }
  if (h.selectionCount > 1 && chooseSystem) {
    uint16_t flags = 0;
    for (int32_t i = 0; i < h.selectionCount; ++i) flags |= h.selectionFirst[i].flags;
    h.system = static_cast<int16_t>(fills::SystemForSelection(flags));
  }
  std::fill(h.channel, h.channel + 4, 0);
}

// The channel values (and with one colour the name) into the selected colours. Several colours
// take the offsets over the reference; a selection whose count differs from the reference's
// beeps and changes nothing.
void StoreChannels(ColorManagerRecord& r) {
  ColorDialogHead& h = r.head;
  ColorSet& w = r.working;
  fills::Channels ch;
  std::copy(h.channel, h.channel + 4, ch.c);
  auto system = SystemOf(h.system);
  if (h.selectionCount == 1) {
    ColorRecord c = EntryRecord(w, w.first, true);
    fills::StoreChannels(c, system, ch, fills::StoreContext::kManager);
    PutEntry(w, w.first, c);
    size_t n = strnlen(h.name + 1, kNameChars);
    if (n != c.nameLength || std::memcmp(c.name, h.name + 1, n) != 0) {
      uint8_t counted[kNameChars + 1] = {static_cast<uint8_t>(n)};
      std::memcpy(counted + 1, h.name + 1, n);
      HostRenameColor(&w, w.first, counted);
      Derive(r);  // the rename made new blocks
    }
    return;
  }
  if (h.selectionCount < 1) return;
  if (h.selectionCount != h.referenceCount || !h.referenceFirst) {
    MessageBeep(0);
    return;
  }
  for (int32_t i = 0; i < h.selectionCount; ++i) {
    ColorRecord ref = EntryRecord(r.reference, r.reference.first + i, false);
    PutEntry(w, w.first + i, fills::ApplyOffsets(ref, system, ch));
  }
}

void ShowAllValues(HWND dialog) {
  for (int k = 0; k < 4; ++k) ShowBound(dialog, EditId(k));
  ShowBound(dialog, kSystemPopup);
  ShowBound(dialog, kNameEdit);
}

void SetSliderRange(ColorDialogHead& h, int k, int32_t minimum, int32_t maximum) {
  h.sliderMin[k] = minimum;
  h.sliderMax[k] = maximum;
}

// Ranges for one or several colours, then the controls that follow the system (when it is not
// the one they are set up for), then the mark for several colours.
void SetUpSystemControls(HWND dialog, ColorDialogHead& h) {
  bool several = Several(h);
  if (several && !(h.shownSystem & kShownSeveral)) {
    int32_t first = SystemOf(h.shownSystem) == fills::ColorSystem::kHsl ? 32768 : 65535;
    SetEditRange(dialog, EditId(0), -first, first == 32768 ? 32767 : 65535);
    SetSliderRange(h, 0, -first, first == 32768 ? 32767 : 65535);
    for (int k = 1; k < 4; ++k) {
      SetEditMinimum(dialog, EditId(k), -65535);
      SetSliderRange(h, k, -65535, 65535);
    }
  } else if (!several && (h.shownSystem & kShownSeveral)) {
    SetEditRange(dialog, EditId(0), 0, 65535);
    for (int k = 0; k < 4; ++k) {
      if (k > 0) SetEditMinimum(dialog, EditId(k), 0);
      SetSliderRange(h, k, 0, 65535);
    }
  }
  if (h.system != h.shownSystem) {
    ShowSystemControls(dialog, SystemOf(h.system));
    h.shownSystem = h.system;
  }
  if (several) h.shownSystem = static_cast<int16_t>(h.shownSystem | kShownSeveral);
}

// One colour: the edit and its label enabled (not for PANTONE) showing the name; otherwise the
// edit is emptied and both are disabled.
void SetNameEditState(HWND dialog, ColorDialogHead& h) {
  bool one = h.selectionCount == 1;
  if (!one) std::memset(h.name, 0, sizeof h.name);
  bool enable = one && SystemOf(h.system) != fills::ColorSystem::kPantone;
  EnableWindow(GetDlgItem(dialog, kNameEdit), enable);
  EnableWindow(GetDlgItem(dialog, kNameLabel), enable);
  ShowBound(dialog, kNameEdit);
}

// The spot box: on when every selected colour is a spot colour, off when none is, grey between.
void ShowSpot(HWND dialog, const ColorDialogHead& h) {
  int spots = 0;
  for (int32_t i = 0; i < h.selectionCount; ++i) spots += (h.selectionFirst[i].flags & COLOR_SPOT) ? 1 : 0;
  int state = spots == 0 ? 0 : spots == h.selectionCount ? 1 : 2;
  CheckDlgButton(dialog, kSpotBox, static_cast<UINT>(state));
}

void SetTitle(HWND dialog, const ColorSet& set) { SetWindowText(dialog, WindowTitle(set).c_str()); }

void RepaintSelectedCells(HWND dialog) { RepaintPalette(PaletteOf(dialog), true, false); }

// Everything shown again after the set or the selection changed; the reference is taken afresh
// from the selection unless it is kept (Undo brings its own).
void Refresh(HWND dialog, ColorManagerRecord& r, bool copyReference, bool selectionOnly) {
  if (copyReference) HostCopyColorRange(&r.working, &r.reference);
  Derive(r);
  if (copyReference || r.head.selectionCount == 1) LoadChannels(r, true);
  SetUpSystemControls(dialog, r.head);
  ShowAllValues(dialog);
  SetNameEditState(dialog, r.head);
  ShowSpot(dialog, r.head);
  RepaintSampleAndSliders(dialog);
  RepaintPalette(PaletteOf(dialog), selectionOnly, !selectionOnly);
}
void Reselect(HWND dialog, ColorManagerRecord& r, bool selectionOnly = false) { Refresh(dialog, r, true, selectionOnly); }

// Every change begins here: the set is marked changed, so New and Open ask to save it.
void Snapshot(ColorManagerRecord& r) {
  r.working.flags |= kColorSetChanged;
  HostCopyColorSet(&r.working, &r.undoWorking);
  HostCopyColorSet(&r.reference, &r.undoReference);
  std::copy(r.head.channel, r.head.channel + 4, r.head.savedChannel);
}

// Count, selection, block addresses and handles change places; flags and path stay.
constexpr size_t kExchanged = offsetof(ColorSet, flags);
void ExchangeHeads(ColorSet& a, ColorSet& b) {
  uint8_t t[kExchanged];
  std::memcpy(t, &a, kExchanged);
  std::memcpy(&a, &b, kExchanged);
  std::memcpy(&b, t, kExchanged);
}

void Undo(HWND dialog, ColorManagerRecord& r) {
  if (!HasBlock(r.undoWorking)) {
    MessageBeep(0);
    return;
  }
  ExchangeHeads(r.working, r.undoWorking);
  ExchangeHeads(r.reference, r.undoReference);
  for (int k = 0; k < 4; ++k) std::swap(r.head.channel[k], r.head.savedChannel[k]);
  Refresh(dialog, r, false, false);
}

void DisposeOwnSets(ColorManagerRecord& r) {
  HostDisposeColorSet(&r.reference);
  HostDisposeColorSet(&r.undoWorking);
  HostDisposeColorSet(&r.undoReference);
  HostDisposeColorSet(&r.clipboard);
}

// ---- menu commands

bool SystemClipboardHasColors() { return IsClipboardFormatAvailable(RegisterColorsFormat()) != 0; }

// Removes the selection, keeping at least one colour; the colour after it (or the last) is
// selected.
void RemoveSelection(ColorSet& w) {
  if (!SelectionFits(w)) return;
  if (w.first == 0 && w.last == w.count - 1) --w.last;
  HostDeleteColorRange(0, 0, &w, static_cast<int16_t>(w.first), static_cast<int16_t>(w.last + 1));
  if (w.first >= w.count) --w.first;
  w.last = w.first;
}

// The selected colours (or only the last of them) inserted again after the selection.
void InsertCopyAfter(ColorSet& w, bool lastOnly) {
  ColorSet temp{};
  HostNewColorSet(&temp);
  int32_t first = w.first;
  if (lastOnly) w.first = w.last;
  if (HostCopyColorRange(&w, &temp)) {
    w.first = w.last + 1;
    if (!HostInsertColorSet(&temp, &w)) w.first = first;
  } else {
    w.first = first;
    MessageBeep(0);
  }
  HostDisposeColorSet(&temp);
}

bool NewOrOpen(HWND dialog, ColorManagerRecord& r, bool open) {
  ColorSet& w = r.working;
  bool goOn = AskToSaveChanges(&w);
  UpdateWindow(dialog);  // under the question, if one was asked
  if (!goOn) return false;
  HostCopyColorSet(&w, &r.undoWorking);
  HostCopyColorSet(&r.reference, &r.undoReference);
  bool done;
  if (open) {
    done = OpenColorSet(&w);
  } else {
    done = HostDefaultColorSet(&w) != 0;
    if (done) {
      // A new set has no file yet: Save asks for one.
      std::string untitled = LoadText(kUntitled);
      w.flags = static_cast<uint16_t>(w.flags & ~(kColorSetChanged | kColorSetHasFile));
      w.pathLength = static_cast<uint8_t>(std::min(untitled.size(), sizeof w.path));
      std::memcpy(w.path, untitled.data(), w.pathLength);
    }
  }
  if (!done) {
    HostCopyColorSet(&r.undoWorking, &w);
    HostCopyColorSet(&r.undoReference, &r.reference);
  }
  HostDisposeColorSet(&r.undoWorking);
  HostDisposeColorSet(&r.undoReference);
  if (!done) return false;
  SwitchPaletteLayout(PaletteOf(dialog));
  Reselect(dialog, r);
  SetTitle(dialog, w);
  return true;
}

void ReloadAfterBlend(HWND dialog, ColorManagerRecord& r) {
  Derive(r);
  LoadChannels(r, false);
  SetUpSystemControls(dialog, r.head);
  ShowAllValues(dialog);
  RepaintSampleAndSliders(dialog);
  RepaintSelectedCells(dialog);
}

void Copy(HWND dialog, ColorManagerRecord& r) {
  Snapshot(r);
  HostCopyColorRange(&r.working, &r.clipboard);
  // The manager's own copy is the newer one: Paste takes it.
  if (SystemClipboardHasColors() && OpenClipboard(dialog)) {
    EmptyClipboard();
    CloseClipboard();
  }
  Reselect(dialog, r);
}

bool MenuCommand(HWND dialog, ColorManagerRecord& r, int id) {
  ColorSet& w = r.working;
  switch (id) {
    case kNew:
    case kOpen:
      NewOrOpen(dialog, r, id == kOpen);
      return true;
    case kSave:
    case kSaveAs:
      if (SaveColorSet(&w, id == kSave)) SetTitle(dialog, w);
      return true;
    case kUndo:
      Undo(dialog, r);
      return true;
    case kCut:
    case kClear:
      // The last colour of a set stays: a Cut of it is a Copy, a Clear beeps.
      if (w.count < 2) {
        if (id == kClear) {
          MessageBeep(0);
        } else {
          Copy(dialog, r);
        }
        return true;
      }
      Snapshot(r);
      if (id == kCut) HostCopyColorRange(&w, &r.clipboard);
      RemoveSelection(w);
      Reselect(dialog, r);
      return true;
    case kCopy:
      Copy(dialog, r);
      return true;
    case kPaste:
      if (SystemClipboardHasColors()) {
        Snapshot(r);
        int32_t old = w.count;
        if (PasteColors(&w) > 0) {
          // Exactly the pasted colours are selected.
          w.first = old;
          w.last = w.count - 1;
        }
        Reselect(dialog, r);
      } else if (HasBlock(r.clipboard) && r.clipboard.count > 0) {
        Snapshot(r);
        int32_t first = w.first;
        w.first = w.last + 1;
        if (!HostInsertColorSet(&r.clipboard, &w)) w.first = first;
        Reselect(dialog, r);
      } else {
        MessageBeep(0);
      }
      return true;
    case kAdd:
    case kDuplicate:
      if (w.count < 1 || !SelectionFits(w) || w.last < 0 || (id == kDuplicate && w.last < w.first)) {
        MessageBeep(0);
        return true;
      }
      Snapshot(r);
      InsertCopyAfter(w, id == kAdd);
      Reselect(dialog, r);
      return true;
    case kSelectAll:
      w.first = 0;
      w.last = w.count - 1;
      SendMessage(dialog, WM_COMMAND, kPalette, MAKELPARAM(PaletteOf(dialog), kCodePalette));
      return true;
    case kShowNames:
      w.flags ^= kColorSetShowNames;
      SwitchPaletteLayout(PaletteOf(dialog));
      Reselect(dialog, r);
      return true;
    case kRgbBlend:
    case kCmykBlend:
    case kHslBlend:
      Snapshot(r);
      if (id == kHslBlend) {
        BlendHsl(&w);
      } else {
        BlendChannels(&w, id == kRgbBlend ? COLOR_RGB : COLOR_CMYK);
      }
      ReloadAfterBlend(dialog, r);
      return true;
    case kComplement:
      Snapshot(r);
      Complement(&w);
      // The edits show the complemented values, so the next edit starts from them.
      ReloadAfterBlend(dialog, r);
      return true;
    case kFind: {
      int32_t index = w.first;
      int found = RunFind(&w, &index, nullptr);
      // What the Find dialog covered is painted first, so the controls drawn next stay on top.
      UpdateWindow(dialog);
      if (found == 1) {
        w.first = w.last = index;
        int32_t value = HostCall981(PaletteOf(dialog));
        HostCall982(value, index, 1);
        Reselect(dialog, r);
      }
      return true;
    }
    default:
      return false;
  }
}

void InitMenu(ColorManagerRecord& r, HMENU menu) {
  RegisterColorsFormat();
  const ColorSet& w = r.working;
  auto enable = [&](int id, bool on) { EnableMenuItem(menu, static_cast<UINT>(id), MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
  enable(kUndo, HasBlock(r.undoWorking));
  enable(kPaste, HasBlock(r.clipboard) || SystemClipboardHasColors());
  enable(kClear, w.count > 1);
  bool blend = w.last >= w.first + 2;
  for (int id : {kRgbBlend, kHslBlend, kCmykBlend}) enable(id, blend);
  CheckMenuItem(menu, kShowNames, MF_BYCOMMAND | ((w.flags & kColorSetShowNames) ? MF_CHECKED : MF_UNCHECKED));
}

// ---- control notifications

bool IsChannelEdit(int id) {
  for (int k = 0; k < 4; ++k) {
    if (id == EditId(k)) return true;
  }
  return false;
}

void SpotCycle(HWND dialog, ColorManagerRecord& r) {
  ColorDialogHead& h = r.head;
  if (h.selectionCount < 1) return;
  Snapshot(r);
  int spots = 0;
  for (int32_t i = 0; i < h.selectionCount; ++i) spots += (h.selectionFirst[i].flags & COLOR_SPOT) ? 1 : 0;
  int refSpots = 0;
  for (int32_t i = 0; i < h.referenceCount; ++i) refSpots += (h.referenceFirst[i].flags & COLOR_SPOT) ? 1 : 0;
  bool refMixed = refSpots > 0 && refSpots < h.referenceCount && h.referenceCount == h.selectionCount;
  int state = 0;
  for (int32_t i = 0; i < h.selectionCount; ++i) {
    uint16_t& f = h.selectionFirst[i].flags;
    if (spots == 0) {
      f |= COLOR_SPOT;
      state = 1;
    } else if (spots == h.selectionCount && refMixed) {
      f = static_cast<uint16_t>((f & ~COLOR_SPOT) | (h.referenceFirst[i].flags & COLOR_SPOT));
      state = 2;
    } else {
      f &= static_cast<uint16_t>(~COLOR_SPOT);
    }
  }
  CheckDlgButton(dialog, kSpotBox, static_cast<UINT>(state));
  RepaintSelectedCells(dialog);
}

void SystemChanged(HWND dialog, ColorManagerRecord& r) {
  ColorDialogHead& h = r.head;
  if (h.system == h.shownSystem) return;
  Snapshot(r);
  if (h.selectionCount == 1) {
    // The colour becomes a colour of the new system: loaded in it, stored back.
    LoadChannels(r, false);
    StoreChannels(r);
  } else if (h.selectionCount > 1) {
    fills::Channels offsets;
    std::copy(h.channel, h.channel + 4, offsets.c);
    offsets = fills::ConvertOffsets(SystemOf(h.shownSystem), SystemOf(h.system), offsets);
    std::copy(offsets.c, offsets.c + 4, h.channel);
    StoreChannels(r);
  }
  SetUpSystemControls(dialog, h);
  ShowAllValues(dialog);
  SetNameEditState(dialog, h);
  RepaintSampleAndSliders(dialog);
  RepaintSelectedCells(dialog);
}

void SampleBox(HWND dialog, ColorManagerRecord& r, uint16_t code) {
  ColorDialogHead& h = r.head;
  ColorSet& w = r.working;
  if (h.selectionCount < 1) return;
  if (code == kCodeSnap) {
    Snapshot(r);
    ColorRecord c = EntryRecord(w, w.first, false);
    HWND box = GetDlgItem(dialog, kSampleBox);
    HDC dc = GetDC(box);
    fills::SnapToDisplayable(c, dc);
    ReleaseDC(box, dc);
    PutEntry(w, w.first, c);
    LoadChannels(r, false);
    ShowAllValues(dialog);
  } else if (code == kCodeRestore) {
    Snapshot(r);
    HostInsertColorSet(&r.reference, &w);
    Derive(r);
    LoadChannels(r, true);
    SetUpSystemControls(dialog, h);
    ShowAllValues(dialog);
  } else if (code == kCodeCommit) {
    Snapshot(r);
    HostCopyColorRange(&w, &r.reference);
    Derive(r);
    if (Several(h)) {
      std::fill(h.channel, h.channel + 4, 0);
      ShowAllValues(dialog);
    }
  } else {
    return;
  }
  RepaintSampleAndSliders(dialog);
  RepaintSelectedCells(dialog);
}

void Notification(HWND dialog, ColorManagerRecord& r, int id, uint16_t code) {
  if (!HasBlock(r.reference)) return;
  switch (id) {
    case IDOK:
    case IDCANCEL:
      DisposeOwnSets(r);
      if (id == IDOK) HostCall986();
      EndDialog(dialog, id == IDOK ? 1 : 0);
      return;
    case kNameEdit:
      if (code == kCodeEditFocus || code == kCodeEditAgain) {
        g_snapshotPending = true;
      } else if (code == HCN_CHANGED && GetFocus() == GetDlgItem(dialog, kNameEdit)) {
        if (g_snapshotPending) Snapshot(r);
        g_snapshotPending = false;
        StoreChannels(r);
        if (r.working.flags & kColorSetShowNames) RepaintSelectedCells(dialog);
      }
      return;
    case kSpotBox:
      SpotCycle(dialog, r);
      return;
    case kSystemPopup:
      if (code == HCN_CHANGED) SystemChanged(dialog, r);
      return;
    case kSampleBox:
      SampleBox(dialog, r, code);
      return;
    case kPalette:
      if (code == kCodePalette) Reselect(dialog, r, true);
      return;
    default:
      break;
  }
  if (int k = SliderChannel(id); k >= 0) {
    if (code == kCodeSliderDown) {
      Snapshot(r);
    } else if (code == kCodeSlider) {
      StoreChannels(r);
      ShowBound(dialog, EditId(k));
      SendDlgItemMessage(dialog, EditId(k), EM_SETSEL, 0, MAKELPARAM(0, -1));
      Repaint(dialog, id);
      Repaint(dialog, kSampleBox);
      RepaintSelectedCells(dialog);
    }
    return;
  }
  if (IsChannelEdit(id)) {
    if (code == kCodeEditFocus || code == kCodeEditAgain) {
      if (g_spinPressed) {
        g_spinPressed = false;
      } else {
        g_snapshotPending = true;
      }
    } else if (code == HCN_CHANGED) {
      if (g_snapshotPending) Snapshot(r);
      g_snapshotPending = false;
      StoreChannels(r);
      RepaintSampleAndSliders(dialog);
      RepaintSelectedCells(dialog);
    }
    return;
  }
  for (int k = 0; k < 4; ++k) {
    if (id == EditId(k) + 1 && code == HCN_SPIN_PRESSED) g_spinPressed = true;
  }
}

// After a menu command an edit that has the focus takes a snapshot again at its next value.
void TellFocusedEdit(HWND dialog) {
  HWND focus = GetFocus();
  if (!focus || GetParent(focus) != dialog) return;
  int id = GetDlgCtrlID(focus);
  if (id == kNameEdit || IsChannelEdit(id)) SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(focus, kCodeEditAgain));
}

// ---- start

BOOL Start(HWND dialog, ColorManagerRecord* r) {
  HostInitDialog(dialog, reinterpret_cast<intptr_t>(r));
  g_snapshotPending = false;
  g_spinPressed = false;
  for (ColorSet* s : {&r->reference, &r->undoWorking, &r->undoReference, &r->clipboard}) MakeEmpty(s);
  HostNewColorSet(&r->reference);
  HostCopyColorRange(&r->working, &r->reference);
  ColorDialogHead& h = r->head;
  h.shownSystem = kShownStart;
  h.system = static_cast<int16_t>(fills::ColorSystem::kRgb);
  Derive(*r);
  LoadChannels(*r, true);
  HostBindDialogControl(dialog, kNameEdit, kBindText, 0, 0, kNameChars, h.name + 1);
  HostBindPopupControl(dialog, kSystemPopup, kBindPopupList, 1, 5, static_cast<int16_t>(kSystemStrings), 5, &h.system);
  for (int k = 0; k < 4; ++k) {
    int edit = EditId(k);
    HostBindDialogControl(dialog, static_cast<int16_t>(edit), kBindChannel, 0, 0, 65535, &h.channel[k]);
    HostBindDialogControl(dialog, static_cast<int16_t>(edit + 1), kBindUnitLabel, static_cast<int16_t>(edit), 0, 0, nullptr);
    HostSubclassControl(dialog, static_cast<int16_t>(SliderId(k)), reinterpret_cast<PaletteProc>(&COLORSLIDERPROC));
    GrowByAPixel(dialog, SliderId(k));
    SetSliderRange(h, k, 0, 65535);
  }
  HostSubclassControl(dialog, kSampleBox, reinterpret_cast<PaletteProc>(&EXAMPLEBOXPROC));
  SetUpSystemControls(dialog, h);
  ShowAllValues(dialog);
  SetNameEditState(dialog, h);
  ShowSpot(dialog, h);
  SetTitle(dialog, r->working);
  CreateColorPalette(dialog, &HuebookPaletteProc);
  return TRUE;
}

// ---- the tool's messages

HostHandle DocHandle(void* document, size_t offset) { return DocGet<uint32_t>(document, offset); }
void PutDocHandle(void* document, size_t offset, HostHandle h) { DocSet<uint32_t>(document, offset, h); }

bool ReadHeader(HostHandle h, UndoHeader* out) {
  if (!h || HostGetHandleSize(h) != static_cast<int32_t>(sizeof(UndoHeader))) return false;
  std::memcpy(out, HostLockHandle(h), sizeof *out);
  return true;
}

// The document holds colour-set undo data: the header says so and the data block is a set.
ColorSet* SavedColorSet(void* document) {
  UndoHeader head{};
  if (!ReadHeader(DocHandle(document, doc::kUndo), &head) || head.kind != kColorSetUndo || head.size != sizeof(ColorSet))
    return nullptr;
  HostHandle data = DocHandle(document, doc::kUndo2);
  if (!data || HostGetHandleSize(data) != static_cast<int32_t>(sizeof(ColorSet))) return nullptr;
  return static_cast<ColorSet*>(HostLockHandle(data));
}

bool Resize(void* document, size_t offset, int32_t size) {
  HostHandle h = DocHandle(document, offset);
  HostSetHandleSize(&h, size);
  if (HostMemError() != 0) return false;
  PutDocHandle(document, offset, h);
  return true;
}

bool WriteHeader(void* document, uint16_t kind, uint16_t size) {
  if (!Resize(document, doc::kUndo, sizeof(UndoHeader))) return false;
  UndoHeader head{kind, size};
  std::memcpy(HostLockHandle(DocHandle(document, doc::kUndo)), &head, sizeof head);
  return true;
}

// The header says "nothing" until the data it describes are complete.
void ClearHeader(void* document) {
  HostHandle h = DocHandle(document, doc::kUndo);
  if (h && HostGetHandleSize(h) >= static_cast<int32_t>(sizeof(UndoHeader))) {
    std::memset(HostLockHandle(h), 0, sizeof(UndoHeader));
  }
}

void WriteColorSetUndo(void* document, const ColorSet* set) {
  HostSetToolUndoName(kSignature, LoadText(kColorSetUndoName).c_str());
  // A set still saved by an earlier change goes first: its blocks would be lost under the new one.
  if (ColorSet* old = SavedColorSet(document)) HostDisposeColorSet(old);
  ClearHeader(document);
  if (!Resize(document, doc::kUndo2, sizeof(ColorSet))) return;
  auto* saved = static_cast<ColorSet*>(HostLockHandle(DocHandle(document, doc::kUndo2)));
  std::memset(saved, 0, sizeof *saved);
  if (!HostNewColorSet(saved)) return;
  if (!HostCopyColorSet(set, saved) || !WriteHeader(document, kColorSetUndo, sizeof(ColorSet))) {
    HostDisposeColorSet(saved);
    ClearHeader(document);
  }
}

// The document's set shown everywhere again: installed (the large form past 256 colours), the
// change told, the Colors palette refreshed.
void InstallDocumentSet(ColorSet* set, HostWinHandle palette) {
  if (set->count > kLargeSet) {
    HostInstallLargeColorSet();
  } else {
    HostInstallColorSet(set);
  }
  HostColorSetChanged();
  HostColorsChanged();
  if (palette) HostPaletteRefresh(palette);
}

// ---- paint mode

void* PaintObject(void* document) {
  if (!document || HostGetValueShort(HV_29) != paint::kPaintMode) return nullptr;
  void* object = DocGet<void*>(document, doc::kPaintPalette);
  return object && paint::Count(object) > 0 ? object : nullptr;
}

bool PaintBranch(void* document) {
  return PaintObject(document) && HostTestState551() && HostTestState559() && HostTestState560();
}

// The paint colours as an unnamed RGB set; blocks sized from the count. False (nothing left
// made) on any failure.
bool WorkingSetFromPaint(void* object, ColorSet* set) {
  int32_t n = paint::Count(object);
  if (n <= 0 || n > INT32_MAX / 16) return false;
  HostHandle block = HostAllocHandle(n * paint::kTripleSize, 2);
  if (!block || HostMemError()) return false;
  auto* rgb = static_cast<uint16_t*>(HostLockHandle(block));
  paint::Read(object, rgb, n);
  bool done = false;
  if (HostNewColorSet(set)) {
    HostReallocHandle(&set->entriesHandle, n * 16);
    bool ok = HostMemError() == 0;
    if (ok) {
      HostReallocHandle(&set->namesHandle, n);
      ok = HostMemError() == 0;
    }
    if (ok) {
      set->entries = static_cast<ColorSetEntry*>(HostLockHandle(set->entriesHandle));
      set->names = static_cast<uint8_t*>(HostLockHandle(set->namesHandle));
      std::string untitled = LoadText(kUntitled).substr(0, 128);
      set->pathLength = static_cast<uint8_t>(untitled.size());
      std::memcpy(set->path, untitled.data(), untitled.size());
      set->count = n;
      set->first = set->last = 0;
      for (int32_t i = 0; i < n; ++i) {
        ColorSetEntry& e = set->entries[i];
        e = ColorSetEntry{};
        e.flags = COLOR_RGB;
        e.red = rgb[3 * i];
        e.green = rgb[3 * i + 1];
        e.blue = rgb[3 * i + 2];
        HostRgbToCmyk(&e.red, &e.cyan);
        set->names[i] = 0;
      }
      done = true;
    } else {
      HostDisposeColorSet(set);
    }
  }
  HostFreeHandle(block);
  return done;
}

// The first min(palette count, set count) colours of the set into the paint palette.
void WritePaint(void* object, const ColorSet& set) {
  int32_t n = std::min(paint::Count(object), set.count);
  if (n <= 0) return;
  HostHandle block = HostAllocHandle(n * paint::kTripleSize, 2);
  if (!block || HostMemError()) return;
  auto* rgb = static_cast<uint16_t*>(HostLockHandle(block));
  for (int32_t i = 0; i < n; ++i) {
    rgb[3 * i] = set.entries[i].red;
    rgb[3 * i + 1] = set.entries[i].green;
    rgb[3 * i + 2] = set.entries[i].blue;
  }
  paint::Write(object, rgb, n);
  HostFreeHandle(block);
}

// A palette whose triples do not fit the header's 16-bit size gets no undo data.
void WritePaintUndo(void* document, void* object) {
  int32_t n = paint::Count(object);
  if (n <= 0 || int64_t{n} * paint::kTripleSize > 0xFFFF) return;
  HostSetToolUndoName(kSignature, LoadText(kPaintUndoName).c_str());
  if (ColorSet* old = SavedColorSet(document)) HostDisposeColorSet(old);
  ClearHeader(document);
  if (!Resize(document, doc::kUndo2, n * paint::kTripleSize)) return;
  paint::Read(object, HostLockHandle(DocHandle(document, doc::kUndo2)), n);
  WriteHeader(document, kPaintUndo, static_cast<uint16_t>(n * paint::kTripleSize));
}

bool PaintUndo(void* document) {
  void* object = PaintObject(document);
  UndoHeader head{};
  if (!object || !ReadHeader(DocHandle(document, doc::kUndo), &head) || head.kind != kPaintUndo) return false;
  int32_t n = paint::Count(object);
  HostHandle data = DocHandle(document, doc::kUndo2);
  if (!data || HostGetHandleSize(data) != head.size || head.size != int64_t{n} * paint::kTripleSize) return false;
  HostHandle copy = data;
  HostCopyHandleVar(&copy);
  if (HostMemError() != 0 || !copy) return true;
  paint::Read(object, HostLockHandle(data), n);
  paint::Write(object, HostLockHandle(copy), n);
  HostFreeHandle(copy);
  HostCall844();
  return true;
}

int RunDialog(ColorManagerRecord* r) {
  HWND owner = GetActiveWindow();
  if (!owner) owner = static_cast<HWND>(HostValue<int16_t>(HV_DIALOG_OWNER));
  int result = DialogBoxParam(ModuleInstance(), MAKEINTRESOURCE(kManagerDialog), owner, &COLORMANAGERDIALOGPROC,
                              reinterpret_cast<LPARAM>(r));
  return result == 1 ? 1 : 0;
}

}  // namespace

int OpenColorManager(void* document) {
  ColorManagerRecord r{};
  if (PaintBranch(document)) {
    void* object = PaintObject(document);
    if (!WorkingSetFromPaint(object, &r.working)) return 0;
    int result = RunDialog(&r);
    if (result == 1) {
      WritePaintUndo(document, object);
      WritePaint(object, r.working);
      HostCall844();
    }
    HostDisposeColorSet(&r.working);
    return result;
  }
  ColorSet* set = HostGetColorSet();
  if (!set || !HostNewColorSet(&r.working)) return 0;
  if (!HostCopyColorSet(set, &r.working)) {
    HostDisposeColorSet(&r.working);
    return 0;
  }
  int result = RunDialog(&r);
  if (result == 1) {
    if (document) WriteColorSetUndo(document, set);
    if (HostCopyColorSet(&r.working, set)) InstallDocumentSet(set, HostFindPaletteWindow(kColorsPalette));
  }
  HostDisposeColorSet(&r.working);
  return result;
}

void UndoColors(void* document) {
  if (!document || PaintUndo(document)) return;
  ColorSet* saved = SavedColorSet(document);
  ColorSet* set = HostGetColorSet();
  if (!saved || !set) return;
  // The saved set and the document's change places: the undo data then hold the redo.
  uint8_t t[sizeof(ColorSet)];
  std::memcpy(t, saved, sizeof t);
  std::memcpy(saved, set, sizeof t);
  std::memcpy(set, t, sizeof t);
  std::string title = LoadText(kColorsTitle);
  InstallDocumentSet(set, HostFindPaletteWindow(reinterpret_cast<intptr_t>(title.c_str())));
}

void ForgetColorUndo(void* document) {
  if (!document) return;
  ColorSet* saved = SavedColorSet(document);
  if (!saved) return;
  HostDisposeColorSet(saved);
  // Should a resize fail, the header no longer names the set that is gone.
  ClearHeader(document);
  Resize(document, doc::kUndo, 0);
  Resize(document, doc::kUndo2, 0);
}

}  // namespace huebook

using namespace huebook;

DX_EXPORT BOOL COLORMANAGERDIALOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  ColorManagerRecord* r = RecordOf(dialog);
  switch (msg) {
    case WM_INITDIALOG:
      return Start(dialog, reinterpret_cast<ColorManagerRecord*>(lParam));
    case WM_INITMENU:
      if (r) InitMenu(*r, static_cast<HMENU>(wParam));
      return TRUE;
    case WM_COMMAND: {
      if (!r) return TRUE;
      int id = static_cast<int>(LOWORD(wParam));
      uint16_t code = HIWORD(lParam);
      bool fromMenu = lParam == 0 || code == 1;
      if (fromMenu && MenuCommand(dialog, *r, id)) {
        TellFocusedEdit(dialog);
        return TRUE;
      }
      Notification(dialog, *r, id, code);
      return TRUE;
    }
    case WM_CLOSE:
      if (r) DisposeOwnSets(*r);
      EndDialog(dialog, 0);
      return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL:
      SendMessage(GetDlgItem(dialog, kPalette), msg, wParam, lParam);
      return TRUE;
    default:
      return FALSE;
  }
}
