// Linked text frames and the flow between them, through the real host: a chain started by making
// a frame smaller than its text, frames dragged out of the link handle, the handle itself, and
// whole lines moving between frames as the text changes.
#include "frames_fixture.h"
#include "host/document.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

int16_t g_stray = 0;  // the stray copy a repair case made


TEST_F(FrameTest, TheUserStartsAChainAndDragsOutFramesAtAZoomedScrolledView) {
  const std::string text =
      "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
      "seventeen eighteen nineteen twenty";
  Run("view 1.5 10 5\n");
  ObjectNumber f1 = Started(text, 20, 20);
  std::vector<ObjectNumber> chain = ChainOf(f1);
  ASSERT_EQ(chain.size(), 2u) << "the frame and its hidden holder";
  const ObjectNumber holder = chain[1];
  EXPECT_EQ(Link(f1).tail, 1);
  EXPECT_EQ(Link(f1).extent, 20);
  EXPECT_EQ(Link(holder).extent, kHolderExtent);
  EXPECT_EQ(Link(holder).word10, kHolderWord10);
  EXPECT_EQ(Text(Bounds(holder)), Text(LTRB(-1000, -1000, -800, -800)));
  EXPECT_EQ(HostGetObjectLayer(static_cast<int16_t>(holder)), -1) << "the holder is in no layer";
  EXPECT_EQ(+host_->Header(f1)->attachedObject2, holder);
  EXPECT_EQ(Lines(f1), 1);
  EXPECT_EQ(Joined(chain), text) << "nothing lost";

  // A click on the handle, then a click (no drag): a frame of the source's size.
  Run("grab " + HandleAt(f1) + " " + HandleAt(f1) + "\n");
  std::string out = Run("draw 20 60\n");
  const ObjectNumber f2 = std::stoi(out.substr(out.find('#') + 1));
  EXPECT_EQ(Whole(f2), Text(LTRB(20, 60, 200, 80)));
  // A drag: a frame of the dragged size.
  Run("grab " + HandleAt(f2) + " " + HandleAt(f2) + "\n");
  out = Run("draw 20 100 200 150\n");
  const ObjectNumber f3 = std::stoi(out.substr(out.find('#') + 1));
  EXPECT_EQ(Whole(f3), Text(LTRB(20, 100, 200, 150)));

  chain = ChainOf(f1);
  ASSERT_EQ(chain, (std::vector<ObjectNumber>{f1, f2, f3, holder}));
  EXPECT_EQ(Joined(chain), text);
  EXPECT_EQ(Lines(f1), 1);
  EXPECT_EQ(Lines(f2), 1);
  EXPECT_GE(Lines(f3), 2);
  EXPECT_EQ(Chars(holder), "") << "the last frame has room for the rest";
  EXPECT_EQ(Link(f1).tail, 0);
  EXPECT_EQ(Link(f2).tail, 0);
  EXPECT_EQ(Link(f3).tail, 1) << "the last visible frame";
  EXPECT_EQ(Link(f3).prev, f2);
  EXPECT_EQ(Link(holder).prev, f3);
  for (ObjectNumber f : {f1, f2, f3}) {
    EXPECT_EQ(+host_->Header(f)->owner, kTextUtilitiesSignature);
    EXPECT_EQ(Link(f).self, f);
  }
  // The first two frames show a plus on their handle (ink in the strip), the third none.
  dxtest::Image picture = Render(420, 300);
  auto strip = [&](ObjectNumber f) {
    // View: zoom 1.5, document (10, 5) at the window's top left.
    LongRect b = Bounds(f);
    const double y = ((b.bottom >> 16) - 5) * 1.5;
    const int left = static_cast<int>(((b.left >> 16) - 10) * 1.5), right = static_cast<int>(((b.right >> 16) - 10) * 1.5);
    const int m = (left + right) / 2, s = m + (m - left) / 2;
    return picture.InkIn(s - 4, static_cast<int>(y) - 8, s + 5, static_cast<int>(y));
  };
  EXPECT_TRUE(strip(f1));
  EXPECT_TRUE(strip(f2));
  EXPECT_FALSE(strip(f3));
  ExpectSoundDocument("a chain with its holder");
}

TEST_F(FrameTest, AResizedFrameKeepsItsExtentAndAnEmptiedHolderIsDropped) {
  ObjectNumber f1 = Started(kLines, 20, 30);
  const ObjectNumber holder = ChainOf(f1)[1];
  ASSERT_NE(Chars(holder), "");
  // Taller: the extent follows (size - 8) and lines come back from the holder.
  Run("pick " + std::to_string(f1) + "\nsize 20 20 200 66\n");
  EXPECT_EQ(Link(f1).extent, 38);
  EXPECT_EQ(Chars(f1), "line one\rline two\r");
  // Tall enough for all of it: the holder empties and the frame is a free text again.
  Run("size 20 20 200 140\n");
  EXPECT_EQ(Chars(f1), "line one\rline two\rline three\rline four\rline five\rline six");
  EXPECT_EQ(Chars(holder), "");
  EXPECT_FALSE(HasLinkBit(f1));
  EXPECT_EQ(+host_->Header(f1)->owner, 0u);
  EXPECT_EQ(+host_->Header(holder)->owner, 0u);
  ExpectSoundDocument();
}

TEST_F(FrameTest, HitTestTakesOnlyTheHandlesBox) {
  ObjectNumber f1 = Started(kLines, 20, 30);  // bounds 20,20 - 200,50: box at x 155, y 42..50
  struct Case {
    const char* what;
    int x, y;
    int32_t answer;
  } cases[] = {
      {"the box's middle", 155, 46, 1},  {"its left edge", 151, 46, 1},      {"its right edge", 159, 46, 1},
      {"left of the box", 150, 46, 0},   {"right of the box", 160, 46, 0},   {"above the strip", 155, 41, 0},
      {"on the bottom edge", 155, 50, 1}, {"below the frame", 155, 51, 0},
  };
  for (const Case& c : cases) {
    const uint32_t point = static_cast<uint16_t>(c.x) | (static_cast<uint32_t>(c.y) << 16);
    EXPECT_EQ(Send(tool_, TM_NOTIFY_153, f1, point), c.answer) << c.what;
    Call(HostSelectTool.kNumber, {1, 0});
  }
  // An empty holder: nothing follows, no handle to take.
  ObjectNumber lone = Started("short", 100, 30);
  EXPECT_EQ(ChainOf(lone).size(), 1u) << "a frame its text fits gets no holder";
  const ObjectNumber holder = ChainOf(f1)[1];
  ASSERT_TRUE(hostapp::EditTextObject(*host_, holder));
  hostapp::SelectText(*host_, 0, 1000);
  hostapp::TypeText(*host_, "");
  hostapp::EndTextEdit(*host_);
  EXPECT_EQ(Chars(holder), "");
  const uint32_t box = 155 | (46u << 16);
  EXPECT_EQ(Send(tool_, TM_NOTIFY_153, f1, box), 0) << "the holder is empty";
}

