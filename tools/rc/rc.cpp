// The resource compiler. Three stages: a lexer that also runs the few preprocessor lines the
// dialect has (#include, #define), a parser that turns statements into resources, and a final
// pass that numbers named types and names and writes the type-15 name table.
//
// Everything 16-bit Windows stored by name is stored by number here, with the name kept in the
// name table: a named type gets 0x7F01 upward (the first one is 32513, the number tool
// descriptors use) unless TYPENUMBER gives it one, and a named resource gets 0x7001 upward
// within its type.
#include "rc.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>

#include "dxne/format.h"

namespace dxrc {
namespace {

// ---- Windows constants the dialect knows by name ------------------------------------------

const std::map<std::string, uint32_t>& Builtins() {
  // Built on first use and searched after the script's own macros, so a #define may replace an
  // entry. Names are matched with their case. Some share a value, such as WS_GROUP and
  // WS_MINIMIZEBOX, because the meaning of a bit depends on the window.
  static const std::map<std::string, uint32_t> kTable = {
      {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
      {"WS_MINIMIZE", 0x20000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
      {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000},
      {"WS_MAXIMIZE", 0x01000000}, {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000},
      {"WS_DLGFRAME", 0x00400000}, {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000},
      {"WS_SYSMENU", 0x00080000}, {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000},
      {"WS_TABSTOP", 0x00010000}, {"WS_MINIMIZEBOX", 0x00020000},
      {"WS_MAXIMIZEBOX", 0x00010000}, {"WS_OVERLAPPEDWINDOW", 0x00CF0000},
      {"WS_POPUPWINDOW", 0x80880000}, {"WS_CHILDWINDOW", 0x40000000},
      {"DS_ABSALIGN", 0x01}, {"DS_SYSMODAL", 0x02}, {"DS_LOCALEDIT", 0x20},
      {"DS_SETFONT", 0x40}, {"DS_MODALFRAME", 0x80}, {"DS_NOIDLEMSG", 0x100},
      {"BS_PUSHBUTTON", 0}, {"BS_DEFPUSHBUTTON", 1}, {"BS_CHECKBOX", 2},
      {"BS_AUTOCHECKBOX", 3}, {"BS_RADIOBUTTON", 4}, {"BS_3STATE", 5}, {"BS_AUTO3STATE", 6},
      {"BS_GROUPBOX", 7}, {"BS_USERBUTTON", 8}, {"BS_AUTORADIOBUTTON", 9},
      {"BS_OWNERDRAW", 0xB}, {"BS_LEFTTEXT", 0x20},
      {"ES_LEFT", 0}, {"ES_CENTER", 1}, {"ES_RIGHT", 2}, {"ES_MULTILINE", 4},
      {"ES_UPPERCASE", 8}, {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20},
      {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80}, {"ES_NOHIDESEL", 0x100},
      {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
      {"SS_LEFT", 0}, {"SS_CENTER", 1}, {"SS_RIGHT", 2}, {"SS_ICON", 3},
      {"SS_BLACKRECT", 4}, {"SS_GRAYRECT", 5}, {"SS_WHITERECT", 6}, {"SS_BLACKFRAME", 7},
      {"SS_GRAYFRAME", 8}, {"SS_WHITEFRAME", 9}, {"SS_SIMPLE", 0xB},
      {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_NOPREFIX", 0x80},
      {"LBS_NOTIFY", 1}, {"LBS_SORT", 2}, {"LBS_NOREDRAW", 4}, {"LBS_MULTIPLESEL", 8},
      {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20},
      {"LBS_HASSTRINGS", 0x40}, {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100},
      {"LBS_MULTICOLUMN", 0x200}, {"LBS_WANTKEYBOARDINPUT", 0x400},
      {"LBS_EXTENDEDSEL", 0x800}, {"LBS_DISABLENOSCROLL", 0x1000},
      {"LBS_STANDARD", 0x00A00003},
      {"CBS_SIMPLE", 1}, {"CBS_DROPDOWN", 2}, {"CBS_DROPDOWNLIST", 3},
      {"CBS_OWNERDRAWFIXED", 0x10}, {"CBS_OWNERDRAWVARIABLE", 0x20},
      {"CBS_AUTOHSCROLL", 0x40}, {"CBS_OEMCONVERT", 0x80}, {"CBS_SORT", 0x100},
      {"CBS_HASSTRINGS", 0x200}, {"CBS_NOINTEGRALHEIGHT", 0x400},
      {"CBS_DISABLENOSCROLL", 0x800},
      {"SBS_HORZ", 0}, {"SBS_VERT", 1}, {"SBS_TOPALIGN", 2}, {"SBS_LEFTALIGN", 2},
      {"SBS_BOTTOMALIGN", 4}, {"SBS_RIGHTALIGN", 4}, {"SBS_SIZEBOX", 8},
      {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5},
      {"IDYES", 6}, {"IDNO", 7}, {"IDC_STATIC", 0xFFFF},
  };
  return kTable;
}

// Plain type numbers; Finish adds the high bit that marks a number in the container. A group type
// is its image type plus 11: cursor 1 gives 12, icon 3 gives 14.
enum : uint16_t {
  kRtCursor = 1, kRtBitmap = 2, kRtIcon = 3, kRtMenu = 4, kRtDialog = 5, kRtString = 6,
  kRtRcData = 10, kRtGroupCursor = 12, kRtGroupIcon = 14, kRtNameTable = 15,
};

// Keywords and resource names go through here, which makes them case-insensitive. The cast matters
// because toupper is undefined for negative char values.
std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// "a/b.rc" gives "a", and "b.rc" gives ".". For "/b.rc" the result is empty, which still works
// because Locate puts a slash before the name.
std::string DirOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// UTF-8 source text becomes Windows ANSI (code page 1252) bytes; bytes that are not UTF-8 are
// taken as ANSI already.
bool AppendAnsi(std::string& out, uint32_t cp) {
  // Entry i is the code point of byte 0x80 + i, and 0 marks a byte without a character. U+20AC at
  // index 0 becomes 0x80, U+2019 at index 18 becomes 0x92. Code point 0 cannot match an empty
  // entry, because values below 0x80 return earlier.
  static const uint16_t k80[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
                                   0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
    out.push_back(char(cp));
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    if (k80[i] == cp) {
      out.push_back(char(0x80 + i));
      return true;
    }
  }
  return false;
}

// ---- Tokens --------------------------------------------------------------------------------

enum class Tok { End, Ident, Number, String, Punct };

// Tokens from included files end up in one list, so each carries its own file and line for error
// messages.
struct Token {
  Tok kind = Tok::End;
  std::string text;       // identifier, string bytes, or the punctuation character
  uint32_t value = 0;
  bool isLong = false;
  std::string file;
  int line = 0;
};

// Carries an error out of the lexer or parser. CompileText turns it into Result::error, while
// EvalDefineText takes it to mean that a macro is not a number.
struct CompileError {
  std::string message;
};

[[noreturn]] void Throw(const std::string& file, int line, const std::string& message) {
  throw CompileError{file + ":" + std::to_string(line) + ": " + message};
}

// A macro whose text is no number is still recorded, with numeric false. It then hides a built-in
// constant of the same name.
struct Define {
  bool numeric = false;
  uint32_t value = 0;
};

class Lexer;

// The state shared by every file of one compilation.
struct Session {
  std::vector<std::string> includeDirs;
  std::map<std::string, Define> defines;
  // Files in the order they were read, which become the dependency list. A file read twice is
  // listed twice.
  std::vector<std::string> dependencies;
  int depth = 0;

  // Tries the including file's directory first, then the include directories in order, opening
  // each candidate to test it. An absolute path is returned untested, so the later read reports
  // its absence. An empty result means nothing was found.
  std::string Locate(const std::string& name, const std::string& fromDir) const {
    if (!name.empty() && name[0] == '/') return name;
    std::vector<std::string> dirs = {fromDir};
    dirs.insert(dirs.end(), includeDirs.begin(), includeDirs.end());
    for (const std::string& d : dirs) {
      std::string p = d + "/" + name;
      std::ifstream probe(p, std::ios::binary);
      if (probe) return p;
    }
    return {};
  }
};

// Reads a number literal at s[i]; false when there is none.
bool LexNumber(std::string_view s, size_t& i, uint32_t& value, bool& isLong) {
  // On success i stands after the literal and its suffix. On failure it may already have moved, so
  // callers give up instead of trying another reading.
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  uint64_t v = 0;
  // The prefix picks the base: 0x10 is 16, 010 is 8. In "08" the octal loop stops before the 8,
  // and the callers reject what is left over.
  if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    i += 2;
    size_t start = i;
    while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i]))) {
      v = v * 16 + uint64_t(std::isdigit(static_cast<unsigned char>(s[i])) ? s[i] - '0'
                                                                            : (std::toupper(s[i]) - 'A' + 10));
      ++i;
    }
    if (i == start) return false;
  } else if (s[i] == '0') {
    while (i < s.size() && s[i] >= '0' && s[i] <= '7') v = v * 8 + uint64_t(s[i++] - '0');
  } else {
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) v = v * 10 + uint64_t(s[i++] - '0');
  }
  isLong = false;
  // U is accepted and has no effect. L matters for raw data, where it selects four bytes instead
  // of two.
  while (i < s.size() && (s[i] == 'L' || s[i] == 'l' || s[i] == 'U' || s[i] == 'u')) {
    if (s[i] == 'L' || s[i] == 'l') isLong = true;
    ++i;
  }
  // The 64-bit accumulator lets 4294967296 be refused here instead of wrapping to 0.
  if (v > 0xFFFFFFFFull) return false;
  value = uint32_t(v);
  return true;
}

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
// The dot lets an unquoted word such as app.ico form one token. EvalDefineText does not use this
// test and so stops at a dot.
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// Evaluates a #define's text; false when it is not a number expression (then the macro is
// ignored: headers shared with C++ carry other macros too).
bool EvalDefineText(std::string_view s, const std::map<std::string, Define>& defines, uint32_t& out);

