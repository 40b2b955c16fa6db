#include <cstring>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "host/document.h"
#include "hostapp/testing/kit.h"
#include "windows.h"

namespace {

class TilebookTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex("PEdt");
    dxwin::ClearShown();
  }
  uint8_t* Doc() { return host().Document(); }
  int Count() { return DocGet<int16_t>(Doc(), doc::kPatternCount); }
  std::vector<uint8_t> Pattern(int p) {
    HGLOBAL t = static_cast<HGLOBAL>(DocGet<uint32_t>(Doc(), doc::kPatternTable));
    auto* b = static_cast<uint8_t*>(GlobalLock(t));
    std::vector<uint8_t> out(b + 2 + 8 * p, b + 10 + 8 * p);
    GlobalUnlock(t);
    return out;
  }
  int tool_ = -1;
};

TEST_F(TilebookTest, Explore) {
  dxwin::DialogRecord d = OpenDialog(tool_, "drag 3009 5 5 30 5\nclick 3001");
  std::string error;
  ASSERT_TRUE(dxwin::WriteDialogPng(d, PictureDir() + "/tilebook-explore.png", &error)) << error;
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(Count(), 120);
  auto p = Pattern(1);
  printf("%02x %02x\n", p[0], p[1]);
}

}  // namespace
namespace {
TEST_F(TilebookTest, Debug) {
  HGLOBAL t = static_cast<HGLOBAL>(DocGet<uint32_t>(Doc(), doc::kPatternTable));
  printf("table %u size %u count %d\n", unsigned(t), unsigned(GlobalSize(t)), Count());
  auto p = Pattern(0);
  printf("%02x %02x\n", p[0], p[1]);
  HBITMAP b = LoadBitmap(0, MAKEINTRESOURCE(32753));
  printf("bitmap %u\n", unsigned(b));
}
}
