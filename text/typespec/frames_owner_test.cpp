// The owner of a group holding a linked frame hears of a change of the frame's text: a stand-in
// owner tool beside the text utilities, in a tool folder of its own.
#include "frames_fixture.h"

namespace {

TEST_F(FrameTest, AnOverflowIntoAFrameInAGroupTellsTheGroupsOwner) {
  const std::vector<ObjectNumber> chain = ThreeFrames();
  ASSERT_EQ(chain.size(), 4u);
  std::string out = Run("pick " + std::to_string(chain[1]) + "\ngroup\n");
  const ObjectNumber group = std::stoi(out.substr(out.find('#') + 1));
  // A group of a tool's that carries a text (as an effect's group keeps the text it was made of).
  host_->Header(group)->owner = FourCC("ownp");
  host_->Header(group)->attachedObject = static_cast<int16_t>(chain[1]);
  const int probe = ToolIndex("ownp");
  ASSERT_EQ(ToolData(probe), 0u);
  Run("view 2 30 10\ntext open " + std::to_string(chain[0]) + "\ntext type \"\\nan extra line\"\ntext end\n");
  EXPECT_GE(ToolData(probe) & 0xFFFF, 1u) << "the owner heard of the change";
  EXPECT_EQ(ToolData(probe) >> 16, static_cast<uint32_t>(group));
  EXPECT_EQ(ChainOf(chain[0]), chain) << "the chain runs on";
  host_->Header(group)->attachedObject = 0;
}

}  // namespace