// Reads one file. An #include creates another Lexer on the same Session and the same token list,
// so its tokens land where the directive stood and its macros stay defined afterwards. In
// headerOnly mode no tokens are produced and only directives take effect.
class Lexer {
 public:
  Lexer(Session& session, std::string text, std::string file, bool headerOnly)
      : session_(session), text_(std::move(text)), file_(std::move(file)), headerOnly_(headerOnly) {}

  // All tokens of the file, includes expanded.
  void Run(std::vector<Token>& out) {
    // Sixteen nested files are allowed, which also stops a file that includes itself. The count
    // need not be restored after a throw, since the error ends the compilation and the Session
    // with it.
    if (++session_.depth > 16) Throw(file_, 1, "#include nested too deeply");
    // A # starts a directive only as the first character of a line other than blanks and comments.
    // Elsewhere in a script NextToken refuses it.
    bool lineStart = true;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
        lineStart = true;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
        continue;
      }
      if (c == '/' && Peek(1) == '/') {
        SkipLine();
        continue;
      }
      if (c == '/' && Peek(1) == '*') {
        SkipBlockComment();
        continue;
      }
      if (c == '#' && lineStart) {
        Directive(out);
        continue;
      }
      lineStart = false;
      if (headerOnly_) {
        // C or C++ text of a shared header: only its preprocessor lines matter.
        if (c == '"' || c == '\'') {
          SkipQuoted(c);
        } else {
          ++pos_;
        }
        continue;
      }
      out.push_back(NextToken());
    }
    --session_.depth;
  }

 private:
  // Past the end this gives a zero character, so lookahead needs no bounds check of its own.
  char Peek(size_t ahead) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

  // Leaves the newline in place, so that Run counts the line and sees a new line start.
  void SkipLine() {
    while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
  }
  void SkipBlockComment() {
    int startLine = line_;
    pos_ += 2;
    while (pos_ + 1 < text_.size() && !(text_[pos_] == '*' && text_[pos_ + 1] == '/')) {
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
    // Reports the line where the comment began, as the end of the file would tell the user little.
    if (pos_ + 1 >= text_.size()) Throw(file_, startLine, "unterminated comment");
    pos_ += 2;
  }
  void SkipQuoted(char q) {
    ++pos_;
    // Stopping at the end of the line keeps a lone apostrophe in a header from swallowing the
    // lines after it.
    while (pos_ < text_.size() && text_[pos_] != q && text_[pos_] != '\n') {
      if (text_[pos_] == '\\') ++pos_;
      ++pos_;
    }
    if (pos_ < text_.size() && text_[pos_] == q) ++pos_;
  }

  // The rest of a directive line, with backslash continuations joined and comments dropped.
  std::string DirectiveText() {
    std::string r;
    while (pos_ < text_.size() && text_[pos_] != '\n') {
      // Joining advances line_ by hand, because the newline passed over here does not reach Run.
      if (text_[pos_] == '\\' && Peek(1) == '\n') {
        pos_ += 2;
        ++line_;
        continue;
      }
      if (text_[pos_] == '/' && Peek(1) == '/') {
        SkipLine();
        break;
      }
      if (text_[pos_] == '/' && Peek(1) == '*') {
        SkipBlockComment();
        // A comment becomes one space, so the text on its two sides does not run together into one
        // token.
        r.push_back(' ');
        continue;
      }
      r.push_back(text_[pos_++]);
    }
    return r;
  }

  void Directive(std::vector<Token>& out) {
    // Saved first, because continuations and comments in the directive can advance line_ before an
    // error is reported.
    int line = line_;
    ++pos_;
    std::string body = DirectiveText();
    size_t i = 0;
    while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
    size_t start = i;
    while (i < body.size() && IsIdentChar(body[i])) ++i;
    std::string word = body.substr(start, i - start);
    std::string rest = body.substr(i);
    if (word == "include") {
      size_t open = rest.find_first_of("\"<");
      // Without an opening mark close becomes npos as well, so the single test below covers both.
      // Quotes and angle brackets lead to the same search.
      size_t close = open == std::string::npos ? open : rest.find_first_of("\">", open + 1);
      if (close == std::string::npos) Throw(file_, line, "#include needs a file name");
      std::string name = rest.substr(open + 1, close - open - 1);
      std::string path = session_.Locate(name, DirOf(file_));
      if (path.empty()) Throw(file_, line, "cannot find include file '" + name + "'");
      std::string text;
      if (!ReadWholeFile(path, text)) Throw(file_, line, "cannot read '" + path + "'");
      session_.dependencies.push_back(path);
      std::string ext = Upper(path.substr(path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.')));
      // Only .rc and .dlg files are parsed as script, and only when reached from a script. From an
      // "ids.h" just the macros are kept, as from whatever it includes in turn.
      bool header = headerOnly_ || !(ext == ".RC" || ext == ".DLG");
      // The included file is read to its end before this one goes on, which keeps tokens and
      // macros in textual order.
      Lexer(session_, std::move(text), path, header).Run(out);
      return;
    }
    if (word == "define") {
      size_t j = 0;
      while (j < rest.size() && std::isspace(static_cast<unsigned char>(rest[j]))) ++j;
      size_t ns = j;
      while (j < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[j])) || rest[j] == '_')) ++j;
      std::string name = rest.substr(ns, j - ns);
      if (name.empty()) Throw(file_, line, "#define needs a name");
      // The parenthesis has to touch the name: "#define A(x)" is skipped, while "#define A (1)"
      // defines A as 1.
      if (j < rest.size() && rest[j] == '(') return;  // a function-like macro: not ours
      Define d;
      // Evaluated at once with the macros known so far. After A is 1 and B is A+1, B stays 2 even
      // if A is redefined later.
      d.numeric = EvalDefineText(std::string_view(rest).substr(j), session_.defines, d.value);
      // The last definition wins without a message. Parsing starts after all files are lexed, so
      // statements see a macro's final value, even those standing above its redefinition.
      session_.defines[name] = d;
      return;
    }
    if (headerOnly_ || word == "pragma") return;
    Throw(file_, line, "unsupported directive #" + word);
  }

  // Called at a character that is neither blank nor the start of a comment. It consumes the whole
  // token or throws.
  Token NextToken() {
    Token t;
    t.file = file_;
    t.line = line_;
    char c = text_[pos_];
    if (c == '"') {
      t.kind = Tok::String;
      t.text = LexString();
      return t;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      t.kind = Tok::Number;
      if (!LexNumber(text_, pos_, t.value, t.isLong)) Throw(file_, line_, "bad number");
      // Refuses a literal that runs into further word characters, such as 12ab, or 08 where the
      // octal reading stopped after the 0.
      if (pos_ < text_.size() && IsIdentChar(text_[pos_])) Throw(file_, line_, "bad number");
      return t;
    }
    if (IsIdentStart(c)) {
      t.kind = Tok::Ident;
      size_t start = pos_;
      while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
      t.text = text_.substr(start, pos_ - start);
      return t;
    }
    if (std::strchr(",{}|()+-~&@", c)) {
      t.kind = Tok::Punct;
      t.text = std::string(1, c);
      ++pos_;
      return t;
    }
    Throw(file_, line_, std::string("unexpected character '") + c + "'");
  }

  // Returns the string's bytes as they will be stored, with escapes resolved and text converted to
  // ANSI. A literal cannot continue on the next line.
  std::string LexString() {
    int startLine = line_;
    ++pos_;
    std::string out;
    while (true) {
      if (pos_ >= text_.size() || text_[pos_] == '\n') Throw(file_, startLine, "unterminated string");
      char c = text_[pos_];
      if (c == '"') {
        // With nothing between the literals, "a""b" is a"b. Separated by a space they are two
        // tokens, which TokenStream::String joins to ab.
        if (Peek(1) == '"') {  // "" inside a string is one quote
          out.push_back('"');
          pos_ += 2;
          continue;
        }
        ++pos_;
        return out;
      }
      if (c == '\\') {
        Escape(out);
        continue;
      }
      unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x80) {
        out.push_back(c);
        ++pos_;
        continue;
      }
      // A UTF-8 sequence becomes one ANSI byte; a byte that starts none is kept as it is.
      int n = (u & 0xE0) == 0xC0 ? 2 : (u & 0xF0) == 0xE0 ? 3 : (u & 0xF8) == 0xF0 ? 4 : 0;
      // Takes the payload bits of the lead byte; the loop appends six more per continuation byte.
      // E2 82 AC runs 0x2, 0x82, 0x20AC, which AppendAnsi stores as 0x80.
      uint32_t cp = n == 2 ? (u & 0x1F) : n == 3 ? (u & 0x0F) : (u & 0x07);
      bool ok = n != 0 && pos_ + size_t(n) <= text_.size();
      for (int k = 1; ok && k < n; ++k) {
        unsigned char cont = static_cast<unsigned char>(text_[pos_ + size_t(k)]);
        if ((cont & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (cont & 0x3F);
      }
      if (!ok) {
        // Only this one byte is taken over as ANSI; the next is examined afresh and may start a
        // proper sequence.
        out.push_back(c);
        ++pos_;
        continue;
      }
      // A well-formed character that code page 1252 lacks is an error, not replaced by a
      // substitute.
      if (!AppendAnsi(out, cp)) Throw(file_, line_, "character not in the Windows ANSI code page");
      pos_ += size_t(n);
    }
  }

  // Starts on the backslash and leaves pos_ just after the escape, so LexString can go straight
  // on.
  void Escape(std::string& out) {
    ++pos_;
    if (pos_ >= text_.size()) Throw(file_, line_, "unterminated string");
    char c = text_[pos_];
    switch (c) {
      case 'n': out.push_back('\n'); ++pos_; return;
      case 'r': out.push_back('\r'); ++pos_; return;
      case 't': out.push_back('\t'); ++pos_; return;
      case 'a': out.push_back('\a'); ++pos_; return;
      case 'b': out.push_back('\b'); ++pos_; return;
      case 'f': out.push_back('\f'); ++pos_; return;
      case 'v': out.push_back('\v'); ++pos_; return;
      case '\\': case '"': case '\'': case '?': out.push_back(c); ++pos_; return;
      case 'x': case 'X': {
        ++pos_;
        int v = 0, n = 0;
        // At most two digits are read, so \x41B is the letter A followed by a B.
        while (n < 2 && pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
          char h = text_[pos_++];
          v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : std::toupper(h) - 'A' + 10);
          ++n;
        }
        if (n == 0) Throw(file_, line_, "\\x needs hex digits");
        out.push_back(char(v));
        return;
      }
      default:
        break;
    }
    if (c >= '0' && c <= '7') {
      int v = 0, n = 0;
      // At most three digits: \101 is 65, and \377 is 255, the highest a byte can hold. \400 would
      // be 256 and is refused.
      while (n < 3 && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '7') {
        v = v * 8 + (text_[pos_++] - '0');
        ++n;
      }
      if (v > 0xFF) Throw(file_, line_, "octal escape above \\377");
      out.push_back(char(v));
      return;
    }
    Throw(file_, line_, std::string("unknown escape \\") + c);
  }

  Session& session_;
  std::string text_;
  std::string file_;
  bool headerOnly_;
  size_t pos_ = 0;
  int line_ = 1;
};

