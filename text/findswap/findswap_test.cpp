// Search and replace: the match on its own, and the tool through the real host as the user
// drives its dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "findswap_core.h"
#include "hostapp/failures.h"
#include "hostapp/text.h"
#include "hostapp/testing/kit.h"
#include "hostapp/trace.h"
#include "host/services.h"

namespace {

using dxtest::LTWH;
using findswap::FindIn;
using findswap::kMatchCase;
using findswap::kWholeWord;

int32_t Find(const std::string& text, const std::string& find, int options, int32_t start = 0) {
  return FindIn(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), start,
                reinterpret_cast<const uint8_t*>(find.data()), static_cast<int>(find.size()), options);
}

TEST(FindIn, MatchesCaseAndWholeWords) {
  struct Case {
    const char* text;
    const char* find;
    int options;
    int32_t want;
  };
  const Case cases[] = {
      {"xx ABC", "abc", 0, 3},
      {"xx aBc", "abc", 0, 3},
      {"xx ABC abc", "abc", kMatchCase, 7},
      {"caf\xC9", "caf\xE9", 0, -1},        // only the ASCII letters fold
      {"caf\xE9", "caf\xE9", 0, 0},
      {"cats tomcat", "cat", kWholeWord, -1},
      {"cats tomcat", "cat", 0, 0},
      {"a cat.", "cat", kWholeWord, 2},     // before a full stop
      {"cat", "cat", kWholeWord, 0},        // the whole text
      {"cat and", "cat", kWholeWord, 0},    // at the start
      {"the cat", "cat", kWholeWord, 4},    // at the end
      {"cat1 2cat", "cat", kWholeWord, -1}, // digits belong to the word
      {"\x8E""cat cat\x8E", "cat", kWholeWord, -1},  // so do the accented letters
      {"(cat)", "cat", kWholeWord, 1},
      {"cat.", "cat.", kWholeWord, 0},      // a find ending in punctuation: the plain test
      {"cat.s", "cat.", kWholeWord, -1},
      {"ab", "abc", 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Find(c.text, c.find, c.options), c.want) << c.text << " / " << c.find << " / " << c.options;
  }
  // From a start position on; a start past the text finds nothing.
  EXPECT_EQ(Find("cat cat", "cat", 0, 1), 4);
  EXPECT_EQ(Find("cat", "cat", 0, 4), -1);
  EXPECT_EQ(Find("cat", "", 0), -1);
}

class FindSwapTest : public dxtest::ToolKit<findswap::kSignature> {
 protected:
  void SetUp() override {
    ToolKit::SetUp();
    dxwin::ClearShown();
  }
  std::string Texts(const std::vector<ObjectNumber>& objects) {
    std::string all;
    for (ObjectNumber t : objects) all += hostapp::TextOf(host(), t) + "|";
    return all;
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& m : dxwin::Shown().messageBoxes) texts.push_back(m.caption + ": " + m.text);
    return texts;
  }
  // The selection of the open text, or "closed".
  std::string Selected() {
    const ObjectNumber t = hostapp::EditedTextObject(host());
    if (t < 0) return "closed";
    HostHandle h = 0;  // the document record keeps it unaligned
    std::memcpy(&h, static_cast<uint8_t*>(reinterpret_cast<void*>(HostGetValueLong(HV_DOCUMENT))) + 2514, sizeof h);
    const auto* r = static_cast<const TextEditRecord*>(HostLockHandle(h));
    return "#" + std::to_string(t) + " " + std::to_string(r->selStart) + "-" + std::to_string(r->selEnd);
  }
  void ClearDrawing() {
    if (!host().LayerObjects().empty()) Run("pick all\ndelete\n");
  }
  const std::string kChoose = "choose \"Search && Replace\"\n";
};

