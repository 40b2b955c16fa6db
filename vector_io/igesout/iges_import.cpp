#include "iges_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/arrow.h"
#include "host/document.h"
#include "host/object.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/text.h"
#include "host/services.h"
#include "host/values.h"
#include "iges_export.h"

namespace iges {
namespace {

constexpr int16_t kMoveable = 2;
constexpr int32_t kChunkLines = 100;
constexpr int32_t kPiece = 32768;
constexpr int16_t kGroupKind = 99;
constexpr int16_t kArcKind = 7;
constexpr int16_t kCurveKind = 10;
constexpr int16_t kSubfiguresExhausted = -24684;  // a subfigure's copy found no more objects
constexpr int kSubfigureDepthLimit = 16;          // definitions nested deeper are a fault
constexpr long double kUnitsPerInch = 72.0L;
constexpr int16_t kSetAside = -9755;      // a note string's text the host set aside: no error
constexpr size_t kWorkRecordSize = 14;    // HostCall742's record, the colour triple at 8-13
constexpr size_t kArrowRecordSize = 32;   // a 30-byte head and the word naming its end
constexpr int kNoteStringParameters = 12;

#define TRY(x)                        \
  do {                                \
    int16_t err_ = (x);               \
    if (err_ != kOk) return err_;     \
  } while (0)

struct Entry {
  int32_t entityType = 0, parameterPointer = 0, structure = 0, lineFontPattern = 0, level = 0, view = 0,
          transformationMatrix = 0, labelDisplay = 0, blankStatus = 0, subordinateSwitch = 0, entityUseFlag = 0,
          hierarchy = 0, sequenceNumber = 0, lineWeight = 0, colorNumber = 0, parameterLineCount = 0,
          formNumber = 0, reserved1 = 0, reserved2 = 0, entityLabel = 0, entitySubscript = 0;
  int16_t object = -1;
};

using Matrix = std::array<long double, 12>;  // R11 R12 R13 T1 R21 R22 R23 T2 R31 R32 R33 T3

struct Point3 {
  long double x = 0, y = 0, z = 0;
};

// Where the reader stands: the chunk (its file offset and the bytes asked for) and the place in it.
struct ReadState {
  int64_t chunkStart = 0;
  int32_t want = 0, pos = 0, lines = 0, columns = 0;
};

// Where a text's first run of its own characters starts on its base line: the text is drawn once
// through a capture whose run slot notes the port's pen at that run and draws nothing.
struct RunProbe {
  PortRecord* port = nullptr;
  bool found = false;
  LongPt pen{};
};
RunProbe g_probe;

int16_t ProbeTextRun(int16_t, const uint8_t*, StyleParms*, WizPtrParms* state) {
  uint8_t flags = 0;
  if (state) std::memcpy(&flags, reinterpret_cast<const uint8_t*>(state) + kRunFlagsOffset, 1);
  if (flags & kRunDrawnForOther) return -1;
  if (!(flags & kRunOwnCharacters)) return 0;
  if (!g_probe.found && g_probe.port) {
    std::memcpy(&g_probe.pen, reinterpret_cast<const uint8_t*>(g_probe.port) + offsetof(PortRecord, penPosition),
                sizeof g_probe.pen);
    g_probe.found = true;
  }
  return -1;
}

bool FirstRunStart(int16_t object, LongPt* pen) {
  g_probe = RunProbe{};
  HostGetSetValue(HV_PORT, &g_probe.port, kValueGet);
  HostBeginTextCapture(0, 3, -1);
  if (HostProc* procs = HostGetDrawProcs()) {
    procs[DP_TEXT_RUN] = reinterpret_cast<HostProc>(&ProbeTextRun);
    HostRenderObject(object);
    HostRestoreDrawProcs();
  }
  HostEndTextCapture();
  *pen = g_probe.pen;
  return g_probe.found;
}

class Reader {
 public:
  explicit Reader(int16_t file, int32_t size) : file_(file), size_(size) {}
  ~Reader() { FreeBuffer(); }

  int16_t Run();

 private:
  // ---- the reading model ----
  int16_t AllocBuffer(int32_t bytes) {
    FreeBuffer();
    buffer_ = HostAllocHandle(bytes, kMoveable);
    if (!buffer_ || HostMemError()) {
      buffer_ = 0;
      return kNoMemory;
    }
    want_ = bytes;
    held_ = pos_ = 0;
    return kOk;
  }
  void FreeBuffer() {
    if (buffer_) HostFreeHandle(buffer_);
    buffer_ = 0;
    held_ = 0;
  }
  char* Bytes() const { return static_cast<char*>(HostLockHandle(buffer_)); }
  int16_t SetPos(int64_t offset) {
    if (offset < 0 || offset > INT32_MAX) return kFormatError;
    int16_t err = HostFileSetPos(file_, 1, static_cast<int32_t>(offset));
    if (err != 0) return err;
    filePos_ = offset;
    return kOk;
  }
  // The next `want_` bytes from the file position: 0, or 1 when the read failed.
  int16_t Refill() {
    pos_ = lines_ = columns_ = 0;
    int32_t count = want_;
    int16_t err = ReadFileChunked(file_, &count, Bytes());
    held_ = count;
    chunkStart_ = filePos_;
    filePos_ += count;
    bytes_ = Bytes();
    return err;
  }
  ReadState Save() const { return ReadState{chunkStart_, want_, pos_, lines_, columns_}; }
  int16_t Restore(const ReadState& s) {
    if (chunkStart_ != s.chunkStart || want_ != s.want) {
      TRY(SetPos(s.chunkStart));
      want_ = s.want;
      TRY(Refill());
    }
    pos_ = s.pos;
    lines_ = s.lines;
    columns_ = s.columns;
    return kOk;
  }
  // Puts the reader at the line that starts at `offset` in the file; within the chunk held no
  // byte is read again.
  int16_t GoTo(int64_t offset) {
    if (offset >= chunkStart_ && offset < chunkStart_ + held_ && (offset - chunkStart_) % stride_ == 0) {
      pos_ = static_cast<int32_t>(offset - chunkStart_);
      lines_ = pos_ / stride_;
      columns_ = 0;
      return kOk;
    }
    TRY(SetPos(offset));
    TRY(Refill());
    return held_ > 0 ? kOk : kFormatError;
  }
  bool AtLineStart() const { return pos_ % stride_ == 0; }
  int32_t LineStart() const { return pos_ - pos_ % stride_; }
  int16_t NextLine() {
    columns_ = 0;
    ++lines_;
    pos_ = LineStart() + stride_;
    HostBusyTick();
    if (pos_ >= held_) {
      TRY(Refill());
      // Past the last line nothing follows: a count or a skip that runs on there is a fault.
      if (held_ == 0) return kFormatError;
    }
    return kOk;
  }
  int16_t NextChar() {
    ++pos_;
    if (pos_ >= held_) {
      TRY(Refill());
      if (held_ == 0) return kFormatError;
      return kOk;
    }
    if (++columns_ >= dataColumns_) return NextLine();
    return kOk;
  }
  int Current() const { return pos_ < held_ ? static_cast<unsigned char>(bytes_[pos_]) : -1; }
  char SectionLetter() const {
    int32_t at = LineStart() + 72;
    return at < held_ ? bytes_[at] : 0;
  }
  // Columns [from, from + width) of the current line (1-based), blanks where the line ends.
  std::string Columns(int from, int width) const {
    std::string s(static_cast<size_t>(width), ' ');
    int32_t start = LineStart() + from - 1;
    for (int i = 0; i < width; ++i) {
      if (start + i < held_ && (start + i - LineStart()) < 80) s[static_cast<size_t>(i)] = bytes_[start + i];
    }
    return s;
  }
  bool IsDelimiter(int c) const { return c == paramDelimiter_ || c == recordDelimiter_; }