// ---- Expressions ---------------------------------------------------------------------------

// A value with the bits NOT asked to clear: the dialect's styles are "default | given, minus
// NOT-ed bits", as resource scripts have always written them.
struct Value {
  uint32_t bits = 0;
  // Kept apart from bits so that NOT can also remove bits of a default style, which the expression
  // itself does not contain. Control applies it after merging in the default.
  uint32_t cleared = 0;
  bool isLong = false;
  uint32_t Plain() const { return bits & ~cleared; }
};

// A cursor over the finished token list, with the expression parser built in. The macro table is
// held by reference, so it must outlive the stream.
class TokenStream {
 public:
  TokenStream(std::vector<Token> tokens, const std::map<std::string, Define>& defines)
      : t_(std::move(tokens)), defines_(defines) {
    // The end token borrows the position of the last real one, so an error about missing input
    // still points into the script.
    end_.kind = Tok::End;
    if (!t_.empty()) {
      end_.file = t_.back().file;
      end_.line = t_.back().line;
    }
  }
  const Token& Peek(size_t ahead = 0) const { return i_ + ahead < t_.size() ? t_[i_ + ahead] : end_; }
  // The reference stays valid because the list does not change after construction. At the end it
  // returns the end token and does not move.
  const Token& Next() { return i_ < t_.size() ? t_[i_++] : end_; }
  bool AtEnd() const { return i_ >= t_.size(); }

  // Reports the position of the next unread token, so after Next the message refers to what
  // follows.
  [[noreturn]] void Fail(const std::string& message) const {
    const Token& t = Peek();
    Throw(t.file, t.line, message);
  }
  bool IsPunct(char c, size_t ahead = 0) const {
    const Token& t = Peek(ahead);
    return t.kind == Tok::Punct && t.text[0] == c;
  }
  // w must be given in upper case, as only the token is converted. A quoted string does not match,
  // so a word that is also a keyword can be used as a name in quotes.
  bool IsWord(const char* w, size_t ahead = 0) const {
    const Token& t = Peek(ahead);
    return t.kind == Tok::Ident && Upper(t.text) == w;
  }
  bool AcceptPunct(char c) {
    if (!IsPunct(c)) return false;
    ++i_;
    return true;
  }
  bool AcceptWord(const char* w) {
    if (!IsWord(w)) return false;
    ++i_;
    return true;
  }
  void ExpectPunct(char c) {
    if (!AcceptPunct(c)) Fail(std::string("expected '") + c + "'");
  }
  // The two block styles are interchangeable, and a block opened with BEGIN may be closed with a
  // brace.
  bool IsBegin() const { return IsWord("BEGIN") || IsPunct('{'); }
  bool IsEndBlock() const { return IsWord("END") || IsPunct('}'); }
  void ExpectBegin() {
    if (!AcceptWord("BEGIN") && !AcceptPunct('{')) Fail("expected BEGIN");
  }
  bool AcceptEndBlock() { return AcceptWord("END") || AcceptPunct('}'); }

