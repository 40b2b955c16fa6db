// Imported images: the image tokens of a stream, through the test filter, as bitmap objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridge_kit.h"
#include "host/bitmap.h"
#include "host/object.h"

namespace {

using namespace bridgekit;

// Builds token scripts as text, imports them through the test filter and checks the bitmap objects
// that result, by their bytes, their bounds or the pixels they draw. The line builders nest: a
// header line, then palette and row lines, make a body; ImageGroup closes that as one image group
// and Stream closes the whole. The header comes first because the rows and palette are stored by
// its sizes. The fixture then finds the bitmaps by scanning object numbers and cuts palette and
// rows out of a block by the offset in its head. The last two tests work on a gallery file
// instead.
constexpr char kEnd[] = "nodata 257\n";
std::string Stream(const std::string& body) { return GroupLine(QXM_GROUP_STREAM) + body + kEnd; }
std::string ImageGroup(const std::string& body, uint32_t id = 0) { return GroupLine(QXM_GROUP_IMAGE, id) + body + kEnd; }

// Fields not set here stay zero. One row per token is the default, so a plain image needs one
// RowLine for each row of its height.
std::string HeaderLine(uint32_t width, uint32_t height, uint16_t bits, uint16_t rowsPerToken = 1) {
  QxmImageHeader h{};
  h.width = width;
  h.height = height;
  h.bitsPerPixel = bits;
  h.rowsPerToken = rowsPerToken;
  return "struct 355 " + Hex(h) + "\n";
}

std::string HexOf(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (uint8_t b : bytes) out += Hex(b);
  return out;
}

// Palette entries as the filter gives them: {0, red, green, blue} for 0x3101.
std::string PaletteLine(uint16_t model, const std::vector<uint8_t>& entries, bool variable = false) {
  // Four bytes make one entry, so the list's length must be a multiple of 4; a remainder would be
  // sent but not counted.
  const auto n = static_cast<uint16_t>(entries.size() / 4);
  if (variable) {
    // The 6 bytes are the model word and the four zero bytes before the entries. In this form the
    // count stands on the line, not in the payload: two entries give "var 356 14 2 14".
    const std::string bytes = std::to_string(6 + entries.size());
    return "var 356 " + bytes + " " + std::to_string(n) + " " + bytes + " " + Hex(model) + "00000000" + HexOf(entries) + "\n";
  }
  return "struct 356 " + Hex(n) + Hex(model) + "00000000" + HexOf(entries) + "\n";
}

// The block form starts with the row's own byte count as a word, so a row may be longer or shorter
// than the stride the header implies.
std::string RowLine(const std::vector<uint8_t>& row) {
  return "struct 357 " + Hex(static_cast<uint16_t>(row.size())) + HexOf(row) + "\n";
}
// The variable form has no count word in its payload: the rows follow each other directly, and
// each must already be padded to the stride.
std::string RowsVarLine(const std::vector<uint8_t>& rows) {
  const std::string n = std::to_string(rows.size());
  return "var 357 " + n + " " + n + " " + n + " " + HexOf(rows) + "\n";
}

class ImportedImageTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    AddFilter("qxtest.FLT", "qxtest.FLT");
    SetToolDir(filters_);
    Start();
  }
  std::vector<ObjectNumber> Bitmaps() {
    std::vector<ObjectNumber> out;
    // Only numbers 3 to 199 are looked at, in ascending order; a test whose import makes more
    // objects than that has to raise the limit. Exists comes first because Header's result is
    // dereferenced.
    for (ObjectNumber n = 3; n < 200; ++n) {
      if (host_->Exists(n) && host_->Header(n)->kind == OBJ_BITMAP) out.push_back(n);
    }
    return out;
  }
  // A block shorter than the head gives an all-zero head, so the field checks of a test fail on
  // plain values.
  PaintObjectData Head(ObjectNumber n) {
    PaintObjectData d{};
    const std::vector<uint8_t> data = host_->ObjectData(n);
    if (data.size() >= sizeof d) std::memcpy(&d, data.data(), sizeof d);
    return d;
  }
  std::vector<uint8_t> Rows(ObjectNumber n) {
    // One copy of the data serves both iterators; two ObjectData calls would give iterators into
    // different vectors. The rows run from rowsOffset to the end of the block, so anything stored
    // after them would show up here.
    const std::vector<uint8_t> data = host_->ObjectData(n);
    const PaintObjectData d = Head(n);
    return std::vector<uint8_t>(data.begin() + d.rowsOffset, data.end());
  }
  std::vector<uint8_t> PaletteOf(ObjectNumber n) {
    const std::vector<uint8_t> data = host_->ObjectData(n);
    const PaintObjectData d = Head(n);
    // The palette fills all the space between the fixed offset and the rows, so its length also
    // shows how many entries the block reserved.
    return std::vector<uint8_t>(data.begin() + kPaintPaletteOffset, data.begin() + d.rowsOffset);
  }
};

