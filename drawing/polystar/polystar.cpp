// The polygon and star tools ("NGON" and "STAR"): two tools in one module, each with its own
// settings record, entry and manager dialog. A mouse-down runs the drag gesture inside the
// message: the figure follows the mouse as feedback and becomes a polygon object on release.
#include <cstdio>
#include <cstring>

#include "host/port.h"
#include "host/services.h"
#include "shape.h"
#include "windows.h"

namespace {

using polystar::Settings;

constexpr uint32_t kStoreType = FourCC("SEXY");
constexpr int16_t kPaintMode = 30;

// Holds what differs between the two tools, so the code below is shared. Control ids are turned
// into values by subtracting a base, so the bases must stay in step with the id ranges tested in
// ManagerMessage.
struct ToolSpec {
  uint32_t signature;
  int16_t storeId;
  Settings defaults;
  int dialogId;
  int editId;
  int radioBase;     // radio button of mode m: radioBase + m
  int presetBase;    // preset button id - presetBase = sides
  bool star;
};

// With preset base 102, button 105 gives 3 sides and button 110 gives 8; radio ids 101 to 103 give
// modes 0 to 2.
constexpr ToolSpec kPolygon{FourCC("NGON"), 1000, polystar::kPolygonDefaults, 101, 104, 101, 102, false};
// Star modes continue after the polygon ones: radio 106 minus base 103 is mode 3, and 107 is mode
// 4. Preset ids 102 to 105 minus 97 give 5 to 8.
constexpr ToolSpec kStar{FourCC("STAR"), 1001, polystar::kStarDefaults, 100, 101, 103, 97, true};

HINSTANCE g_instance = 0;
// Each record outlives the single message: TM_INIT fills it, the manager dialog edits it in place,
// and a mouse-down stores the new object's number in it before the gesture reads it.
Settings g_polygon = polystar::kPolygonDefaults;
Settings g_star = polystar::kStarDefaults;
// The record the open dialog edits.
Settings* g_editing = nullptr;

// ---- settings

void LoadSettings(const ToolSpec& tool, Settings* settings) {
  // The signature, store type and id together pick the tool's record. Without a stored record the
  // defaults apply, and there is no handle to release.
  HostHandle h = HostStoreGet(tool.signature, kStoreType, tool.storeId, nullptr);
  if (h == 0) {
    *settings = tool.defaults;
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(HostLockHandle(h));
  // A negative size is passed on as 0, because the cast to size_t would otherwise turn it into a
  // huge length.
  const int32_t size = HostGetHandleSize(h);
  *settings = polystar::SettingsFromStore(bytes, size > 0 ? static_cast<size_t>(size) : 0, tool.defaults);
  HostStoreRelease(h);
}

// ---- feedback

struct Feedback {
  HostProc* procs = nullptr;
  bool paintMode = false;
};

// Draws a point list as lines from point to point. A point equal to the one two places before
// it is reached without drawing, so a spoke out from the centre and back is drawn once and stays
// visible when feedback is drawn in NOT-XOR.
void DrawList(const Feedback& fb, const PointList* list) {
  // Points are numbered from 1, so an empty list has no start point to move to and is left
  // undrawn.
  if (fb.procs == nullptr || list == nullptr || list->count < 1) return;
  if (fb.paintMode) {
    ProcSlot<BeginFeedbackProc>(fb.procs, DP_BEGIN_FEEDBACK)();
    ProcSlot<SetRasterOpProc>(fb.procs, DP_SET_RASTER_OP)(kRasterOpNotXor);
  }
  auto moveTo = ProcSlot<DrawMoveToProc>(fb.procs, DP_MOVE_TO);
  auto lineTo = ProcSlot<DrawLineToProc>(fb.procs, DP_LINE_TO);
  moveTo(&list->At(1));
  for (int32_t i = 2; i <= list->count; ++i) {
    // The test starts at the third point because At(i - 2) would fall before the first one. For
    // centre, corner, centre, the corner is reached with a line and the return only moves the pen;
    // a second NOT-XOR line would wipe out the first.
    if (i >= 3 && list->At(i) == list->At(i - 2)) {
      moveTo(&list->At(i));
    } else {
      lineTo(&list->At(i));
    }
  }
}

// Accepts a zero handle as "nothing to draw", which lets Rebuild erase the previous figure without
// asking whether there was one.
void DrawHandle(const Feedback& fb, HostHandle h) {
  if (h != 0) DrawList(fb, static_cast<const PointList*>(HostLockHandle(h)));
}

// Rebuilds the figure into `*shape` (allocating it on the first call) and redraws it, erasing
// the previous figure with a copy of the old list. When the copy cannot be made, the old figure
// is erased before the list is rebuilt in place: the figure still follows the mouse, so the
// object made on release has the corners the last point gives. A failed first allocation skips
// this redraw (the next point tries again).
void Rebuild(const Feedback& fb, const Settings& s, const LongPt& anchor, const LongPt& point,
             bool centreMode, HostHandle* shape) {
  HostHandle old = 0;
  if (*shape != 0) {
    old = *shape;
    // The variable goes in holding the live handle and comes out holding the copy, which is why
    // only the normal path at the end frees it. On failure it must not be freed, since the figure
    // is still in use.
    HostCopyHandleVar(&old);
    if (HostMemError() != 0) {
      DrawHandle(fb, *shape);
      polystar::BuildShape(s, anchor, point, centreMode, static_cast<PointList*>(HostLockHandle(*shape)));
      HostAutoScroll();
      DrawHandle(fb, *shape);
      return;
    }
  } else {
    // The count comes from the settings alone, and these do not change during a drag, so the list
    // allocated here fits every later rebuild.
    const int32_t count = polystar::PointCount(s);
    HostHandle h = HostAllocHandle(static_cast<int32_t>(PointListSize(count)), kHandleRelocatable);
    // Leaving *shape at zero tells both the next pass and the end of the gesture that no figure
    // exists yet.
    if (h == 0 || HostMemError() != 0) return;
    static_cast<PointList*>(HostLockHandle(h))->count = count;
    *shape = h;
  }
  polystar::BuildShape(s, anchor, point, centreMode, static_cast<PointList*>(HostLockHandle(*shape)));
  // Erasing works by drawing the same lines again, so it needs the old points and must come before
  // scrolling moves the view. The new figure is drawn after the scroll, so no feedback is on
  // screen while the view shifts.
  DrawHandle(fb, old);
  HostAutoScroll();
  DrawHandle(fb, *shape);
  if (old != 0) HostFreeHandle(old);
}

HostProc* DrawProcs() { return reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS)); }
PortRecord* Port() { return reinterpret_cast<PortRecord*>(HostGetValueLong(HV_PORT)); }