  // A string; adjacent string literals join.
  std::string String() {
    if (Peek().kind != Tok::String) Fail("expected a string");
    std::string s;
    while (Peek().kind == Tok::String) s += Next().text;
    return s;
  }

  // The script's macros come before the built-in constants. A non-numeric macro ends the search,
  // so it is not looked up among the constants.
  bool NumberDefined(const std::string& name, uint32_t& value) const {
    auto d = defines_.find(name);
    if (d != defines_.end()) {
      if (!d->second.numeric) return false;
      value = d->second.value;
      return true;
    }
    auto b = Builtins().find(name);
    if (b == Builtins().end()) return false;
    value = b->second;
    return true;
  }
  // Whether the next token starts a number expression.
  bool StartsNumber() const {
    const Token& t = Peek();
    uint32_t v;
    if (t.kind == Tok::Number) return true;
    if (t.kind == Tok::Punct) return t.text[0] == '(' || t.text[0] == '-' || t.text[0] == '~';
    // An identifier counts as a number only if it has a value. The same word is therefore a
    // resource name until some header defines it.
    if (t.kind == Tok::Ident) return Upper(t.text) == "NOT" || NumberDefined(t.text, v);
    return false;
  }

  // The operators have equal rank and apply from left to right, unlike in C: 1 | 1 + 1 is 2 here,
  // where C gives 3.
  Value Expr() {
    Value v = Term();
    while (true) {
      if (AcceptPunct('|')) {
        Value r = Term();
        // Only | carries cleared bits along; the other operators apply them first and go on with a
        // plain value. NOT 2 | 3 keeps bits 3 and cleared 2, which comes to 1 in either order.
        v.bits |= r.bits;
        v.cleared |= r.cleared;
        v.isLong |= r.isLong;
      } else if (AcceptPunct('+')) {
        Value r = Term();
        v.bits = v.Plain() + r.Plain();
        v.cleared = 0;
        v.isLong |= r.isLong;
      } else if (IsPunct('-')) {
        Next();
        Value r = Term();
        v.bits = v.Plain() - r.Plain();
        v.cleared = 0;
        v.isLong |= r.isLong;
      } else if (AcceptPunct('&')) {
        Value r = Term();
        v.bits = v.Plain() & r.Plain();
        v.cleared = 0;
        v.isLong |= r.isLong;
      } else {
        return v;
      }
    }
  }
  uint32_t Number() { return Expr().Plain(); }

 private:
  // The prefix operators take just the next term, so NOT A | B means (NOT A) | B.
  Value Term() {
    const Token& t = Peek();
    if (t.kind == Tok::Ident && Upper(t.text) == "NOT") {
      Next();
      Value r = Term();
      // NOT contributes no bits and only marks some for clearing, whereas ~ below yields the full
      // complement as a value.
      return {0, r.Plain(), r.isLong};
    }
    if (AcceptPunct('~')) {
      Value r = Term();
      return {~r.Plain(), 0, r.isLong};
    }
    if (AcceptPunct('-')) {
      Value r = Term();
      return {0u - r.Plain(), 0, r.isLong};
    }
    if (AcceptPunct('(')) {
      // Returned unreduced, so a NOT inside parentheses still works on the default style outside.
      Value r = Expr();
      ExpectPunct(')');
      return r;
    }
    if (t.kind == Tok::Number) {
      Value r{t.value, 0, t.isLong};
      Next();
      return r;
    }
    if (t.kind == Tok::Ident) {
      uint32_t v;
      if (NumberDefined(t.text, v)) {
        Next();
        // A name does not make a value long, because Define keeps no suffix.
        return {v, 0, false};
      }
      Fail("unknown name '" + t.text + "'");
    }
    Fail("expected a number");
  }

  std::vector<Token> t_;
  const std::map<std::string, Define>& defines_;
  Token end_;
  size_t i_ = 0;
};

// Builds a small token list and runs the usual expression parser on it. The tokens need no file or
// line, since errors end here. The value in out counts only when the result is true.
bool EvalDefineText(std::string_view s, const std::map<std::string, Define>& defines, uint32_t& out) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    Token t;
    if (std::isdigit(static_cast<unsigned char>(c))) {
      t.kind = Tok::Number;
      if (!LexNumber(s, i, t.value, t.isLong)) return false;
    } else if (IsIdentStart(c)) {
      t.kind = Tok::Ident;
      size_t st = i;
      while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
      t.text = std::string(s.substr(st, i - st));
    } else if (std::strchr("|()+-~&", c)) {
      t.kind = Tok::Punct;
      t.text = std::string(1, c);
      ++i;
    } else {
      return false;
    }
    tokens.push_back(std::move(t));
  }
  if (tokens.empty()) return false;
  try {
    TokenStream ts(std::move(tokens), defines);
    out = ts.Number();
    // Text left after a valid expression, as in "1 2", means the macro is not a number.
    return ts.AtEnd();
  } catch (const CompileError&) {
    return false;
  }
}

// ---- Resources under construction ----------------------------------------------------------

// A type or a name as written: a number, or a name to be numbered at the end.
struct Key {
  // Without the high bit; 0 when name is set.
  uint16_t number = 0;
  std::string name;   // upper case; empty for a number
  bool IsName() const { return !name.empty(); }
  bool operator<(const Key& o) const { return std::tie(number, name) < std::tie(o.number, o.name); }
  bool operator==(const Key& o) const { return number == o.number && name == o.name; }
};

// A resource as parsed, waiting for Finish to number it. The file and line are those of its
// statement, because numbering errors appear when the tokens have long been read.
struct Pending {
  Key type;
  Key id;
  uint16_t flags = dxne::kDefaultResourceFlags;
  std::vector<uint8_t> data;
  std::string file;
  int line = 0;
};

// Little-endian output for resource bodies. Values are cut to the field's width without a check,
// so U16(0x12345) writes 45 23; callers test ranges where these matter.
class ByteWriter {
 public:
  std::vector<uint8_t> b;
  void U8(uint32_t v) { b.push_back(uint8_t(v)); }
  void U16(uint32_t v) { U8(v); U8(v >> 8); }
  void U32(uint32_t v) { U16(v); U16(v >> 16); }
  void Sz(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
  }
};

struct ControlDefault {
  const char* keyword;
  uint8_t classCode;     // 0x80 button, 0x81 edit, 0x82 static, 0x83 list box, 0x84 scroll bar, 0x85 combo box
  // Holds what is special to the control; Control adds kChildVisible to it.
  uint32_t style;
  bool hasText;          // "text, id, x, y, cx, cy" against "id, x, y, cx, cy"
};

// Keywords must be in upper case, because Control converts the script's word before comparing.
const ControlDefault kControls[] = {
    {"LTEXT", 0x82, 0x00020000, true},           // SS_LEFT | WS_GROUP
    {"RTEXT", 0x82, 0x00020002, true},           // SS_RIGHT | WS_GROUP
    {"CTEXT", 0x82, 0x00020001, true},           // SS_CENTER | WS_GROUP
    {"PUSHBUTTON", 0x80, 0x00010000, true},      // BS_PUSHBUTTON | WS_TABSTOP
    {"DEFPUSHBUTTON", 0x80, 0x00010001, true},   // BS_DEFPUSHBUTTON | WS_TABSTOP
    {"CHECKBOX", 0x80, 0x00010002, true},        // BS_CHECKBOX | WS_TABSTOP
    {"AUTOCHECKBOX", 0x80, 0x00010003, true},    // BS_AUTOCHECKBOX | WS_TABSTOP
    {"RADIOBUTTON", 0x80, 0x00000004, true},     // BS_RADIOBUTTON
    {"AUTORADIOBUTTON", 0x80, 0x00000009, true}, // BS_AUTORADIOBUTTON
    {"STATE3", 0x80, 0x00010005, true},          // BS_3STATE | WS_TABSTOP
    {"AUTO3STATE", 0x80, 0x00010006, true},      // BS_AUTO3STATE | WS_TABSTOP
    {"GROUPBOX", 0x80, 0x00000007, true},        // BS_GROUPBOX
    {"EDITTEXT", 0x81, 0x00810000, false},       // ES_LEFT | WS_BORDER | WS_TABSTOP
    {"LISTBOX", 0x83, 0x00A00001, false},        // LBS_NOTIFY | WS_BORDER | WS_VSCROLL
    {"COMBOBOX", 0x85, 0x00010001, false},       // CBS_SIMPLE | WS_TABSTOP
    {"SCROLLBAR", 0x84, 0x00000000, false},      // SBS_HORZ
};
constexpr uint32_t kChildVisible = 0x50000000;   // WS_CHILD | WS_VISIBLE

