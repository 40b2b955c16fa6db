// The duplication tool ("DupM"): the command "Duplication..." with its dialog "Duplication
// Specifications", and the run that makes many copies of the selection in one undo group, each
// offset by a fixed step or spread along a line the user draws, grown, turned about one of five
// points and stepped in fore colour, back colour and fill pattern.
//
// The settings live in a host handle in toolData; the dialog and each run work on a module copy.
// The document record is read from HV_DOCUMENT on every message that uses it: another document
// may be open since the last one.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/document.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "host/dialogbind.h"
#include "host_value.h"
#include "menu_update.h"
#include "repeat_settings.h"
#include "windows.h"

using namespace repeater;
using dxws::SetValue;
using dxws::Value;

DX_EXPORT BOOL REPEATERDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

constexpr uint32_t kSignature = FourCC("DupM");
constexpr uint32_t kConnectorTool = FourCC("OLnk");
constexpr UINT kMenuText = 100;
constexpr int16_t kMenuKind = 0x2003;
constexpr int16_t kSettingsFlags = 2;
constexpr int16_t kBusyCursor = 5;
constexpr int32_t kBusyDelay = 20;         // milliseconds before the busy cursor shows
constexpr int16_t kLineRequested = -99;
constexpr int16_t kKeepsSelection = 5;     // DocumentRecord +7260 while undo keeps the selection
constexpr Fixed kBoxHalf = 5 << 16;        // the rotation box: 5 units about the centre

// Dialog controls.
enum : int {
  kCopies = 3011, kUnitText = 3012, kOffsetKind = 3021, kLeft = 3022, kRight = 3023, kHOffset = 3025,
  kUp = 3026, kDown = 3027, kVOffset = 3029, kResizeKind = 3041, kWidthPicture = 3042, kHPercentSign = 3043,
  kHGrow = 3044, kHeightPicture = 3045, kVPercentSign = 3046, kVGrow = 3047,
  kForeOn = 3061, kForeStep = 3062, kForeStartLabel = 3063, kForeStart = 3064, kForeEndLabel = 3065, kForeEnd = 3066,
  kBackOn = 3071, kBackStep = 3072, kBackStartLabel = 3073, kBackStart = 3074, kBackEndLabel = 3075, kBackEnd = 3076,
  kFillOn = 3080, kFillStep = 3081, kFillStartLabel = 3082, kFillStart = 3083, kFillEndLabel = 3084, kFillEnd = 3085,
  kFillStartPercent = 3086, kFillEndPercent = 3087, kFillStartSign = 3088, kFillEndSign = 3089,
  kAngle = 3091, kClockwise = 3093, kCounterclockwise = 3094, kCentreLabel = 3100, kFirstCentre = 3101,
  kFirstSeparator = 3110, kLastSeparator = 3114, kOk = 3001, kCancel = 3002,
};
enum : int16_t {
  kLeftPicture = 3100, kRightPicture = 3101, kUpPicture = 3102, kDownPicture = 3103, kWidthBitmap = 3104,
  kHeightBitmap = 3105, kClockwisePicture = 3106, kCounterclockwisePicture = 3107,
};
constexpr size_t kUnitTextSize = 50;

HINSTANCE g_instance = 0;
ToolParams* g_pb = nullptr;
DuplicationSettings g_work{};  // the module copy the dialog and the run work on
HWND g_dialog = 0;

uint8_t* Document() { return Value<uint8_t*>(HV_DOCUMENT); }

DuplicationSettings* Stored() {
  if (!g_pb || !g_pb->toolData) return nullptr;
  return static_cast<DuplicationSettings*>(HostLockHandle(static_cast<HostHandle>(g_pb->toolData)));
}

LongRect BoundsOf(int16_t object) {
  LongRect r{};
  HostGetObjectBounds(&r, object);
  return r;
}

uint8_t KindOf(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  return h ? h->kind : 0;
}

int16_t AttachedOf(int16_t object) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  return h ? h->attachedObject : 0;
}

// to - from, held within the 32-bit range.
Fixed Span(Fixed from, Fixed to) {
  return static_cast<Fixed>(std::clamp<int64_t>(int64_t{to} - from, INT32_MIN, INT32_MAX));
}

ColorRecord RecordOf(const uint16_t rgb[3]) {
  ColorRecord c{};
  HostRgbWordsToColorEntry(rgb, &c);
  return c;
}

// ---- Attributes

enum AttributeKind { kFill = 1, kFore = 2, kBack = 3 };

