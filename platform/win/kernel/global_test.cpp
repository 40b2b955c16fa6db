// Global memory: handles, locking, resizing, discarding, failure injection and accounting.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "dxwin/kernel_hooks.h"

namespace {

class GlobalMemory : public ::testing::Test {
 protected:
  void SetUp() override { dxwin::ResetGlobalMemory(); }
  void TearDown() override { dxwin::ResetGlobalMemory(); }
};

TEST_F(GlobalMemory, LockResizeAndFree) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_NE(h, 0u);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], 0);  // new blocks are always zero
  std::memcpy(p, "abcdefgh", 8);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
  EXPECT_EQ(GlobalHandle(p + 5), h);
  EXPECT_EQ(GlobalHandle(p + 8), 0u);
  // Locked and no GMEM_MOVEABLE: cannot grow in place.
  EXPECT_EQ(GlobalReAlloc(h, 64, 0), 0u);
  EXPECT_TRUE(GlobalUnlock(h) == FALSE);
  // Unlocked: it grows and moves, keeping its bytes and zeroing the new ones.
  ASSERT_EQ(GlobalReAlloc(h, 64, GMEM_ZEROINIT), h);
  auto* q = static_cast<uint8_t*>(GlobalLock(h));
  EXPECT_NE(q, p);
  EXPECT_EQ(std::memcmp(q, "abcdefgh", 8), 0);
  EXPECT_EQ(q[63], 0);
  EXPECT_EQ(GlobalSize(h), 64u);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), 0u);
  EXPECT_EQ(dxwin::LiveGlobalCount(), 0u);
}

TEST_F(GlobalMemory, StaleHandlesAreRefusedAndCounted) {
  HGLOBAL a = GlobalAlloc(GHND, 4);
  ASSERT_EQ(GlobalFree(a), 0u);
  HGLOBAL b = GlobalAlloc(GHND, 4);
  EXPECT_NE(a, b);  // not reused
  EXPECT_EQ(GlobalLock(a), nullptr);
  EXPECT_EQ(GlobalSize(a), 0u);
  EXPECT_EQ(GlobalFree(a), a);  // a double free fails and frees nothing
  EXPECT_EQ(GlobalFlags(a), UINT(GMEM_INVALID_HANDLE));
  EXPECT_EQ(GlobalReAlloc(a, 10, GMEM_MOVEABLE), 0u);
  EXPECT_EQ(dxwin::GlobalMisuseCount(), 5u);
  EXPECT_NE(dxwin::LastGlobalMisuse().find("GlobalReAlloc"), std::string::npos);
  EXPECT_TRUE(dxwin::IsLiveGlobal(b));
}

TEST_F(GlobalMemory, DiscardAndModify) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 16);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDABLE, UINT(GMEM_DISCARDABLE));
  ASSERT_EQ(GlobalReAlloc(h, 0, GMEM_MODIFY), h);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDABLE, 0u);
  EXPECT_EQ(GlobalSize(h), 16u);
  ASSERT_EQ(GlobalDiscard(h), h);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, UINT(GMEM_DISCARDED));
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalLock(h), nullptr);
  ASSERT_EQ(GlobalReAlloc(h, 4, GMEM_MOVEABLE), h);  // brought back, empty
  EXPECT_NE(GlobalLock(h), nullptr);
}

TEST_F(GlobalMemory, FixedBlocksShrinkInPlace) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 32);
  void* p = GlobalLock(h);
  ASSERT_EQ(GlobalReAlloc(h, 8, 0), h);
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalReAlloc(h, 64, 0), 0u);  // a fixed block grows only when it may move
  ASSERT_EQ(GlobalReAlloc(h, 64, GMEM_MOVEABLE), h);
}

TEST_F(GlobalMemory, FailureInjection) {
  HGLOBAL keep = GlobalAlloc(GHND, 4);
  dxwin::FailGlobalAllocation(2);  // the second from now
  EXPECT_NE(GlobalAlloc(GHND, 4), 0u);
  EXPECT_EQ(GlobalReAlloc(keep, 100, GMEM_MOVEABLE), 0u);  // a resize counts
  EXPECT_EQ(GlobalSize(keep), 4u);                           // and leaves the block as it was
  EXPECT_NE(GlobalAlloc(GHND, 4), 0u);                       // only that one fails
  dxwin::FailEveryGlobalAllocation(true);
  EXPECT_EQ(GlobalAlloc(GHND, 4), 0u);
  EXPECT_EQ(dxwin::GlobalAllocTagged(GHND, 4, "HostAllocHandle", 3), 0u);
  dxwin::ClearGlobalFailures();
  EXPECT_NE(GlobalAlloc(GHND, 4), 0u);
  EXPECT_EQ(dxwin::GlobalAllocationCount(), 7u);
}

