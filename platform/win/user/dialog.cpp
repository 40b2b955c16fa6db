// Dialogs: the 16-bit template format, creating dialogs, the modal loop, the dialog manager's
// keyboard handling, dialog item calls, the script's dialog actions, message boxes and the
// record of what dialogs showed.
//
// Dialog units have a fixed base of 8 x 16 pixels (the system font's average width and height),
// whatever font the template names: one horizontal unit is 2 pixels, one vertical unit 2 pixels.
#include <algorithm>
#include <cstring>

#include "user_internal.h"
#include "dxwin/shown_count.h"

namespace dxwin::detail {
namespace {

// Turns a binary template into a window with a DialogState and child controls, and runs it until
// that state is marked ended. Resource and in-memory calls meet in CreateFromTemplate; the modal
// ones go on to RunModal, which passes messages through IsDialogMessage and watches for the flag
// and result that EndDialog leaves. U().dialogs holds dialogs in order of creation, and TopDialog
// searches it from the newest to find where a scripted action goes. Sending a message can destroy
// a window, so a handle is looked up again with Win before its state is used after such a call.
// RecordDialog has to run while the window still exists.
constexpr int kBaseX = 8, kBaseY = 16;
// The multiplication comes before the division so that no fraction is lost early: 25 units give 25
// * 8 / 4 = 50 pixels.
int DuX(int v) { return v * kBaseX / 4; }
int DuY(int v) { return v * kBaseY / 8; }

// A bounded reader over template bytes: every read checks what is left.
struct Reader {
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  // Once false it stays false, so a parser can make a run of reads and test it once at the end.
  bool ok = true;
  uint8_t U8() {
    if (at + 1 > n) {
      ok = false;
      return 0;
    }
    return p[at++];
  }
  // Low byte first: the bytes 34 12 give 0x1234. A failed read also moves to the end, so a stray
  // last byte is not taken up by a later read.
  uint16_t U16() {
    if (at + 2 > n) {
      ok = false;
      at = n;
      return 0;
    }
    uint16_t v = uint16_t(p[at] | (p[at + 1] << 8));
    at += 2;
    return v;
  }
  uint32_t U32() {
    // Two statements fix the order of the reads; inside a single expression the compiler could
    // call the two U16 in either order and swap the halves.
    uint32_t lo = U16();
    uint32_t hi = U16();
    return lo | (hi << 16);
  }
  // Reads up to a zero byte and steps past it. Reaching the end of the data without one clears ok,
  // and the characters read so far are still returned.
  std::string Sz() {
    std::string s;
    while (ok) {
      if (at >= n) {
        ok = false;
        break;
      }
      char c = char(p[at++]);
      if (c == 0) break;
      s += c;
    }
    return s;
  }
  // A string or, after 0xFF, a 16-bit ordinal.
  std::string SzOrOrdinal(int* ordinal) {
    // The ordinal is written only in this branch. A caller sets it to a negative value beforehand
    // and can then tell an ordinal from a name, even an empty one.
    if (at < n && p[at] == 0xFF) {
      ++at;
      *ordinal = U16();
      return {};
    }
    return Sz();
  }
};

// The order is fixed by the template format: the class byte less 0x80 is the index, so 0x82 gives
// "Static".
const char* kPredefined[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};

}  // namespace

// Reads the header, then the items, in the exact byte order of the format, since nothing in the
// data marks where a field starts. The caller's template is written only on success; on failure it
// is left as it was and the reason goes to error, which may be null.
bool ParseDialogTemplate(const uint8_t* data, size_t size, DialogTemplate* out,
                         std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!data) return fail("no dialog template");
  Reader r{data, size};
  DialogTemplate t;
  t.style = r.U32();
  unsigned count = r.U8();
  // Positions and sizes are signed 16-bit values, so 0xFFFF becomes -1 and not 65535.
  t.x = int16_t(r.U16());
  t.y = int16_t(r.U16());
  t.cx = int16_t(r.U16());
  t.cy = int16_t(r.U16());
  t.menu = r.SzOrOrdinal(&t.menuOrdinal);
  int classOrdinal = -1;
  t.className = r.SzOrOrdinal(&classOrdinal);
  t.caption = r.Sz();
  // The font fields are present only with this style bit. Reading them without it would take the
  // first item's bytes for a font and shift everything after.
  if (t.style & DS_SETFONT) {
    t.pointSize = r.U16();
    t.faceName = r.Sz();
  }
  // One test covers every header read above, because the reader remembers a failure.
  if (!r.ok) return fail("dialog template header truncated");
  for (unsigned i = 0; i < count; ++i) {
    DialogItemTemplate it;
    it.x = int16_t(r.U16());
    it.y = int16_t(r.U16());
    it.cx = int16_t(r.U16());
    it.cy = int16_t(r.U16());
    it.id = r.U16();
    it.style = r.U32();
    // The top bit of the next byte tells a predefined class code from the first letter of a class
    // name. The byte is only looked at here, so a name is still read from its first letter.
    if (r.at < r.n && (r.p[r.at] & 0x80)) {
      uint8_t code = r.U8();
      if (code < 0x80 || code > 0x85) return fail("unknown predefined control class");
      it.className = kPredefined[code - 0x80];
    } else {
      it.className = r.Sz();
    }
    it.text = r.SzOrOrdinal(&it.textOrdinal);
    unsigned extra = r.U8();
    // The length of the creation data comes from the template, so it is checked against what is
    // left before pointers are formed from it. With 3 bytes left, an extra of 4 fails here.
    if (!r.ok || r.at + extra > r.n) return fail("dialog item truncated");
    it.extra.assign(r.p + r.at, r.p + r.at + extra);
    r.at += extra;
    t.items.push_back(std::move(it));
  }
  if (!r.ok) return fail("dialog template truncated");
  *out = std::move(t);
  return true;
}

