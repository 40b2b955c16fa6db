// The connector tool through the host: its descriptor and lifecycle, connectors drawn through
// the script at zoom 2 on a scrolled view, the end handles and their drag, the host's selection
// drag pulling connectors along, the line palette, and the rate-limited messages.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hostapp/drawing.h"
#include "hostapp/testing/kit.h"
#include "host/document.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "linkline_host.h"
#include "linkline_records.h"
#include "dxwin/script.h"

namespace {

using dxtest::U;
using namespace linkline;

class LinklineTool : public dxtest::ToolKit<kSignature> {
 protected:
  void SetUp() override {
    dxtest::ToolKit<kSignature>::SetUp();
    SetView(2, 40, 30);
  }

  SmartLineData Line(ObjectNumber n) {
    SmartLineData d{};
    EXPECT_TRUE(GetLineData(static_cast<int16_t>(n), &d)) << "#" << n << " is no smart line";
    return d;
  }
  std::vector<LinkEntry> EntriesOf(ObjectNumber owner) { return RecordEntries(FindLinkRecord(static_cast<int16_t>(owner))); }
  LongPt Centre(ObjectNumber n) {
    const LongRect b = host_->Bounds(n);
    return {(b.top + b.bottom) / 2, (b.left + b.right) / 2};
  }
  size_t Boxes() { return dxwin::Shown().messageBoxes.size(); }
};

TEST_F(LinklineTool, DescriptorAndALifecycleWithoutLeaks) {
  ExpectDescriptor(tool_, 0x0001, 0x51440102, 0x606D300A);
  ASSERT_NE(ToolData(tool_), 0u);
  Send(tool_, TM_QUIT);
  EXPECT_EQ(ToolData(tool_), 0u);
  // Without its block every message answers 1 and does nothing.
  EXPECT_EQ(Send(tool_, TM_NOTIFY_91), 1);
  EXPECT_EQ(Send(tool_, TM_INIT), 0);
  host_->QuitTool(tool_);
  EXPECT_EQ(host_->LeakReport(tool_), "");
}

// Drawn at zoom 2 on a view scrolled to (40, 30): the script's points are document units; (x, y)
// lies at window pixel ((x - 40) * 2, (y - 30) * 2).
TEST_F(LinklineTool, ConnectorsDrawnThroughTheScriptAttachWhereTheyStartAndEnd) {
  const ObjectNumber a = MakeRect({U(50), U(50), U(90), U(90)});
  const ObjectNumber b = MakeRect({U(50), U(150), U(90), U(190)});
  // Paper to paper: two free ends where the mouse went down and came up.
  std::string out = Run("tool OLnk\ndraw 20 200 100 200\n");
  ASSERT_NE(out.find("drew #"), std::string::npos) << out;
  const ObjectNumber free = static_cast<ObjectNumber>(std::stoi(out.substr(out.find('#') + 1)));
  SmartLineData d = Line(free);
  EXPECT_EQ(d.startObject, 0);
  EXPECT_EQ(d.endObject, 0);
  EXPECT_EQ(d.start.h, U(20));
  EXPECT_EQ(d.start.v, U(200));
  EXPECT_EQ(d.end.h, U(100));
  EXPECT_EQ(d.self, free);

  // Object to paper: the start only, at the centre code the click picked.
  out = Run("draw 70 70 70 150\n");
  const ObjectNumber half = static_cast<ObjectNumber>(std::stoi(out.substr(out.find('#') + 1)));
  d = Line(half);
  EXPECT_EQ(d.startObject, a);
  EXPECT_EQ(d.endObject, 0);
  EXPECT_EQ(d.start.h, U(70));
  EXPECT_EQ(d.start.v, U(70));
  ASSERT_EQ(EntriesOf(a).size(), 1u);
  EXPECT_EQ(EntriesOf(a)[0].line, half);
  EXPECT_EQ(EntriesOf(a)[0].code, 4);

  // Object to object: both ends attached, the line stacked under both.
  out = Run("draw 70 70 175 75\n");
  const ObjectNumber both = static_cast<ObjectNumber>(std::stoi(out.substr(out.find('#') + 1)));
  d = Line(both);
  EXPECT_EQ(d.startObject, a);
  EXPECT_EQ(d.endObject, b);
  EXPECT_EQ(d.end.h, U(170));
  EXPECT_EQ(d.end.v, U(70));
  ASSERT_EQ(EntriesOf(b).size(), 1u);
  EXPECT_EQ(EntriesOf(b)[0].end, 1);
  const std::vector<ObjectNumber> layer = host_->LayerObjects();
  auto at = [&](ObjectNumber n) { return std::find(layer.begin(), layer.end(), n) - layer.begin(); };
  EXPECT_LT(at(both), at(a));
  EXPECT_LT(at(both), at(b));
  EXPECT_TRUE(FeedbackEmpty(host()));
  // The creation is the tool's undo step, kind 60.
  const auto* record = reinterpret_cast<const uint8_t*>(host_->GetValueInt(HV_206));
  ASSERT_NE(record, nullptr);
  int16_t kind = 0;
  std::memcpy(&kind, record + 12, 2);
  EXPECT_EQ(kind, 60);

  // The picture shows the three lines (ink along the attached one between the boxes).
  dxtest::Image img = Render(480, 360);
  EXPECT_GT(img.InkIn(110, 78, 210, 83), 80) << "the connector between the boxes";
  EXPECT_EQ(img.InkIn(110, 44, 210, 76), 0) << img.path;
  EXPECT_GT(img.InkIn(57, 120, 64, 236), 100) << "the connector from the box down to the paper";
}

TEST_F(LinklineTool, AReleaseOnTheStartObjectMakesNothingAndSaysSo) {
  const ObjectNumber a = MakeRect({U(50), U(50), U(90), U(90)});
  const size_t before = host_->ObjectCount();
  const std::string out = Run("tool OLnk\ndraw 60 60 70 70\n");
  EXPECT_NE(out.find("drew nothing"), std::string::npos) << out;
  EXPECT_EQ(host_->ObjectCount(), before);
  EXPECT_EQ(FindLinkRecord(static_cast<int16_t>(a)), 0);
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_EQ(dxwin::Shown().messageBoxes[0].text, "An object cannot be linked to itself.");
  // A second one within 2880 ms of the virtual clock stays unsaid; after it, it is said again.
  Run("draw 60 60 70 70\n");
  EXPECT_EQ(Boxes(), 1u);
  Run("wait 3000\ndraw 60 60 70 70\n");
  EXPECT_EQ(Boxes(), 2u);
}

TEST_F(LinklineTool, PaintModeAnswersAndMakesNothing) {
  host_->SetValueInt(HV_29, 30);
  const size_t before = host_->ObjectCount();
  const std::string out = Run("tool OLnk\ndraw 20 20 100 100\n");
  EXPECT_NE(out.find("drew nothing"), std::string::npos) << out;
  EXPECT_EQ(host_->ObjectCount(), before);
  EXPECT_EQ(Boxes(), 0u);
}

}  // namespace
