// What the speller's tests share: a host with no tools, dictionaries built by the dictionary
// builder from word lists, and an engine open on them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostapp/testing/kit.h"
#include "speller_engine.h"

namespace spellertest {

using Bytes = std::vector<uint8_t>;

inline Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class SpellerKit : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHostWithoutTools(); }
  void TearDown() override {
    engine_.Close(true);
    HostKit::TearDown();
  }

  // Runs the builder on a word list file; the dictionary's path (its user environment beside
  // it as USER.DIC).
  std::string BuildFrom(const std::string& list, const std::string& dir) {
    std::string dic = dir + "/TEST.DIC";
    std::string command = std::string("'") + SPELLER_BUILDER + "' --user-env '" + dir + "/USER.DIC' '" + list +
                          "' '" + dic + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dic;
  }
  std::string Build(const std::vector<std::string>& words, const std::string& name = "dict") {
    std::string dir = dxtest::FreshDir(name);
    std::ofstream(dir + "/words.txt") << [&] {
      std::string all;
      for (const std::string& w : words) all += w + "\n";
      return all;
    }();
    return BuildFrom(dir + "/words.txt", dir);
  }
  // Opens the dictionary and the user environment beside it.
  void Open(const std::string& dic) {
    ASSERT_TRUE(engine_.Reset());
    ASSERT_EQ(engine_.OpenDictionary(dic.c_str()), 0);
    std::string user = dic.substr(0, dic.find_last_of('/')) + "/USER.DIC";
    ASSERT_EQ(engine_.OpenUserEnvironment(user.c_str()), 0);
  }

  int32_t Search(speller::ListKind list, const std::string& word) {
    engine_.SelectList(list);
    return engine_.Search(reinterpret_cast<const uint8_t*>(word.data()), int(word.size()));
  }
  std::string Decoded() {
    return std::string(reinterpret_cast<const char*>(engine_.DecodedWord()), size_t(engine_.DecodedLength()));
  }
  // Inserts into the user list at the place a search gives.
  int Insert(const std::string& word, uint32_t tag, bool capital = false, bool period = false) {
    int32_t place = Search(speller::ListKind::User, word);
    int r = engine_.Insert(reinterpret_cast<const uint8_t*>(word.data()), int(word.size()), tag, capital, period, place);
    if (r == 0) engine_.Header()->userDataSize = uint32_t(engine_.UserListSize());
    return r;
  }
  int32_t Check(const std::string& word) {
    return engine_.Check(reinterpret_cast<const uint8_t*>(word.data()), int(word.size()));
  }

  speller::Engine engine_;
};

}  // namespace spellertest