TEST_F(FrameTest, TheHandleIsDrawnWithItsExactLines) {
  ObjectNumber f1 = Started(kLines, 20, 30);
  dxwin::RecordGdiCalls(true);
  dxwin::ClearGdiCalls();
  Render(240, 120, "arrow");
  auto calls = [] {
    std::vector<std::string> out;
    for (const dxwin::GdiCall& c : dxwin::GdiCalls()) {
      if (c.name == "MoveToEx" || c.name == "LineTo" || c.name == "Arc" || c.name == "Polygon") out.push_back(c.text);
    }
    return out;
  };
  // The last visible frame whose holder holds text: the filled arrow (frame 20,20 - 200,50).
  std::vector<std::string> arrow = calls();
  const std::vector<std::string> want = {
      "MoveToEx(20, 42)", "LineTo(200, 42)", "MoveToEx(151, 42)", "LineTo(151, 46)", "MoveToEx(159, 42)",
      "LineTo(159, 46)",  "Arc(151, 42, 160, 50, 151, 46, 160, 45)"};
  ASSERT_GE(arrow.size(), want.size() + 3);
  std::vector<std::string> head(arrow.end() - static_cast<long>(want.size() + 3), arrow.end() - 3);
  EXPECT_EQ(head, want);
  EXPECT_EQ(arrow[arrow.size() - 3], "Polygon(5)");
  EXPECT_EQ(arrow[arrow.size() - 2], "MoveToEx(153, 47)");
  EXPECT_EQ(arrow[arrow.size() - 1], "LineTo(155, 47)");

  // With a frame after it, a plus.
  Run("grab " + HandleAt(f1) + " " + HandleAt(f1) + "\ndraw 20 80 200 110\n");
  dxwin::ClearGdiCalls();
  Render(240, 160, "plus");
  std::vector<std::string> plus = calls();
  std::vector<std::string> first(plus.begin(), plus.begin() + static_cast<long>(want.size() + 4));
  std::vector<std::string> wantPlus = want;
  for (const char* t : {"MoveToEx(155, 43)", "LineTo(155, 48)", "MoveToEx(153, 45)", "LineTo(158, 45)"}) wantPlus.push_back(t);
  EXPECT_EQ(first, wantPlus);
  dxwin::RecordGdiCalls(false);
}

TEST_F(FrameTest, WhileFramesAreDeletedTheMarkShowsWhatTheLastFrameWould) {
  ObjectNumber f1 = Started(kLines, 20, 30);
  Run("grab " + HandleAt(f1) + " " + HandleAt(f1) + "\ndraw 20 80 200 110\n");
  const std::vector<ObjectNumber> chain = ChainOf(f1);
  ASSERT_EQ(chain.size(), 3u);
  ASSERT_NE(Chars(chain[2]), "") << "the holder holds the overflow";
  // The kind of the operation is 4 (delete) and HV_75 lists the objects it works on.
  const ObjectNumber other = MakeRect(LTRB(300, 300, 310, 310));
  const ObjectNumber listed = MakeGroup({other});
  auto marks = [&]() {
    dxwin::RecordGdiCalls(true);
    dxwin::ClearGdiCalls();
    Render(240, 160);
    int polygons = 0, lines = 0;
    for (const dxwin::GdiCall& c : dxwin::GdiCalls()) {
      polygons += c.name == "Polygon";
      lines += c.name == "LineTo";
    }
    dxwin::RecordGdiCalls(false);
    return std::make_pair(polygons, lines);
  };
  HostSetValueShort(HV_74, 4);
  HostSetValueShort(HV_75, static_cast<int16_t>(listed));
  auto [outside, outsideLines] = marks();
  EXPECT_EQ(outside, 1) << "the second frame is not in the list: the first keeps its plus, the second shows the arrow";
  HostInsertIntoGroup(static_cast<int16_t>(listed), static_cast<int16_t>(chain[1]), 1);
  ASSERT_EQ(HostGetListItem(static_cast<int16_t>(listed), kListCount), 2);
  auto [inside, insideLines] = marks();
  EXPECT_EQ(inside, 2) << "all visible frames after the first are listed: its mark is the last frame's arrow";
  EXPECT_LT(insideLines, outsideLines) << "an arrow has fewer lines than a plus";
  HostSetValueShort(HV_74, 0);
}

TEST_F(FrameTest, ANewFrameTakesTheTailAndTheSourcesParagraphAndASnapshotIsKept) {
  ObjectNumber f1 = Started(kLines, 20, 30);
  Run("text open " + std::to_string(f1) + "\n");
  HostSetTextJustification(TEXT_JUSTIFY_CENTER, 0);
  Run("text end\n");
  const ObjectNumber holder = Link(f1).next;
  Run("grab " + HandleAt(f1) + " " + HandleAt(f1) + "\n");
  std::string out = Run("draw 300 20\n");
  const ObjectNumber f2 = std::stoi(out.substr(out.find('#') + 1));
  EXPECT_EQ(Text(Bounds(f2)), Text(LTRB(300, 20, 480, 50)));
  TextWrapRecord a = Link(f1), b = Link(f2), h = Link(holder);
  EXPECT_EQ(a.next, f2);
  EXPECT_EQ(a.tail, 0);
  EXPECT_EQ(b.prev, f1);
  EXPECT_EQ(b.next, holder);
  EXPECT_EQ(b.tail, 1);
  EXPECT_EQ(b.extent, 30);
  EXPECT_EQ(h.prev, f2);
  EXPECT_EQ(Chars(f2), "line three\rline four\r");
  TextLayoutInfo info;
  ASSERT_EQ(HostGetTextLayout(static_cast<int16_t>(f2), &info), 0);
  TextObjectData head;
  std::memcpy(&head, info.chars - kTextCharsOffset, sizeof head);
  EXPECT_EQ(head.justification, TEXT_JUSTIFY_CENTER);
  EXPECT_EQ(HostGetValueShort(HV_329), 1);
  // The snapshot: a hidden group holding copies of the whole chain as it was (frame and holder).
  int snapshots = 0;
  for (int16_t n = 1; n <= HostGetValueShort(HV_7); ++n) {
    ObjectHeader* g = HostGetObjectHeader(n);
    if (!g || g->kind != OBJ_GROUP || HostGetObjectLayer(n) >= 0) continue;
    ++snapshots;
    EXPECT_EQ(HostGetListItem(n, kListCount), 2);
    EXPECT_EQ(+host_->Header(f2)->wrapLink, n) << "the new frame keeps the snapshot for undo";
  }
  EXPECT_EQ(snapshots, 1);
  ExpectSoundDocument("the holder and the snapshot are the frames'");
  // The document holds chains: the module hears of object operations (bits 0x2 and 0x4 of its
  // tool-table entry's word +16, and their union over all entries).
  HostHandle table;
  std::memcpy(&table, reinterpret_cast<void*>(HostGetValueLong(HV_TOOL_TABLE)), sizeof table);
  const auto* entries = static_cast<const uint8_t*>(HostLockHandle(table));
  ASSERT_NE(entries, nullptr);
  uint32_t word;
  std::memcpy(&word, entries + 256 * HostFindTool(kTextUtilitiesSignature) + 16, sizeof word);
  EXPECT_EQ(word & 0x6u, 0x6u);
  HostStateFlags state{};
  HostGetSetValue(HV_STATE_FLAGS, &state, 0);
  EXPECT_EQ(state.extraUnion & 0x6u, 0x6u);
}

