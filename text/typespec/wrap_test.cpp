// The text wrap: row cleaning and the margin table on hand-made bitmaps, the slanted margin's
// line answer, and the Wrap submenu driven through the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "host/document.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/host.h"
#include "hostapp/testing/kit.h"
#include "hostapp/testing/sweep.h"
#include "hostapp/text.h"
#include "shapehub/testing.h"
#include "typespec_core.h"
#include "wrap.h"
#include "wrap_core.h"

namespace {

using namespace typespec;
using dxtest::LTRB;
using dxtest::XY;
using dxtest::SweepCase;

constexpr Fixed U(int v) { return hostapp::ToFixed(v); }

// A row from a picture of its pixels: '#' covered, '.' free, padded with free pixels to a
// multiple of 8 (the tests give whole bytes).
std::vector<uint8_t> Row(const std::string& pixels) {
  std::vector<uint8_t> out((pixels.size() + 7) / 8, 0);
  for (size_t x = 0; x < pixels.size(); ++x) {
    if (pixels[x] == '#') out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  return out;
}

std::string Pixels(const std::vector<uint8_t>& row) {
  std::string out;
  for (size_t x = 0; x < row.size() * 8; ++x) out += (row[x / 8] & (0x80 >> (x % 8))) ? '#' : '.';
  return out;
}

TEST(WrapCore, RowCleaningLeavesOneFreeRun) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  const Case cases[] = {
      // Odd stride (3 bytes): the middle byte is free; each side fills out from its first covered byte.
      {"odd stride, middle free", "..#.....|........|.....#..", "###.....|........|.....###"},
      // Even stride (4 bytes): bit 0 of byte 1 decides the middle.
      {"even stride, middle free", "........|..#.....|........|...#....", "########|###.....|........|...#####"},
      // The obstacle covers the middle and lies nearer the left edge: the left side is filled and
      // the text keeps the longer free run on the right.
      {"middle covered, shorter run left", "........|....####|########|........|........|........",
       "########|########|########|........|........|........"},
      {"middle covered, shorter run right", "........|........|.......#|########|####....|........",
       "........|........|.......#|########|########|########"},
      // Equal free runs from both edges: the left side's text is kept.
      {"middle covered, a tie", "........|....####|####....|........", "........|....####|########|########"},
      // Both edge pixels covered: the final pass keeps the first free run after the left edge run.
      {"both edges covered", "####....|........|########|........|...#####", "####....|........|########|########|########"},
      {"a fully covered row", "########|########|########|########", "########|########|########|########"},
  };
  for (const Case& k : cases) {
    auto strip = [](std::string s) {
      s.erase(std::remove(s.begin(), s.end(), '|'), s.end());
      return s;
    };
    std::vector<uint8_t> row = Row(strip(k.in));
    CleanRow(row.data(), static_cast<int32_t>(row.size()));
    EXPECT_EQ(Pixels(row), strip(k.out)) << k.what;
  }
}

// A bitmap `width` pixels wide with rows padded to 32 pixels.
struct Bitmap {
  int32_t width, height, stride;
  std::vector<uint8_t> bits;
  Bitmap(int32_t w, int32_t h) : width(w), height(h), stride((w + 31) / 32 * 4), bits(static_cast<size_t>(stride * h), 0) {}
  void Cover(int32_t y, int32_t x0, int32_t x1) {
    for (int32_t x = x0; x < x1; ++x) bits[static_cast<size_t>(y * stride + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  WrapBits View() { return WrapBits{bits.data(), stride, width, height}; }
};

struct Band {
  Fixed leftIndent, usableWidth;
};

class WrapHostTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }

  // The table's header and bands.
  static TextExtension Head(HostHandle h) {
    TextExtension head{};
    std::memcpy(&head, HostLockHandle(h), sizeof head);
    return head;
  }
  static std::vector<Band> Bands(HostHandle h) {
    TextExtension head = Head(h);
    std::vector<Band> out(static_cast<size_t>(head.bandCount));
    std::memcpy(out.data(), static_cast<uint8_t*>(HostLockHandle(h)) + 20, out.size() * sizeof(Band));
    return out;
  }
};

TEST_F(WrapHostTest, MarginTableBandsAndPadding) {
  // 40 pixels wide: 24 pixels of row padding. Rows 3 to 14 have margins: three bands of 5, 5, 2.
  Bitmap bm(40, 20);
  for (int y = 3; y < 15; ++y) bm.Cover(y, 0, 6);       // a left margin of 6
  bm.Cover(9, 0, 10);                                   // the second band's widest left margin
  // A right margin reaching the bitmap's edge: the padding is no part of the picture, so the
  // last word is clear and the row counts no right run.
  bm.Cover(4, 30, 40);
  HostHandle h = BuildMarginTable(bm.View());
  ASSERT_NE(h, 0);
  EXPECT_EQ(HostGetHandleSize(h), TextExtensionMarginSize(3));
  TextExtension head = Head(h);
  EXPECT_EQ(+(head.flags), TXE_MARGIN_TABLE);
  EXPECT_EQ(+(head.signature), kTextUtilitiesSignature);
  EXPECT_EQ(+(head.bandRows), 5);
  EXPECT_EQ(+(head.firstRow), U(3));
  EXPECT_EQ(+(head.endRow), U(15));
  EXPECT_EQ(+(head.bandCount), 3);
  EXPECT_EQ(+(head.slopeSign), 0);
  std::vector<Band> bands = Bands(h);
  EXPECT_EQ(+(bands[0].leftIndent), U(6));
  EXPECT_EQ(+(bands[0].usableWidth), U(34));
  EXPECT_EQ(+(bands[1].leftIndent), U(10));
  EXPECT_EQ(+(bands[1].usableWidth), U(30));
  EXPECT_EQ(+(bands[2].leftIndent), U(6));
  HostFreeHandle(h);

  // Inverted (as Inside makes it), the padding is covered: the right run counts it and pad takes
  // it off again, with the 2 units of room the table keeps.
  Bitmap inv(40, 5);
  for (int y = 0; y < 5; ++y) {
    inv.Cover(y, 0, 8);
    inv.Cover(y, 36, 64);  // 4 pixels of the picture, then the padding
  }
  h = BuildMarginTable(inv.View());
  ASSERT_NE(h, 0);
  bands = Bands(h);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(+(bands[0].leftIndent), U(8));
  EXPECT_EQ(+(bands[0].usableWidth), U((40 + 24) - 8 - 28 - 2));
  HostFreeHandle(h);
}

TEST_F(WrapHostTest, AFullyCoveredRowLeavesNoRoomAndNoRowMeansNoTable) {
  Bitmap full(64, 2);
  full.Cover(0, 0, 64);
  full.Cover(1, 0, 64);
  // The scans stop at the row's end (under ASan a read past it fails the test).
  std::vector<uint8_t> row(full.bits.begin(), full.bits.begin() + full.stride);
  std::vector<uint8_t> exact(row);  // a row that is its own allocation
  int32_t left = 0, right = 0;
  RowRuns(exact.data(), static_cast<int32_t>(exact.size()), &left, &right);
  EXPECT_EQ(left, 64);
  EXPECT_EQ(right, 64);
  HostHandle h = BuildMarginTable(full.View());
  ASSERT_NE(h, 0);
  EXPECT_EQ(+(Bands(h)[0].usableWidth), 0);
  HostFreeHandle(h);
  Bitmap empty(64, 4);
  EXPECT_EQ(BuildMarginTable(empty.View()), 0);
  // A table that cannot be allocated: none.
  Bitmap one(16, 1);
  one.Cover(0, 0, 3);
  host_->FailAllocation(1);
  EXPECT_EQ(BuildMarginTable(one.View()), 0);
}

TEST_F(WrapHostTest, SlantLineAnswers) {
  HostHandle h = HostAllocHandle(kTextExtensionPlainSize, 2);
  auto* block = static_cast<uint8_t*>(HostLockHandle(h));
  std::memset(block, 0, kTextExtensionPlainSize);
  auto set = [&](uint16_t flags, Fixed saved, Fixed slope, int16_t extent) {
    TextExtension head{};
    head.flags = flags;
    head.signature = kTextUtilitiesSignature;
    head.firstRow = saved;
    head.endRow = slope;
    head.slopeSign = slope < 0 ? -1 : 0;
    std::memcpy(block, &head, sizeof head);
    TextWrapRecord link{};
    link.extent = extent;
    std::memcpy(block + 20, &link, sizeof link);
  };
  auto ask = [&](Fixed top, int16_t frameTop, int16_t frameBottom, int16_t* answered, TextLineQuestion* out) {
    TextLineQuestion q{};
    q.pos1 = top;
    q.frameTop = frameTop;
    q.frameBottom = frameBottom;
    q.answered = answered;
    Fixed shift = SlantLineShift(block, reinterpret_cast<uint8_t*>(&q));
    if (out) *out = q;
    return shift;
  };
  // A positive slope moves a line right by its depth times the slope.
  set(TXE_SLANTED, U(101), U(1) / 2, 0);
  int16_t answered = 0;
  TextLineQuestion q{};
  EXPECT_EQ(ask(U(40), 10, 110, &answered, &q), U(20));
  EXPECT_EQ(answered, 1);
  EXPECT_TRUE(+(q.flags) & 1);
  EXPECT_EQ(+(q.value18), U(101));
  // A negative one measures from the frame's bottom: the top line moves most.
  set(TXE_SLANTED, U(101), -U(1) / 4, 0);
  EXPECT_EQ(ask(0, 10, 110, nullptr, nullptr), U(25));
  EXPECT_EQ(ask(U(100), 10, 110, nullptr, nullptr), 0);
  // Beyond a linked frame's extent: 0, nothing stored.
  set(TXE_SLANTED | TXE_LINK, U(101), U(1), 50);
  answered = 0;
  EXPECT_EQ(ask(U(60), 0, 100, &answered, nullptr), 0);
  EXPECT_EQ(answered, 0);
  EXPECT_EQ(ask(U(40), 0, 100, &answered, nullptr), U(40));
  HostFreeHandle(h);
}

TEST(WrapCore, ALevelEdgeHasNoSlope) {
  bool ok = true;
  EdgeSlope(LongPt{U(10), U(5)}, LongPt{U(10), U(40)}, &ok);
  EXPECT_FALSE(ok);
}

const char* kParagraph =
    "Words run around whatever shape stands in their way, line after line, until the frame is "
    "full of text that keeps clear of the shape on one side or the other, as a wrap should do.";

// Number N of "text #N" or "created #N" in a script's output, the k-th such line.
ObjectNumber Numbered(const std::string& out, int k = 0) {
  size_t at = 0;
  for (int i = 0; i <= k; ++i) {
    at = out.find('#', at);
    if (at == std::string::npos) return 0;
    ++at;
  }
  return static_cast<ObjectNumber>(std::stoi(out.substr(at)));
}

// The block stored with a text (empty when none).
std::vector<uint8_t> StoredBlock(ObjectNumber text) {
  TextLayoutInfo info{};
  if (HostGetTextLayout(text, &info) != 0 || !(info.flags & TER_HAS_EXTENSION) || !info.extension) return {};
  TextExtension head;
  std::memcpy(&head, info.extension, sizeof head);
  size_t size = (head.flags & TXE_MARGIN_TABLE) ? static_cast<size_t>(TextExtensionMarginSize(head.bandCount))
                                               : static_cast<size_t>(kTextExtensionPlainSize);
  return std::vector<uint8_t>(info.extension, info.extension + size);
}

TextExtension HeadOf(const std::vector<uint8_t>& block) {
  TextExtension head{};
  if (block.size() >= sizeof head) std::memcpy(&head, block.data(), sizeof head);
  return head;
}

// Every line lies inside every band its height crosses.
void ExpectLinesInBands(hostapp::Host& host, ObjectNumber text) {
  std::vector<uint8_t> block = StoredBlock(text);
  TextExtension head = HeadOf(block);
  ASSERT_TRUE(+(head.flags) & TXE_MARGIN_TABLE);
  std::vector<hostapp::TextLineInfo> lines = hostapp::TextLines(host, text);
  ASSERT_GT(lines.size(), 2u);
  int32_t first = head.firstRow >> 16, end = head.endRow >> 16;
  for (const auto& l : lines) {
    if (l.end == l.start) continue;
    for (int32_t row = l.top >> 16; row < ((int64_t{l.top} + l.height + 0xFFFF) >> 16); ++row) {
      if (row < first || row >= end) continue;
      size_t k = static_cast<size_t>((row - first) / head.bandRows);
      Fixed band[2];
      std::memcpy(band, block.data() + 20 + 8 * k, sizeof band);
      EXPECT_GE(l.x, band[0]) << "line at " << l.start << " row " << row;
      EXPECT_LE(int64_t{l.x} + l.width, int64_t{band[0]} + band[1]) << "line at " << l.start << " row " << row;
    }
  }
}

// A paragraph and a shape, both selected, at a zoomed and scrolled view.
std::string ParagraphAnd(const std::string& shape) {
  return std::string("view 1.5 -10 -20\ntext new 20 20 320 30\ntext type \"") + kParagraph +
         "\"\ntext style size 14\ntext end\ncreate " + shape + "\n";
}

TEST_F(WrapHostTest, WrapOutsideACircleKeepsEveryLineClearOfIt) {
  std::string out = Run(ParagraphAnd("oval 140 40 230 130"));
  ObjectNumber text = Numbered(out), circle = Numbered(out, 1);
  LongRect before = host_->Bounds(text);
  Run("pick " + std::to_string(text) + " " + std::to_string(circle) + "\nchoose \"Wrap\" 2\n");
  std::vector<uint8_t> block = StoredBlock(text);
  TextExtension head = HeadOf(block);
  EXPECT_EQ(+(head.flags), TXE_MARGIN_TABLE);
  // The circle's first covered row, from the frame's top.
  EXPECT_EQ(+(head.firstRow), U(20));
  ExpectLinesInBands(*host_, text);
  EXPECT_EQ(host_->Bounds(text).left, before.left);
  EXPECT_GT(host_->Bounds(text).bottom, before.bottom);  // the wrapped text takes more lines
  dxtest::Image pic = Render(480, 360);
  // Inside the circle, nothing was drawn but its outline.
  auto px = [](double doc, double scroll) { return static_cast<int>((doc - scroll) * 1.5); };
  EXPECT_EQ(pic.InkIn(px(160, -10), px(70, -20), px(210, -10), px(100, -20)), 0);
  EXPECT_GT(pic.InkIn(px(20, -10), px(20, -20), px(130, -10), px(130, -20)), 200);
}

TEST_F(WrapHostTest, WrapInsideAnOvalFitsTheTextIntoIt) {
  std::string out = Run(ParagraphAnd("oval 30 10 330 250"));
  ObjectNumber text = Numbered(out), oval = Numbered(out, 1);
  Run("pick " + std::to_string(text) + " " + std::to_string(oval) + "\nchoose \"Wrap\" 1\n");
  EXPECT_EQ(+(HeadOf(StoredBlock(text)).flags), TXE_MARGIN_TABLE);
  LongRect b = host_->Bounds(text);
  EXPECT_EQ(b.left, U(30));
  EXPECT_EQ(b.top, U(10));
  ExpectLinesInBands(*host_, text);
  // The first line starts well inside the oval's curve, the middle ones near its left edge.
  std::vector<hostapp::TextLineInfo> lines = hostapp::TextLines(*host_, text);
  EXPECT_GT(lines[0].x, U(60));
  EXPECT_LT(lines[lines.size() / 2].x, lines[0].x);
  Render(480, 400);
}

// The alert a command showed last ("" none since the test began).
std::string LastAlert(size_t before) {
  const auto& boxes = dxwin::Shown().messageBoxes;
  return boxes.size() > before ? boxes.back().text : "";
}

TEST_F(WrapHostTest, NothingToWrapAroundShowsWhyAndChangesNothing) {
  std::string out = Run(ParagraphAnd("rect 400 300 420 320"));
  ObjectNumber text = Numbered(out), far = Numbered(out, 1);
  std::vector<uint8_t> data = host_->ObjectData(text);
  size_t shown = dxwin::Shown().messageBoxes.size();
  Run("pick " + std::to_string(text) + " " + std::to_string(far) + "\nchoose \"Wrap\" 2\n");
  EXPECT_EQ(LastAlert(shown), "Wrap Outside needs objects to touch the Text Rectangle");
  EXPECT_EQ(host_->ObjectData(text), data);

  // A rectangle exactly over the text inverts to an empty bitmap.
  LongRect b = host_->Bounds(text);
  ObjectNumber same = MakeRect(LTRB(b.left / 65536.0, b.top / 65536.0, b.right / 65536.0, b.bottom / 65536.0));
  shown = dxwin::Shown().messageBoxes.size();
  Run("pick " + std::to_string(text) + " " + std::to_string(same) + "\nchoose \"Wrap\" 1\n");
  EXPECT_EQ(LastAlert(shown), "Wrap Inside doesn't support wrapping inside of rectangles. Please resize text box.");
  EXPECT_EQ(host_->ObjectData(text), data);
  EXPECT_EQ(host_->Bounds(text).right, b.right);
  EXPECT_EQ(shapehub::LivePorts(), 0);
}

TEST_F(WrapHostTest, AFailedBitmapOrTableEndsWithoutAMessage) {
  std::string out = Run(ParagraphAnd("oval 140 40 230 130"));
  ObjectNumber text = Numbered(out), circle = Numbered(out, 1);
  Run("pick " + std::to_string(text) + " " + std::to_string(circle) + "\n");
  std::vector<uint8_t> data = host_->ObjectData(text);
  size_t shown = dxwin::Shown().messageBoxes.size();
  shapehub::FailCreate(1);
  Run("choose \"Wrap\" 2\n");
  EXPECT_EQ(dxwin::Shown().messageBoxes.size(), shown);
  // The table's allocation: the host says it ran out of memory, the command adds nothing.
  host_->FailAllocation(1);
  std::string said, error;
  TryRun("choose \"Wrap\" 2\n", &said, &error);
  for (size_t i = shown; i < dxwin::Shown().messageBoxes.size(); ++i) {
    EXPECT_EQ(dxwin::Shown().messageBoxes[i].text.find("Wrap"), std::string::npos);
  }
  EXPECT_EQ(host_->ObjectData(text), data);
  EXPECT_EQ(shapehub::LivePorts(), 0);
}

// A recognisable link record on a text.
TextWrapRecord Link(ObjectNumber self) {
  TextWrapRecord r{};
  r.extent = 77;
  r.prev = 0;
  r.next = 0;
  r.tail = 1;
  r.self = self;
  return r;
}

class WrapLinkTest : public WrapHostTest {
 protected:
  ObjectNumber LinkedText(const std::string& script) {
    std::string out = Run(script);
    ObjectNumber text = Numbered(out);
    EXPECT_TRUE(hostapp::EditTextObject(*host_, text));
    HostHandle h;
    std::memcpy(&h, host_->Document() + doc::kTextEdit, sizeof h);
    TextWrapRecord r = Link(text);
    EXPECT_EQ(AttachTextExtension(static_cast<int32_t>(h), text, &r), 0);
    hostapp::EndTextEdit(*host_);
    return text;
  }
  void ExpectLink(ObjectNumber text, uint16_t flags, const char* when) {
    std::vector<uint8_t> block = StoredBlock(text);
    ASSERT_GE(block.size(), sizeof(TextExtension)) << when;
    EXPECT_EQ(+(HeadOf(block).flags), flags) << when;
    TextWrapRecord want = Link(text), got{};
    TextWrapRecord* at = HostGetTextWrapRecord(const_cast<uint8_t*>(InfoBlock(text)));
    ASSERT_NE(at, nullptr) << when;
    got = *at;
    // Word 8 is the host's: the laid-out height of a linked frame + 8.
    want.zero8 = got.zero8 = 0;
    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << when;
  }
  static const uint8_t* InfoBlock(ObjectNumber text) {
    TextLayoutInfo info{};
    HostGetTextLayout(text, &info);
    return info.extension;
  }
};

TEST_F(WrapLinkTest, TheFrameLinkSurvivesWrapAndRemoveWrap) {
  ObjectNumber text = LinkedText(ParagraphAnd("oval 140 40 230 130"));
  ObjectNumber circle = text + 1;
  Run("pick " + std::to_string(text) + " " + std::to_string(circle) + "\nchoose \"Wrap\" 2\n");
  ExpectLink(text, TXE_MARGIN_TABLE | TXE_LINK, "after Outside");
  Run("choose \"Wrap\" 6\n");
  ExpectLink(text, TXE_LINK, "after Remove Wrap");
  EXPECT_EQ(StoredBlock(text).size(), static_cast<size_t>(kTextExtensionPlainSize));
  // Remove Wrap on a text with no link takes the block off altogether.
  std::string out = Run(ParagraphAnd("oval 140 40 230 130"));
  ObjectNumber plain = Numbered(out);
  Run("pick " + std::to_string(plain) + " " + std::to_string(plain + 1) + "\nchoose \"Wrap\" 2\nchoose \"Wrap\" 6\n");
  EXPECT_TRUE(StoredBlock(plain).empty());
}

TEST_F(WrapHostTest, TheSubmenuFollowsTheSelection) {
  ObjectNumber t1 = MakeText(LTRB(20, 20, 200, 30), "One");
  ObjectNumber t2 = MakeText(LTRB(20, 80, 200, 90), "Two");
  ObjectNumber r1 = MakeRect(LTRB(50, 20, 90, 60));
  ObjectNumber r2 = MakeRect(LTRB(100, 20, 140, 60));
  struct Case {
    const char* what;
    std::vector<ObjectNumber> pick;
    bool inside, outside, slant, remove;
  };
  const Case cases[] = {
      {"one text", {t1}, false, false, true, false},
      {"a text and a shape", {t1, r1}, true, true, false, false},
      {"a text and two shapes", {t1, r1, r2}, false, true, false, false},
      {"two texts", {t1, t2}, false, false, false, false},
  };
  for (const Case& k : cases) {
    Pick(k.pick);
    WrapMenuState st = WrapMenuForSelection();
    EXPECT_EQ(st.inside, k.inside) << k.what;
    EXPECT_EQ(st.outside, k.outside) << k.what;
    EXPECT_EQ(st.slant, k.slant) << k.what;
    EXPECT_EQ(st.remove, k.remove) << k.what;
  }
  Pick({t1, r1});
  Run("choose \"Wrap\" 2\n");
  Pick({t1});
  WrapMenuState st = WrapMenuForSelection();
  EXPECT_TRUE(st.remove) << "a wrapped text";
  EXPECT_TRUE(st.slant) << "a wrapped text";
}

// The user's drag of the frame's bottom-right corner `dx` units across, at the view of
// ParagraphAnd, then Slant Margin.
std::string SlantDrag(const LongRect& b, int dx) {
  auto px = [](Fixed doc, double scroll) { return std::to_string(static_cast<int>((doc / 65536.0 - scroll) * 1.5)); };
  std::string x0 = px(b.right, -10), y = px(b.bottom, -20);
  std::string x1 = px(b.right + U(dx / 2), -10), x2 = px(b.right + U(dx), -10);
  return "press " + x0 + " " + y + "\nmove " + x1 + " " + y + "\nmove " + x2 + " " + y + "\nrelease " + x2 + " " + y +
         "\nchoose \"Wrap\" 4\n";
}

TEST_F(WrapLinkTest, SlantMarginLeansTheLinesAndKeepsTheLink) {
  ObjectNumber text = LinkedText(ParagraphAnd("rect 400 300 401 301"));
  LongRect b = host_->Bounds(text);
  size_t objects = host_->ObjectCount();
  Run("pick " + std::to_string(text) + "\n" + SlantDrag(b, 30));
  ExpectLink(text, TXE_SLANTED | TXE_LINK, "after the slant");
  TextExtension head = HeadOf(StoredBlock(text));
  Fixed height = b.bottom - b.top;
  EXPECT_NEAR(+(head.endRow), HostFixedDivide(U(30), height), 2);
  EXPECT_EQ(+(head.slopeSign), 0);
  EXPECT_EQ(+(head.firstRow), b.right - b.left + U(1));
  EXPECT_EQ(host_->GetValueInt(HV_190), 2);  // the bottom-right corner
  // Each line moves right by its depth times the slope, keeping its width.
  for (const auto& l : hostapp::TextLines(*host_, text)) {
    EXPECT_EQ(l.x, HostFixedMultiply(l.top, head.endRow)) << "line at " << l.start;
  }
  EXPECT_EQ(host_->ObjectCount(), objects);  // the guide and the drag's outline are gone
  EXPECT_NE(host_->GetValueInt(HV_SELECTION_LIST), 97);
  dxtest::Image pic = Render(520, 300);
  (void)pic;

  // Again: the saved width is given back first, then saved anew; the slope is the new drag's.
  Run("pick " + std::to_string(text) + "\n" + SlantDrag(host_->Bounds(text), -20));
  ExpectLink(text, TXE_SLANTED | TXE_LINK, "after a second slant");
  head = HeadOf(StoredBlock(text));
  EXPECT_EQ(+(head.firstRow), b.right - b.left + U(1));
  EXPECT_LT(+(head.endRow), 0);
  EXPECT_EQ(+(head.slopeSign), -1);

  // Remove Wrap: the width back, the left edge where it was, the link alone left.
  Run("pick " + std::to_string(text) + "\nchoose \"Wrap\" 6\n");
  ExpectLink(text, TXE_LINK, "after Remove Wrap");
  EXPECT_EQ(host_->Bounds(text).left, b.left);
  EXPECT_EQ(host_->Bounds(text).right, b.right);
}

TEST_F(WrapLinkTest, ASlantThatNeverStartsOrStaysLevelPutsTheLinkBack) {
  ObjectNumber text = LinkedText(ParagraphAnd("rect 400 300 401 301"));
  size_t objects = host_->ObjectCount();
  // No press: the host answers -99.
  Run("pick " + std::to_string(text) + "\nchoose \"Wrap\" 4\n");
  ExpectLink(text, TXE_LINK, "after no press");
  EXPECT_EQ(host_->ObjectCount(), objects);
  EXPECT_NE(host_->GetValueInt(HV_SELECTION_LIST), 97);
  // Escape before the press.
  Run("pick " + std::to_string(text) + "\nkey ESC\nchoose \"Wrap\" 4\n");
  ExpectLink(text, TXE_LINK, "after Escape");
  // A press and a release where it was: the guide itself reports, no slope.
  LongRect b = host_->Bounds(text);
  Run("pick " + std::to_string(text) + "\n" + SlantDrag(b, 0));
  ExpectLink(text, TXE_LINK, "after a click");
  EXPECT_EQ(host_->ObjectCount(), objects);

  // A report whose edge is level: taken as a release without a slant.
  int tool = host_->FindTool(kTextUtilitiesSignature);
  ObjectNumber guide = MakeRect(LTRB(20, 20, 320, 60));
  host_->Header(guide)->param1 = 10526;
  host_->Header(guide)->linkedObject = static_cast<uint32_t>(text);
  ObjectNumber edge = MakePolygon({XY(20, 20), XY(320, 40), XY(330, 40), XY(20, 60)});
  host_->Header(edge)->param1 = 10526;
  host_->Header(edge)->attachedObject = guide;
  int16_t report[2] = {1, edge};
  host_->SendMessage(tool, TM_TEXT_FLOW_79, reinterpret_cast<intptr_t>(report));
  ExpectLink(text, TXE_LINK, "after a level edge");
  EXPECT_FALSE(host_->Exists(edge));
}

TEST_F(WrapHostTest, NoFailureHalfDoesAWrapCommand) {
  const std::string setup = ParagraphAnd("oval 140 40 230 130") + "pick all\n";
  // The wrap commands take no undo step of their own: undo goes to the step before.
  SweepCase outside{"outside", setup, "choose \"Wrap\" 2\n"};
  outside.undoable = false;
  SweepCase inside{"inside", setup, "choose \"Wrap\" 1\n"};
  inside.undoable = false;
  SweepCase remove{"remove", setup + "choose \"Wrap\" 2\n", "choose \"Wrap\" 6\n"};
  remove.undoable = false;
  SweepFailures({outside, inside, remove});
}

}  // namespace