TEST_F(GlobalMemory, LiveBlocksListTagsOwnersAndSites) {
  HGLOBAL a = GlobalAlloc(GHND, 1);
  HGLOBAL b = dxwin::GlobalAllocTagged(GHND, 2, "HostAllocHandle", 7);
  HGLOBAL c = GlobalAlloc(GHND, 3);
  GlobalFree(a);
  ASSERT_TRUE(dxwin::SetGlobalTag(c, "picture", 9));
  std::vector<dxwin::GlobalBlockInfo> live = dxwin::LiveGlobalBlocks();
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].handle, b);
  EXPECT_EQ(live[0].tag, "HostAllocHandle");
  EXPECT_EQ(live[0].owner, 7u);
  EXPECT_EQ(live[0].size, 2u);
  EXPECT_FALSE(live[0].site.empty());
  EXPECT_EQ(live[1].handle, c);
  EXPECT_EQ(live[1].tag, "picture");
  dxwin::ResetGlobalMemory();
  EXPECT_EQ(dxwin::LiveGlobalCount(), 0u);
  EXPECT_EQ(dxwin::GlobalAllocationCount(), 0u);
}


// Thousands of blocks made and freed in turn: the table grows and its slots are reused, yet every
// handle is issued once, every live block keeps its own bytes and every freed handle is refused,
// including those whose slot now holds a newer block.
TEST_F(GlobalMemory, ChurnKeepsLiveBlocksAndRefusesEveryStaleHandle) {
  std::vector<std::pair<HGLOBAL, uint32_t>> live;
  std::vector<HGLOBAL> freed;
  std::set<HGLOBAL> issued;
  for (uint32_t i = 0; i < 6000; ++i) {
    HGLOBAL h = GlobalAlloc(GHND, 4);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(issued.insert(h).second) << "handle " << h << " issued twice";
    std::memcpy(GlobalLock(h), &i, 4);
    GlobalUnlock(h);
    if (i % 7 == 0) {
      live.push_back({h, i});
    } else {
      ASSERT_EQ(GlobalFree(h), 0u);
      freed.push_back(h);
    }
  }
  ASSERT_TRUE(dxwin::FreeLiveGlobal(live.back().first));
  freed.push_back(live.back().first);
  live.pop_back();
  EXPECT_EQ(dxwin::LiveGlobalCount(), live.size());
  for (auto [h, i] : live) {
    auto* p = static_cast<const uint8_t*>(dxwin::LiveGlobalAddress(h));
    ASSERT_NE(p, nullptr);
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    EXPECT_EQ(v, i);
    EXPECT_EQ(GlobalHandle(p + 2), h);
    EXPECT_EQ(dxwin::LiveGlobalSize(h), 4u);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);  // the address asked without a lock left
  }
  // Asking whether a handle is live is no misuse; using a dead one is.
  for (HGLOBAL h : freed) {
    EXPECT_EQ(dxwin::LiveGlobalAddress(h), nullptr);
    EXPECT_EQ(dxwin::LiveGlobalSize(h), 0u);
    EXPECT_FALSE(dxwin::IsLiveGlobal(h));
  }
  EXPECT_FALSE(dxwin::FreeLiveGlobal(freed.front()));
  EXPECT_EQ(dxwin::GlobalMisuseCount(), 0u);
  for (HGLOBAL h : freed) EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(dxwin::GlobalMisuseCount(), freed.size());
  EXPECT_EQ(GlobalLock(0), nullptr);
  EXPECT_EQ(GlobalFree(0xFFFFFFFFu), 0xFFFFFFFFu);  // never issued
}


// GlobalHandle finds the block of any address inside it, a large block's far end as well as its
// start, follows a block that moves and knows nothing of an address outside every block.
TEST_F(GlobalMemory, HandleOfAnAddressInsideABlock) {
  HGLOBAL small = GlobalAlloc(GMEM_MOVEABLE, 16);
  HGLOBAL large = GlobalAlloc(GMEM_MOVEABLE, 200000);
  auto* s = static_cast<uint8_t*>(GlobalLock(small));
  auto* l = static_cast<uint8_t*>(GlobalLock(large));
  GlobalUnlock(small);
  GlobalUnlock(large);
  EXPECT_EQ(GlobalHandle(s), small);
  EXPECT_EQ(GlobalHandle(s + 15), small);
  EXPECT_NE(GlobalHandle(s + 16), small);
  for (size_t at : {size_t{0}, size_t{4096}, size_t{123457}, size_t{199999}}) EXPECT_EQ(GlobalHandle(l + at), large) << at;
  int onTheStack = 0;
  EXPECT_EQ(GlobalHandle(&onTheStack), 0u);
  ASSERT_EQ(GlobalReAlloc(large, 300000, GMEM_MOVEABLE), large);
  auto* moved = static_cast<uint8_t*>(GlobalLock(large));
  GlobalUnlock(large);
  EXPECT_EQ(GlobalHandle(moved + 299999), large);
  ASSERT_EQ(GlobalFree(small), 0u);
  HGLOBAL again = GlobalAlloc(GMEM_MOVEABLE, 16);
  auto* a = static_cast<uint8_t*>(GlobalLock(again));
  GlobalUnlock(again);
  EXPECT_EQ(GlobalHandle(a + 3), again);
  ASSERT_EQ(GlobalFree(large), 0u);
  EXPECT_EQ(GlobalHandle(moved + 1000), 0u);
}

}  // namespace
