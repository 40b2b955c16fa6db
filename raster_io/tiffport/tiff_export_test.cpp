// tiffport's export: the drawing rendered through the host's offscreen port and written as TIFF,
// through the options dialog as the user answers it; the file read back by libtiff's tifftopnm
// and compared with the host's render of the same view.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "host/document.h"
#include "host/fileio.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/fileio.h"
#include "hostapp/testing/kit.h"
#include "shapehub/testing.h"
#include "tiff_fixtures.h"
#include "tiff_lib.h"
#include "win/gdi.h"

namespace {

constexpr uint32_t kTiff = FourCC("TIFF");

class TiffExportTest : public dxtest::ToolKit<kTiff> {
 protected:
  void SetUp() override {
    ToolKit::SetUp();
    dir_ = dxtest::FreshDir("export");
  }
  void TearDown() override {
    dxwin::SetDefaultDeviceCaps(BITSPIXEL, 24);
    shapehub::FailSlot(0, 0);
    ToolKit::TearDown();
  }
  // A small scene: a filled rectangle, an oval and a line with a thick pen.
  void Scene() {
    Run("create rect 10 10 60 40\n"
        "create oval 30 20 90 70\n"
        "create line 5 80 95 85\n");
  }
  hostapp::FileIoOutcome Export(const std::string& name, const std::string& answers) {
    dxwin::ClearShown();
    if (!answers.empty()) QueueUser(answers);
    return hostapp::ExportFile(*host_, tool_, dir_ + "/" + name);
  }
  static std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& m : dxwin::Shown().messageBoxes) out.push_back(m.text);
    return out;
  }
  bool Exists(const std::string& name) { return std::ifstream(dir_ + "/" + name).good(); }
  std::string Bytes(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The rows of a file's first image as this library decodes them.
  std::vector<std::vector<uint8_t>> Decoded(const std::string& name) {
    static std::vector<std::vector<uint8_t>>* rows = nullptr;
    static size_t rowBytes = 0;
    std::vector<std::vector<uint8_t>> out;
    HostHandle f = dxtiff::OpenTiffFile((dir_ + "/" + name).c_str(), dxtiff::T_READ);
    if (!f) return out;
    DibInfoHeader h{};
    if (dxtiff::LoadTiffImage(f, 0) == 1 && dxtiff::GetTiffImageInfo(f, 0, &h) == 0) {
      rows = &out;
      rowBytes = (size_t(h.biWidth) * h.biBitCount + 7) / 8;
      auto collect = [](uint8_t* row, int16_t, int32_t) -> int16_t {
        rows->emplace_back(row, row + rowBytes);
        return 0;
      };
      if (dxtiff::ReadTiffImage(f, 0, 0, 0, 0, collect) != 1) out.clear();
    }
    dxtiff::CloseTiffFile(f);
    return out;
  }
  std::string dir_;
};

// The main road: a 24-bit uncompressed export at the host's resolution gives one pixel a unit,
// the extent's top-left corner at the picture's; libtiff reads it as the host's render shows the
// same drawing.
TEST_F(TiffExportTest, TwentyFourBitExportMatchesTheScreen) {
  Scene();
  auto outcome = Export("scene.tif", "click 117\nclick 126\nclick 1\n");
  ASSERT_TRUE(outcome.ok()) << hostapp::DescribeFailure(outcome);
  tiffx::Rgb got = tiffx::ReadWithPeer(dir_, "scene.tif");
  ASSERT_GT(got.width, 0);
  ASSERT_TRUE(tiffx::Shell(dir_, "tiffinfo scene.tif > info.txt 2>&1 && ! grep -i warning info.txt"));

  dxtest::Image screen = Render(120, 100);
  // The extent starts at the rectangle's corner (10, 10) with the line reaching past 95.
  int differ = 0, ink = 0;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x) {
      uint32_t a = got.At(x, y), b = screen.Rgb(x + 5, y + 10);
      if (a != 0xFFFFFF) ++ink;
      if (a != b) ++differ;
    }
  EXPECT_GT(ink, 300);
  EXPECT_LE(differ, got.width * got.height / 100) << got.width << "x" << got.height;
  EXPECT_EQ(shapehub::LivePorts(), 0);
  EXPECT_EQ(shapehub::LiveBlocks(), 0);
}