  // ---- tokens and numbers ----
  int16_t ReadToken(std::string* out) {
    out->clear();
    for (int c = Current(); !IsDelimiter(c); c = Current()) {
      if (c < 0 || out->size() >= 255) return kFormatError;
      out->push_back(static_cast<char>(c));
      TRY(NextChar());
    }
    lastDelimiter_ = static_cast<char>(Current());
    return NextChar();
  }
  static int32_t TextToInteger(const std::string& text) {
    size_t i = text.find_first_not_of(' ');
    uint8_t counted[256] = {};
    if (i != std::string::npos) {
      size_t n = std::min<size_t>(text.size() - i, 255);
      counted[0] = static_cast<uint8_t>(n);
      std::memcpy(counted + 1, text.data() + i, n);
    }
    int32_t value = 0;
    HostStringToValue13(counted, &value);
    return value;
  }
  int16_t ReadInteger(int32_t* out) {
    std::string t;
    TRY(ReadToken(&t));
    *out = TextToInteger(t);
    return kOk;
  }
  int16_t ReadReal(long double* out) {
    std::string t;
    TRY(ReadToken(&t));
    size_t i = t.find_first_not_of(' ');
    uint8_t counted[256] = {};
    if (i != std::string::npos) {
      counted[0] = static_cast<uint8_t>(t.size() - i);
      std::memcpy(counted + 1, t.data() + i, t.size() - i);
    }
    long double v = 0;
    HostCall677(counted, &v);
    *out = v;
    return kOk;
  }
  int16_t ReadReals(long double* out, int n) {
    for (int i = 0; i < n; ++i) TRY(ReadReal(&out[i]));
    return kOk;
  }
  // A Hollerith string: its count, 'H', the characters as they stand (the first 255 kept, the
  // rest stepped over), then the delimiter after it. A count that is no number is a fault.
  int16_t ReadHollerith(std::string* out) {
    out->clear();
    if (IsDelimiter(Current())) {
      lastDelimiter_ = static_cast<char>(Current());
      return NextChar();
    }
    std::string count;
    for (int c = Current(); c != 'H'; c = Current()) {
      if (c < 0 || IsDelimiter(c) || count.size() >= 255) return kFormatError;
      count.push_back(static_cast<char>(c));
      TRY(NextChar());
    }
    size_t first = count.find_first_not_of(' ');
    if (first == std::string::npos || count.find_first_not_of("0123456789", first) != std::string::npos ||
        count.size() - first > 9)
      return kFormatError;
    int32_t n = TextToInteger(count);
    TRY(NextChar());
    int32_t blankEnds = 0;  // line ends crossed at a blank last data column
    for (int32_t i = 0; i < n; ++i) {
      if (Current() < 0) return kFormatError;
      if (columns_ == dataColumns_ - 1 && Current() == ' ') ++blankEnds;
      if (out->size() < 255) out->push_back(static_cast<char>(Current()));
      TRY(NextChar());
    }
    // A writer that breaks text one column early (this system's does, at column 71) leaves a
    // blank at the line's end that is no part of the string: the string then ends that many
    // characters later, at its delimiter.
    for (; blankEnds > 0 && !IsDelimiter(Current()); --blankEnds) {
      if (Current() < 0) return kFormatError;
      if (out->size() < 255) out->push_back(static_cast<char>(Current()));
      TRY(NextChar());
    }
    lastDelimiter_ = static_cast<char>(Current());
    return NextChar();
  }
  // Steps over one parameter of any kind (a Hollerith's delimiters are its text).
  int16_t SkipParameter() {
    int32_t count = 0, length = 0;
    bool digitsOnly = true, anyDigit = false;
    for (int c = Current(); !IsDelimiter(c); c = Current()) {
      if (c < 0 || ++length > 255) return kFormatError;
      if (c == 'H' && digitsOnly && anyDigit) {
        // A Hollerith count: the characters after the 'H' are text.
        TRY(NextChar());
        for (int32_t i = 0; i < count; ++i) {
          if (Current() < 0) return kFormatError;
          TRY(NextChar());
        }
        digitsOnly = false;
        continue;
      }
      if (c >= '0' && c <= '9') {
        anyDigit = true;
        if (count > 99999999) return kFormatError;
        count = count * 10 + (c - '0');
      } else if (c != ' ') {
        digitsOnly = false;
      }
      TRY(NextChar());
    }
    lastDelimiter_ = static_cast<char>(Current());
    return NextChar();
  }
  // A delimiter parameter: the default when it is left empty, else a Hollerith string of one
  // character; the parameter delimiter (or, for parameter 1, that character) follows it.
  int16_t ReadDelimiter(char standard, char* out) {
    const char known = paramDelimiter_;
    if (Current() == (standard == ',' ? ',' : known)) {
      *out = standard;
      lastDelimiter_ = known;
      return NextChar();
    }
    std::string count;
    for (int c = Current(); c != 'H'; c = Current()) {
      if (c < 0 || count.size() > 8) return kFormatError;
      count.push_back(static_cast<char>(c));
      TRY(NextChar());
    }
    if (count.find_first_not_of(" 0123456789") != std::string::npos || TextToInteger(count) != 1) return kFormatError;
    TRY(NextChar());
    if (Current() < 0) return kFormatError;
    *out = static_cast<char>(Current());
    TRY(NextChar());
    // What follows must end the parameter.
    const char next = static_cast<char>(Current());
    if (next != (standard == ',' ? *out : known)) return kFormatError;
    lastDelimiter_ = next;
    return NextChar();
  }
  int32_t LineDirectoryPointer() const { return TextToInteger(Columns(66, 7)); }
  int32_t LineSequence() const { return TextToInteger(Columns(74, 7)); }

  // ---- entries ----
  int32_t IndexOf(int32_t pointer) const {
    if (pointer <= 0 || pointer % 2 == 0) return -1;
    int64_t i = (static_cast<int64_t>(pointer) - 1) / 2;
    return i < static_cast<int64_t>(directory_.size()) ? static_cast<int32_t>(i) : -1;
  }
  Entry* EntryAt(int32_t pointer) {
    int32_t i = IndexOf(pointer);
    return i < 0 ? nullptr : &directory_[static_cast<size_t>(i)];
  }
  int16_t SkipToNextEntity() {
    int32_t here = LineDirectoryPointer();
    do {
      TRY(NextLine());
    } while (LineDirectoryPointer() == here && SectionLetter() == 'P');
    return kOk;
  }
  int16_t SkipEntityLines(const Entry& e) {
    while (SectionLetter() == 'P' && LineDirectoryPointer() == e.sequenceNumber) TRY(NextLine());
    return kOk;
  }
  int16_t FinishEntity(const Entry& e) { return AtLineStart() ? kOk : SkipEntityLines(e); }
  int16_t SkipEntity(const Entry& e) {
    for (int32_t i = 0; i < e.parameterLineCount; ++i) TRY(NextLine());
    return kOk;
  }
  int64_t FirstLineOf(const Entry& e) const {
    return pStart_ + (static_cast<int64_t>(e.parameterPointer) - 1) * stride_;
  }
  // A count the entity's P lines cannot hold (each value takes at least two characters, its
  // digit and its delimiter) is a fault: it would size a block from nothing.
  bool Holds(const Entry& e, int64_t values) const {
    return values >= 0 && e.parameterLineCount > 0 &&
           static_cast<int64_t>(e.parameterLineCount) * stride_ <= size_ &&
           values * 2 <= static_cast<int64_t>(e.parameterLineCount) * 64;
  }

  // ---- passes ----
  int16_t Begin();
  int16_t ProbeLineStride();
  int16_t CheckSections();
  int16_t SkipStartSection();
  int16_t ReadGlobalSection();
  int16_t ReadDirectorySection();
  int16_t PrereadMatrices();
  int16_t MeasureExtents();
  int16_t ConvertEntities();
  void End(bool failed);

  // ---- converters ----
  int16_t Convert(int32_t type, Entry* e);
  int16_t MatrixOf(const Entry& e, const Matrix** m) const;
  static Point3 Transform(const Matrix* m, Point3 p) {
    if (!m) return p;
    const Matrix& r = *m;
    return Point3{r[0] * p.x + r[1] * p.y + r[2] * p.z + r[3], r[4] * p.x + r[5] * p.y + r[6] * p.z + r[7],
                  r[8] * p.x + r[9] * p.y + r[10] * p.z + r[11]};
  }
  static bool Mirrors(const Matrix* m) {
    if (!m) return false;
    const Matrix& r = *m;
    return (r[1] != 0 && r[4] != 0 && (r[1] > 0) == (r[4] > 0)) || (r[0] != 0 && r[5] != 0 && (r[0] > 0) != (r[5] > 0));
  }
  LongPt Map(long double x, long double y) const {
    LongPt p;
    p.h = HostRealToFixed(x * scale_ - ox_);
    p.v = HostRealToFixed(static_cast<long double>(modelHeight_) * units_ - (y * scale_ + oy_));
    return p;
  }
  Fixed Length(long double l) const { return HostRealToFixed(std::fabs(l * scale_)); }
  int16_t NewObject(int16_t kind, int16_t* object) {
    *object = HostNewObject();
    if (*object <= 0) return kNoMemory;
    if (HostSetObjectKind(kind, *object) != 0) {
      HostDisposeObject(*object);
      return kNoMemory;
    }
    created_.push_back(*object);
    return kOk;
  }
  void DisposeSince(size_t mark) {
    while (created_.size() > mark) {
      HostDisposeObject(created_.back());
      created_.pop_back();
    }
  }
  void ApplyAttributes(int16_t object, const Entry& e);
  int16_t MakeLine(const LongPt& a, const LongPt& b, int16_t* object);
  int16_t MakePolygon(const std::vector<LongPt>& points, Entry* e);
  int16_t MakeArc(const LongPt& centre, const LongPt& start, const LongPt& end, Fixed hw, Fixed hh, Entry* e);
  int16_t ReadLine(Entry* e);
  int16_t ReadCircularArc(Entry* e);
  int16_t ReadConicArc(Entry* e);
  int16_t ReadCopiousData(Entry* e);
  int16_t ReadLinearPath(Entry* e);
  int16_t ReadPointPairs(Entry* e, bool witness);
  int16_t ReadParametricSpline(Entry* e);
  int16_t ReadRationalBSpline(Entry* e);
  int16_t ReadSubfigureDefinition(Entry* e);
  int16_t GroupMembers(const std::vector<int16_t>& members, int16_t last, Entry* e);
  int16_t ReadPointerList(const Entry& e, std::vector<int32_t>* pointers);
  int16_t ReadSubfigureInstance(Entry* e);
  void ScaleObject(int16_t object, Fixed sx, Fixed sy);
  int16_t ReadGeneralNote(Entry* e);
  int16_t ReadNoteString(Entry* e, int16_t* text);
  int16_t ReadCountedText(int32_t count, char* out);
  int16_t ReadLeader(Entry* e);
  int16_t ReadWitnessLine(Entry* e) { return ReadPointPairs(e, true); }
  int16_t ReadLinearDimension(Entry* e);
  int16_t FollowMember(int32_t pointer, int32_t type, const Entry& parent, bool takeLevel,
                       int16_t (Reader::*convert)(Entry*), int16_t* object);
  int16_t AddMemberToGroup(int16_t group, int16_t member);
  int16_t Join(int16_t group, int16_t member);
  void Discard(int16_t object);
  int subfigureDepth_ = 0;  // definitions being converted, innermost last
  int16_t ReadCompositeCurve(Entry* e);

