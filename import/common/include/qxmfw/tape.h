// A token sink for the filters' tests that records every call: the token, its payload bytes (a variable
// token's block, its item count), the block sizes asked for, and a call that answers 0x7447.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qxm/qxm.h"

struct Token {
  uint16_t token;
  std::vector<uint8_t> bytes;
  uint16_t count = 0;
  bool variable = false;
  uint32_t Value() const {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data(), std::min<size_t>(4, bytes.size()));
    return v;
  }
  template <class T>
  T As(size_t offset = 0) const {
    T t{};
    if (offset < bytes.size()) std::memcpy(&t, bytes.data() + offset, std::min(sizeof t, bytes.size() - offset));
    return t;
  }
};

struct Tape {
  std::vector<Token> tokens;
  std::vector<uint16_t> wants;  // the sizes of the blocks asked for
  std::vector<uint8_t> block = std::vector<uint8_t>(0x10000);
  uint16_t pending = 0;
  int calls = 0;     // calls that post or open a block
  int refuseAt = 0;  // the call (1-based) that answers QXM_ERR_NO_MEMORY, with a null block
  std::vector<uint16_t> Numbers() const {
    std::vector<uint16_t> n;
    for (const Token& t : tokens) n.push_back(t.token);
    return n;
  }
  bool Refuse() { return ++calls == refuseAt; }
};

inline Tape& TapeOf(intptr_t cd) { return *reinterpret_cast<Tape*>(cd); }

inline QxmTokenSink TapeSink(Tape* tape) {
  QxmTokenSink s{};
  s.clientData = reinterpret_cast<intptr_t>(tape);
  s.postTokenNoData = [](intptr_t cd, uint16_t t) -> uint16_t {
    if (TapeOf(cd).Refuse()) return QXM_ERR_NO_MEMORY;
    TapeOf(cd).tokens.push_back({t, {}});
    return 0;
  };
  s.postTokenStructData = [](intptr_t cd, uint16_t t, uint16_t n, const void* d) -> uint16_t {
    if (TapeOf(cd).Refuse()) return QXM_ERR_NO_MEMORY;
    auto* b = static_cast<const uint8_t*>(d);
    TapeOf(cd).tokens.push_back({t, std::vector<uint8_t>(b, b + n)});
    return 0;
  };
  s.getBuffSize = [](intptr_t, uint16_t* aim, uint16_t* largest) -> uint16_t {
    *aim = 0x8000;
    *largest = 0xFFFF;
    return 0;
  };
  s.beginPostTokenVarData = [](intptr_t cd, uint16_t t, uint16_t want, void** out) -> uint16_t {
    Tape& tape = TapeOf(cd);
    if (tape.Refuse()) {
      *out = nullptr;
      return QXM_ERR_NO_MEMORY;
    }
    tape.pending = t;
    tape.wants.push_back(want);
    *out = tape.block.data();
    return 0;
  };
  s.endPostTokenVarData = [](intptr_t cd, uint16_t count, uint16_t bytes) -> uint16_t {
    Tape& tape = TapeOf(cd);
    tape.tokens.push_back(
        {tape.pending, std::vector<uint8_t>(tape.block.begin(), tape.block.begin() + bytes), count, true});
    return 0;
  };
  s.abortPostTokenVarData = [](intptr_t) -> uint16_t { return 0; };
  return s;
}
