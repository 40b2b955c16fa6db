/*
 * Turns a line-based text script into a list of commands and plays single commands against a token
 * sink. ParseScript checks the first line, splits each later line into words and has ParseLine
 * turn them into one Command, stopping at the first line it can't accept. PostCommand then makes
 * the sink calls for one command, passing the sink's client data on unchanged. Size limits are
 * enforced while parsing, which is why PostCommand can narrow sizes and values to 16 bits without
 * losing anything.
 */
#include "script.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace testflt {
namespace {

// Accepts decimal or 0x-prefixed hex with no sign or spaces; `out` is written only on success. A
// bare "0x" stays in base 10 and fails at the 'x'.
bool ParseNumber(std::string_view w, uint64_t max, uint32_t* out) {
  if (w.empty()) return false;
  int base = 10;
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
    base = 16;
    w.remove_prefix(2);
  }
  uint64_t v = 0;
  for (char c : w) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
    // Checking after each digit keeps v at or below max before the next multiplication, so the
    // 64-bit value can't wrap however long the word is.
    if (v > max) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

// Two digits make one byte, with no 0x prefix: "0A1b" appends 0x0A and 0x1B. An empty word appends
// nothing and succeeds. Bytes appended before a bad pair stay in `out`.
bool ParseHex(std::string_view w, std::vector<uint8_t>* out) {
  if (w.size() % 2) return false;
  for (size_t i = 0; i < w.size(); i += 2) {
    uint32_t b;
    if (!ParseNumber(std::string("0x") + std::string(w.substr(i, 2)), 0xFF, &b)) return false;
    out->push_back(static_cast<uint8_t>(b));
  }
  return true;
}

// Splits a line into words; a word in double quotes may hold spaces (no escapes).
bool SplitWords(std::string_view line, std::vector<std::string>* words) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    // A quote counts only at the start of a word; inside an unquoted word it is an ordinary
    // character. An unclosed quote fails the whole line.
    if (line[i] == '"') {
      size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      words->emplace_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    words->emplace_back(line.substr(start, i - start));
  }
  return true;
}

// Needs at least one word. An operation with the wrong number or range of arguments matches no
// branch and ends in the final else. On failure `c` may be partly filled, so the caller must drop
// it.
bool ParseLine(const std::vector<std::string>& w, Command* c) {
  auto num = [&](size_t i, uint64_t max, uint32_t* out) { return i < w.size() && ParseNumber(w[i], max, out); };
  auto args = [&](size_t n) { return w.size() == n + 1; };
  uint32_t t = 0, a = 0, b = 0, d = 0;
  const std::string& op = w[0];
  if (op == "nodata" && args(1) && num(1, 0xFFFF, &t)) {
    c->op = Op::NoData;
  } else if (op == "word" && args(2) && num(1, 0xFFFF, &t) && num(2, 0xFFFF, &a)) {
    c->op = Op::Word;
    c->value = a;
  } else if (op == "dword" && args(2) && num(1, 0xFFFF, &t) && num(2, 0xFFFFFFFF, &a)) {
    c->op = Op::Dword;
    c->value = a;
  } else if (op == "struct" && w.size() >= 2 && num(1, 0xFFFF, &t)) {
    c->op = Op::Struct;
    for (size_t i = 2; i < w.size(); ++i) {
      if (!ParseHex(w[i], &c->data)) return false;
    }
    // The sink takes the block size as a 16-bit word, so a longer block would be cut when posted.
    if (c->data.size() > 0xFFFF) return false;
  } else if (op == "fill" && args(2) && num(1, 0xFFFF, &t) && num(2, 0xFFFF, &a)) {
    c->op = Op::Struct;
    c->data.resize(a);
    // The bytes count up and wrap at 256: a size of 258 gives 0 to 255, then 0 and 1.
    for (uint32_t i = 0; i < a; ++i) c->data[i] = static_cast<uint8_t>(i);
  } else if (op == "text" && args(2) && num(1, 0xFFFF, &t)) {
    // The two-byte length in front must fit as well: 0xFFFD characters plus 2 make 0xFFFF, the
    // largest block size.
    if (w[2].size() > 0xFFFD) return false;
    c->op = Op::Struct;
    uint16_t n = static_cast<uint16_t>(w[2].size());
    // Low byte first: the text "abc" becomes 03 00 61 62 63.
    c->data = {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)};
    c->data.insert(c->data.end(), w[2].begin(), w[2].end());
  } else if (op == "var" && w.size() >= 5 && num(1, 0xFFFF, &t) && num(2, 0xFFFF, &a) && num(3, 0xFFFF, &b) &&
             num(4, 0xFFFF, &d)) {
    // The size asked for, the item count and the byte count are independent, so a script can end a
    // token with figures that don't match its data. For two 10-byte points they would be 20, 2 and
    // 20.
    c->op = Op::Var;
    c->want = static_cast<uint16_t>(a);
    c->count = static_cast<uint16_t>(b);
    c->bytes = static_cast<uint16_t>(d);
    for (size_t i = 5; i < w.size(); ++i) {
      if (!ParseHex(w[i], &c->data)) return false;
    }
    if (c->data.size() > c->want) return false;
  } else if (op == "abort" && args(2) && num(1, 0xFFFF, &t) && num(2, 0xFFFF, &a)) {
    c->op = Op::Abort;
    c->want = static_cast<uint16_t>(a);
  } else if (op == "end" && args(2) && num(1, 0xFFFF, &a) && num(2, 0xFFFF, &b)) {
    c->op = Op::End;
    c->count = static_cast<uint16_t>(a);
    c->bytes = static_cast<uint16_t>(b);
  } else if (op == "buffsize" && args(0)) {
    c->op = Op::BuffSize;
  } else if (op == "flush" && args(0)) {
    c->op = Op::Flush;
  } else if (op == "progress" && args(1) && num(1, 0xFFFF, &a)) {
    c->op = Op::Progress;
    c->value = a;
  } else if (op == "fail" && args(1) && num(1, 0xFFFF, &a) && a != 0) {
    c->op = Op::Fail;
    c->value = a;
  } else if (op == "once" && args(0)) {
    c->op = Op::Once;
  } else {
    return false;
  }
  // Operations without a token number leave t at 0.
  c->token = static_cast<uint16_t>(t);
  return true;
}

}  // namespace