// Text takes its attributes from current values: the value is saved, replaced, applied by
// HostSetObjectProperty and put back, so the user's own current pattern and colour outlast the
// run. Nothing may return between the change and the restore. The pattern counts for kFill only,
// the colour record for the other two kinds.
void ApplyTextAttribute(uint8_t* doc, int16_t object, int kind, const ColorRecord& c, int16_t pattern) {
  if (kind == kFill) {
    const int16_t saved = DocGet<int16_t>(doc, doc::kCurrentPattern);
    DocSet<int16_t>(doc, doc::kCurrentPattern, pattern);
    HostSetObjectProperty(1, object);
    DocSet<int16_t>(doc, doc::kCurrentPattern, saved);
    return;
  }
  if (c.flags & 0x4000) {  // a process colour: the record itself, and its colour pair
    if (kind == kFore) {
      HostSetObjectForeColor(object, &c);
    } else {
      HostSetObjectBackColor(object, &c);
    }
    const ObjectHeader* h = HostGetObjectHeader(object);
    const int16_t saved = DocGet<int16_t>(doc, doc::kColorPair);
    DocSet<int16_t>(doc, doc::kColorPair, static_cast<int16_t>(h ? h->host44 : 0));
    HostSetObjectProperty(12, object);
    DocSet<int16_t>(doc, doc::kColorPair, saved);
    return;
  }
  uint16_t saved[3] = {};
  HostGetSetValue(HV_155, saved, kValueGet);
  uint16_t rgb[3] = {c.red, c.green, c.blue};
  HostGetSetValue(HV_155, rgb, kValueSet);
  HostSetObjectProperty(kind == kFore ? 8 : 9, object);
  HostGetSetValue(HV_155, saved, kValueSet);
}

void ApplyOne(uint8_t* doc, int16_t object, int kind, const ColorRecord& c, int16_t pattern, int depth);

void ApplyMembers(uint8_t* doc, int16_t group, int kind, const ColorRecord& c, int16_t pattern, int depth) {
  const int16_t count = HostGetListItem(group, -1);
  for (int16_t i = 0; i < count; ++i) {
    HostBusyTick();
    ApplyOne(doc, HostGetListItem(group, i), kind, c, pattern, depth + 1);
  }
}

void ApplyOne(uint8_t* doc, int16_t object, int kind, const ColorRecord& c, int16_t pattern, int depth) {
  // Numbers below 3 are passed over (1 is the selection itself). The depth limit ends the
  // recursion should a group turn up inside itself.
  if (object < 3 || depth > 64) return;
  if (HostObjectHasText(object)) return ApplyTextAttribute(doc, object, kind, c, pattern);
  const uint8_t k = KindOf(object);
  if (k == OBJ_GROUP) return ApplyMembers(doc, object, kind, c, pattern, depth);
  const int16_t attached = AttachedOf(object);
  if (kind == kFill) {
    if (k == OBJ_LINE || k == OBJ_KIND_18 || k == OBJ_BITMAP || HostIsImageObject(object)) return;
    // The header keeps the pattern in one byte; the largest grey, 154 + 100 = 254, still fits. An
    // attached object gets the same pattern, so the two stay alike.
    if (ObjectHeader* h = HostGetObjectHeader(object)) h->fillPattern = static_cast<uint8_t>(pattern);
    if (ObjectHeader* a = attached > 2 ? HostGetObjectHeader(attached) : nullptr) a->fillPattern = static_cast<uint8_t>(pattern);
    return;
  }
  if (k == OBJ_KIND_18 || k == OBJ_BITMAP) return;
  if (kind == kBack) return HostSetObjectBackColor(object, &c);
  HostSetObjectForeColor(object, &c);
  const bool attachedText = attached > 2 && KindOf(attached) == OBJ_TEXT;
  // Back colours have returned by now. For a fore colour the text needs a call of its own, aimed
  // at the attached object when that is the text and at the object itself otherwise.
  if (k == OBJ_TEXT || attachedText) HostDupOp397(attachedText ? attached : object, c.red, c.green, c.blue);
}

void ApplyAttribute(uint8_t* doc, int16_t object, int kind, const ColorRecord& c, int16_t pattern) {
  ApplyOne(doc, object, kind, c, pattern, 0);
}

// ---- The run

// One colour's state from copy to copy (fore or back).
struct ColorState {
  bool on = false;
  int16_t step = kConstant;
  int16_t index = 0, startIndex = 0, endIndex = 0;
  uint16_t rgb[3] = {};
  int32_t increment[3] = {};

  // The start comes in two forms, an index for palette stepping and a record for the other kinds.
  // For kConstant the increments stay 0, so Next gives the same colour each time.
  ColorState(bool enabled, int16_t stepKind, int16_t start, int16_t end, const ColorRecord& from, const ColorRecord& to,
             int copies)
      : on(enabled), step(stepKind), index(start), startIndex(start), endIndex(end), rgb{from.red, from.green, from.blue} {
    if (step != kByGradient) return;
    increment[0] = ChannelStep(from.red, to.red, copies);
    increment[1] = ChannelStep(from.green, to.green, copies);
    increment[2] = ChannelStep(from.blue, to.blue, copies);
  }