TEST_F(FindSwapTest, DescriptorAndMenu) {
  ExpectDescriptor(tool_, 0x0004, 0x00040200, 0x00000002);
  bool found = false;
  for (const hostapp::MenuItemInfo& m : host().MenuItems()) {
    if (m.tool == tool_) {
      EXPECT_EQ(m.text, "Search && &Replace...");
      EXPECT_EQ(m.kind, 6);
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(FindSwapTest, FindNextWalksLayersGroupsAndWrapsOnce) {
  const ObjectNumber a = MakeText(LTWH(10, 10, 200, 20), "one cat here");
  const ObjectNumber b = MakeText(LTWH(10, 40, 200, 20), "no match");
  const ObjectNumber c = MakeText(LTWH(10, 70, 200, 20), "grouped cat");
  MakeGroup({b, c});
  ASSERT_TRUE(host().AddLayer("Second"));
  const ObjectNumber d = MakeText(LTWH(10, 100, 200, 20), "second layer CAT");
  // Each Find Next shows the next find, selected in its open text; past the end the tool asks
  // once, goes on from the start, and the second time says the end is reached.
  QueueUser("type 1152 \"cat\"\nclick 1\nclick 1\nclick 1\nclick 1\nanswer ok\nclick 1\nclick 1\nclick 1\nanswer ok\n"
            "click 1\nclick 2\n");
  Run(kChoose);
  const auto& dialogs = dxwin::Shown().dialogs;
  ASSERT_FALSE(dialogs.empty());
  EXPECT_EQ(dialogs.back().caption, "Search & Replace");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Draxel: Could not find 'cat'. Continue \rsearch from beginning of document?",
                         "Draxel: End of document reached."}));
  // The last Find Next after the end started again at the first text.
  EXPECT_EQ(Selected(), "#" + std::to_string(a) + " 4-7");
  EXPECT_EQ(Texts({a, b, c, d}), "one cat here|no match|grouped cat|second layer CAT|");
  ExpectSoundDocument();
}

TEST_F(FindSwapTest, FirstFindStartsAtTheEditedTextsSelection) {
  const std::string made = Run("text new 10 10 300 30\ntext type \"cat one cat two cat\"\ntext select 5 5\n");
  const ObjectNumber t = hostapp::EditedTextObject(host());
  QueueUser("type 1152 \"cat\"\nclick 1\nclick 2\n");
  Run(kChoose);
  EXPECT_EQ(Selected(), "#" + std::to_string(t) + " 8-11");
}

TEST_F(FindSwapTest, ReplaceThenFindNextGoesOnAfterTheReplacement) {
  // Shorter and longer replacements: the next find is the next occurrence after what went in.
  struct Case {
    const char* replacement;
    const char* after;
    const char* selected;
  };
  const Case cases[] = {
      {"c", "c catcat cat", " 2-5"},       // R < L: the find right after is not skipped
      {"cattle", "cattle catcat cat", " 7-10"},  // R > L: not found inside the replacement
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacement);
    ClearDrawing();
    const ObjectNumber t = MakeText(LTWH(10, 10, 300, 20), "cat catcat cat");
    QueueUser(std::string("type 1152 \"cat\"\ntype 1153 \"") + c.replacement + "\"\nclick 1\nclick 1024\nclick 2\n");
    Run(kChoose);
    EXPECT_EQ(hostapp::TextOf(host(), t), c.after);
    EXPECT_EQ(Selected(), "#" + std::to_string(t) + c.selected);
  }
}

TEST_F(FindSwapTest, ReplaceAllEndsWhenTheReplacementHoldsTheFind) {
  const ObjectNumber a = MakeText(LTWH(10, 10, 300, 20), "a cat and a Cat");
  const ObjectNumber b = MakeText(LTWH(10, 40, 300, 20), "catalogue");
  const ObjectNumber c = MakeText(LTWH(10, 70, 300, 20), "dog");
  MakeGroup({b, c});
  QueueUser("type 1152 \"cat\"\ntype 1153 \"tomcat\"\nclick 1025\nclick 2\n");
  Run(kChoose);
  EXPECT_EQ(Texts({a, b}), "a tomcat and a tomcat|tomcatalogue|");
  // Whole words and case, from the check boxes.
  QueueUser("type 1152 \"tomcat\"\ntype 1153 \"dog\"\ncheck 1040 1\ncheck 1041 1\nclick 1025\nclick 2\n");
  Run(kChoose);
  EXPECT_EQ(Texts({a, b}), "a dog and a dog|tomcatalogue|");
  EXPECT_EQ(Selected(), "closed");
  ExpectSoundDocument();
}

