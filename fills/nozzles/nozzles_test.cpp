// The spray manager through the host: the document's nozzle records it reads (damaged ones as
// empty), the working copies centred in the 33 x 33 grid, the trim at OK (an all-white nozzle a
// valid 1 x 1 record) and the flow rate field.
#include <cstring>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "host/document.h"
#include "host/services.h"
#include "hostapp/itemsets.h"
#include "hostapp/testing/kit.h"
#include "nozzle_record.h"
#include "windows.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kPalette = 0x7F00;  // the palette window's id in the dialog

// Clicks palette item n (5 across, 41 pixels each); drags the grid from cell (c0, r0) to (c1, r1).
std::string ClickItem(int n) {
  const std::string x = std::to_string((n - 1) % 5 * 41 + 20), y = std::to_string((n - 1) / 5 * 41 + 20);
  return "drag " + std::to_string(kPalette) + " " + x + " " + y + " " + x + " " + y + "\n";
}
std::string DragGrid(int c0, int r0, int c1, int r1) {
  auto at = [](int c) { return std::to_string(3 + c * 4 + 1); };
  return "drag 3009 " + at(c0) + " " + at(r0) + " " + at(c1) + " " + at(r1) + "\n";
}

// A record: width, height, bytes per row, changed, then the rows.
Bytes Record(int w, int h, int rowBytes, const Bytes& rows) {
  Bytes r;
  for (int v : {w, h, rowBytes, 0}) {
    r.push_back(static_cast<uint8_t>(v & 0xFF));
    r.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  for (uint8_t b : rows) r.push_back(b);
  return r;
}

// A 5 x 5 X: black on the diagonals (clear bits), white elsewhere; two bytes a row.
const Bytes kCross = Record(5, 5, 2, {0x77, 0xFF, 0xAF, 0xFF, 0xDF, 0xFF, 0xAF, 0xFF, 0x77, 0xFF});

class NozzlesTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex("SprM");
    dxwin::ClearShown();
  }
  uint8_t* Doc() { return host().Document(); }
  HostHandle Handle(int i) { return DocGet<uint32_t>(Doc(), doc::kNozzles + 4 * i); }
  Bytes Nozzle(int i) {
    HostHandle h = Handle(i);
    auto* p = static_cast<uint8_t*>(reinterpret_cast<void*>(Call(HostLockHandle.kNumber, {static_cast<intptr_t>(h)})));
    return Bytes(p, p + Call(HostGetHandleSize.kNumber, {static_cast<intptr_t>(h)}));
  }
  // Document nozzle i replaced by `bytes` (a block of exactly that size).
  void SetNozzle(int i, const Bytes& bytes) {
    HostHandle h = static_cast<HostHandle>(Call(HostAllocHandle.kNumber, {static_cast<intptr_t>(bytes.size()), 2}));
    std::memcpy(reinterpret_cast<void*>(Call(HostLockHandle.kNumber, {static_cast<intptr_t>(h)})), bytes.data(), bytes.size());
    Call(HostFreeHandle.kNumber, {static_cast<intptr_t>(Handle(i))});
    DocSet<uint32_t>(Doc(), doc::kNozzles + 4 * i, h);
  }
  std::vector<Bytes> All() {
    std::vector<Bytes> out;
    for (int i = 0; i < 20; ++i) out.push_back(Nozzle(i));
    return out;
  }
  size_t Beeps() { return dxwin::Shown().beeps.size(); }
  int Flow() { return DocGet<int16_t>(Doc(), doc::kFlowRate); }
  int tool_ = -1;
};

TEST_F(NozzlesTest, DescriptorAndTheDocumentsNozzles) {
  ExpectDescriptor(tool_, 0, 0x00440600, 0x00000002);
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    nozzles::Nozzle n = nozzles::ReadNozzle(Handle(i));
    EXPECT_EQ(n.width, 5 + i);
    EXPECT_EQ(n.height, 5 + i);
    EXPECT_EQ(Nozzle(i)[6], 0);
  }
  EXPECT_EQ(Flow(), 5);
  EXPECT_EQ(DocGet<int16_t>(Doc(), doc::kCurrentNozzle), 1);
}

// A 5 x 5 nozzle opens centred in the grid (its top-left pixel at grid cell (14, 14)) and OK
// stores it trimmed to its ink, bit for bit; the nozzles never selected keep their handles; the
// flow rate and the current nozzle are stored, 262 is called and the nozzle palette repainted.
TEST_F(NozzlesTest, AFiveByFiveNozzleOpensCentredAndIsStoredTrimmed) {
  Run("palette \"Spray Can Nozzle\"");
  HWND palette = static_cast<HWND>(Call(HostFindPaletteWindow.kNumber, {273}));
  ASSERT_NE(palette, 0);
  ValidateRect(palette, nullptr);
  SetNozzle(2, kCross);
  std::vector<HostHandle> before;
  for (int i = 0; i < 20; ++i) before.push_back(Handle(i));
  // The X's top-left pixel painted white: its top row loses its left end.
  dxwin::DialogRecord d = OpenDialog(tool_, ClickItem(3) + DragGrid(14, 14, 14, 14) + "type 3013 \"7\"\nclick 3001");
  std::string error;
  EXPECT_TRUE(dxwin::WriteDialogPng(d, PictureDir() + "/nozzles-edited.png", &error)) << error;
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(Nozzle(2), Record(5, 5, 2, {0xF0, 0x00, 0xA8, 0x00, 0xD8, 0x00, 0xA8, 0x00, 0x70, 0x00, 0x00}));
  for (int i = 0; i < 20; ++i) {
    if (i == 2) continue;
    EXPECT_EQ(Handle(i), before[i]) << i;
  }
  EXPECT_EQ(Flow(), 7);
  EXPECT_EQ(DocGet<int16_t>(Doc(), doc::kCurrentNozzle), 3);
  EXPECT_EQ(hostapp::NozzlesOps(host()), 1);
  RECT r{};
  EXPECT_TRUE(GetUpdateRect(palette, &r, FALSE));
  // Unedited but selected, Invert twice marks it changed: the X comes back whole, trimmed.
  SetNozzle(2, kCross);
  OpenDialog(tool_, ClickItem(3) + "click 3003\nclick 3003\nclick 3001");
  EXPECT_EQ(Nozzle(2), Record(5, 5, 2, {0x70, 0x00, 0xA8, 0x00, 0xD8, 0x00, 0xA8, 0x00, 0x70, 0x00, 0x00}));
  // The copies swapped in are the document's: the tool holds nothing after its dialogs.
  EXPECT_EQ(host().LeakReport(tool_), "");
}