TEST_F(FrameTest, UnderMemoryShortageTheFrameIsMadeWithoutASnapshot) {
  ObjectNumber f1 = Started(kLines, 20, 30);
  hostapp::SetLowMemory(*host_, true);
  Run("grab " + HandleAt(f1) + " " + HandleAt(f1) + "\n");
  std::string out = Run("draw 300 20\n");
  hostapp::SetLowMemory(*host_, false);
  EXPECT_NE(out.find("drew #"), std::string::npos);
  EXPECT_EQ(HostGetValueShort(HV_69), 5);
  for (int16_t n = 1; n <= HostGetValueShort(HV_7); ++n) {
    ObjectHeader* g = HostGetObjectHeader(n);
    EXPECT_FALSE(g && g->kind == OBJ_GROUP) << "no snapshot group";
  }
  EXPECT_EQ(ChainOf(f1).size(), 3u);
}

TEST_F(FrameTest, LinesMoveWithTheirStylesAsFramesShrinkAndGrow) {
  ObjectNumber f1 = Started(kLines, 20, 30);  // two lines a frame
  Run("grab " + HandleAt(f1) + " " + HandleAt(f1) + "\ndraw 20 80 200 110\n");
  std::vector<ObjectNumber> chain = ChainOf(f1);
  ASSERT_EQ(chain.size(), 3u);
  Run("grab " + HandleAt(chain[1]) + " " + HandleAt(chain[1]) + "\ndraw 20 140 200 170\n");
  chain = ChainOf(f1);
  ASSERT_EQ(chain.size(), 4u);
  const std::string all = Joined(chain);
  EXPECT_EQ(Chars(chain[0]), "line one\rline two\r");
  EXPECT_EQ(Chars(chain[1]), "line three\rline four\r");
  EXPECT_EQ(Chars(chain[2]), "line five\rline six");
  // "line two" bold.
  Run("text open " + std::to_string(f1) + "\ntext select 9 18\ntext style bold\ntext end\n");
  // Shorter by one line: exactly that line, with its style, goes to the start of the next frame
  // (a frame's size less 8 is its extent after a resize).
  Run("pick " + std::to_string(f1) + "\nsize 20 20 200 42\n");
  EXPECT_EQ(Link(f1).extent, 14);
  EXPECT_EQ(Chars(chain[0]), "line one\r");
  EXPECT_EQ(Chars(chain[1]), "line two\rline three\r");
  std::vector<hostapp::TextRunInfo> runs = hostapp::TextRuns(*host_, chain[1]);
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs[0].count, 9);
  EXPECT_EQ(runs[0].attributes.style & TEXT_STYLE_BOLD, TEXT_STYLE_BOLD);
  EXPECT_EQ(runs[1].attributes.style & TEXT_STYLE_BOLD, 0);
  EXPECT_EQ(Joined(chain), all);
  // A one-line extent keeps its one line however small.
  Run("size 20 20 200 25\n");
  EXPECT_EQ(Chars(chain[0]), "line one\r");
  // Room again: lines come back until the frame is full, and leave the next frame.
  Run("size 20 20 200 56\n");
  EXPECT_EQ(Chars(chain[0]), "line one\rline two\r");
  EXPECT_EQ(Chars(chain[1]), "line three\rline four\r");
  EXPECT_EQ(Chars(chain[2]), "line five\rline six");
  EXPECT_EQ(Joined(chain), all);
  runs = hostapp::TextRuns(*host_, chain[0]);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].attributes.style & TEXT_STYLE_BOLD, TEXT_STYLE_BOLD);
}

TEST_F(FrameTest, TypingPastAFramesEndCarriesTheCaretIntoTheNext) {
  ObjectNumber f1 = Started("line one\\nline two\\nline three", 20, 30);
  Run("grab " + HandleAt(f1) + " " + HandleAt(f1) + "\ndraw 20 80 200 110\n");
  std::vector<ObjectNumber> chain = ChainOf(f1);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(Chars(chain[1]), "line three");
  Run("text open " + std::to_string(f1) + "\ntext type \"x\"\n");
  EXPECT_EQ(Chars(chain[0]), "line one\rline two\r");
  EXPECT_EQ(Chars(chain[1]), "xline three");
  EXPECT_EQ(HostGetValueShort(HV_EDIT_TEXT_OBJECT), chain[1]) << "the caret went with the line";
  Run("text type \"!\"\ntext end\n");
  EXPECT_EQ(Chars(chain[1]), "x!line three");
}

TEST_F(FrameTest, TypingPastTheLastFrameParksTheOpenTextOutOfSight) {
  Run("view 2 10 10\n");
  ObjectNumber f1 = Started("line one\\nline two\\nline three", 20, 30);
  const std::vector<ObjectNumber> chain = ChainOf(f1);
  ASSERT_EQ(chain.size(), 2u) << "the frame and its holder";
  const ObjectNumber holder = chain[1];
  Run("text open " + std::to_string(f1) + "\ntext type \"x\"\n");
  EXPECT_EQ(Chars(f1), "line one\rline two\r");
  EXPECT_EQ(Chars(holder), "xline three") << "what was typed is kept in the holder";
  EXPECT_LE(HostGetValueShort(HV_EDIT_TEXT_OBJECT), 0) << "editing stopped: the holder is in no layer";
  auto* d = reinterpret_cast<uint8_t*>(HostGetValueLong(HV_DOCUMENT));
  ASSERT_NE(d, nullptr);
  HostHandle h;
  std::memcpy(&h, d + doc::kTextEdit, sizeof h);
  const auto* rec = static_cast<const TextEditRecord*>(HostLockHandle(h));
  ASSERT_NE(rec, nullptr);
  int16_t frame[4];
  std::memcpy(frame, rec->frame, sizeof frame);
  EXPECT_EQ(Text(LTRB(frame[0], frame[1], frame[2], frame[3])), Text(LTRB(-400, -400, -300, -300)));
  EXPECT_EQ(+rec->textLength, 0);  // packed fields: read by value
  EXPECT_EQ(+rec->lineCount, 0);
  EXPECT_EQ(+rec->selStart, 0);
  EXPECT_EQ(+rec->selEnd, 0);
  EXPECT_EQ(+rec->object, 0) << "the parked text names no frame to be stored over";
  ExpectSoundDocument("parked");
  // The frame opens again as any text, and what it no longer holds still goes to the holder.
  Run("text open " + std::to_string(f1) + "\ntext select 0 0\ntext type \"new\\n\"\ntext end\n");
  EXPECT_EQ(Chars(f1), "new\rline one\r");
  EXPECT_EQ(Chars(holder), "line two\rxline three");
  Render(420, 140, "parked");
}