namespace {

// Returns the first child, in child order, that is a tab stop, visible and enabled, or 0 when
// there is none. Only the child's own style bits are tested.
HWND FirstTabStop(HWND dlg) {
  Window* d = Win(dlg);
  if (!d) return 0;
  for (HWND c : d->children) {
    Window* w = Win(c);
    if (w && (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED))
      return c;
  }
  return 0;
}

// Builds the whole dialog or nothing: if the template, the menu, the window or a control fails,
// the script error says which, what was made is destroyed and 0 is returned. The caller must also
// expect 0 when a message handler destroys the dialog during the build.
HWND CreateFromTemplate(HINSTANCE instance, const uint8_t* bytes, size_t size, HWND owner,
                        DLGPROC proc, LPARAM param, const std::string& name, int id, bool modal) {
  DialogTemplate t;
  std::string error;
  if (!ParseDialogTemplate(bytes, size, &t, &error)) {
    ScriptError("dialog " + name + ": " + error);
    return 0;
  }
  // The state goes to NewWindow with the creation call, and the code below relies on d->dlg being
  // there as soon as the window is returned.
  DialogState ds;
  ds.proc = proc;
  ds.modal = modal;
  ds.templateName = name;
  ds.templateId = id;
  std::string cls = t.className.empty() ? "#32770" : t.className;
  int cw = DuX(t.cx), ch = DuY(t.cy);
  int x = DuX(t.x), y = DuY(t.y);
  // The window starts hidden and is shown at the end, after the controls exist and WM_INITDIALOG
  // has run, so a half-built dialog is not seen. WS_CHILD is dropped because the dialog is created
  // as an owned top-level window.
  DWORD style = t.style & ~DWORD(WS_VISIBLE | WS_CHILD);
  // Without DS_ABSALIGN the template position counts from the client area of the owner's top-level
  // window: position 10, 10 with that origin at 100, 80 gives 120, 100 on the screen.
  if (owner && !(t.style & DS_ABSALIGN)) {
    HWND top = TopLevelOf(owner);
    if (Window* o = Win(top)) {
      POINT org = ClientOrigin(*o);
      x += org.x;
      y += org.y;
    }
  }
  // The template gives the client area; the window adds its frame.
  // The menu bar the template names, from the dialog's module; the window is made taller by it.
  HMENU menu = 0;
  if (t.menuOrdinal >= 0 || !t.menu.empty()) {
    menu = LoadMenu(instance, t.menuOrdinal >= 0 ? MAKEINTRESOURCE(t.menuOrdinal) : t.menu.c_str());
    if (!menu) {
      ScriptError("dialog " + name + ": its menu " +
                  (t.menuOrdinal >= 0 ? "#" + std::to_string(t.menuOrdinal) : t.menu) + " could not be loaded");
      return 0;
    }
  }
  // The frame size is needed before the window exists, so it is measured on a stand-by Window with
  // the same style and menu and a dialog state. A template of 100 by 50 units asks for a client
  // area of 200 by 100 pixels, and the insets are added to that.
  Window probe;
  probe.style = style;
  probe.menu = menu;
  probe.dlg = std::make_unique<DialogState>();
  int l, tp, r, b;
  FrameInsets(probe, &l, &tp, &r, &b);
  HWND dlg = NewWindow(0, cls.c_str(), t.caption.c_str(), style, x, y, cw + l + r, ch + tp + b,
                       owner ? TopLevelOf(owner) : 0, menu, instance, nullptr, &ds);
  // The menu was loaded here and no window has taken it over, so it is destroyed before leaving.
  if (!dlg) {
    if (menu) DestroyMenu(menu);
    ScriptError("dialog " + name + ": window class \"" + cls + "\" is not registered");
    return 0;
  }
  Window* d = Win(dlg);
  // Adding 36, half of 72, rounds to the nearest pixel: 8 points give (768 + 36) / 72 = 11. The
  // minus sign asks CreateFont for a character height rather than a cell height.
  if (t.style & DS_SETFONT) {
    // Points at 96 pixels per inch.
    d->dlg->font = CreateFont(-(t.pointSize * 96 + 36) / 72, 0, 0, 0, FW_NORMAL, 0, 0, 0,
                              ANSI_CHARSET, 0, 0, 0, 0, t.faceName.c_str());
  }
  HFONT font = d->dlg->font ? d->dlg->font : HFONT(GetStockObject(SYSTEM_FONT));
  SendMessage(dlg, WM_SETFONT, font, 0);
  for (const DialogItemTemplate& it : t.items) {
    DWORD cs = it.style | WS_CHILD;
    // An ordinal names a resource and is not text, so the control is created with an empty text;
    // the icon step below uses the ordinal itself.
    std::string text = it.textOrdinal >= 0 ? std::string() : it.text;
    HWND c = CreateWindowEx(0, it.className.c_str(), text.c_str(), cs, DuX(it.x), DuY(it.y),
                            DuX(it.cx), DuY(it.cy), dlg, HMENU(WORD(it.id)), instance,
                            it.extra.empty() ? nullptr : (void*)it.extra.data());
    // One missing control gives up the whole dialog, and destroying the dialog window takes the
    // controls already made with it.
    if (!c) {
      ScriptError("dialog " + name + ": control " + std::to_string(int16_t(it.id)) + " of class \"" +
                  it.className + "\" could not be made");
      DestroyWindow(dlg);
      return 0;
    }
    SendMessage(c, WM_SETFONT, font, 0);
    // An icon static shows the icon its text names in the dialog's module, at the icon's size.
    Window* cw = Win(c);
    // The low five style bits hold the kind of static control, so they are compared as a number
    // and not tested as single flags.
    if (cw && ControlKind(*cw) == CtlKind::Static && (it.style & 0x1F) == SS_ICON) {
      HICON icon = LoadIcon(instance, it.textOrdinal >= 0 ? MAKEINTRESOURCE(it.textOrdinal) : it.text.c_str());
      int width = 0, height = 0;
      POINT hot{};
      if (icon && CursorInfo(icon, &width, &height, &hot)) {
        SendMessage(c, STM_SETICON, icon, 0);
        SetWindowPos(c, 0, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
    }
  }
  // Creating controls and sending them messages can run program code that destroys the dialog, so
  // the handle is tested before it is listed.
  if (!Win(dlg)) return 0;
  U().dialogs.push_back(dlg);
  HWND focus = FirstTabStop(dlg);
  // The first tab stop gets the focus only if the procedure answers nonzero; a zero answer keeps
  // the focus the procedure set. The second test of focus is there because the procedure may have
  // destroyed that control. An edit control also gets its whole text selected, so typing replaces
  // it.
  if (SendMessage(dlg, WM_INITDIALOG, focus, param) && focus && Win(focus)) {
    SetFocus(focus);
    if (Win(focus) && ControlKind(*Win(focus)) == CtlKind::Edit)
      SendMessage(focus, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
  }
  if (!Win(dlg)) return 0;
  if (t.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
  return dlg;
}

// Gives the name used in errors and records, and the numeric id through id: an integer resource
// 101 gives "#101" and 101, a string gives itself and 0, and null gives "#0" and 0.
std::string NameOf(LPCSTR name, int* id) {
  *id = 0;
  if (!name) return "#0";
  if (IS_INTRESOURCE(name)) {
    *id = int(uintptr_t(name));
    return "#" + std::to_string(*id);
  }
  return name;
}

HWND CreateByResource(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param,
                      bool modal) {
  int id;
  std::string n = NameOf(name, &id);
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (!ResourceData(instance, RT_DIALOG, name, &data, &size)) {
    ScriptError("dialog " + n + ": no such dialog resource");
    return 0;
  }
  return CreateFromTemplate(instance, data, size, owner, proc, param, n, id, modal);
}

// The template of an Indirect call: its end is not known, so it is read within the 64 KB a
// 16-bit template can span.
constexpr size_t kIndirectLimit = 65536;

// Runs messages until the dialog is ended or destroyed, then records it, gives the owner back and
// destroys it. Returns -1 if there was no dialog to run, the result given to EndDialog, or 0 if
// the window was destroyed without having ended.
int RunModal(HWND dlg, HWND owner) {
  UserState& u = U();
  if (!dlg) return -1;
  HWND ownerTop = owner ? TopLevelOf(owner) : 0;
  // Remembers whether the owner was enabled before. An owner that something else had already
  // disabled, such as an outer modal dialog, stays disabled afterwards.
  bool reenable = ownerTop && IsWindowEnabled(ownerTop);
  if (reenable) EnableWindow(ownerTop, FALSE);
  ShowWindow(dlg, SW_SHOW);
  SetActiveWindow(dlg);
  int cancels = 0;
  int result = 0;
  for (;;) {
    // The state is looked up anew on each pass, before any message is fetched. An EndDialog called
    // during WM_INITDIALOG is therefore noticed on the first pass.
    Window* w = Win(dlg);
    if (!w || !w->dlg) break;
    if (w->dlg->ended) {
      result = w->dlg->result;
      break;
    }
    MSG m;
    if (FetchMessage(&m, 0, 0, 0, true, false)) {
      // The quit message is posted again for the outer loop. EndDialog comes before the continue
      // so that the next pass leaves at the ended test; otherwise this loop would fetch its own
      // quit message over and over.
      if (m.message == WM_QUIT) {
        // The application is closing: leave the quit request for the outer loop.
        PostQuitMessage(int(m.wParam));
        EndDialog(dlg, IDCANCEL);
        continue;
      }
      // A nonzero answer means that a hook has dealt with the message, so it is not handled a
      // second time.
      if (CallMsgFilter(&m, MSGF_DIALOGBOX)) continue;
      // IsDialogMessage dispatches messages of the dialog and its children itself. The two calls
      // here serve the other windows, which must keep working while the dialog is open.
      if (!IsDialogMessage(dlg, &m)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
      continue;
    }
    // Nothing left to do and nobody at the keyboard: the person presses Escape.
    if (!u.script.empty()) {
      // The next action does not fit here (e.g. a dialog action with other work queued).
      if (cancels++ > 1000) {
        ScriptError(u.script.front(), DescribeAction(u.script.front()) + ": did not fit the open dialog");
        u.script.pop_front();
        cancels = 0;
      }
      continue;
    }
    // Cancel is tried at most three times, since a procedure may ignore it or ask a question
    // first. After that the dialog is ended by force so that the call returns.
    if (cancels < 3) {
      ++cancels;
      HWND cancel = GetDlgItem(dlg, IDCANCEL);
      SendMessage(dlg, WM_COMMAND, IDCANCEL, MAKELPARAM(cancel, BN_CLICKED));
      continue;
    }
    ScriptError("dialog \"" + w->text + "\" did not end on Cancel; closed as Cancel");
    EndDialog(dlg, IDCANCEL);
  }
  // The record is taken while the window and its controls still exist, as it reads their text and
  // draws their picture.
  if (Win(dlg)) {
    Win(dlg)->dlg->result = result;
    RecordDialog(dlg);
  }
  // The owner is enabled before the dialog is destroyed and activated only afterwards, so that it
  // can already take input when it becomes active.
  if (reenable && Win(ownerTop)) EnableWindow(ownerTop, TRUE);
  if (Win(dlg)) DestroyWindow(dlg);
  if (ownerTop && Win(ownerTop)) SetActiveWindow(ownerTop);
  return result;
}

// Writes type only when it returns true, so callers must test the answer before reading it. The
// low four style bits hold the button type.
bool IsButtonKind(HWND h, DWORD* type) {
  Window* w = Win(h);
  if (!w || ControlKind(*w) != CtlKind::Button) return false;
  *type = w->style & 0x0F;
  return true;
}

}  // namespace

// Searches from the newest dialog to the oldest and skips those that are destroyed, ended, hidden
// or disabled. A dialog disabled because it owns an open modal one is thus passed over for the
// inner one.
HWND TopDialog() {
  UserState& u = U();
  for (auto it = u.dialogs.rbegin(); it != u.dialogs.rend(); ++it) {
    Window* w = Win(*it);
    if (w && w->dlg && !w->dlg->ended && IsVisibleDeep(*it) && IsEnabledDeep(*it)) return *it;
  }
  return 0;
}

// Takes a snapshot of the dialog at most once. The flag is set before painting, so program code
// that runs during the paint and leads back here does not add a second record.
void RecordDialog(HWND h) {
  Window* w = Win(h);
  if (!w || !w->dlg || w->dlg->recorded) return;
  w->dlg->recorded = true;
  // Pending painting is done first, because the picture is cut out of the screen further down.
  PaintNow(h);
  DialogRecord r;
  r.caption = w->text;
  r.templateName = w->dlg->templateName;
  r.templateId = w->dlg->templateId;
  r.className = w->className;
  GetWindowRect(h, &r.rect);
  r.modal = w->dlg->modal;
  r.result = w->dlg->result;
  for (HWND c : w->children) {
    Window* k = Win(c);
    if (!k) continue;
    ControlRecord cr;
    // Ids are stored as 16-bit words; the signed cast shows 0xFFFF as the usual -1 of labels.
    cr.id = int16_t(k->id);
    cr.className = k->className;
    cr.style = k->style;
    cr.enabled = !(k->style & WS_DISABLED);
    cr.visible = (k->style & WS_VISIBLE) != 0;
    cr.rect = RECT{int16_t(k->x), int16_t(k->y), int16_t(k->x + k->w), int16_t(k->y + k->h)};
    char buf[1024];
    int n = GetWindowText(c, buf, sizeof buf);
    cr.text.assign(buf, size_t(std::max(0, n)));
    if (k->ctl) {
      cr.check = k->ctl->check;
      if (k->ctl->kind == CtlKind::ListBox || k->ctl->kind == CtlKind::ComboBox) {
        for (const ListItem& i : k->ctl->items) cr.items.push_back(i.text);
        cr.selection = k->ctl->cur;
      }
    }
    r.controls.push_back(std::move(cr));
  }
  if (IsVisibleDeep(h))
    r.picture = Crop(Screen(), r.rect.left, r.rect.top, r.rect.right - r.rect.left,
                     r.rect.bottom - r.rect.top);
  // With kPicturesKept + 1 records held, the index computed below is 0: the oldest record loses
  // its picture and the newest kPicturesKept keep theirs. Clearing one entry each time is enough
  // because one record is added at a time.
  ShownRecord& shown = U().shown;
  KeepShown(shown.dialogs, std::move(r));
  ++shown.dialogsTotal;
  // Pictures are the large part: the older records give theirs up.
  if (shown.dialogs.size() > kPicturesKept) shown.dialogs[shown.dialogs.size() - kPicturesKept - 1].picture = Picture{};
}

// Carries out one scripted action on a control of the top dialog. Clicks and drags are turned into
// mouse actions put back into the script; typing is posted as input; list and check actions are
// sent to the control directly. If no dialog is open, the control lookup fails and the action is
// reported as naming no control.
void PerformDialogAction(const Action& a) {
  UserState& u = U();
  HWND dlg = TopDialog();
  Window* d = Win(dlg);
  std::string where = " in dialog \"" + (d ? d->text : std::string()) + "\"";
  HWND ctl = GetDlgItem(dlg, a.control);
  Window* w = Win(ctl);
  if (!w) {
    ScriptError(a, DescribeAction(a) + ": no control " + std::to_string(a.control) + where);
    return;
  }
  // A person could not reach a hidden or disabled control, so the script may not either. Parents
  // count too, not only the control's own style.
  if (!IsVisibleDeep(ctl) || !IsEnabledDeep(ctl)) {
    ScriptError(a, DescribeAction(a) + ": control " + std::to_string(a.control) +
                " is disabled or hidden" + where);
    return;
  }
  RECT rc;
  GetClientRect(ctl, &rc);
  CtlKind kind = ControlKind(*w);
  // Pushing in reverse order leaves the sequence in its right order ahead of the rest of the
  // script.
  auto front = [&](std::vector<Action> seq) {
    for (auto it = seq.rbegin(); it != seq.rend(); ++it) u.script.push_front(*it);
  };
  // The point is relative to the control's client area, which is why the handle goes with it.
  auto mouse = [&](ActionKind k, int x, int y) {
    Action m;
    m.kind = k;
    m.x = x;
    m.y = y;
    m.hasPoint = true;
    m.window = ctl;
    return m;
  };
  switch (a.kind) {
    case ActionKind::Type: {
      if (kind != CtlKind::Edit && kind != CtlKind::ComboBox) {
        ScriptError(a, DescribeAction(a) + ": control " + std::to_string(a.control) +
                    " does not take text" + where);
        return;
      }
      SetFocus(ctl);
      // The existing text is selected first, so the first typed character replaces it.
      SendMessage(ctl, kind == CtlKind::Edit ? EM_SETSEL : CB_SETEDITSEL, 0, MAKELPARAM(0, 0xFFFF));
      for (char c : a.text) {
        unsigned char uc = static_cast<unsigned char>(c);
        // Letters, digits and the space have a virtual key equal to their upper-case code; other
        // characters arrive as WM_CHAR alone, without key down and up.
        int vk = std::isalnum(uc) ? std::toupper(uc) : uc == ' ' ? VK_SPACE : 0;
        // The repeat count 1 is in the low word and the key in the scan code byte; the release
        // also sets bits 30 and 31. For 'a' the key is 0x41, so down is 0x00410001 and up is
        // 0xC0410001.
        LPARAM down = LPARAM(1 | (DWORD(vk) << 16));
        LPARAM up = LPARAM(DWORD(down) | 0xC0000000u);
        if (vk) PostInput(ctl, WM_KEYDOWN, WPARAM(vk), down, kTypedExtra);
        PostInput(ctl, WM_CHAR, WPARAM(uc), down, kTypedExtra);
        if (vk) PostInput(ctl, WM_KEYUP, WPARAM(vk), up, kTypedExtra);
      }
      return;
    }
    case ActionKind::Click:
      front({mouse(ActionKind::Press, rc.right / 2, rc.bottom / 2),
             mouse(ActionKind::Release, rc.right / 2, rc.bottom / 2)});
      return;
    case ActionKind::DragIn: {
      std::vector<Action> seq{mouse(ActionKind::Press, a.x, a.y)};
      // Four even steps give the control moves to follow rather than one jump: from x 10 to 50
      // they are at 20, 30, 40 and 50.
      for (int i = 1; i <= 4; ++i)
        seq.push_back(mouse(ActionKind::Move, a.x + (a.x2 - a.x) * i / 4, a.y + (a.y2 - a.y) * i / 4));
      seq.push_back(mouse(ActionKind::Release, a.x2, a.y2));
      front(seq);
      return;
    }
    case ActionKind::Select:
    case ActionKind::DoubleClick: {
      bool list = kind == CtlKind::ListBox, combo = kind == CtlKind::ComboBox;
      if (!list && !combo) {
        ScriptError(a, DescribeAction(a) + ": control " + std::to_string(a.control) +
                    " is not a list" + where);
        return;
      }
      int count = int(w->ctl->items.size());
      if (a.value < 0 || a.value >= count) {
        ScriptError(a, DescribeAction(a) + ": list " + std::to_string(a.control) + " has " +
                    std::to_string(count) + " items" + where);
        return;
      }
      SetFocus(ctl);
      if (!Win(ctl)) return;
      if (list) {
        if (w->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))
          SendMessage(ctl, LB_SETSEL, TRUE, a.value);
        SendMessage(ctl, LB_SETCURSEL, WPARAM(a.value), 0);
        // Setting a selection by message does not notify the parent as a person's click would, so
        // the notification is sent by hand. A list box without LBS_NOTIFY sends none.
        if (Win(ctl) && (Win(ctl)->style & LBS_NOTIFY)) {
          Notify(ctl, LBN_SELCHANGE);
          if (a.kind == ActionKind::DoubleClick && Win(ctl)) Notify(ctl, LBN_DBLCLK);
        }
      } else {
        SendMessage(ctl, CB_SETCURSEL, WPARAM(a.value), 0);
        Notify(ctl, CBN_SELCHANGE);
        if (a.kind == ActionKind::DoubleClick && Win(ctl)) Notify(ctl, CBN_DBLCLK);
      }
      return;
    }
    case ActionKind::Check: {
      DWORD type;
      if (!IsButtonKind(ctl, &type) || type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON ||
          type == BS_GROUPBOX || type == BS_OWNERDRAW) {
        ScriptError(a, DescribeAction(a) + ": control " + std::to_string(a.control) +
                    " is not a check box or radio button" + where);
        return;
      }
      LPARAM centre = MAKELPARAM(rc.right / 2, rc.bottom / 2);
      // Real clicks are sent so that the button and the dialog procedure react as they would to a
      // person. The state is read again before each click: a three-state box goes 0, 1, 2, 0, so
      // from 2 to 1 takes two clicks. The limit of three stops the loop on a button that refuses
      // the state.
      for (int i = 0; i < 3 && Win(ctl) && SendMessage(ctl, BM_GETCHECK, 0, 0) != a.value; ++i) {
        SendMessage(ctl, WM_LBUTTONDOWN, MK_LBUTTON, centre);
        if (Win(ctl)) SendMessage(ctl, WM_LBUTTONUP, 0, centre);
      }
      if (Win(ctl) && SendMessage(ctl, BM_GETCHECK, 0, 0) != a.value)
        ScriptError(a, DescribeAction(a) + ": the box did not take that state" + where);
      return;
    }
    default:
      return;
  }
}

}  // namespace dxwin::detail

using namespace dxwin;
using namespace dxwin::detail;

namespace {
uint64_t g_messageBoxesShown = 0;  // never reset: callers compare two readings
uint64_t g_beeps = 0;
}  // namespace

void dxwin::detail::CountBeep() { ++g_beeps; }

extern "C" {

HWND CreateDialogIndirectParam(HINSTANCE instance, const void* dialogTemplate, HWND owner,
                               DLGPROC proc, LPARAM param) {
  return CreateFromTemplate(instance, static_cast<const uint8_t*>(dialogTemplate), kIndirectLimit,
                            owner, proc, param, "(in memory)", 0, false);
}

HWND CreateDialogIndirect(HINSTANCE instance, const void* dialogTemplate, HWND owner,
                          DLGPROC proc) {
  return CreateDialogIndirectParam(instance, dialogTemplate, owner, proc, 0);
}

HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                       LPARAM param) {
  return CreateByResource(instance, templateName, owner, proc, param, false);
}

HWND CreateDialog(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
  return CreateDialogParam(instance, templateName, owner, proc, 0);
}

// A failed creation gives a null handle, which RunModal turns into -1.
int DialogBoxIndirectParam(HINSTANCE instance, const void* dialogTemplate, HWND owner,
                           DLGPROC proc, LPARAM param) {
  HWND dlg = CreateFromTemplate(instance, static_cast<const uint8_t*>(dialogTemplate),
                                kIndirectLimit, owner, proc, param, "(in memory)", 0, true);
  return RunModal(dlg, owner);
}

int DialogBoxIndirect(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc) {
  return DialogBoxIndirectParam(instance, dialogTemplate, owner, proc, 0);
}

int DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                   LPARAM param) {
  HWND dlg = CreateByResource(instance, templateName, owner, proc, param, true);
  return RunModal(dlg, owner);
}

int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
  return DialogBoxParam(instance, templateName, owner, proc, 0);
}

// For a modal dialog this only leaves the flag and result for RunModal, which records and destroys
// the window once the current message returns. A modeless one has no such loop, so it is recorded
// here, before hiding, and then hidden but not destroyed.
void EndDialog(HWND dialog, int result) {
  Window* w = Win(dialog);
  if (!w || !w->dlg) return;
  w->dlg->ended = true;
  w->dlg->result = result;
  if (!w->dlg->modal) {
    RecordDialog(dialog);
    ShowWindow(dialog, SW_HIDE);
  }
}

// Offers each message to the dialog procedure first and falls through to the default handling
// below when the procedure answers FALSE. Windows without dialog state go straight to
// DefWindowProc.
LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Win(dialog);
  if (!w || !w->dlg) return DefWindowProc(dialog, msg, wParam, lParam);
  if (DLGPROC proc = w->dlg->proc) {
    // Cleared before each call so that a result left by an earlier message is not returned for
    // this one.
    w->dlg->msgResult = 0;
    BOOL r = proc(dialog, msg, wParam, lParam);
    // The procedure may have destroyed the dialog, so the old pointer cannot be used any more.
    w = Win(dialog);
    if (!w || !w->dlg) return r;
    // The procedure's answer to WM_INITDIALOG is the answer: FALSE says it set the focus itself.
    if (msg == WM_INITDIALOG) return r;
    if (r) {
      switch (msg) {
        // For these messages the procedure's return value is itself the answer, such as a brush or
        // an order, so msgResult is not looked at.
        case WM_CTLCOLOR: case WM_COMPAREITEM: case WM_VKEYTOITEM: case WM_CHARTOITEM:
        case WM_INITDIALOG:
          return r;
        default:
          // TRUE only says that the message was handled; the value for the sender is in msgResult.
          // A zero there cannot be told from one never set, so the TRUE is returned instead.
          return w->dlg->msgResult ? w->dlg->msgResult : r;
      }
    }
  }
  switch (msg) {
    case WM_INITDIALOG: return 1;
    // Closing acts as pressing Cancel and destroys nothing itself. A disabled Cancel button blocks
    // it, while a dialog without such a button still gets the command, with a null control handle.
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      PostMessage(dialog, WM_COMMAND, IDCANCEL, MAKELPARAM(cancel, BN_CLICKED));
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT rc;
      GetClientRect(dialog, &rc);
      // The dialog's own background is the brush its procedure answers to WM_CTLCOLOR of kind
      // CTLCOLOR_DLG (a full-screen show paints black so); the window colour when it answers none.
      HBRUSH own = 0;
      if (DLGPROC proc = w->dlg->proc) own = HBRUSH(proc(dialog, WM_CTLCOLOR, wParam, MAKELPARAM(dialog, CTLCOLOR_DLG)));
      if (!Win(dialog)) return 1;
      // The procedure's brush remains its own and is not deleted, unlike the one created below.
      if (own) {
        FillRect(HDC(wParam), &rc, own);
        return 1;
      }
      HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
      FillRect(HDC(wParam), &rc, b);
      DeleteObject(b);
      return 1;
    }
    // The high word marks the low word as a real id; IsDialogMessage tests for that mark before it
    // uses the id.
    case DM_GETDEFID: return MAKELONG(w->dlg->defId, DC_HASDEFID);
    case DM_SETDEFID: w->dlg->defId = int(wParam); return 1;
    // Focus given to the dialog itself is handed on to the control that last had it, if it is
    // still a child, or else to the first tab stop.
    case WM_SETFOCUS: {
      HWND f = w->dlg->lastFocus && IsChild(dialog, w->dlg->lastFocus) ? w->dlg->lastFocus
                                                                        : FirstTabStop(dialog);
      if (f) SetFocus(f);
      return 0;
    }
    case WM_GETFONT: return w->font;
    default: return DefWindowProc(dialog, msg, wParam, lParam);
  }
}

