// Spelling suggestions: candidate spellings of a misspelt word built by a fixed sequence of
// passes (its own corrected form, rewrites, a trade-mark sign, transpositions, deletions,
// doubled letters, split words, keyboard slips, insertions, the nearest dictionary words), each
// checked with the word check and the accepted ones collected in a list.
#pragma once

#include <cstdint>

#include "speller_engine.h"

namespace speller {

// The rewrite pairs: rows of 11 bytes (the text to find, a tab, the replacement, zero bytes),
// sorted by the dictionary collation of the first column.
constexpr int kRewriteRowSize = 11;
constexpr int kRewriteCount = 211;
extern const uint8_t (&kRewriteRows)[kRewriteCount + 1][kRewriteRowSize];  // ended by an empty row
// Keyboard neighbours and letter followers (most common first) of a..z.
extern const char* const kKeyboardRows[26];
extern const char* const kFollowerRows[26];

// The position (0..12) of y in x's follower row, both taken in lower case; 25 when y is not in
// it or either is no letter. Lower: a more common pair.
int PairScore(uint8_t x, uint8_t y);

// Kinds the candidate check answers.
constexpr int kNoCandidate = 0;
constexpr int kKindNumberLetter = 1;
constexpr int kKindGluedNumber = 3;
constexpr int kKindStoredForm = 4;
constexpr int kKindAccepted = 5;
constexpr int kKindClock = 21;
constexpr int kKindOrdinal = 22;

constexpr int kMaxSuggestLength = 60;

class Suggester {
 public:
  explicit Suggester(Engine& engine) : engine_(engine) {}

  // Fills `list` (a host handle, emptied first) with the suggestions for the word (the text up
  // to its first space), each followed by a carriage return, then one zero byte.
  void Suggest(const uint8_t* word, int length, HostHandle list);
  // Checks one candidate and appends what it yields: the kind, 0 when nothing was added.
  int CandidateCheck(const uint8_t* candidate, int length, bool allCapitals, HostHandle list);

  // Which pass ended the last search (0..9), and the hit score it had.
  int LastPass() const { return lastPass_; }
  int HitScore() const { return hits_; }

 private:
  bool Append(HostHandle list, const uint8_t* bytes, int length, bool separator = true);
  int Try(const uint8_t* candidate, int length) { return CandidateCheck(candidate, length, allCaps_, list_); }
  // Runs passes 0..9; true when a pass ended the search before the last.
  void RunPasses(const uint8_t* w, int n);
  void NearestWords(const uint8_t* w, int n);

  Engine& engine_;
  HostHandle list_ = 0;
  int32_t used_ = 0;
  bool allCaps_ = false;
  int hits_ = 0;
  int lastPass_ = 0;
};

}  // namespace speller