  int16_t file_;
  int32_t size_;
  HostHandle buffer_ = 0;
  char* bytes_ = nullptr;
  int32_t want_ = 0, held_ = 0, pos_ = 0, lines_ = 0, columns_ = 0;
  int64_t filePos_ = 0, chunkStart_ = 0;
  int32_t stride_ = 82;
  int dataColumns_ = 72;
  char paramDelimiter_ = ',', recordDelimiter_ = ';', lastDelimiter_ = 0;
  std::vector<Entry> directory_;
  std::vector<Matrix> matrices_;
  std::vector<int16_t> created_;
  int64_t pStart_ = 0;
  int16_t group_ = 0;
  bool firstPoint_ = true;
  long double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
  int32_t modelHeight_ = 1;
  long double units_ = 72, scale_ = 72, ox_ = 0, oy_ = 0;
  long double gradationWidth_ = 0.0625L;
  int32_t entityCounter_ = 0;
  // The arrowhead templates behind HV_157 (five 30-byte records), read when the import begins.
  std::array<uint8_t, 5 * 30> arrowTable_{};
  bool haveArrowTable_ = false;
  HostHandle editHandle_ = 0;  // the module's copy of the document's text-edit handle
};

int16_t Reader::ProbeLineStride() {
  TRY(AllocBuffer(82));
  TRY(SetPos(0));
  TRY(Refill());
  auto above = [&](int32_t i) { return i < held_ && static_cast<signed char>(bytes_[i]) >= 33; };
  stride_ = above(80) ? 80 : above(81) ? 81 : 82;
  FreeBuffer();
  return SetPos(0);
}

int16_t Reader::Begin() {
  firstPoint_ = true;
  TRY(ProbeLineStride());
  return AllocBuffer(stride_ * kChunkLines);
}

int16_t Reader::CheckSections() {
  const ReadState saved = Save();
  // The Terminate line from the end: the last 'T' of the file is its column 73. The tail is
  // read a line's worth at a time, not a byte at a time.
  int64_t t = -1;
  std::vector<char> tail(static_cast<size_t>(stride_));
  for (int64_t end = size_; end > 0 && t < 0;) {
    int64_t from = std::max<int64_t>(0, end - stride_);
    TRY(SetPos(from));
    int32_t count = static_cast<int32_t>(end - from);
    if (ReadFileChunked(file_, &count, tail.data()) != 0 || count != end - from) return 1;
    filePos_ += count;
    for (int64_t i = count - 1; i >= 0; --i) {
      if (tail[static_cast<size_t>(i)] == 'T') {
        t = from + i;
        break;
      }
    }
    end = from;
  }
  if (t < 72) return kFormatError;
  char counts[32];
  TRY(SetPos(t - 72));
  int32_t count = 32;
  if (ReadFileChunked(file_, &count, counts) != 0 || count != 32) return 1;
  filePos_ += count;
  int32_t expected[4];
  for (int k = 0; k < 4; ++k) expected[k] = TextToInteger(std::string(counts + 1 + 8 * k, 7));
  chunkStart_ = -1;  // the chunk held is gone: Restore reads it again
  TRY(Restore(saved));
  static const char kLetters[4] = {'S', 'G', 'D', 'P'};
  for (int k = 0; k < 4; ++k) {
    if (expected[k] < 0) return kFormatError;
    for (int32_t i = 0; i < expected[k]; ++i) {
      if (SectionLetter() != kLetters[k]) return kFormatError;
      TRY(NextLine());
    }
  }
  return Restore(saved);
}

int16_t Reader::SkipStartSection() {
  if (SectionLetter() != 'S') return kFormatError;
  while (SectionLetter() == 'S') TRY(NextLine());
  return kOk;
}

int16_t Reader::ReadGlobalSection() {
  if (SectionLetter() != 'G') return kFormatError;
  dataColumns_ = 72;
  std::string text;
  // Parameters 1 and 2, the delimiters: left empty, the default; else "1H" and the character.
  paramDelimiter_ = ',';
  recordDelimiter_ = ';';
  TRY(ReadDelimiter(',', &paramDelimiter_));
  recordDelimiter_ = paramDelimiter_;
  TRY(ReadDelimiter(';', &recordDelimiter_));
  for (int i = 3; i <= 6; ++i) TRY(ReadHollerith(&text));
  int32_t n = 0;
  for (int i = 7; i <= 11; ++i) TRY(ReadInteger(&n));
  TRY(ReadHollerith(&text));
  long double r = 0;
  TRY(ReadReal(&r));  // model space scale: not used, the import keeps 72 units an inch
  TRY(ReadInteger(&n));
  TRY(ReadHollerith(&text));
  long double gradations = 0, widest = 0;
  TRY(ReadReal(&gradations));
  TRY(ReadReal(&widest));
  long double g = gradations != 0 && widest != 0 ? widest / gradations : 0;
  if (g == 0) g = 32767.0L;
  gradationWidth_ = g;
  TRY(ReadHollerith(&text));
  TRY(ReadReal(&r));
  if (lastDelimiter_ != recordDelimiter_) TRY(ReadReal(&r));
  // Parameters 21 to 24, and any that later writers add, while the list goes on.
  for (int i = 21; lastDelimiter_ != recordDelimiter_; ++i) TRY(SkipParameter());
  return AtLineStart() ? kOk : NextLine();
}

int16_t Reader::ReadDirectorySection() {
  if (SectionLetter() != 'D') return kFormatError;
  dataColumns_ = 72;
  while (SectionLetter() == 'D') {
    Entry e;
    if (LineStart() + 80 > held_) return kFormatError;
    int32_t* first[8] = {&e.entityType, &e.parameterPointer, &e.structure, &e.lineFontPattern,
                         &e.level, &e.view, &e.transformationMatrix, &e.labelDisplay};
    for (int k = 0; k < 8; ++k) *first[k] = TextToInteger(Columns(1 + 8 * k, 8));
    int32_t* status[4] = {&e.blankStatus, &e.subordinateSwitch, &e.entityUseFlag, &e.hierarchy};
    for (int k = 0; k < 4; ++k) *status[k] = TextToInteger(Columns(65 + 2 * k, 2));
    e.sequenceNumber = LineSequence();
    // An entry's directory pointer is its place in the section: the table is indexed by it.
    if (e.sequenceNumber != static_cast<int64_t>(directory_.size()) * 2 + 1) return kFormatError;
    TRY(NextLine());
    if (LineStart() + 80 > held_) return kFormatError;
    if (TextToInteger(Columns(1, 8)) != e.entityType) return ReportIgesError(kFormatError, 277);
    int32_t* second[7] = {&e.lineWeight, &e.colorNumber, &e.parameterLineCount, &e.formNumber,
                          &e.reserved1, &e.reserved2, &e.entityLabel};
    for (int k = 0; k < 7; ++k) *second[k] = TextToInteger(Columns(9 + 8 * k, 8));
    e.entitySubscript = TextToInteger(Columns(65, 8));
    if (static_cast<int64_t>(LineSequence()) - 1 != e.sequenceNumber) return ReportIgesError(kFormatError, 335);
    directory_.push_back(e);
    TRY(NextLine());
  }
  return kOk;
}

int16_t Reader::PrereadMatrices() {
  const ReadState saved = Save();
  if (SectionLetter() != 'P') return kFormatError;
  dataColumns_ = 64;
  pStart_ = chunkStart_ + pos_;
  while (SectionLetter() == 'P') {
    const int32_t pointer = LineDirectoryPointer(), sequence = LineSequence();
    int32_t type = 0;
    TRY(ReadInteger(&type));
    Entry* e = EntryAt(pointer);
    if (!e || e->entityType != type || e->parameterPointer != sequence) return kFormatError;
    if (type == 124) {
      Matrix m;
      TRY(ReadReals(m.data(), 12));
      matrices_.push_back(m);
      e->object = static_cast<int16_t>(std::min<size_t>(matrices_.size() - 1, INT16_MAX));
      TRY(FinishEntity(*e));
    } else {
      // The rest of the entry's lines: its count of lines, or up to the next entry's first.
      TRY(SkipEntityLines(*e));
    }
  }
  return Restore(saved);
}

int16_t Reader::MeasureExtents() {
  minX_ = maxX_ = minY_ = maxY_ = 0;
  for (const Entry& e : directory_) {
    if (e.blankStatus != 0 || e.entityType != 110) continue;
    TRY(GoTo(FirstLineOf(e)));
    long double v[7];
    TRY(ReadReals(v, 7));  // the type, x1 y1 z1, x2 y2 z2
    for (int k = 0; k < 2; ++k) {
      long double x = v[1 + 3 * k], y = v[2 + 3 * k];
      if (firstPoint_) {
        minX_ = maxX_ = x;
        minY_ = maxY_ = y;
        firstPoint_ = false;
      }
      minX_ = std::min(minX_, x);
      maxX_ = std::max(maxX_, x);
      minY_ = std::min(minY_, y);
      maxY_ = std::max(maxY_, y);
    }
  }
  if (minX_ == 0) minX_ = -1;
  if (minY_ == 0) minY_ = -1;
  if (maxX_ == 0) maxX_ = 1;
  if (maxY_ == 0) maxY_ = 1;
  // The page: four 16-bit words.
  int16_t page[4] = {};
  HostGetSetValue(HV_271, page, kValueGet);
  const int32_t e1 = page[2] - page[0], e2 = page[3] - page[1];
  const long double w = maxX_ - minX_, h = maxY_ - minY_;
  const int32_t width = std::max<int64_t>(1, static_cast<int64_t>(std::fabs(std::trunc(std::min(w, 1e9L))))) ;
  const int32_t height = std::max<int64_t>(1, static_cast<int64_t>(std::fabs(std::trunc(std::min(h, 1e9L)))));
  modelHeight_ = height;
  // A host that names no page (both sizes 0) places the model at its real size, 72 units an inch.
  int32_t placement = e1 <= 0 && e2 <= 0 ? 72 : std::min<int32_t>(72, std::max(e1 / width, e2 / height));
  const long double d = std::max(w, h);
  if (placement > 0) {
    const int32_t q = 32767 / placement;
    int64_t divisor = static_cast<int64_t>(std::min(d / q + 1, 1e9L));
    if (divisor > 1 && divisor % 2 == 1) ++divisor;
    const int32_t s = static_cast<int32_t>(placement / divisor);
    units_ = placement;
    if (s > 0) {
      scale_ = s;
    } else {
      // The whole-number quotient would put everything at the origin: the largest scale
      // that keeps the model within the document's range.
      scale_ = 32000.0L / d;
    }
  } else {
    // A model larger than the page both ways: a fractional scale that fits it onto the page.
    const long double fit = std::min(e1 > 0 ? e1 / w : 1.0L, e2 > 0 ? e2 / h : 1.0L);
    scale_ = std::min(fit, 32000.0L / d);
    units_ = scale_;
  }
  ox_ = units_ * minX_;
  oy_ = units_ * -minY_;
  return kOk;
}

int16_t Reader::MatrixOf(const Entry& e, const Matrix** m) const {
  *m = nullptr;
  if (e.transformationMatrix == 0) return kOk;
  int32_t i = IndexOf(e.transformationMatrix);
  if (i < 0) return kFormatError;
  const Entry& me = directory_[static_cast<size_t>(i)];
  if (me.entityType != 124 || me.object < 0 || static_cast<size_t>(me.object) >= matrices_.size()) return kFormatError;
  *m = &matrices_[static_cast<size_t>(me.object)];
  return kOk;
}

void Reader::ApplyAttributes(int16_t object, const Entry& e) {
  if (e.lineFontPattern >= 2 && e.lineFontPattern <= 5) HostSetObjectDash(object, &StandardDashes()[e.lineFontPattern - 2]);
  Fixed pen = 0x2000;
  if (e.lineWeight != 0) {
    // In extended precision: a gradation is a few 16.16 units, and products of them come out
    // 12-17 % off (the writer computes weights the same way).
    const int16_t low = static_cast<int16_t>(e.lineWeight);
    pen = low <= 0 ? 0 : HostRealToFixed(low * gradationWidth_ * kUnitsPerInch);
  }
  ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return;
  // Rounded to 1/256; a fraction that rounds to a whole carries.
  const int32_t q = static_cast<int32_t>((static_cast<int64_t>(pen) + 128) >> 8);
  const bool wide = (q >> 8) > 127;
  h->penWidth = h->penHeight = static_cast<int8_t>(wide ? 127 : q >> 8);
  h->penWidthFraction = h->penHeightFraction = static_cast<uint8_t>(wide ? 255 : q & 0xFF);
  uint16_t rgb[3];
  ColorNumberToRgb(e.colorNumber, rgb);
  std::memcpy(h->foreColor, rgb, sizeof rgb);
  h->fillPattern = 0;
}

int16_t Reader::MakeLine(const LongPt& a, const LongPt& b, int16_t* object) {
  TRY(NewObject(OBJ_LINE, object));
  LongPt ends[2] = {a, b};
  LongRect r{std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h)};
  HostSetObjectBounds(&r, *object);
  if (HostSetObjectData(*object, ends, sizeof ends) < 0) return kNoMemory;
  return kOk;
}

int16_t Reader::ReadLine(Entry* e) {
  const Matrix* m = nullptr;
  TRY(MatrixOf(*e, &m));
  long double v[6];
  TRY(ReadReals(v, 6));
  Point3 a = Transform(m, {v[0], v[1], v[2]}), b = Transform(m, {v[3], v[4], v[5]});
  TRY(FinishEntity(*e));
  int16_t line = 0;
  TRY(MakeLine(Map(a.x, a.y), Map(b.x, b.y), &line));
  ApplyAttributes(line, *e);
  e->object = line;
  return kOk;
}

// A point list as objects keep it: the list's head (its count at +4), then the points.
std::vector<uint8_t> PointListBlock(const std::vector<LongPt>& points) {
  std::vector<uint8_t> block(sizeof(PointList) + points.size() * sizeof(LongPt));
  PointList head{};
  head.count = static_cast<int32_t>(points.size());
  std::memcpy(block.data(), &head, sizeof head);
  if (!points.empty()) std::memcpy(block.data() + sizeof head, points.data(), points.size() * sizeof(LongPt));
  return block;
}

// Whole degrees: the whole part, one more from a half up.
int RoundAngle(Fixed a) { return static_cast<int>((static_cast<int64_t>(a) + 0x8000) >> 16) % 360; }

int16_t Reader::MakeArc(const LongPt& centre, const LongPt& start, const LongPt& end, Fixed hw, Fixed hh, Entry* e) {
  const int a1 = RoundAngle(DirectionAngle(start, centre)), a2 = RoundAngle(DirectionAngle(end, centre));
  const int sweep = a1 >= a2 ? -(a1 - a2) : -(a1 - a2 + 360);
  LongRect oval{SaturateFixed(int64_t(centre.v) - hh), SaturateFixed(int64_t(centre.h) - hw),
                SaturateFixed(int64_t(centre.v) + hh), SaturateFixed(int64_t(centre.h) + hw)};
  int16_t object = 0;
  if (a1 == a2) {
    TRY(NewObject(OBJ_OVAL, &object));
    HostSetObjectBounds(&oval, object);
    if (HostSetObjectData(object, &oval, sizeof oval) < 0) return kNoMemory;
  } else {
    TRY(NewObject(kArcKind, &object));
    LongRect cut = TrimArcBounds(a1, sweep, oval);
    HostSetObjectBounds(&cut, object);
    if (HostSetObjectData(object, &cut, sizeof cut) < 0) return kNoMemory;
    ObjectHeader* h = HostGetObjectHeader(object);
    if (h) {
      h->param1 = static_cast<int16_t>(a1);
      h->param2 = static_cast<int16_t>(sweep);
    }
  }
  ApplyAttributes(object, *e);
  e->object = object;
  return kOk;
}

int16_t Reader::ReadCircularArc(Entry* e) {
  const Matrix* m = nullptr;
  TRY(MatrixOf(*e, &m));
  long double v[7];
  TRY(ReadReals(v, 7));
  Point3 c = Transform(m, {v[1], v[2], v[0]}), s = Transform(m, {v[3], v[4], v[0]}), t = Transform(m, {v[5], v[6], v[0]});
  if (Mirrors(m)) std::swap(s, t);
  TRY(FinishEntity(*e));
  const LongPt centre = Map(c.x, c.y), start = Map(s.x, s.y), end = Map(t.x, t.y);
  const Fixed r = HostLongPtDistance(&start, &centre);
  return MakeArc(centre, start, end, r, r, e);
}

int16_t Reader::ReadConicArc(Entry* e) {
  if (e->formNumber != 1) return SkipEntityLines(*e);
  const Matrix* m = nullptr;
  TRY(MatrixOf(*e, &m));
  long double v[11];
  TRY(ReadReals(v, 11));
  TRY(FinishEntity(*e));
  long double a = v[0], c = v[2], d = v[3], ee = v[4], f = v[5];
  // An ellipse: A and C of one sign (both negative is the same conic negated); no object else.
  if (a == 0 || c == 0 || (a > 0) != (c > 0)) return kOk;
  if (a < 0) {
    a = -a, c = -c, d = -d, ee = -ee, f = -f;
  }
  const long double x0 = -d / (2 * a), y0 = -ee / (2 * c);
  // The half-axes from the conic itself, so that a conic multiplied through by any factor is the
  // same ellipse; where F leaves no ellipse, the square roots of C and A.
  const long double k = a * x0 * x0 + c * y0 * y0 - f;
  long double horizontal = k > 0 ? std::sqrt(k / a) : std::sqrt(c);
  long double vertical = k > 0 ? std::sqrt(k / c) : std::sqrt(a);
  Point3 centre = Transform(m, {x0, y0, v[6]}), s = Transform(m, {v[7], v[8], v[6]}), t = Transform(m, {v[9], v[10], v[6]});
  bool swapAxes = false;
  if (Mirrors(m)) {
    swapAxes = true;
    std::swap(s, t);
  }
  if (m && ((*m)[1] < 0 || (*m)[4] < 0)) swapAxes = true;
  if (swapAxes) std::swap(horizontal, vertical);
  return MakeArc(Map(centre.x, centre.y), Map(s.x, s.y), Map(t.x, t.y), Length(horizontal), Length(vertical), e);
}

int16_t Reader::MakePolygon(const std::vector<LongPt>& points, Entry* e) {
  int16_t object = 0;
  TRY(NewObject(OBJ_POLYGON, &object));
  const std::vector<uint8_t> block = PointListBlock(points);
  LongRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const LongPt& p : points) {
    r.top = std::min(r.top, p.v), r.left = std::min(r.left, p.h);
    r.bottom = std::max(r.bottom, p.v), r.right = std::max(r.right, p.h);
  }
  if (points.empty()) r = LongRect{};
  HostSetObjectBounds(&r, object);
  if (HostSetObjectData(object, block.data(), static_cast<int32_t>(block.size())) < 0) return kNoMemory;
  HostFinishNewObject(object);
  ApplyAttributes(object, *e);
  e->object = object;
  return kOk;
}