TEST_F(FindSwapTest, ReplaceAllPassesOverATextItCannotOpen) {
  const ObjectNumber good = MakeText(LTWH(10, 10, 300, 20), "a cat");
  // Stored characters the tool can read, in a record the host refuses (its blocks run past it).
  const ObjectNumber bad = MakeText(LTWH(10, 40, 300, 20), "cat");
  std::vector<uint8_t> data = host().ObjectData(bad);
  ASSERT_GE(data.size(), 38u);
  const int32_t huge = 0x7FFF0000;
  std::memcpy(data.data() + 26, &huge, sizeof huge);
  ASSERT_TRUE(host().SetObjectData(bad, data.data(), data.size()));
  // An empty replacement: passing over must still move on.
  QueueUser("type 1152 \"cat\"\nclick 1025\nclick 2\n");
  Run(kChoose);
  EXPECT_EQ(hostapp::TextOf(host(), good), "a ");
  EXPECT_EQ(host().ObjectData(bad), data);
}

TEST_F(FindSwapTest, AFailedListDoesNotReplaceInPartOfTheDrawing) {
  // Sixty texts: the list grows once while it is collected. Wherever an allocation fails, the
  // command replaces in every text or in none.
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    ClearDrawing();
    std::vector<ObjectNumber> texts;
    for (int i = 0; i < 60; ++i) texts.push_back(MakeText(LTWH(10 + 100 * (i / 20), 10 + 12 * (i % 20), 90, 10), "cat"));
    const size_t beeps = dxwin::Shown().beeps.size();
    QueueUser("type 1152 \"cat\"\ntype 1153 \"dog\"\nclick 1025\nclick 2\n");
    hostapp::ArmFailure(host(), hostapp::FailureKind::kAllocation, k);
    std::string out, error;
    TryRun(kChoose, &out, &error);
    hostapp::DisarmFailures(host());
    int replaced = 0;
    for (ObjectNumber t : texts) replaced += hostapp::TextOf(host(), t) == "dog";
    if (replaced == 0) {
      EXPECT_GT(dxwin::Shown().beeps.size(), beeps) << "nothing replaced and nothing said";
    } else {
      EXPECT_EQ(replaced, 60);
    }
    dxwin::ScriptClear();
  }
}

TEST_F(FindSwapTest, ReplaceAllThroughAScriptAtAZoomedScrolledView) {
  const std::string out = Run(
      "view 1.5 20 10\n"
      "text new 30 30 300 50\ntext type \"Draft: the draft is a draft.\"\ntext end\n"
      "text new 30 80 300 100\ntext type \"drafty draft\"\ntext end\n"
      "type 1152 \"draft\"\ntype 1153 \"final\"\ncheck 1040 1\nclick 1025\nclick 2\n" +
      kChoose);
  std::vector<ObjectNumber> all = host().LayerObjects();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(Texts(all), "final: the final is a final.|drafty final|");
  const dxtest::Image picture = Render(480, 200);
  EXPECT_GT(picture.InkIn(0, 0, 480, 200), 0);
  ExpectSoundDocument();
}

TEST_F(FindSwapTest, NoFailureHalfReplaces) {
  const std::string texts =
      "text new 20 20 300 40\ntext type \"a cat and a cat\"\ntext end\n"
      "text new 20 60 300 80\ntext type \"cat\"\ntext end\ncreate rect 320 60 340 80\npick 4 5\ngroup\n";
  const std::string all = "type 1152 \"cat\"\ntype 1153 \"dog\"\nclick 1025\nclick 2\n" + kChoose;
  SweepFailures({
      {"replace all", texts, all, {}, {}, false},
      {"find and replace", texts, "type 1152 \"cat\"\ntype 1153 \"dog\"\nclick 1\nclick 1024\nclick 2\n" + kChoose, {}, {}, false},
      {"undo", texts + all, "undo\n"},
  });
}

}  // namespace