// Parses statements into pending_, strings_ and exports_, and numbers them only in Finish. The
// delay is needed because a TYPENUMBER or an explicit number may stand after the resource it
// affects.
class Compiler {
 public:
  Compiler(TokenStream& ts, Session& session) : ts_(ts), session_(session) {}

  void Run(Result& out) {
    while (!ts_.AtEnd()) Statement();
    Finish(out);
  }

 private:
  // ---- statements ----
  void Statement() {
    // These three statements have no leading name, so they are tried before a name is read. A
    // resource with such a name has to put it in quotes.
    if (ts_.AcceptWord("STRINGTABLE")) return StringTable();
    if (ts_.AcceptWord("EXPORTS")) return Exports();
    if (ts_.AcceptWord("TYPENUMBER")) return TypeNumber();
    const Token& start = ts_.Peek();
    // Copied before NameKey consumes the tokens, so later errors point to the start of the
    // statement.
    std::string file = start.file;
    int line = start.line;
    Key id = NameKey();
    const Token& typeTok = ts_.Peek();
    if (typeTok.kind == Tok::End) ts_.Fail("resource type expected");
    // Empty for a number or a string, which sends the statement to the general branch at the end.
    std::string kw = typeTok.kind == Tok::Ident ? Upper(typeTok.text) : std::string();
    Pending p;
    p.id = id;
    p.file = file;
    p.line = line;
    if (kw == "DIALOG") {
      ts_.Next();
      p.type = {kRtDialog, {}};
      p.flags = MemoryOptions(p.flags);
      p.data = Dialog();
    } else if (kw == "MENU") {
      ts_.Next();
      p.type = {kRtMenu, {}};
      p.flags = MemoryOptions(p.flags);
      p.data = Menu();
    } else if (kw == "BITMAP") {
      ts_.Next();
      p.type = {kRtBitmap, {}};
      p.flags = MemoryOptions(p.flags);
      p.data = Bitmap(ts_.String(), file, line);
    } else if (kw == "CURSOR" || kw == "ICON") {
      ts_.Next();
      uint16_t flags = MemoryOptions(p.flags);
      // Adds the images and the group itself, hence the return past the common Add below.
      return IconGroup(kw == "CURSOR", id, flags, ts_.String(), file, line);
    } else if (kw == "ACCELERATORS" || kw == "VERSIONINFO" || kw == "FONT") {
      ts_.Fail(kw + " resources are not supported");
    } else {
      p.type = TypeKey();
      p.flags = MemoryOptions(p.flags);
      p.data = RawData(file, line);
      // Shorter data of this type is filled with zeros to 256 bytes: 10 bytes become 256, while
      // 300 stay 300.
      if (p.type.name == "TLST" && p.data.size() < 256) p.data.resize(256, 0);
    }
    Add(std::move(p));
  }

  // Starts from the given defaults and applies the words in written order, so the later of two
  // opposites wins: PRELOAD LOADONCALL leaves 0x0040 clear.
  uint16_t MemoryOptions(uint16_t flags) {
    while (true) {
      if (ts_.AcceptWord("PRELOAD")) flags |= 0x0040;
      else if (ts_.AcceptWord("LOADONCALL")) flags &= uint16_t(~0x0040);
      else if (ts_.AcceptWord("MOVEABLE")) flags |= 0x0010;
      else if (ts_.AcceptWord("FIXED")) flags &= uint16_t(~0x0010);
      else if (ts_.AcceptWord("PURE")) flags |= 0x0020;
      else if (ts_.AcceptWord("IMPURE")) flags &= uint16_t(~0x0020);
      else if (ts_.AcceptWord("DISCARDABLE")) flags |= 0x1000;
      else return flags;
    }
  }

  // A resource name: a number (or a #define'd name), else a name.
  Key NameKey() {
    if (ts_.StartsNumber()) {
      uint32_t v = ts_.Number();
      // The container marks numbers with the high bit, which leaves 15 bits, and Key uses 0 to say
      // that a name is meant.
      if (v == 0 || v > 0x7FFF) ts_.Fail("resource id must be 1..32767");
      return {uint16_t(v), {}};
    }
    const Token& t = ts_.Peek();
    if (t.kind == Tok::Ident || t.kind == Tok::String) {
      // Quoted and bare names are treated alike, and upper case makes later comparisons
      // independent of spelling.
      std::string name = Upper(ts_.Next().text);
      if (name.empty() || name.size() > 255) ts_.Fail("resource name must have 1 to 255 characters");
      return {0, name};
    }
    ts_.Fail("resource name or number expected");
  }

  Key TypeKey() {
    Key k = NameKey();
    if (k.IsName() && k.name == dxne::kPayloadTypeName) ts_.Fail("resource type DXELF is reserved");
    // Finish writes the name table itself, so a script may not supply one.
    if (!k.IsName() && k.number == kRtNameTable) ts_.Fail("resource type 15 is the name table");
    return k;
  }

  // May stand before or after the resources of that type, since Finish looks the number up.
  // Numbers up to 15 are left to the predefined types.
  void TypeNumber() {
    Key name = NameKey();
    if (!name.IsName()) ts_.Fail("TYPENUMBER needs a type name");
    uint32_t n = ts_.Number();
    if (n <= 15 || n > 0x7FFF) ts_.Fail("a named type's number must be 16..32767");
    if (typeNumbers_.count(name.name)) ts_.Fail("type " + name.name + " already has a number");
    typeNumbers_[name.name] = uint16_t(n);
  }

  void Exports() {
    ts_.ExpectBegin();
    while (!ts_.AcceptEndBlock()) {
      const Token& t = ts_.Peek();
      // The end token fails this test too, so a missing END cannot loop forever.
      if (t.kind != Tok::Ident) ts_.Fail("export name expected");
      std::string name = ts_.Next().text;
      ts_.ExpectPunct('@');
      uint32_t ord = ts_.Number();
      if (ord == 0 || ord > 0xFFFF) ts_.Fail("ordinal must be 1..65535");
      bool resident = ts_.AcceptWord("RESIDENTNAME");
      for (const dxne::Export& e : exports_) {
        if (e.ordinal == ord) ts_.Fail("ordinal " + std::to_string(ord) + " is used twice");
        // Names must differ by more than case, yet are stored as written, because the packer
        // compares them exactly with the names in the ELF object.
        if (dxne::EqualsIgnoreCase(e.name, name)) ts_.Fail("'" + name + "' is exported twice");
      }
      exports_.push_back({uint16_t(ord), name, resident});
    }
  }

  void StringTable() {
    uint16_t flags = MemoryOptions(dxne::kDefaultResourceFlags);
    ts_.ExpectBegin();
    while (!ts_.AcceptEndBlock()) {
      if (ts_.AtEnd()) ts_.Fail("END expected");
      uint32_t id = ts_.Number();
      if (id > 0xFFFF) ts_.Fail("string id must be 0..65535");
      ts_.AcceptPunct(',');
      std::string s = ts_.String();
      // Finish stores the length in one byte.
      if (s.size() > 255) ts_.Fail("string " + std::to_string(id) + " is longer than 255 bytes");
      // emplace does not replace an existing entry, so a false result means the id was used
      // before, perhaps in another STRINGTABLE.
      if (!strings_.emplace(uint16_t(id), s).second) ts_.Fail("string " + std::to_string(id) + " is defined twice");
      // Flags belong to a block of 16 strings, not to one string: ids 16 to 31 share block 1, and
      // the last statement to add one of them decides.
      stringFlags_[uint16_t(id / 16)] = flags;
    }
  }