TEST_F(ImportedImageTest, TheBlockAndWhereThePictureGoes) {
  // A 4-bit image of width 10: rows of 8 bytes, 16 palette entries; in its frame, or at its
  // pixel size at the origin.
  const std::string rows = RowLine({0x12, 0x34, 0x56, 0x78, 0x9A, 0, 0, 0}) + RowLine({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  const std::string frame = "struct 339 " + Hex(QxmRect{0, 0, 100 * kUnit, 50 * kUnit}) + "\n";
  for (bool framed : {false, true}) {
    SCOPED_TRACE(framed);
    ASSERT_EQ(ImportFresh(Stream(ImageGroup((framed ? frame : "") + HeaderLine(10, 2, 4) + rows))), IO_DONE);
    const auto bitmaps = Bitmaps();
    ASSERT_EQ(bitmaps.size(), 1u) << host_->DumpObjects();
    const PaintObjectData d = Head(bitmaps[0]);
    // 10 pixels of 4 bits are 40 bits, or 5 bytes, padded to a multiple of four: 8. The unary plus
    // hands the macro a temporary instead of a reference to the field.
    EXPECT_EQ(+d.rowStride, 8);
    EXPECT_EQ(+d.paletteCount, 16);
    EXPECT_EQ(+d.info.biWidth, 10);
    EXPECT_EQ(+d.info.biHeight, 2);
    EXPECT_EQ(+d.info.biBitCount, 4);
    EXPECT_EQ(Rows(bitmaps[0]), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78, 0x9A, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}))
        << "a row is cut to the stride; the last row, which ends the image, is copied";
    EXPECT_EQ(dxtest::Text(host_->Bounds(bitmaps[0])), framed ? "{l 0 t 0 r 100 b 50}" : "{l 0 t 0 r 10 b 2}");
  }
}

TEST_F(ImportedImageTest, PalettesRowsAndTheirTwoForms) {
  // An 8-bit 2 x 2 image: an RGB palette reversed into the block's order, the rows as they came;
  // the variable forms build the same block.
  const std::vector<uint8_t> entries = {0, 255, 0, 0, 0, 0, 0, 255};  // red, blue
  const std::string blockForm = PaletteLine(QXM_COLOR_RGB, entries) + RowLine({0, 1, 0, 0}) + RowLine({1, 0, 0, 0});
  // Both rows travel in one variable token although the header says one row per token, so the
  // import has to go by the bytes that arrive.
  const std::string varForm = PaletteLine(QXM_COLOR_RGB, entries, true) + RowsVarLine({0, 1, 0, 0, 1, 0, 0, 0});
  std::vector<std::vector<uint8_t>> blocks;
  for (const std::string& body : {blockForm, varForm}) {
    ASSERT_EQ(ImportFresh(Stream(ImageGroup("struct 339 " + Hex(QxmRect{10 * kUnit, 10 * kUnit, 110 * kUnit, 110 * kUnit}) +
                                           "\n" + HeaderLine(2, 2, 8) + body))),
              IO_DONE);
    const auto bitmaps = Bitmaps();
    ASSERT_EQ(bitmaps.size(), 1u) << host_->DumpObjects();
    const std::vector<uint8_t> palette = PaletteOf(bitmaps[0]);
    // The file gives two entries, yet the block has room for all 256 that 8 bits can index.
    ASSERT_EQ(palette.size(), 256u * 4);
    EXPECT_EQ(std::vector<uint8_t>(palette.begin(), palette.begin() + 8), (std::vector<uint8_t>{0, 0, 255, 0, 255, 0, 0, 0}));
    blocks.push_back(host_->ObjectData(bitmaps[0]));
  }
  EXPECT_EQ(blocks[0], blocks[1]);
  // Drawn at zoom 2 scrolled to (0, 0): the first row (the bottom one) red then blue.
  SetView(2.0, 0, 0);
  // The frame 10 to 110 covers 20 to 220 at zoom 2, so each of the 2 x 2 pixels is 100 wide. (60,
  // 180) is the lower left one, index 0 of the first row; (60, 60) is the upper left one, index 1
  // of the second row.
  const dxtest::Image got = Render(240, 240);
  EXPECT_EQ(got.Rgb(60, 180), 0xFF0000u) << got.path;
  EXPECT_EQ(got.Rgb(160, 180), 0x0000FFu) << got.path;
  EXPECT_EQ(got.Rgb(60, 60), 0x0000FFu) << got.path;
}