int16_t Reader::ReadLinearPath(Entry* e) {
  const Matrix* m = nullptr;
  int32_t flag = 0, n = 0;
  TRY(ReadInteger(&flag));
  TRY(ReadInteger(&n));
  const bool triples = e->formNumber == 12;
  if (!Holds(*e, static_cast<int64_t>(n) * (triples ? 3 : 2))) return kFormatError;
  TRY(MatrixOf(*e, &m));
  long double zt = 0;
  if (!triples) TRY(ReadReal(&zt));
  std::vector<LongPt> points;
  points.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    long double v[3] = {0, 0, zt};
    TRY(ReadReals(v, triples ? 3 : 2));
    Point3 p = Transform(m, {v[0], v[1], v[2]});
    points.push_back(Map(p.x, p.y));
  }
  TRY(FinishEntity(*e));
  return MakePolygon(points, e);
}

int16_t Reader::ReadPointPairs(Entry* e, bool witness) {
  int32_t flag = 0, n = 0;
  TRY(ReadInteger(&flag));
  TRY(ReadInteger(&n));
  if (flag != 1 || (witness ? (n % 2 == 0 || n < 3) : n % 2 != 0) || !Holds(*e, 2 * static_cast<int64_t>(n)))
    return kFormatError;
  const Matrix* m = nullptr;
  TRY(MatrixOf(*e, &m));
  int16_t group = 0;
  TRY(NewObject(kGroupKind, &group));
  long double zt = 0;
  TRY(ReadReal(&zt));
  auto next = [&](LongPt* p) -> int16_t {
    long double v[2];
    TRY(ReadReals(v, 2));
    Point3 q = Transform(m, {v[0], v[1], zt});
    *p = Map(q.x, q.y);
    return kOk;
  };
  LongPt previous{};
  if (witness) TRY(next(&previous));
  for (int32_t i = witness ? 1 : 0, segment = 1; i < n; ++segment) {
    LongPt a = previous, b{};
    if (!witness) {
      TRY(next(&a));
      ++i;
    }
    TRY(next(&b));
    ++i;
    int16_t line = 0;
    TRY(MakeLine(a, b, &line));
    if (witness && segment % 2 == 1) {
      if (ObjectHeader* h = HostGetObjectHeader(line)) {
        const uint16_t white[3] = {65535, 65535, 65535};
        std::memcpy(h->foreColor, white, sizeof white);
      }
    } else {
      ApplyAttributes(line, *e);
    }
    TRY(Join(group, line));
    previous = b;
  }
  TRY(FinishEntity(*e));
  ApplyAttributes(group, *e);
  e->object = group;
  return kOk;
}

