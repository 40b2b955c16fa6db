// The connector tool through the host's edit commands, as a user gives them at zoom 2 on a
// scrolled view: connectors drawn with the tool, then duplicate, copy and paste, delete; the next
// mouse move over the drawing (TM_CURSOR) is when the tool fixes up what was copied.
#include <algorithm>
#include <cstring>
#include <string>

#include "dxwin/script.h"
#include "hostapp/testing/kit.h"
#include "linkline_test_bytes.h"
#include "linkline_host.h"
#include "linkline_records.h"

namespace {

using dxtest::U;
using namespace linkline;

class LinklineEdits : public dxtest::ToolKit<kSignature> {
 protected:
  void SetUp() override {
    dxtest::ToolKit<kSignature>::SetUp();
    SetView(2, 40, 30);
    a_ = MakeRect({U(100), U(100), U(140), U(140)});
    b_ = MakeRect({U(100), U(220), U(140), U(260)});
    const std::string out = Run("tool OLnk\npalette OLnk\npalette click 2\ndraw 120 120 240 120\n");
    const size_t at = out.rfind("drew #");
    ASSERT_NE(at, std::string::npos) << out;
    line_ = static_cast<ObjectNumber>(std::stoi(out.substr(at + 6)));
    ASSERT_EQ(Line(line_).startObject, a_);
    ASSERT_EQ(Line(line_).endObject, b_);
  }
  void MouseMove() {
    LongPt p{U(300), U(300)};
    Send(tool_, TM_CURSOR, reinterpret_cast<intptr_t>(&p));
  }
  SmartLineData Line(ObjectNumber n) {
    SmartLineData d{};
    EXPECT_TRUE(GetLineData(static_cast<int16_t>(n), &d)) << "#" << n << " is no smart line";
    return d;
  }
  std::vector<int16_t> Lines(ObjectNumber owner) {
    std::vector<int16_t> out;
    for (const LinkEntry& e : RecordEntries(FindLinkRecord(static_cast<int16_t>(owner)))) out.push_back(e.line);
    return out;
  }
  size_t Boxes() { return dxwin::Shown().messageBoxes.size(); }
  ObjectNumber a_ = 0, b_ = 0, line_ = 0;
};

// One linked object duplicated: its connector is duplicated and joins the copy to b, Basic now;
// the source keeps its own.
TEST_F(LinklineEdits, DuplicatingOneLinkedObjectJoinsTheCopyToTheOther) {
  Run("pick " + std::to_string(a_) + "\nduplicate\n");
  const ObjectNumber copy = host_->Selection().at(0);
  MouseMove();
  const std::vector<int16_t> lines = Lines(copy);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_NE(lines[0], line_);
  EXPECT_EQ(Line(lines[0]).startObject, copy);
  EXPECT_EQ(Line(lines[0]).endObject, b_);
  EXPECT_EQ(Line(lines[0]).linkKind, kBasic);
  EXPECT_EQ(Lines(b_), (std::vector<int16_t>{static_cast<int16_t>(line_), lines[0]}));
  EXPECT_EQ(Lines(a_), (std::vector<int16_t>{static_cast<int16_t>(line_)}));
  // The copied connector is stacked as a new one is: under the two objects it joins.
  const std::vector<ObjectNumber> layer = host_->LayerObjects();
  auto at = [&](ObjectNumber n) { return std::find(layer.begin(), layer.end(), n) - layer.begin(); };
  EXPECT_LT(at(lines[0]), at(copy));
  EXPECT_LT(at(lines[0]), at(b_));
}

// A group of two linked objects and their connector, moved (its tracker made) and duplicated:
// the copied tracker asks for the document scan, which runs at the next draw; afterwards the
// copies are joined to each other and the sources keep theirs.
TEST_F(LinklineEdits, ADuplicatedLinkedGroupIsScannedAtTheNextDraw) {
  Run("pick " + std::to_string(a_) + " " + std::to_string(b_) + " " + std::to_string(line_) + "\ngroup\noffset 0 20\n");
  MouseMove();
  Run("duplicate\n");
  const ObjectNumber copy = host_->Selection().at(0);
  MouseMove();
  Render(400, 300);  // the draw runs the scan
  const std::vector<uint8_t> members = host_->ObjectData(copy);
  ASSERT_EQ(members.size(), 8u);
  int16_t m[4];
  std::memcpy(m, members.data(), 8);
  EXPECT_EQ(Line(m[3]).startObject, m[1]);
  EXPECT_EQ(Line(m[3]).endObject, m[2]);
  EXPECT_EQ(Line(m[3]).self, m[3]);
  EXPECT_EQ(Lines(m[1]), (std::vector<int16_t>{m[3]}));
  EXPECT_EQ(Lines(m[2]), (std::vector<int16_t>{m[3]}));
  EXPECT_EQ(Lines(a_), (std::vector<int16_t>{static_cast<int16_t>(line_)}));
  EXPECT_EQ(Lines(b_), (std::vector<int16_t>{static_cast<int16_t>(line_)}));
  EXPECT_EQ(Line(line_).startObject, a_);
  EXPECT_EQ(Boxes(), 0u);
  EXPECT_TRUE(dxwin::Shown().beeps.empty());
}

// Both objects and the connector duplicated: the copy joins the two copies, Fixed Length still.
TEST_F(LinklineEdits, DuplicatingBothObjectsAndTheConnectorJoinsTheCopies) {
  Run("pick " + std::to_string(a_) + " " + std::to_string(b_) + " " + std::to_string(line_) + "\nduplicate\n");
  const std::vector<ObjectNumber> c = host_->Selection();
  ASSERT_EQ(c.size(), 3u);
  MouseMove();
  EXPECT_EQ(Line(c[2]).startObject, c[0]);
  EXPECT_EQ(Line(c[2]).endObject, c[1]);
  EXPECT_EQ(Line(c[2]).linkKind, kFixedLength);
  EXPECT_EQ(Lines(c[0]), (std::vector<int16_t>{static_cast<int16_t>(c[2])}));
  EXPECT_EQ(Lines(a_), (std::vector<int16_t>{static_cast<int16_t>(line_)}));
}

// Copy and paste of one linked object: the paste carries no connector and no link record.
TEST_F(LinklineEdits, APasteCarriesNoConnectorToUncopiedObjects) {
  const size_t before = host_->LayerObjects().size();
  Run("pick " + std::to_string(a_) + "\ncopy\npaste\n");
  const ObjectNumber pasted = host_->Selection().at(0);
  MouseMove();
  EXPECT_EQ(FindLinkRecord(static_cast<int16_t>(pasted)), 0);
  EXPECT_EQ(host_->LayerObjects().size(), before + 1);
  EXPECT_EQ(Lines(b_), (std::vector<int16_t>{static_cast<int16_t>(line_)}));
}

// Delete an object: its connector's end is free. Delete the connector: the records go.
TEST_F(LinklineEdits, DeletingAnObjectFreesTheEndAndDeletingTheConnectorDropsTheRecords) {
  Run("pick " + std::to_string(a_) + "\ndelete\n");
  EXPECT_EQ(Line(line_).startObject, 0);
  EXPECT_EQ(Line(line_).endObject, b_);
  Run("undo\npick " + std::to_string(line_) + "\ndelete\n");
  EXPECT_EQ(FindLinkRecord(static_cast<int16_t>(b_)), 0);
  const dxtest::Image img = Render(400, 300);
  EXPECT_FALSE(img.IsWhite(static_cast<int>((100 - 40) * 2), static_cast<int>((120 - 30) * 2))) << "a is back; see " << img.path;
}

// The duplication tool's TM_LINK_DUPLICATE on a duplicated group: its connector becomes a plain
// line with the same ends and its arrows; no object of the group keeps a record or any other of
// the tool's objects in its chain.
TEST_F(LinklineEdits, ALinkDuplicateMakesTheGroupsConnectorsPlainLines) {
  SmartLineData d = Line(line_);
  d.arrowOn = 1;
  d.arrow.record[0] = 1;  // a head at the end
  PutLineData(static_cast<int16_t>(line_), d);
  Run("pick " + std::to_string(a_) + " " + std::to_string(b_) + " " + std::to_string(line_) + "\ngroup\nduplicate\n");
  const ObjectNumber copy = host_->Selection().at(0);
  MouseMove();
  Send(tool_, TM_LINK_DUPLICATE, MakeMsgArg(static_cast<uint16_t>(copy), 0));
  const std::vector<uint8_t> members = host_->ObjectData(copy);
  ASSERT_EQ(members.size(), 8u);
  int16_t m[4];
  std::memcpy(m, members.data(), 8);
  const ObjectNumber line = m[3];
  EXPECT_EQ(host_->Header(line)->kind, OBJ_LINE);
  const std::vector<uint8_t> data = host_->ObjectData(line);
  ASSERT_GE(data.size(), 46u);
  LongPt ends[2];
  std::memcpy(ends, data.data(), 16);
  EXPECT_EQ(ends[0].h, d.start.h);
  EXPECT_EQ(ends[1].h, d.end.h);
  EXPECT_EQ(HostObjectHasArrows(static_cast<int16_t>(line)), 1);
  for (ObjectNumber x : {ObjectNumber(m[1]), ObjectNumber(m[2]), line}) {
    EXPECT_EQ(host_->Header(x)->attachedTo, 0) << x;
  }
  EXPECT_EQ(Line(line_).startObject, a_) << "the original keeps its connector";
}

// A paste that carried the connector: the host reports the copied records once all copies are
// made, so the tool joins the pasted connector up then, and takes a snapshot of what was pasted
// as the paste closes. A move is the host's own step: it ends the tool's (the snapshot goes), and
// undo and redo take the move back and do it again, both states byte for byte, connector
// included; nothing is left when the tool quits.
TEST_F(LinklineEdits, UndoAndRedoOfAPasteWithItsConnector) {
  Run("pick " + std::to_string(a_) + " " + std::to_string(b_) + " " + std::to_string(line_) + "\ncopy\npaste\n");
  const std::vector<ObjectNumber> pasted = host_->Selection();
  ASSERT_EQ(pasted.size(), 3u);
  EXPECT_EQ(Line(pasted[2]).startObject, pasted[0]) << "joined up inside the paste";
  EXPECT_EQ(Line(pasted[2]).endObject, pasted[1]);
  const int16_t snapshot = HostGetValueShort(HV_75);
  ASSERT_GT(snapshot, 2) << "a snapshot was taken";
  auto state = [&] { return linkline_test::ChainBytes(*host_, pasted); };
  const auto before = state();
  Run("offset 10 30\n");
  EXPECT_FALSE(host_->Exists(snapshot)) << "the move ends the tool's step";
  MouseMove();
  const auto after = state();
  ASSERT_NE(before, after);
  Run("undo\n");
  EXPECT_EQ(state(), before);
  Run("undo\n");
  EXPECT_EQ(state(), after);
  EXPECT_EQ(Boxes(), 0u) << "no undo error";
  // The holder's members are selected again.
  const std::vector<ObjectNumber> selected = host_->Selection();
  for (ObjectNumber n : pasted) EXPECT_NE(std::find(selected.begin(), selected.end(), n), selected.end()) << n;

  host_->QuitTool(tool_);
  EXPECT_EQ(host_->LeakReport(tool_), "");
}

}  // namespace