TEST_F(ImportedImageTest, OneBitRowsAreInvertedAndDrawnBlackWhereSet) {
  ASSERT_EQ(ImportFresh(Stream(ImageGroup("struct 339 " + Hex(QxmRect{0, 0, 80 * kUnit, 40 * kUnit}) + "\n" +
                                         HeaderLine(16, 2, 1) + RowLine({0x00, 0xFF, 0, 0}) + RowLine({0x00, 0xFF, 0, 0})))),
            IO_DONE);
  const auto bitmaps = Bitmaps();
  ASSERT_EQ(bitmaps.size(), 1u);
  // The two padding bytes of each row are inverted with the rest, hence the trailing 0xFF pairs.
  EXPECT_EQ(Rows(bitmaps[0]), (std::vector<uint8_t>{0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF}));
  // The frame is 80 wide for 16 pixels, so the first byte covers x 0 to 40 and the second 40 to
  // 80. Both rows are alike, so y 20, where they meet, gives the same colour either way.
  const dxtest::Image got = Render(100, 60);
  EXPECT_EQ(got.Rgb(10, 20), 0x000000u) << "the filter's clear bits are black: " << got.path;
  EXPECT_EQ(got.Rgb(60, 20), 0xFFFFFFu) << got.path;
}

TEST_F(ImportedImageTest, ADefinitionReplayedInAFramedGroupBuildsOnce) {
  const std::string definition = ImageGroup(HeaderLine(2, 1, 8) + RowLine({1, 1, 0, 0}), 0x4000);
  const std::string use = ImageGroup("struct 339 " + Hex(QxmRect{20 * kUnit, 30 * kUnit, 60 * kUnit, 50 * kUnit}) + "\n" +
                                     "dword 336 0x4000\n");
  ASSERT_EQ(ImportFresh(Stream(definition + use)), IO_DONE) << host_->DumpObjects();
  const auto bitmaps = Bitmaps();
  // A second bitmap here would mean that recording the definition had also built its picture. The
  // definition has no frame of its own, so the bounds below can only come from the group that uses
  // it.
  ASSERT_EQ(bitmaps.size(), 1u) << host_->DumpObjects();
  EXPECT_EQ(dxtest::Text(host_->Bounds(bitmaps[0])), "{l 20 t 30 r 60 b 50}");
}