// The paint-mode work of one pass: the host repaints the figure's area, and when it did, the
// feedback state is set up again.
void PaintPass(const Feedback& fb, const Settings& s, HostHandle shape) {
  if (shape == 0) return;
  const auto* list = static_cast<const PointList*>(HostLockHandle(shape));
  LongRect bounds;
  HostPointListBounds(list->Points(), &bounds);
  // The box is widened by two whole units on each side: an extent of 10 to 20 becomes 8 to 22.
  const Fixed grow = 2 * kFixedOne;
  bounds.top -= grow;
  bounds.left -= grow;
  bounds.bottom += grow;
  bounds.right += grow;
  PortRecord* port = Port();
  // The pen size is read before the host repaints and is handed back to the drawing procedures
  // afterwards. Without a port both measures are 0.
  const Fixed lineWidth = port ? port->lineWidth : 0;
  const Fixed lineHeight = port ? port->lineHeight : 0;
  HostPaintModeRect(s.object, &bounds);
  if (HostGetValueShort(HV_9) != 0) {
    ProcSlot<BeginFeedbackProc>(fb.procs, DP_BEGIN_FEEDBACK)();
    ProcSlot<SetRasterOpProc>(fb.procs, DP_SET_RASTER_OP)(kRasterOpNotXor);
    ProcSlot<SetPenSizeProc>(fb.procs, DP_SET_PEN_SIZE)(lineHeight, lineWidth);
  }
  if (HostGetValueByte(HV_103) != 0) HostCall738();
}