TEST_F(FrameTest, NoCharacterIsLostWhateverAllocationFails) {
  // Made one line tall, more than 253 characters move at once: the staging block among the
  // allocations that can fail.
  std::string words;
  for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i) + " ";
  for (int k = 1; k <= 40; ++k) {
    Run("document\n");
    ObjectNumber f1 = Started(words, 20, 300);
    ASSERT_EQ(ChainOf(f1).size(), 1u) << "everything fits";
    Run("pick " + std::to_string(f1) + "\n");
    host_->FailAllocation(k);
    std::string out, error;
    TryRun("size 20 20 200 30\n", &out, &error);
    host_->FailAllocation(0);
    EXPECT_EQ(Joined(ChainOf(f1)), words) << "failing allocation " << k;
  }
}

// A stored file can link frames into a ring, or a frame to itself: typing in such a frame must
// neither pull its own lines in again (the text grew on every step and the edit never ended)
// nor lose any.
TEST_F(FrameTest, LinksThatComeBackToTheFrameAreRepairedBeforeTheFlow) {
  for (bool toItself : {true, false}) {
    Run("document\n");
    ObjectNumber f1 = Started(kLines, 20, 30);
    const ObjectNumber holder = ChainOf(f1)[1];
    const ObjectNumber changed = toItself ? f1 : holder;
    TextLayoutInfo info;
    ASSERT_EQ(HostGetTextLayout(static_cast<int16_t>(changed), &info), 0);
    TextWrapRecord* at = HostGetTextWrapRecord(const_cast<uint8_t*>(info.extension));
    ASSERT_NE(at, nullptr);
    at->next = static_cast<int16_t>(f1);
    const std::string before = Joined({f1, holder});
    Run("view 2 30 10\ntext open " + std::to_string(f1) + "\ntext type \"x\"\ntext end\n");
    // The circle is cut where it closes: the frame runs into its holder again.
    EXPECT_EQ(ChainOf(f1), (std::vector<ObjectNumber>{f1, holder})) << toItself;
    EXPECT_EQ(Link(holder).prev, f1) << toItself;
    const std::string after = Joined({f1, holder});
    // The caret may go on with the line it is in: where the "x" lands is not the point.
    std::string without = after;
    const size_t x = without.find('x');
    ASSERT_NE(x, std::string::npos) << after;
    without.erase(x, 1);
    EXPECT_EQ(without, before) << (toItself ? "linked to itself" : "a ring of two");
  }
}