  // RCDATA and custom types: BEGIN numbers and strings END, or a file.
  std::vector<uint8_t> RawData(const std::string& file, int line) {
    // A string here is a file name; the same token inside BEGIN and END is data.
    if (ts_.Peek().kind == Tok::String) return ReadDataFile(ts_.String(), file, line);
    ByteWriter w;
    ts_.ExpectBegin();
    while (!ts_.AcceptEndBlock()) {
      if (ts_.AtEnd()) ts_.Fail("END expected");
      if (ts_.Peek().kind == Tok::String) {
        std::string s = ts_.String();
        // No terminator is added, so a script that needs one writes \0.
        w.b.insert(w.b.end(), s.begin(), s.end());
      } else {
        Value v = ts_.Expr();
        // The suffix decides the width, not the size of the value: 1 takes two bytes and 1L takes
        // four.
        if (v.isLong) w.U32(v.Plain());
        else w.U16(v.Plain());
      }
      ts_.AcceptPunct(',');
    }
    return w.b;
  }

  // Looks beside the script file that holds the statement, then in the include directories. The
  // file found becomes a dependency, as an #include does.
  std::vector<uint8_t> ReadDataFile(const std::string& name, const std::string& file, int line) {
    std::string path = session_.Locate(name, DirOf(file));
    if (path.empty()) Throw(file, line, "cannot find '" + name + "'");
    std::string text;
    if (!ReadWholeFile(path, text)) Throw(file, line, "cannot read '" + path + "'");
    session_.dependencies.push_back(path);
    return std::vector<uint8_t>(text.begin(), text.end());
  }

  std::vector<uint8_t> Bitmap(const std::string& name, const std::string& file, int line) {
    std::vector<uint8_t> d = ReadDataFile(name, file, line);
    // 14 bytes of file header plus 12 for the smallest bitmap header.
    if (d.size() < 14 + 12 || d[0] != 'B' || d[1] != 'M') Throw(file, line, "'" + name + "' is not a BMP file");
    // The resource holds the bitmap without its file header.
    return std::vector<uint8_t>(d.begin() + 14, d.end());
  }