// The drag gesture: follows the mouse until the button is released, then turns the host's new
// object into a polygon holding the figure's points.
void RunGesture(const Settings& s) {
  Feedback fb;
  fb.procs = DrawProcs();
  ToolEvent event{};
  HostGetSetValue(HV_17, &event, kValueGet);
  POINT pixel{event.x, event.y};
  // The press arrives in screen pixels and is converted first to the drawing window's client
  // pixels, then to document coordinates, which the rest of the gesture uses.
  ScreenToClient(static_cast<HWND>(HostGetValueShort(HV_DRAW_WINDOW)), &pixel);
  LongPt anchor{};
  HostWindowToDocPoint(pixel.x, pixel.y, &anchor);
  fb.paintMode = HostGetValueShort(HV_29) == kPaintMode;

  LongPt previous = anchor;
  // Starting at 1 forces a rebuild on the first pass when the modifier is up, even if the mouse
  // has not moved. With the modifier held, the figure first appears once the point leaves the
  // anchor.
  int16_t previousModifier = 1;
  HostHandle shape = 0;
  while (HostIsMouseDown() != 0) {
    const int16_t modifier = HostIsModifierDown() != 0 ? 1 : 0;
    const bool centreMode = modifier != 0;
    LongPt point{};
    HostGetMouseDocPoint(&point, 0);
    // The axis constraint runs before the host's own adjustment. The comparison below uses the
    // adjusted point, so mouse movement that ends at the same adjusted point causes no redraw.
    if (HostIsShiftDown() != 0) polystar::ConstrainToAxis(anchor, &point, centreMode);
    if (centreMode) {
      HostSnapPoint(&anchor, &point);
    } else {
      HostConstrainPoint(&anchor, &point);
    }
    if (!(point == previous) || modifier != previousModifier) {
      Rebuild(fb, s, anchor, point, centreMode, &shape);
      previous = point;
      previousModifier = modifier;
    }
    if (fb.paintMode) PaintPass(fb, s, shape);
  }

  // No figure exists if the button was up before the first pass, if the modifier was held without
  // movement, or if each allocation failed. The object that came with the message is then removed,
  // so no empty one stays behind.
  if (shape == 0) {
    HostDisposeObject(s.object);
    HostEndTracking();
    return;
  }
  // Drawing the last figure once more erases it under NOT-XOR. This has to precede the scaling
  // below, which changes the points in place and would make the lines miss those on screen.
  DrawHandle(fb, shape);
  if (HostGetValueShort(HV_9) != 0) {
    HostPaintModeFlush();
    HostSetValueShort(HV_9, 0);
  }
  if (ObjectHeader* header = HostGetObjectHeader(s.object)) header->kind = OBJ_POLYGON;

  auto* list = static_cast<PointList*>(HostLockHandle(shape));
  const Fixed factor = polystar::ScaleFactor(HostGetValueShort(HV_SETTING_13));
  // A factor of one would leave the coordinates as they are, so the pass over the points is
  // skipped.
  if (factor != kFixedOne) {
    for (int32_t i = 1; i <= list->count; ++i) {
      list->At(i).v = HostFixedMultiply(list->At(i).v, factor);
      list->At(i).h = HostFixedMultiply(list->At(i).h, factor);
    }
  }
  // A negative result means the object did not get its points, so both the object and the list are
  // given up. On success the list is freed at the very end.
  if (HostSetObjectData(s.object, list, HostGetHandleSize(shape)) < 0) {
    HostDisposeObject(s.object);
    HostFreeHandle(shape);
    return;
  }
  HostFinishNewObject(s.object);
  if (HostQueryCreateFlag() != 0) {
    // The header is looked up again at each use instead of being kept across host calls, and a
    // null header skips the assignment.
    if (ObjectHeader* header = HostGetObjectHeader(s.object)) header->flags = 0;
    HostSetObjectFlag(s.object, 1);
  }
  if (HostGetValueShort(HV_123) != 0) HostSetObjectProperty(10, s.object);
  if (ObjectHeader* header = HostGetObjectHeader(s.object)) header->owner = 0;
  HostEndTracking();
  HostFreeHandle(shape);
}

// ---- the manager dialogs

// The mode pictures: static id and bitmap id.
struct Picture {
  int staticId;
  int bitmapId;
};
constexpr Picture kPolygonPictures[] = {{111, 102}, {112, 103}, {113, 104}};
constexpr Picture kStarPictures[] = {{20, 100}, {21, 101}};