int16_t Reader::ReadCopiousData(Entry* e) {
  const int32_t form = e->formNumber;
  if (form == 11 || form == 12 || form == 63) return ReadLinearPath(e);
  if (form == 20 || form == 21 || (form >= 31 && form <= 38)) return ReadPointPairs(e, false);
  if (form == 40) return ReadPointPairs(e, true);
  return SkipEntityLines(*e);
}

int16_t Reader::ReadParametricSpline(Entry* e) {
  int32_t ctype = 0, continuity = 0, ndim = 0, n = 0;
  TRY(ReadInteger(&ctype));
  TRY(ReadInteger(&continuity));
  TRY(ReadInteger(&ndim));
  TRY(ReadInteger(&n));
  if (ctype < 1 || ctype > 6) return SkipEntityLines(*e);
  if (n < 0 || !Holds(*e, 13 * static_cast<int64_t>(n) + 13)) return kFormatError;
  const Matrix* m = nullptr;
  TRY(MatrixOf(*e, &m));
  std::vector<long double> breakpoints(static_cast<size_t>(n) + 1);
  TRY(ReadReals(breakpoints.data(), n + 1));
  std::vector<LongPt> points;
  if (ctype >= 3) {
    // Each segment over a parameter interval of 1: its Bezier points from the coefficients.
    points.reserve(4 * static_cast<size_t>(n));
    for (int32_t s = 0; s < n; ++s) {
      long double bez[3][4];
      for (int axis = 0; axis < 3; ++axis) {
        long double c[4];
        TRY(ReadReals(c, 4));
        bez[axis][0] = c[0];
        bez[axis][1] = c[0] + c[1] / 3;
        bez[axis][2] = c[0] + 2 * c[1] / 3 + c[2] / 3;
        bez[axis][3] = c[0] + c[1] + c[2] + c[3];
      }
      for (int k = 0; k < 4; ++k) {
        Point3 p = Transform(m, {bez[0][k], bez[1][k], 0});
        points.push_back(Map(p.x, p.y));
      }
    }
    TRY(FinishEntity(*e));
    if (n == 0) return kOk;  // no segment, no curve
    int16_t object = 0;
    TRY(NewObject(kCurveKind, &object));
    const std::vector<uint8_t> block = PointListBlock(points);
    if (HostSetObjectData(object, block.data(), static_cast<int32_t>(block.size())) < 0) return kNoMemory;
    HostUpdateCurveBounds(object);
    ApplyAttributes(object, *e);
    e->object = object;
    return kOk;
  }
  // Linear and quadratic: the polygon through the breakpoints, each segment (and the terminal
  // values) taken at its own start.
  for (int32_t k = 0; k <= n; ++k) {
    long double at[3];
    for (int axis = 0; axis < 3; ++axis) {
      long double c[4];
      TRY(ReadReals(c, 4));
      at[axis] = c[0];
    }
    Point3 p = Transform(m, {at[0], at[1], at[2]});
    points.push_back(Map(p.x, p.y));
  }
  TRY(FinishEntity(*e));
  return MakePolygon(points, e);
}

// The cubic B-spline basis function that starts at knot j, at t in span k (Cox-de Boor).
long double Basis(const std::vector<long double>& knots, int32_t j, int32_t k, long double t) {
  long double n[4];
  for (int i = 0; i < 4; ++i) n[i] = (j + i == k) ? 1 : 0;
  for (int p = 1; p <= 3; ++p) {
    for (int i = 0; i + p < 4; ++i) {
      const size_t a = static_cast<size_t>(j + i);
      const long double d1 = knots[a + static_cast<size_t>(p)] - knots[a];
      const long double d2 = knots[a + static_cast<size_t>(p) + 1] - knots[a + 1];
      n[i] = (d1 != 0 ? (t - knots[a]) / d1 * n[i] : 0) + (d2 != 0 ? (knots[a + static_cast<size_t>(p) + 1] - t) / d2 * n[i + 1] : 0);
    }
  }
  return n[0];
}

int16_t Reader::ReadRationalBSpline(Entry* e) {
  if (e->formNumber != 0) return SkipEntityLines(*e);
  const Matrix* m = nullptr;
  TRY(MatrixOf(*e, &m));
  int32_t k = 0, degree = 0;
  TRY(ReadInteger(&k));
  TRY(ReadInteger(&degree));
  // Only cubics with at least four control points.
  if (degree != 3 || k < 3) return SkipEntityLines(*e);
  const int64_t values = 4 + (int64_t(k) + 5) + (int64_t(k) + 1) * 4 + 2;
  if (!Holds(*e, values)) return kFormatError;
  int32_t props[4];
  for (int32_t& p : props) TRY(ReadInteger(&p));
  std::vector<long double> knots(static_cast<size_t>(k) + 5), weights(static_cast<size_t>(k) + 1);
  std::vector<Point3> control(static_cast<size_t>(k) + 1);
  TRY(ReadReals(knots.data(), k + 5));
  TRY(ReadReals(weights.data(), k + 1));
  for (Point3& p : control) {
    long double v[3];
    TRY(ReadReals(v, 3));
    p = Transform(m, {v[0], v[1], v[2]});
  }
  long double v0 = 0, v1 = 0;
  TRY(ReadReal(&v0));
  TRY(ReadReal(&v1));
  std::vector<LongPt> points;
  auto sample = [&](long double t, int32_t span) {
    long double x = 0, y = 0, w = 0;
    for (int32_t j = span - 3; j <= span; ++j) {
      const long double b = weights[static_cast<size_t>(j)] * Basis(knots, j, span, t);
      x += b * control[static_cast<size_t>(j)].x;
      y += b * control[static_cast<size_t>(j)].y;
      w += b;
    }
    if (w != 0) x /= w, y /= w;
    points.push_back(Map(x, y));
  };
  sample(v0, 3);
  for (int32_t i = 4; i <= k; ++i) sample(knots[static_cast<size_t>(i)], i);
  sample(v1, k);
  TRY(SkipEntityLines(*e));
  return MakePolygon(points, e);
}

// The converted members of a composite or a definition: a group of two or more, else the one
// member alone; under a hierarchy of 0 the entity's attributes go to the member alone, or to the
// last converted one.
int16_t Reader::GroupMembers(const std::vector<int16_t>& members, int16_t last, Entry* e) {
  int16_t group = 0;
  int16_t result = members.size() == 1 ? members[0] : -1;
  if (members.size() >= 2) {
    TRY(NewObject(kGroupKind, &group));
    for (int16_t m : members) TRY(Join(group, m));
    result = group;
  }
  if (e->hierarchy == 0) {
    if (result > 0 && result != group) ApplyAttributes(result, *e);
    else if (result == group && last > 0) ApplyAttributes(last, *e);
  }
  e->object = result;
  return kOk;
}