// An all-white nozzle is a valid 1 x 1 record in a block of 10 bytes (8 + one row of 2).
TEST_F(NozzlesTest, AnAllWhiteNozzleIsAValidOneByOneRecord) {
  SetNozzle(0, Record(1, 1, 2, {0x7F, 0xFF}));  // one black pixel, centred at (16, 16)
  OpenDialog(tool_, ClickItem(1) + DragGrid(16, 16, 16, 16) + "click 3001");
  EXPECT_EQ(Nozzle(0), Record(1, 1, 2, {0xFF, 0xFF}));
  nozzles::Nozzle n = nozzles::ReadNozzle(Handle(0));
  EXPECT_EQ(n.width, 1);
  EXPECT_NE(n.bits, nullptr);
}

// A drag from a black cell paints white over every cell it passes, the white ones too: the
// nozzle's row black, white, black, white, black becomes all white (a toggle would leave the two
// middle cells black).
TEST_F(NozzlesTest, ADragFromBlackPaintsWhiteOverEveryCell) {
  SetNozzle(7, Record(5, 1, 2, {0x57, 0xFF}));  // centred: its row at grid row 16, columns 14 to 18
  OpenDialog(tool_, ClickItem(8) + DragGrid(14, 16, 18, 16) + "click 3001");
  EXPECT_EQ(Nozzle(7), Record(1, 1, 2, {0xFF, 0xFF}));
  SetNozzle(7, Record(5, 1, 2, {0x57, 0xFF}));
  OpenDialog(tool_, ClickItem(8) + DragGrid(15, 16, 17, 16) + "click 3001");  // from white: black
  EXPECT_EQ(Nozzle(7), Record(5, 1, 2, {0x00, 0x00, 0x00}));
}

// Typing: a letter beeps and changes nothing; 15 becomes 10 with a beep; Cancel leaves the
// document's nozzles and flow rate byte for byte.
TEST_F(NozzlesTest, TheFlowRateFieldAndCancel) {
  OpenDialog(tool_, "type 3013 \"a\"\nclick 3001");
  EXPECT_EQ(Beeps(), 1u);
  EXPECT_EQ(Flow(), 5);
  // The edit is limited to two characters (1045 to an edit is EM_LIMITTEXT): "100" arrives as 10.
  dxwin::ClearShown();
  OpenDialog(tool_, "type 3013 \"100\"\nclick 3001");
  EXPECT_EQ(Beeps(), 0u);
  EXPECT_EQ(Flow(), 10);
  dxwin::ClearShown();
  dxwin::DialogRecord d = OpenDialog(tool_, "type 3013 \"15\"\nclick 3001");
  EXPECT_EQ(Beeps(), 1u);
  EXPECT_EQ(Flow(), 10);
  std::vector<Bytes> before = All();
  d = OpenDialog(tool_, ClickItem(4) + DragGrid(0, 0, 32, 32) + "click 3003\nclick 3008\ntype 3013 \"3\"\nclick 3002");
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(All(), before);
  EXPECT_EQ(Flow(), 10);
  EXPECT_EQ(hostapp::NozzlesOps(host()), 3);
  EXPECT_EQ(host().LeakReport(tool_), "");
}

// Records whose sizes do not fit their block show and edit as empty nozzles; Restore drops the
// edits of the current one.
TEST_F(NozzlesTest, DamagedRecordsAreEmptyNozzles) {
  const Bytes damaged[] = {
      Record(20, 20, 4, {0, 0, 0, 0}),  // rows past the block
      Bytes{5, 0},                      // shorter than the header
      Record(0, 3, 2, {0, 0, 0, 0, 0, 0}),
      Record(16, 1, 1, {0, 0}),         // bytes per row too few for the width
      Record(-3, 2, 2, {0, 0, 0, 0}),
  };
  for (const Bytes& b : damaged) {
    SetNozzle(5, b);
    EXPECT_EQ(nozzles::ReadNozzle(Handle(5)).width, 1);
    // Selected, inverted (all black), restored (back to empty), then one pixel painted: the
    // trim makes a valid 1 x 1 black record of it.
    OpenDialog(tool_, ClickItem(6) + "click 3003\nclick 3004\n" + DragGrid(16, 16, 16, 16) + "click 3001");
    EXPECT_EQ(Nozzle(5), Record(1, 1, 2, {0x00, 0x00, 0x00})) << b.size();
  }
}

}  // namespace
