// The dxhost script language (docs/dxhost.md): one command a line, '#' starts a comment.
// Host commands come first; any other line is an action for the scripted user (typing into a
// dialog, clicking, answering a message box), queued for the next thing that waits for a person.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "dxwin/file_writer.h"
#include "dxwin/fonts.h"
#include "dxwin/unseen.h"
#include "user_shim.h"
#include "host/values.h"
#include "hostapp/colors.h"
#include "hostapp/drawing.h"
#include "hostapp/grab.h"
#include "hostapp/mouseover.h"
#include "hostapp/print.h"
#include "hostapp/text.h"
#include "hostapp/workspace.h"
#include "drawtools_script.h"
#include "edit_commands.h"
#include "bind.h"
#include "line_request.h"
#include "host_steps.h"
#include "io_driver.h"
#include "state.h"
#include "palette_window.h"
#include "pipeline.h"
#include "point_edit.h"
#include "user_commands.h"

namespace hostapp {
namespace {

}  // namespace

bool ParseFixed(const std::string& text, Fixed* out) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 32767) return false;
  *out = static_cast<Fixed>(std::lround(v * 65536.0));
  return true;
}

namespace {

// A whole number from `low` to `high`: one beyond the range is an error, never a wrap.
bool ParseInt(const std::string& text, long* out, long low, long high) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 0);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || v < low || v > high) return false;
  *out = v;
  return true;
}

// The words of a line: a word in double quotes may hold spaces. False with `error` for a quote
// that is not closed: the rest of the line would silently become one word.
bool Split(const std::string& line, std::vector<std::string>* out, std::string* error) {
  out->clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    if (line[i] == '"') {
      // \" inside is a quote of the text (the scripted user's lines read it so), not the end.
      size_t end = i + 1;
      while (end < line.size() && line[end] != '"') end += line[end] == '\\' && end + 1 < line.size() ? 2 : 1;
      if (end >= line.size()) {
        *error = "unterminated quote (a \" with no closing \")";
        return false;
      }
      out->push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    out->push_back(line.substr(start, i - start));
  }
  return true;
}

uint32_t SignatureOf(const std::string& text) {
  char c[5] = {' ', ' ', ' ', ' ', 0};
  for (size_t i = 0; i < 4 && i < text.size(); ++i) c[i] = text[i];
  return FourCC(c);
}

std::string Signature(uint32_t sig) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    char c = FourCCChar(sig, i);
    s += (c >= 32 && c < 127) ? c : '?';
  }
  return s;
}

// Commands whose words name files: those stay as the script has them, Linux paths in UTF-8.
// A bare `shown` names none: it prints the dialogs' texts, which are in the system's set.
bool NamesFiles(const std::vector<std::string>& w) {
  const std::string& command = w[0];
  return command == "import" || command == "export" || command == "render" || command == "printer" ||
         command == "restart" || (command == "shown" && w.size() > 1);
}

// What a line prints goes out in UTF-8, as the script came in (the line's own text is the
// system's 8-bit set by then).
struct PrintedInUtf8 {
  std::string* out;
  size_t from;
  bool on;
  ~PrintedInUtf8() {
    if (!on || out->size() <= from) return;
    std::string tail = dxwin::AnsiToUtf8(out->substr(from));
    out->resize(from);
    *out += tail;
  }
};

int FindToolByWord(Host& host, const std::string& word) {
  if (word.size() == 4) {
    int i = host.FindTool(SignatureOf(word));
    if (i >= 0) return i;
  }
  for (int i = 0; i < host.ToolCount(); ++i) {
    std::string a = host.Tool(i).name, b = word;
    for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (a == b) return i;
  }
  return -1;
}