  // The record of this copy; the state moves on to the next.
  ColorRecord Next() {
    if (step == kByPalette) {
      uint16_t entry[3] = {};
      HostGetPaletteRgb(index, entry);
      // Moved on after the entry is read, so the first copy gets the start index: from 3 to 5 the
      // copies take 3, 4, 5, 3.
      index = NextPaletteIndex(index, startIndex, endIndex);
      return RecordOf(entry);
    }
    const ColorRecord c = RecordOf(rgb);
    // The sum is cut back to 16 bits. From 0 to 65535 over 5 copies the words are 0, 16383, 32766,
    // 49149 and 65532; the wrapped value formed after the last one is not used.
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint16_t>(rgb[i] + increment[i]);
    return c;
  }
};

// Turns copy j by j times the angle, as each copy starts from the unturned source: 30 degrees per
// copy makes 90 for the third, or 270 the other way round. The bounds are those after the move and
// the growth. False means the host could not rotate; the copy is disposed of by then, so the
// caller must not touch it again.
bool RotateCopy(uint8_t* doc, const DuplicationSettings& s, int16_t copy, int32_t j) {
  const LongRect r = BoundsOf(copy);
  const int16_t angle = CopyAngle(s.rotateAngle, j, s.rotateDirection != 0, DocGet<int16_t>(doc, doc::kRotationSense) != 0);
  LongPt c{};
  switch (s.rotateCentre) {
    case 0: c = LongPt{r.top, r.left}; break;
    case 1: c = LongPt{r.top, r.right}; break;
    case 3: c = LongPt{r.bottom, r.left}; break;
    case 4: c = LongPt{r.bottom, r.right}; break;
    // Catches 2, the centre, and any value outside 0..4. The sums are 64-bit because two 32-bit
    // coordinates can overflow when added.
    default:
      c = LongPt{static_cast<Fixed>((int64_t{r.top} + r.bottom) >> 1), static_cast<Fixed>((int64_t{r.left} + r.right) >> 1)};
      break;
  }
  // The host takes the point as a box around it: a centre at 100 becomes 95 to 105. CopyMove with
  // a factor of 1 serves as an addition that stops at the 32-bit limits.
  const LongRect box{CopyMove(1, c.v, -kBoxHalf), CopyMove(1, c.h, -kBoxHalf), CopyMove(1, c.v, kBoxHalf),
                     CopyMove(1, c.h, kBoxHalf)};
  if (HostRotateObject(copy, angle, &box) != 0) {
    HostDisposeObject(copy);
    return false;
  }
  const uint8_t k = KindOf(copy);
  const int16_t attached = AttachedOf(copy);
  const uint8_t ak = attached > 2 ? KindOf(attached) : 0;
  if (k == OBJ_GROUP || k == OBJ_TEXT || k == OBJ_ARC || ak == OBJ_TEXT || ak == OBJ_ARC) return true;
  ObjectHeader* h = HostGetObjectHeader(copy);
  if (!h) return true;
  h->host58 = 0;
  h->host60 = 0;
  if (attached > 2) {
    SetValue<int16_t>(HV_152, 1);
    HostDisposeObject(attached);
    SetValue<int16_t>(HV_152, 0);
    // The header is fetched again because the disposal may have moved it, and the link is cleared
    // because it would name an object that is gone.
    if ((h = HostGetObjectHeader(copy))) h->attachedObject = 0;
  }
  return true;
}

// The undo group's copy of the selection data, into the object the document's step names.
void KeepSelectionForUndo(uint8_t* doc) {
  const ObjectHeader* selection = HostGetObjectHeader(1);
  const int32_t size = selection ? selection->kindLong : 0;
  HostHandle h = size > 0 ? HostAllocHandle(size, 0) : 0;
  if (!h) return;  // no room: the object the step names stays as it was
  void* data = HostGetObjectData(1);
  void* block = HostLockHandle(h);
  if (data && block) {
    HostMoveMemory(data, block, size);
    HostSetObjectData(DocGet<int16_t>(doc, doc::kUndoGroup), block, size);
    DocSet<int16_t>(doc, doc::kSavedObjectCount, static_cast<int16_t>(DocGet<int16_t>(doc, doc::kSavedObjectCount) + 1));
    HostHandle undo = DocGet<HostHandle>(doc, doc::kUndo2);
    if (undo) {
      // The handle goes by address and may come back changed, so it is stored again; the block is
      // emptied, not freed.
      HostSetHandleSize(&undo, 0);
      DocSet<HostHandle>(doc, doc::kUndo2, undo);
    }
  }
  HostFreeHandle(h);
}

