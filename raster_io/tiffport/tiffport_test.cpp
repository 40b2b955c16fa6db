// tiffport: the file type it registers, the import of every acceptable image of a file as a
// bitmap object (the subfile, compression and depth rules, the sizing from the resolution, the
// failures by image number, allocation failures), the display palette of an 8-bit screen, and
// the import through a dxhost script at a view other than the default one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "host/bitmap.h"
#include "host/document.h"
#include "host/fileio.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/bitmaps.h"
#include "hostapp/colors.h"
#include "hostapp/fileio.h"
#include "hostapp/testing/kit.h"
#include "tiff_fixtures.h"
#include "win/gdi.h"

namespace {

using tiffx::Ifd;

constexpr uint32_t kTiff = FourCC("TIFF");

std::vector<uint8_t> Bytes(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

// An 8-bit grey image of w x h, value v everywhere.
Ifd Grey(uint32_t w, uint32_t h, uint8_t v = 0x40) {
  Ifd ifd;
  ifd.tags = tiffx::ImageTags(w, h, 8, 1, 1, 1);
  ifd.strips = {Bytes(w * h, v)};
  return ifd;
}

class TiffportTest : public dxtest::ToolKit<kTiff> {
 protected:
  void SetUp() override {
    ToolKit::SetUp();
    dir_ = dxtest::FreshDir("files");
  }
  void TearDown() override {
    dxwin::SetDefaultDeviceCaps(BITSPIXEL, 24);
    ToolKit::TearDown();
  }
  std::string Write(const std::string& name, const std::vector<Ifd>& ifds, const tiffx::Layout& layout = {}) {
    std::string path = dir_ + "/" + name;
    tiffx::WriteFile(path, tiffx::BuildTiff(ifds, layout));
    return path;
  }
  hostapp::FileIoOutcome Import(const std::string& path) {
    dxwin::ClearShown();
    return hostapp::ImportFile(*host_, tool_, path);
  }
  // The texts of the message boxes shown since the last import.
  static std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& m : dxwin::Shown().messageBoxes) out.push_back(m.text);
    return out;
  }
  LongRect Bounds(int16_t object) {
    LongRect r{};
    Call(HostGetObjectBounds.kNumber, {reinterpret_cast<intptr_t>(&r), object});
    return r;
  }
  const PaintObjectData* Block(int16_t object) {
    return reinterpret_cast<const PaintObjectData*>(Call(HostGetObjectData.kNumber, {object}));
  }
  std::string dir_;
};

TEST_F(TiffportTest, RegistersItsFileType) {
  ExpectDescriptor(tool_, 0x18, 0x10440000, 0x0000000A);
  std::vector<hostapp::FileFormat> formats = hostapp::FileFormats(*host_);
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0].name, "TIFF ");
  EXPECT_EQ(formats[0].extension, "tif");
  EXPECT_EQ(formats[0].formatCode, kFormatCodeExtension);
  EXPECT_TRUE(formats[0].imports && formats[0].exports);
  // An empty drawing has nothing to export (tiff_export_test.cpp has the rest).
  hostapp::FileIoOutcome out = hostapp::ExportFile(*host_, tool_, dir_ + "/out.tif");
  EXPECT_EQ(out.reply, 2);
  ASSERT_FALSE(dxwin::Shown().messageBoxes.empty());
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().text, "No Object In Document To Save");
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().caption, "Draxel");
}

