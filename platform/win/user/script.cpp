// The text form of the input script: one action per line.
//
//   type 103 "12"            click 1              select 104 2        dblclick 104 2
//   check 102 1              drag 165 10 20 10 40 (inside control 165, from 10,20 to 10,40)
//   answer yes               menu 211             menu none
//   press 40 50 [right|middle] [double] [shift] [ctrl] [alt]
//   move 60 70 [mods]        drag 90 120 [mods]   release [x y] [mods]
//   key ESC [mods]           keydown SHIFT        keyup SHIFT          wait 500
//
// '#' starts a comment. Numbers are decimal or 0x-prefixed hexadecimal; key names are the
// virtual-key names without VK_ (ESC, ENTER, TAB, F1 ... F12, LEFT, A ... Z, 0 ... 9) or numbers.
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "user_internal.h"

namespace dxwin {
namespace {

// Works on a copy, so callers match keywords without regard to case and still quote the user's own
// spelling in errors. The cast matters because toupper is undefined for negative char values.
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The quoted flag outlives the quotes themselves, so the parser can tell a literal string from a
// keyword or number: file "cancel" names a path, while file cancel dismisses.
struct Token {
  std::string text;
  bool quoted = false;
};

// Splits a line into words and quoted strings; a blank or comment line gives no tokens and still
// succeeds. A '#' or a quote is special only where a token begins, so a#b is one word. A closing
// quote ends its token even with no space after it: "a"b gives a and b.
bool Tokenize(std::string_view line, std::vector<Token>* out, std::string* error) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == '#') break;
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    Token t;
    if (c == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        // Backslash escapes exist only inside quotes: n and t become newline and tab, and other
        // characters stand for themselves. A quoted path therefore needs doubled backslashes,
        // while an unquoted C:\new is kept as typed.
        if (d == '\\' && i < line.size()) {
          char e = line[i++];
          t.text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
          continue;
        }
        t.text += d;
      }
      if (!closed) {
        *error = "unterminated string";
        return false;
      }
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) t.text += line[i++];
    }
    out->push_back(std::move(t));
  }
  return true;
}

// Accepts a token only if strtol consumes all of it, so 12x fails, and writes *v only on success.
// Base 0 selects hexadecimal for 0x and octal for a leading 0: 0x10 is 16 and 010 is 8. Quoted
// digits are text, not a number.
bool Number(const Token& t, int* v) {
  if (t.quoted || t.text.empty()) return false;
  char* end = nullptr;
  long n = std::strtol(t.text.c_str(), &end, 0);
  if (*end != 0 || n < -2147483647L || n > 2147483647L) return false;
  *v = int(n);
  return true;
}

struct KeyName {
  const char* name;
  int vk;
};
// Several names may share one code. KeyText returns the first match, so the preferred spelling
// must stand before its synonyms: VK_ESCAPE prints as ESC, not ESCAPE.
const KeyName kKeys[] = {
    {"ESC", VK_ESCAPE},     {"ESCAPE", VK_ESCAPE}, {"ENTER", VK_RETURN},  {"RETURN", VK_RETURN},
    {"TAB", VK_TAB},        {"SPACE", VK_SPACE},   {"BACK", VK_BACK},     {"BACKSPACE", VK_BACK},
    {"DEL", VK_DELETE},     {"DELETE", VK_DELETE}, {"INSERT", VK_INSERT}, {"HOME", VK_HOME},
    {"END", VK_END},        {"PGUP", VK_PRIOR},    {"PGDN", VK_NEXT},     {"LEFT", VK_LEFT},
    {"UP", VK_UP},          {"RIGHT", VK_RIGHT},   {"DOWN", VK_DOWN},     {"SHIFT", VK_SHIFT},
    {"CTRL", VK_CONTROL},   {"CONTROL", VK_CONTROL}, {"ALT", VK_MENU},    {"MENU", VK_MENU},
    {"F1", VK_F1},          {"F2", VK_F2},         {"F3", VK_F3},         {"F4", VK_F4},
    {"F5", VK_F5},          {"F6", VK_F6},         {"F7", VK_F7},         {"F8", VK_F8},
    {"F9", VK_F9},          {"F10", VK_F10},       {"F11", VK_F11},       {"F12", VK_F12},
};