// A count N, then N directory pointers, then the entity's end; a count its lines cannot hold is a
// fault.
int16_t Reader::ReadPointerList(const Entry& e, std::vector<int32_t>* pointers) {
  int32_t n = 0;
  TRY(ReadInteger(&n));
  if (n < 0 || !Holds(e, n)) return kFormatError;
  pointers->assign(static_cast<size_t>(n), 0);
  for (int32_t& p : *pointers) TRY(ReadInteger(&p));
  return FinishEntity(e);
}

int16_t Reader::ReadCompositeCurve(Entry* e) {
  std::vector<int32_t> pointers;
  TRY(ReadPointerList(*e, &pointers));
  const ReadState saved = Save();
  std::vector<int16_t> members;
  int16_t last = -1;
  for (int32_t pointer : pointers) {
    const int32_t index = IndexOf(pointer);
    if (index < 0) return kFormatError;
    Entry member = directory_[static_cast<size_t>(index)];
    if (e->transformationMatrix > 0) member.transformationMatrix = e->transformationMatrix;
    int16_t err = GoTo(FirstLineOf(member));
    int32_t type = 0;
    if (err == kOk) err = ReadInteger(&type);
    ++entityCounter_;
    if (err == kOk && (type == 100 || type == 104 || type == 110 || type == 112) && type == member.entityType) {
      err = Convert(type, &member);
    } else {
      --entityCounter_;
      member.object = -1;
    }
    if (err != kOk) {
      Restore(saved);
      return err;
    }
    last = member.object;
    if (member.object > 0) {
      directory_[static_cast<size_t>(index)].object = member.object;
      members.push_back(member.object);
    }
  }
  TRY(Restore(saved));
  return GroupMembers(members, last, e);
}

// A definition's members become a group of them (or the one member alone), as a composite
// curve's do. Notes and inner definitions are converted with the other members, the definitions
// to a bounded depth: this system's writer lists a group's texts by their 212 and its inner
// groups by their 308.
int16_t Reader::ReadSubfigureDefinition(Entry* e) {
  if (subfigureDepth_ >= kSubfigureDepthLimit) return kFormatError;
  int32_t depth = 0;
  std::string name;
  TRY(ReadInteger(&depth));
  TRY(ReadHollerith(&name));
  std::vector<int32_t> pointers;
  TRY(ReadPointerList(*e, &pointers));
  const ReadState saved = Save();
  std::vector<int16_t> members;
  int16_t last = -1;
  ++subfigureDepth_;
  int16_t err = kOk;
  for (int32_t pointer : pointers) {
    const int32_t index = IndexOf(pointer);
    if (index < 0) {
      err = kFormatError;
      break;
    }
    Entry member = directory_[static_cast<size_t>(index)];
    if (e->transformationMatrix > 0) member.transformationMatrix = e->transformationMatrix;
    err = GoTo(FirstLineOf(member));
    int32_t type = 0;
    if (err == kOk) err = ReadInteger(&type);
    ++entityCounter_;
    const bool known = type == 100 || type == 102 || type == 104 || type == 106 || type == 110 || type == 112 ||
                       type == 126 || type == 212 || type == 214 || type == 216 || type == 308;
    if (err == kOk && known && type == member.entityType) {
      err = Convert(type, &member);
    } else {
      --entityCounter_;
      member.object = -1;
    }
    if (err != kOk) break;
    last = member.object;
    if (member.object > 0) members.push_back(member.object);
  }
  --subfigureDepth_;
  const int16_t restored = Restore(saved);
  TRY(err);
  TRY(restored);
  return GroupMembers(members, last, e);
}

// ---- notes, leaders and dimensions ----

void Reader::Discard(int16_t object) {
  auto it = std::find(created_.begin(), created_.end(), object);
  if (it != created_.end()) created_.erase(it);
  HostDisposeObject(object);
}

// A member its group cannot take would stay in the layer, outside the drawing it belongs to:
// the entity fails as one short of memory does (its objects are disposed with it).
int16_t Reader::Join(int16_t group, int16_t member) {
  HostAddToGroup(group, member);
  return HostMemError() != 0 ? kNoMemory : kOk;
}

int16_t Reader::AddMemberToGroup(int16_t group, int16_t member) {
  int16_t on = 1, off = 0;
  HostGetSetValue(HV_BUSY, &on, kValueSet);
  const int16_t err = Join(group, member);
  HostGetSetValue(HV_BUSY, &off, kValueSet);
  return err;
}

// Converts the entity `pointer` names (which must be of `type`) from its own first line, and
// brings the parent's read place back whatever happened. Under `takeLevel` the member takes the
// parent's level, and keeps it. The member's entry in the table records its object.
int16_t Reader::FollowMember(int32_t pointer, int32_t type, const Entry& parent, bool takeLevel,
                             int16_t (Reader::*convert)(Entry*), int16_t* object) {
  *object = -1;
  const int32_t index = IndexOf(pointer);
  if (index < 0) return kFormatError;
  Entry& slot = directory_[static_cast<size_t>(index)];
  if (slot.entityType != type) return kFormatError;
  if (takeLevel) slot.level = parent.level;
  Entry member = slot;
  const ReadState saved = Save();
  int16_t err = GoTo(FirstLineOf(member));
  int32_t read = 0;
  if (err == kOk) err = ReadInteger(&read);
  if (err == kOk && read != type) err = kFormatError;
  ++entityCounter_;
  if (err == kOk) err = (this->*convert)(&member);
  const int16_t restored = Restore(saved);
  TRY(err);
  TRY(restored);
  directory_[static_cast<size_t>(index)].object = member.object;
  *object = member.object;
  return kOk;
}

// The characters of a note string: the count before 'H' must be the string's NC and fit in the
// entity's lines (a count that disagrees would desynchronise the parse or size a block from
// nothing); then exactly that many characters and the delimiter after them.
int16_t Reader::ReadCountedText(int32_t count, char* out) {
  std::string digits;
  if (count == 0 && IsDelimiter(Current())) {
    lastDelimiter_ = static_cast<char>(Current());
    return NextChar();
  }
  for (int c = Current(); c != 'H'; c = Current()) {
    if (c < 0 || IsDelimiter(c) || digits.size() >= 12) return kFormatError;
    digits.push_back(static_cast<char>(c));
    TRY(NextChar());
  }
  const size_t first = digits.find_first_not_of(' ');
  if (first == std::string::npos || digits.find_first_not_of("0123456789", first) != std::string::npos ||
      digits.size() - first > 9 || TextToInteger(digits) != count)
    return kFormatError;
  TRY(NextChar());
  for (int32_t i = 0; i < count; ++i) {
    if (Current() < 0) return kFormatError;
    out[i] = static_cast<char>(Current());
    TRY(NextChar());
  }
  if (!IsDelimiter(Current())) return kFormatError;
  lastDelimiter_ = static_cast<char>(Current());
  return NextChar();
}

