// The object specifications tool ("ObjM"): the menu command "&Object Specs..." reads the selected
// object (or the selection as a whole) into an ObjectSpecRecord, lets the user edit it in
// "Object Specifications", and hands the host the values as loaded and as edited as two creation
// records; the host changes the object or rebuilds it as another type. The dialog's type pop-up
// draws and hit-tests its items through TOOLTYPEPALPROC. docs/shapinfo.md.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "host/dialogbind.h"
#include "host/document.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/objcreate.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "shape_record.h"
#include "windows.h"

using namespace shapinfo;

// Declared ahead of the unnamed namespace because MenuCommand hands the dialog procedure to
// DialogBox before its definition appears.
DX_EXPORT BOOL SHAPINFODLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT LRESULT TOOLTYPEPALPROC(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

constexpr uint32_t kSignature = FourCC("ObjM");
constexpr int16_t kMenuKind = 13;
constexpr int16_t kMenuPosition = 4;
constexpr UINT kMenuTextString = 101;
constexpr int16_t kBusyCursor = 12;
constexpr size_t kEditCountOffset = 2106;  // DocumentRecord: a word the command adds 2 to

// Dialog controls.
enum : int {
  kType = 211, kDepth = 213, kDpi = 215, kPostScript = 216, kCaption = 217, kForeLabel = 220, kFore = 221,
  kBackLabel = 222, kBack = 223, kFillLabel = 224, kFill = 225, kTopLabel = 230, kTop = 231, kLeftLabel = 232,
  kLeft = 233, kBottomLabel = 234, kBottom = 235, kRightLabel = 236, kRight = 237, kStartLabel = 240,
  kStart = 241, kDeltaLabel = 242, kDelta = 243, kObjNumber = 248, kPenSizeLabel = 250, kPenSize = 251,
  kPenPatternLabel = 256, kPenPattern = 257, kPenModeLabel = 258, kPenMode = 259, kUnitLabel = 203, kInfo = 166,
};

// Strings.
enum : UINT {
  kDepthStrings = 110, kDpiStrings = 115, kStrStartAngle = 124, kStrDeltaAngle = 125, kStrDiaHorz = 126,
  kStrDiaVert = 127, kStrPostScript = 130, kStrKeepSize = 131, kStrObjectsInGroup = 142, kStrBitmapMemory = 143,
  kStrRightLeft = 144, kStrBottomTop = 145, kStrCalculate = 167,
};

constexpr Fixed kOne = 0x10000;
constexpr Fixed F(int v) { return static_cast<Fixed>(static_cast<uint32_t>(v) << 16); }
// The high word 0x0167 is 359 and the low word adds 65535/65536, so a full turn cannot be entered
// as a positive angle.
constexpr Fixed kAngleMax = 0x0167FFFF;  // just under 360

HINSTANCE g_instance = 0;
// The dialog's controls are bound to the fields of g_work and edit them in place, so its address
// must stay fixed while the dialog is up. g_loaded keeps the values from before the edit, to
// restore from and to describe the old object to the host.
ObjectSpecRecord g_work{};
ObjectSpecRecord g_loaded{};
ObjectCreateRecord g_createLoaded{};
ObjectCreateRecord g_createEdited{};
// Set in StartDialog and read by both window procedures: one hands it out on request, the other
// greys and refuses items by it.
uint16_t g_mask = 0;

int LoadText(UINT id, char* buf, int size) {
  // Made an empty string first, so a string that fails to load shows as nothing instead of stack
  // contents.
  buf[0] = 0;
  return LoadString(g_instance, id, buf, size);
}

uint8_t* Document() {
  void* doc = nullptr;
  HostGetSetValue(HV_DOCUMENT, &doc, kValueGet);
  return static_cast<uint8_t*>(doc);
}

HWND ValueWindow(int32_t selector) {
  HostWinHandle w = 0;
  HostGetSetValue(selector, &w, kValueGet);
  return static_cast<HWND>(w);
}

// -1 stands for no document, and UpdateMenu then leaves the menu item as it is.
int16_t SelectionList() {
  const uint8_t* doc = Document();
  return doc ? DocGet<int16_t>(doc, doc::kSelection) : -1;
}

// The one selected object, or the selection itself.
int16_t Target() { return HostGetListItem(kSelectionObject, kListCount) == 1 ? HostGetListItem(kSelectionObject, 0) : kSelectionObject; }

// True when the test holds for the target or for one of its members.
template <typename Test>
bool AnyOf(int16_t target, Test test) {
  // The target is tested before its members, and the search goes one level down: members of a
  // member are not visited.
  if (test(target)) return true;
  const int16_t n = HostGetListItem(target, kListCount);
  for (int16_t i = 0; i < n; ++i) {
    if (test(HostGetListItem(target, i))) return true;
  }
  return false;
}

int ScreenBits() {
  HDC screen = GetDC(0);
  const int bits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(0, screen);
  return bits;
}

// The message data is a handle to the menu table and the low argument is the row of this tool's
// entry.
void UpdateMenu(const ToolParams* pb) {
  const auto table = static_cast<HostHandle>(pb->msgData);
  const auto* rows = static_cast<const MenuEntry*>(HostLockHandle(table));
  const int16_t row = msgArgLo(pb);
  // The end of the row, not its start, is compared with the size of the block, so a partly present
  // last entry is rejected too.
  if (!rows || row < 0 || (row + 1) * static_cast<int32_t>(sizeof(MenuEntry)) > HostGetHandleSize(table)) return;
  const MenuEntry& e = rows[row];
  const int16_t selection = SelectionList();
  if (selection == -1) return;
  const bool fixed = AnyOf(Target(), [](int16_t o) { return HostTestObjectFlag(o) != 0; });
  const UINT how = selection == 1 && !fixed ? MF_ENABLED : (MF_GRAYED | MF_DISABLED);
  // The table counts positions from 1 while MF_BYPOSITION counts from 0, so position 4 is passed
  // as 3.
  EnableMenuItem(static_cast<HMENU>(e.menu & 0xFFFF), static_cast<UINT>(e.position - 1), MF_BYPOSITION | how);
}

// Runs the whole command: load, edit, then one bracketed change in the host. The result is 1 after
// the change has been handed over, and 0 when a member is locked or the dialog did not end with
// OK.
int32_t MenuCommand() {
  HostCall896();
  HostSetCursor(kBusyCursor);
  const int16_t target = Target();
  if (AnyOf(target, [](int16_t o) { return HostIsObjectLocked(o) != 0; })) return 0;
  LoadRecord(target, ScreenBits(), &g_work);
  // Both records must be equal before the dialog opens, since StartDialog reads the two of them
  // and later code compares g_work with g_loaded.
  g_loaded = g_work;
  const HWND drawing = ValueWindow(HV_DRAW_WINDOW);
  // DialogBox returns when the dialog has closed: 1 from Ok, 0 from Cancel, -1 if it could not be
  // created. Anything but 1 leaves the object untouched.
  const int ended = DialogBox(g_instance, "SHAPINFO", drawing, &SHAPINFODLGPROC);
  UpdateWindow(drawing);
  if (ended != 1) return 0;
  HostUpdateDocument();
  HostAfterEdit28();
  // Must be matched by HostEndObjectChange with the same target, so nothing between the two
  // returns early.
  HostBeginObjectChange(target);
  // The selection as a whole while the host's step holds a snapshot (kind 12): the snapshot's
  // data takes the selection's place for the change (kind 26), and goes back when nothing new
  // came of it.
  bool swapped = false;
  int16_t snapshot = 0;
  // A selection that is still to be a group skips the swap; the snapshot is needed when the whole
  // is to become one object of another type.
  if (target == kSelectionObject && HostGetValueShort(HV_74) == 12 && g_work.specType != kTypeGroup) {
    HostSetValueShort(HV_74, 26);
    snapshot = HostGetValueShort(HV_75);
    HostSwapObjectData(kSelectionObject, snapshot);
    swapped = true;
  }
  BuildCreateRecord(g_work, &g_createEdited);
  // Set after BuildCreateRecord, which clears the record and would wipe the mark. The loaded
  // record keeps 0 here.
  g_createEdited.edited = 1;
  BuildCreateRecord(g_loaded, &g_createLoaded);
  HostMakeObjectFromSpec(&g_createLoaded, &g_createEdited);
  // Read back after the call, because the number decides below whether a new object came of it.
  const int16_t made = g_createEdited.objectNumber;
  // Only after the swap above: with no snapshot taken there is nothing to unlink or swap back.
  if (swapped && HostGetValueShort(HV_74) == 26) {
    const ObjectHeader* h = made ? HostGetObjectHeader(made) : nullptr;
    // A result that exists and is not a group replaces the members: its number is noted for the
    // host and the snapshot's members are unlinked.
    if (made != 0 && h && h->kind != OBJ_GROUP) {
      HostSetValueShort(HV_166, made);
      HostSetValueShort(HV_165, 0);
      const int16_t n = HostGetListItem(snapshot, kListCount);
      for (int16_t i = 0; i < n; ++i) HostUnlinkObject(HostGetListItem(snapshot, i));
    } else {
      // Puts back the kind and swaps a second time, which undoes the first swap.
      HostSetValueShort(HV_74, 12);
      HostSwapObjectData(kSelectionObject, snapshot);
    }
  }
  HostEndObjectChange(target);
  HostUpdateDocument();
  if (uint8_t* doc = Document()) DocSet<int16_t>(doc, kEditCountOffset, static_cast<int16_t>(DocGet<int16_t>(doc, kEditCountOffset) + 2));
  return 1;
}

// ---- The dialog

void Enable(HWND dialog, std::initializer_list<int> ids, bool on) {
  for (int id : ids) EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

void SetString(HWND dialog, int id, UINT string) {
  char text[128];
  LoadText(string, text, sizeof text);
  SetDlgItemText(dialog, id, text);
}

// Sends no field address, for use after code has changed a value that the control is already bound
// to. Rebind below also points the control at another field.
void Redisplay(HWND dialog, int id) { SendDlgItemMessage(dialog, id, HCM_REBIND, 1, 0); }
void Rebind(HWND dialog, int id, void* field) { SendDlgItemMessage(dialog, id, HCM_REBIND, 1, reinterpret_cast<LPARAM>(field)); }

// Negation is done unsigned, so the lowest value, -32768.0, comes back as itself instead of
// overflowing. Add and Sub wrap around in the same way.
Fixed Abs(Fixed v) { return v < 0 ? static_cast<Fixed>(0u - static_cast<uint32_t>(v)) : v; }
Fixed Add(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
Fixed Sub(Fixed a, Fixed b) { return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

bool IsLine() { return g_work.specType == kTypeLine; }
bool IsBitmap() { return g_work.specType == kTypeBitmap; }

// The size fields' range in size mode: a line's deltas may be negative.
Fixed SizeMin(Fixed corner) { return IsLine() ? Sub(Abs(corner), F(32766)) : 0; }
// The absolute corner is taken off the limit so that corner plus size stays within range. A top of
// 100 allows a height up to 32665, and for a line down to -32666.
Fixed SizeMax(Fixed corner) { return Sub(F(32765), Abs(corner)); }

// The same two controls show either the size or the far edge. Call this again whenever sizeMode
// flips, or the fields go on editing the value that is no longer shown.
void BindSizeFields(HWND dialog) {
  LongRect& b = g_work.bounds;
  if (g_work.sizeMode) {
    HostBindDialogControl(dialog, kBottom, kBindLength, 0, SizeMin(b.top), SizeMax(b.top), &g_work.height);
    HostBindDialogControl(dialog, kRight, kBindLength, 0, SizeMin(b.left), SizeMax(b.left), &g_work.width);
  } else {
    HostBindDialogControl(dialog, kBottom, kBindPositionV, 0, F(-32768), F(32767), &b.bottom);
    HostBindDialogControl(dialog, kRight, kBindPositionH, 0, F(-32768), F(32767), &b.right);
  }
}

// The two angle controls double as the corner diameters of a rounded rectangle. A sweep may be
// negative, a start angle may not.
void BindAngleFields(HWND dialog) {
  if (g_work.specType == kTypeRoundRect) {
    HostBindDialogControl(dialog, kStart, kBindLength, 0, 0, F(32767), &g_work.cornerH);
    HostBindDialogControl(dialog, kDelta, kBindLength, 0, 0, F(32767), &g_work.cornerV);
  } else {
    HostBindDialogControl(dialog, kStart, kBindFixed, 0, 0, kAngleMax, &g_work.startAngle);
    HostBindDialogControl(dialog, kDelta, kBindFixed, 0, F(-360), kAngleMax, &g_work.deltaAngle);
  }
}

void SizeLabels(HWND dialog) {
  const bool size = g_work.sizeMode != 0;
  if (IsLine()) {
    SetDlgItemText(dialog, kTopLabel, "Start v:");
    SetDlgItemText(dialog, kLeftLabel, "Start h:");
    SetDlgItemText(dialog, kBottomLabel, size ? "Delta v:" : "End v:");
    SetDlgItemText(dialog, kRightLabel, size ? "Delta h:" : "End h:");
  } else {
    SetDlgItemText(dialog, kTopLabel, "Top:");
    SetDlgItemText(dialog, kLeftLabel, "Left:");
    SetDlgItemText(dialog, kBottomLabel, size ? "Height:" : "Bottom:");
    SetDlgItemText(dialog, kRightLabel, size ? "Width:" : "Right:");
  }
}

// The top left corner and the size are taken as given, and the far edges follow from them.
void RecomputeCorners() {
  g_work.bounds.right = Add(g_work.bounds.left, g_work.width);
  g_work.bounds.bottom = Add(g_work.bounds.top, g_work.height);
}

// A bitmap's size from its pixels at the resolution.
void SizeFromPixels() {
  // The fallback to 72 keeps the divisor from being zero. At 150 dpi, 300 pixels give 300 x 72 /
  // 150 = 144 units.
  const Fixed dpi = F(g_work.dpi > 0 ? g_work.dpi : 72);
  g_work.width = HostFixedDivide(HostFixedMultiply(F(g_work.pixelsH), F(72)), dpi);
  g_work.height = HostFixedDivide(HostFixedMultiply(F(g_work.pixelsV), F(72)), dpi);
  RecomputeCorners();
}

// Fills the one information line according to the type. For a bitmap it also writes: the pixel
// counts in g_work are worked out again from size and resolution, so both must be current before
// the call.
void UpdateInfo(HWND dialog, bool forced) {
  char text[320] = {};
  if (g_work.specType == kTypeGroup) {
    int32_t count = 0;
    HostCountGroupObjects(g_work.objectNumber, &count, -1);
    char head[64];
    LoadText(kStrObjectsInGroup, head, sizeof head);
    std::snprintf(text, sizeof text, "%s%ld", head, static_cast<long>(count));
  } else if (IsBitmap()) {
    g_work.pixelsH = PixelsFor(g_work.width, g_work.dpi);
    g_work.pixelsV = PixelsFor(g_work.height, g_work.dpi);
    const int64_t k = BitmapMemoryK(g_work);
    char head[64];
    LoadText(kStrBitmapMemory, head, sizeof head);
    // BitmapMemoryK truncates, so a small bitmap gives 0; "<1K" is shown in its place.
    if (k <= 0) std::snprintf(text, sizeof text, "%s<1K", head);
    else std::snprintf(text, sizeof text, "%s%lldK", head, static_cast<long long>(k));
  } else {
    // The first selected object is looked at, because objectNumber may stand for the selection as
    // a whole.
    const int16_t first = HostGetListItem(kSelectionObject, 0);
    const ObjectHeader* h = first > 0 ? HostGetObjectHeader(first) : nullptr;
    // A long path takes a while to measure: the user asks for it with a click on the line.
    if (!forced && h && (h->kind == OBJ_POLYGON || h->kind == OBJ_CURVE) && h->kindLong >= 100) {
      LoadText(kStrCalculate, text, sizeof text);
    } else {
      char area[128] = {}, perimeter[128] = {};
      HostGetMeasureText(1, area);
      HostGetMeasureText(2, perimeter);
      std::snprintf(text, sizeof text, "%s     %s", area, perimeter);
    }
  }
  SetDlgItemText(dialog, kInfo, text);
}

// Applies the type's table row first and then the exceptions for text and bitmaps, which depend on
// other fields of g_work. That order matters, since the later calls override the earlier ones. It
// also changes labels and bindings, so it has to run after each change of type or of a check box.
void EnableControls(HWND dialog) {
  const ControlRow& row = RowOf(g_work.specType);
  Enable(dialog, {212, kDepth}, row.on[kGroupDepth]);
  Enable(dialog, {214, kDpi}, row.on[kGroupDpi]);
  Enable(dialog, {kPostScript}, row.on[kGroupPostScript]);
  Enable(dialog, {kForeLabel, kFore, kBackLabel, kBack}, row.on[kGroupColors]);
  Enable(dialog, {kFillLabel, kFill}, row.on[kGroupFill]);
  Enable(dialog, {kTopLabel, kTop, kLeftLabel, kLeft}, row.on[kGroupTopLeft]);
  Enable(dialog, {kBottomLabel, kBottom, kRightLabel, kRight}, row.on[kGroupBottomRight]);
  Enable(dialog, {kStartLabel, kStart, kDeltaLabel, kDelta}, row.on[kGroupAngles]);
  Enable(dialog, {kInfo}, row.on[kGroupInfo]);
  Enable(dialog, {kPenSizeLabel, kPenSize}, row.on[kGroupPenSize]);
  Enable(dialog, {kPenPatternLabel, kPenPattern}, row.on[kGroupPenPattern]);
  Enable(dialog, {kPenModeLabel, kPenMode}, row.on[kGroupPenMode]);
  const bool text = g_work.specType == kTypeText;
  Enable(dialog, {kCaption}, text && g_work.postScript == 0);
  if (text) {
    // PostScript text has both dimensions open to editing. Other text has its height disabled, and
    // its width too when it is a caption.
    if (g_work.postScript) {
      Enable(dialog, {kBottomLabel, kBottom, kRightLabel, kRight}, true);
    } else {
      Enable(dialog, {kBottomLabel, kBottom}, false);
      Enable(dialog, {kRightLabel, kRight}, g_work.caption == 0);
    }
  }
  if (IsBitmap()) {
    // With the size kept, any width or height entered meanwhile is dropped for the loaded one.
    if (g_work.keepSize) {
      g_work.width = g_loaded.width;
      g_work.height = g_loaded.height;
      RecomputeCorners();
      Redisplay(dialog, kBottom);
      Redisplay(dialog, kRight);
    }
    // Size and resolution are not both free: once the dpi differs from the loaded value, the size
    // fields are closed.
    Enable(dialog, {kBottomLabel, kBottom, kRightLabel, kRight}, g_work.keepSize == 0 && g_work.dpi == g_loaded.dpi);
    if (g_loaded.specType != kTypeBitmap) Enable(dialog, {kTopLabel, kTop, kLeftLabel, kLeft}, false);
    // One check box serves two fields: keepSize for a bitmap, postScript for other types. Text and
    // binding are switched together so the label matches what a click changes.
    SetString(dialog, kPostScript, kStrKeepSize);
    HostBindDialogControl(dialog, kPostScript, kBindCheckBox, 0, 0, 0, &g_work.keepSize);
    // An object that was not loaded as a bitmap cannot turn keepSize off, so it stays at the 1
    // that LoadRecord gave it.
    Enable(dialog, {kPostScript}, g_loaded.specType == kTypeBitmap);
    SizeLabels(dialog);
    return;
  }
  SetString(dialog, kPostScript, kStrPostScript);
  HostBindDialogControl(dialog, kPostScript, kBindCheckBox, 0, 0, 0, &g_work.postScript);
  const bool round = g_work.specType == kTypeRoundRect;
  SetString(dialog, kStartLabel, round ? kStrDiaHorz : kStrStartAngle);
  SetString(dialog, kDeltaLabel, round ? kStrDiaVert : kStrDeltaAngle);
  // Repeated here because a change to or from a rounded rectangle changes the fields behind these
  // controls.
  BindAngleFields(dialog);
  SizeLabels(dialog);
}

// One direction of the bounds: the near corner (top or left), the far edge, the size between
// them and the field that shows the size or the edge.
struct Side {
  // The first three members refer into g_work, so assigning through a Side changes the record
  // itself. The loaded values are copies.
  Fixed& corner;
  Fixed& edge;
  Fixed& size;
  int field;
  Fixed loadedEdge, loadedSize;
};
Side SideOf(bool vertical) {
  LongRect& b = g_work.bounds;
  if (vertical) return Side{b.top, b.bottom, g_work.height, kBottom, g_loaded.bounds.bottom, g_loaded.height};
  return Side{b.left, b.right, g_work.width, kRight, g_loaded.bounds.right, g_loaded.width};
}

// Top or Left changed: the far edge follows, and the size field's range follows the edge.
void CornerMoved(HWND dialog, bool vertical) {
  Side s = SideOf(vertical);
  // The size is put back before the edge is computed from it, so that moving a kept bitmap cannot
  // stretch it.
  if (IsBitmap() && g_work.keepSize) s.size = s.loadedSize;
  s.edge = Add(s.corner, s.size);
  // The limits depend on the corner, so they are renewed before the field shows its value. With a
  // height of 50, moving the top from 100 to 150 puts the bottom at 200.
  SendDlgItemMessage(dialog, s.field, HCM_SETMAX, 0, SizeMax(s.corner));
  if (g_work.sizeMode) SendDlgItemMessage(dialog, s.field, HCM_SETMIN, 0, SizeMin(s.corner));
  Rebind(dialog, s.field, g_work.sizeMode ? static_cast<void*>(&s.size) : static_cast<void*>(&s.edge));
}

void SizeChanged(HWND dialog, bool vertical) {
  Side s = SideOf(vertical);
  // The value on display was just edited, so the hidden one is derived from it.
  if (g_work.sizeMode) s.edge = Add(s.corner, s.size);
  else s.size = Sub(s.edge, s.corner);
  // With keepSize on, the pixels are fixed and the resolution gives way: 288 pixels over 144 units
  // make 144 dpi. UpdateInfo is not called here, as it would compute the pixel counts anew. A size
  // of zero or less leaves the dpi alone.
  if (IsBitmap() && g_work.keepSize) {
    const int32_t pixels = vertical ? g_work.pixelsV : g_work.pixelsH;
    if (s.size > 0) g_work.dpi = HostFixedToShort(HostFixedMultiply(HostFixedDivide(F(pixels), s.size), F(72)));
    Redisplay(dialog, kDpi);
  } else {
    UpdateInfo(dialog, false);
  }
}

void DpiChanged(HWND dialog) {
  if (!IsBitmap()) return;
  // Starts from the loaded size, so repeated changes of the dpi do not build on one another's
  // rounding.
  g_work.width = g_loaded.width;
  g_work.height = g_loaded.height;
  RecomputeCorners();
  // With keepSize off, the pixels stay and the size changes. With it on, the size stays and
  // UpdateInfo below derives new pixel counts.
  if (g_work.keepSize == 0) SizeFromPixels();
  Redisplay(dialog, kBottom);
  Redisplay(dialog, kRight);
  EnableControls(dialog);
  UpdateInfo(dialog, false);
}

void ToggleSizeMode(HWND dialog) {
  g_work.sizeMode = g_work.sizeMode ? 0 : 1;
  // Whichever pair is about to be shown is first derived from the other, so the switch carries
  // over what the user entered.
  if (g_work.sizeMode == 0) {
    RecomputeCorners();
  } else {
    g_work.height = Sub(g_work.bounds.bottom, g_work.bounds.top);
    g_work.width = Sub(g_work.bounds.right, g_work.bounds.left);
  }
  BindSizeFields(dialog);
  SizeLabels(dialog);
}

// Right left of left (or bottom above top): the beep, the alert, the loaded edge back.
bool EdgeInOrder(HWND dialog, bool vertical) {
  Side s = SideOf(vertical);
  // Equal edges pass, so a size of zero is accepted.
  if (s.corner <= s.edge) return true;
  MessageBeep(0);
  HostShowStringAlert(static_cast<int16_t>(vertical ? kStrBottomTop : kStrRightLeft), static_cast<HostWinHandle>(g_instance));
  s.edge = s.loadedEdge;
  if (g_work.sizeMode) {
    s.edge = Add(s.corner, s.size);
    Rebind(dialog, s.field, &s.size);
  } else {
    // The size is derived again from the restored edge, so the two agree whichever is shown next.
    s.size = Sub(s.edge, s.corner);
    Rebind(dialog, s.field, &s.edge);
  }
  return false;
}

void Ok(HWND dialog) {
  bool ok = true;
  // A line may end above or to the left of its start, so its edges are not checked.
  if (!IsLine()) {
    ok = EdgeInOrder(dialog, false);
    // The call stands before the && so that the second direction is checked and corrected even
    // when the first has failed.
    ok = EdgeInOrder(dialog, true) && ok;
  }
  if (ok) EndDialog(dialog, 1);
  else SetFocus(dialog);
  // EndDialog only marks the dialog for closing, and DialogBox returns after this handler, so the
  // adjusted sweep still reaches MenuCommand. A sweep of 359.5 becomes 359, and 0 becomes 1
  // degree.
  if (g_work.deltaAngle > F(359)) g_work.deltaAngle = F(359);
  else if (g_work.deltaAngle < F(-359)) g_work.deltaAngle = F(-359);
  else if (g_work.deltaAngle == 0) g_work.deltaAngle = kOne;
}

void StartDialog(HWND dialog, LPARAM lParam) {
  HostInitDialog(dialog, lParam);
  // Has to precede the next line, because g_mask is a copy and would miss a later change to the
  // table.
  if (g_loaded.specType == kTypeGroup) SetGroupCompositeWithheld(HostGetListItem(kSelectionObject, kListCount) > 1);
  g_mask = RowOf(g_loaded.specType).mask;
  // The mask 0x3FFE leaves bit 0 clear, so such text can stay text but become nothing else.
  if (HostIsFlowingText(g_work.objectNumber)) g_mask = kFlowingTextMask;
  // The unit's name is a counted string in the document record: a terminated copy of it.
  char unit[256] = {};
  if (const uint8_t* doc = Document()) {
    // The length is one byte, at most 255, and the buffer has 256 zeroed bytes, so a terminator is
    // left after the copy.
    const uint8_t n = doc[doc::kUnitName];
    std::memcpy(unit, doc + doc::kUnitName + 1, n);
  }
  HostShapinfoOp419(dialog, unit, nullptr, nullptr, nullptr);
  UpdateInfo(dialog, false);
  HostBindPopupControl(dialog, kDepth, kBindPopupList, 0, 0, kDepthStrings, 4, &g_work.depthIndex);
  HostBindPopupControl(dialog, kDpi, kBindNumberCombo, 16, 2304, kDpiStrings, 4, &g_work.dpi);
  HostBindDialogControl(dialog, kPostScript, kBindCheckBox, 0, 0, 0, &g_work.postScript);
  HostBindDialogControl(dialog, kCaption, kBindCheckBox, 0, 0, 0, &g_work.caption);
  HostBindControlPair661(dialog, kType, 210, &g_work.specType);
  HostBindColorPopup(dialog, kFore, kForeLabel, &g_work.foreColor);
  HostBindColorPopup(dialog, kBack, kBackLabel, &g_work.backColor);
  HostBindPatternPopup(dialog, kFill, kFillLabel, &g_work.fillPattern);
  HostBindPatternPopup(dialog, kPenPattern, kPenPatternLabel, &g_work.penPattern);
  HostBindPenSizePopup(dialog, kPenSize, kPenSizeLabel, &g_work.penSize);
  HostBindPopup382(dialog, kPenMode, kPenModeLabel, &g_work.penMode);
  HostBindDialogControl(dialog, kTop, kBindPositionV, 0, F(-32766), F(32767), &g_work.bounds.top);
  HostBindDialogControl(dialog, kLeft, kBindPositionH, 0, F(-32766), F(32767), &g_work.bounds.left);
  BindSizeFields(dialog);
  BindAngleFields(dialog);
  HostBindDialogControl(dialog, kUnitLabel, 4, 0, 0, 0, nullptr);
  HostBindDialogControl(dialog, kObjNumber, kBindNumberDisplay, 0, 0, 0, &g_work.objectNumber);
  for (int id = 260; id <= 263; ++id) HostBindDialogControl(dialog, id, kBindSeparator, 0, 0, 0, nullptr);
  // Comes last because it refines what was bound above: for a bitmap it moves the PostScript check
  // box over to keepSize.
  EnableControls(dialog);
}

bool Inside(HWND dialog, int id, int x, int y) {
  LongRect r{};
  HostGetWindowLongRect(static_cast<HostWinHandle>(GetDlgItem(dialog, id)), &r);
  // The point is converted to Fixed to match the host's rectangle. Right and bottom are exclusive.
  const Fixed h = F(x), v = F(y);
  return h >= r.left && h < r.right && v >= r.top && v < r.bottom;
}

void Command(HWND dialog, int id, uint16_t code) {
  // Change notices for fields with arithmetic behind them are handled here and return. For other
  // controls the code falls through to the second switch, which goes by the id alone.
  if (code == HCN_CHANGED) {
    switch (id) {
      case kTop: CornerMoved(dialog, true); return;
      case kLeft: CornerMoved(dialog, false); return;
      case kBottom: SizeChanged(dialog, true); return;
      case kRight: SizeChanged(dialog, false); return;
      case kDpi: DpiChanged(dialog); return;
      case kDepth: UpdateInfo(dialog, false); return;
      default: break;
    }
  }
  // Typing in the dpi box takes effect as the text changes, before the field is left.
  if (id == kDpi && code == CBN_EDITUPDATE) {
    DpiChanged(dialog);
    return;
  }
  switch (id) {
    case kType:
    case kPostScript:
    case kCaption:
      // The size is brought up to date first, since UpdateInfo computes the pixel counts from it.
      if (IsBitmap() && g_work.keepSize == 0) {
        SizeFromPixels();
        Redisplay(dialog, kBottom);
        Redisplay(dialog, kRight);
      }
      UpdateInfo(dialog, false);
      EnableControls(dialog);
      return;
    // A click on either label switches both fields between size and far edge.
    case kBottomLabel:
    case kRightLabel:
      ToggleSizeMode(dialog);
      return;
    case kInfo:
      UpdateInfo(dialog, true);
      return;
    case IDOK:
      Ok(dialog);
      return;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return;
    default:
      return;
  }
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  // Kept for LoadText and DialogBox, which find the strings and the dialog template through this
  // instance.
  g_instance = instance;
  return 1;
}

DX_EXPORT BOOL SHAPINFODLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      StartDialog(dialog, lParam);
      return FALSE;
    case WM_COMMAND:
      Command(dialog, LOWORD(wParam), HIWORD(lParam));
      return FALSE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The casts to int16_t keep the sign of coordinates that lie left of or above the client
      // area.
      const int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
      for (int id : {static_cast<int>(kRightLabel), static_cast<int>(kBottomLabel), static_cast<int>(kInfo)}) {
        if (Inside(dialog, id, x, y)) {
          // The click is sent on as an ordinary command with a zero notification code, so Command
          // handles it in its second switch.
          SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), 0);
          break;
        }
      }
      return FALSE;
    }
    case HDM_GETTYPEMASK:
      // The answer goes through the caller's pointer; the return value stays FALSE as for the
      // other messages.
      if (lParam) *reinterpret_cast<uint16_t*>(lParam) = g_mask;
      return FALSE;
    default:
      return FALSE;
  }
}