// FALSE means the message belongs to another window and the caller must dispatch it. TRUE means it
// is finished here, either as a dialog key or by the normal dispatch at the end, so the caller
// must not dispatch it again.
BOOL IsDialogMessage(HWND dialog, LPMSG msg) {
  if (!Win(dialog) || !msg) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    // The control is asked which keys it wants. In the cases below, a break leaves the switch for
    // the normal dispatch, which lets the control have the key.
    LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, 0, LPARAM(msg));
    bool wantsAll = code & DLGC_WANTALLKEYS;
    HWND focus = GetFocus();
    switch (msg->wParam) {
      case VK_ESCAPE:
        if (wantsAll) break;
        SendMessage(dialog, WM_COMMAND, IDCANCEL, MAKELPARAM(GetDlgItem(dialog, IDCANCEL), BN_CLICKED));
        return TRUE;
      case VK_RETURN: {
        if (wantsAll) break;
        int id = IDOK;
        DWORD type;
        // A focused push button takes Enter for itself. Otherwise the dialog's default id is used,
        // and IDOK if it names none.
        if (focus && IsButtonKind(focus, &type) && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)) {
          id = GetDlgCtrlID(focus);
        } else {
          LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
          if (HIWORD(def) == DC_HASDEFID) id = LOWORD(def);
        }
        HWND b = GetDlgItem(dialog, id);
        // A disabled button must not be triggered from the keyboard: the key is used up with a
        // beep and no command is sent.
        if (b && !IsWindowEnabled(b)) {
          MessageBeep(0);
          return TRUE;
        }
        SendMessage(dialog, WM_COMMAND, WPARAM(id), MAKELPARAM(b, BN_CLICKED));
        return TRUE;
      }
      case VK_TAB: {
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) break;
        bool back = U().asyncDown[VK_SHIFT];
        HWND next = GetNextDlgTabItem(dialog, focus, back);
        if (next) {
          SetFocus(next);
          // Controls that report DLGC_HASSETSEL, such as edit controls, get their whole text
          // selected on arrival by Tab.
          if (Win(next) && (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
            SendMessage(next, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
        }
        return TRUE;
      }
      case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: {
        if (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) break;
        bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
        HWND next = GetNextDlgGroupItem(dialog, focus, back);
        if (next && next != focus) {
          SetFocus(next);
          DWORD type;
          // Moving by arrow onto an automatic radio button also clicks it, so the choice follows
          // the focus. Other controls only get the focus.
          if (IsButtonKind(next, &type) && type == BS_AUTORADIOBUTTON)
            SendMessage(next, BM_CLICK, 0, 0);
        }
        return TRUE;
      }
      default: break;
    }
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

// Looks at direct children only and returns the first match, so of two controls with the same id
// the earlier one wins. The id is cut to 16 bits to match the stored form: -1 finds 0xFFFF.
HWND GetDlgItem(HWND dialog, int id) {
  Window* d = Win(dialog);
  if (!d) return 0;
  for (HWND c : d->children)
    if (Window* w = Win(c); w && w->id == WORD(id)) return c;
  return 0;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = Win(hwnd);
  return w ? int(int16_t(w->id)) : 0;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessage(c, msg, wParam, lParam) : 0;
}

void SetDlgItemText(HWND dialog, int id, LPCSTR text) {
  if (HWND c = GetDlgItem(dialog, id)) SetWindowText(c, text);
}

int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    // The buffer is emptied when the control does not exist, so a caller that ignores the count
    // does not read old contents.
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return GetWindowText(c, buffer, size);
}