// Tries names, then a single letter or digit, then a numeric code. The order decides what a lone
// digit means: key 5 is the digit key, code 53, while 0x5 is code 5.
bool KeyCode(const Token& t, int* vk) {
  std::string u = Upper(t.text);
  for (const KeyName& k : kKeys)
    if (u == k.name) {
      *vk = k.vk;
      return true;
    }
  // The text is already upper case, and the virtual-key codes of letters and digits equal their
  // ASCII values, so the character itself is the code.
  if (u.size() == 1 && (std::isalnum(static_cast<unsigned char>(u[0])))) {
    *vk = u[0];
    return true;
  }
  int n;
  // The upper limit keeps the code within a 256-entry key table, and 0 is no key.
  if (Number(t, &n) && n > 0 && n < 256) {
    *vk = n;
    return true;
  }
  return false;
}

// Gives the printable form of a key code: 27 becomes ESC, 65 becomes A, and a code with neither a
// name nor a character, such as 200, stays a number.
std::string KeyText(int vk) {
  for (const KeyName& k : kKeys)
    if (k.vk == vk) return k.name;
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::string(1, char(vk));
  return std::to_string(vk);
}

struct AnswerName {
  const char* name;
  int id;
};
// Read in both directions: ParseScriptLine maps a name to its id and DescribeAction maps the id
// back to a name.
const AnswerName kAnswers[] = {{"OK", IDOK},         {"CANCEL", IDCANCEL}, {"ABORT", IDABORT},
                               {"RETRY", IDRETRY},   {"IGNORE", IDIGNORE}, {"YES", IDYES},
                               {"NO", IDNO}};

// Trailing words of mouse and key actions: a button and the modifiers held.
bool Modifiers(const std::vector<Token>& t, size_t from, Action* a, bool allowButton,
               std::string* error) {
  for (size_t i = from; i < t.size(); ++i) {
    std::string w = Upper(t[i].text);
    if (w == "SHIFT") a->mods |= kShift;
    else if (w == "CTRL" || w == "CONTROL") a->mods |= kCtrl;
    else if (w == "ALT") a->mods |= kAlt;
    else if (allowButton && w == "RIGHT") a->button = Button::Right;
    else if (allowButton && w == "MIDDLE") a->button = Button::Middle;
    else if (allowButton && w == "LEFT") a->button = Button::Left;
    else if (allowButton && a->kind == ActionKind::Press && w == "DOUBLE") a->doubleClick = true;
    else {
      *error = "unexpected '" + t[i].text + "'";
      return false;
    }
  }
  return true;
}

// Writes the words Modifiers reads, each with a leading space so the result can be appended
// directly. A left button prints nothing.
std::string ModText(const Action& a, bool withButton) {
  std::string s;
  if (withButton && a.button == Button::Right) s += " right";
  if (withButton && a.button == Button::Middle) s += " middle";
  if (withButton && a.doubleClick) s += " double";
  if (a.mods & kShift) s += " shift";
  if (a.mods & kCtrl) s += " ctrl";
  if (a.mods & kAlt) s += " alt";
  return s;
}

}  // namespace