// "draw [ctrl] [shift] [alt] [centre] X1 Y1 [X2 Y2]...": the user holds the keys, presses at the first point,
// drags through the others and releases at the last; one point is a click. The host's one
// gesture path (hostapp/drawing.h).
bool GestureCommand(Host& host, const std::vector<std::string>& w, int tool, std::string* out, std::string* error) {
  unsigned keys = 0;
  size_t i = 1;
  for (; i < w.size(); ++i) {
    if (w[i] == "ctrl") {
      keys |= kGestureCtrl;
    } else if (w[i] == "shift") {
      keys |= kGestureShift;
    } else if (w[i] == "alt") {
      keys |= kGestureAlt;
    } else if (w[i] == "centre") {
      keys |= kGestureCentre;
    } else {
      break;
    }
  }
  const size_t words = w.size() - i;
  if (words == 0 || words % 2 != 0) {
    *error = "draw [ctrl] [shift] [alt] [centre] X1 Y1 [X2 Y2]...";
    return false;
  }
  std::vector<LongPt> path;
  for (; i < w.size(); i += 2) {
    Fixed x, y;
    for (size_t k : {i, i + 1}) {
      if (!ParseFixed(w[k], k == i ? &x : &y)) {
        *error = "not a coordinate: " + w[k];
        return false;
      }
    }
    path.push_back(LongPt{y, x});
  }
  // A tool a tool chose for the next press (HostSelectTool) takes it instead of the picked one.
  if (Pipeline* p = ThePipeline(); p && ChosenTool(*p->s) >= 0) tool = ChosenTool(*p->s);
  if (tool < 0) {
    *error = "no tool picked (tool SIGNATURE)";
    return false;
  }
  GestureResult result;
  if (!Gesture(host, tool, path, keys, &result, error)) return false;
  if (result.edit) {
    *out += "edited, reply " + std::to_string(result.reply) + "\n";
  } else {
    if (result.object > 0) ApplyFillsToNewObject(host, result.object);
    *out += result.object > 0 ? "drew #" + std::to_string(result.object) + "\n" : "drew nothing\n";
  }
  return true;
}

// Shift held from here to the end of the scope, in front of what the scripted user has queued
// (the answers to what the command opens come after it).
struct HeldShift {
  bool on;
  explicit HeldShift(bool shift) : on(shift) { Key(true); }
  ~HeldShift() { Key(false); }
  void Key(bool down) {
#if DX_HAVE_USER
    if (!on) return;
    const std::vector<dxwin::Action> pending = dxwin::ScriptPending();
    dxwin::ScriptClear();
    dxwin::Action a;
    a.kind = down ? dxwin::ActionKind::KeyDown : dxwin::ActionKind::KeyUp;
    a.value = VK_SHIFT;
    dxwin::ScriptAdd(a);
    while (dxwin::ScriptRemaining() > 0 && dxwin::PollInput()) {
    }
    for (const dxwin::Action& p : pending) dxwin::ScriptAdd(p);
#endif
  }
};

#if DX_HAVE_USER
// A line for the scripted user (an action), not a host command.
bool IsUserActionLine(const std::string& line) {
  dxwin::Action action;
  bool has = false;
  std::string why;
  return dxwin::ParseScriptLine(line, &action, &has, &why) && has;
}
#endif

}  // namespace

std::string ToolListing(Host& host) {
  std::string out;
  for (int i = 0; i < host.ToolCount(); ++i) {
    const ToolInfo& t = host.Tool(i);
    char kind[16];
    std::snprintf(kind, sizeof kind, "0x%04x", t.descriptor.kindFlags & 0xFFFF);
    std::string file = t.file.substr(t.file.find_last_of('/') + 1);
    out += Signature(t.descriptor.signature) + "  kind " + kind + "  \"" + t.name + "\"  " + file + " #" +
           std::to_string(t.ordinal) + "\n";
    std::vector<MenuItemInfo> menus = host.MenuItems();
    for (const MenuItemInfo& m : menus) {
      if (m.tool != i) continue;
      out += "    menu \"" + m.text + "\" (kind " + std::to_string(m.kind) + ", position " +
             std::to_string(m.position) + ")\n";
    }
  }
  if (host.ToolCount() == 0) out += "no tools\n";
  return out;
}