void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The flag only chooses how the same bits are read: 0xFFFFFFFF is written as "-1" when signed
  // and as "4294967295" when not.
  std::string s = isSigned ? std::to_string(int(value)) : std::to_string(value);
  SetDlgItemText(dialog, id, s.c_str());
}

// Numbers are 16-bit, as on the original: -32768 to 32767 signed, 0 to 65535 unsigned. Spaces
// around the number are allowed; anything else makes it untranslated (answer 0).
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  // Set first, so each early return below reports failure. A caller needs this flag to tell a real
  // 0 from text that is not a number.
  if (translated) *translated = FALSE;
  char buf[64];
  int n = GetDlgItemText(dialog, id, buf, sizeof buf);
  std::string s(buf, size_t(std::max(0, n)));
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (isSigned && i < s.size() && s[i] == '-') {
    neg = true;
    ++i;
  }
  long v = 0;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i] - '0');
    // Holding the value at 70000 prevents overflow on long digit strings and still lies above both
    // limits, so the range test refuses it.
    if (v > 70000) v = 70000;
    ++i;
    ++digits;
  }
  while (i < s.size() && s[i] == ' ') ++i;
  // Needs at least one digit and nothing left over. " -12 " passes when signed and returns -12 as
  // a UINT; when unsigned the minus sign is not skipped, so there are no digits and it fails.
  if (digits == 0 || i != s.size()) return 0;
  if (neg) v = -v;
  if (isSigned ? (v < -32768 || v > 32767) : v > 65535) return 0;
  if (translated) *translated = TRUE;
  return UINT(int(v));
}