// The block and header of a new bitmap object: 10 x 10 at 8 bits is 1196 bytes, 24 bits start
// their rows at 52, a 1-bit row one pixel wide takes 4 bytes; rows bottom-up.
TEST_F(TiffportTest, BitmapObjectLayout) {
  Ifd grey = Grey(10, 10);
  for (uint32_t y = 0; y < 10; ++y) grey.strips[0][y * 10] = static_cast<uint8_t>(y);
  Ifd rgb;
  rgb.tags = tiffx::ImageTags(2, 1, 8, 3, 1, 2);
  rgb.tags[2].values = {8, 8, 8};
  rgb.strips = {{1, 2, 3, 4, 5, 6}};
  Ifd one;
  one.tags = tiffx::ImageTags(1, 3, 1, 1, 1, 0);
  one.strips = {{0x80, 0x00, 0x80}};
  hostapp::FileIoOutcome r = Import(Write("layout.tif", {grey, rgb, one}));
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.made.size(), 3u);
  const PaintObjectData* g = Block(r.made[0]);
  EXPECT_EQ(host_->ObjectData(r.made[0]).size(), 1196u);
  EXPECT_EQ(g->rowsOffset, 1076u);
  EXPECT_EQ(g->rowStride, 12);
  EXPECT_EQ(g->paletteCount, 256);
  EXPECT_EQ(g->info.biBitCount, 8);
  EXPECT_EQ(g->info.biCompression, 0u);
  const uint8_t* rows = reinterpret_cast<const uint8_t*>(g) + g->rowsOffset;
  EXPECT_EQ(rows[0], 9);       // the bottom row first
  EXPECT_EQ(rows[9 * 12], 0);  // the top row last
  const PaintObjectData* c = Block(r.made[1]);
  EXPECT_EQ(c->rowsOffset, 52u);
  EXPECT_EQ(c->paletteCount, 0);
  const uint8_t* px = reinterpret_cast<const uint8_t*>(c) + 52;
  EXPECT_EQ(std::vector<uint8_t>(px, px + 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));  // blue, green, red
  EXPECT_EQ(Block(r.made[2])->rowStride, 4);
  const ObjectHeader* h = host_->Header(r.made[2]);
  EXPECT_EQ(h->kind, OBJ_BITMAP);
  EXPECT_EQ(h->param1, 1);
  EXPECT_EQ(h->penWidth, 1);
  EXPECT_EQ(h->penHeight, 1);
  EXPECT_EQ(h->backColor[0], 0xFFFF);
  EXPECT_EQ(h->foreColor[0], 0);
  EXPECT_EQ(r.importedObject, r.made[2]);
  EXPECT_NE(Call(HostQueryObject53.kNumber, {r.made[0]}), 0);
  int16_t rect = MakeRect(dxtest::LTRB(0, 0, 10, 10));
  EXPECT_EQ(Call(HostQueryObject53.kNumber, {rect}), 0);
  EXPECT_NE(host_->DumpObjects().find("image 10x10, 8 bits"), std::string::npos) << host_->DumpObjects();
}

// A 1-bit picture is drawn in the object's fore colour on its back colour, whatever palette the
// block stores; the host's own builder routine makes the same object from a block.
TEST_F(TiffportTest, OneBitPicturesTakeTheObjectsColours) {
  Ifd one;
  one.tags = tiffx::ImageTags(16, 4, 1, 1, 1, 0);
  one.strips = {{0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}};  // left half set
  hostapp::FileIoOutcome r = Import(Write("one.tif", {one}));
  ASSERT_EQ(r.made.size(), 1u);
  ObjectHeader* h = host_->Header(r.made[0]);
  h->foreColor[0] = 0xFFFF;  // red on green
  h->foreColor[1] = h->foreColor[2] = 0;
  h->backColor[0] = h->backColor[2] = 0;
  SetView(2, -4, -4);
  dxtest::Image img = Render(60, 30);
  EXPECT_EQ(img.Rgb((4 + 3) * 2, (4 + 1) * 2), 0xFF0000u);
  EXPECT_EQ(img.Rgb((4 + 12) * 2, (4 + 2) * 2), 0x00FF00u);
  EXPECT_EQ(img.Rgb(2, 2), 0xFFFFFFu);

  std::vector<uint8_t> block = host_->ObjectData(r.made[0]);
  LongRect dest = dxtest::LTRB(20, 0, 36, 4);
  int16_t made = hostapp::MakeBitmapObject(*host_, dest, reinterpret_cast<const PaintObjectData*>(block.data()),
                                           static_cast<int64_t>(block.size()));
  ASSERT_GT(made, 0);
  EXPECT_EQ(host_->Header(made)->kind, OBJ_BITMAP);
  EXPECT_EQ(host_->Header(made)->param1, 1);
  EXPECT_EQ(Bounds(made), dest);
  EXPECT_EQ(host_->ObjectData(made), block);
  // A block shorter than its own header says is refused.
  EXPECT_EQ(hostapp::MakeBitmapObject(*host_, dest, reinterpret_cast<const PaintObjectData*>(block.data()),
                                      static_cast<int64_t>(block.size()) - 1),
            0);
}