bool Host::RunScript(const std::string& text, std::string* out, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // The picked tool stays picked from one script to the next, as a tool stays chosen in a toolbox.
  int& currentTool = state_->pickedTool;
  bool ansiLine = false;
  // A line a tool asked for in an earlier script and not given in this one is not given at all.
  const bool lineAskedBefore = LineRequestPending(*state_);
  auto fail = [&](const std::string& why) {
    NoteReachedFailure(*state_, out, "at line " + std::to_string(number));
    if (error) *error = "line " + std::to_string(number) + ": " + (ansiLine ? dxwin::AnsiToUtf8(why) : why);
    return false;
  };
#if DX_HAVE_USER
  // The scripted user's errors (an action no dialog or control took, a control id the dialog
  // does not have) fail the run as a bad line does. An error about an action names the action's
  // line; any other names the command during which it happened.
  size_t userErrors = dxwin::Shown().scriptErrorsTotal;
  auto userFailed = [&]() {
    const dxwin::ShownRecord& shown = dxwin::Shown();
    if (shown.scriptErrorsTotal <= userErrors || shown.scriptErrors.empty()) return false;
    // The first error of this run, or the oldest still kept.
    size_t fresh = std::min(shown.scriptErrorsTotal - userErrors, shown.scriptErrors.size());
    const std::string& e = shown.scriptErrors[shown.scriptErrors.size() - fresh];
    if (error) *error = e.rfind("line ", 0) == 0 ? e : "line " + std::to_string(number) + ": " + e;
    dxwin::ScriptClear();
    return true;
  };
#else
  auto userFailed = [] { return false; };
#endif
  // A file a tool saved that could not be written (a full disk, a refused target) fails the line
  // that saved it, whatever the tool made of it: the old file is still there.
  dxwin::TakeWriteFailures();
  auto writeFailed = [&]() {
    std::vector<std::string> failures = dxwin::TakeWriteFailures();
    if (failures.empty()) return false;
    fail(failures.front());
    return true;
  };
  while (std::getline(in, line)) {
    if (userFailed() || writeFailed()) return false;
    ++number;
    ansiLine = false;
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    // A control character (a NUL of a binary file) is no part of any command; the line's own
    // text would carry it into the error.
    for (char c : line) {
      auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && c != '\t' && c != '\r') || u == 0x7f) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", u);
        return fail(std::string("the line holds a control character (") + code + "): not a script?");
      }
    }
    std::vector<std::string> w;
    std::string splitError;
    if (!Split(line, &w, &splitError)) return fail(splitError);
    if (w.empty() || w[0][0] == '#') continue;
    // Scripts are UTF-8; the host and its tools work in the system's 8-bit character set.
    if (!NamesFiles(w)) {
      uint32_t missing = 0;
      if (!dxwin::Utf8ToAnsi(line, &line, &missing)) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(missing));
        return fail(std::string("character ") + code + " is not in the system's character set");
      }
      if (!Split(line, &w, &splitError)) return fail(splitError);
      ansiLine = true;
      if (w.empty()) continue;  // nothing left once converted (a lone control character)
    }
    PrintedInUtf8 printed{out, out->size(), ansiLine};
    const std::string& cmd = w[0];
    // A command that meets a failed allocation and then neither changes anything nor says so
    // gets the host's alert and fails its line (failures.cpp).
    const CommandWatch watch = WatchCommand(*state_);
#if DX_HAVE_USER
    // Between commands the host's own loop has the mouse: with a tool chosen that takes it on
    // TM_CURSOR, the mouse and key actions queued so far are that tool's (hostapp/mouseover.h).
    if (!IsUserActionLine(line)) PlayHandOverDrawing(*this, currentTool);
    // In a run nobody watches, what waited to be painted is painted before a line reads what
    // the run has done (`render` paints it with the picture).
    if (cmd == "shown" || cmd == "dump") dxwin::PaintUnseenWindows();