void CheckDlgButton(HWND dialog, int id, UINT check) {
  SendDlgItemMessage(dialog, id, BM_SETCHECK, check, 0);
}

// Checks one button and clears the others whose ids lie from firstId to lastId, both included. A
// checkId outside that range clears them all.
void CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  Window* d = Win(dialog);
  if (!d) return;
  // Works on a copy of the child list, because the messages may run code that changes the original
  // during the loop.
  for (HWND c : std::vector<HWND>(d->children)) {
    int id = GetDlgCtrlID(c);
    if (id >= firstId && id <= lastId) SendMessage(c, BM_SETCHECK, id == checkId ? 1 : 0, 0);
  }
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return UINT(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  Window* d = Win(dialog);
  if (!d) return 0;
  std::vector<HWND> stops;
  for (HWND c : d->children) {
    Window* w = Win(c);
    if (w && (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED))
      stops.push_back(c);
  }
  if (stops.empty()) return 0;
  auto it = std::find(stops.begin(), stops.end(), control);
  // A control that is not a tab stop, or a null one, starts the round at the first stop, or at the
  // last when going back.
  if (it == stops.end()) return previous ? stops.back() : stops.front();
  size_t i = size_t(it - stops.begin());
  // Wraps at both ends. Adding the size before subtracting keeps the unsigned index from going
  // below zero: with three stops, back from index 0 is (0 + 3 - 1) % 3 = 2.
  return previous ? stops[(i + stops.size() - 1) % stops.size()] : stops[(i + 1) % stops.size()];
}