// Settles the source, works out the steps, then loops. Each copy is made from the source and
// placed k steps from it, not from the copy before, so a skipped copy does not shift the later
// ones. A request is the drawn line: left and top are its start, right and bottom its end, and the
// start need not be the smaller.
void DuplicateSelection(const DuplicationSettings& s, const LongRect* request) {
  uint8_t* doc = Document();
  if (!doc) return;
  DocSet<int16_t>(doc, doc::kLineRequest, 0);
  SetValue<int32_t>(HV_31, HostDupOp401() + kBusyDelay);

  // The source: the one selected object, or a temporary group of the selection.
  int16_t source = -1;
  bool temporary = false;
  if (HostGetListItem(1, -1) == 1) {
    source = HostGetListItem(1, 0);
  } else {
    SetValue<int32_t>(HV_31, HostDupOp401() + kBusyDelay);
    // Duplicated as a rectangle, the selection gives a holder of the selected objects
    // themselves; its kind byte goes back to what it was (the selection's group kind).
    ObjectHeader* sel = HostGetObjectHeader(1);
    const uint8_t kind = sel ? sel->kind : OBJ_GROUP;
    if (sel) sel->kind = OBJ_RECT;
    source = HostDuplicateObject(1);
    (void)Value<int32_t>(HV_31);
    // Put back before the check for failure, so the selection has its own kind again on both
    // paths; the header is fetched anew because the duplication may have moved it.
    if ((sel = HostGetObjectHeader(1))) sel->kind = kind;
    if (source == -1) return;
    HostUnlinkObject(source);
    if (ObjectHeader* g = HostGetObjectHeader(source)) g->kind = OBJ_GROUP;
    temporary = true;
  }
  // The connector tool makes plain lines of the connectors the copies are made from.
  if (const int16_t loaded = HostIsToolLoaded(kConnectorTool); loaded > 0) {
    // The tool's number comes back counted from 1, while the message wants it from 0.
    HostSendToolMessage(static_cast<int16_t>(loaded - 1), nullptr, TM_LINK_DUPLICATE, source);
  }
  // From here to HostEndUndoGroup nothing returns: a failure in the loop only breaks out of it, so
  // the group is closed and a temporary source disposed of on every path.
  HostBeginUndoGroup(0, s.copies);
  if (DocGet<int16_t>(doc, doc::kSelection) != -1) HostUpdateDocument();
  HostCall45();

  LongRect b = BoundsOf(source);
  Fixed dh = 0, dv = 0, baseH = 0, baseV = 0;
  const bool alongLine = request && s.offsetKind != kByLength;
  if (!alongLine) {
    // The dialog holds the offsets to 0 and above, so the direction supplies the sign.
    dh = s.hDirection == 0 ? -s.hOffset : s.hOffset;
    dv = s.vDirection == 0 ? -s.vOffset : s.vOffset;
  } else {
    // Copies stand at both ends of the line, so there is one step fewer than copies: 5 copies over
    // 400 units lie 100 apart. A single copy divides by 1.0 instead of 0.
    const Fixed steps = s.copies == 1 ? 0x10000 : HostLongToFixed(s.copies - 1);
    dh = HostFixedDivide(Span(request->left, request->right), steps);
    dv = HostFixedDivide(Span(request->top, request->bottom), steps);
    // The move that brings the source's centre to the start of the line: with the centre at 120
    // and the start at 300 the base is 180, and the loop adds k steps to it.
    baseH = CopyMove(-1, static_cast<Fixed>(b.left + ((int64_t{b.right} - b.left) >> 1)), request->left);
    baseV = CopyMove(-1, static_cast<Fixed>(b.top + ((int64_t{b.bottom} - b.top) >> 1)), request->top);
  }
  Fixed gh = s.hGrowLength, gv = s.vGrowLength;
  if (s.resizeKind == kResizeByPercentage) {
    // A share of the source's size for each step, not compounded: 10 percent of 200 units is 20,
    // so with k = 3 the copy is 260 wide.
    gh = HostFixedMultiply(static_cast<Fixed>((int64_t{b.right} - b.left) / 100), s.hGrowPercent);
    gv = HostFixedMultiply(static_cast<Fixed>((int64_t{b.bottom} - b.top) / 100), s.vGrowPercent);
  }
  const int32_t busy = Value<int32_t>(HV_31);
  HostSetCursor(kBusyCursor);
  SetValue<int32_t>(HV_31, busy);

  ColorState fore(s.foreOn != 0, s.foreStep, s.foreStartIndex, s.foreEndIndex, s.foreStart, s.foreEnd, s.copies);
  ColorState back(s.backOn != 0, s.backStep, s.backStartIndex, s.backEndIndex, s.backStart, s.backEnd, s.copies);
  int16_t pattern = s.fillStart;
  // Kept in fixed point so that uneven steps do not lose their fraction. From 0 to 100 percent
  // over 5 copies the step is 25, giving patterns 154, 179, 204, 229 and 254.
  Fixed grey = HostLongToFixed(s.fillStartPercent);
  const Fixed greyStep = s.copies < 2 ? 0 : HostFixedRatio(static_cast<int16_t>(s.fillEndPercent - s.fillStartPercent),
                                                          static_cast<int16_t>(s.copies - 1));
  const int16_t held = static_cast<int16_t>(Value<int16_t>(HV_152) + 1);
  SetValue<int16_t>(HV_152, held);

  const bool isLine = KindOf(source) == OBJ_LINE;
  const ColorRecord none{};
  for (int32_t j = 1; j <= s.copies; ++j) {
    HostUndoGroupStep();
    // With a line the first copy has k = 0, so it sits at the start in the source's own size;
    // otherwise it is already one step away. Rotation goes by j and so turns the first copy in
    // both cases.
    const int32_t k = request ? j - 1 : j;
    const Fixed kf = HostLongToFixed(k);
    b = BoundsOf(source);
    // Tried on the source's bounds before a copy exists. A source 40 wide that shrinks by 15 a
    // step gives 25, 10 and then -5, which is skipped without using up a colour or pattern. Lines
    // are let through whatever their extent.
    b.right = CopyMove(1, b.right, HostFixedMultiply(kf, gh));
    b.bottom = CopyMove(1, b.bottom, HostFixedMultiply(kf, gv));
    if ((b.bottom < b.top || b.right < b.left) && !isLine) continue;  // this copy would turn inside out

    const int16_t copy = HostDuplicateObject(source);
    (void)Value<int32_t>(HV_31);
    // Copies already made stay, and the cleanup below still runs.
    if (copy == -1) break;
    // The copies gather in object 1, whose bounds and window area are brought up to date after the
    // loop.
    HostAddToGroup(1, copy);
    DocSet<int16_t>(doc, doc::kSelection, 1);

    if (fore.on) ApplyAttribute(doc, copy, kFore, fore.Next(), 0);
    if (back.on) ApplyAttribute(doc, copy, kBack, back.Next(), 0);
    if (s.fillOn) {
      if (s.fillStep == kFillByPalette) {
        ApplyAttribute(doc, copy, kFill, none, pattern);
        pattern = NextFillPattern(pattern, s.fillStart, s.fillEnd);
      } else if (s.fillStep == kByGrayScale) {
        ApplyAttribute(doc, copy, kFill, none, static_cast<int16_t>(HostFixedToShort(grey) + kGrayPatternBase));
        grey = CopyMove(1, grey, greyStep);
      } else {
        ApplyAttribute(doc, copy, kFill, none, s.fillStart);
      }
    }
    const Fixed mh = CopyMove(k, dh, baseH), mv = CopyMove(k, dv, baseV);
    if (mh != 0 || mv != 0) HostMoveObject(copy, mh, mv);
    bool changed = false;
    if (gh != 0 || gv != 0) {
      // Read after the move. Only the right and bottom edges shift, so the copy grows from its top
      // left corner.
      LongRect r = BoundsOf(copy);
      r.bottom = CopyMove(1, r.bottom, HostFixedMultiply(kf, gv));
      r.right = CopyMove(1, r.right, HostFixedMultiply(kf, gh));
      LongPt a{}, z{};
      HostRectToPoints(&r, &a, &z);
      HostFitObjectToPoints(copy, &a, &z, 1);
      changed = true;
    }
    if (s.rotateAngle != 0) {
      // The copy is already disposed of on failure, so the loop must end before the redraw below.
      if (!RotateCopy(doc, s, copy, j)) break;
      changed = true;
    }
    if (changed) HostRedrawObjectRects(copy, nullptr, nullptr);
  }
  SetValue<int16_t>(HV_152, static_cast<int16_t>(std::max(0, held - 1)));
  if (temporary) {
    // As a rectangle it takes nothing with it: its members are the selected objects themselves.
    if (ObjectHeader* g = HostGetObjectHeader(source)) g->kind = OBJ_RECT;
    HostDisposeObject(source);
  }
  if (DocGet<int16_t>(doc, doc::kUndoStage) == kKeepsSelection) KeepSelectionForUndo(doc);
  HostUpdateObjectBounds(1);
  HostUpdateDocument();
  RECT area{}, view{};
  HostGetObjectWindowRect(1, &area);
  InflateRect(&area, 5, 5);
  HostGetViewRect(&view);
  IntersectRect(&area, &area, &view);
  HostInvalidateWindowRect(&area);
  if (request) HostDupOp402();
  HostEndUndoGroup();
}