// One string of a note: a text object whose box is WT wide and HT high above its start point,
// of size HT and the entry's colour, with the string's characters put in through the host's text
// entry, then turned by A about its start.
int16_t Reader::ReadNoteString(Entry* e, int16_t* text) {
  *text = -1;
  uint8_t work[kWorkRecordSize] = {};
  HostCall742(work);
  const Matrix* m = nullptr;
  TRY(MatrixOf(*e, &m));
  int16_t object = 0;
  TRY(NewObject(OBJ_TEXT, &object));
  int32_t count = 0;
  TRY(ReadInteger(&count));
  long double wt = 0, ht = 0, slant = 0, angle = 0, start[3] = {};
  std::string skipped;
  TRY(ReadReal(&wt));
  TRY(ReadReal(&ht));
  TRY(ReadToken(&skipped));  // the font code
  TRY(ReadReal(&slant));
  TRY(ReadReal(&angle));
  TRY(ReadToken(&skipped));  // the mirror flag
  TRY(ReadToken(&skipped));  // the rotate-internal-text flag
  TRY(ReadReals(start, 3));
  // The characters need their lines: a count they cannot hold is refused before any block.
  if (count < 0 || e->parameterLineCount <= 0 || static_cast<int64_t>(count) > static_cast<int64_t>(e->parameterLineCount) * 64 ||
      static_cast<int64_t>(count) > size_)
    return kFormatError;
  const Fixed width = Length(wt), height = Length(ht);
  const Fixed degrees = HostRealToFixed(angle * 57.2957795131L);
  HostHandle block = HostAllocHandle(std::max<int32_t>(count, 1), kMoveable);
  if (!block || HostMemError()) {
    if (block) HostFreeHandle(block);
    return kNoMemory;
  }
  int16_t err = ReadCountedText(count, static_cast<char*>(HostLockHandle(block)));
  Point3 p = Transform(m, {start[0], start[1], start[2]});
  LongPt at = Map(p.x, p.y);
  ObjectHeader* h = HostGetObjectHeader(object);
  uint16_t rgb[3];
  std::memcpy(rgb, work + 8, sizeof rgb);
  if ((e->colorNumber >= 1 && e->colorNumber <= 8) || (e->colorNumber >= 250 && e->colorNumber <= 255))
    ColorNumberToRgb(e->colorNumber, rgb);
  if (err == kOk && h) {
    h->param2 = 0;
    std::memcpy(h->foreColor, rgb, sizeof rgb);
  }
  *text = object;
  // A start point above the lines' extents (which alone fix the mapping) has a negative v: it
  // keeps it, since the import is moved to the origin as a whole. Putting the box's bottom at HT
  // instead would pile every such text on one line.
  LongRect box{SaturateFixed(static_cast<int64_t>(at.v) - height), at.h, at.v,
               SaturateFixed(static_cast<int64_t>(at.h) + width)};
  if (err == kOk) {
    HostSetObjectBounds(&box, object);
    // The head the host's text entry starts from: the size and the colour of the first style;
    // bytes 14 on zero, an empty text.
    uint8_t head[sizeof(TextObjectData)] = {};
    const int16_t one = 1, size = HostFixedToShort(height);
    std::memcpy(head, &one, sizeof one);
    std::memcpy(head + 4, &size, sizeof size);
    std::memcpy(head + 6, rgb, sizeof rgb);
    if (HostSetObjectData(object, head, sizeof head) < 0) err = kNoMemory;
  }
  if (err == kOk) {
    int16_t on = 1, off = 0;
    HostGetSetValue(HV_TEXT_EDIT_FLAG, &on, kValueSet);
    if (HostEditTextObject(object) == -1) {
      err = kNoMemory;
    } else {
      if (const auto* d = static_cast<const uint8_t*>(reinterpret_cast<void*>(HostGetValueLong(HV_DOCUMENT))))
        std::memcpy(&editHandle_, d + doc::kTextEdit, sizeof editHandle_);
      // Each of these stores the open text and says through HostMemError whether it was kept:
      // a string short of memory is no note (the entity fails and goes), never a text laid out
      // from a store that was lost.
      HostTextEditOp72(static_cast<const char*>(HostLockHandle(block)), count, &editHandle_);
      bool lost = HostMemError() != 0;
      HostUpdateTextEdit(&editHandle_);
      lost = lost || HostMemError() != 0;
      HostTextEditStep36();
      if (lost || HostMemError() != 0) err = kNoMemory;
    }
    HostGetSetValue(HV_TEXT_EDIT_FLAG, &off, kValueSet);
  }
  HostFreeHandle(block);
  TRY(err);
  // The start point is where the string's base line begins (where this system's writer takes it
  // from): the text is moved so that its first run starts there, whatever its font's ascent.
  LongPt pen{};
  if (FirstRunStart(object, &pen) && (pen.v != at.v || pen.h != at.h)) {
    HostMoveObject(object, SaturateFixed(static_cast<int64_t>(at.h) - pen.h), SaturateFixed(static_cast<int64_t>(at.v) - pen.v));
  }
  h = HostGetObjectHeader(object);
  const int16_t status = h && h->kind == OBJ_SET_ASIDE ? kSetAside : kOk;
  if (degrees != 0) {
    const int16_t whole = static_cast<int16_t>((degrees >> 16) + ((degrees & 0xFFFF) >= 0x8000 ? 1 : 0));
    const Fixed five = 5 << 16;
    // About the start point (the box's bottom-left corner as it was made).
    LongRect anchor{SaturateFixed(static_cast<int64_t>(at.v) - five), SaturateFixed(static_cast<int64_t>(at.h) - five),
                    SaturateFixed(static_cast<int64_t>(at.v) + five), SaturateFixed(static_cast<int64_t>(at.h) + five)};
    HostRotateObject(object, whole, &anchor);
    HostBusyTick();
  }
  return status;
}

// A note: nothing for no string, a text object for one, a group of them for more.
int16_t Reader::ReadGeneralNote(Entry* e) {
  int32_t strings = 0;
  e->object = -1;
  TRY(ReadInteger(&strings));
  if (strings <= 0) return FinishEntity(*e);
  if (!Holds(*e, static_cast<int64_t>(strings) * kNoteStringParameters)) return kFormatError;
  int16_t group = 0;
  if (strings > 1) TRY(NewObject(kGroupKind, &group));
  int members = 0;
  for (int32_t i = 0; i < strings; ++i) {
    int16_t text = -1;
    const int16_t status = ReadNoteString(e, &text);
    if (status == kSetAside) {
      if (strings == 1) e->object = text;
      continue;  // the host keeps that text: it is no member of the note
    }
    TRY(status);
    if (group > 0) {
      TRY(Join(group, text));
      ++members;
    } else {
      e->object = text;
    }
  }
  if (group > 0) {
    if (members == 0) {
      Discard(group);
    } else {
      e->object = group;
    }
  }
  return FinishEntity(*e);
}

// A leader: one line a segment from the arrowhead point on, the first carrying the arrowhead of
// its form; a group of them for more than one segment.
int16_t Reader::ReadLeader(Entry* e) {
  e->object = -1;
  const Matrix* m = nullptr;
  TRY(MatrixOf(*e, &m));
  int32_t n = 0;
  long double head[2] = {}, zt = 0;
  TRY(ReadInteger(&n));
  TRY(ReadReals(head, 2));
  TRY(ReadReal(&zt));
  if (n < 0 || !Holds(*e, 2 * static_cast<int64_t>(n) + 2)) return kFormatError;
  // The arrow record: 30 bytes of the templates and the word naming the end the head goes to.
  int32_t from = -1;
  int16_t kind = 0;
  const int32_t form = e->formNumber;
  if (form == 4) {
    from = 0;
  } else if (form == 1 || form == 2 || form == 3 || form == 11) {
    from = 30, kind = 2;
  } else if (form == 5 || form == 6) {
    from = 120, kind = 2;
  }
  uint8_t arrow[kArrowRecordSize] = {};
  if (from >= 0 && haveArrowTable_) {
    std::memcpy(arrow, arrowTable_.data() + from, sizeof(ArrowheadRecord));
    std::memcpy(arrow + sizeof(ArrowheadRecord), &kind, sizeof kind);
  }
  int16_t group = 0;
  if (n > 1) TRY(NewObject(kGroupKind, &group));
  long double point[2] = {};
  TRY(ReadReals(point, 2));
  Point3 previous = Transform(m, {point[0], point[1], zt});
  for (int32_t i = 0; i < n; ++i) {
    TRY(ReadReals(point, 2));
    const Point3 tail = Transform(m, {point[0], point[1], zt});
    int16_t line = 0;
    TRY(MakeLine(Map(previous.x, previous.y), Map(tail.x, tail.y), &line));
    ApplyAttributes(line, *e);
    if (i == 0 && from >= 0 && haveArrowTable_) HostCall732(line, arrow);
    if (group > 0) {
      TRY(Join(group, line));
    } else {
      e->object = line;
    }
    previous = tail;
  }
  if (group > 0) e->object = group;
  return FinishEntity(*e);
}

// A linear dimension: a group of its note, its two leaders and the witness lines it has.
int16_t Reader::ReadLinearDimension(Entry* e) {
  e->object = -1;
  int32_t pointers[5] = {};
  for (int32_t& p : pointers) TRY(ReadInteger(&p));
  TRY(FinishEntity(*e));
  int16_t group = 0;
  TRY(NewObject(kGroupKind, &group));
  struct Member {
    int32_t type;
    int16_t (Reader::*convert)(Entry*);
  };
  const Member members[5] = {{212, &Reader::ReadGeneralNote},
                             {214, &Reader::ReadLeader},
                             {214, &Reader::ReadLeader},
                             {106, &Reader::ReadWitnessLine},
                             {106, &Reader::ReadWitnessLine}};
  int count = 0;
  for (int i = 0; i < 5; ++i) {
    if (i >= 3 && pointers[i] == 0) continue;  // no witness line
    int16_t object = -1;
    TRY(FollowMember(pointers[i], members[i].type, *e, e->hierarchy == 0, members[i].convert, &object));
    if (object > 0) {
      TRY(AddMemberToGroup(group, object));
      ++count;
    }
  }
  if (count == 0) {
    Discard(group);
    return kOk;
  }
  ApplyAttributes(group, *e);
  e->object = group;
  return kOk;
}

// An instance converts its definition afresh, then moves the copy by X, Y and scales it about
// its centre (a negative scale as its size, a left-out one as 1). A definition that is itself
// subordinate belongs to the definition that lists it: its instances make nothing of their own,
// so every group of this system's files comes back once, inside its outer group.
int16_t Reader::ReadSubfigureInstance(Entry* e) {
  int32_t pointer = 0;
  long double v[4] = {};
  TRY(ReadInteger(&pointer));
  TRY(ReadReals(v, 4));
  TRY(FinishEntity(*e));
  e->object = -1;
  const int32_t index = IndexOf(pointer);
  if (index < 0) return kFormatError;
  Entry definition = directory_[static_cast<size_t>(index)];
  if (definition.entityType != 308) return kFormatError;
  if (definition.subordinateSwitch == 1) return kOk;
  if (e->hierarchy == 0) {
    definition.level = e->level;
    definition.hierarchy = e->hierarchy;
  }
  if (e->transformationMatrix > 0) definition.transformationMatrix = e->transformationMatrix;
  const ReadState saved = Save();
  int16_t err = GoTo(FirstLineOf(definition));
  int32_t type = 0;
  if (err == kOk) err = ReadInteger(&type);
  if (err == kOk) err = ReadSubfigureDefinition(&definition);
  const int16_t restored = Restore(saved);
  if (err == kNoMemory) return kSubfiguresExhausted;
  TRY(err);
  TRY(restored);
  const int16_t object = definition.object;
  if (object <= 0) return kOk;
  const Fixed dh = HostRealToFixed(v[0] * scale_), dv = HostRealToFixed(-(v[1] * scale_));
  if (dh != 0 || dv != 0) HostOffsetObject(object, dh, dv, 0, 0);
  long double scale = std::fabs(v[3]);
  if (scale == 0) scale = 1;
  if (scale != 1) ScaleObject(object, HostRealToFixed(scale), HostRealToFixed(scale));
  e->object = object;
  return kOk;
}