// Returns true with *hasAction false for a blank or comment line, and false with *error set for a
// bad one. The action is built in a local, so *out stays untouched unless the whole line is valid.
// All three pointers must be non-null.
bool ParseScriptLine(std::string_view line, Action* out, bool* hasAction, std::string* error) {
  *hasAction = false;
  std::vector<Token> t;
  if (!Tokenize(line, &t, error)) return false;
  if (t.empty()) return true;
  std::string cmd = Upper(t[0].text);
  Action a;
  // The count includes the command word: need(3) asks for two arguments, and type 103 alone
  // reports that 2 are needed.
  auto need = [&](size_t n) {
    if (t.size() < n) {
      *error = "'" + t[0].text + "' needs " + std::to_string(n - 1) + " argument(s)";
      return false;
    }
    return true;
  };
  // Indexes t without a bounds check, so a size check has to come before it in each condition.
  auto num = [&](size_t i, int* v) {
    if (Number(t[i], v)) return true;
    *error = "'" + t[i].text + "' is not a number";
    return false;
  };
  // Rejects surplus tokens and names the first one. It reads t[n] on any mismatch, so the line
  // must already be known to have at least n tokens; hence it follows need.
  auto exact = [&](size_t n) {
    if (t.size() == n) return true;
    *error = "unexpected '" + t[n].text + "'";
    return false;
  };
  if (cmd == "TYPE") {
    a.kind = ActionKind::Type;
    if (!need(3) || !num(1, &a.control) || !exact(3)) return false;
    a.text = t[2].text;
  } else if (cmd == "CLICK") {
    a.kind = ActionKind::Click;
    if (!need(2) || !num(1, &a.control) || !exact(2)) return false;
  } else if (cmd == "SELECT" || cmd == "DBLCLICK") {
    a.kind = cmd == "SELECT" ? ActionKind::Select : ActionKind::DoubleClick;
    if (!need(3) || !num(1, &a.control) || !num(2, &a.value) || !exact(3)) return false;
  } else if (cmd == "CHECK") {
    a.kind = ActionKind::Check;
    // The state is optional: check 102 means check 102 1.
    a.value = 1;
    if (!need(2) || !num(1, &a.control)) return false;
    if (t.size() > 2 && !num(2, &a.value)) return false;
    // Capping at 3 lets both two and three tokens pass; with four, exact(3) fails and names the
    // extra token.
    if (!exact(std::min<size_t>(t.size(), 3))) return false;
    if (a.value < 0 || a.value > 2) {
      *error = "check state must be 0, 1 or 2";
      return false;
    }
  } else if (cmd == "DRAG" && t.size() >= 6 && Number(t[5], &a.y2)) {
    // The form inside a control is recognised by a number as fifth argument. A line such as drag
    // 90 120 shift ctrl alt is just as long but ends in a word, so it falls through to the pointer
    // form below.
    a.kind = ActionKind::DragIn;
    if (!num(1, &a.control) || !num(2, &a.x) || !num(3, &a.y) || !num(4, &a.x2) || !exact(6))
      return false;
  } else if (cmd == "ANSWER") {
    a.kind = ActionKind::Answer;
    if (!need(2) || !exact(2)) return false;
    std::string w = Upper(t[1].text);
    bool found = false;
    for (const AnswerName& n : kAnswers)
      if (w == n.name) {
        a.value = n.id;
        found = true;
      }
    // Names are tried first; any other number is taken as the answer id itself, so answer 6 and
    // answer yes are the same.
    if (!found && !Number(t[1], &a.value)) {
      *error = "unknown answer '" + t[1].text + "'";
      return false;
    }
  } else if (cmd == "MENU") {
    a.kind = ActionKind::Menu;
    if (!need(2) || !exact(2)) return false;
    // For none the value keeps its default; DescribeAction prints a value of 0 as none.
    if (Upper(t[1].text) != "NONE" && !num(1, &a.value)) return false;
  } else if (cmd == "PRESS" || cmd == "MOVE" || cmd == "DRAG") {
    // The pointer form of drag becomes a Move, so DescribeAction prints it as move. Only press may
    // name a button here.
    a.kind = cmd == "PRESS" ? ActionKind::Press : ActionKind::Move;
    if (!need(3) || !num(1, &a.x) || !num(2, &a.y)) return false;
    if (!Modifiers(t, 3, &a, cmd == "PRESS", error)) return false;
  } else if (cmd == "RELEASE") {
    a.kind = ActionKind::Release;
    size_t from = 1;
    // The point is optional and counts only when both words are numbers. For release 10 shift the
    // scan restarts at word 1, and Modifiers then rejects the 10.
    if (t.size() >= 3 && Number(t[1], &a.x) && Number(t[2], &a.y)) {
      a.hasPoint = true;
      from = 3;
    }
    if (!Modifiers(t, from, &a, true, error)) return false;
  } else if (cmd == "KEY" || cmd == "KEYDOWN" || cmd == "KEYUP") {
    a.kind = cmd == "KEY" ? ActionKind::Key : cmd == "KEYDOWN" ? ActionKind::KeyDown : ActionKind::KeyUp;
    if (!need(2)) return false;
    if (!KeyCode(t[1], &a.value)) {
      *error = "unknown key '" + t[1].text + "'";
      return false;
    }
    // Only key takes trailing modifiers; keydown and keyup name a single key, so a held Shift is
    // written as its own keydown.
    if (cmd == "KEY") {
      if (!Modifiers(t, 2, &a, false, error)) return false;
    } else if (!exact(2)) {
      return false;
    }
  } else if (cmd == "FILE") {
    a.kind = ActionKind::File;
    if (!need(2) || !exact(2)) return false;
    // Empty text is how a File action says cancel, so an unquoted cancel stores nothing. The check
    // after it rejects an empty path, which would otherwise be taken for a cancel.
    if (Upper(t[1].text) != "CANCEL" || t[1].quoted) a.text = t[1].text;
    if (a.text.empty() && Upper(t[1].text) != "CANCEL") {
      *error = "file needs a path or cancel";
      return false;
    }
  } else if (cmd == "PEN") {
    a.kind = ActionKind::Pen;
    if (!need(2) || !exact(2)) return false;
    // Off is stored as -1, outside the pressure range. A typed -1 does not reach that meaning,
    // because the range check below rejects it.
    if (Upper(t[1].text) == "OFF" && !t[1].quoted) {
      a.value = -1;
    } else if (!num(1, &a.value)) {
      return false;
    } else if (a.value < 0 || a.value > 65535) {
      *error = "pen needs a pressure of 0 to 65535, or off";
      return false;
    }
  } else if (cmd == "WAIT") {
    a.kind = ActionKind::Wait;
    if (!need(2) || !num(1, &a.value) || !exact(2)) return false;
    if (a.value < 0) {
      *error = "wait needs a time of 0 ms or more";
      return false;
    }
  } else {
    *error = "unknown action '" + t[0].text + "'";
    return false;
  }
  *out = a;
  *hasAction = true;
  return true;
}