struct ImageCall {
  int16_t flags;
  LongRect dest;
  int32_t width, bits;
};
std::vector<ImageCall>* g_imageCalls = nullptr;
void RecordImage(int16_t flags, const LongRect* dest, const PaintObjectData* image) {
  g_imageCalls->push_back({flags, *dest, image->info.biWidth, image->info.biBitCount});
}

// The host draws a picture through slot 48 of the table in force: an exporter that puts its own
// procedure there receives each bitmap object with its bounds and block.
TEST_F(TiffportTest, PicturesGoThroughSlot48) {
  Ifd grey = Grey(6, 3);
  hostapp::FileIoOutcome r = Import(Write("slot.tif", {grey}));
  ASSERT_EQ(r.made.size(), 1u);
  std::vector<ImageCall> calls;
  g_imageCalls = &calls;
  HostProc* table = HostGetDrawProcs();
  SetDrawProc<DP_DRAW_IMAGE>(table, &RecordImage);
  HostDrawDocument(nullptr, 0);
  HostRestoreDrawProcs();
  g_imageCalls = nullptr;
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].flags, 3);
  EXPECT_EQ(calls[0].dest, Bounds(r.made[0]));
  EXPECT_EQ(calls[0].width, 6);
  EXPECT_EQ(calls[0].bits, 8);
}

// Which images become objects and what the user is told of the others, by image number.
TEST_F(TiffportTest, ImportTable) {
  Ifd thumb = Grey(3, 3);
  thumb.tags.push_back({254, 4, {1}});
  Ifd corrupt = Grey(4, 4);
  corrupt.tags.push_back({278, 4, {1}});  // four strips, one offset
  Ifd jpeg;
  jpeg.tags = tiffx::ImageTags(4, 4, 8, 1, 7, 1);
  jpeg.strips = {Bytes(16, 0)};
  Ifd g4;
  g4.tags = tiffx::ImageTags(8, 1, 1, 1, 4, 0);
  g4.strips = {{0x26, 0xA0}};
  Ifd wide;
  wide.tags = tiffx::ImageTags(4, 2, 16, 1, 1, 1);
  wide.strips = {Bytes(16, 0)};
  Ifd page = Grey(2, 2);
  page.tags.push_back({254, 4, {2}});
  Ifd huge;  // 100000 x 100000 at 8 bits: far past the block bound, never attempted
  huge.tags = tiffx::ImageTags(100000, 100000, 8, 1, 1, 1);
  huge.strips = {Bytes(16, 0)};
  Ifd wideRgb;  // a 24-bit row of 90000 bytes: more than a 16-bit stride holds
  wideRgb.tags = tiffx::ImageTags(30000, 1, 8, 3, 1, 2);
  wideRgb.tags[2].values = {8, 8, 8};
  wideRgb.strips = {Bytes(16, 0)};
  Ifd oldThumb = Grey(2, 2);
  oldThumb.tags.push_back({255, 3, {2}});
  struct Case {
    const char* what;
    std::vector<Ifd> ifds;
    int16_t reply;
    size_t objects;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"image and thumbnail", {Grey(5, 5), thumb}, IO_DONE, 1, {"Unrecognizable Data - Image #  2"}},
      {"corrupt between good ones", {Grey(5, 5), corrupt, Grey(6, 6)}, IO_DONE, 2, {"Unrecognizable Data - Image #  2"}},
      {"bad compression", {jpeg}, IO_STOPPED, 0, {"Unsupported Compression - Image #  1", "No Images Were Read"}},
      {"G4 is not imported", {Grey(2, 2), g4}, IO_DONE, 1, {"Unsupported Compression - Image #  2"}},
      {"16 bits", {wide}, IO_STOPPED, 0, {"Unrecognizable Data - Image #  1", "No Images Were Read"}},
      {"size past the bound", {huge, wideRgb, Grey(2, 2)}, IO_DONE, 1,
       {"Insufficient Memory - Image #  1", "Insufficient Memory - Image #  2"}},
      {"page and old thumbnail", {page, oldThumb, Grey(1, 1)}, IO_DONE, 1,
       {"Unrecognizable Data - Image #  1", "Unrecognizable Data - Image #  2"}},
  };
  for (const Case& c : cases) {
    size_t before = host_->ObjectCount();
    hostapp::FileIoOutcome r = Import(Write("table.tif", c.ifds));
    EXPECT_EQ(r.reply, c.reply) << c.what;
    EXPECT_EQ(r.made.size(), c.objects) << c.what;
    EXPECT_EQ(host_->ObjectCount(), before + c.objects) << c.what;
    EXPECT_EQ(Messages(), c.messages) << c.what;
    EXPECT_EQ(r.importedObject, r.made.empty() ? 0 : r.made.back()) << c.what;
  }
  // The first IFD offset 0: no image, said once; a file that is no TIFF is left silently.
  tiffx::Layout none;
  none.firstIfdZero = true;
  hostapp::FileIoOutcome r = Import(Write("none.tif", {Grey(1, 1)}, none));
  EXPECT_EQ(r.reply, IO_STOPPED);
  EXPECT_EQ(Messages(), std::vector<std::string>{"No Images Were Read"});
  tiffx::WriteFile(dir_ + "/text.tif", {'h', 'e', 'l', 'l', 'o'});
  r = Import(dir_ + "/text.tif");
  EXPECT_EQ(r.reply, IO_NOT_STARTED);
  EXPECT_TRUE(Messages().empty());
}