// Moves within the run of children that starts at the nearest WS_GROUP at or before the control
// and ends before the next one. With A and D marked among A B C D, going on from C leads to A.
// Hidden and disabled members are skipped, and a control that is itself hidden or disabled is
// returned unchanged.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  Window* d = Win(dialog);
  if (!d) return 0;
  auto& kids = d->children;
  auto it = std::find(kids.begin(), kids.end(), control);
  if (it == kids.end()) return 0;
  size_t at = size_t(it - kids.begin());
  size_t start = at;
  while (start > 0 && !(Win(kids[start])->style & WS_GROUP)) --start;
  size_t end = at + 1;
  while (end < kids.size() && !(Win(kids[end])->style & WS_GROUP)) ++end;
  std::vector<HWND> group;
  for (size_t i = start; i < end; ++i) {
    Window* w = Win(kids[i]);
    if ((w->style & WS_VISIBLE) && !(w->style & WS_DISABLED)) group.push_back(kids[i]);
  }
  auto g = std::find(group.begin(), group.end(), control);
  if (group.empty() || g == group.end()) return control;
  size_t i = size_t(g - group.begin());
  return previous ? group[(i + group.size() - 1) % group.size()] : group[(i + 1) % group.size()];
}

// Converts the rectangle in place from dialog units to pixels, keeping 16 bits of each result:
// right 100 and bottom 50 become 200 and 100.
void MapDialogRect(HWND dialog, LPRECT rect) {
  if (!rect) return;
  rect->left = int16_t(DuX(rect->left));
  rect->right = int16_t(DuX(rect->right));
  rect->top = int16_t(DuY(rect->top));
  rect->bottom = int16_t(DuY(rect->bottom));
}

