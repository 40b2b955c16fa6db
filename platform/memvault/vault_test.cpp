// MEMVAULT: reading within the file's length, writing through an open file block, and the
// byte helpers the filters use on their records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dxwin/kernel_hooks.h"
#include "memvault/memvault.h"

namespace {

class VaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "/memvault_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    EXPECT_EQ(VaultOpenWriterCount(), 0u) << "a test left a file open for writing";
    VaultCloseAllWriters();
    std::filesystem::remove_all(dir_);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A file block as the filter bridge builds one: zero-filled, the path copied in.
  static QxmFileSpec ClientSpec(const std::string& path) {
    QxmFileSpec fileSpec{};
    std::memcpy(fileSpec.path, path.c_str(), path.size() + 1);
    return fileSpec;
  }
  std::string dir_;
};

TEST_F(VaultTest, ReadsStayWithinTheFile) {
  QxmFileSpec fileSpec = ClientSpec(Write("a.bin", "0123456789"));
  EXPECT_EQ(VaultFileSize(&fileSpec), 10u);
  char buf[16] = {};
  ASSERT_EQ(VaultReadAt(&fileSpec, 6, 4, buf), VAULT_OK);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(VaultReadAt(&fileSpec, 7, 4, buf), VAULT_ERR_READ) << "past the end";
  EXPECT_EQ(VaultReadAt(&fileSpec, 0xFFFFFFFFu, 2, buf), VAULT_ERR_READ) << "position + count overflows 32 bits";

  ASSERT_EQ(VaultSeek(&fileSpec, 0), VAULT_OK);
  uint16_t got = 0;
  ASSERT_EQ(VaultReadNext(&fileSpec, 4, buf, &got), VAULT_OK);
  EXPECT_EQ(got, 4);
  EXPECT_EQ(VaultTell(&fileSpec), 4u);
  ASSERT_EQ(VaultReadNext(&fileSpec, 16, buf, &got), VAULT_OK);
  EXPECT_EQ(got, 6) << "the rest";
  EXPECT_EQ(std::string(buf, 6), "456789");
  ASSERT_EQ(VaultReadNext(&fileSpec, 16, buf, &got), VAULT_OK);
  EXPECT_EQ(got, 0) << "at the end";
  EXPECT_EQ(VaultSeek(&fileSpec, 10), VAULT_OK);
  EXPECT_EQ(VaultSeek(&fileSpec, 11), VAULT_ERR_SEEK);
}

TEST_F(VaultTest, MissingFilesAndBadFileBlocks) {
  QxmFileSpec missing = ClientSpec(dir_ + "/none.bin");
  char buf[4];
  uint16_t got = 7;
  EXPECT_EQ(VaultFileSize(&missing), 0u);
  EXPECT_EQ(VaultReadAt(&missing, 0, 1, buf), VAULT_ERR_OPEN);
  EXPECT_EQ(VaultReadNext(&missing, 1, buf, &got), VAULT_ERR_OPEN);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(VaultSeek(&missing, 0), VAULT_ERR_OPEN);

  // A path without its terminator is never read past the block.
  QxmFileSpec unterminated{};
  std::memset(unterminated.path, 'a', sizeof unterminated.path);
  EXPECT_EQ(VaultFileSize(&unterminated), 0u);
  EXPECT_EQ(VaultReadAt(&unterminated, 0, 1, buf), VAULT_ERR_PATH);
  EXPECT_EQ(VaultOpenForWrite(&unterminated), VAULT_ERR_PATH);
  EXPECT_EQ(VaultReadAt(nullptr, 0, 1, buf), VAULT_ERR_ARGUMENT);
  EXPECT_EQ(VaultFileSize(nullptr), 0u);

  QxmFileSpec dir = ClientSpec(dir_);
  EXPECT_EQ(VaultFileSize(&dir), 0u) << "a directory is no file";
  EXPECT_EQ(VaultReadAt(&dir, 0, 1, buf), VAULT_ERR_OPEN);
}