#endif
    if (cmd == "tools") {
      *out += ToolListing(*this);
    } else if (cmd == "restart") {
      std::string why;
      if (!RestartTools(*state_, w, &why)) return fail(why);
    } else if (cmd == "document") {
      if (!NewDocument()) return fail("cannot make a document");
    } else if (cmd == "tool") {
      if (w.size() != 2) return fail("tool SIGNATURE|NAME");
      const int picked = FindToolByWord(*this, w[1]);
      if (picked < 0) return fail("no tool " + w[1]);
      currentTool = picked;
    } else if (cmd == "draw" && LineRequestPending(*state_)) {
      std::string why;
      if (!LineRequestCommand(*this, w, out, &why)) return fail(why);
    } else if (cmd == "draw") {
      std::string why;
      if (!GestureCommand(*this, w, currentTool, out, &why)) return fail(why);
    } else if (cmd == "create") {
      static const struct { const char* name; uint8_t kind; } kinds[] = {
          {"rect", OBJ_RECT}, {"oval", OBJ_OVAL}, {"roundrect", OBJ_ROUND_RECT}, {"line", OBJ_LINE}};
      Fixed v[4];
      if (w.size() != 6) return fail("create rect|oval|roundrect|line X1 Y1 X2 Y2");
      uint8_t kind = 0;
      for (const auto& k : kinds) kind = w[1] == k.name ? k.kind : kind;
      if (!kind) return fail("cannot create " + w[1]);
      for (int i = 0; i < 4; ++i) {
        if (!ParseFixed(w[static_cast<size_t>(i + 2)], &v[i])) return fail("not a coordinate: " + w[static_cast<size_t>(i + 2)]);
      }
      LongRect r{std::min(v[1], v[3]), std::min(v[0], v[2]), std::max(v[1], v[3]), std::max(v[0], v[2])};
      std::string why;
      if (state_->document.empty()) return fail("cannot create an object: no document is open");
      BeginHostStep(*state_, HostStepKind::kCreate, 0, &why);
      ObjectNumber n = CreateObject(kind, r);
      if (n < 0) {
        AbandonHostStep(*state_);
        return fail("not enough memory to make the object");
      }
      bool stored;
      if (kind == OBJ_LINE) {  // a line's data is its two end points, from the first to the second
        LongPt ends[2] = {{v[1], v[0]}, {v[3], v[2]}};
        stored = SetObjectData(n, ends, sizeof ends);
      } else {
        LongRect data = r;
        stored = SetObjectData(n, &data, sizeof data);
      }
      if (!stored) {  // an object without its data is no object: it goes again
        DisposeObject(*state_, n);
        AbandonHostStep(*state_);
        return fail("not enough memory to make the object");
      }
      ApplyFillsToNewObject(*this, n);
      CommitCreated(*state_, {n});
      *out += "created #" + std::to_string(n) + "\n";
    } else if (cmd == "choose") {
      // "choose shift ...": the user holds Shift while choosing (a tool reads it on the command).
      const bool shift = w.size() >= 3 && w[1] == "shift";
      if (shift) w.erase(w.begin() + 1);
      if (w.size() < 2 || w.size() > 3) return fail("choose [shift] \"MENU TEXT\" [COMMAND-ID]");
      HeldShift held(shift);
      long id = 0;
      std::string why;
      const bool submenu = w.size() == 3 && !w[2].empty() && !std::isdigit(static_cast<unsigned char>(w[2][0])) && w[2][0] != '-';
      if (submenu) {  // an item of the submenu under the first text
        if (!ChooseSubmenuItem(*state_, w[1], w[2], &why)) return fail(why);
      } else if (w.size() == 3 && !ParseInt(w[2], &id, 0, 65535)) {
        return fail("not a command id (0 to 65535): " + w[2]);
      } else if (!ChooseMenuCommand(w[1], &why, static_cast<uint16_t>(id))) {
        return fail(why);
      }
    } else if (cmd == "pick") {
      if (w.size() < 2) return fail("pick all|none|N...");
      std::vector<ObjectNumber> sel;
      if (w[1] == "all") {
        sel = PickAllObjects(*state_);
      } else if (w[1] != "none") {
        // The user picks what the current layer shows: an object an undo step keeps out of the
        // drawing (or any other in no layer) is not there to pick.
        const std::vector<ObjectNumber> shown = LayerObjects();
        for (size_t i = 1; i < w.size(); ++i) {
          long n;
          std::string t = w[i][0] == '#' ? w[i].substr(1) : w[i];
          if (!ParseInt(t, &n, 1, 32767)) return fail("not an object number (1 to 32767): " + w[i]);
          if (!Exists(static_cast<ObjectNumber>(n))) return fail("no object " + w[i]);
          if (std::find(shown.begin(), shown.end(), static_cast<ObjectNumber>(n)) == shown.end()) {
            return fail("object " + w[i] + " is not in the current layer");
          }
          sel.push_back(static_cast<ObjectNumber>(n));
        }
      }
      NotifySelectionChange(*this);
      Select(sel);
      SetValueInt(HV_SELECTION_LIST, sel.empty() ? -1 : 1);
      NotifyFramesSelected(*state_, sel);
    } else if (cmd == "floatwin") {
      std::string why;
      if (!FloatWindowScriptCommand(*this, w, &why)) return fail(why);
    } else if (cmd == "palette") {
      std::string why;
      if (!RunPaletteCommand(*this, w, out, &why)) return fail(why);
    } else if (cmd == "dump") {
      *out += DumpObjects();
    } else if (cmd == "echo") {
      for (size_t i = 1; i < w.size(); ++i) *out += (i > 1 ? " " : "") + w[i];
      *out += "\n";
    } else if (cmd == "pattern") {
      std::string why;
      if (!PatternScriptCommand(*state_, w, out, &why)) return fail(why);
    } else if (cmd == "state") {
      std::string why;
      if (!StateScriptCommand(*this, w, &why)) return fail(why);
    } else if (cmd == "paint") {
      std::string why;
      if (!PaintScriptCommand(*this, w, &why)) return fail(why);
    } else if (IsPointEditScriptCommand(cmd)) {
      std::string why;
      if (!PointEditScriptCommand(*this, w, &why)) return fail(why);
    } else if (IsAttributeScriptCommand(cmd)) {
      std::string why;
      if (!AttributeScriptCommand(*this, w, out, &why)) return fail(why);
    } else if (IsUserScriptCommand(cmd)) {
      std::string why;
      if (!UserScriptCommand(*this, w, out, &why)) return fail(why);
    } else if (IsDrawToolsScriptCommand(cmd)) {
      std::string why;
      if (!DrawToolsScriptCommand(*this, w, currentTool, out, &why)) return fail(why);
    } else if (IsSeparationScriptCommand(cmd)) {
      std::string why;
      if (!SeparationScriptCommand(*this, w, &why)) return fail(why);
    } else if (cmd == "text") {
      std::string why;
      if (TextScriptCommand(*this, w, out, &why) < 0) return fail(why);
    } else if (cmd == "formats" || cmd == "import" || cmd == "export") {
      std::string why;
      if (FileScriptCommand(*this, w, out, &why) < 0) return fail(why);
    } else if (cmd == "printer" || cmd == "print") {
      std::string why;
      if (!PrintScriptCommand(*this, w, out, &why)) return fail(why);
    } else if (cmd == "render" || cmd == "view" || cmd == "rulers") {
      std::string why;
      if (DrawingScriptCommand(*this, w, out, &why) < 0) return fail(why);
#if DX_HAVE_USER
    } else if (cmd == "shown" && (w.size() == 2 || w.size() == 3)) {
      // The picture of the dialog shown last (with a template name: the last one of that
      // template, such as a dialog nested in another), as it was on the screen when it closed.
      const dxwin::DialogRecord* shown = nullptr;
      for (const dxwin::DialogRecord& d : dxwin::Shown().dialogs) {
        if (w.size() == 2 || d.templateName == w[2]) shown = &d;
      }
      if (!shown) return fail(w.size() == 2 ? "no dialog was shown" : "no dialog " + w[2] + " was shown");
      std::string why;
      if (!dxwin::WriteDialogPng(*shown, w[1], &why)) return fail(why);
      *out += "wrote " + w[1] + "\n";
    } else if (cmd == "shown") {
      for (const dxwin::DialogRecord& d : dxwin::Shown().dialogs) *out += dxwin::DialogText(d);
      for (const dxwin::MessageBoxRecord& m : dxwin::Shown().messageBoxes) {
        *out += "message box \"" + m.caption + "\": " + m.text + " -> " + std::to_string(m.answer) + "\n";
      }
    } else {
      dxwin::Action action;
      bool has = false;
      std::string why;
      if (!dxwin::ParseScriptLine(line, &action, &has, &why)) return fail("unknown command: " + why);
      action.line = number;
      if (has && action.kind == dxwin::ActionKind::Key && action.value == VK_ESCAPE && LineRequestPending(*state_)) {
        EndLineRequest(*state_);  // Escape instead of the line a tool asked for: nothing runs
        has = false;
      }
      if (has) dxwin::ScriptAdd(action);
    }
#else
    } else {
      return fail("unknown command " + cmd);
    }
#endif
    NoteReachedFailure(*state_, out, "at line " + std::to_string(number));
    if (std::string alert; AlertUntoldFailure(*state_, watch, &alert)) return fail(alert);
    if (std::string why; ToldArmedFailure(*state_, watch, &why)) return fail(why);
  }
#if DX_HAVE_USER
  PlayHandOverDrawing(*this, currentTool);
#endif
  if (lineAskedBefore && LineRequestPending(*state_)) EndLineRequest(*state_);
  if (userFailed() || writeFailed()) return false;
#if DX_HAVE_USER
  // An answer queued for a dialog that never came is a script error too.
  std::vector<dxwin::Action> left = dxwin::ScriptPending();
  if (!left.empty()) {
    if (error) {
      *error = "line " + std::to_string(left.front().line) + ": " + dxwin::DescribeAction(left.front()) +
               ": left unused (no dialog, message box or menu took it)";
    }
    dxwin::ScriptClear();
    return false;
  }
#endif
  return true;
}

}  // namespace hostapp