// A failed last image leaves importedObject naming the last object kept, not a disposed one.
TEST_F(TiffportTest, ImportedObjectNamesTheLastKept) {
  Ifd bad = Grey(3, 3);
  bad.tags.push_back({278, 4, {1}});
  hostapp::FileIoOutcome r = Import(Write("last.tif", {Grey(2, 2), bad}));
  ASSERT_EQ(r.made.size(), 1u);
  EXPECT_EQ(r.importedObject, r.made[0]);
  r = Import(Write("onlybad.tif", {bad}));
  EXPECT_EQ(r.importedObject, 0);
}

// The size in document units (72 a inch here) from the resolution.
TEST_F(TiffportTest, SizedFromTheResolution) {
  struct Sizing {
    const char* what;
    std::vector<tiffx::TagValue> tags;
    double width, height;  // units
  };
  const double cm = 0x00028A3D / 65536.0;
  const std::vector<Sizing> cases = {
      {"300 dpi", {{282, 5, {300, 1}}, {283, 5, {300, 1}}, {296, 3, {2}}}, 144, 72},
      {"centimetres", {{282, 5, {300, 1}}, {283, 5, {300, 1}}, {296, 3, {3}}}, 144 / cm, 72 / cm},
      {"one stands for both", {{282, 5, {150, 1}}}, 288, 144},
      {"none: a unit a pixel", {}, 600, 300},
      {"denominator 0 counts as none", {{282, 5, {300, 0}}, {283, 5, {300, 0}}}, 600, 300},
      {"quotient 0 counts as none", {{282, 5, {1, 2}}}, 600, 300},
  };
  for (const Sizing& c : cases) {
    Ifd ifd;
    ifd.tags = tiffx::ImageTags(600, 300, 1, 1, 1, 0);
    for (const auto& t : c.tags) ifd.tags.push_back(t);
    ifd.strips = {Bytes(75 * 300, 0)};
    hostapp::FileIoOutcome r = Import(Write("size.tif", {ifd}));
    ASSERT_EQ(r.made.size(), 1u) << c.what;
    LongRect b = Bounds(r.made[0]);
    EXPECT_EQ(b.top, 0) << c.what;
    EXPECT_EQ(b.left, 0) << c.what;
    EXPECT_NEAR(b.right / 65536.0, c.width, 0.01) << c.what;
    EXPECT_NEAR(b.bottom / 65536.0, c.height, 0.01) << c.what;
  }
}

