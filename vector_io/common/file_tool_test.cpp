// The import driver and the host's file services, against a test importer that treats the
// host's file handle the ways real file tools do (closes it, replaces it, refuses the file).
#include <cstring>
#include <filesystem>
#include <fstream>

#include "dxwin/kernel_hooks.h"
#include "host/fileio.h"
#include "host/services.h"
#include "hostapp/fileio.h"
#include "hostapp/testing/kit.h"

namespace {

using dxtest::U;


class FileDriverTest : public dxtest::HostKit {
 protected:
  // The importer is looked up by its code only after the host has started. Each test then passes
  // this index to the import driver.
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex(FourCC("HImp"));
  }
  // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
  // before the path is returned. Opening truncates, which lets a loop reuse one name for different
  // contents.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = home_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  int tool_ = -1;
};

TEST_F(FileDriverTest, ImportClosesTheHandleWhateverTheToolDidWithIt) {
  // Kept in a local because FormatForPath answers a pointer into this vector, which is compared
  // below with the address of its first element.
  std::vector<hostapp::FileFormat> formats = hostapp::FileFormats(*host_);
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0].name, "Test Data");
  EXPECT_EQ(formats[0].extension, "TXQ");
  EXPECT_EQ(formats[0].formatCode, FourCC("txqt"));
  EXPECT_TRUE(formats[0].imports);
  EXPECT_EQ(hostapp::FormatForPath(formats, "a/B.txq", false), &formats[0]) << "extensions ignore case";

  struct Case {
    const char* what;
    std::string bytes;
    int32_t reply;
    size_t made;
  };
  // The first byte of each content selects the importer's branch: 'k' matches none and leaves the
  // handle alone, while 'c', 'r' and 'n' pick the other three.
  const Case cases[] = {
      {"leaves the handle", "keep", IO_DONE, 1},
      {"closes it itself", "close", IO_DONE, 1},
      {"replaces it by a reopened one", "reopen", IO_DONE, 1},
      {"refuses the file", "no", IO_NOT_STARTED, 0},
  };
  for (const Case& c : cases) {
    std::string path = Write("in.txq", c.bytes);
    hostapp::FileIoOutcome r = hostapp::ImportFile(*host_, tool_, path);
    EXPECT_TRUE(r.sent) << c.what;
    EXPECT_EQ(r.reply, c.reply) << c.what;
    EXPECT_EQ(r.made.size(), c.made) << c.what;
    if (c.made) {
      EXPECT_EQ(r.importedObject, r.made[0]) << c.what;
      // The importer makes its rectangle as wide as the byte count, so "keep" gives a right edge
      // of 4 << 16, or 262144. A match shows that the whole file was read before the handle was
      // closed or replaced.
      EXPECT_EQ(host_->Bounds(r.made[0]).right, static_cast<Fixed>(c.bytes.size() << 16)) << c.what;
    } else {
      EXPECT_NE(hostapp::DescribeFailure(r), "") << c.what;
    }
    // Checked inside the loop so that a leak is tied to its case. After "reopen" the open handle
    // is the one the tool put into the record, so the driver has to close that one and not the one
    // it opened.
    EXPECT_TRUE(dxwin::OpenFiles().empty()) << c.what << ": a handle was left open";
  }
  // The list is the tool's until TM_QUIT, and nothing else is.
  host_->QuitTool(tool_);
  EXPECT_EQ(host_->LeakReport(tool_), "");
}

TEST_F(FileDriverTest, MissingFilesAndLongPathsAreRefused) {
  hostapp::FileIoOutcome r = hostapp::ImportFile(*host_, tool_, home_ + "/none.txq");
  EXPECT_FALSE(r.sent);
  EXPECT_NE(r.error.find("no such file"), std::string::npos) << r.error;
  // The name alone passes the 4095-character limit, whatever the length of the home folder.
  std::string longPath = home_ + "/" + std::string(4200, 'a') + ".txq";
  r = hostapp::ImportFile(*host_, tool_, longPath);
  EXPECT_FALSE(r.sent);
  EXPECT_NE(r.error.find("longer than 4095"), std::string::npos) << r.error;
  // The folder exists, so the missing-file check cannot catch it and it needs its own refusal.
  r = hostapp::ImportFile(*host_, tool_, home_);
  EXPECT_FALSE(r.sent);
  EXPECT_NE(r.error.find("folder"), std::string::npos) << r.error;
  EXPECT_TRUE(dxwin::OpenFiles().empty());
}

// The file services on the kernel's table, as a tool calls them.
TEST_F(FileDriverTest, FileServices) {
  std::string path = Write("data.bin", "0123456789");
  int16_t file = -1;
  EXPECT_EQ(HostFileOpen((home_ + "/none").c_str(), 0, &file), 2);
  EXPECT_EQ(file, -1);
  ASSERT_EQ(HostFileOpen(path.c_str(), 0, &file), 0);
  int32_t size = 0;
  EXPECT_EQ(HostFileGetEOF(file, &size), 0);
  EXPECT_EQ(size, 10);
  char buf[16] = {};
  // The count goes in as the bytes wanted and comes back as the bytes moved, so it is set again
  // before each transfer.
  int32_t count = 4;
  EXPECT_EQ(HostFileRead(file, &count, buf), 0);
  EXPECT_EQ(std::string(buf, 4), "0123");
  // The first read ended at 4, so this moves to 6 and leaves four of the ten bytes for the next
  // read.
  EXPECT_EQ(HostFileSetPos(file, 3, 2), 0);  // two on from the current position
  count = 16;
  EXPECT_EQ(HostFileRead(file, &count, buf), 1) << "the end came first";
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(HostFileSetPos(file, 1, -1), -1) << "before the start";
  // Mode 2 counts from the end: 10 - 3 puts the position at 7. The three bytes written next
  // replace "789" and the size stays 10.
  EXPECT_EQ(HostFileSetPos(file, 2, -3), 0);
  count = 3;
  EXPECT_EQ(HostFileWrite(file, &count, "abc"), 0);
  EXPECT_EQ(HostFileGetEOF(file, &size), 0);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(HostFileClose(file), 0);
  // The importer's 'c' case depends on this answer: it reports IO_FAILED if its second close gives
  // anything but -1.
  EXPECT_EQ(HostFileClose(file), -1) << "a second close is refused";
  count = 1;
  EXPECT_EQ(HostFileRead(file, &count, buf), -1) << "a closed handle reads nothing";
  EXPECT_EQ(count, 0);
  EXPECT_EQ(HostFileGetEOF(file, &size), -1);
  EXPECT_EQ(HostFileClose(0), -1);
  // Read back through a separate stream once the handle is closed, so the check sees what reached
  // the disk.
  std::ifstream in(path);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "0123456abc");
}

}  // namespace
