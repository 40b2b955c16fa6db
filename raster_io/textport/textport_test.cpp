// textport: the file type it registers; files of every size that matters read into blocks of
// 13312 bytes, side by side, chained, placed and grouped; the refused files; line ends folded
// within a chunk and not across two; an allocation sweep over the import.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dxwin/shown_count.h"
#include "host/fileio.h"
#include "hostapp/bitmaps.h"
#include "hostapp/fileio.h"
#include "hostapp/text.h"
#include "text_blocks.h"
#include "text_import_test.h"

namespace {

constexpr uint32_t kTxt = FourCC("txtt");

using texttest::Blocks;
using dxtest::LTWH;
using texttest::ImportFaults;

class TextportTest : public texttest::TextImportTest<kTxt> {
 protected:
  // `size` bytes of words and blanks, no line ends, each byte where it stands recognisable.
  static std::string Words(size_t size) {
    std::string s;
    for (size_t i = 0; s.size() < size; ++i) s += "w" + std::to_string(i % 1000) + " ";
    s.resize(size);
    return s;
  }
};

// The builder's placement and line-end folding, called as the tools call them: the extent is
// as wide as the blocks together and as tall as the tallest, from the origin.
TEST_F(TextportTest, BuilderPlacesAndFolds) {
  HostHandle list = textblocks::NewTextBlockList();
  const LongRect rects[] = {LTWH(0, 0, 468, 120), LTWH(468, 0, 478, 300), LTWH(946, 0, 478, 80)};
  for (const LongRect& r : rects) ASSERT_TRUE(textblocks::AppendTextBlock(static_cast<int16_t>(MakeRect(r)), &list));
  EXPECT_EQ(textblocks::TextBlockCount(list), 3);
  EXPECT_EQ(textblocks::PlaceTextImport(list, textblocks::Importer::Text), 1);
  EXPECT_EQ(dxtest::Text(hostapp::PlacedImports(*host_).back()), dxtest::Text(LongRect{0, 0, 300 << 16, 1424 << 16}));
  HostFreeHandle(list);
  HostHandle empty = textblocks::NewTextBlockList();
  EXPECT_EQ(textblocks::PlaceTextImport(empty, textblocks::Importer::Rtf), -1);
  HostFreeHandle(empty);

  char text[] = "x\r\ny\rz";
  textblocks::FoldLineBreaks(text, 6);
  EXPECT_EQ(std::string(text, 6), "x \ry\rz");
}

TEST_F(TextportTest, RegistersItsFileType) {
  ExpectDescriptor(tool_, 0x10, 0x10020000, 0x0000000A);
  bool found = false;
  for (const hostapp::FileFormat& f : hostapp::FileFormats(*host_)) {
    if (f.tool != tool_) continue;
    found = true;
    EXPECT_EQ(f.name, "Text (ASCII) Format");
    EXPECT_EQ(f.extension, "TXT");
    EXPECT_EQ(f.formatCode, kTxt);
  }
  EXPECT_TRUE(found);
}

// Every size that matters: the blocks made (13312 bytes each), their place side by side, the
// extent the host was told, the chain and the group, the reply; the host's editor is left closed.
TEST_F(TextportTest, FilesOfEverySizeBecomeBlocks) {
  struct Case {
    size_t size;
    int16_t reply;
    size_t blocks;
  };
  const Case cases[] = {{0, 2, 0},      {13311, 0, 1},  {13312, 0, 1},  {26624, 0, 2},
                        {30000, 0, 3},  {131072, 0, 10}, {131073, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string text = Words(c.size);
    const size_t placedBefore = hostapp::PlacedImports(*host_).size();
    const uint64_t beeps = dxwin::BeepsHeard();
    hostapp::FileIoOutcome r = Import(WriteText("t.txt", text));
    EXPECT_EQ(static_cast<int16_t>(r.reply), c.reply);
    const std::vector<ObjectNumber> blocks = Blocks(r.made);
    ASSERT_EQ(blocks.size(), c.blocks);
    EXPECT_EQ(ImportFaults(*host_, r.made), "");
    // Nothing of an empty or refused file stays in the drawing.
    if (c.blocks == 0) {
      EXPECT_TRUE(r.made.empty());
      EXPECT_EQ(hostapp::PlacedImports(*host_).size(), placedBefore);
    }
    if (c.size > 131072) {
      EXPECT_EQ(dxwin::BeepsHeard(), beeps + 1);
      EXPECT_EQ(Messages(), std::vector<std::string>{"Text File Is Too Big For Draxel"});
      continue;
    }
    if (c.blocks == 0) continue;
    EXPECT_EQ(texttest::Texts(*host_, blocks), text);
    // One group for two or more; a lone block stands by itself.
    EXPECT_EQ(r.made.size(), 1u);
    EXPECT_EQ(HostGetObjectHeader(r.made[0])->kind, c.blocks > 1 ? OBJ_GROUP : OBJ_TEXT);
    Fixed right = 0, tallest = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
      const LongRect b = texttest::Bounds(blocks[i]);
      EXPECT_EQ(b.left, right) << "block " << i << " stands right of the one before";
      EXPECT_EQ(b.right - b.left, (i == 0 ? 478 : 478) * 65536) << i;
      EXPECT_EQ(hostapp::TextOf(*host_, blocks[i]).size(), std::min<size_t>(13312, c.size - 13312 * i));
      const std::vector<hostapp::TextRunInfo> runs = hostapp::TextRuns(*host_, blocks[i]);
      ASSERT_FALSE(runs.empty());
      EXPECT_EQ(runs[0].attributes.font, hostapp::TextFontNumber("Arial"));
      EXPECT_EQ(runs[0].attributes.size, 12);
      EXPECT_EQ(runs[0].attributes.style, 0);
      right = b.right;
      tallest = std::max(tallest, b.bottom - b.top);
    }
    ASSERT_EQ(hostapp::PlacedImports(*host_).size(), placedBefore + 1);
    EXPECT_EQ(dxtest::Text(hostapp::PlacedImports(*host_).back()), dxtest::Text(LongRect{0, 0, tallest, right}));
    ExpectSoundDocument();
  }
}

// CR LF becomes blank CR within a chunk; a pair split by the chunk's end stays as it is: the CR
// ends the first block, the LF starts the second.
TEST_F(TextportTest, LineEndsFoldWithinAChunk) {
  std::string text = "one\r\ntwo\rthree" + std::string(13312 - 15, 'x') + "\r\nfour";
  ASSERT_EQ(text[13311], '\r');
  hostapp::FileIoOutcome r = Import(WriteText("ends.txt", text));
  ASSERT_EQ(r.reply, 0);
  const std::vector<ObjectNumber> blocks = Blocks(r.made);
  ASSERT_EQ(blocks.size(), 2u);
  const std::string first = hostapp::TextOf(*host_, blocks[0]);
  EXPECT_EQ(first.substr(0, 14), "one \rtwo\rthree");
  EXPECT_EQ(first.back(), '\r');
  EXPECT_EQ(hostapp::TextOf(*host_, blocks[1]), "\nfour");
}

// Bytes the host's set has no character for become '?'; the others stay as they are.
TEST_F(TextportTest, CharactersTheHostLacksBecomeQuestionMarks) {
  hostapp::FileIoOutcome r = Import(WriteText("set.txt", "caf\xE9 \x81\x9D \x80"));
  ASSERT_EQ(r.reply, 0);
  EXPECT_EQ(hostapp::TextOf(*host_, Blocks(r.made).at(0)), "caf\xE9 ?? \x80");
}

// Every allocation, object and resize of an import failed in turn: a whole import, or a reply
// that says so with nothing left open, no handle kept and the chain sound.
TEST_F(TextportTest, FailuresLeaveNoOpenTextAndASoundChain) {
  const std::string text = Words(26700);
  const std::string path = WriteText("sweep.txt", text);
  SweepImportFailures(path, text, 1);
}

}  // namespace