// ---- The dialog

HWND Item(int id) { return GetDlgItem(g_dialog, id); }
void Enable(int id, bool on) { EnableWindow(Item(id), on ? TRUE : FALSE); }
void Show(int id, bool on) { ShowWindow(Item(id), on ? SW_SHOW : SW_HIDE); }

// Puts the unit name in place of the first % in the control's own text. The mark is used up by
// this, so it is done once for each dialog; without a mark or a document the text stays as it is.
void SetUnitText(const uint8_t* doc) {
  char text[kUnitTextSize + 1] = {};
  GetDlgItemText(g_dialog, kUnitText, text, static_cast<int>(sizeof text));
  std::string shown = text;
  const size_t mark = shown.find('%');
  if (mark == std::string::npos || !doc) return;
  // The name has a length byte; no more of it is taken than the text's buffer holds.
  const size_t length = std::min<size_t>(doc[doc::kUnitName], kUnitTextSize);
  shown.replace(mark, 1, reinterpret_cast<const char*>(doc + doc::kUnitName + 1), length);
  shown.resize(std::min(shown.size(), kUnitTextSize));
  SetDlgItemText(g_dialog, kUnitText, shown.c_str());
}

void OffsetRule() {
  const bool byLength = g_work.offsetKind == kByLength;
  for (int id : {kLeft, kRight, kUp, kDown, kHOffset, kVOffset}) Enable(id, byLength);
}

