// The mover tool through the host: everything in the document moves from one press, the
// selection is empty afterwards, and the reply is -1.
#include <gtest/gtest.h>

#include "dxwin/script.h"
#include "hostapp/testing/kit.h"
#include "host/services.h"
#include "hostapp/drawing.h"
#include "hostapp/edittools.h"

namespace {

using dxtest::U;

class MoverTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    hostapp::ClearEditToolsRecord(*host_);
    mover_ = ToolIndex(FourCC("MovE"));
  }
  void Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(dxwin::ScriptLoad(text, &error)) << error;
  }
  ObjectNumber Box(double top, double left) {
    return host_->CreateObject(OBJ_RECT, LongRect{U(top), U(left), U(top + 10), U(left + 10)});
  }
  int mover_ = -1;
};

TEST_F(MoverTest, MovesEveryLayerInLayerOrderAndLeavesNothingSelected) {
  // Three layers holding 2, 0 and 3 objects.
  const ObjectNumber a = Box(0, 0), b = Box(20, 0);
  ASSERT_TRUE(host_->AddLayer("Empty"));
  ASSERT_TRUE(host_->AddLayer("Three"));
  host_->Call(HostSelectLayer.kNumber, {2});
  const ObjectNumber c = Box(40, 0), d = Box(60, 0), e = Box(80, 0);
  host_->Select({b, d});
  host_->SetValueInt(HV_74, 3);

  Script("press 100 100\nmove 110 120\nmove 130 125\nrelease\n");
  std::string error;
  EXPECT_EQ(hostapp::PressWithTool(*host_, mover_, &error), 0) << error;  // the reply -1 drops it

  EXPECT_EQ(hostapp::LastMovedSelection(*host_), (std::vector<ObjectNumber>{a, b, c, d, e}));
  EXPECT_TRUE(host_->Selection().empty());
  // The mouse went 30 pixels right and 25 down: one pixel is one unit at the host's first view.
  EXPECT_EQ(host_->Bounds(a), (LongRect{U(25), U(30), U(35), U(40)}));
  EXPECT_EQ(host_->Bounds(e), (LongRect{U(105), U(30), U(115), U(40)}));
  EXPECT_EQ(host_->GetValueInt(HV_74), 19);
  // The new object the host made for the press is gone, and no layer holds anything new.
  EXPECT_EQ(host_->LayerObjects(2), (std::vector<ObjectNumber>{c, d, e}));
  EXPECT_EQ(host_->LayerObjects(0), (std::vector<ObjectNumber>{a, b}));
}

TEST_F(MoverTest, AnEmptyDocumentMovesNothing) {
  host_->SetValueInt(HV_74, -1);
  Script("press 10 10\nmove 50 50\nrelease\n");
  std::string error;
  EXPECT_EQ(hostapp::PressWithTool(*host_, mover_, &error), 0) << error;
  EXPECT_TRUE(hostapp::LastMovedSelection(*host_).empty());
  EXPECT_TRUE(host_->LayerObjects().empty());
  EXPECT_EQ(host_->GetValueInt(HV_74), -1);
}

TEST_F(MoverTest, CursorIsLoadedOnceAndNothingLeaks) {
  EXPECT_EQ(Send(mover_, TM_CURSOR), 0);
  const uint32_t cursor = host_->Params(mover_)->toolData;
  EXPECT_NE(cursor, 0u);
  EXPECT_EQ(Send(mover_, TM_CURSOR), 0);
  EXPECT_EQ(host_->Params(mover_)->toolData, cursor);
  EXPECT_EQ(Send(mover_, 0x00010005), 0);  // not TM_CURSOR
  host_->QuitTool(mover_);
  EXPECT_EQ(host_->LeakReport(mover_), "");
}

}  // namespace