// All or nothing: every line is parsed before the first ScriptAdd, so a mistake on the last line
// leaves the queued script as it was. The error names the line, counted from 1 with blank and
// comment lines included. Here error may be null.
bool ScriptLoad(std::string_view text, std::string* error) {
  std::vector<Action> actions;
  size_t lineNo = 0, start = 0;
  // The <= admits start equal to the size, which happens for empty text or after a final newline.
  // That yields one empty line with no action, and the loop then ends because no newline is found.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    ++lineNo;
    Action a;
    bool has = false;
    std::string why;
    if (!ParseScriptLine(line, &a, &has, &why)) {
      if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    }
    if (has) {
      // Keeps the source line with the action, so an error raised when it is performed can still
      // point into the script.
      a.line = int(lineNo);
      actions.push_back(a);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (const Action& a : actions) ScriptAdd(a);
  return true;
}

// Writes an action in the script's own syntax, in lower case and with defaults resolved: check 102
// comes out as check 102 1.
std::string DescribeAction(const Action& a) {
  auto quote = [](const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
      // Escapes what Tokenize would otherwise read as the end of the string or as an escape.
      // Newlines need it too, since ScriptLoad splits lines before it looks at quotes.
      if (c == '"' || c == '\\') q += '\\';
      if (c == '\n') {
        q += "\\n";
        continue;
      }
      q += c;
    }
    return q + "\"";
  };
  switch (a.kind) {
    case ActionKind::Type: return "type " + std::to_string(a.control) + " " + quote(a.text);
    case ActionKind::Click: return "click " + std::to_string(a.control);
    case ActionKind::Select: return "select " + std::to_string(a.control) + " " + std::to_string(a.value);
    case ActionKind::DoubleClick:
      return "dblclick " + std::to_string(a.control) + " " + std::to_string(a.value);
    case ActionKind::Check: return "check " + std::to_string(a.control) + " " + std::to_string(a.value);
    case ActionKind::DragIn:
      return "drag " + std::to_string(a.control) + " " + std::to_string(a.x) + " " +
             std::to_string(a.y) + " " + std::to_string(a.x2) + " " + std::to_string(a.y2);
    case ActionKind::Answer:
      // An id outside the table falls out of the loop and is printed as a number, which the parser
      // also accepts.
      for (const AnswerName& n : kAnswers)
        if (n.id == a.value) {
          std::string s = n.name;
          for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
          return "answer " + s;
        }
      return "answer " + std::to_string(a.value);
    case ActionKind::Menu: return a.value ? "menu " + std::to_string(a.value) : "menu none";
    case ActionKind::Press:
      return "press " + std::to_string(a.x) + " " + std::to_string(a.y) + ModText(a, true);
    case ActionKind::Move:
      return "move " + std::to_string(a.x) + " " + std::to_string(a.y) + ModText(a, false);
    case ActionKind::Release:
      // The coordinates appear only if the script gave them; otherwise the words follow release
      // directly.
      return "release" + (a.hasPoint ? " " + std::to_string(a.x) + " " + std::to_string(a.y) : std::string()) +
             ModText(a, true);
    case ActionKind::Key: return "key " + KeyText(a.value) + ModText(a, false);
    case ActionKind::KeyDown: return "keydown " + KeyText(a.value);
    case ActionKind::KeyUp: return "keyup " + KeyText(a.value);
    case ActionKind::Wait: return "wait " + std::to_string(a.value);
    case ActionKind::Pen: return a.value < 0 ? std::string("pen off") : "pen " + std::to_string(a.value);
    // The path is always quoted, so a file really named cancel is not printed as the cancel form.
    case ActionKind::File: return a.text.empty() ? "file cancel" : "file " + quote(a.text);
  }
  // Reached only if kind holds a value that no case above handles.
  return "?";
}

}  // namespace dxwin
