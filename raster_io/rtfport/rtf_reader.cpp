// The RTF reader (rtf_reader.h). The body is read in chunks of the file; each chunk is walked
// character by character with a fixed vocabulary of control words. Every look at a neighbouring
// character goes through Chunk::At, which answers 0 outside the chunk, so no rule reads before
// the buffer or past its NUL.
#include "rtf_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "host/services.h"

namespace rtfport {

using textblocks::Importer;
using textblocks::RunFormat;

namespace {

constexpr int32_t kPieceBytes = 255;
constexpr int32_t kScratchBytes = 4096;
constexpr int32_t kFontNameChars = 24;

// The run length at the previous paragraph start, whether one was met, and whether an alignment
// word was met: the module's, kept from one import to the next.
int32_t g_lastPardLength = 0;
bool g_pardSeen = false;
bool g_alignmentSeen = false;

void SetFontName(RunFormat* f, std::string_view name) {
  std::memset(f->fontName, 0, sizeof f->fontName);
  std::memcpy(f->fontName, name.data(), std::min<size_t>(name.size(), kFontNameChars));
}

bool FontIs(const RunFormat* f, const char* name) {
  return std::strncmp(f->fontName, name, sizeof f->fontName) == 0;
}

void ResetCharFormat(RunFormat* f) {
  f->styleBits = 0;
  f->size = 10;
  SetFontName(f, textblocks::kDefaultFont);
  f->fontNumber = 0;
  f->caseBits = 0;
  f->baselineShift = 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value of at most `digits` digits of `text` (the rest ignored), negative after a '-'.
int32_t Number(std::string_view text, size_t digits) {
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  int32_t v = 0;
  for (size_t k = 0; k < text.size() && k < digits && IsDigit(text[k]); ++k) v = v * 10 + (text[k] - '0');
  return negative ? -v : v;
}

size_t Find(std::string_view in, std::string_view what, size_t from = 0) {
  return from > in.size() ? std::string_view::npos : in.find(what, from);
}

// One chunk of the file in the chunk buffer: bytes [0, end) then a NUL; the walk starts at
// `begin` (a later chunk's byte 0 is only the look-back slot).
struct Chunk {
  char* b;
  int32_t begin;
  int32_t end;
  char At(int32_t k) const { return k >= 0 && k < end ? b[k] : 0; }
  int32_t Next(char c, int32_t from) const {
    for (int32_t k = std::max(from, 0); k < end; ++k)
      if (b[k] == c) return k;
    return end;
  }
};

// A control word at `at` (the character after the backslash): its letters, its parameter (a '-'
// and digits) and where the reader goes on (after one delimiting blank).
struct Word {
  std::string_view name;
  std::string_view param;
  int32_t after = 0;
  char next = 0;  // the character right after the word and its parameter
  bool blank = false;
};

Word ReadWord(const Chunk& c, int32_t at) {
  Word w;
  int32_t k = at;
  while (k < c.end && IsLetter(c.b[k])) ++k;
  w.name = std::string_view(c.b + at, static_cast<size_t>(k - at));
  const int32_t p = k;
  if (c.At(k) == '-' && IsDigit(c.At(k + 1))) ++k;
  while (k < c.end && IsDigit(c.b[k])) ++k;
  w.param = std::string_view(c.b + p, static_cast<size_t>(k - p));
  w.next = c.At(k);
  w.blank = w.next == ' ';
  w.after = w.blank ? k + 1 : k;
  return w;
}

class BodyReader {
 public:
  BodyReader(HINSTANCE instance, RunFormat* f, const std::string& fonts, const std::string& colors, bool mac)
      : instance_(instance), f_(f), fonts_(fonts), colors_(colors), mac_(mac) {}

  ~BodyReader() {
    if (list_) HostFreeHandle(list_);
    if (chunk_) HostFreeHandle(chunk_);
    if (run_) HostFreeHandle(run_);
  }

  int16_t Read() {
    list_ = textblocks::NewTextBlockList();
    chunk_ = HostAllocHandle(kChunkBuffer, 2);
    run_ = HostAllocHandle(kRunStep, 2);
    if (!list_ || !chunk_ || !run_) return kFailed;
    capacity_ = kRunStep;
    LongRect rect = textblocks::kFirstRtfRect;
    block_ = textblocks::CreateTextBlock(&rect, Importer::Rtf);
    if (block_ == -1) return kFailed;
    f_->styleBits = 0;
    f_->caseBits = 0;
    f_->size = 10;
    bool first = true, fullFirst = false;
    int16_t reply = 0;
    while (!stopped_) {
      if (!first && !fullFirst) break;
      char* b = static_cast<char*>(HostLockHandle(chunk_));
      const int32_t begin = first ? 0 : 1;
      int32_t count = first ? kChunkBytes - 1 : kChunkBytes - 2;
      HostFileRead(f_->file, &count, b + begin);
      if (count <= 0) break;
      if (first) {
        fullFirst = count == kChunkBytes - 1;
        if (!LooksLikeRtf(b, static_cast<size_t>(count))) {
          textblocks::ShowString(instance_, kNotRtfString);
          reply = kFailed;
          break;
        }
      } else {
        // The look-back slot: a styled group that began in the chunk before is open here.
        b[0] = f_->styledGroupMark != 0 ? '{' : ' ';
      }
      b[begin + count] = '}';
      b[begin + count + 1] = 0;
      Walk(Chunk{b, begin, begin + count + 1});
      if (!capture_) {
        runLength_ = 0;
        blockCount_ = 0;
      }
      first = false;
    }
    if (block_ != -1) {
      if (!textblocks::EndTextBlock(Importer::Rtf)) unlisted_ = true;
      ListBlock(block_);
    }
    if (!textblocks::FinishTextImport(&list_, Importer::Rtf)) unlisted_ = true;
    HostFileSetPos(f_->file, 1, 0);
    f_->styleBits = 0;
    return stopped_ || unlisted_ ? kFailed : reply;
  }

 private:
  char* Run() { return static_cast<char*>(HostLockHandle(run_)); }

  // Characters the text could not take: not a whole import.
  void Insert(const char* run) {
    if (!textblocks::InsertTextRun(block_, run, runLength_, f_)) unlisted_ = true;
  }

  // A block left out of the list or the chain stands outside the flow: not a whole import.
  void ListBlock(int16_t block) {
    if (!textblocks::AppendTextBlock(block, &list_)) unlisted_ = true;
  }

  void Append(char ch) {
    if (stopped_) return;
    if (runLength_ + 2 > capacity_) {
      HostHandle grown = run_;
      HostSetHandleSize(&grown, capacity_ + kRunStep);
      if (HostGetHandleSize(grown) == capacity_ + kRunStep) {
        run_ = grown;
        capacity_ += kRunStep;
      } else {
        // No room to grow: what was collected goes into the text first.
        FlushTextRun();
        if (stopped_) return;
      }
    }
    char* r = Run();
    r[runLength_++] = ch;
    r[runLength_] = 0;
    ++blockCount_;
    // A block holds at most 32000 characters: a run never grows past a block's worth, so the
    // block is changed before it is full and no character is dropped.
    if (runLength_ >= kCharsPerBlock) FlushTextRun();
  }

  void FlushTextRun() {
    if (runLength_ == 0 || stopped_) {
      runLength_ = 0;
      return;
    }
    char* r = Run();
    textblocks::FoldLineBreaks(r, runLength_);
    if (blockCount_ > kCharsPerBlock) {
      blockCount_ = 0;
      Insert(r);
      if (!textblocks::EndTextBlock(Importer::Rtf)) unlisted_ = true;
      ListBlock(block_);
      LongRect rect = textblocks::NextBlockRect(block_);
      block_ = textblocks::CreateTextBlock(&rect, Importer::Rtf);
      f_->newBlock = 1;
      // The rest of the file would go to no object: the reading stops here.
      if (block_ == -1) stopped_ = true;
    } else {
      Insert(r);
    }
    runLength_ = 0;
    if (f_->red || f_->green || f_->blue) f_->red = f_->green = f_->blue = 0;
    if (FontIs(f_, "Symbol")) SetFontName(f_, textblocks::kDefaultFont);
  }

  // At a '}' that closes a styled group: the run goes in with the style in force at the brace;
  // the group's toggles are walked from its opening brace for the mark.
  void FlushGroupRun(const Chunk& c, int32_t brace) {
    f_->styledGroupMark = f_->styleBits;
    int32_t open = brace - 1;
    while (open >= 0 && c.b[open] != '{') --open;
    int32_t style = f_->styleBits;
    int32_t smallCaps = f_->caseBits & 1;
    for (int32_t k = std::max(open, 0); k < brace; ++k) {
      if (c.b[k] != '\\') continue;
      Word w = ReadWord(c, k + 1);
      if (w.name == "b") style ^= 1;
      else if (w.name == "i") style ^= 2;
      else if (w.name == "ul") style ^= 4;
      else if (StartsWith(w.name, "st")) style ^= 0x80;
      else if (w.name == "scaps") smallCaps ^= 1;
    }
    FlushTextRun();
    f_->styleBits = style;
    f_->size = 10;
    f_->fontNumber = 1;
    f_->caseBits = (f_->caseBits & ~1) | smallCaps;
  }

  void Walk(const Chunk& c) {
    int32_t i = c.begin;
    while (i < c.end && !stopped_) {
      const char ch = c.b[i];
      if (ch == 0) break;
      if (ch == '{') {
        i = OpenBrace(c, i);
      } else if (ch == '}') {
        i = CloseBrace(c, i);
      } else if (ch == '\\') {
        i = ControlWord(c, i + 1, false);
      } else {
        i = PlainCharacter(c, i);
      }
    }
  }

  int32_t OpenBrace(const Chunk& c, int32_t i) {
    if (capture_ && textOn_ && f_->styleBits != 0) {
      FlushTextRun();
      ResetCharFormat(f_);
      capture_ = textOn_ = false;
    }
    if (c.At(i + 1) == '{' && c.At(i + 2) == '\\' && c.At(i + 3) == 'p' && c.At(i + 4) == 'i' && c.At(i + 5) == 'c') {
      picture_ = false;  // the picture data that follow are not text
      return i + 1;
    }
    if (c.At(i + 1) != '\\') return i + 1;
    return GroupStart(c, i, i + 2);
  }

  int32_t CloseBrace(const Chunk& c, int32_t i) {
    const char before = c.At(i - 1);
    if (c.At(i + 1) == '}' && (before == '0' || before == 'f')) {
      picture_ = true;
      f_->styledGroupMark = 0;
      textOn_ = true;
      ++i;
    }
    if (runLength_ > 0) {
      textOn_ = true;
      if (i == c.end - 1) {
        // The brace the reader put after the chunk's last byte: the run goes in, and the format
        // in force goes on into the next chunk, which the file does not break.
        FlushTextRun();
        return i + 1;
      }
      if (f_->styleBits != 0) {
        FlushGroupRun(c, i);
      } else {
        FlushTextRun();
      }
      ResetCharFormat(f_);
      runLength_ = 0;
    }
    return i + 1;
  }

  int32_t PlainCharacter(const Chunk& c, int32_t i) {
    char ch = c.b[i];
    if (!capture_ || !picture_) return i + 1;
    if (ch == '\r' && c.At(i + 1) == '\n') {
      if (!tableBreak_ && c.At(i + 3) != 'p') return i + 2;
      Append('\r');
      Append('\n');
      tableBreak_ = false;
      return i + 2;
    }
    AppendText(static_cast<uint8_t>(ch));
    tableBreak_ = false;
    if (textOn_ && runLength_ >= 512) FlushTextRun();
    if (textOn_ && c.At(i + 1) == '{') {
      FlushTextRun();
      f_->styleBits = 0;
      ResetCharFormat(f_);
      textOn_ = false;
    }
    return i + 1;
  }

  // A character of the file, in the host's set.
  void AppendText(uint8_t ch) {
    Append(static_cast<char>(mac_ ? textblocks::HostCharFromMac(ch) : textblocks::HostCharFromAnsi(ch)));
  }

  void SetAlignment(int16_t a) {
    capture_ = true;
    if (a != f_->alignment && runLength_ > 0 && g_alignmentSeen) FlushTextRun();
    g_alignmentSeen = true;
    f_->alignment = a;
  }

  void Paragraph() {
    f_->styleBits |= 0x40;
    if (!g_pardSeen) {
      g_pardSeen = true;
    } else {
      const int32_t d = runLength_ - g_lastPardLength;
      if (d < 0 || d > 2) {
        f_->savedAlignment = f_->alignment;
        f_->alignment = 0;
      }
      const int16_t keep = f_->alignment;
      f_->alignment = f_->savedAlignment;
      FlushTextRun();
      f_->alignment = keep;
      ResetCharFormat(f_);
      runLength_ = 0;
      g_lastPardLength = 0;
    }
    capture_ = true;
  }

  // A control word after a backslash at `at`; `afterBrace` when it opens a group. Answers where
  // the walk goes on.
  int32_t ControlWord(const Chunk& c, int32_t at, bool afterBrace) {
    const char first = c.At(at);
    switch (first) {
      case '\'': {
        const int hi = HexDigit(c.At(at + 1)), lo = HexDigit(c.At(at + 2));
        if (hi < 0 || lo < 0) {
          capture_ = false;  // not an escape this reader knows
          return at + 1;
        }
        capture_ = true;
        textOn_ = false;
        if (picture_) AppendText(static_cast<uint8_t>(hi * 16 + lo));
        return at + 3;
      }
      case '\\':
      case '}':
        capture_ = textOn_ = true;
        Append(first);
        return at + 1;
      case '{':
        capture_ = textOn_ = true;
        Append('{');
        if (c.At(at + 1) != '\\') {
          FlushTextRun();
          f_->styleBits = 0;
        }
        return at + 1;
      case '/':
        return at + 1;
      default:
        break;
    }
    if (!IsLetter(first)) {
      capture_ = false;
      return first ? at + 1 : at;
    }
    Word w = ReadWord(c, at);
    const std::string_view n = w.name;
    auto skipTo = [&](char stop) { return c.Next(stop, w.after); };
    if (n == "b") {
      if (w.param.empty() && (w.next == ' ' || w.next == '\\')) {
        f_->styleBits |= 1;
        capture_ = true;
        textOn_ = false;
      }
      return w.after;
    }
    if (n == "box" || StartsWith(n, "brdr") || n == "brsp") return w.after;
    if (n == "cf") {
      LookUpRtfColor(colors_, Number(w.param, 3), f_);
      capture_ = true;
      return w.after;
    }
    if (n == "caps") {
      f_->caseBits |= 2;
      capture_ = true;
      return w.after;
    }
    if (n == "cell") {
      Append('\t');
      if (w.blank) tableBreak_ = true;
      return w.after;
    }
    if (n == "cellx" || n == "chftn" || n == "chatn" || StartsWith(n, "cl") || StartsWith(n, "co") || n == "cs")
      return w.after;
    if (n == "dn") {
      f_->baselineShift = 1;
      capture_ = true;
      return w.after;
    }
    if (StartsWith(n, "df") || StartsWith(n, "dx")) return skipTo('\\');
    if (StartsWith(n, "endn")) {
      SetFontName(f_, textblocks::kDefaultFont);
      f_->styleBits = 0;
      return w.after;
    }
    if (StartsWith(n, "ex")) return w.after;
    if (n == "fs") {
      f_->size = Number(w.param, 4) / 2;
      if (afterBrace) capture_ = true;
      return w.after;
    }
    if (n == "f") {
      // The font table's own entries (read while capture is off) choose no font for the text.
      if (!capture_) return w.after;
      f_->fontNumber = static_cast<int16_t>(Number(w.param, 5));
      SetFontName(f_, LookUpRtfFont(fonts_, Number(w.param, 5)));
      return w.after;
    }
    if (n == "fi") {
      if (Number(w.param, 5) < 0) Append('\t');
      return w.after;
    }
    if (StartsWith(n, "fld")) return skipTo('{');
    if (n == "i") {
      if (w.param.empty() && (w.next == ' ' || w.next == '\\')) {
        f_->styleBits |= 2;
        capture_ = true;
      }
      return w.after;
    }
    if (n == "intbl" || n == "keep" || n == "keepn") return w.after;
    if (StartsWith(n, "la")) {
      capture_ = textOn_ = true;
      return w.after;
    }
    if (n == "li" || n == "line") return w.after;
    if (n == "margl" || n == "margr") {
      if (n == "margl") {
        f_->leftMargin = Number(w.param, 4);
      } else {
        f_->rightMargin = Number(w.param, 4);
      }
      return w.after;
    }
    if (n == "outl") {
      f_->styleBits |= 8;
      capture_ = true;
      return w.after;
    }
    if (n == "par") {
      int32_t k = w.after - (w.blank ? 1 : 0);
      f_->styleBits |= 0x20;
      capture_ = true;
      if (c.At(k) == '\r' && c.At(k + 1) == '\n') {
        Append('\r');
        Append('\n');
        k += 2;
      }
      if (c.At(k) == ' ') ++k;
      return k;
    }
    if (n == "pard") {
      Paragraph();
      return w.after;
    }
    if (n == "plain") {
      f_->styleBits = 0;
      capture_ = textOn_ = true;
      return w.after;
    }
    if (n == "pict" || StartsWith(n, "pa")) return w.after;
    if (StartsWith(n, "pv") || StartsWith(n, "po") || StartsWith(n, "ph")) return skipTo('\\');
    if (n == "ql" || n == "qc" || n == "qr" || n == "qj") {
      SetAlignment(n == "ql" ? 0 : n == "qc" ? 1 : n == "qr" ? -1 : 4);
      return w.after;
    }
    if (StartsWith(n, "q")) {
      capture_ = false;
      return w.after;
    }
    if (n == "ri") return w.after;
    if (n == "row") {
      Append('\r');
      return w.after;
    }
    if (n == "rquote") {
      Append(' ');
      return w.after;
    }
    if (StartsWith(n, "s")) return SWord(c, w);
    if (n == "tab") {
      Append('\t');
      capture_ = true;
      return w.after;
    }
    if (n == "tb" || n == "tx") return w.after;
    if (StartsWith(n, "tq") || StartsWith(n, "tr")) return skipTo('\\');
    if (n == "ul") {
      if (w.param.empty() && (w.next == ' ' || w.next == '\\')) {
        f_->styleBits |= 4;
        capture_ = true;
      }
      return w.after;
    }
    if (n == "up") {
      f_->baselineShift = -1;
      capture_ = true;
      return w.after;
    }
    if (StartsWith(n, "a")) return skipTo('\\');
    if (StartsWith(n, "Nor")) {
      // A style name written as a control word ("\Normal;"): the name goes as a whole.
      capture_ = true;
      return std::min(at + 7, c.end);
    }
    capture_ = false;  // a word outside the vocabulary: what follows is not text
    return w.after;
  }

  // The words that begin with 's'.
  int32_t SWord(const Chunk& c, const Word& w) {
    const std::string_view n = w.name;
    int32_t after = w.after;
    if (n == "scaps") {
      f_->caseBits |= 1;
      capture_ = true;
    } else if (n == "shad") {
      f_->styleBits |= 0x10;
      capture_ = true;
    } else if (n == "strike") {
      f_->styleBits |= 0x80;
      capture_ = true;
    } else if (n == "sub") {
      f_->baselineShift = 1;
    } else if (n == "super") {
      f_->baselineShift = -1;
    } else if (n == "sl") {
      if (!w.param.empty() && w.param[0] != '-') f_->lineSpacing = static_cast<float>(Number(w.param, 3)) / 240.0f;
      capture_ = true;
    } else if (n == "slmult") {
      capture_ = true;
    } else if (n == "snext") {
      after = c.Next('}', w.after);
      capture_ = true;
    } else if (n == "sect" || n == "sectd" || n == "sa" || n == "sb" || StartsWith(n, "sbk") || n == "s") {
    } else if (n == "sbasedon") {
      after = c.Next('\\', w.after);
    } else {
      capture_ = false;
    }
    // A style's name that follows its number directly ("heading 1;") goes with it.
    if (c.At(after) == 'h' && c.At(after + 1) == 'e' && c.At(after + 2) == 'a' && c.At(after + 3) == 'd')
      after = std::min(after + 11, c.end);
    return after;
  }

  // The words right after '{' at `brace`; the word starts at `at`.
  int32_t GroupStart(const Chunk& c, int32_t brace, int32_t at) {
    if (c.At(at) == '*') {
      if (c.At(at + 1) == '\\') {
        Word w = ReadWord(c, at + 2);
        if (w.name == "fldinst") return ReadSymbolField(c, w.after);
      }
      return SkipRtfDestination(c, brace);
    }
    Word w = ReadWord(c, at);
    const std::string_view n = w.name;
    if (n == "b" || n == "i" || n == "ul" || n == "strike" || n == "scaps" || n == "caps" || n == "sub" ||
        n == "super" || n == "cf" || n == "fs" || n == "f")
      return ControlWord(c, at, true);
    if (n == "fldrslt") {
      capture_ = true;
      if (FontIs(f_, "Symbol")) SetFontName(f_, textblocks::kDefaultFont);
      return w.after;
    }
    if (n == "field" || n == "footnote" || n == "footer") return w.after;
    if (StartsWith(n, "f")) return ControlWord(c, at, true);
    if (StartsWith(n, "in") || n == "pict" || StartsWith(n, "pntxt") || StartsWith(n, "pnte") || n == "par" ||
        n == "pard" || n == "sa" || n == "sb" || n == "cs")
      return w.after;
    if (n == "plain") {
      capture_ = textOn_ = true;
      return w.after;
    }
    if (n == "s" && w.param.size() >= 2 && w.param[0] != '-') return c.Next('}', w.after);
    if (n == "title") return c.Next('}', w.after);
    capture_ = textOn_ = false;
    return w.after;
  }

  // "{\*\fldinst": a SYMBOL field puts its character where the instruction's closing brace is;
  // any other instruction is passed over.
  int32_t ReadSymbolField(const Chunk& c, int32_t k) {
    while (c.At(k) == ' ') ++k;
    static constexpr char kSymbol[] = "SYMBOL";
    bool symbol = true;
    for (int32_t m = 0; m < 6; ++m) symbol = symbol && c.At(k + m) == kSymbol[m];
    if (symbol) {
      int32_t d = k + 6;
      while (c.At(d) == ' ') ++d;
      int32_t value = 0, digits = 0;
      while (IsDigit(c.At(d))) {
        if (digits++ < 3) value = value * 10 + (c.At(d) - '0');
        ++d;
      }
      while (c.At(d) == ' ') ++d;
      if (digits > 0 && c.At(d) == '\\') {
        const int32_t close = c.Next('}', d);
        if (close < c.end) {
          // What was collected keeps its own face; the field's character is set in Symbol.
          FlushTextRun();
          SetFontName(f_, "Symbol");
          capture_ = true;
          // A Symbol-font code, not a character of the file's set: left as it is.
          c.b[close] = static_cast<char>(value & 0xFF);
          if (picture_) Append(c.b[close]);
          return close + 1;
        }
        return c.end;
      }
    }
    int32_t close = c.Next('}', k);
    if (close >= c.end) return c.end;
    if (c.At(close + 1) != '{') close = c.Next('}', close + 1);
    return std::min(close + 1, c.end);
  }

  // "{\*...}": the destination to its closing brace, nested groups inside it included.
  int32_t SkipRtfDestination(const Chunk& c, int32_t brace) {
    int depth = 0;
    for (int32_t k = brace; k < c.end; ++k) {
      const char ch = c.b[k];
      if (ch == '\\') {
        ++k;  // an escaped brace is no brace
      } else if (ch == '{') {
        ++depth;
      } else if (ch == '}' && --depth == 0) {
        return k + 1;
      }
    }
    capture_ = false;  // the destination goes on in the next chunk
    return c.end;
  }

  HINSTANCE instance_;
  RunFormat* f_;
  const std::string& fonts_;
  const std::string& colors_;
  bool mac_;
  HostHandle list_ = 0, chunk_ = 0, run_ = 0;
  int32_t capacity_ = 0;
  int32_t runLength_ = 0;
  int32_t blockCount_ = 0;
  int16_t block_ = -1;
  bool capture_ = true;
  bool textOn_ = false;
  bool picture_ = true;
  bool tableBreak_ = false;
  bool stopped_ = false;
  bool unlisted_ = false;
};

// Whether the file declares the Macintosh character set (\mac) in its first bytes.
bool DeclaresMac(std::string_view head) {
  for (size_t at = head.find("\\mac"); at != std::string_view::npos; at = head.find("\\mac", at + 1))
    if (at + 4 >= head.size() || !IsLetter(head[at + 4])) return true;
  return false;
}

}  // namespace

bool LooksLikeRtf(const char* bytes, size_t count) {
  return std::string_view(bytes, count).find("{\\rtf") != std::string_view::npos;
}

bool ExtractRtfGroup(int16_t file, int32_t from, const char* start, const char* end, RunFormat* format,
                     std::string* text) {
  text->clear();
  HostHandle scratch = HostAllocHandle(kScratchBytes, 2);
  HostHandle out = HostAllocHandle(kPieceBytes + 1, 2);
  format->extraction = static_cast<uint32_t>(out);
  if (!scratch || !out) {
    if (scratch) HostFreeHandle(scratch);
    if (out) HostFreeHandle(out);
    format->extraction = 0;
    return false;
  }
  HostFileSetPos(file, 1, from);
  int32_t copied = 0;
  bool started = false, done = false;
  while (!done) {
    char* piece = static_cast<char*>(HostLockHandle(scratch));
    int32_t count = kPieceBytes;
    HostFileRead(file, &count, piece);
    if (count <= 0) break;
    piece[count] = 0;
    std::string_view p(piece, static_cast<size_t>(count));
    size_t from = 0, search = 0;
    if (!started) {
      from = p.find(start);
      if (from == std::string_view::npos) continue;
      started = true;
      search = from + std::strlen(start);
    }
    const size_t stop = Find(p, end, search);
    const size_t to = stop == std::string_view::npos ? p.size() : stop + std::strlen(end);
    done = stop != std::string_view::npos;
    const int32_t n = static_cast<int32_t>(to - from);
    if (copied + n > HostGetHandleSize(out)) {
      HostHandle grown = out;
      HostSetHandleSize(&grown, HostGetHandleSize(out) + kPieceBytes + 1);
      if (HostGetHandleSize(grown) < copied + n) {
        HostFreeHandle(scratch);
        HostFreeHandle(out);
        format->extraction = 0;
        return false;
      }
      out = grown;
      format->extraction = static_cast<uint32_t>(out);
    }
    std::memcpy(static_cast<char*>(HostLockHandle(out)) + copied, piece + from, static_cast<size_t>(n));
    copied += n;
  }
  text->assign(static_cast<const char*>(HostLockHandle(out)), static_cast<size_t>(copied));
  HostFreeHandle(scratch);
  HostFreeHandle(out);
  format->extraction = 0;
  HostFileSetPos(file, 1, 0);
  return true;
}

std::string LookUpRtfFont(const std::string& fonts, int32_t number) {
  const std::string key = "\\f" + std::to_string(number);
  for (size_t at = fonts.find(key); at != std::string::npos; at = fonts.find(key, at + 1)) {
    // The number is matched whole: \f1 is not the start of \f10.
    if (at + key.size() < fonts.size() && IsDigit(fonts[at + key.size()])) continue;
    const size_t blank = fonts.find(' ', at + key.size());
    if (blank == std::string::npos) break;
    const size_t semi = fonts.find(';', blank + 1);
    std::string name = fonts.substr(blank + 1, semi == std::string::npos ? std::string::npos : semi - blank - 1);
    return name.substr(0, kFontNameChars);
  }
  return textblocks::kDefaultFont;
}

void LookUpRtfColor(const std::string& colors, int32_t number, RunFormat* format) {
  if (number == 0) number = 1;
  size_t at = 0;
  for (int32_t semis = 0; semis < number; ++at) {
    if (at >= colors.size() || colors[at] == '}') return;  // past the last entry
    if (colors[at] == ';') ++semis;
  }
  if (at >= colors.size() || colors[at] == '}') return;
  const size_t semi = colors.find(';', at);
  if (semi == std::string::npos) return;
  const std::string_view entry(colors.data() + at, semi - at);
  // A channel the entry does not name keeps its value (the record is packed: fields by name).
  auto channel = [&](std::string_view name, int32_t value) {
    const size_t k = entry.find(name);
    if (k == std::string_view::npos) return value;
    const std::string_view digits = entry.substr(k + name.size());
    if (digits.empty() || !IsDigit(digits[0])) return value;
    return Number(digits, 3);
  };
  format->red = channel("\\red", format->red);
  format->green = channel("\\green", format->green);
  format->blue = channel("\\blue", format->blue);
}

int16_t ReadRtfFile(HINSTANCE instance, RunFormat* f) {
  std::string head(kChunkBytes, '\0');
  int32_t count = kChunkBytes;
  HostFileRead(f->file, &count, head.data());
  head.resize(static_cast<size_t>(std::max(count, 0)));
  HostFileSetPos(f->file, 1, 0);
  if (!LooksLikeRtf(head.data(), head.size())) {
    textblocks::ShowString(instance, kNotRtfString);
    return kRefused;
  }
  // A font table closed over two bare CR line ends is not extracted; the colour table is then
  // looked for past the first piece.
  const size_t colortbl = head.find("{\\colortbl");
  const bool skipFonts =
      colortbl != std::string::npos && colortbl >= 5 && head.compare(colortbl - 5, 5, ";}\r}\r") == 0;
  std::string fonts, colors;
  if (!skipFonts && !ExtractRtfGroup(f->file, 0, "{\\fonttbl", ";}}", f, &fonts)) return kFailed;
  if (!ExtractRtfGroup(f->file, skipFonts ? 255 : 0, "{\\colortbl", ";}", f, &colors)) return kFailed;
  ResetCharFormat(f);
  BodyReader reader(instance, f, fonts, colors, DeclaresMac(head));
  return reader.Read();
}

}  // namespace rtfport
