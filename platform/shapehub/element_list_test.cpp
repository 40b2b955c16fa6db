// The element list as tools drive it: through the slot table, with 1-based indexes, a find
// that stops at the first match, disposal walks, adopted blocks and refused bad calls.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shapehub/element_list.h"
#include "windows.h"

namespace {

// Exercises the element list through its slot table, using small fixed-size records as elements.
// The fixture makes and initialises one list per test, then destroys it and compares the live-list
// count with the one taken at the start, so a leaked list fails its test. Callbacks passed to find
// and to the disposal walk record what they visit in a shared vector, which has to be cleared
// before each walk.
struct Rec {
  int16_t font;
  int16_t style;
  int32_t value;
};

// Packs font into the low 16 bits and style into the high 16, then compares that with the key's
// low 32 bits. The uint16_t casts stop a negative font from sign-extending over the style half.
int16_t MatchKey(void* element, intptr_t key) {
  const auto* r = static_cast<const Rec*>(element);
  return (static_cast<uint32_t>(static_cast<uint16_t>(r->font)) | static_cast<uint32_t>(static_cast<uint16_t>(r->style)) << 16) ==
                 static_cast<uint32_t>(key)
             ? 1
             : 0;
}

// Global because an ElementProc gets only the element, with no argument for caller state.
std::vector<int32_t> g_seen;
void Record(void* element) { g_seen.push_back(static_cast<Rec*>(element)->value); }
// Answering 0 for each element keeps find from stopping early, so it walks the whole list.
int16_t Never(void* element, intptr_t) {
  Record(element);
  return 0;
}

class ElementListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = shapehub::LiveElementLists();
    list_ = NewHostElementList();
    ASSERT_NE(list_, nullptr);
    ASSERT_EQ(ElementCall<HEL_INIT>(list_)(list_, sizeof(Rec), 1), 0);
  }
  void TearDown() override {
    // Has to come before the count check, since the list stays live until it is destroyed.
    if (list_) ElementCall<HEL_DESTROY>(list_)(list_);
    EXPECT_EQ(shapehub::LiveElementLists(), base_);
    // Cancels a failure still armed, which would otherwise hit a growth in a later test.
    shapehub::FailElementGrowth(0);
  }
  int16_t Append(int16_t font, int16_t style, int32_t value) {
    Rec r{font, style, value};
    return ElementCall<HEL_APPEND>(list_)(list_, &r);
  }
  HostElementList* list_ = nullptr;
  int base_ = 0;
};

TEST_F(ElementListTest, AppendGetPutAndFindByKey) {
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Append(static_cast<int16_t>(i), static_cast<int16_t>(i % 3), i * 10), 0);
  EXPECT_EQ(list_->count, 100);
  EXPECT_EQ(ElementCall<HEL_BYTE_COUNT>(list_)(list_), 100 * static_cast<int32_t>(sizeof(Rec)));
  Rec r{};
  ASSERT_EQ(ElementCall<HEL_GET>(list_)(list_, 1, &r), 0);
  EXPECT_EQ(r.value, 0);
  ASSERT_EQ(ElementCall<HEL_GET>(list_)(list_, 100, &r), 0);
  EXPECT_EQ(r.value, 990);
  ASSERT_EQ(ElementCall<HEL_GET>(list_)(list_, 50, &r), 0);
  // The record read back keeps font 49 and style 1, so the put changes only the value and the key
  // search below still finds it at 50.
  r.value = -5;
  ASSERT_EQ(ElementCall<HEL_PUT>(list_)(list_, 50, &r), 0);
  uint32_t key = 49u | (1u << 16);  // font 49, style 49 % 3
  EXPECT_EQ(ElementCall<HEL_FIND>(list_)(list_, &MatchKey, static_cast<intptr_t>(key)), 50);
  ASSERT_EQ(ElementCall<HEL_GET>(list_)(list_, 50, &r), 0);
  EXPECT_EQ(r.value, -5);
  // Font 7 was stored with style 7 % 3 = 1, so style 2 matches nothing; 0 can mean "none" because
  // indexes start at 1.
  EXPECT_EQ(ElementCall<HEL_FIND>(list_)(list_, &MatchKey, static_cast<intptr_t>(7u | (2u << 16))), 0);
}

