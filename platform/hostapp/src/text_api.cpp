// The test and script face of the text model: every operation goes through the same services a
// tool calls, so what a test or script does is what a tool would see.
#include "hostapp/text.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "bind.h"
#include "docrec.h"
#include "host/tool.h"
#include "host_steps.h"
#include "text_model.h"

namespace hostapp {
namespace {

Host::State& St() { return CurrentState(); }

HostHandle* EditVar(Host::State& s) {
  if (s.document.empty()) return nullptr;
  return reinterpret_cast<HostHandle*>(s.document.data() + doc::kTextEdit);
}

bool ParseCoord(const std::string& w, Fixed* out) {
  char* end = nullptr;
  double v = std::strtod(w.c_str(), &end);
  if (end == w.c_str() || *end || v < -32000 || v > 32000) return false;
  *out = static_cast<Fixed>(v * 65536.0);
  return true;
}

bool ParseLong(const std::string& w, long* out) {
  char* end = nullptr;
  long v = std::strtol(w.c_str(), &end, 10);
  if (end == w.c_str() || *end) return false;
  *out = v;
  return true;
}

}  // namespace

ObjectNumber CreateTextObject(Host& host, const LongRect& frame) {
  ObjectNumber n = host.CreateObject(OBJ_TEXT, frame);
  if (n <= 0) return 0;
  Host::State& s = St();
  text::Content c;
  if (!text::ReadObject(s, n, &c)) return 0;
  // A new text carries an empty tab block (header, no stops): the text ruler adds its stops there.
  c.tabs.assign(sizeof(uint16_t) * 3, 0);
  // Its runs may be updated when the style sets they carry change.
  c.formatMark = kTextFormatMarkStyleSets;
  if (!text::WriteObject(s, n, c)) return 0;
  return n;
}

bool EditTextObject(Host& host, ObjectNumber t) { return text::EditText(St(), t) == 0; }

namespace {

// The tool-owned object whose text is open (`text open`), told again when the edit is stored.
struct OwnedTextEdit {
  ObjectNumber object = 0;
  uint32_t owner = 0;
};
OwnedTextEdit g_ownedEdit;

}  // namespace

bool OpenTextOf(Host& host, ObjectNumber n) {
  Host::State& s = St();
  g_ownedEdit = OwnedTextEdit{};
  HostObject* o = n > 2 ? FindObject(s, n) : nullptr;
  if (!o) return false;
  if (o->header->kind == OBJ_TEXT) return EditTextObject(host, n);
  // A tool's object carrying its text at +38: the owner hears of the edit before and after.
  const int owner = o->header->owner ? host.FindTool(o->header->owner) : -1;
  const int16_t t = o->header->attachedObject;
  HostObject* to = t > 2 ? FindObject(s, t) : nullptr;
  if (owner < 0 || !to || to->header->kind != OBJ_TEXT) return false;
  const uint32_t signature = o->header->owner;
  SendToTool(s, owner, TM_NOTIFY_186, static_cast<uint16_t>(n), 0);
  o = FindObject(s, n);
  const int16_t now = o ? o->header->attachedObject : 0;
  if (now < 3 || !EditTextObject(host, now)) return false;
  g_ownedEdit = OwnedTextEdit{n, signature};
  return true;
}

ObjectNumber EditedTextObject(Host& host) { return text::EditedObject(St()); }

bool TypeText(Host& host, const std::string& chars) { return TypeCharacters(St(), chars); }

bool SelectText(Host& host, int32_t start, int32_t end) { return text::OpenTextSelect(St(), start, end); }

bool StyleSelection(Host& host, const TextAttributeRecord& attributes, uint32_t mask) {
  Host::State& s = St();
  if (text::EditedObject(s) < 0) return false;
  return text::ApplyAttributes(s, reinterpret_cast<const uint8_t*>(&attributes), mask, 0, EditVar(s));
}

void EndTextEdit(Host& host) {
  text::CloseEdit(St());
  const OwnedTextEdit edit = g_ownedEdit;
  g_ownedEdit = OwnedTextEdit{};
  if (edit.object == 0) return;
  const int owner = host.FindTool(edit.owner);
  if (owner >= 0 && FindObject(St(), edit.object)) {
    // msgData: a drawing-window RECT the owner widens by the area it changed; painted afresh.
    RECT changed{0, 0, 0, 0};
    const UndoGroupWatch group = OpenUndoGroup(St());
    SendToTool(St(), owner, TM_TEXT_EDITED, static_cast<uint16_t>(edit.object), reinterpret_cast<intptr_t>(&changed));
    CommitUndoGroup(St(), group);
#if DX_HAVE_USER
    const HWND window = static_cast<HWND>(host.GetValueInt(HV_DRAW_WINDOW));
    if (window && changed.right > changed.left && changed.bottom > changed.top) InvalidateRect(window, &changed, FALSE);
#endif
  }
}

std::string TextOf(Host& host, ObjectNumber t) {
  text::Content c;
  if (!text::ReadObject(St(), t, &c)) return "";
  return c.chars;
}

std::vector<TextRunInfo> TextRuns(Host& host, ObjectNumber t) {
  text::Content c;
  std::vector<TextRunInfo> out;
  if (!text::ReadObject(St(), t, &c)) return out;
  for (size_t i = 0; i < c.runs.size(); ++i) {
    TextRunInfo r;
    r.start = c.runs[i].start;
    int32_t end = i + 1 < c.runs.size() ? c.runs[i + 1].start : static_cast<int32_t>(c.chars.size());
    r.count = end - r.start;
    r.attributes = text::AttributesFromStyle(c.styles[static_cast<size_t>(c.runs[i].style)]);
    r.attributes.justification = c.justification;
    r.attributes.leading = c.leading;
    r.attributes.lineSpacing = c.spacing;
    out.push_back(r);
  }
  return out;
}

std::vector<TextLineInfo> TextLines(Host& host, ObjectNumber t) {
  text::Content c;
  text::Layout layout;
  std::vector<TextLineInfo> out;
  if (!text::LayOutObject(St(), t, &c, &layout)) return out;
  for (const text::LaidLine& l : layout.lines) {
    TextLineInfo i;
    i.start = l.start;
    i.end = l.end;
    i.top = l.top;
    i.height = l.height;
    i.left = l.left;
    i.room = l.room;
    i.x = l.left;
    i.width = l.width;
    out.push_back(i);
  }
  for (const text::LaidRun& r : layout.runs) {
    TextLineInfo& i = out[static_cast<size_t>(r.line)];
    if (r.start == i.start) i.x = r.x;
  }
  return out;
}

int TextLineCount(Host& host, ObjectNumber t) {
  text::Content c;
  text::Layout layout;
  if (!text::LayOutObject(St(), t, &c, &layout)) return 0;
  return static_cast<int>(layout.lines.size());
}

TextAttributeRecord& CurrentTextAttributes(Host& host) { return text::CurrentAttributes(St()); }

int16_t TextFontNumber(const std::string& face) { return text::FontNumber(face); }

int TextScriptCommand(Host& host, const std::vector<std::string>& w, std::string* out, std::string* error) {
  if (w.empty() || w[0] != "text") return 0;
  auto fail = [&](const std::string& why) {
    *error = why;
    return -1;
  };
  if (w.size() < 2) return fail("text needs a command: new, open, type, select, style, end or show");
  const std::string& cmd = w[1];
  if (cmd == "new") {
    Fixed x1, y1, x2, y2;
    if (w.size() != 6 || !ParseCoord(w[2], &x1) || !ParseCoord(w[3], &y1) || !ParseCoord(w[4], &x2) ||
        !ParseCoord(w[5], &y2)) {
      return fail("usage: text new X1 Y1 X2 Y2");
    }
    LongRect r{std::min(y1, y2), std::min(x1, x2), std::max(y1, y2), std::max(x1, x2)};
    // A new text is the host's creation step; what is typed into it goes with it.
    BeginHostStep(St(), HostStepKind::kCreate, 0, error);
    ObjectNumber n = CreateTextObject(host, r);
    if (n > 0) CommitCreated(St(), {n});
    if (!n || !EditTextObject(host, n)) {
      if (n <= 0) AbandonHostStep(St());
      return fail("the text object could not be made");
    }
    StampNewText(St());
    *out += "text #" + std::to_string(n) + "\n";
    SendNotice(St(), TM_NOTIFY_92, 0);
    return 1;
  }
  if (cmd == "type") {
    if (w.size() != 3) return fail("usage: text type \"CHARACTERS\"");
    std::string chars;
    for (size_t i = 0; i < w[2].size(); ++i) {
      // \n in a script stands for the line break the text keeps (CR), \t for a tab, \b for the
      // backspace key.
      if (w[2][i] == '\\' && i + 1 < w[2].size() && (w[2][i + 1] == 'n' || w[2][i + 1] == 't' || w[2][i + 1] == 'b')) {
        chars += w[2][i + 1] == 'n' ? '\r' : w[2][i + 1] == 't' ? '\t' : '\b';
        ++i;
      } else {
        chars += w[2][i];
      }
    }
    if (!TypeText(host, chars)) return fail("no text is open for typing");
    SendNotice(St(), TM_CARET_MOVED, 1);
    return 1;
  }
  if (cmd == "select") {
    long a, b;
    if (w.size() != 4 || !ParseLong(w[2], &a) || !ParseLong(w[3], &b)) return fail("usage: text select START END");
    if (a < INT32_MIN || a > INT32_MAX || b < INT32_MIN || b > INT32_MAX) return fail("text select: out of range");
    if (!SelectText(host, static_cast<int32_t>(a), static_cast<int32_t>(b))) return fail("no text is open");
    SendNotice(St(), TM_CARET_MOVED, 1);
    return 1;
  }
  if (cmd == "style") {
    TextAttributeRecord a = CurrentTextAttributes(host);
    uint32_t mask = 0;
    a.style = 0;
    for (size_t i = 2; i < w.size(); ++i) {
      const std::string& k = w[i];
      long v = 0;
      if (k == "font" && i + 1 < w.size()) {
        int16_t f = TextFontNumber(w[++i]);
        if (f < 0) return fail("no font \"" + w[i] + "\"");
        a.font = f;
        mask |= TAM_FONT;
      } else if (k == "size" && i + 1 < w.size() && ParseLong(w[i + 1], &v) && v > 0 && v <= INT16_MAX) {
        ++i;
        a.size = static_cast<int16_t>(v);
        mask |= TAM_SIZE;
      } else if ((k == "hscale" || k == "vscale") && i + 1 < w.size() && ParseLong(w[i + 1], &v) && v > 0 &&
                 v <= INT16_MAX) {
        // A percentage of the width or the height.
        ++i;
        (k == "hscale" ? a.hScaleNum : a.vScaleNum) = static_cast<int16_t>(v);
        (k == "hscale" ? a.hScaleDen : a.vScaleDen) = 100;
        mask |= TAM_SCALE;
      } else if (k == "bold" || k == "italic" || k == "underline" || k == "outline" || k == "shadow" ||
                 k == "strike" || k == "plain") {
        a.style |= k == "bold" ? TEXT_STYLE_BOLD : k == "italic" ? TEXT_STYLE_ITALIC
                 : k == "underline" ? TEXT_STYLE_UNDERLINE : k == "outline" ? TEXT_STYLE_OUTLINE
                 : k == "shadow" ? TEXT_STYLE_SHADOW : k == "strike" ? TEXT_STYLE_STRIKE : 0;
        mask |= TAM_STYLE;
      } else if (k == "color" && i + 3 < w.size()) {
        for (int c = 0; c < 3; ++c) {
          if (!ParseLong(w[i + 1 + static_cast<size_t>(c)], &v) || v < 0 || v > 255) return fail("colour channels are 0..255");
          a.color[c] = static_cast<uint16_t>(v * 257);
        }
        i += 3;
        mask |= TAM_COLOR;
      } else {
        return fail("text style takes font NAME, size N, hscale PERCENT, vscale PERCENT, bold, italic, underline, "
                    "outline, shadow, strike, plain, color R G B; not \"" + k + "\"");
      }
    }
    ForgetStaleChainCopies(St());
    // A style whose storing ran out of memory is not kept: the line says so rather than leave the
    // text unstyled with nothing said.
    const CommandWatch watch = WatchFailures(St());
    if (EditedTextObject(host) < 0) return fail("no text is open");
    const bool styled = StyleSelection(host, a, mask);
    if (FailedSince(St(), watch)) return fail("not enough memory to style the text");
    if (!styled) return fail("the text could not be styled");
    SendNotice(St(), TM_NOTIFY_93, 0);
    return 1;
  }
  if (cmd == "open") {
    long n;
    if (w.size() != 3 || !ParseLong(w[2], &n) || n < 3 || n > INT16_MAX) return fail("usage: text open N");
    if (!OpenTextOf(host, static_cast<ObjectNumber>(n))) return fail("#" + w[2] + " has no text to open");
    SendNotice(St(), TM_NOTIFY_92, 0);
    return 1;
  }
  if (cmd == "end") {
    EndTextEdit(host);
    SendNotice(St(), TM_NOTIFY_92, 0);
    return 1;
  }
  if (cmd == "tabs") {
    // The text's tab block: its stops in block order, position in units, kind, leader.
    long n;
    if (w.size() != 3 || !ParseLong(w[2][0] == '#' ? w[2].substr(1) : w[2], &n) || n < 1 || n > 32767) {
      return fail("usage: text tabs N");
    }
    text::Content c;
    if (!text::ReadObject(St(), static_cast<ObjectNumber>(n), &c)) return fail("#" + std::to_string(n) + " is not a text object");
    const size_t count = c.tabs.size() >= 6 ? (c.tabs.size() - 6) / 6 : 0;
    *out += "tabs #" + std::to_string(n) + " " + std::to_string(count) + "\n";
    static const char* const kKinds[] = {"left", "center", "right", "decimal"};
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* t = c.tabs.data() + 6 + 6 * i;
      int32_t position;
      std::memcpy(&position, t, sizeof position);
      char line[96];
      std::snprintf(line, sizeof line, "  %.4g %s leader %d\n", position / 65536.0, t[4] < 4 ? kKinds[t[4]] : "?", t[5]);
      *out += line;
    }
    return 1;
  }
  if (cmd == "show") {
    long n;
    if (w.size() != 3 || !ParseLong(w[2][0] == '#' ? w[2].substr(1) : w[2], &n)) return fail("usage: text show N");
    if (n < 1 || n > 32767) return fail("not an object number (1 to 32767): " + w[2]);
    ObjectNumber t = static_cast<ObjectNumber>(n);
    text::Content c;
    if (!text::ReadObject(St(), t, &c)) return fail("#" + std::to_string(n) + " is not a text object");
    std::string shown;
    for (char ch : c.chars) shown += ch == '\r' ? std::string("\\n") : std::string(1, ch);
    *out += "text #" + std::to_string(n) + " \"" + shown + "\" lines " + std::to_string(TextLineCount(host, t)) + "\n";
    for (const TextRunInfo& r : TextRuns(host, t)) {
      std::string face = text::FontName(r.attributes.font);
      *out += "  run " + std::to_string(r.start) + "+" + std::to_string(r.count) + " " + face + " " +
              std::to_string(r.attributes.size) + " style " + std::to_string(r.attributes.style) + "\n";
    }
    return 1;
  }
  return fail("unknown text command " + cmd);
}

}  // namespace hostapp