  // CURSOR and ICON: each image becomes its own resource, the group resource lists them.
  void IconGroup(bool cursor, const Key& id, uint16_t flags, const std::string& name,
                 const std::string& file, int line) {
    std::vector<uint8_t> d = ReadDataFile(name, file, line);
    // Neither helper checks bounds, so each use has to follow a size test. In the next condition
    // the length is tested first for that reason.
    auto u16 = [&](size_t at) { return uint32_t(d[at] | (d[at + 1] << 8)); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (d.size() < 6 || u16(0) != 0 || u16(2) != (cursor ? 2u : 1u) || u16(4) == 0)
      Throw(file, line, "'" + name + "' is not a " + (cursor ? "cursor" : "icon") + " file");
    uint32_t count = u16(4);
    // The directory has 16 bytes per image after the 6-byte header.
    if (d.size() < 6 + 16 * size_t(count)) Throw(file, line, "'" + name + "' is truncated");
    ByteWriter group;
    group.U16(0);
    group.U16(cursor ? 2 : 1);
    group.U16(count);
    for (uint32_t i = 0; i < count; ++i) {
      size_t e = 6 + 16 * size_t(i);
      uint32_t bytes = u32(e + 8), offset = u32(e + 12);
      // Subtracting avoids overflow in offset + bytes. The minimum of 40 is the size of the usual
      // bitmap header and covers the fields read through i16.
      if (offset > d.size() || bytes > d.size() - offset || bytes < 40)
        Throw(file, line, "'" + name + "' has an image outside the file");
      const uint8_t* img = d.data() + offset;
      auto i16 = [&](size_t at) { return uint32_t(img[at] | (img[at + 1] << 8)); };
      uint16_t imageId = NextImageId(cursor ? kRtCursor : kRtIcon);
      Pending p;
      p.type = {cursor ? kRtCursor : kRtIcon, {}};
      p.id = {imageId, {}};
      p.flags = flags;
      p.file = file;
      p.line = line;
      ByteWriter img16;
      if (cursor) {
        // A cursor file keeps the hot spot in the directory entry; in the resource it goes in
        // front of the image.
        img16.U16(u16(e + 4));  // hot spot x
        img16.U16(u16(e + 6));  // hot spot y
      }
      img16.b.insert(img16.b.end(), img, img + bytes);
      if (cursor) {
        group.U16(i16(4));          // width
        // The height counts both masks, so a cursor 32 lines high is listed with 64.
        group.U16(i16(8));          // height (both masks)
        group.U16(i16(12));         // planes
        group.U16(i16(14));         // bits per pixel
        // Includes the four hot spot bytes: an image of 304 bytes is listed as 308. The icon
        // branch has no such prefix and uses the plain size.
        group.U32(uint32_t(img16.b.size()));
      } else {
        group.U8(d[e]);             // width
        group.U8(d[e + 1]);         // height
        group.U8(d[e + 2]);         // colours
        group.U8(0);
        group.U16(i16(12));
        group.U16(i16(14));
        group.U32(bytes);
      }
      // Links the 14-byte group entry to the image resource, so it must be the number given to
      // p.id above.
      group.U16(imageId);
      p.data = std::move(img16.b);
      Add(std::move(p));
    }
    Pending g;
    g.type = {cursor ? kRtGroupCursor : kRtGroupIcon, {}};
    // The script's name or number goes to the group; the images have numbers of their own.
    g.id = id;
    g.flags = flags;
    g.file = file;
    g.line = line;
    g.data = std::move(group.b);
    Add(std::move(g));
  }

  // Counts from 1 within a type and skips numbers already taken: with 1 and 2 in use it returns 3.
  // Add then records the result. An explicit number that collides later in the script is reported
  // there as a duplicate.
  uint16_t NextImageId(uint16_t type) {
    uint16_t& next = nextImageId_[type];
    if (next == 0) next = 1;
    while (usedNumbers_[type].count(next)) ++next;
    return next++;
  }

  std::vector<uint8_t> Dialog() {
    // Coordinates are cut to 16 bits, so -1 is stored as 0xFFFF.
    uint16_t x = uint16_t(ts_.Number());
    ts_.ExpectPunct(',');
    uint16_t y = uint16_t(ts_.Number());
    ts_.ExpectPunct(',');
    uint16_t cx = uint16_t(ts_.Number());
    ts_.ExpectPunct(',');
    uint16_t cy = uint16_t(ts_.Number());
    bool hasStyle = false, hasCaption = false, hasFont = false;
    uint32_t style = 0;
    std::string caption, fontName, className;
    uint16_t fontSize = 0;
    Key menu;
    bool hasMenu = false;
    // The options may come in any order, and a repeated one replaces the earlier value.
    while (!ts_.IsBegin()) {
      if (ts_.AtEnd()) ts_.Fail("BEGIN expected");
      if (ts_.AcceptWord("STYLE")) {
        style = ts_.Number();
        hasStyle = true;
      } else if (ts_.AcceptWord("CAPTION")) {
        caption = ts_.String();
        hasCaption = true;
      } else if (ts_.AcceptWord("FONT")) {
        fontSize = uint16_t(ts_.Number());
        ts_.ExpectPunct(',');
        fontName = ts_.String();
        hasFont = true;
      } else if (ts_.AcceptWord("MENU")) {
        menu = NameKey();
        hasMenu = true;
      } else if (ts_.AcceptWord("CLASS")) {
        className = ts_.Peek().kind == Tok::String ? ts_.String() : ts_.Next().text;
      } else {
        ts_.Fail("dialog option or BEGIN expected, found '" + ts_.Peek().text + "'");
      }
    }
    if (!hasStyle) style = 0x80880000;  // WS_POPUP | WS_BORDER | WS_SYSMENU
    if (hasCaption) style |= 0x00C00000;  // WS_CAPTION
    // The bit announces the font fields in the template, so it goes together with the two values
    // written under hasFont below.
    if (hasFont) style |= 0x40;         // DS_SETFONT
    ts_.ExpectBegin();
    // Collected separately, because the number of controls stands in front of them in the
    // template.
    ByteWriter items;
    unsigned count = 0;
    while (!ts_.AcceptEndBlock()) {
      if (ts_.AtEnd()) ts_.Fail("END expected");
      Control(items);
      ++count;
    }
    // The count field is one byte.
    if (count > 255) ts_.Fail("a dialog holds at most 255 controls");
    ByteWriter w;
    w.U32(style);
    w.U8(count);
    w.U16(x);
    w.U16(y);
    w.U16(cx);
    w.U16(cy);
    // The menu field has three forms: a zero byte for none, a zero-terminated name, or 0xFF
    // followed by a number.
    if (!hasMenu) {
      w.U8(0);
    } else if (menu.IsName()) {
      w.Sz(menu.name);
    } else {
      w.U8(0xFF);
      w.U16(menu.number);
    }
    w.Sz(className);
    w.Sz(caption);
    if (hasFont) {
      w.U16(fontSize);
      w.Sz(fontName);
    }
    w.b.insert(w.b.end(), items.b.begin(), items.b.end());
    return w.b;
  }

  // Control text: a string, or a number standing for a resource ordinal (icons).
  void ControlText(ByteWriter& w) {
    if (ts_.Peek().kind == Tok::String) {
      w.Sz(ts_.String());
      return;
    }
    if (ts_.StartsNumber()) {
      // The 0xFF byte tells a number from text: 5 becomes FF 05 00.
      w.U8(0xFF);
      w.U16(ts_.Number());
      return;
    }
    if (ts_.Peek().kind == Tok::Ident) {
      // A bare word names a resource, so it is put in upper case as NameKey does; quoted text
      // keeps its case.
      w.Sz(Upper(ts_.Next().text));
      return;
    }
    ts_.Fail("control text expected");
  }

  // Parses into local variables first, because the script gives the text at the start and the
  // record needs it near the end.
  void Control(ByteWriter& out) {
    const Token& t = ts_.Peek();
    if (t.kind != Tok::Ident) ts_.Fail("control statement expected");
    std::string kw = Upper(t.text);
    ts_.Next();
    ByteWriter text;
    uint32_t id = 0, style = 0;
    uint16_t x = 0, y = 0, cx = 0, cy = 0;
    std::vector<uint8_t> classBytes;
    auto rect = [&](bool sizeOptional) {
      x = uint16_t(ts_.Number());
      ts_.ExpectPunct(',');
      y = uint16_t(ts_.Number());
      // Without a comma after y the size stays 0 by 0. Once a comma is there, both cx and cy are
      // required.
      if (sizeOptional && !ts_.IsPunct(',')) return;
      ts_.ExpectPunct(',');
      cx = uint16_t(ts_.Number());
      ts_.ExpectPunct(',');
      cy = uint16_t(ts_.Number());
    };
    auto optionalStyle = [&](uint32_t base) {
      Value v;
      if (ts_.AcceptPunct(',')) v = ts_.Expr();
      // The default counts unless cleared: PUSHBUTTON with NOT WS_TABSTOP starts at 0x50010000 and
      // ends at 0x50000000.
      return ((base | v.bits) & ~v.cleared);
    };
    if (kw == "CONTROL") {
      ControlText(text);
      ts_.ExpectPunct(',');
      id = ts_.Number();
      ts_.ExpectPunct(',');
      std::string cls = ts_.Peek().kind == Tok::String ? ts_.String() : ts_.Next().text;
      static const char* kClasses[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
      for (int i = 0; i < 6; ++i) {
        // The class code comes from the position in kClasses, so the order must match the codes
        // used in kControls: BUTTON is 0x80, COMBOBOX 0x85.
        if (Upper(cls) == kClasses[i]) classBytes = {uint8_t(0x80 + i)};
      }
      if (classBytes.empty()) {
        // Another class is stored by name, in the case written and with a terminating zero.
        classBytes.assign(cls.begin(), cls.end());
        classBytes.push_back(0);
      }
      ts_.ExpectPunct(',');
      // Unlike the short forms, CONTROL needs a style, and it stands before the rectangle.
      Value v = ts_.Expr();
      style = (kChildVisible | v.bits) & ~v.cleared;
      ts_.ExpectPunct(',');
      rect(false);
    } else if (kw == "ICON") {
      ControlText(text);
      ts_.ExpectPunct(',');
      id = ts_.Number();
      ts_.ExpectPunct(',');
      rect(true);
      classBytes = {0x82};
      style = optionalStyle(kChildVisible | 0x3);  // SS_ICON
    } else {
      const ControlDefault* def = nullptr;
      for (const ControlDefault& c : kControls) {
        if (kw == c.keyword) def = &c;
      }
      if (!def) ts_.Fail("unknown control statement " + kw);
      if (def->hasText) {
        ControlText(text);
        ts_.ExpectPunct(',');
      } else {
        // These statements take no text, so the record gets an empty string.
        text.U8(0);
      }
      id = ts_.Number();
      ts_.ExpectPunct(',');
      rect(false);
      classBytes = {def->classCode};
      style = optionalStyle(kChildVisible | def->style);
    }
    // From here the order is that of the binary record: rectangle, id, style, class, text.
    out.U16(x);
    out.U16(y);
    out.U16(cx);
    out.U16(cy);
    out.U16(id);
    out.U32(style);
    out.b.insert(out.b.end(), classBytes.begin(), classBytes.end());
    out.b.insert(out.b.end(), text.b.begin(), text.b.end());
    out.U8(0);  // no creation data
  }

  std::vector<uint8_t> Menu() {
    ByteWriter w;
    w.U16(0);  // version
    w.U16(0);  // header size
    MenuItems(w);
    return w.b;
  }

  uint16_t MenuOptions() {
    uint16_t flags = 0;
    while (true) {
      // Commas between options are optional, and AcceptPunct's result is ignored for that reason.
      ts_.AcceptPunct(',');
      if (ts_.AcceptWord("CHECKED")) flags |= 0x0008;
      else if (ts_.AcceptWord("GRAYED")) flags |= 0x0001;
      else if (ts_.AcceptWord("INACTIVE")) flags |= 0x0002;
      else if (ts_.AcceptWord("MENUBARBREAK")) flags |= 0x0020;
      else if (ts_.AcceptWord("MENUBREAK")) flags |= 0x0040;
      else if (ts_.AcceptWord("HELP")) flags |= 0x4000;
      else return flags;
    }
  }

  // One level of items; the last one carries MF_END (0x80).
  void MenuItems(ByteWriter& w) {
    ts_.ExpectBegin();
    // An index rather than a pointer, since the buffer grows. It marks the latest item of this
    // level; nested levels have their own variable. npos means no item yet.
    size_t lastFlags = std::string::npos;
    while (!ts_.AcceptEndBlock()) {
      if (ts_.AtEnd()) ts_.Fail("END expected");
      if (ts_.AcceptWord("MENUITEM")) {
        lastFlags = w.b.size();
        if (ts_.AcceptWord("SEPARATOR")) {
          // A separator is an item with flags, id and text all empty.
          w.U16(0);
          w.U16(0);
          w.U8(0);
          continue;
        }
        std::string text = ts_.String();
        ts_.ExpectPunct(',');
        uint32_t id = ts_.Number();
        uint16_t flags = MenuOptions();
        w.U16(flags);
        w.U16(id);
        w.Sz(text);
      } else if (ts_.AcceptWord("POPUP")) {
        lastFlags = w.b.size();
        std::string text = ts_.String();
        uint16_t flags = MenuOptions();
        // A popup has no id field; its text is followed directly by the items of the next level.
        w.U16(flags | 0x0010);  // MF_POPUP
        w.Sz(text);
        MenuItems(w);
      } else {
        ts_.Fail("MENUITEM or POPUP expected");
      }
    }
    if (lastFlags == std::string::npos) ts_.Fail("a menu level needs at least one item");
    // Patches the low byte of the flags once the last item is known. A final popup changes from
    // 0x10 to 0x90, although its own items were written after it.
    w.b[lastFlags] |= 0x80;
  }

  // Refuses a second resource with the same type and id. Numbers are recorded per type so that
  // automatic ones can avoid them.
  void Add(Pending p) {
    if (!p.type.IsName() && !p.id.IsName()) usedNumbers_[p.type.number].insert(p.id.number);
    for (const Pending& q : pending_) {
      if (q.type == p.type && q.id == p.id) Throw(p.file, p.line, "resource defined twice");
    }
    pending_.push_back(std::move(p));
  }

  // ---- numbering and the name table ----
  void Finish(Result& out) {
    // Gathers the type numbers the script uses before handing out new ones, so an automatic number
    // cannot meet an explicit one further down.
    std::set<uint16_t> usedTypes;
    for (const Pending& p : pending_) {
      if (!p.type.IsName()) usedTypes.insert(p.type.number);
    }
    for (auto& [name, n] : typeNumbers_) usedTypes.insert(n);
    uint16_t nextType = 0x7F01;
    for (Pending& p : pending_) {
      if (!p.type.IsName() || typeNumbers_.count(p.type.name)) continue;
      while (usedTypes.count(nextType)) ++nextType;
      // The range 0x7F01 to 0x7FFF has room for 255 types. The next number would need the high
      // bit.
      if (nextType > 0x7FFF) Throw(p.file, p.line, "too many named types");
      typeNumbers_[p.type.name] = nextType;
      usedTypes.insert(nextType);
    }
    // Named resources: numbered from 0x7001 within their type.
    std::map<uint16_t, uint16_t> nextId;
    std::map<std::pair<uint16_t, std::string>, uint16_t> idNumbers;
    ByteWriter names;
    for (Pending& p : pending_) {
      uint16_t type = p.type.IsName() ? typeNumbers_[p.type.name] : p.type.number;
      if (usedTypes.count(type) && !p.type.IsName()) {
        for (auto& [name, n] : typeNumbers_) {
          // A numbered type equal to a named type's number would mix the two in the container.
          if (n == type) Throw(p.file, p.line, "type " + std::to_string(type) + " is also the number of type " + name);
        }
      }
      uint16_t id = p.id.number;
      if (p.id.IsName()) {
        auto key = std::make_pair(type, p.id.name);
        auto it = idNumbers.find(key);
        if (it == idNumbers.end()) {
          uint16_t& next = nextId[type];
          if (next == 0) next = 0x7001;
          while (usedNumbers_[type].count(next)) ++next;
          if (next > 0x7FFF) Throw(p.file, p.line, "too many named resources of one type");
          usedNumbers_[type].insert(next);
          // Stores the current number and moves the counter on for the next name.
          it = idNumbers.emplace(key, next++).first;
        }
        id = it->second;
      }
      if (p.type.IsName() || p.id.IsName()) {
        // A named type's entry carries its number with 0x8000 and the plain id; a named
        // resource of a numbered type the plain type and its id with 0x8000.
        std::string typeName = p.type.IsName() ? p.type.name : std::string();
        std::string resName = p.id.IsName() ? p.id.name : std::string();
        uint16_t entryType = p.type.IsName() ? uint16_t(type | 0x8000) : type;
        uint16_t entryId = p.id.IsName() ? uint16_t(id | 0x8000) : id;
        // The length counts the whole entry, itself included: three words, then both strings with
        // their zeros. A type named TLST with a numbered id gives 6 + 5 + 1 = 12.
        names.U16(uint32_t(6 + typeName.size() + 1 + resName.size() + 1));
        names.U16(entryType);
        names.U16(entryId);
        names.Sz(typeName);
        names.Sz(resName);
      }
      dxne::ResourceData r;
      // With the high bit set the field is not zero, so WriteContainer writes a number and does
      // not look for a name.
      r.type = uint16_t(type | 0x8000);
      r.id = uint16_t(id | 0x8000);
      r.flags = p.flags;
      r.data = std::move(p.data);
      out.resources.push_back(std::move(r));
    }
    // String blocks: block n holds strings 16(n-1) .. 16n-1 as counted strings.
    std::map<uint16_t, ByteWriter> blocks;
    // Indexing creates the block, so a single string is enough to produce all 16 slots. Blocks
    // count from 0 here and from 1 in the resource id.
    for (auto& [id, s] : strings_) blocks[uint16_t(id / 16)];
    for (auto& [block, w] : blocks) {
      for (unsigned i = 0; i < 16; ++i) {
        auto it = strings_.find(uint16_t(block * 16 + i));
        // An id without a string becomes a zero length byte, which keeps later strings in their
        // slots. String 17 is slot 1 of block 1, in resource 2.
        std::string s = it == strings_.end() ? std::string() : it->second;
        w.U8(uint32_t(s.size()));
        w.b.insert(w.b.end(), s.begin(), s.end());
      }
      dxne::ResourceData r;
      r.type = uint16_t(kRtString | 0x8000);
      r.id = uint16_t((block + 1) | 0x8000);
      r.flags = stringFlags_[block];
      r.data = std::move(w.b);
      out.resources.push_back(std::move(r));
    }
    // A zero length ends the table, so a script without names still gets a table holding just this
    // word.
    names.U16(0);
    dxne::ResourceData table;
    table.type = dxne::kNameTableType;
    table.id = 0x8001;
    table.data = std::move(names.b);
    // Put first, where WriteContainer also keeps its group.
    out.resources.insert(out.resources.begin(), std::move(table));
    out.exports = exports_;
  }

  TokenStream& ts_;
  Session& session_;
  std::vector<Pending> pending_;
  std::map<uint16_t, std::string> strings_;
  // Keyed by block index, that is string id divided by 16.
  std::map<uint16_t, uint16_t> stringFlags_;
  std::vector<dxne::Export> exports_;
  // Keyed by upper-case name. Filled by TYPENUMBER and completed in Finish for the types left
  // without a number.
  std::map<std::string, uint16_t> typeNumbers_;
  // Keyed by type number, without the high bit in either key or values.
  std::map<uint16_t, std::set<uint16_t>> usedNumbers_;
  std::map<uint16_t, uint16_t> nextImageId_;
};

}  // namespace

// Compiles text already in memory; path serves for messages and for finding files beside it.
bool CompileText(std::string_view text, const std::string& path,
                 const std::vector<std::string>& includeDirs, Result& out) {
  out = Result{};
  Session session;
  session.includeDirs = includeDirs;
  try {
    std::vector<Token> tokens;
    Lexer(session, std::string(text), path, false).Run(tokens);
    // The stream refers to session.defines and the Compiler to both objects, so the session has to
    // be declared before them and outlive them.
    TokenStream ts(std::move(tokens), session.defines);
    Compiler(ts, session).Run(out);
  } catch (const CompileError& e) {
    // Finish may throw after adding some resources; a failed result must not carry a part of them.
    out.resources.clear();
    out.exports.clear();
    out.error = e.message;
    return false;
  }
  out.dependencies = std::move(session.dependencies);
  return true;
}

bool CompileFile(const std::string& path, const std::vector<std::string>& includeDirs, Result& out) {
  std::string text;
  if (!ReadWholeFile(path, text)) {
    out = Result{};
    out.error = path + ": cannot read";
    return false;
  }
  bool ok = CompileText(text, path, includeDirs, out);
  // The script itself goes first in the list, also after a failed compilation. If it cannot be
  // read at all, the list stays empty.
  out.dependencies.insert(out.dependencies.begin(), path);
  return ok;
}

}  // namespace dxrc