TEST_F(ImportedImageTest, UnfinishedDeepAndTurnedImages) {
  // An unfinished image before a whole one: the whole one is right, the other reported.
  ASSERT_EQ(ImportFresh(Stream(ImageGroup(HeaderLine(4, 3, 8) + RowLine({9, 9, 9, 9})) +
                              ImageGroup(HeaderLine(4, 2, 8) + RowLine({1, 2, 3, 4}) + RowLine({5, 6, 7, 8})))),
            IO_ERROR_SHOWN);
  auto bitmaps = Bitmaps();
  ASSERT_EQ(bitmaps.size(), 1u);
  // Had any of the first image's row of nines stayed behind, it would show in these bytes.
  EXPECT_EQ(Rows(bitmaps[0]), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(MessageTexts().size(), 1u);
  EXPECT_NE(MessageTexts()[0].find("1"), std::string::npos) << MessageTexts()[0];

  // A 24-bit image is left out and the user is told.
  ASSERT_EQ(ImportFresh(Stream(ImageGroup(HeaderLine(1, 1, 24) + RowLine({1, 2, 3, 0})) +
                              "struct 339 " + Hex(QxmRect{0, 0, kUnit, kUnit}) + "\n")),
            IO_ERROR_SHOWN);
  EXPECT_TRUE(Bitmaps().empty());

  // In a frame turned a quarter, the picture lies in the frame's bounding box.
  const QxmTransform turn{1, 0, -kUnit, kUnit, 0, 0, 200 * kUnit};
  ASSERT_EQ(ImportFresh(Stream(ImageGroup("struct 334 " + Hex(turn) + "\nstruct 339 " +
                                         Hex(QxmRect{10 * kUnit, 20 * kUnit, 50 * kUnit, 30 * kUnit}) + "\n" +
                                         HeaderLine(1, 1, 8) + RowLine({1, 0, 0, 0})))),
            IO_DONE);
  bitmaps = Bitmaps();
  ASSERT_EQ(bitmaps.size(), 1u);
  // The turn maps (x, y) to (y, 200 - x): corner (10, 20) goes to (20, 190) and (50, 30) to (30,
  // 150), which gives these bounds once sorted.
  EXPECT_EQ(dxtest::Text(host_->Bounds(bitmaps[0])), "{l 20 t 150 r 30 b 190}");
}

TEST_F(ImportedImageTest, HostileHeadersNeitherCrashNorAllocatePastTheLimit) {
  const std::string row = RowLine({1, 2, 3, 4});
  const std::vector<uint8_t> many(300 * 4, 7);
  // The row of 4 bytes fits a 4-pixel, 8-bit image, so in each case only the named value is out of
  // range. The first five must leave no bitmap; the last two still build one, the palette case
  // with more entries than 8 bits can index.
  struct Case {
    const char* what;
    std::string body;
    size_t bitmaps;
  } cases[] = {
      {"3 bits", HeaderLine(4, 1, 3) + row, 0},
      {"width 0", HeaderLine(0, 1, 8) + row, 0},
      {"height 2^31", HeaderLine(4, 0x80000000u, 8) + row, 0},
      {"wider than a row can be", HeaderLine(0xFFFFFFFFu, 1, 8) + row, 0},
      {"past the size limit", HeaderLine(30000, 30000, 8) + row, 0},
      {"rows per token 0", HeaderLine(4, 1, 8, 0) + row, 1},
      {"a palette of 300 entries", HeaderLine(4, 1, 8) + PaletteLine(QXM_COLOR_RGB, many) + row, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t reply = ImportFresh(Stream(ImageGroup(c.body) + "struct 339 " + Hex(QxmRect{0, 0, kUnit, kUnit}) + "\n"));
    // Either answer will do, since a case may or may not count as an image left out; the number of
    // bitmaps is what each case fixes.
    EXPECT_TRUE(reply == IO_DONE || reply == IO_ERROR_SHOWN);
    EXPECT_EQ(Bitmaps().size(), c.bitmaps) << host_->DumpObjects();
  }
}

// Allocation failures at every step of an import of images (and an enveloped group).
TEST_F(ImportedImageTest, AllocationFailuresAcrossAnImportOfImages) {
  // The lower bound keeps a sweep that ended too early from passing.
  EXPECT_GT(SweepImportFailures(DX_SOURCE_DIR "/examples/gallery/images.qts"), 5) << "the sweep reached the image blocks";
}

}  // namespace

namespace {

TEST_F(BridgeTest, DxhostConvertsTheGalleryImagesAtAZoomedView) {
  // The envelope tool lies beside the bridge in the tool folder dxhost is pointed at.
  const std::string out = ConvertGallery("images.qts");
  // These are exact pieces of the converted text, object numbers and indentation included, so a
  // change in the order objects are made in breaks them too.
  for (const char* part : {
           "bitmap bounds 20,20,120,120 image 16x16, 1 bits",  // in its frame
           "bitmap bounds 20,150,100,310 image 4x2, 8 bits",
           "    #9 group bounds 140,160,210,300\n      #6 polygon",  // the envelope shape gone
       }) {
    EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
  }
  // The envelope shape reaches 10 units past the group's bounds 140,160,210,300 on every side, so
  // its own bounds tell it apart from the polygon that stays.
  EXPECT_EQ(out.find("polygon bounds 130,150,220,310"), std::string::npos) << "the envelope shape is disposed\n" << out;
}

}  // namespace