// The placement: the union of the objects' bounds goes to HostPlaceImport, unless the sender's
// msgData high word is 1.
TEST_F(TiffportTest, PlacementAndItsOptOut) {
  std::string path = Write("two.tif", {Grey(5, 7), Grey(9, 3)});
  ASSERT_TRUE(Import(path).ok());
  std::vector<LongRect> placed = hostapp::PlacedImports(*host_);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0], dxtest::LTRB(0, 0, 9, 7));
  FileIoRecord record{};
  std::strncpy(record.path, path.c_str(), sizeof record.path - 1);
  EXPECT_EQ(Send(tool_, TM_IMPORT, reinterpret_cast<intptr_t>(&record), intptr_t{1} << 16), IO_DONE);
  EXPECT_EQ(hostapp::PlacedImports(*host_).size(), 1u);
  EXPECT_GT(record.importedObject, 0);
}

// Memory running out at any allocation of an import gives a message and leaves only whole
// objects: a failed HostNewObject or resize is 3201 and leaves nothing of that image.
TEST_F(TiffportTest, AllocationFailuresLeaveNothing) {
  std::string path = Write("mem.tif", {Grey(12, 10)});
  bool saw3201 = false;
  for (int k = 1; k < 60; ++k) {
    size_t before = host_->ObjectCount();
    host_->FailAllocation(k);
    hostapp::FileIoOutcome r = Import(path);
    bool hit = !host_->FailAllocationPending();
    host_->FailAllocation(0);
    if (!hit) {
      EXPECT_TRUE(r.ok());
      break;
    }
    if (r.made.empty()) {
      EXPECT_EQ(host_->ObjectCount(), before) << k;
      std::vector<std::string> m = Messages();
      if (!m.empty() && m[0] == "Insufficient Memory - Image #  1") saw3201 = true;
    } else {
      ASSERT_EQ(r.made.size(), 1u) << k;
      EXPECT_EQ(Block(r.made[0])->info.biWidth, 12) << k;
    }
  }
  EXPECT_TRUE(saw3201);
}

// On an 8-bit screen the document's colours follow the last picture: its palette sorted (greys,
// then reds, greens and blues by brightness, the first made white), and at 24 bits the colours
// the host picks from the picture (885).
TEST_F(TiffportTest, DisplayPaletteOnAnEightBitScreen) {
  dxwin::SetDefaultDeviceCaps(BITSPIXEL, 8);
  Ifd pal;
  pal.tags = tiffx::ImageTags(4, 1, 8, 1, 1, 3);
  std::vector<uint32_t> map(3 * 256, 0);
  for (uint32_t i = 0; i < 256; ++i) map[i] = i * 257;  // reds; entry 0 black
  pal.tags.push_back({320, 3, map});
  pal.strips = {{1, 2, 3, 4}};
  int changes = hostapp::ColorSetChangedCount(*host_);
  ASSERT_TRUE(Import(Write("pal.tif", {pal})).ok());
  EXPECT_EQ(hostapp::ColorSetChangedCount(*host_), changes + 1);
  auto table = [&]() {
    auto* doc = reinterpret_cast<uint8_t*>(Call(HostGetValueLong.kNumber, {HV_DOCUMENT}));
    HostHandle h;
    std::memcpy(&h, doc + doc::kColorTable, sizeof h);
    return static_cast<const uint16_t*>(HostLockHandle(h));
  };
  const uint16_t* t = table();
  EXPECT_EQ(t[3 * 1], 0xFFFF);  // the first sorted entry is white
  EXPECT_EQ(t[3 * 1 + 1], 0xFFFF);
  EXPECT_EQ(t[3 * 2], 1 * 257);  // then the reds, darkest first
  EXPECT_EQ(t[3 * 2 + 1], 0);
  EXPECT_EQ(t[3 * 100], 99 * 257);

  Ifd rgb;
  rgb.tags = tiffx::ImageTags(4, 2, 8, 3, 1, 2);
  rgb.tags[2].values = {8, 8, 8};
  rgb.strips = {{0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 120, 0, 200, 0, 0}};
  ASSERT_TRUE(Import(Write("rgb.tif", {rgb})).ok());
  EXPECT_EQ(hostapp::ColorSetChangedCount(*host_), changes + 2);
  t = table();
  EXPECT_EQ(t[0], 0xFFFF);  // the sorted set starts with white, at the table's first entry
  auto has = [&](uint16_t r, uint16_t g, uint16_t b) {
    for (int i = 0; i < 256; ++i)
      if (t[3 * i] == r && t[3 * i + 1] == g && t[3 * i + 2] == b) return true;
    return false;
  };
  EXPECT_TRUE(has(0, 0, 200 * 257));
  EXPECT_TRUE(has(200 * 257, 0, 0));
  EXPECT_TRUE(has(0, 120 * 257, 0));
}