DX_EXPORT LRESULT TOOLTYPEPALPROC(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case HPM_DRAWITEM: {
      if (!lParam) return 0;
      // The parameter points to two words: the left and top of the item's picture.
      const auto* xy = reinterpret_cast<const int16_t*>(lParam);
      const int item = static_cast<int>(wParam);
      HostWinHandle module = 0;
      HostGetSetValue(HV_HOST_INSTANCE, &module, kValueGet);
      HDC dc = GetDC(window);
      const bool withheld = !Offers(g_mask, item);
      // GetSysColor gives 0 for grey text when the display has no solid grey. In that case the
      // picture is drawn normally and thinned out afterwards.
      if (withheld && GetSysColor(COLOR_GRAYTEXT) != 0) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      }
      // Picture numbers run parallel to the type numbers, so the item is simply added to the base.
      const int16_t bitmap = static_cast<int16_t>(kTypeBitmapBase + item);
      if (module) HostDrawBitmapResource(dc, xy[0], xy[1], module, bitmap, SRCCOPY);
      else HostDrawHostBitmap(dc, xy[0], xy[1], 0, 0, bitmap, SRCCOPY);
      if (withheld && GetSysColor(COLOR_GRAYTEXT) == 0) {
        // No grey to draw in: every other pixel of the picture is whitened.
        static const WORD kRows[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
        HBITMAP pattern = CreateBitmap(8, 8, 1, 1, kRows);
        HBRUSH brush = CreatePatternBrush(pattern);
        HGDIOBJ old = SelectObject(dc, brush);
        PatBlt(dc, xy[0], xy[1], 24, 16, 0x00AC0744);
        // The old brush goes back before the deletes, since GDI objects must not be deleted while
        // selected into a device context.
        SelectObject(dc, old);
        DeleteObject(brush);
        DeleteObject(pattern);
      }
      ReleaseDC(window, dc);
      return 0;
    }
    case HPM_HITTEST: {
      const int16_t item = HostToolTypeOp417(static_cast<HostWinHandle>(window), static_cast<int32_t>(lParam));
      // Offers also rejects numbers outside 1..14, so a miss and a withheld item get the same
      // answer.
      if (!Offers(g_mask, item)) return SendMessage(window, HPM_NOITEM, 0, 0);
      return item;
    }
    default:
      return HostCallControlProc(static_cast<HostWinHandle>(window), static_cast<uint16_t>(msg), wParam, lParam);
  }
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  switch (msg) {
    case TM_INIT: {
      // Must come before HostInsertMenuItem, the first host call made here.
      dx::host::SetHostDispatch(pb->hostDispatch);
      pb->toolData = 0;
      // Static, so the text outlives this call.
      static char text[64];
      LoadText(kMenuTextString, text, sizeof text);
      HostInsertMenuItem(text, kMenuKind, kSignature, kMenuPosition, nullptr);
      return;
    }
    // Enables or greys the item for the current selection; the result stays 0.
    case TM_MENU_UPDATE:
      UpdateMenu(pb);
      return;
    case TM_MENU_COMMAND:
      *result = MenuCommand();
      return;
    default:
      return;
  }
}