// The static controls only mark positions; the size drawn is the bitmap's own. A picture that
// cannot be loaded is skipped and the others are still drawn.
void PaintPictures(HWND dialog, const Picture* pictures, int count) {
  HDC dc = GetDC(dialog);
  if (dc == 0) return;
  for (int i = 0; i < count; ++i) {
    HBITMAP bitmap = LoadBitmap(g_instance, MAKEINTRESOURCE(pictures[i].bitmapId));
    if (bitmap == 0) continue;
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, pictures[i].staticId), &r);
    HostScreenRectToClient(dialog, &r);
    BITMAP info{};
    GetObject(bitmap, sizeof info, &info);
    HDC memory = CreateCompatibleDC(dc);
    SetMapMode(memory, GetMapMode(dc));
    HGDIOBJ old = SelectObject(memory, bitmap);
    // SRCAND combines the picture with what is already there: white pixels leave the dialog's
    // background showing and black ones come out black.
    BitBlt(dc, r.left, r.top, info.bmWidth, info.bmHeight, memory, 0, 0, SRCAND);
    // The previous bitmap goes back first, because GDI does not delete a bitmap that is still
    // selected into a device context.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
  }
  ReleaseDC(dialog, dc);
}

// Shows the state as a frame: black while any state bit is set, otherwise the background colour,
// which wipes the black frame. When focus moves between two buttons, the one losing it is called
// with ODA_FOCUS and a zero state.
void DrawPreset(const DRAWITEMSTRUCT* item) {
  if (item == nullptr) return;
  if (item->itemAction != ODA_DRAWENTIRE && item->itemAction != ODA_FOCUS) return;
  if (item->itemState != 0) {
    FrameRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return;
  }
  HBRUSH background = CreateSolidBrush(GetBkColor(item->hDC));
  FrameRect(item->hDC, &item->rcItem, background);
  DeleteObject(background);
}

// Uses the 16-bit message layout, with start and end packed in lParam; 0 and -1 select the whole
// text.
void SelectEditText(HWND dialog, const ToolSpec& tool) {
  SendDlgItemMessage(dialog, tool.editId, EM_SETSEL, 0, MAKELPARAM(0, -1));
}

// The text is loaded from the string table and the optional suffix is cut to the room left, with
// one byte kept for the terminator.
void ShowString(HWND dialog, int id, const char* suffix) {
  char text[300] = {};
  LoadString(g_instance, id, text, 256);
  if (suffix != nullptr) std::strncat(text, suffix, sizeof text - std::strlen(text) - 1);
  MessageBox(dialog, text, nullptr, MB_OK);
}