// The user's import through a dxhost script at zoom 2, scrolled: the objects are the ones a
// default view gives, and the picture shows the pixels of the files.
TEST_F(TiffportTest, ImportThroughScriptAtZoomAndScroll) {
  ASSERT_TRUE(tiffx::Shell(dir_, "pbmmake -black 12 8 > b.pbm && pbmmake -white 40 24 | pnmpaste -replace b.pbm 4 6 | "
                                 "pnmtotiff -miniswhite > f.tif && tiffcp -c g3:2d f.tif fax.tif"));
  Ifd rgb;
  rgb.tags = tiffx::ImageTags(8, 6, 8, 3, 32773, 2);
  rgb.tags[2].values = {8, 8, 8};
  std::vector<uint8_t> px;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      bool red = x < 4;
      px.insert(px.end(), {uint8_t(red ? 220 : 0), 0, uint8_t(red ? 0 : 210)});
    }
  // PackBits: one literal run per row.
  std::vector<uint8_t> packed;
  for (int y = 0; y < 6; ++y) {
    packed.push_back(23);
    packed.insert(packed.end(), px.begin() + y * 24, px.begin() + y * 24 + 24);
  }
  rgb.strips = {packed};
  tiffx::WriteFile(dir_ + "/rgb.tif", tiffx::BuildTiff({rgb}));

  std::string atDefault = Run("import " + dir_ + "/fax.tif\nimport " + dir_ + "/rgb.tif\ndump\n");
  Run("pick all\ndelete\n");
  std::string zoomed = Run("view 2 -10 -5\nimport " + dir_ + "/fax.tif\nimport " + dir_ + "/rgb.tif\ndump\n");
  auto objects = [](const std::string& dump) {
    std::string out;
    size_t at = 0;
    while ((at = dump.find(" bitmap bounds ", at)) != std::string::npos) {
      size_t end = dump.find('\n', at);
      out += dump.substr(at, end - at) + "\n";
      at = end;
    }
    return out;
  };
  EXPECT_EQ(objects(zoomed), objects(atDefault));
  EXPECT_NE(objects(zoomed).find("image 40x24, 1 bits"), std::string::npos) << zoomed;
  EXPECT_NE(objects(zoomed).find("image 8x6, 24 bits"), std::string::npos) << zoomed;

  // Both pictures start at the document origin: window pixel = (document point + (10, 5)) x 2.
  dxtest::Image img = Render(200, 120);
  auto win = [](double x, double y) { return std::pair<int, int>{int((x + 10) * 2), int((y + 5) * 2)}; };
  // The fax picture holds a black block at (4..16, 6..14); the RGB picture (8 x 6 units) covers the fax's top-left corner; the black block shows right of it.
  auto [kx, ky] = win(12.5, 10.5);
  EXPECT_EQ(img.Rgb(kx, ky), 0x000000u);
  auto [wx, wy] = win(30.5, 18.5);
  EXPECT_EQ(img.Rgb(wx, wy), 0xFFFFFFu);
  auto [rx, ry] = win(1.5, 2.5);
  EXPECT_EQ(img.Rgb(rx, ry), 0xDC0000u);
  auto [ux, uy] = win(6.5, 2.5);
  EXPECT_EQ(img.Rgb(ux, uy), 0x0000D2u);
  auto [ox, oy] = win(-3, -2);  // left of and above the pictures
  EXPECT_EQ(img.Rgb(ox, oy), 0xFFFFFFu);
}

}  // namespace