TEST_F(FrameTest, ANewFrameUnderFailedAllocationsLeavesASoundChain) {
  // Whatever allocation fails while a frame is dragged out (the snapshot, the new frame's
  // block, the flow's records), the chain stays whole: either the frame joined it, or the
  // source's record is as it was (a failed attach answers -108 and the frame goes).
  int refused = 0, joined = 0;
  for (int k = 1; k <= 30; ++k) {
    Run("document\n");
    ObjectNumber f1 = Started(kLines, 20, 30);
    const TextWrapRecord before = Link(f1);
    const std::string all = Joined(ChainOf(f1));
    Run("grab " + HandleAt(f1) + " " + HandleAt(f1) + "\n");
    host_->FailAllocation(k);
    std::string out, error;
    TryRun("draw 20 80 200 110\n", &out, &error);
    host_->FailAllocation(0);
    Call(HostSelectTool.kNumber, {1, 0});
    const std::vector<ObjectNumber> chain = ChainOf(f1);
    EXPECT_EQ(Joined(chain), all) << "failing allocation " << k;
    if (chain.size() == 2) {
      ++refused;
      EXPECT_EQ(Link(f1).next, before.next) << k;
      EXPECT_EQ(Link(f1).tail, 1) << k;
    } else {
      ASSERT_EQ(chain.size(), 3u) << k;
      EXPECT_EQ(Link(chain[1]).prev, f1) << k;
      EXPECT_EQ(Link(chain[2]).prev, chain[1]) << k;
      EXPECT_EQ(Link(chain[1]).tail, 1) << k;
      ++joined;
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(joined, 0);
}

TEST_F(FrameTest, TheDrawHookInvertsThePortsPatternAndPaintsTheWholeArea) {
  Render(40, 40);  // a port with a device context
  auto* port = reinterpret_cast<PortRecord*>(HostGetValueLong(HV_PORT));
  ASSERT_NE(port, nullptr);
  uint8_t pattern[8];
  std::memcpy(pattern, reinterpret_cast<uint8_t*>(port) + 40, sizeof pattern);
  dxwin::RecordGdiCalls(true);
  dxwin::ClearGdiCalls();
  Send(tool_, TM_WRAP_DRAW, reinterpret_cast<intptr_t>(port), 0x05000000);
  std::vector<std::string> calls;
  for (const dxwin::GdiCall& c : dxwin::GdiCalls()) {
    if (c.name == "SetROP2" || c.name == "Rectangle" || c.name == "SetBkMode") calls.push_back(c.text);
  }
  dxwin::RecordGdiCalls(false);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(reinterpret_cast<uint8_t*>(port)[40 + i], static_cast<uint8_t>(~pattern[i])) << i;
  ASSERT_NE(+port->dc, 0) << "the drawing window's port has a device context";
  const std::vector<std::string> want = {"SetBkMode(2)", "SetROP2(15)", "Rectangle(0, 0, 2000, 2000)", "SetROP2(7)",
                                         "Rectangle(0, 0, 2000, 2000)"};
  EXPECT_EQ(calls, want);
}

TEST_F(FrameTest, DeletingFramesJoinsTheirNeighbours) {
  // Three frames and the holder; each case deletes one frame of a fresh chain.
  struct Case {
    const char* what;
    int deleted;  // index in the chain
  } cases[] = {{"the middle", 1}, {"the last visible", 2}, {"the first", 0}};
  for (const Case& c : cases) {
    Run("document\n");
    ObjectNumber f1 = Started(kLines + std::string("\\nline seven\\nline eight"), 20, 30);
    Run("grab " + HandleAt(f1) + " " + HandleAt(f1) + "\ndraw 20 80 200 110\n");
    Run("grab " + HandleAt(ChainOf(f1)[1]) + " " + HandleAt(ChainOf(f1)[1]) + "\ndraw 20 140 200 170\n");
    const std::vector<ObjectNumber> chain = ChainOf(f1);
    ASSERT_EQ(chain.size(), 4u) << c.what;
    const ObjectNumber gone = chain[static_cast<size_t>(c.deleted)], holder = chain[3];
    Run("pick " + std::to_string(gone) + "\ndelete\n");
    const ObjectNumber first = c.deleted == 0 ? chain[1] : chain[0];
    const std::vector<ObjectNumber> left = ChainOf(first);
    std::vector<ObjectNumber> want;
    for (ObjectNumber f : chain) {
      if (f != gone) want.push_back(f);
    }
    EXPECT_EQ(left, want) << c.what;
    EXPECT_EQ(Link(left[0]).prev, 0) << c.what;
    EXPECT_EQ(Link(left[1]).prev, left[0]) << c.what;
    EXPECT_EQ(Link(holder).prev, left[1]) << c.what;
    EXPECT_EQ(Link(left[1]).tail, 1) << c.what << ": the last visible frame";
    EXPECT_EQ(+host_->Header(left[0])->attachedObject2, holder) << c.what << ": the first frame names the holder";
    ExpectSoundDocument(c.what);
    if (c.deleted == 1) {
      // What the first frame does not hold runs on in the third.
      Run("text open " + std::to_string(left[0]) + "\ntext type \"\\nmore\"\ntext end\n");
      EXPECT_EQ(Chars(left[1]).substr(0, 5), "\rmore");
      Render(240, 200, "middle");
    }
  }
}

TEST_F(FrameTest, APlainCopyOfAFrameIsAFreeText) {
  ObjectNumber f1 = Started(kLines, 20, 30);
  Run("grab " + HandleAt(f1) + " " + HandleAt(f1) + "\ndraw 20 80 200 110\n");
  const std::vector<ObjectNumber> chain = ChainOf(f1);
  ASSERT_EQ(chain.size(), 3u);
  const std::string all = Joined(chain);
  for (const char* how : {"duplicate", "copy\npaste"}) {
    std::string out = Run("pick " + std::to_string(chain[1]) + "\n" + how + "\n");
    const ObjectNumber copy = std::stoi(out.substr(out.find('#') + 1));
    ASSERT_NE(copy, chain[1]) << how;
    EXPECT_EQ(Chars(copy), Chars(chain[1])) << how;
    EXPECT_FALSE(HasLinkBit(copy)) << how << ": no link record bits";
    EXPECT_EQ(+host_->Header(copy)->owner, 0u) << how << ": no owner signature";
    // Typing into the copy changes only the copy; the chain is as it was.
    Run("text open " + std::to_string(copy) + "\ntext type \"\\nand more\"\ntext end\n");
    EXPECT_EQ(ChainOf(f1), chain) << how;
    EXPECT_EQ(Joined(chain), all) << how;
  }
}

TEST_F(FrameTest, UndoingANewFrameGivesTheSourceItsRecordBack) {
  ObjectNumber f1 = Started(kLines, 20, 30);
  const ObjectNumber holder = ChainOf(f1)[1];
  Run("grab " + HandleAt(f1) + " " + HandleAt(f1) + "\ndraw 20 80 200 110\n");
  const std::vector<ObjectNumber> chain = ChainOf(f1);
  ASSERT_EQ(chain.size(), 3u);
  Run("undo\n");
  ASSERT_EQ(HostGetObjectLayer(static_cast<int16_t>(chain[1])), -1) << "the new frame is out of the drawing";
  EXPECT_EQ(Link(f1).next, holder);
  EXPECT_EQ(Link(f1).tail, 1);
  // Typing past the first frame's end sends the overflow to the holder, not to the hidden frame
  // (which goes with the step the typing forgets).
  Run("text open " + std::to_string(f1) + "\ntext type \"x\"\ntext end\n");
  EXPECT_EQ(Chars(f1), "line one\rline two\r");
  EXPECT_EQ(Chars(holder), std::string("x") + "line three\rline four\rline five\rline six");
  ExpectSoundDocument();
}

// Undo of a new frame gives every frame of the chain the text it held before (the lines the new
// frame took go back to the frame they came from), redo the text it held after, at a zoomed,
// scrolled view and with other actions between; a frame made after the last and one made
// between two frames.
TEST_F(FrameTest, UndoAndRedoOfANewFrameGiveEveryFrameItsTextBack) {
  for (bool between : {false, true}) {
    SCOPED_TRACE(between ? "between two frames" : "after the last frame");
    Run("document\nview 1.5 10 5\n");
    const ObjectNumber f1 = Started(kLinesLong, 20, 20);
    if (between) Run("grab " + HandleAt(f1) + " " + HandleAt(f1) + "\ndraw 20 140 200 160\n");
    const std::vector<ObjectNumber> chain = ChainOf(f1);
    const ObjectNumber source = between ? f1 : chain[chain.size() - 2];
    auto texts = [&](const std::vector<ObjectNumber>& frames) {
      std::string out;
      for (ObjectNumber f : frames) out += "#" + std::to_string(f) + " \"" + Chars(f) + "\" next " + std::to_string(Link(f).next) + "\n";
      return out;
    };
    const std::string before = texts(chain), bytes = DrawingBytes();
    const std::string out = Run("grab " + HandleAt(source) + " " + HandleAt(source) + "\ndraw 20 80 200 110\n");
    const ObjectNumber made = std::stoi(out.substr(out.find('#') + 1));
    const std::vector<ObjectNumber> linked = ChainOf(f1);
    ASSERT_EQ(linked.size(), chain.size() + 1);
    ASSERT_NE(Chars(made), "") << "the new frame took lines";
    const std::string after = texts(linked);
    for (int round = 0; round < 2; ++round) {
      // Actions that are no step of their own come between.
      Run("pick none\nview 2 0 0\npick " + std::to_string(f1) + "\nview 1.5 10 5\nundo\n");
      EXPECT_EQ(texts(chain), before) << "undo " << round;
      EXPECT_EQ(DrawingBytes(), bytes) << "undo " << round;
      EXPECT_EQ(HostGetObjectLayer(static_cast<int16_t>(made)), -1);
      ExpectWholeDocument("undo");
      Run("undo\n");
      EXPECT_EQ(texts(linked), after) << "redo " << round;
      ExpectWholeDocument("redo");
    }
    Render(420, 300, between ? "redone between" : "redone after");
    // Typing into the chain afterwards forgets the step: an undo from the copy would take the
    // typing back with the frame.
    Run("text open " + std::to_string(f1) + "\ntext type \"x\"\ntext end\n");
    const std::string typed = Joined(ChainOf(f1));
    std::string ignored;
    EXPECT_FALSE(TryRun("undo\n", &ignored, &ignored));
    EXPECT_EQ(Joined(ChainOf(f1)), typed);
    EXPECT_NE(typed.find('x'), std::string::npos);
    ExpectWholeDocument("typed");
  }
}

// A new frame's filling that meets a failure (the flow's blocks, the store at the end) leaves
// no lines behind and no empty frame: the frame is made and filled whole, or not made and the
// user told; its undo and redo are exact, and so is the undo under a failure.
TEST_F(FrameTest, NoFailureHalfMakesANewFrame) {
  const std::string text = std::string("\"") + kLinesLong + "\"";
  const std::string chain = "view 1.5 10 5\ntext new 20 20 200 30\ntext type " + text +
                            "\ntext end\npick all\nsize 20 20 200 40\n";
  // The handle's box of the frame at (20, 20, 200, 40): x 155, y 37.
  SweepFailures({
      {"the first new frame", chain + "grab 155 37 155 37\n", "draw 20 80 200 110\n"},
      {"a frame between two", chain + "grab 155 37 155 37\ndraw 20 140 200 170\ngrab 155 37 155 37\n", "draw 20 80\n"},
      {"its undo", chain + "grab 155 37 155 37\ndraw 20 80 200 110\n", "undo\n"},
  });
}

TEST_F(FrameTest, UndoAndRedoOfADeleteRelinkTheChainAtAZoomedScrolledView) {
  Run("view 1.5 10 5\n");
  const std::vector<ObjectNumber> chain = ThreeFrames();
  ASSERT_EQ(chain.size(), 4u);
  const std::string all = Joined(chain), middle = Chars(chain[1]);
  const TextWrapRecord first = Link(chain[0]), third = Link(chain[2]);
  const std::vector<ObjectNumber> without{chain[0], chain[2], chain[3]};
  Run("pick " + std::to_string(chain[1]) + "\ndelete\n");
  ASSERT_EQ(ChainOf(chain[0]), without);
  for (int round = 0; round < 2; ++round) {
    Run("undo\n");
    EXPECT_EQ(ChainOf(chain[0]), chain) << "undo " << round;
    EXPECT_EQ(Link(chain[0]).next, first.next) << round;
    EXPECT_EQ(Link(chain[2]).prev, third.prev) << round;
    EXPECT_EQ(Joined(chain), all) << round;
    EXPECT_EQ(Chars(chain[1]), middle) << round;
    EXPECT_EQ(HostGetObjectLayer(static_cast<int16_t>(chain[1])), 0) << round;
    EXPECT_EQ(+host_->Header(chain[1])->parent, 0) << round;
    ExpectSoundDocument("undo");
    Run("undo\n");
    EXPECT_EQ(ChainOf(chain[0]), without) << "redo " << round;
    EXPECT_EQ(Link(chain[2]).prev, chain[0]) << round;
    ExpectSoundDocument("redo");
  }
  Run("undo\n");
  // Typing into the first frame runs on into the frame put back.
  Run("text open " + std::to_string(chain[0]) + "\ntext type \"\\nmore\"\ntext end\n");
  EXPECT_EQ(Chars(chain[1]).substr(0, 5), "\rmore");
  Render(300, 260, "undone");
  // A new step forgets the delete: its snapshot goes with it.
  Run("pick " + std::to_string(chain[2]) + "\ndelete\n");
  ExpectSoundDocument("forgotten");
}

TEST_F(FrameTest, ADeleteAndItsUndoUnderFailedAllocationsLoseNoText) {
  // Whatever allocation fails (the delete's holder, the chain's copy, a copy's block), the
  // document stays sound and undo gives every frame back with what it held.
  for (int k = 1; k <= 30; ++k) {
    Run("document\n");
    const std::vector<ObjectNumber> chain = ThreeFrames();
    ASSERT_EQ(chain.size(), 4u);
    const std::string all = Joined(chain);
    Run("pick " + std::to_string(chain[1]) + "\n");
    host_->FailAllocation(k);
    std::string out, error;
    const bool deleted = TryRun("delete\n", &out, &error);
    host_->FailAllocation(0);
    ExpectSoundDocument("failing allocation " + std::to_string(k));
    if (deleted) Run("undo\n");
    EXPECT_EQ(Joined(chain), all) << "failing allocation " << k;
    EXPECT_EQ(HostGetObjectLayer(static_cast<int16_t>(chain[1])), 0) << k;
    ExpectSoundDocument("undone, failing allocation " + std::to_string(k));
  }
}

TEST_F(FrameTest, GroupingFramesKeepsTheirChainThroughUndoAndRedo) {
  const std::vector<ObjectNumber> chain = ThreeFrames();
  ASSERT_EQ(chain.size(), 4u);
  const std::string all = Joined(chain);
  const int16_t places[2] = {host_->Header(chain[0])->stackingPosition, host_->Header(chain[1])->stackingPosition};
  std::string out = Run("pick " + std::to_string(chain[0]) + " " + std::to_string(chain[1]) + "\ngroup\n");
  const ObjectNumber group = std::stoi(out.substr(out.find('#') + 1));
  const int16_t snapshot = host_->Header(group)->wrapLink;
  ASSERT_GT(snapshot, 0) << "the group carries its chains' snapshot";
  EXPECT_EQ(+host_->Header(snapshot)->kind, OBJ_GROUP);
  EXPECT_EQ(HostGetObjectLayer(snapshot), -1);
  EXPECT_EQ(HostGetListItem(snapshot, kListCount), 4) << "the whole chain, holder included";
  auto check = [&](const char* when, int16_t parent) {
    EXPECT_EQ(ChainOf(chain[0]), chain) << when;
    EXPECT_EQ(Joined(chain), all) << when;
    EXPECT_EQ(+host_->Header(chain[0])->parent, parent) << when;
    EXPECT_EQ(+host_->Header(chain[1])->parent, parent) << when;
    EXPECT_EQ(+host_->Header(chain[0])->owner, kTextUtilitiesSignature) << when;
    EXPECT_EQ(+host_->Header(chain[0])->attachedObject2, chain[3]) << when;
    ExpectSoundDocument(when);
  };
  check("grouped", static_cast<int16_t>(group));
  Run("undo\n");
  check("undone", 0);
  EXPECT_EQ(+host_->Header(chain[0])->stackingPosition, places[0]) << "the place in the layer kept";
  EXPECT_EQ(+host_->Header(chain[1])->stackingPosition, places[1]);
  Run("undo\n");
  check("redone", static_cast<int16_t>(group));
  Run("pick " + std::to_string(group) + "\nungroup\n");
  check("ungrouped", 0);
  Run("undo\n");
  check("ungroup undone", static_cast<int16_t>(group));
}

TEST_F(FrameTest, RepairMendsChainsWhoseRecordsDisagree) {
  struct Case {
    const char* what;
    void (*breakIt)(FrameTest&, const std::vector<ObjectNumber>&);
    void (*check)(FrameTest&, const std::vector<ObjectNumber>&);
  } cases[] = {
      {"a circle is cut where a frame is reached again",
       [](FrameTest&, const std::vector<ObjectNumber>& c) { SetNext(c[2], c[1]); },
       [](FrameTest&, const std::vector<ObjectNumber>& c) {
         EXPECT_EQ(ChainOf(c[0]), (std::vector<ObjectNumber>{c[0], c[1], c[3]}));
         EXPECT_EQ(Link(c[1]).tail, 1);
         EXPECT_EQ(Link(c[3]).prev, c[1]);
       }},
      {"a stray copy loses its link",
       [](FrameTest&, const std::vector<ObjectNumber>& c) {
         const int16_t copy = HostDuplicateObject(static_cast<int16_t>(c[1]));
         ASSERT_GT(copy, 0);
         ASSERT_TRUE(HasLinkBit(copy));
         g_stray = copy;
       },
       [](FrameTest&, const std::vector<ObjectNumber>& c) {
         EXPECT_FALSE(HasLinkBit(g_stray));
         EXPECT_EQ(+HostGetObjectHeader(g_stray)->owner, 0u);
         EXPECT_EQ(ChainOf(c[0]), c);
         EXPECT_TRUE(HasLinkBit(c[1]));
       }},
      {"a frame whose holder is gone gets a new one",
       [](FrameTest&, const std::vector<ObjectNumber>& c) { HostDisposeObject(static_cast<int16_t>(c[3])); },
       [](FrameTest&, const std::vector<ObjectNumber>& c) {
         const std::vector<ObjectNumber> now = ChainOf(c[0]);
         ASSERT_EQ(now.size(), 4u);
         const ObjectNumber holder = now[3];
         EXPECT_EQ(+HostGetObjectHeader(static_cast<int16_t>(c[0]))->attachedObject2, holder);
         EXPECT_EQ(Text(Bounds(holder)), Text(LTRB(-1000, -1000, -800, -800)));
         EXPECT_EQ(HostGetObjectLayer(static_cast<int16_t>(holder)), -1);
         EXPECT_EQ(Link(holder).prev, c[2]);
         EXPECT_EQ(Link(holder).extent, kHolderExtent);
         EXPECT_EQ(Link(c[2]).tail, 1);
         EXPECT_EQ(+HostGetObjectHeader(static_cast<int16_t>(holder))->owner, kTextUtilitiesSignature);
       }},
  };
  for (const Case& k : cases) {
    Run("document\n");
    const std::vector<ObjectNumber> chain = ThreeFrames();
    ASSERT_EQ(chain.size(), 4u) << k.what;
    k.breakIt(*this, chain);
    Repair();
    k.check(*this, chain);
    ExpectSoundDocument(k.what);
  }
}

TEST_F(FrameTest, EachRepairMessageMendsAChainWhoseHolderIsGone) {
  struct Case {
    const char* what;
    int32_t msg;
    bool pickFirst;
    intptr_t arg(ObjectNumber first) const {
      return msg == TM_NOTIFY_131 ? MakeMsgArg(2, 0) : msg == TM_NOTIFY_167 ? MakeMsgArg(static_cast<uint16_t>(first), 0) : 0;
    }
  } cases[] = {
      {"131 {2, 0}: the selection's chains", TM_NOTIFY_131, true},
      {"167: the object's chains, after collecting was suspended", TM_NOTIFY_167, false},
      {"173: the layers from layer 0", TM_NOTIFY_173, false},
      {"170: every layer", TM_NOTIFY_170, false},
  };
  for (const Case& c : cases) {
    Run("document\n");
    const std::vector<ObjectNumber> chain = ThreeFrames();
    ASSERT_EQ(chain.size(), 4u) << c.what;
    HostDisposeObject(static_cast<int16_t>(chain[3]));
    if (c.pickFirst) Run("pick " + std::to_string(chain[0]) + " " + std::to_string(chain[1]) + " " + std::to_string(chain[2]) + "\n");
    if (c.msg == TM_NOTIFY_167) Send(ToolIndex(kTextUtilitiesSignature), TM_NOTIFY_166);
    Send(ToolIndex(kTextUtilitiesSignature), c.msg, c.arg(chain[0]));
    const std::vector<ObjectNumber> now = ChainOf(chain[0]);
    ASSERT_EQ(now.size(), 4u) << c.what;
    EXPECT_EQ(+host_->Header(chain[0])->attachedObject2, now[3]) << c.what;
    EXPECT_EQ(Link(now[3]).prev, chain[2]) << c.what;
    ExpectSoundDocument(c.what);
  }
}

TEST_F(FrameTest, HoldersAreExchangedWithTheirHeadersAndData) {
  const ObjectNumber a = Started(kLines, 20, 30), b = Started("other words\\nand more words", 200, 14);
  const ObjectNumber ha = ChainOf(a)[1], hb = ChainOf(b)[1];
  const std::string inA = Chars(ha), inB = Chars(hb);
  ASSERT_NE(inA, inB);
  HostSetValueShort(HV_74, 12);
  Send(ToolIndex(kTextUtilitiesSignature), TM_NOTIFY_155, MakeMsgArg(static_cast<uint16_t>(a), static_cast<uint16_t>(b)));
  EXPECT_EQ(+host_->Header(a)->attachedObject2, hb);
  EXPECT_EQ(+host_->Header(b)->attachedObject2, ha);
  EXPECT_EQ(Chars(ha), inB) << "the holders' objects exchanged whole";
  EXPECT_EQ(Chars(hb), inA);
  // Any other kind leaves them.
  HostSetValueShort(HV_74, 4);
  Send(ToolIndex(kTextUtilitiesSignature), TM_NOTIFY_155, MakeMsgArg(static_cast<uint16_t>(a), static_cast<uint16_t>(b)));
  EXPECT_EQ(+host_->Header(a)->attachedObject2, hb);
}

TEST_F(FrameTest, ABrokenNextMetWhileDrawingTheHandleIsRepaired) {
  const std::vector<ObjectNumber> chain = ThreeFrames();
  ASSERT_EQ(chain.size(), 4u);
  const std::string made = Run("create rect 300 20 320 40\n");
  const int16_t rect = static_cast<int16_t>(std::stoi(made.substr(made.find('#') + 1)));
  ASSERT_GT(rect, 0);
  ASSERT_NE(rect, chain[1]);
  SetNext(chain[1], rect);
  Render(260, 200, "repaired");
  const ObjectNumber next = Link(chain[1]).next;
  ASSERT_GT(next, 0);
  EXPECT_NE(next, rect);
  EXPECT_EQ(+host_->Header(next)->kind, OBJ_TEXT) << "a new holder";
  EXPECT_EQ(Link(chain[1]).tail, 1);
  EXPECT_EQ(+host_->Header(chain[0])->attachedObject2, next);
}

TEST_F(FrameTest, TheSubscriptionLastsWhileTheDocumentHoldsFrames) {
  auto bits = [&] {
    const int tool = ToolIndex(kTextUtilitiesSignature);
    HostHandle table;
    std::memcpy(&table, reinterpret_cast<void*>(HostGetValueLong(HV_TOOL_TABLE)), sizeof table);
    uint32_t word;
    std::memcpy(&word, static_cast<uint8_t*>(HostLockHandle(table)) + 256 * tool + 16, sizeof word);
    HostStateFlags state{};
    HostGetSetValue(HV_STATE_FLAGS, &state, 0);
    return std::make_pair(word & 0x6u, state.extraUnion & 0x6u);
  };
  ObjectNumber f1 = Started(kLines, 20, 30);
  Run("grab " + HandleAt(f1) + " " + HandleAt(f1) + "\ndraw 20 80 200 110\n");
  const std::vector<ObjectNumber> chain = ChainOf(f1);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(bits(), std::make_pair(0x6u, 0x6u)) << "a frame was added";
  Run("pick " + std::to_string(chain[1]) + "\ndelete\n");
  EXPECT_EQ(bits(), std::make_pair(0x6u, 0x6u)) << "a chain is left";
  // The first frame made tall enough for its text is a free text again; the next operation that
  // ends (a delete that forgets the step holding the second frame) finds no frame.
  Run("pick " + std::to_string(f1) + "\nsize 20 30 200 200\ncreate rect 300 20 320 40\ndelete\n");
  ASSERT_FALSE(HasLinkBit(f1));
  EXPECT_EQ(bits(), std::make_pair(0u, 0u));
}

TEST(FlowStyles, EqualityIgnoresByte9AndOneToOneScales) {
  uint8_t base[kTextStyleSize] = {};
  auto words = [](uint8_t* st, int16_t a, int16_t b, int16_t c, int16_t d) {
    const int16_t w[4] = {a, b, c, d};
    std::memcpy(st + 22, w, sizeof w);
  };
  words(base, 1, 1, 1, 1);
  struct Case {
    const char* what;
    void (*change)(uint8_t*);
    bool equal;
  } cases[] = {
      {"the same", [](uint8_t*) {}, true},
      {"byte 9 differs", [](uint8_t* st) { st[9] = 7; }, true},
      {"the use count differs", [](uint8_t* st) { st[0] = 9; }, true},
      {"bytes before 6 differ", [](uint8_t* st) { st[5] = 3; }, true},
      {"scales 3:3 and 2:2", [](uint8_t* st) {
         const int16_t w[4] = {3, 2, 3, 2};
         std::memcpy(st + 22, w, sizeof w);
       }, true},
      {"a scale 3:2", [](uint8_t* st) {
         const int16_t w[4] = {3, 1, 2, 1};
         std::memcpy(st + 22, w, sizeof w);
       }, false},
      {"the size differs", [](uint8_t* st) { st[12] ^= 1; }, false},
      {"byte 49 differs", [](uint8_t* st) { st[49] = 1; }, false},
  };
  for (const Case& c : cases) {
    uint8_t other[kTextStyleSize];
    std::memcpy(other, base, sizeof other);
    c.change(other);
    EXPECT_EQ(typespec::FlowStylesEqual(base, other), c.equal) << c.what;
  }
}

// A new frame (the first after a chain starts, or a later one) that could not be taken back is
// not made: when the chain cannot be copied for
// undo (an allocation, the hidden group's list, a Windows block failing), or the source's tabs
// cannot be had, the press makes nothing and the host tells the user; a frame that is made has
// its snapshot. (The whole command is swept in NoFailureHalfMakesANewFrame.)
TEST_F(FrameTest, ANewFrameIsNeverMadeWithoutItsSnapshot) {
  int refused = 0;
  for (hostapp::FailureKind kind : {hostapp::FailureKind::kAllocation, hostapp::FailureKind::kListResize,
                                    hostapp::FailureKind::kGlobal}) {
    for (int k = 1; k <= 12; ++k) {
     for (bool second : {false, true}) {
      SCOPED_TRACE(std::string(hostapp::FailureKindName(kind)) + ":" + std::to_string(k) + (second ? " second" : ""));
      Run("document\nview 1.5 10 5\n");
      const ObjectNumber f1 = Started(kLinesLong, 20, 20);
      size_t frames = 2;
      if (second) {
        Run("grab " + HandleAt(f1) + " " + HandleAt(f1) + "\ndraw 20 60\n");
        frames = 3;
      }
      const ObjectNumber last = ChainOf(f1)[frames - 2];
      Run("grab " + HandleAt(last) + " " + HandleAt(last) + "\n");
      const std::string before = DrawingBytes();
      hostapp::ArmFailure(*host_, kind, k);
      std::string out, error;
      const bool ok = TryRun("draw 20 80\n", &out, &error);
      hostapp::DisarmFailures(*host_);
      Call(HostSelectTool.kNumber, {1, 0});
      // The snapshot: a hidden group with a copy of each of the chain's two objects before.
      bool snapshot = false;
      for (int16_t n = 1; n <= HostGetValueShort(HV_7); ++n) {
        ObjectHeader* g = HostGetObjectHeader(n);
        snapshot |= g && g->kind == OBJ_GROUP && HostGetObjectLayer(n) == -1 &&
                    HostGetListItem(n, kListCount) == static_cast<int16_t>(frames);
      }
      if (ChainOf(f1).size() == frames + 1) {
        EXPECT_TRUE(snapshot) << "a frame made without its snapshot";
      } else {
        ++refused;
        EXPECT_EQ(DrawingBytes(), before);
        // The hidden copy kept for the undo of the frame before stays too: the host finds the
        // document unchanged and tells the user.
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find("Not enough memory"), std::string::npos) << error;
      }
      ExpectSoundDocument();
     }
    }
  }
  EXPECT_GT(refused, 0);
}

}  // namespace