// The width is in the low word and the height in the high word, which gives 0x00100008.
DWORD GetDialogBaseUnits(void) { return DWORD(MAKELONG(kBaseX, kBaseY)); }

// ---- Message boxes --------------------------------------------------------------------------

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  UserState& u = U();
  MessageBoxRecord r;
  r.owner = owner;
  r.caption = caption ? caption : "Error";
  r.text = text ? text : "";
  r.type = type;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: r.buttons = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: r.buttons = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: r.buttons = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: r.buttons = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: r.buttons = {IDRETRY, IDCANCEL}; break;
    default: r.buttons = {IDOK}; break;
  }
  auto has = [&](int id) { return std::find(r.buttons.begin(), r.buttons.end(), id) != r.buttons.end(); };
  // Nobody there: Cancel, else No, else OK; a box with none of these is aborted.
  int fallback = has(IDCANCEL) ? IDCANCEL : has(IDNO) ? IDNO : has(IDOK) ? IDOK : IDABORT;
  int answer = fallback;
  Tick(10);
  if (!u.script.empty()) {
    const Action& a = u.script.front();
    // An Answer is used up even if the box has no such button, and the fallback is returned then.
    // Any other action stays in the script for later and only an error is noted. The reference
    // points into the queue, so the pop comes after its last use.
    if (a.kind == ActionKind::Answer) {
      if (has(a.value)) {
        answer = a.value;
      } else {
        ScriptError(a, DescribeAction(a) + ": message box \"" + r.caption + "\" has no such button");
      }
      u.script.pop_front();
    } else {
      ScriptError(a, "message box \"" + r.caption + "\" (" + r.text + ") met " + DescribeAction(a) +
                  "; answered as nobody there");
    }
  }
  r.answer = answer;
  KeepShown(u.shown.messageBoxes, r);
  ++g_messageBoxesShown;
  return answer;
}

}  // extern "C"