// Length and percentage have separate fields in g_work, so changing the kind and back finds the
// earlier figures. With rebind false the two controls must already point at the right pair, as
// they do after the binding in InitDialog.
void ResizeRule(bool rebind) {
  const bool percent = g_work.resizeKind == kResizeByPercentage;
  Show(kHPercentSign, percent);
  Show(kVPercentSign, percent);
  if (!rebind) return;
  const WPARAM type = percent ? kBindFixed : kBindLength;
  SendDlgItemMessage(g_dialog, kHGrow, HCM_SETTYPE, type, 0);
  SendDlgItemMessage(g_dialog, kVGrow, HCM_SETTYPE, type, 0);
  SendDlgItemMessage(g_dialog, kHGrow, HCM_REBIND, 1, reinterpret_cast<LPARAM>(percent ? &g_work.hGrowPercent : &g_work.hGrowLength));
  SendDlgItemMessage(g_dialog, kVGrow, HCM_REBIND, 1, reinterpret_cast<LPARAM>(percent ? &g_work.vGrowPercent : &g_work.vGrowLength));
}

// A constant colour uses the start only, so the end controls need a changing step as well as the
// check box.
void ColorRule(int16_t on, int16_t step, int popup, int startLabel, int start, int endLabel, int end) {
  for (int id : {popup, startLabel, start}) Enable(id, on != 0);
  for (int id : {endLabel, end}) Enable(id, on != 0 && step != kConstant);
}

// Grey scale works from percentages and the other kinds from patterns, so one pair of fields is
// shown while the other is hidden. Hidden controls get their enabled state too, so it is right
// once they appear.
void FillRule() {
  const bool grey = g_work.fillStep == kByGrayScale;
  for (int id : {kFillStartPercent, kFillEndPercent, kFillStartSign, kFillEndSign}) Show(id, grey);
  for (int id : {kFillStart, kFillEnd}) Show(id, !grey);
  const bool on = g_work.fillOn != 0;
  for (int id : {kFillStep, kFillStartLabel, kFillStart, kFillStartPercent, kFillStartSign}) Enable(id, on);
  const bool end = on && g_work.fillStep != kFillConstant;
  for (int id : {kFillEndLabel, kFillEnd, kFillEndPercent, kFillEndSign}) Enable(id, end);
}

// With an angle of 0 the run does not call RotateCopy, so direction and centre would have no
// effect.
void RotationRule() {
  const bool on = g_work.rotateAngle != 0;
  for (int id : {kClockwise, kCounterclockwise, kCentreLabel}) Enable(id, on);
  for (int i = 0; i < 5; ++i) Enable(kFirstCentre + i, on);
}

void ApplyRules() {
  OffsetRule();
  ResizeRule(false);
  ColorRule(g_work.foreOn, g_work.foreStep, kForeStep, kForeStartLabel, kForeStart, kForeEndLabel, kForeEnd);
  ColorRule(g_work.backOn, g_work.backStep, kBackStep, kBackStartLabel, kBackStart, kBackEndLabel, kBackEnd);
  FillRule();
  RotationRule();
}