// Shared by both dialogs. Changes go straight into the record behind g_editing, so nothing is
// collected on OK; RunManager undoes them on cancel. Messages outside a RunManager call find no
// record and are left to default handling.
BOOL ManagerMessage(const ToolSpec& tool, const Picture* pictures, int pictureCount, HWND dialog,
                    UINT msg, WPARAM wParam, LPARAM lParam) {
  Settings* s = g_editing;
  if (s == nullptr) return FALSE;
  switch (msg) {
    case WM_INITDIALOG:
      HostCenterDialog(dialog, static_cast<HostWinHandle>(HostGetValueShort(HV_DRAW_WINDOW)));
      SetDlgItemInt(dialog, tool.editId, static_cast<UINT>(static_cast<uint16_t>(s->sides)), FALSE);
      SendDlgItemMessage(dialog, tool.radioBase + s->mode, BM_SETCHECK, 1, 0);
      // Only counts up to 8 have a preset button to focus. Returning FALSE keeps the dialog
      // manager from moving the focus elsewhere.
      if (s->sides <= 8) SetFocus(GetDlgItem(dialog, s->sides + tool.presetBase));
      return FALSE;
    case WM_PAINT:
      PaintPictures(dialog, pictures, pictureCount);
      // The pictures are drawn through GetDC, which does not validate the window, so FALSE passes
      // the message on to the default handling that does.
      return FALSE;
    case WM_DRAWITEM:
      DrawPreset(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_COMMAND:
      break;
    default:
      return FALSE;
  }

  const int id = static_cast<int>(LOWORD(wParam));
  // The notification code is not examined, so any notification from the edit field rereads the
  // number. Writing a replacement value into the field can itself raise one and enter this branch
  // again.
  if (id == tool.editId) {
    BOOL translated = FALSE;
    const int value = static_cast<int>(GetDlgItemInt(dialog, id, &translated, TRUE));
    const polystar::EditValue v = polystar::ReadEditValue(value, translated != FALSE);
    if (v.rejected) {
      MessageBeep(0);
      SetDlgItemInt(dialog, id, static_cast<UINT>(static_cast<uint16_t>(v.value)), FALSE);
      SelectEditText(dialog, tool);
    }
    if (s->sides != v.value) s->sides = v.value;
    return TRUE;
  }
  const int presetCount = tool.star ? 4 : 6;
  const int firstPreset = tool.star ? 102 : 105;
  if (id >= firstPreset && id < firstPreset + presetCount) {
    s->sides = static_cast<int16_t>(id - tool.presetBase);
    SetDlgItemInt(dialog, tool.editId, static_cast<UINT>(s->sides), FALSE);
    return TRUE;
  }
  const int modeCount = tool.star ? 2 : 3;
  const int firstMode = tool.star ? 106 : 101;
  if (id >= firstMode && id < firstMode + modeCount) {
    s->mode = static_cast<int16_t>(id - tool.radioBase);
    return TRUE;
  }
  switch (id) {
    case 998:
      if (!tool.star) HostShowHelp();
      return TRUE;
    case IDOK: {
      // The combination of sides and mode is checked only here. If it fails, the dialog stays open
      // with the suggested count stored, shown and selected, so a second OK tests that count.
      const polystar::OkCheck check = polystar::CheckOnOk(s->sides, s->mode, tool.star);
      if (check.valid) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      s->sides = check.sides;
      if (check.message == 50) {
        ShowString(dialog, 50, nullptr);
      } else {
        char number[16];
        std::snprintf(number, sizeof number, "%d.", check.sides);
        ShowString(dialog, 51, number);
      }
      SetDlgItemInt(dialog, tool.editId, static_cast<UINT>(static_cast<uint16_t>(s->sides)), FALSE);
      SelectEditText(dialog, tool);
      return TRUE;
    }
    case IDCANCEL:
      EndDialog(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

void RunManager(const ToolSpec& tool, Settings* settings, DLGPROC proc) {
  // The whole record is saved because the dialog edits the live one; a result of 0, as from
  // Cancel, puts it back.
  const Settings saved = *settings;
  g_editing = settings;
  FARPROC instance = MakeProcInstance(reinterpret_cast<FARPROC>(proc), g_instance);
  const int result = DialogBox(g_instance, MAKEINTRESOURCE(tool.dialogId),
                               static_cast<HWND>(HostGetValueShort(HV_MAIN_WINDOW)),
                               reinterpret_cast<DLGPROC>(instance));
  FreeProcInstance(instance);
  g_editing = nullptr;
  if (result == 0) *settings = saved;
}

void ToolMain(const ToolSpec& tool, Settings* settings, DLGPROC proc, int32_t msg, ToolParams* pb,
              int32_t* result) {
  *result = 0;
  // The dispatcher is set before the switch so that host calls made in the branches go through the
  // one supplied with this message.
  dx::host::SetHostDispatch(pb->hostDispatch);
  switch (msg) {
    case TM_CURSOR:
      HostSetCursorHandle(LoadCursor(0, IDC_CROSS));
      return;
    case TM_INIT:
      LoadSettings(tool, settings);
      return;
    case TM_QUIT:
      return;
    case TM_OPEN_MANAGER:
      RunManager(tool, settings, proc);
      return;
    case TM_MOUSE_DOWN: {
      const auto* request = MsgArgAs<ObjectRequest>(pb);
      if (request == nullptr) return;
      // RunGesture takes the target from the settings record: this is the object it turns into a
      // polygon or disposes of.
      settings->object = request->object;
      RunGesture(*settings);
      *result = 0;
      return;
    }
    default:
      return;
  }
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  // Kept for loading the dialogs, strings and bitmaps, which are resources of this module.
  g_instance = instance;
  return 1;
}

// A dialog procedure has no parameter for the tool, so each dialog has its own export that
// supplies it. The picture count must match the length of the array passed.
DX_EXPORT BOOL NGONDLOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ManagerMessage(kPolygon, kPolygonPictures, 3, dialog, msg, wParam, lParam);
}

DX_EXPORT BOOL STARDLOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ManagerMessage(kStar, kStarPictures, 2, dialog, msg, wParam, lParam);
}

DX_EXPORT void _ngonmain(int32_t msg, ToolParams* pb, int32_t* result) {
  ToolMain(kPolygon, &g_polygon, &NGONDLOGPROC, msg, pb, result);
}

DX_EXPORT void _starmain(int32_t msg, ToolParams* pb, int32_t* result) {
  ToolMain(kStar, &g_star, &STARDLOGPROC, msg, pb, result);
}