// The chain of the showcase at zoom 1.5, scrolled: three frames, #3, #5 and #9.
constexpr char kShowcaseChain[] =
    "view 1.5 10 5\ntext new 20 20 200 30\ntext type \"A text runs through a chain of frames: what does not fit "
    "into one frame goes on at the start of the next, line by line, and every frame shows as much as it holds.\"\n"
    "text end\npick all\nsize 20 20 200 40\ngrab 155 37 155 37\ndraw 20 80\ngrab 155 97 155 97\ndraw 20 140 200 200\n";

// A first frame made taller takes lines from the frames after it: under any failure the resize
// either completes or the whole chain is put back (the host keeps every frame of the chain with
// the resized one), and its undo gives every frame its text back.
TEST_F(FrameTest, NoFailureHalfResizesALinkedFrame) {
  SweepFailures({
      {"the first frame taller", std::string(kShowcaseChain) + "pick 3\n", "size 20 20 200 60\n"},
      {"the middle frame shorter", std::string(kShowcaseChain) + "pick 5\n", "size 20 80 200 90\n"},
  });
}

// Deleting in the first frame pulls lines back from the next frames; when the next frame's record
// cannot be made or stored, the lines stay where they were: none is ever in two frames, and none
// is lost.
TEST_F(FrameTest, LinesPulledFromTheNextFrameAreNeverDoubled) {
  const std::string typing = "text open 3\ntext select 0 5\ntext type \"\\b\"\ntext end\n";
  Run(kShowcaseChain);
  const std::string before = Joined(ChainOf(3));
  Run(typing);
  const std::string whole = Joined(ChainOf(3));
  int reached = 0;
  for (hostapp::FailureKind kind : {hostapp::FailureKind::kAllocation, hostapp::FailureKind::kGlobal}) {
    for (int k = 1; k < 400; ++k) {
      Run("document\n" + std::string(kShowcaseChain));
      hostapp::ArmFailure(*host_, kind, k);
      std::string out, error;
      TryRun(typing, &out, &error);
      const bool pending = hostapp::FailurePending(*host_, kind);
      hostapp::DisarmFailures(*host_);
      if (pending) break;
      ++reached;
      TryRun("text end\n", &out, &error);
      const std::string all = Joined(ChainOf(3));
      SCOPED_TRACE(std::string(hostapp::FailureKindName(kind)) + ":" + std::to_string(k));
      EXPECT_LE(all.size(), whole.size() + 5) << all;
      // Nor is one lost: a pull nested in the next frame's own flow that cannot keep what it took
      // from the frame after gives it back.
      EXPECT_TRUE(all == whole || all == before) << "lost a line:\n" << all;
      for (const char* line : {"frames: ", "what does not fit into one ", "frame goes on"}) {
        EXPECT_EQ(all.find(line), all.rfind(line)) << "twice: " << line << "\n" << all;
      }
    }
  }
  EXPECT_GT(reached, 0);
}