// Binds the input controls to their fields in g_work, which the rules then read instead of asking
// the controls. g_dialog has to be set first, because SetUnitText and the rules reach the controls
// through it.
void InitDialog(HWND dialog, LPARAM lParam) {
  g_dialog = dialog;
  const auto d = static_cast<HostWinHandle>(dialog);
  HostInitDialog(d, lParam);
  DuplicationSettings& w = g_work;
  // The run relies on these limits: copies - 1 is not negative and fits the 16-bit ratio, and
  // percentages up to 100 keep the grey pattern within a byte.
  HostBindDialogControl(d, kCopies, kBindInteger, 0, 1, 10000, &w.copies);
  HostBindDialogControl(d, kAngle, kBindInteger, 0, 0, 359, &w.rotateAngle);
  HostBindDialogControl(d, kFillStartPercent, kBindInteger, 0, 0, 100, &w.fillStartPercent);
  HostBindDialogControl(d, kFillEndPercent, kBindInteger, 0, 0, 100, &w.fillEndPercent);
  HostBindDialogControl(d, kHOffset, kBindLength, 0, 0, 16383L << 16, &w.hOffset);
  HostBindDialogControl(d, kVOffset, kBindLength, 0, 0, 16383L << 16, &w.vOffset);
  const bool percent = w.resizeKind == kResizeByPercentage;
  const int16_t growType = percent ? kBindFixed : kBindLength;
  HostBindDialogControl(d, kHGrow, growType, 0, -16384L * 65536, 16383L << 16, percent ? &w.hGrowPercent : &w.hGrowLength);
  HostBindDialogControl(d, kVGrow, growType, 0, -16384L * 65536, 16383L << 16, percent ? &w.vGrowPercent : &w.vGrowLength);
  HostBindDialogControl(d, kFirstCentre, kBindButtonGroup, 0, 0, 0, &w.rotateCentre);
  HostBindDialogControl(d, kLeft, kBindButtonGroup, kLeftPicture, 0, 0, &w.hDirection);
  HostBindDialogControl(d, kRight, kBindButtonGroup, kRightPicture, 0, 0, &w.hDirection);
  HostBindDialogControl(d, kUp, kBindButtonGroup, kUpPicture, 0, 0, &w.vDirection);
  HostBindDialogControl(d, kDown, kBindButtonGroup, kDownPicture, 0, 0, &w.vDirection);
  HostBindDialogControl(d, kClockwise, kBindButtonGroup, kClockwisePicture, 0, 0, &w.rotateDirection);
  HostBindDialogControl(d, kCounterclockwise, kBindButtonGroup, kCounterclockwisePicture, 0, 0, &w.rotateDirection);
  HostBindDialogControl(d, kWidthPicture, kBindPictureStatic, kWidthBitmap, 0, 0, nullptr);
  HostBindDialogControl(d, kHeightPicture, kBindPictureStatic, kHeightBitmap, 0, 0, nullptr);
  HostBindDialogControl(d, kForeOn, kBindCheckBox, 0, 0, 0, &w.foreOn);
  HostBindDialogControl(d, kBackOn, kBindCheckBox, 0, 0, 0, &w.backOn);
  HostBindDialogControl(d, kFillOn, kBindCheckBox, 0, 0, 0, &w.fillOn);
  for (int id = kFirstSeparator; id <= kLastSeparator; ++id) HostBindDialogControl(d, static_cast<int16_t>(id), kBindSeparator, 0, 0, 0, nullptr);
  HostBindPopupControl(d, kOffsetKind, kBindPopupList, 1, 2, 3001, 2, &w.offsetKind);
  HostBindPopupControl(d, kResizeKind, kBindPopupList, 1, 2, 3011, 2, &w.resizeKind);
  HostBindPopupControl(d, kForeStep, kBindPopupList, 1, 3, 3021, 3, &w.foreStep);
  HostBindPopupControl(d, kBackStep, kBindPopupList, 1, 3, 3021, 3, &w.backStep);
  HostBindPopupControl(d, kFillStep, kBindPopupList, 1, 3, 3031, 3, &w.fillStep);
  HostBindColorPopup(d, kForeStart, kForeStartLabel, &w.foreStart);
  HostBindColorPopup(d, kForeEnd, kForeEndLabel, &w.foreEnd);
  HostBindColorPopup(d, kBackStart, kBackStartLabel, &w.backStart);
  HostBindColorPopup(d, kBackEnd, kBackEndLabel, &w.backEnd);
  HostBindPatternPopup(d, kFillStart, kFillStartLabel, &w.fillStart);
  HostBindPatternPopup(d, kFillEnd, kFillEndLabel, &w.fillEnd);
  SetUnitText(Document());
  ApplyRules();
}

int16_t IndexOf(const ColorRecord& c) { return HostPaletteIndexOfRgb(c.red, c.green, c.blue, 4); }