// Fits the object into its bounds scaled about their centre.
void Reader::ScaleObject(int16_t object, Fixed sx, Fixed sy) {
  LongRect r{};
  HostGetObjectBounds(&r, object);
  const long double w = static_cast<long double>(r.right) - r.left, h = static_cast<long double>(r.bottom) - r.top;
  const long double dx = (w - w * std::fabs(sx / 65536.0L)) / 2, dy = (h - h * std::fabs(sy / 65536.0L)) / 2;
  if (dx == 0 && dy == 0) return;
  auto clamp = [](long double x) {
    return static_cast<Fixed>(std::clamp<long double>(std::nearbyint(x), INT32_MIN, INT32_MAX));
  };
  LongRect fitted{clamp(r.top + dy), clamp(r.left + dx), clamp(r.bottom - dy), clamp(r.right - dx)};
  HostFitObjectToRect(object, &fitted, 1);
}

int16_t Reader::Convert(int32_t type, Entry* e) {
  switch (type) {
    case 100: return ReadCircularArc(e);
    case 102: return ReadCompositeCurve(e);
    case 104: return ReadConicArc(e);
    case 106: return ReadCopiousData(e);
    case 110: return ReadLine(e);
    case 112: return ReadParametricSpline(e);
    case 126: return ReadRationalBSpline(e);
    case 212: return ReadGeneralNote(e);
    case 214: return ReadLeader(e);
    case 216: return ReadLinearDimension(e);
    case 308: return ReadSubfigureDefinition(e);
    case 408: return ReadSubfigureInstance(e);
    default: return SkipEntityLines(*e);
  }
}

int16_t Reader::ConvertEntities() {
  int16_t status = kOk;
  for (size_t i = 0; i < directory_.size(); ++i) {
    ++entityCounter_;
    Entry e = directory_[i];
    const bool independent = (e.subordinateSwitch == 0 || e.subordinateSwitch == 2) && e.blankStatus == 0;
    const bool known = e.entityType == 100 || e.entityType == 102 || e.entityType == 104 || e.entityType == 106 ||
                       e.entityType == 110 || e.entityType == 112 || e.entityType == 126 || e.entityType == 212 ||
                       e.entityType == 216 || e.entityType == 408;
    if (!independent || !known) {
      // Not converted here: dependent entities come with their parents; other types are passed
      // over (their lines are not read at all).
      --entityCounter_;
      continue;
    }
    // Every entity is read from its own first line, so one that failed part-way leaves nothing
    // behind for the next.
    int32_t type = 0;
    const size_t mark = created_.size();
    int16_t err = GoTo(FirstLineOf(e));
    if (err == kOk) err = ReadInteger(&type);
    if (err == kOk) err = Convert(type, &e);
    if (err == kOk && e.object > 0) {
      // An entity the import group cannot take would stay in the layer beside it, away from
      // where the drawing is moved: it fails as any entity short of memory does.
      HostInsertIntoGroup(group_, e.object, 1);
      if (HostMemError() != 0) {
        err = kNoMemory;
      } else {
        directory_[i].object = e.object;
      }
    }
    if (err != kOk) {
      // What the failed entity made so far goes with it: the drawing holds whole entities only.
      DisposeSince(mark);
    }
    status = err == kOk ? kOk : ReportIgesError(err, kErrorContext);
    if (err == kSubfiguresExhausted) {
      // Instances that ran the document out of objects: the import fails whole, once, and what
      // it made goes (each further instance would only fail the same way).
      entityCounter_ = 0;
      break;
    }
  }
  return status;
}

void Reader::End(bool failed) {
  uint8_t busy = 0, one = 1;
  HostGetSetValue(HV_BUSY, &busy, kValueGet);
  HostGetSetValue(HV_BUSY, &one, kValueSet);
  FreeBuffer();
  if (failed) {
    // Newest first: members before the groups that hold them.
    DisposeSince(0);
    if (group_ > 0) HostDisposeObject(group_);
    group_ = 0;
  }
  created_.clear();
  HostGetSetValue(HV_BUSY, &busy, kValueSet);
}

int16_t Reader::Run() {
  int16_t err = Begin();
  if (err == kOk) {
    err = Refill();
    if (err == kOk && SectionLetter() != 'S') {
      End(true);
      return kNotIges;
    }
  }
  if (err == kOk) err = CheckSections();
  if (err == kOk) err = SkipStartSection();
  if (err == kOk) err = ReadGlobalSection();
  if (err == kOk) err = ReadDirectorySection();
  if (err == kOk) err = PrereadMatrices();
  if (err == kOk) err = MeasureExtents();
  if (err != kOk) {
    ReportIgesError(err, kErrorContext);
    End(true);
    return kErrorShown;
  }
  void* templates = nullptr;
  HostGetSetValue(HV_157, &templates, kValueGet);
  if (templates) {
    std::memcpy(arrowTable_.data(), templates, arrowTable_.size());
    haveArrowTable_ = true;
  }
  group_ = HostNewObject();
  if (group_ <= 0 || HostSetObjectKind(kGroupKind, group_) != 0) {
    if (group_ > 0) HostDisposeObject(group_);
    group_ = 0;
    ReportIgesError(kNoMemory, kErrorContext);
    End(true);
    return kErrorShown;
  }
  const int16_t status = ConvertEntities();
  if (created_.empty()) {
    // Nothing was made: no empty group is left in the drawing.
    HostDisposeObject(group_);
    group_ = 0;
  } else if (status == kOk) {
    LongRect r{};
    HostUpdateObjectBounds(group_);
    HostGetObjectBounds(&r, group_);
    // Wide: a model far outside the document's range has saturated bounds.
    HostMoveObject(group_, SaturateFixed(-static_cast<int64_t>(r.left)), SaturateFixed(-static_cast<int64_t>(r.top)));
  }
  const bool failed = status != kOk && entityCounter_ <= 0;
  End(failed);
  return failed ? kErrorShown : kOk;
}

}  // namespace

int16_t ReadFileChunked(int16_t file, int32_t* count, char* buffer) {
  const int32_t want = *count;
  *count = 0;
  if (want <= 0) return kOk;
  int32_t done = 0;
  while (done < want) {
    int32_t piece = std::min(kPiece, want - done);
    if (want > kPiece) HostBusyTick();
    int32_t got = piece;
    int16_t err = HostFileRead(file, &got, buffer + done);
    if (err < 0) {
      *count = 0;
      return 1;
    }
    done += got;
    if (got < piece) break;  // the end of the file
  }
  *count = done;
  return kOk;
}

Fixed DirectionAngle(const LongPt& a, const LongPt& b) {
  long double base = 0;
  if (a.h == b.h) {
    base = a.v > b.v ? 90 : a.v < b.v ? 270 : 0;
  } else {
    const long double dh = static_cast<long double>(a.h) - b.h, dv = static_cast<long double>(a.v) - b.v;
    const long double angle = std::atan(std::fabs(dv) / std::fabs(dh)) * 180.0L / 3.14159265358979323846264338327950288L;
    base = angle;
    if (dh < 0 && dv >= 0) base = 180 - angle;
    else if (dh < 0 && dv < 0) base = 180 + angle;
    else if (dh > 0 && dv < 0) base = 360 - angle;
  }
  long double result = base + 90;
  if (result >= 360) result -= 360;
  return static_cast<Fixed>(std::llround(result * 65536.0L));
}

void ColorNumberToRgb(int32_t value, uint16_t rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = 0;
  if (value >= 1 && value <= 8) {
    std::memcpy(rgb, StandardColor(value), 6);
  } else if (value >= 250 && value <= 255) {
    rgb[0] = rgb[1] = rgb[2] = static_cast<uint16_t>((value - 250) * 10923 + 5461);
  }
}

LongRect TrimArcBounds(int start, int sweep, const LongRect& oval) {
  // The quarters (clockwise from twelve o'clock) the arc crosses.
  if (sweep == 0 || sweep <= -180 || sweep >= 180) return oval;
  const int a = std::min(start, start + sweep), b = std::max(start, start + sweep);
  int a0 = ((a % 360) + 360) % 360;
  const int b0 = a0 + (b - a);
  unsigned q = 0;
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 4; ++i) {
      const int lo = i * 90 + 360 * k, hi = lo + 90;
      if (lo < b0 && hi > a0) q |= 1u << i;
    }
  }
  const bool right = q & 0x3, left = q & 0xC, top = q & 0x9, bottom = q & 0x6;
  LongRect r = oval;
  const Fixed ch = static_cast<Fixed>((static_cast<int64_t>(oval.left) + oval.right) / 2);
  const Fixed cv = static_cast<Fixed>((static_cast<int64_t>(oval.top) + oval.bottom) / 2);
  if (right && !left) r.left = ch;
  if (left && !right) r.right = ch;
  if (top && !bottom) r.bottom = cv;
  if (bottom && !top) r.top = cv;
  return r;
}

int16_t ReadIgesFile(int16_t file) {
  int32_t size = 0;
  int16_t err = HostFileGetEOF(file, &size);
  if (err != 0) return ReportIgesError(err, kErrorContext);
  HostHandle probe = HostAllocHugeHandle(size + 30000, kMoveable);
  if (!probe || HostMemError()) {
    if (probe) HostFreeHandle(probe);
    return ReportIgesError(kNoMemory, kErrorContext);
  }
  HostFreeHandle(probe);
  Reader reader(file, size);
  const int16_t s = reader.Run();
  return s < -1 ? 2 : (s == -1 || s > 0) ? -1 : 0;
}

}  // namespace iges