TEST_F(ElementListTest, WalksVisitEveryElementInOrder) {
  for (int i = 1; i <= 5; ++i) Append(0, 0, i);
  g_seen.clear();
  EXPECT_EQ(ElementCall<HEL_FIND>(list_)(list_, &Never, 0), 0);
  EXPECT_EQ(g_seen, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  g_seen.clear();
  ElementCall<HEL_DISPOSE_EACH>(list_)(list_, &Record);
  EXPECT_EQ(g_seen, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  // Reversed, with an odd and then an even count.
  ElementCall<HEL_REVERSE>(list_)(list_);
  g_seen.clear();
  ElementCall<HEL_DISPOSE_EACH>(list_)(list_, &Record);
  EXPECT_EQ(g_seen, (std::vector<int32_t>{5, 4, 3, 2, 1}));
  // The list is now 5, 4, 3, 2, 1, 6, and reversing it gives 6, 1, 2, 3, 4, 5.
  Append(0, 0, 6);
  ElementCall<HEL_REVERSE>(list_)(list_);
  g_seen.clear();
  ElementCall<HEL_DISPOSE_EACH>(list_)(list_, &Record);
  EXPECT_EQ(g_seen, (std::vector<int32_t>{6, 1, 2, 3, 4, 5}));
}

TEST_F(ElementListTest, AGrowthStepIsTheLeastAGrowthAdds) {
  ElementCall<HEL_GROWTH>(list_)(list_, 500);
  Append(0, 0, 1);
  EXPECT_GE(list_->capacity, 500);
  for (int i = 0; i < 600; ++i) ASSERT_EQ(Append(0, 0, i), 0);
  EXPECT_GE(list_->capacity, 1000);
  EXPECT_EQ(list_->count, 601);
}

TEST_F(ElementListTest, BadCallsAreRefusedAndLeaveTheListAlone) {
  Append(1, 1, 1);
  Rec r{};
  EXPECT_NE(ElementCall<HEL_GET>(list_)(list_, 0, &r), 0);
  EXPECT_NE(ElementCall<HEL_GET>(list_)(list_, 2, &r), 0);
  EXPECT_NE(ElementCall<HEL_PUT>(list_)(list_, -1, &r), 0);
  EXPECT_NE(ElementCall<HEL_INIT>(list_)(list_, 8, 1), 0);  // already initialised
  EXPECT_NE(ElementCall<HEL_APPEND>(list_)(list_, nullptr), 0);
  EXPECT_EQ(list_->count, 1);
  // Growth that fails for memory leaves the elements as they were.
  for (int i = 0; i < 7; ++i) Append(0, 0, i);  // fills the first storage
  // One element plus seven makes eight, so the next append must grow the storage and meets the
  // armed failure. It fires once, and the retry succeeds.
  shapehub::FailElementGrowth(1);
  EXPECT_NE(Append(9, 9, 9), 0);
  EXPECT_EQ(list_->count, 8);
  EXPECT_EQ(Append(9, 9, 9), 0);
  EXPECT_EQ(list_->count, 9);

  HostElementList* blank = NewHostElementList();
  Rec any{};
  EXPECT_NE(ElementCall<HEL_APPEND>(blank)(blank, &any), 0);  // never initialised
  EXPECT_NE(ElementCall<HEL_INIT>(blank)(blank, 0, 1), 0);
  ElementCall<HEL_DESTROY>(blank)(blank);
}

TEST_F(ElementListTest, AdoptsABlockOfWholeElements) {
  HostElementList* other = NewHostElementList();
  ASSERT_EQ(ElementCall<HEL_INIT>(other)(other, sizeof(Rec), 1), 0);
  HGLOBAL odd = GlobalAlloc(GMEM_MOVEABLE, sizeof(Rec) * 3 + 1);
  EXPECT_EQ(ElementCall<HEL_ADOPT>(other)(other, -1, odd, 1), 0);  // not whole elements: refused
  // A refused block still belongs to the caller.
  GlobalFree(odd);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(Rec) * 3);
  auto* recs = static_cast<Rec*>(GlobalLock(block));
  for (int i = 0; i < 3; ++i) recs[i] = Rec{0, 0, 100 + i};
  GlobalUnlock(block);
  // Adopt answers nonzero for success, unlike init and append. The list now owns the block, so the
  // test doesn't free it.
  EXPECT_NE(ElementCall<HEL_ADOPT>(other)(other, -1, block, 1), 0);
  EXPECT_EQ(other->count, 3);
  Rec r{};
  ASSERT_EQ(ElementCall<HEL_GET>(other)(other, 3, &r), 0);
  EXPECT_EQ(r.value, 102);
  ElementCall<HEL_DESTROY>(other)(other);
}

}  // namespace