// The dialog's choices and the tags they give, read by our library; tiffinfo reads each file
// without a warning, and libtiff reads the PackBits file as the uncompressed one.
TEST_F(TiffExportTest, TagTableOverTypeDepthAndCompression) {
  Scene();
  struct Case {
    const char* name;
    const char* answers;
    uint32_t bits, compression, photometric, samples, colorMap;
    uint32_t predictor = 0xFFFFFFFF;  // none
    const char* sameAs = nullptr;     // the uncompressed export with the same pixels
  };
  const Case cases[] = {
      {"bw.tif", "click 115\nclick 1\n", 1, 1, 0, 1, 0},
      {"bw_pb.tif", "click 115\nselect 110 0\nclick 1\n", 1, 32773, 0, 1, 0, 0xFFFFFFFF, "bw.tif"},
      {"bw_mh.tif", "click 115\nselect 110 1\nclick 1\n", 1, 2, 0, 1, 0, 0xFFFFFFFF, "bw.tif"},
      {"grey4.tif", "click 116\nclick 124\nclick 1\n", 4, 1, 1, 1, 0},
      {"grey4_lzwd.tif", "click 116\nclick 124\nselect 110 2\nclick 1\n", 4, 5, 1, 1, 0, 2, "grey4.tif"},
      {"grey8.tif", "click 116\nclick 1\n", 8, 1, 1, 1, 0},
      {"grey8_lzw.tif", "click 116\nselect 110 1\nclick 1\n", 8, 5, 1, 1, 0, 1, "grey8.tif"},
      {"col4.tif", "click 124\nclick 1\n", 4, 1, 3, 1, 48},
      {"col4_lzw.tif", "click 124\nselect 110 1\nclick 1\n", 4, 5, 3, 1, 48, 1, "col4.tif"},
      {"col8.tif", "click 125\nclick 1\n", 8, 1, 3, 1, 768},
      {"col8_lzwd.tif", "click 125\nselect 110 2\nclick 1\n", 8, 5, 3, 1, 768, 2, "col8.tif"},
      {"col8_refilled.tif", "click 115\nclick 117\nclick 125\nclick 1\n", 8, 1, 3, 1, 768},
      {"col24.tif", "click 126\nclick 1\n", 24, 1, 2, 3, 0},
      {"col24_lzw.tif", "click 126\nselect 110 1\nclick 1\n", 24, 5, 2, 3, 0, 1, "col24.tif"},
      {"col24_lzwd.tif", "click 126\nselect 110 2\nclick 1\n", 24, 5, 2, 3, 0, 2, "col24.tif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = Export(c.name, c.answers);
    ASSERT_TRUE(outcome.ok()) << hostapp::DescribeFailure(outcome);
    HostHandle f = dxtiff::OpenTiffFile((dir_ + "/" + c.name).c_str(), dxtiff::T_READ);
    ASSERT_NE(f, 0u);
    ASSERT_EQ(dxtiff::LoadTiffImage(f, 0), 1);
    auto tag = [&](uint16_t t) {
      uint32_t v = 0xFFFFFFFF;
      dxtiff::GetTiffTagNumber(f, 0, t, &v);
      return v;
    };
    EXPECT_EQ(tag(dxtiff::kBitsPerSample), c.bits == 24 ? 8 : c.bits);
    EXPECT_EQ(tag(dxtiff::kCompression), c.compression);
    EXPECT_EQ(tag(dxtiff::kPhotometric), c.photometric);
    EXPECT_EQ(tag(dxtiff::kSamplesPerPixel), c.samples);
    EXPECT_EQ(tag(dxtiff::kPlanarConfiguration), c.bits == 24 ? 1u : 0xFFFFFFFFu);
    EXPECT_EQ(tag(dxtiff::kPredictor), c.predictor);
    EXPECT_EQ(tag(dxtiff::kResolutionUnit), 2u);
    HostHandle data = 0;
    uint16_t type = 0;
    int32_t count = 0;
    bool hasMap = dxtiff::GetTiffTagData(f, 0, dxtiff::kColorMap, &data, &type, &count) == 1;
    if (hasMap) HostFreeHandle(data);
    EXPECT_EQ(hasMap ? static_cast<uint32_t>(count) : 0u, c.colorMap);
    ASSERT_EQ(dxtiff::GetTiffTagData(f, 0, dxtiff::kSoftware, &data, &type, &count), 1);
    EXPECT_EQ(count, 27);
    HostFreeHandle(data);
    dxtiff::CloseTiffFile(f);
    EXPECT_TRUE(tiffx::Shell(dir_, std::string("tiffinfo ") + c.name + " > info.txt 2>&1 && ! grep -i warning info.txt"));
  }
  // tiffcmp counts the Compression tag as a difference: the pixels are compared here, by libtiff
  // except for the predictor on 4-bit samples, which it refuses (this library reads those).
  for (const Case& c : cases) {
    if (!c.sameAs) continue;
    SCOPED_TRACE(c.name);
    if (c.bits == 4 && c.predictor == 2) {
      auto rows = Decoded(c.name);
      EXPECT_FALSE(rows.empty());
      EXPECT_EQ(rows, Decoded(c.sameAs));
    }
    else EXPECT_EQ(tiffx::ReadWithPeer(dir_, c.name), tiffx::ReadWithPeer(dir_, c.sameAs));
  }
  // The 1-bit picture is black where the drawing has ink.
  tiffx::Rgb bw = tiffx::ReadWithPeer(dir_, "bw.tif"), col = tiffx::ReadWithPeer(dir_, "col24.tif");
  ASSERT_EQ(bw.width, col.width);
  for (size_t i = 0; i < bw.px.size(); ++i) ASSERT_EQ(bw.px[i], col.px[i] == 0xFFFFFF ? 0xFFFFFFu : 0u) << i;
}

// At 8 and 4 bits the picture is the screen's within the fixed palettes: at 8 bits each channel
// within half a step of the colour cube (51), at 4 bits the nearest of the 16 standard colours.
TEST_F(TiffExportTest, PalettedExportsMatchTheScreenWithinThePalette) {
  Scene();
  const uint16_t colours[3][3] = {{0xD000, 0x6000, 0x2000}, {0x3000, 0x9000, 0xE000}, {0x8000, 0x1000, 0x9000}};
  std::vector<ObjectNumber> made = host_->LayerObjects();
  ASSERT_EQ(made.size(), 3u);
  for (size_t i = 0; i < made.size(); ++i) {
    ObjectHeader* h = host_->Header(made[i]);
    h->fillPattern = 1;  // solid
    h->penWidth = h->penHeight = 3;
    for (int c = 0; c < 3; ++c) {
      h->foreColor[c] = colours[i][c];
      h->backColor[c] = colours[(i + 1) % 3][c];
    }
  }
  dxtest::Image screen = Render(120, 100);
  static const uint32_t kStandard[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                         0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                         0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  auto channel = [](uint32_t c, int k) { return static_cast<int>((c >> (16 - 8 * k)) & 0xFF); };
  auto distance = [&](uint32_t a, uint32_t b) {
    int d = 0;
    for (int k = 0; k < 3; ++k) d += (channel(a, k) - channel(b, k)) * (channel(a, k) - channel(b, k));
    return d;
  };
  for (int bits : {8, 4}) {
    SCOPED_TRACE(bits);
    std::string name = "pal" + std::to_string(bits) + ".tif";
    ASSERT_TRUE(Export(name, bits == 8 ? "click 125\nclick 1\n" : "click 124\nclick 1\n").ok());
    tiffx::Rgb got = tiffx::ReadWithPeer(dir_, name);
    ASSERT_GT(got.width, 0);
    int wrong = 0, coloured = 0;
    for (int y = 0; y < got.height; ++y)
      for (int x = 0; x < got.width; ++x) {
        uint32_t a = got.At(x, y), b = screen.Rgb(x + 5, y + 10);
        if (b != 0xFFFFFF && b != 0) ++coloured;
        bool ok = true;
        if (bits == 8) {
          for (int k = 0; k < 3; ++k) ok = ok && std::abs(channel(a, k) - channel(b, k)) <= 26;
        } else {
          int best = distance(kStandard[0], b);
          for (uint32_t c : kStandard) best = std::min(best, distance(c, b));
          ok = distance(a, b) == best;
        }
        wrong += !ok;
      }
    EXPECT_GT(coloured, 1000);
    EXPECT_LE(wrong, got.width * got.height / 100) << got.width << "x" << got.height;
  }
}

// What counts toward the extent: objects of visible layers only; a group by its own bounds (its
// members are counted as objects, not measured again); a picture without a pen, whatever pen its
// header holds.
TEST_F(TiffExportTest, ExtentSkipsHiddenLayersAndPicturePens) {
  Run("create rect 0 0 20 10\n");
  ASSERT_TRUE(Export("pic.tif", "click 1\n").ok());
  Run("pick all\ndelete\n");
  hostapp::FileIoOutcome in = hostapp::ImportFile(*host_, tool_, dir_ + "/pic.tif");
  ASSERT_EQ(in.made.size(), 1u);
  ObjectNumber picture = in.made[0];
  Pick({picture});
  Run("offset 100 60\n");
  host_->Header(picture)->penWidth = host_->Header(picture)->penHeight = 3;
  const LongRect pb = host_->Bounds(picture);
  MakeRect(dxtest::LTRB(10, 10, 30, 30));
  std::vector<ObjectNumber> members = MakeRects({dxtest::LTRB(40, 20, 60, 40), dxtest::LTRB(60, 30, 80, 45)});
  Pick(members);
  Run("group\n");
  // A layer hidden by the user, with an object far outside the rest.
  ASSERT_TRUE(host_->AddLayer("Hidden"));
  Call(HostSelectLayer.kNumber, {1});
  MakeRect(dxtest::LTRB(400, 300, 500, 400));
  void* document = nullptr;
  HostGetSetValue(HV_DOCUMENT, &document, kValueGet);
  ASSERT_NE(document, nullptr);
  auto* layers = static_cast<LayerRecord*>(HostLockHandle(DocGet<uint32_t>(document, doc::kLayerTable)));
  ASSERT_NE(layers, nullptr);
  layers[1].visible = 0;
  Call(HostSelectLayer.kNumber, {0});
  Run("pick none\n");
  ASSERT_TRUE(Export("extent.tif", "click 1\n").ok());
  tiffx::Rgb img = tiffx::ReadWithPeer(dir_, "extent.tif");
  EXPECT_EQ(img.width, (pb.right >> 16) - 10);
  EXPECT_EQ(img.height, (pb.bottom >> 16) - 10);
}

// The export extent: a pen (2.5 units) grows the bottom and right only, fractional top and left
// are cut to whole units and the bottom and right rounded by +0x7FFF; with "Selection Only" the
// selected object alone. The picture's size shows it at one pixel a unit.
TEST_F(TiffExportTest, ExtentRoundingPenAndSelection) {
  auto fx = [](double v) { return static_cast<Fixed>(v * 65536); };
  ObjectNumber a = MakeRect(LongRect{fx(10.25), fx(10.5), fx(30.25), fx(40.5)});
  ObjectHeader* h = reinterpret_cast<ObjectHeader*>(Call(HostGetObjectHeader.kNumber, {a}));
  ASSERT_NE(h, nullptr);
  h->penWidth = h->penHeight = 2;
  h->penWidthFraction = h->penHeightFraction = 128;
  ObjectNumber b = MakeRect(LongRect{fx(50), fx(60), fx(70), fx(90)});
  auto size = [&](const std::string& name, const std::string& answers) {
    auto outcome = Export(name, answers);
    EXPECT_TRUE(outcome.ok()) << hostapp::DescribeFailure(outcome);
    tiffx::Rgb img = tiffx::ReadWithPeer(dir_, name);
    return std::pair<int, int>{img.width, img.height};
  };
  // Whole drawing: top 10, left 10; bottom 71 (70 + 1 pen), right 91.
  EXPECT_EQ(size("all.tif", "click 1\n"), (std::pair<int, int>{81, 61}));
  Pick({a});
  // The pen-grown rectangle: bottom 32.75 and right 43 round up to 33 and 43.
  EXPECT_EQ(size("sel.tif", "click 112\nclick 1\n"), (std::pair<int, int>{33, 23}));
  Pick({b});
  EXPECT_EQ(size("selb.tif", "click 112\nclick 1\n"), (std::pair<int, int>{31, 21}));
}

// Allocation failures over the export (the library's records and directory blocks): each one
// fails the export with one message and no file, and frees what it had; the sweep ends with the
// first export that no failure reaches. A write to a full disk fails the same way.
TEST_F(TiffExportTest, AllocationAndWriteFailuresLeaveNoFile) {
  Scene();
  ExpectHostFailures();
  bool reached = true;
  for (int k = 1; reached && k < 200; ++k) {
    SCOPED_TRACE(k);
    host_->FailAllocation(k);
    auto outcome = Export("sweep.tif", "click 1\n");
    reached = !host_->FailAllocationPending();
    host_->FailAllocation(0);
    if (!reached) {
      EXPECT_TRUE(outcome.ok()) << hostapp::DescribeFailure(outcome);
      break;
    }
    EXPECT_EQ(outcome.reply, 1);
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_FALSE(Exists("sweep.tif"));
    std::remove((dir_ + "/sweep.tif").c_str());
    EXPECT_EQ(shapehub::LivePorts(), 0);
    EXPECT_EQ(shapehub::LiveBlocks(), 0);
  }
  EXPECT_FALSE(reached);

  // A device as output is refused by the driver before the tool is asked, with its own text.
  dxwin::ClearShown();
  QueueUser("click 1\n");
  auto full = hostapp::ExportFile(*host_, tool_, "/dev/full");
  EXPECT_FALSE(full.ok());
  EXPECT_NE(full.error.find("it is a device"), std::string::npos) << full.error;
  EXPECT_TRUE(Messages().empty());
}

// A tool that sends TM_EXPORT itself with a record holding only a path (the separations tool's
// preview does) gets the same file; a cancelled export through the host leaves the user's
// existing file as it was.
TEST_F(TiffExportTest, PathOnlyRequestAndCancelKeepsTheUsersFile) {
  Scene();
  ASSERT_TRUE(Export("host.tif", "click 1\n").ok());
  // Another tool asks for the file by path alone (the stand-in of a preview) and gets the same.
  std::string path = dir_ + "/request.tif";
  int requester = ToolIndex(FourCC("TReq"));
  ASSERT_GE(requester, 0);
  QueueUser("click 1\n");
  EXPECT_EQ(Send(requester, 1001, reinterpret_cast<intptr_t>(path.c_str())), 0);
  EXPECT_EQ(Bytes("request.tif"), Bytes("host.tif"));
  EXPECT_TRUE(tiffx::Shell(dir_, "tiffinfo request.tif > request.txt 2>&1 && ! grep -i warning request.txt"));

  std::string before = Bytes("host.tif");
  EXPECT_EQ(Export("host.tif", "click 2\n").reply, 2);
  EXPECT_EQ(Bytes("host.tif"), before);
  shapehub::FailSlot(69, 1);
  EXPECT_EQ(Export("host.tif", "click 1\n").reply, 1);
  EXPECT_EQ(Bytes("host.tif"), before);
}

// The pixel size is computed in 64 bits: 1000 units at 2600 dpi (36111 pixels) does not fit the
// port's 16-bit create and is refused with 3101 instead of rendering a wrapped size; 100 dpi
// scales the picture.
TEST_F(TiffExportTest, ResolutionScalesAndAnOversizeIsRefused) {
  Run("create rect 0 0 1000 10\n");
  auto big = Export("big.tif", "type 121 \"2600\"\nclick 1\n");
  EXPECT_EQ(big.reply, 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Unable To Export TIFF File"});
  EXPECT_FALSE(Exists("big.tif"));
  Run("pick all\ndelete\ncreate rect 0 0 72 36\n");
  ASSERT_TRUE(Export("dpi.tif", "type 121 \"144\"\nclick 1\n").ok());
  tiffx::Rgb img = tiffx::ReadWithPeer(dir_, "dpi.tif");
  EXPECT_EQ(img.width, 146);  // 73 units (the pen included) at 2 pixels a unit
  EXPECT_EQ(img.height, 74);
}

// The writer on its own: 100 rows at 30 a strip give 4 strips; a tag set twice is written once;
// an image appended to the file (T_APPEND) gives a second directory that libtiff reads.
TEST_F(TiffExportTest, WriterStripsReplacementAndAppend) {
  static uint8_t shade = 0;
  auto rows = [](uint8_t* row, int16_t index, int32_t width) -> int16_t {
    for (int32_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(shade + index + x);
    return 0;
  };
  std::string path = dir_ + "/lib.tif";
  auto write = [&](int16_t mode, uint8_t base) {
    shade = base;
    HostHandle f = dxtiff::OpenTiffFile(path.c_str(), mode);
    ASSERT_NE(f, 0u);
    int16_t i = dxtiff::AddTiffImage(f);
    ASSERT_GE(i, 0);
    for (auto [tag, value] : std::initializer_list<std::pair<uint16_t, uint32_t>>{
             {dxtiff::kImageWidth, 7}, {dxtiff::kImageLength, 100}, {dxtiff::kBitsPerSample, 8},
             {dxtiff::kCompression, 1}, {dxtiff::kPhotometric, 1}, {dxtiff::kRowsPerStrip, 99},
             {dxtiff::kRowsPerStrip, 30}})
      ASSERT_EQ(dxtiff::SetTiffTagValue(f, i, tag, tag == dxtiff::kImageWidth ? dxtiff::kLong : dxtiff::kShort, value), 1);
    ASSERT_EQ(dxtiff::WriteTiffImage(f, i, 7, rows), 1);
    dxtiff::CloseTiffFile(f);
  };
  write(dxtiff::T_CREAT, 0);
  ASSERT_TRUE(tiffx::Shell(dir_, "tiffinfo lib.tif > one.txt 2>&1 && grep -c 'Rows/Strip: 30' one.txt && "
                                 "tiffdump lib.tif | grep -q 'StripOffsets (273) LONG (4) 4<'"));
  write(dxtiff::T_APPEND, 50);
  ASSERT_TRUE(tiffx::Shell(dir_, "test $(tiffinfo lib.tif 2>&1 | grep -c 'TIFF Directory') = 2 && "
                                 "! tiffinfo lib.tif 2>&1 | grep -qi warning && tiffcp lib.tif,1 second.tif"));
  tiffx::Rgb second = tiffx::ReadWithPeer(dir_, "second.tif");
  ASSERT_EQ(second.width, 7);
  EXPECT_EQ(second.At(2, 3), 0x373737u);  // 50 + 3 + 2
}

// The dialog as the user sees it: at its opening Color, the combo's LZW choices, "1 Bit"
// greyed, the depth after the screen's bits per pixel, "Selection Only" greyed without a
// selection, the extent's size; B && W then Gray refills the combo and leaves 4 and 8 bits.
TEST_F(TiffExportTest, DialogOpeningAndTransitions) {
  Scene();
  auto control = [](const dxwin::DialogRecord& d, int id) {
    for (const auto& c : d.controls)
      if (c.id == id) return c;
    ADD_FAILURE() << "no control " << id;
    return dxwin::ControlRecord{};
  };
  dxwin::SetDefaultDeviceCaps(BITSPIXEL, 8);
  EXPECT_EQ(Export("open.tif", "click 2\n").reply, 2);
  ASSERT_FALSE(dxwin::Shown().dialogs.empty());
  dxwin::DialogRecord d = dxwin::Shown().dialogs.back();
  EXPECT_EQ(d.caption, "TIFF Export Options");
  EXPECT_EQ(control(d, 117).check, 1);
  EXPECT_EQ(control(d, 110).items, (std::vector<std::string>{"No Compression", "LZW", "LZW w/ Diff."}));
  EXPECT_EQ(control(d, 110).selection, 0);
  EXPECT_FALSE(control(d, 123).enabled);
  EXPECT_EQ(control(d, 125).check, 1);
  EXPECT_FALSE(control(d, 112).enabled);
  EXPECT_EQ(control(d, 201).text, "76");
  EXPECT_EQ(control(d, 202).text, "91");
  EXPECT_EQ(control(d, 121).text, "72");

  Pick({3});
  EXPECT_EQ(Export("bw.tif", "click 115\nclick 116\nclick 112\nclick 2\n").reply, 2);
  d = dxwin::Shown().dialogs.back();
  EXPECT_TRUE(control(d, 112).enabled);
  EXPECT_EQ(control(d, 112).check, 1);
  EXPECT_EQ(control(d, 201).text, "31");  // the rectangle alone, its pen included
  EXPECT_EQ(control(d, 202).text, "51");
  EXPECT_EQ(control(d, 110).items, (std::vector<std::string>{"No Compression", "LZW", "LZW w/ Diff."}));
  EXPECT_FALSE(control(d, 123).enabled);
  EXPECT_TRUE(control(d, 124).enabled && control(d, 125).enabled);
  EXPECT_FALSE(control(d, 126).enabled);
  EXPECT_EQ(control(d, 125).check, 1);
}

// The user's export through a dxhost script: at zoom 2, scrolled, the file is the one the
// default view gives, byte for byte (so also reproducible: nothing stray in the directory).
TEST_F(TiffExportTest, ScriptExportAtZoomAndScrollEqualsTheDefaultView) {
  Scene();
  Run("click 1\nexport " + dir_ + "/default.tif\n");
  Run("view 2 40 30\nclick 1\nexport " + dir_ + "/zoomed.tif\n");
  ASSERT_TRUE(Exists("default.tif") && Exists("zoomed.tif"));
  EXPECT_EQ(Bytes("zoomed.tif"), Bytes("default.tif"));
  EXPECT_TRUE(tiffx::Shell(dir_, "tiffcmp default.tif zoomed.tif"));
}

// Cancel answers 2 and leaves no file; an empty drawing shows 3102 and answers 2 without a dialog.
TEST_F(TiffExportTest, CancelAndNothingToExport) {
  auto empty = Export("empty.tif", "");
  EXPECT_EQ(empty.reply, 2);
  EXPECT_EQ(Messages(), std::vector<std::string>{"No Object In Document To Save"});
  EXPECT_FALSE(Exists("empty.tif"));
  Scene();
  auto cancelled = Export("cancel.tif", "click 2\n");
  EXPECT_EQ(cancelled.reply, 2);
  EXPECT_FALSE(Exists("cancel.tif"));
}

// A failing port slot: the port is destroyed, "Unable To Export TIFF File", reply 1, no file,
// HV_246 as it was.
TEST_F(TiffExportTest, PortFailuresLeaveNothing) {
  Scene();
  int16_t before = 7;
  Call(HostGetSetValue.kNumber, {HV_246, reinterpret_cast<intptr_t>(&before), kValueSet});
  for (int slot : {15, 21, 83, 69}) {
    SCOPED_TRACE(slot);
    shapehub::FailSlot(slot, 1);
    auto outcome = Export("fail.tif", "click 1\n");
    EXPECT_EQ(outcome.reply, 1);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Unable To Export TIFF File"});
    EXPECT_FALSE(Exists("fail.tif"));
    EXPECT_EQ(shapehub::LivePorts(), 0);
    EXPECT_EQ(shapehub::LiveBlocks(), 0);
    int16_t now = 0;
    Call(HostGetSetValue.kNumber, {HV_246, reinterpret_cast<intptr_t>(&now), kValueGet});
    EXPECT_EQ(now, 7);
  }
  shapehub::FailSlot(0, 0);
}

}  // namespace

namespace {

// `dxhost convert` of scripts: a drawing set up at zoom 2 scrolled exports the file of the default
// view (tiffcmp finds no difference), and --selection exports the picked object alone.
TEST(TiffConvert, ScriptsAtAnyViewAndTheSelection) {
  const std::string dir = dxtest::FreshDir("tiffconvert");
  const std::string body = "create rect 0 0 50 30\ncreate oval 20 10 90 60\ncreate line 0 5 95 62\n";
  std::ofstream(dir + "/plain.dxs") << body;
  std::ofstream(dir + "/view.dxs") << "view 2 40 30\n" + body;
  std::ofstream(dir + "/picked.dxs") << "view 0.5 -20 10\n" + body + "pick 4\n";
  auto convert = [&](const std::string& in, const std::string& out, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {dir + "/" + in, dir + "/" + out};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string o, e;
    EXPECT_EQ(hostapp::RunFileVerb("convert", args, DX_TEST_TOOL_DIR, &o, &e), 0) << in << ": " << e;
  };
  convert("plain.dxs", "plain.tif");
  convert("view.dxs", "view.tif");
  convert("picked.dxs", "picked.tif", {"--selection"});
  EXPECT_TRUE(tiffx::Shell(dir, "tiffcmp plain.tif view.tif"));
  tiffx::Rgb all = tiffx::ReadWithPeer(dir, "plain.tif"), picked = tiffx::ReadWithPeer(dir, "picked.tif");
  // The whole drawing from (0, 0), the oval alone from (20, 10); a one-unit pen on the right and
  // bottom of each.
  EXPECT_EQ(all.width, 96);
  EXPECT_EQ(all.height, 63);
  ASSERT_EQ(picked.width, 71);
  ASSERT_EQ(picked.height, 51);
  // The oval's pixels are the whole drawing's pixels at its place, where the line does not cross.
  size_t same = 0;
  for (int y = 0; y < picked.height; ++y)
    for (int x = 0; x < picked.width; ++x) same += picked.At(x, y) == all.At(x + 20, y + 10);
  EXPECT_GT(same, picked.px.size() * 9 / 10);
}

}  // namespace