// The rules read g_work, so they depend on the bound control having stored its new value before
// its notification arrives here.
void Command(int id) {
  switch (id) {
    case kOffsetKind: return OffsetRule();
    case kResizeKind: return ResizeRule(true);
    case kForeOn:
    case kForeStep:
      return ColorRule(g_work.foreOn, g_work.foreStep, kForeStep, kForeStartLabel, kForeStart, kForeEndLabel, kForeEnd);
    case kBackOn:
    case kBackStep:
      return ColorRule(g_work.backOn, g_work.backStep, kBackStep, kBackStartLabel, kBackStart, kBackEndLabel, kBackEnd);
    case kFillOn:
    case kFillStep: return FillRule();
    case kAngle: return RotationRule();
    case kOk:
      // The dialog edits colours as records, but palette stepping goes by index, so the indices
      // are worked out once, when the choice is final.
      g_work.foreStartIndex = IndexOf(g_work.foreStart);
      g_work.foreEndIndex = IndexOf(g_work.foreEnd);
      g_work.backStartIndex = IndexOf(g_work.backStart);
      g_work.backEndIndex = IndexOf(g_work.backEnd);
      EndDialog(g_dialog, 1);
      return;
    case kCancel:
    case IDCANCEL: EndDialog(g_dialog, 0); return;
    default: return;
  }
}

// ---- Messages

int32_t MenuCommand() {
  // The result is -1 without settings, 0 without a document or when the dialog was not accepted,
  // and 1 once it was.
  DuplicationSettings* stored = Stored();
  if (!stored) return -1;
  if (!Document()) return 0;
  std::memcpy(&g_work, stored, sizeof g_work);
  const int result = DialogBox(g_instance, "REPEATER", Value<HWND>(HV_DIALOG_OWNER), reinterpret_cast<DLGPROC>(REPEATERDLGPROC));
  g_dialog = 0;
  if (result != 1) return 0;
  // The handle is locked afresh, because the pointer from before may no longer hold after the
  // dialog.
  if ((stored = Stored())) std::memcpy(stored, &g_work, sizeof g_work);
  HostSettingsChanged();
  if (g_work.offsetKind == kByLength) {
    DuplicateSelection(g_work, nullptr);
  } else if (uint8_t* doc = Document()) {
    // Nothing is copied yet: the tool state and the mark in the document ask for a line, and the
    // run comes with TM_RUN_DUPLICATION, whose argument carries it.
    HostAfterEdit28();
    HostSetToolState(3);
    DocSet<int16_t>(doc, doc::kLineRequest, kLineRequested);
  }
  HostAfterEdit28();
  return 1;
}

void Init(ToolParams* pb) {
  char text[64] = {};
  LoadString(g_instance, kMenuText, text, sizeof text);
  if (!pb->toolData) {
    const HostHandle h = HostAllocHandle(sizeof(DuplicationSettings), kSettingsFlags);
    if (auto* s = h ? static_cast<DuplicationSettings*>(HostLockHandle(h)) : nullptr) {
      const uint16_t black[3] = {0, 0, 0};
      const DuplicationSettings d = DefaultSettings(RecordOf(black));
      std::memcpy(s, &d, sizeof d);
      // Stored only once the block is filled, so toolData does not name unset settings. If memory
      // fails the menu item is still added, and MenuCommand answers -1.
      pb->toolData = static_cast<uint32_t>(h);
    } else if (h) {
      HostFreeHandle(h);
    }
  }
  HostAppendMenuItem(text, kMenuKind, kSignature, 0);
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT BOOL REPEATERDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      InitDialog(dialog, lParam);
      return TRUE;
    case WM_COMMAND:
      Command(LOWORD(wParam));
      return TRUE;
    case WM_PAINT:
      ValidateRect(dialog, nullptr);
      return TRUE;
    default:
      return FALSE;
  }
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  dx::host::SetHostDispatch(pb->hostDispatch);
  // A message can arrive while another is being handled, as during the dialog, so the outer
  // parameters are kept and put back at the end.
  ToolParams* const saved = g_pb;
  g_pb = pb;
  switch (msg) {
    case TM_INIT:
      Init(pb);
      break;
    case TM_QUIT:
      if (pb->toolData) HostFreeHandle(static_cast<HostHandle>(pb->toolData));
      // Cleared so that neither Stored nor a later TM_INIT takes the freed handle for live
      // settings.
      pb->toolData = 0;
      break;
    case TM_MENU_UPDATE: {
      const uint8_t* doc = Document();
      if (doc && DocGet<int16_t>(doc, doc::kSelection) != -1) dxws::EnableToolMenuItem(pb);
      break;
    }
    case TM_MENU_COMMAND:
      *result = MenuCommand();
      break;
    case TM_RUN_DUPLICATION:
      if (const DuplicationSettings* stored = Stored()) {
        // The run gets its own copy, so it neither reads through the handle while calling the host
        // nor changes g_work.
        DuplicationSettings run;
        std::memcpy(&run, stored, sizeof run);
        LongRect line{};
        // The argument is the address of the line's rectangle; 0 means there is none, and the run
        // then uses the fixed offsets.
        if (pb->msgArg) std::memcpy(&line, reinterpret_cast<const void*>(pb->msgArg), sizeof line);
        DuplicateSelection(run, pb->msgArg ? &line : nullptr);
      }
      break;
    default:
      break;
  }
  g_pb = saved;
}