// Line numbers start at 1 and include blank and comment lines. On a malformed script, the commands
// read before badLine remain in the result.
Script ParseScript(const char* text, size_t size) {
  Script s;
  std::string_view all(text, size);
  size_t pos = 0;
  int line = 0;
  while (pos < all.size()) {
    size_t eol = all.find('\n', pos);
    std::string_view l = all.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    pos = eol == std::string_view::npos ? all.size() : eol + 1;
    ++line;
    // Dropping the carriage return lets files with CRLF line ends match the first-line check and
    // keeps it out of the last word.
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (line == 1) {
      if (l != std::string_view(kMagic, kMagicSize)) {
        s.malformed = true;
        s.badLine = 1;
        return s;
      }
      continue;
    }
    std::vector<std::string> words;
    bool split = SplitWords(l, &words);
    if (split && (words.empty() || words[0][0] == '#')) continue;
    Command c;
    if (!split || !ParseLine(words, &c)) {
      s.malformed = true;
      s.badLine = line;
      return s;
    }
    s.commands.push_back(std::move(c));
  }
  // Empty text never enters the loop, so the absent first line is reported here.
  if (line == 0) {
    s.malformed = true;
    s.badLine = 1;
  }
  return s;
}


// Returns true if the command belongs to the sink, with its answer in `rc`, even when that answer
// is an error. Returns false for the remaining operations and leaves `rc` untouched, so the caller
// has to handle those itself. A null sink procedure is answered with QXM_ERR_BAD_DATA.
bool PostCommand(const QxmTokenSink& sink, const Command& c, uint16_t* rc) {
  const intptr_t cd = sink.clientData;
  auto answer = [&](uint16_t code) {
    *rc = code;
    return true;
  };
  switch (c.op) {
    case Op::NoData:
      return answer(sink.postTokenNoData ? sink.postTokenNoData(cd, c.token) : QXM_ERR_BAD_DATA);
    case Op::Word:
      return answer(sink.postTokenWordData ? sink.postTokenWordData(cd, c.token, static_cast<uint16_t>(c.value))
                                           : QXM_ERR_BAD_DATA);
    case Op::Dword:
      return answer(sink.postTokenDwordData ? sink.postTokenDwordData(cd, c.token, c.value) : QXM_ERR_BAD_DATA);
    case Op::Struct:
      return answer(sink.postTokenStructData ? sink.postTokenStructData(cd, c.token, static_cast<uint16_t>(c.data.size()),
                                                                        c.data.data())
                                             : QXM_ERR_BAD_DATA);
    case Op::Var: {
      // Both procedures are checked before the first call, so a token is not begun that could not
      // be ended.
      if (!sink.beginPostTokenVarData || !sink.endPostTokenVarData) return answer(QXM_ERR_BAD_DATA);
      void* block = nullptr;
      uint16_t code = sink.beginPostTokenVarData(cd, c.token, c.want, &block);
      if (code) return answer(code);
      if (!block) return answer(QXM_ERR_NO_MEMORY);
      // Data shorter than `want` leaves the rest of the client's block as it was. The minimum
      // keeps the copy within the requested size even for a command not built by ParseLine.
      if (!c.data.empty()) std::memcpy(block, c.data.data(), std::min<size_t>(c.data.size(), c.want));
      return answer(sink.endPostTokenVarData(cd, c.count, c.bytes));
    }
    case Op::Abort: {
      if (!sink.beginPostTokenVarData || !sink.abortPostTokenVarData) return answer(QXM_ERR_BAD_DATA);
      void* block = nullptr;
      uint16_t code = sink.beginPostTokenVarData(cd, c.token, c.want, &block);
      if (code) return answer(code);
      return answer(sink.abortPostTokenVarData(cd));
    }
    case Op::End:
      // Ends a token without beginning one here, so a script can send this call out of sequence.
      return answer(sink.endPostTokenVarData ? sink.endPostTokenVarData(cd, c.count, c.bytes) : QXM_ERR_BAD_DATA);
    case Op::BuffSize: {
      uint16_t aim = 0, largest = 0;
      // Only the answer code is kept; the two sizes are discarded.
      return answer(sink.getBuffSize ? sink.getBuffSize(cd, &aim, &largest) : QXM_ERR_BAD_DATA);
    }
    case Op::Flush:
      return answer(sink.flushBuffer ? sink.flushBuffer(cd) : QXM_ERR_BAD_DATA);
    default:
      return false;
  }
}

}  // namespace testflt