TEST_F(VaultTest, WritesGoThroughTheOpenFileBlock) {
  QxmFileSpec fileSpec{};
  std::string path = dir_ + "/out.qxm";
  ASSERT_EQ(VaultMakeSpec(&fileSpec, path.c_str(), 0), VAULT_OK);
  EXPECT_STREQ(fileSpec.path, path.c_str());
  uint16_t written = 0;
  EXPECT_EQ(VaultWrite(&fileSpec, 3, "abc", &written), VAULT_ERR_NOT_OPEN) << "not opened yet";
  ASSERT_EQ(VaultOpenForWrite(&fileSpec), VAULT_OK);
  EXPECT_EQ(VaultOpenForWrite(&fileSpec), VAULT_ERR_BUSY);
  ASSERT_EQ(VaultWrite(&fileSpec, 3, "abc", &written), VAULT_OK);
  EXPECT_EQ(written, 3);
  ASSERT_EQ(VaultWrite(&fileSpec, 2, "de", &written), VAULT_OK);
  EXPECT_EQ(VaultOpenWriterCount(), 1u);
  EXPECT_EQ(VaultClose(&fileSpec), VAULT_OK);
  EXPECT_EQ(VaultClose(&fileSpec), VAULT_ERR_NOT_OPEN);
  EXPECT_EQ(VaultFileSize(&fileSpec), 5u);
  char buf[5];
  ASSERT_EQ(VaultReadAt(&fileSpec, 0, 5, buf), VAULT_OK);
  EXPECT_EQ(std::string(buf, 5), "abcde");

  // Until it is closed the file written is not there; an old file stays whole.
  QxmFileSpec again{};
  ASSERT_EQ(VaultMakeSpec(&again, path.c_str(), 0), VAULT_OK);
  ASSERT_EQ(VaultOpenForWrite(&again), VAULT_OK);
  ASSERT_EQ(VaultWrite(&again, 2, "xy", &written), VAULT_OK);
  EXPECT_EQ(VaultFileSize(&again), 5u);
  VaultCloseAllWriters();  // never closed: abandoned
  EXPECT_EQ(VaultFileSize(&again), 5u);

  // A path that does not fit is refused, never cut.
  std::string tooLong(QXM_PATH_SIZE, 'x');
  EXPECT_EQ(VaultMakeSpec(&fileSpec, tooLong.c_str(), 0), VAULT_ERR_PATH);
  EXPECT_EQ(fileSpec.path[0], 0);
  EXPECT_EQ(VaultOpenForWrite(&fileSpec), VAULT_ERR_PATH);
  QxmFileSpec noDir{};
  ASSERT_EQ(VaultMakeSpec(&noDir, (dir_ + "/no/such/dir/x").c_str(), 0), VAULT_OK);
  EXPECT_EQ(VaultOpenForWrite(&noDir), VAULT_ERR_OPEN);
}

TEST_F(VaultTest, ByteHelpers) {
  const uint8_t words[] = {1, 2, 3, 4};
  uint8_t out[8] = {};
  VaultSwapWords(words, out, 2);
  EXPECT_EQ(std::memcmp(out, "\x02\x01\x04\x03", 4), 0);
  uint8_t dwords[] = {1, 2, 3, 4, 5, 6, 7, 8};
  VaultSwapDwords(dwords, dwords, 2);  // in place
  EXPECT_EQ(std::memcmp(dwords, "\x04\x03\x02\x01\x08\x07\x06\x05", 8), 0);
  VaultFillBytes(out, 0x1FF, 3);
  EXPECT_EQ(std::memcmp(out, "\xFF\xFF\xFF", 3), 0);
  VaultCopyBytes(out, "xyz", 3);
  EXPECT_EQ(VaultCompareBytes(out, "xyz", 3), 0);
  EXPECT_NE(VaultCompareBytes(out, "xyw", 3), 0);
  EXPECT_EQ(VaultCompareBytes(out, "abc", 0), 0);
}

TEST_F(VaultTest, ResizeKeepsTheOldBlockOnFailure) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
  ASSERT_NE(block, 0u);
  static_cast<uint8_t*>(GlobalLock(block))[0] = 0x5A;
  GlobalUnlock(block);
  ASSERT_EQ(VaultResizeHandle(&block, 4096), VAULT_OK);
  EXPECT_EQ(GlobalSize(block), 4096u);
  HGLOBAL before = block;
  dxwin::FailGlobalAllocation(1);
  EXPECT_EQ(VaultResizeHandle(&block, 8192), VAULT_ERR_MEMORY);
  EXPECT_EQ(block, before);
  EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(block))[0], 0x5A);
  GlobalUnlock(block);
  dxwin::ClearGlobalFailures();
  HGLOBAL none = 0;
  EXPECT_EQ(VaultResizeHandle(&none, 16), VAULT_ERR_ARGUMENT);
  GlobalFree(block);
}

}  // namespace
