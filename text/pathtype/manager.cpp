// The Bind Text Manager (dialog 2): the baseline rule, offset, indent and direction of the next
// binding, or of the selected bound object, which is laid out again at once.
#include <cstring>
#include <vector>

#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"
#include "pathtype_core.h"
#include "windows.h"

namespace pathtype {
namespace {

// Runs the manager dialog from opening to close. openManager fills a record from the selected
// bound object or the module defaults, keeps it in g_initial and starts the modal dialog, whose
// setup copies it into g_working. OK and Apply read the controls into a new record, from which the
// defaults are stored or the object is laid out again; Cancel puts g_initial through the same
// step. g_initial must stay unchanged while the dialog is open, because Cancel and the indent
// comparison both rest on it.
constexpr int kTopRadio = 102, kBottomRadio = 103, kCenterRadio = 104, kOffsetRadio = 105;
constexpr int kIndentEdit = 106, kIndentLabel = 107, kOffsetEdit = 108, kOffsetLabel = 109;
constexpr int kApply = 110, kReverse = 111;
constexpr int16_t kBindFixed = 0x0303;
constexpr int16_t kBindLabel = 5;
constexpr Fixed kOffsetMin = static_cast<Fixed>(0xFF000000u);  // -256.0
constexpr Fixed kOffsetMax = 0x00FF0000;                      // 255.0
constexpr Fixed kIndentMax = 0x7FFF0000;                      // 32767.0

BindSettings g_initial{};  // the record the dialog was opened with

// The working record of the open dialog, whose fields the host's bound edits write.
BindSettings g_working{};

void EnableOffset(HWND dialog, bool on) {
  EnableWindow(GetDlgItem(dialog, kOffsetEdit), on);
  EnableWindow(GetDlgItem(dialog, kOffsetLabel), on);
}

// The number an edit holds, read as the host reads number text (at most 8 characters).
Fixed EditNumber(HWND dialog, int id, Fixed current) {
  char text[9] = {};
  SendDlgItemMessage(dialog, id, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  uint8_t counted[10] = {};
  HostCToPString(text, counted);
  // Starts from the caller's value, which is the answer if the host writes no number.
  Fixed value = current;
  HostBufferOp11(counted, &value);
  return value;
}

BindSettings ReadDialog(HWND dialog) {
  BindSettings r = g_working;
  // Offset stands unless one of the other three radios is checked.
  r.mode = kOffset;
  for (int id : {kTopRadio, kBottomRadio, kCenterRadio}) {
    if (IsDlgButtonChecked(dialog, id)) {
      // Radio ids are the mode plus 100, so 103 gives 3, kBottom.
      r.mode = static_cast<int16_t>(id - 100);
      break;
    }
  }
  // The other modes carry offset 0, so a number left in the disabled edit is not applied.
  r.offset = r.mode == kOffset ? EditNumber(dialog, kOffsetEdit, g_working.offset) : 0;
  r.indent = EditNumber(dialog, kIndentEdit, g_working.indent);
  r.object = g_initial.object;
  r.reverse = IsDlgButtonChecked(dialog, kReverse) ? 1 : 0;
  return r;
}

void Apply(const BindSettings& r) {
  // Direction travels as the sign of the mode: Bottom with Reverse becomes -3.
  const int16_t signedMode = static_cast<int16_t>(r.reverse ? -r.mode : r.mode);
  if (r.object == 0) {
    moduleState().defaultMode = signedMode;
    moduleState().defaultOffset = r.offset;
    return;
  }
  // The start point is kept as it was at opening unless the indent differs from the opening one.
  // Going back to that indent after an Apply therefore restores the exact stored start, with no
  // rounding from a new walk.
  Fixed startParam = g_initial.startParam;
  int32_t startSegment = g_initial.startSegment;
  int16_t startKind = g_initial.startKind;
  const ObjectHeader* h = HostGetObjectHeader(r.object);
  if (!h) return;
  if (r.indent != g_initial.indent) {
    if (r.indent == 0) {
      startKind = kDefaultStart;
    } else {
      startKind = kStoredStart;
      indentToStart(h->attachedObject2, r.indent, &startSegment, &startParam);
    }
  }
  HostUpdateDocument();
  // Every early return lies above this call, so a begun change is always ended.
  HostBeginObjectChange(r.object);
  relayout(r.object, signedMode, r.offset, startParam, startSegment, startKind, r.indent);
  HostEndObjectChange(r.object);
  HostUpdateDocument();
}

BOOL InitDialog(HWND dialog, LPARAM lParam) {
  HostInitDialog(dialog, lParam);
  const auto* given = reinterpret_cast<const BindSettings*>(lParam);
  if (given) g_working = *given;
  // A mode outside 2 to 5, such as kPlain, has no radio and shows as Offset.
  const int mode = g_working.mode >= kTop && g_working.mode <= kOffset ? g_working.mode : static_cast<int>(kOffset);
  CheckRadioButton(dialog, kTopRadio, kOffsetRadio, mode + 100);
  if (mode != kOffset) EnableOffset(dialog, false);
  HostBindDialogControl(dialog, kOffsetEdit, kBindFixed, 0, kOffsetMin, kOffsetMax, &g_working.offset);
  HostBindDialogControl(dialog, kIndentEdit, kBindFixed, 0, 0, kIndentMax, &g_working.indent);
  HostBindDialogControl(dialog, kOffsetLabel, kBindLabel, 0, kOffsetEdit, 0, nullptr);
  HostBindDialogControl(dialog, kIndentLabel, kBindLabel, 0, kIndentEdit, 0, nullptr);
  CheckDlgButton(dialog, kReverse, g_working.reverse ? 1 : 0);
  // With no object there is nothing to lay out again, and the defaults hold no indent.
  if (g_working.object == 0) {
    EnableWindow(GetDlgItem(dialog, kApply), FALSE);
    EnableWindow(GetDlgItem(dialog, kIndentEdit), FALSE);
    EnableWindow(GetDlgItem(dialog, kIndentLabel), FALSE);
  }
  return 1;
}

}  // namespace

BOOL managerDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return InitDialog(dialog, lParam);
  if (msg != WM_COMMAND) return 0;
  switch (LOWORD(wParam)) {
    case IDOK:
    case kApply: {
      Apply(ReadDialog(dialog));
      if (LOWORD(wParam) == IDOK) EndDialog(dialog, 1);
      break;
    }
    case IDCANCEL:
      // Undoes earlier Apply presses by applying the opening record, for the defaults as well as
      // for an object.
      Apply(g_initial);
      EndDialog(dialog, 0);
      break;
    case kTopRadio:
    case kBottomRadio:
    case kCenterRadio:
      EnableOffset(dialog, false);
      break;
    case kOffsetRadio:
      EnableOffset(dialog, true);
      break;
    default:
      break;
  }
  return 1;
}

void openManager(bool objectMode) {
  const int16_t selected = HostGetListItem(kSelectionObject, 0);
  const ObjectHeader* sh = selected > 0 ? HostGetObjectHeader(selected) : nullptr;
  const bool ownSelected = sh && sh->kind == kBoundTextKind && sh->owner == kSignature;
  // A request for the defaults turns into an edit of the object when the sole selected object is
  // this tool's own.
  if (!objectMode && HostGetValueShort(HV_SELECTION_LIST) == 1 && HostGetListItem(kSelectionObject, kListCount) == 1 &&
      ownSelected) {
    objectMode = true;
  }
  BindSettings r{};
  if (objectMode) {
    r.mode = kOffset;
    BoundTextHeader d{};
    if (sh && sh->kind == kBoundTextKind) {
      HostSetValueShort(HV_243, selected);
      HostSetCursor(3);
      if (readBoundHeader(selected, &d)) {
        r.mode = static_cast<int16_t>(d.mode < 0 ? -d.mode : d.mode);
        r.reverse = d.mode < 0 ? 1 : 0;
        r.offset = d.offset;
        r.startParam = d.startParam;
        r.startSegment = d.startSegment;
        r.startKind = d.startKind;
        // Without a stored start the indent shows as 0, whatever the header holds.
        r.indent = d.startKind == 0 ? 0 : d.indent;
      }
      r.object = selected;
    }
  } else {
    // Splits the signed default into mode and flag, the inverse of what Apply stores: -3 becomes 3
    // with Reverse.
    const int16_t m = moduleState().defaultMode;
    r.mode = static_cast<int16_t>(m < 0 ? -m : m);
    r.reverse = m < 0 ? 1 : 0;
    r.offset = moduleState().defaultOffset;
  }
  g_initial = r;
  DialogBoxParam(static_cast<HINSTANCE>(moduleInstance()), MAKEINTRESOURCE(2), GetActiveWindow(), &managerDialogProc,
                 reinterpret_cast<LPARAM>(&g_initial));
}

// Walks the segments until the running length reaches the indent. Segments count from 1 and the
// parameter is 16.16: with segments of 100 and 50 units, an indent of 120 gives segment 2 and
// 20/50 = 0.4. An indent past the end gives the last segment at 1.0.
void indentToStart(int16_t path, Fixed indent, int32_t* segment, Fixed* param) {
  std::vector<LongPt> points;
  if (!pathWorkingPoints(path, &points) || points.size() < 2) {
    *segment = 1;
    *param = 0;
    return;
  }
  // 64 bits wide, since the summed 16.16 lengths of a long path can pass 32 bits.
  int64_t sum = 0;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const Fixed length = pointDistance(points[i], points[i + 1]);
    // For a positive indent the sum is still below it here, so a segment that passes this test has
    // a length above zero to divide by.
    if (sum + length >= indent) {
      *segment = static_cast<int32_t>(i + 1);
      *param = HostFixedDivide(static_cast<Fixed>(indent - sum), length);
      return;
    }
    sum += length;
  }
  *segment = static_cast<int32_t>(points.size() - 1);
  *param = 0x10000;
}

}  // namespace pathtype
