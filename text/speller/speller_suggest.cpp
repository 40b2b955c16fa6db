// Spelling suggestions.
#include "speller_suggest.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace speller {

namespace {

constexpr uint8_t kTradeMark = 170;
constexpr uint8_t kCr = 13;
constexpr int kRoom = 256;

bool IsUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(uint8_t c) { return c >= 'a' && c <= 'z'; }
bool IsLetter(uint8_t c) { return IsUpper(c) || IsLower(c); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
uint8_t Lower(uint8_t c) { return IsUpper(c) ? uint8_t(c + 32) : c; }
uint8_t Upper(uint8_t c) { return IsLower(c) ? uint8_t(c - 32) : c; }

// A row as typed: the text to find, the replacement (Macintosh Roman: 0xD1 em dash, 0xC9
// ellipsis, 0xAA trade mark, 0xCA non-breaking space).
#define ROW(find, replacement) {find "\t" replacement}
struct RowText {
  const char* text;
};
constexpr RowText kRowTexts[kRewriteCount] = {
    ROW("!", "!  "), ROW("'", ";"), ROW(",", ", "), ROW("-", "\xD1"), ROW("-vs-", "\xD1vs\xD1"),
    ROW(".", ". "), ROW(".", ".  "), ROW(".", "\xAA."), ROW("...", "\xC9"), ROW("1nd", "1st"),
    ROW("1rd", "1st"), ROW("1th", "1st"), ROW("2rd", "2nd"), ROW("2st", "2nd"), ROW("2th", "2nd"),
    ROW("3nd", "3rd"), ROW("3st", "3rd"), ROW("3th", "3rd"), ROW(";", "'"), ROW("?", "?  "),
    ROW("aar", "air"), ROW("ac", "acc"), ROW("acce", "aca"), ROW("ade", "aid"), ROW("ai", "a"),
    ROW("ain", "pain"), ROW("aj", "adj"), ROW("aju", "adjou"), ROW("aker", "acre"), ROW("amd", "and"),
    ROW("ana", "ine"), ROW("ans", "and"), ROW("aq", "acq"), ROW("ar", "are"), ROW("at", "act"),
    ROW("at", "ant"), ROW("au", "ue"), ROW("aw", "au"), ROW("be", "bje"), ROW("bl", "bel"),
    ROW("bl", "bil"), ROW("bo", "bow"), ROW("cal", "cial"), ROW("cal", "cle"), ROW("cca", "aca"),
    ROW("ce", "cie"), ROW("cer", "cur"), ROW("ch", "sh"), ROW("cn", "con"), ROW("col", "clo"),
    ROW("cos", "cus"), ROW("crew", "ccrue"), ROW("cu", "qu"), ROW("de", "da"), ROW("di", "da"),
    ROW("dic", "dec"), ROW("dis", "des"), ROW("dn", "don"), ROW("do", "od"), ROW("do", "dou"),
    ROW("douc", "doc"), ROW("dra", "dar"), ROW("dsa", "sa"), ROW("du", "dou"), ROW("dut", "dot"),
    ROW("ea", "ei"), ROW("eal", "earl"), ROW("ec", "ex"), ROW("ece", "icie"), ROW("ed", "ead"),
    ROW("eg", "e.g"), ROW("eh", "wh"), ROW("eire", "ere"), ROW("el", "eli"), ROW("en", "in"),
    ROW("enc", "inc"), ROW("eng", "end"), ROW("enta", "ete"), ROW("ep", "rep"), ROW("er", "ere"),
    ROW("eras", "urac"), ROW("es", "ies"), ROW("esc", "desc"), ROW("et", "ect"), ROW("ew", "ue"),
    ROW("fo", "fu"), ROW("fon", "phon"), ROW("gem", "gm"), ROW("gen", "gon"), ROW("gre", "gra"),
    ROW("ha", "he"), ROW("hd", "h.D"), ROW("he", "hi"), ROW("het", "hat"), ROW("ho", "hro"),
    ROW("ht", "th"), ROW("ia", "ai"), ROW("ia", "io"), ROW("ic", "ich"), ROW("ie", "ei"),
    ROW("ie", "i.e."), ROW("ie", "y"), ROW("igi", "egia"), ROW("igis", "ogiz"), ROW("in", "ion"),
    ROW("in", "ing"), ROW("in", "im"), ROW("ine", "inine"), ROW("inne", "inee"), ROW("inv", "env"),
    ROW("ipe", "epa"), ROW("is", "ies"), ROW("ise", "ize"), ROW("ishe", "icie"), ROW("isi", "isci"),
    ROW("isim", "issem"), ROW("isip", "iseip"), ROW("it", "ate"), ROW("iv", "iev"), ROW("k", "ch"),
    ROW("kl", "kle"), ROW("ks", "cc"), ROW("ksh", "xio"), ROW("l", "1"), ROW("les", "leas"),
    ROW("lev", "liv"), ROW("liz", "lyz"), ROW("lte", "tle"), ROW("lys", "lyz"), ROW("ma", "am"),
    ROW("ma", "mina"), ROW("mat", "mit"), ROW("men", "mmo"), ROW("nd", "th"), ROW("nd", "ned"),
    ROW("nl", "nal"), ROW("no", "ndo"), ROW("nt", "ntat"), ROW("nt", "n't"), ROW("nu", "pneu"),
    ROW("oa", "oe"), ROW("ofa", "of a"), ROW("oi", "owi"), ROW("om", "onm"), ROW("on", "ion"),
    ROW("on", "one"), ROW("onn", "oon"), ROW("ont", "onto"), ROW("or", "ro"), ROW("ord", "ors"),
    ROW("os", "oes"), ROW("os", "ors"), ROW("ou", "u"), ROW("ou", "odu"), ROW("ound", "own"),
    ROW("ous", "uous"), ROW("pal", "pel"), ROW("pe", "pa"), ROW("ph", "f"), ROW("plu", "pu"),
    ROW("ply", "ptly"), ROW("pted", "pped"), ROW("pti", "pli"), ROW("qus", "quis"), ROW("ra", "rna"),
    ROW("rag", "rang"), ROW("ral", "rial"), ROW("rd", "rld"), ROW("rd", "th"), ROW("re", "rce"),
    ROW("re", "pre"), ROW("ref", "pref"), ROW("rel", "ral"), ROW("rela", "rrele"), ROW("res", "rs"),
    ROW("reu", "retu"), ROW("ri", "ir"), ROW("rle", "rel"), ROW("rm", "rnm"), ROW("ro", "ru"),
    ROW("sal", "si"), ROW("scens", "senc"), ROW("se", "ce"), ROW("sh", "ch"), ROW("sion", "tion"),
    ROW("siy", "sily"), ROW("sp", "sb"), ROW("st", "th"), ROW("sw", "sew"), ROW("td", "ted"),
    ROW("ter", "teur"), ROW("ter", "tor"), ROW("ti", "tri"), ROW("ti", "ty"), ROW("tion", "sion"),
    ROW("tr", "tir"), ROW("ua", "au"), ROW("ura", "urre"), ROW("usi", "uci"), ROW("va", "via"),
    ROW("ve", "ev"), ROW("vio", "viro"), ROW("wade", "uede"), ROW("wre", "were"), ROW("ws", "sw"),
    ROW("xi", "xa"), ROW("yeem", "ym"), ROW("yiz", "yz"), ROW("ys", "ies"), ROW("\xC9", "\xC9 "),
    ROW("\xCA", " "),
};
#undef ROW

struct Rows {
  uint8_t rows[kRewriteCount + 1][kRewriteRowSize] = {};
  constexpr Rows() {
    for (int i = 0; i < kRewriteCount; ++i)
      for (int j = 0; j < kRewriteRowSize && kRowTexts[i].text[j]; ++j) rows[i][j] = uint8_t(kRowTexts[i].text[j]);
  }
};
constexpr Rows kRows;

// The find and replacement parts of a row.
struct RowParts {
  const uint8_t* find;
  int findLength;
  const uint8_t* replacement;
  int replacementLength;
};
RowParts Parts(const uint8_t* row) {
  int tab = 0;
  while (tab < kRewriteRowSize && row[tab] != '\t') ++tab;
  int end = tab + 1;
  while (end < kRewriteRowSize && row[end]) ++end;
  return {row, tab, row + tab + 1, std::max(0, end - tab - 1)};
}

}  // namespace

const uint8_t (&kRewriteRows)[kRewriteCount + 1][kRewriteRowSize] = kRows.rows;

const char* const kKeyboardRows[26] = {
    "qwszeiouy", "vghn", "xdfvszk", "xcfres", "wsdfraiouy", "cvgtrdw", "vbhytfj", "bnjuyg", "ujkoaeouy",
    "nmkiuhyg", "mloijcq", "kpo", "kjn", "mjhb", "plkiaeiuy0", "lo", "wa", "tfde", "wedxzacz", "ygfr",
    "ijhyaeiowy", "bgfcw", "esaqufvy", "cdsz", "uhgtiaeoj", "xsac"};

const char* const kFollowerRows[26] = {
    "tnlrscbmdpigu", "leaiorubsytjd", "oaheltkruicys", "eioasruldgynm", "rsndlatcmepxv", "ioeluafrtys",
    "erialhousngym", "eaioutyrslnmw", "nsoctelazmvdr", "uaoeidsnkm",    "eisalonyuhrbw", "eiayloustdmkv",
    "eaiopbmusyncl", "getsiadconufk", "nrulmstogpcwd", "eraoilhpusty",  "uiae",          "eaisotudrmync",
    "tseihacuopmln", "iearoshutylcw", "snrltmaicepbd", "eiaouysrlvkn",  "aeiohnsrldbky", "pitecaouhy",
    "seiamnplcrotd", "eaizolhyubmnt"};

int PairScore(uint8_t x, uint8_t y) {
  if (!IsLetter(x) || !IsLetter(y)) return 25;
  const char* row = kFollowerRows[Lower(x) - 'a'];
  const char* at = std::strchr(row, char(Lower(y)));
  return at ? int(at - row) : 25;
}

// ---- the list -----------------------------------------------------------------------------------

bool Suggester::Append(HostHandle list, const uint8_t* bytes, int length, bool separator) {
  if (!list) return false;
  const int32_t need = used_ + length + (separator ? 1 : 0);
  if (HostGetHandleSize(list) < need) {
    HostHandle h = list;
    if (!Resize(&h, need)) return false;
  }
  uint8_t* at = static_cast<uint8_t*>(HostLockHandle(list)) + used_;
  std::memcpy(at, bytes, size_t(length));
  if (separator) at[length] = kCr;
  used_ = need;
  return true;
}

// ---- the candidate check ---------------------------------------------------------------------------

int Suggester::CandidateCheck(const uint8_t* candidate, int length, bool allCapitals, HostHandle list) {
  uint8_t w[kRoom + 4];
  length = std::clamp(length, 0, kRoom - 1);
  std::memcpy(w, candidate, size_t(length));
  if (allCapitals)
    for (int i = 0; i < length; ++i) w[i] = Upper(w[i]);
  int32_t r = engine_.Check(w, length);
  auto append = [&](const uint8_t* b, int n) { Append(list, b, n); };

  if (r == CHECK_NUMBER_GLUED) {
    int d = 0;
    while (d < length && IsDigit(w[d])) ++d;
    const int letters = length - d;
    if (d < length) {
      const uint8_t was = w[d];
      w[d] = Upper(w[d]);
      if (engine_.Check(w, length) > 0) {
        append(w, length);
        if (letters > 2) return kKindGluedNumber;
      }
      if (letters <= 3) w[d] = Lower(was) == was ? was : Lower(w[d]);
    }
    if (letters == 1) r = CHECK_NUMBER_LETTER;
    else if (letters == 2) r = CHECK_BAD_SUFFIX;
    else return kNoCandidate;
  }
  if (r == CHECK_NUMBER_LETTER && length > 0) {
    const uint8_t last = w[length - 1];
    for (uint8_t c : {uint8_t(IsUpper(last) ? 'K' : 'k'), uint8_t('s'), uint8_t('\''), uint8_t('"')}) {
      w[length - 1] = c;
      append(w, length);
    }
    w[length - 1] = last;
    return kKindNumberLetter;
  }
  if (r == CHECK_BAD_SUFFIX) {
    bool clock = false, ordinal = false;
    uint8_t c[kRoom + 4];
    if (length == 4) {
      for (const char* half : {"AM", "PM"}) {
        std::memcpy(c, w, 2);
        std::memcpy(c + 2, half, 2);
        append(c, 4);
      }
      clock = true;
    }
    const int last = length - 3;  // the last digit, before the two letters
    if (last >= 0 && IsDigit(w[last])) {
      const bool oneDigit = last == 0 || !IsDigit(w[last - 1]);
      const bool teen = !oneDigit && w[last - 1] == '1';
      const int d = w[last] - '0';
      const char* suffix = teen ? "th" : d == 1 ? "st" : d == 2 ? "nd" : d == 3 ? "rd" : "th";
      const bool wd = oneDigit && (d == 2 || d == 4);
      std::memcpy(c, w, size_t(length - 2));
      c[length - 2] = uint8_t(allCapitals ? Upper(suffix[0]) : suffix[0]);
      c[length - 1] = uint8_t(allCapitals ? Upper(suffix[1]) : suffix[1]);
      append(c, length);
      if (wd) {
        c[length - 2] = 'W';
        c[length - 1] = 'D';
        append(c, length);
      }
      ordinal = true;
    }
    if (!clock && !ordinal) return kNoCandidate;
    return ordinal ? kKindOrdinal : kKindClock;
  }
  if (r > 0) {
    append(w, length);
    return kKindAccepted;
  }
  if (r == CHECK_NEEDS_PERIOD || r == CHECK_WRONG_CASE || r == CHECK_NEEDS_CAPITAL) {
    uint8_t core[kRoom + 4];
    std::memcpy(core, w, size_t(length));
    int lead = 0, trail = 0;
    const int n = engine_.TrimToCore(core, length, &lead, &trail);
    const bool beganCapital = engine_.CapitalFlag();
    if (n <= 0) return kNoCandidate;
    const ListKind saved = engine_.CurrentList();
    engine_.SelectList(ListKind::User);
    int32_t found = engine_.Search(core, n);
    if (found <= 0) {
      engine_.SelectList(ListKind::Main);
      found = engine_.Search(core, n);
    }
    engine_.SelectList(saved);
    if (found <= 0) return kNoCandidate;
    std::string stored(reinterpret_cast<const char*>(engine_.DecodedWord()), size_t(engine_.DecodedLength()));
    while (!stored.empty() && uint8_t(stored.back()) == kVariantByte) stored.pop_back();
    if ((engine_.CapitalFlag() || beganCapital) && !stored.empty()) stored[0] = char(Upper(uint8_t(stored[0])));
    if (allCapitals)
      for (char& ch : stored) ch = char(Upper(uint8_t(ch)));
    if (engine_.PeriodFlag()) stored += '.';
    append(reinterpret_cast<const uint8_t*>(stored.data()), int(stored.size()));
    if (lead > 0 || trail > 0) {
      std::string rebuilt(reinterpret_cast<const char*>(w), size_t(lead));
      rebuilt += stored;
      for (int i = length - trail; i < length; ++i) {
        // A trailing byte that repeats the one before it (the stored period again) is dropped.
        if (!rebuilt.empty() && uint8_t(rebuilt.back()) == w[i]) continue;
        rebuilt += char(w[i]);
      }
      const int m = std::min<int>(int(rebuilt.size()), kRoom - 1);
      if (engine_.Check(reinterpret_cast<const uint8_t*>(rebuilt.data()), m) > 0)
        append(reinterpret_cast<const uint8_t*>(rebuilt.data()), m);
    }
    return kKindStoredForm;
  }
  return kNoCandidate;
}

// ---- the passes ------------------------------------------------------------------------------------

void Suggester::Suggest(const uint8_t* word, int length, HostHandle list) {
  list_ = list;
  used_ = 0;
  hits_ = 0;
  lastPass_ = 0;
  if (list) {
    HostHandle h = list;
    Resize(&h, 0);
  }
  int n = 0;
  while (word && n < length && word[n] != ' ') ++n;
  if (n >= 1 && n <= kMaxSuggestLength) {
    // All capitals: more than one byte, nothing trimmed, no lower-case letter after the first.
    uint8_t core[kRoom];
    std::memcpy(core, word, size_t(n));
    int lead = 0, trail = 0;
    const int coreLength = engine_.TrimToCore(core, n, &lead, &trail);
    allCaps_ = n > 1 && coreLength == n && lead == 0 && trail == 0;
    for (int i = 1; allCaps_ && i < n; ++i)
      if (IsLower(word[i])) allCaps_ = false;
    RunPasses(word, n);
  }
  const uint8_t zero = 0;
  Append(list, &zero, 1, false);
}

void Suggester::RunPasses(const uint8_t* w, int n) {
  uint8_t c[kRoom + 16];
  auto modifier = [] { return HostIsModifierDown() != 0; };
  auto found = [&](int m) { return Try(c, m) != kNoCandidate; };

  HostBusyTick();
  lastPass_ = 0;
  switch (Try(w, n)) {
    case kKindGluedNumber:
    case kKindStoredForm: hits_ += 1; break;
    case kNoCandidate: break;
    default: return;
  }

  // Pass 1: rewrites.
  lastPass_ = 1;
  bool done = false;
  for (int k = 0; k < n && !done; ++k) {
    for (int i = 0; i < kRewriteCount && !done; ++i) {
      const RowParts row = Parts(kRewriteRows[i]);
      if (row.findLength > n - k) continue;
      const int order = engine_.Compare(row.find, row.findLength, w + k, row.findLength);
      if (order > 0) break;
      if (order != 0) continue;
      const int m = k + row.replacementLength + (n - k - row.findLength);
      if (m >= kRoom) continue;
      std::memcpy(c, w, size_t(k));
      std::memcpy(c + k, row.replacement, size_t(row.replacementLength));
      std::memcpy(c + k + row.replacementLength, w + k + row.findLength, size_t(n - k - row.findLength));
      if (found(m)) {
        hits_ += 2;
        if (w[k] != '.' && w[k] != '!' && w[k] != '?') done = true;
      }
    }
  }
  if (modifier()) return;

  // Pass 2: the trade-mark sign.
  lastPass_ = 2;
  if (w[n - 1] != '-') {
    std::memcpy(c, w, size_t(n));
    c[n] = kTradeMark;
    if (found(n + 1)) return;
  }

  // Pass 3: transpositions where the swapped pair is not the rarer one.
  lastPass_ = 3;
  for (int j = n - 2; j >= 0; --j) {
    if (PairScore(w[j], w[j + 1]) < PairScore(w[j + 1], w[j])) continue;
    std::memcpy(c, w, size_t(n));
    std::swap(c[j], c[j + 1]);
    if (found(n)) {
      hits_ += 2;
      break;
    }
  }

  // Pass 4: deletions.
  lastPass_ = 4;
  for (int i = n - 1; i >= 0 && n > 1; --i) {
    const bool edge = i == 0 || i == n - 1;
    if (!edge && PairScore(w[i - 1], w[i]) < PairScore(w[i - 1], w[i + 1]) &&
        PairScore(w[i], w[i + 1]) < PairScore(w[i - 1], w[i + 1]))
      continue;
    std::memcpy(c, w, size_t(i));
    std::memcpy(c + i, w + i + 1, size_t(n - i - 1));
    if (found(n - 1)) {
      hits_ += 2;
      break;
    }
  }
  if (modifier()) return;

  // Pass 5: doubled letters.
  lastPass_ = 5;
  for (int i = n - 1; i >= 0; --i) {
    const uint8_t next = i + 1 < n ? w[i + 1] : 0;
    if (w[i] == next) continue;
    std::memcpy(c, w, size_t(i + 1));
    std::memcpy(c + i + 1, w + i, size_t(n - i));
    if (found(n + 1)) {
      hits_ += 2;
      break;
    }
  }

  // Pass 6: split words.
  lastPass_ = 6;
  for (int k = n - 2; k >= 2; --k) {
    if (!IsLetter(w[k - 1]) || !IsLetter(w[k])) continue;
    std::memcpy(c, w, size_t(k));
    c[k] = ' ';
    std::memcpy(c + k + 1, w + k, size_t(n - k));
    if (found(n + 1)) {
      hits_ += 1;
      break;
    }
  }
  if (hits_ > 1 || modifier()) return;

  // Pass 7: keyboard slips.
  HostBusyTick();
  lastPass_ = 7;
  for (int i = n - 1; i >= 0; --i) {
    if (!IsLetter(w[i])) continue;
    const bool capital = IsUpper(w[i]);
    for (const char* k = kKeyboardRows[Lower(w[i]) - 'a']; *k; ++k) {
      const uint8_t key = capital ? uint8_t(*k - 32) : uint8_t(*k);
      const bool inner = i > 0 && i < n - 1;
      if (inner && PairScore(w[i - 1], key) > PairScore(w[i - 1], w[i]) + 1 &&
          PairScore(key, w[i + 1]) > PairScore(w[i], w[i + 1]) + 1)
        continue;
      std::memcpy(c, w, size_t(n));
      c[i] = key;
      if (found(n)) return;
    }
  }
  if (hits_ != 0 || modifier()) return;

  // Pass 8: inserted letters.
  HostBusyTick();
  lastPass_ = 8;
  for (int m = n; m >= 1; --m) {
    const uint8_t before = w[m - 1];
    if (IsLetter(before)) {
      const bool capital = IsUpper(before);
      for (const char* f = kFollowerRows[Lower(before) - 'a']; *f; ++f) {
        const uint8_t ins = capital ? uint8_t(*f - 32) : uint8_t(*f);
        if (m != n && PairScore(before, ins) > PairScore(before, w[m]) && PairScore(ins, w[m]) > PairScore(before, w[m]))
          continue;
        std::memcpy(c, w, size_t(m));
        c[m] = ins;
        std::memcpy(c + m + 1, w + m, size_t(n - m));
        if (found(n + 1)) return;
      }
    }
    if (modifier()) return;
  }
  const bool capital = IsUpper(w[0]);
  for (uint8_t letter = 'a'; letter <= 'z'; ++letter) {
    c[0] = capital ? Upper(letter) : letter;
    std::memcpy(c + 1, w, size_t(n));
    if (capital) c[1] = Lower(c[1]);
    if (found(n + 1)) return;
  }

  // Pass 9: the nearest words, when nothing else was found.
  lastPass_ = 9;
  if (used_ == 0) NearestWords(w, n);
}

void Suggester::NearestWords(const uint8_t* w, int n) {
  DictionaryHeader* h = engine_.Header();
  if (!h || h->wordDataSize == 0) return;
  uint8_t core[kRoom + 4];
  std::memcpy(core, w, size_t(n));
  int lead = 0, trail = 0;
  const int coreLength = engine_.TrimToCore(core, n, &lead, &trail);
  if (coreLength <= 0) return;
  const bool capitalAfterTrim = lead < n && IsUpper(w[lead]);
  const ListKind saved = engine_.CurrentList();
  engine_.SelectList(ListKind::Main);
  const int32_t r = engine_.Search(core, coreLength);
  const int32_t size = int32_t(h->wordDataSize);
  // Found: the entry holding it. Not found: the bisection's lower bound is the end byte of the
  // last entry whose first word sorts below the word, and that entry (its group) is the place.
  int32_t place = std::clamp<int32_t>(r > 0 ? r - 1 : -r - 3, 0, size - 1);

  // The words of the entry holding `place` and the index of the first that does not sort
  // below the word.
  std::vector<std::string> words;
  int32_t start = 0, end = 0;
  engine_.WordsOfEntry(place, &words, &start, &end);
  auto plain = [&](const std::string& raw, bool* capital, bool* period) {
    uint8_t b[kRoom * 2];
    const int len = std::min<int>(int(raw.size()), int(sizeof b));
    std::memcpy(b, raw.data(), size_t(len));
    uint32_t tag = 0;
    int m = engine_.StripWord(b, len, capital, period, &tag);
    while (m > 0 && b[m - 1] == kVariantByte) --m;
    return std::string(reinterpret_cast<const char*>(b), size_t(m));
  };
  int index = 0;
  for (bool cap, per; index < int(words.size()); ++index) {
    const std::string p = plain(words[index], &cap, &per);
    if (engine_.Compare(reinterpret_cast<const uint8_t*>(p.data()), int(p.size()), core, coreLength) >= 0) break;
  }
  // Two words back, into the previous entries where needed.
  for (int back = 0; back < 2; ++back) {
    if (index > 0) {
      --index;
      continue;
    }
    if (start < 2) break;
    engine_.WordsOfEntry(start - 2, &words, &start, &end);
    index = std::max(0, int(words.size()) - 1);
  }
  // Then four words in order, into the following entries.
  for (int taken = 0; taken < 4;) {
    if (index >= int(words.size())) {
      if (end >= size || end <= start) break;
      engine_.WordsOfEntry(end, &words, &start, &end);
      index = 0;
      if (words.empty()) break;
      continue;
    }
    bool cap = false, per = false;
    std::string s = plain(words[index++], &cap, &per);
    ++taken;
    if (s.empty()) continue;
    if (cap || capitalAfterTrim) s[0] = char(Upper(uint8_t(s[0])));
    if (allCaps_)
      for (char& ch : s) ch = char(Upper(uint8_t(ch)));
    if (per) s += '.';
    if (lead > 0 || trail > 0) {
      std::string rebuilt(reinterpret_cast<const char*>(w), size_t(lead));
      rebuilt += s;
      rebuilt.append(reinterpret_cast<const char*>(w) + n - trail, size_t(trail));
      Try(reinterpret_cast<const uint8_t*>(rebuilt.data()), std::min<int>(int(rebuilt.size()), kRoom - 1));
    } else {
      Append(list_, reinterpret_cast<const uint8_t*>(s.data()), int(s.size()));
    }
  }
  engine_.SelectList(saved);
}

}  // namespace speller