namespace dxwin {

uint64_t MessageBoxesShown() { return g_messageBoxesShown; }

uint64_t BeepsHeard() { return g_beeps; }

}  // namespace dxwin

namespace dxwin {

std::string DialogText(const DialogRecord& d) {
  std::string s = "dialog \"" + d.caption + "\" template " + d.templateName + " result " +
                  std::to_string(d.result) + "\n";
  for (const ControlRecord& c : d.controls) {
    s += "  " + std::to_string(c.id) + " " + c.className + " \"" + c.text + "\"";
    std::string kind;
    // Class names are compared in lower case, since Windows treats them without regard to case and
    // a record may hold "BUTTON" or "Button".
    for (char ch : c.className) kind += char(std::tolower(static_cast<unsigned char>(ch)));
    DWORD type = c.style & 0x0F;
    if (kind == "button" && type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON &&
        type != BS_GROUPBOX && type != BS_OWNERDRAW)
      s += " check " + std::to_string(c.check);
    // Lists print their items even when empty, so that an empty list can be told from a control
    // that has no list.
    if (!c.items.empty() || kind == "listbox" || kind == "combobox") {
      s += " items [";
      for (size_t i = 0; i < c.items.size(); ++i) s += (i ? ", \"" : "\"") + c.items[i] + "\"";
      s += "] selection " + std::to_string(c.selection);
    }
    if (!c.enabled) s += " disabled";
    if (!c.visible) s += " hidden";
    s += "\n";
  }
  return s;
}

bool WriteDialogPng(const DialogRecord& dialog, const std::string& path, std::string* error) {
  // An empty picture means that the dialog was hidden when recorded, or that its picture was later
  // given up for newer records.
  if (dialog.picture.width == 0) {
    if (error) *error = "the dialog was not on the screen";
    return false;
  }
  return WritePng(dialog.picture, path, error);
}

}  // namespace dxwin
