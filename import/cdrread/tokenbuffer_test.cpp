// The token buffer shared by the filters that read a whole file first (qxmfw/tokenbuffer.h):
// blocks and links, segments and their replay order, batches of path points, the dump.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dxwin/kernel_hooks.h"
#include "hostapp/testing/kit.h"
#include "qxm/tokens.h"
#include "qxmfw/tokenbuffer.h"
#include "qxmfw/tape.h"

namespace {

// A copy of a value, so that a field of a packed record is never bound by reference.
template <class T>
T V(T t) {
  return t;
}


using qxmtb::TokenBuffer;

// Takes one number per token: the payload's value when it holds at least a word, else the token
// number, so a whole replay compares against one flat list.
std::vector<uint16_t> Words(const Tape& t) {
  std::vector<uint16_t> v;
  for (const Token& k : t.tokens) v.push_back(k.bytes.size() >= 2 ? static_cast<uint16_t>(k.Value()) : k.token);
  return v;
}

class TokenBufferTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHostWithoutTools();
    ASSERT_TRUE(host_);
  }
  // Replays into `tape` through a fresh TapeSink; with `rules` left out, the default rules of the
  // replay apply.
  qxmtb::ReplayResult Play(const TokenBuffer& b, Tape* tape, qxmtb::ReplayRules rules = {}) {
    return qxmtb::Replay(b, TapeSink(tape), rules);
  }
};

// Each SegmentMark ends a piece. The outer segment holds the pieces {1}, {2, inner segment, 23}
// and {3}, which play as 3, then 2, 22, 21, 23, then 1. Words 0 and 4 lie outside the segment and
// keep their places.
TEST_F(TokenBufferTest, SegmentsReplayTheirPiecesInReverseAndNestInPlace) {
  TokenBuffer b;
  ASSERT_TRUE(b.Start());
  b.AppendWord(300, 0);
  ASSERT_TRUE(b.SegmentOpen());
  b.AppendWord(300, 1);
  b.SegmentMark();
  b.AppendWord(300, 2);
  // A segment inside the second piece replays in place, its own pieces reversed.
  b.SegmentOpen();
  b.AppendWord(300, 21);
  b.SegmentMark();
  b.AppendWord(300, 22);
  b.SegmentMark();
  b.SegmentClose();
  b.AppendWord(300, 23);
  b.SegmentMark();
  b.AppendWord(300, 3);
  b.SegmentMark();
  b.SegmentClose();
  b.AppendWord(300, 4);
  Tape tape;
  const qxmtb::ReplayResult r = Play(b, &tape);
  EXPECT_EQ(V(r.sinkCode), 0);
  EXPECT_EQ(Words(tape), (std::vector<uint16_t>{0, 3, 2, 22, 21, 23, 1, 4}));
}

// A record takes 4 bytes plus its data: 59990 + 4 = 59994, and the word record's 2 + 4 = 6 brings
// the block to exactly 60000. The third record is what forces a second block.
TEST_F(TokenBufferTest, ARecordThatDoesNotFitGoesBehindALinkAndOneReachingTheEndStays) {
  const size_t before = dxwin::LiveGlobalCount();
  TokenBuffer b;
  ASSERT_TRUE(b.Start());
  // A record of 59994 bytes, then one of 6 reaches exactly 60000 and stays in the block.
  std::vector<uint8_t> big(59990, 0x11);
  ASSERT_TRUE(b.Append(301, big.data(), big.size()));
  ASSERT_TRUE(b.AppendWord(302, 7));
  EXPECT_EQ(b.Used(), 60000u);
  EXPECT_EQ(b.BlockCount(), 1u) << "a record reaching exactly 60000 stays";
  b.AppendNoData(304);
  EXPECT_EQ(b.BlockCount(), 2u) << "the next goes behind a link";
  EXPECT_EQ(b.Used(), 4u);
  // Each buffer block is one global memory block, so the live count rises by two here and must
  // fall back to `before` after Free.
  EXPECT_EQ(dxwin::LiveGlobalCount(), before + 2);
  // The replay has to cross the link by itself: the third token comes from the second block, and
  // the link must not show up as a token.
  Tape tape;
  Play(b, &tape);
  ASSERT_EQ(tape.tokens.size(), 3u);
  EXPECT_EQ(tape.Numbers(), (std::vector<uint16_t>{301, 302, 304}));
  EXPECT_EQ(V(tape.tokens[0].bytes), big);
  EXPECT_EQ(tape.tokens[1].Value(), 7u);
  EXPECT_EQ(tape.tokens[2].bytes.size(), 0u) << "length 2 posts as no data";
  b.Free();
  EXPECT_EQ(dxwin::LiveGlobalCount(), before);
}

// Seven path points, by the batch option and the single-point option.
TEST_F(TokenBufferTest, PathPointsPostInBatchesOrAloneAsAnchoredPolylinePoints) {
  TokenBuffer b;
  ASSERT_TRUE(b.Start());
  for (int i = 0; i < 7; ++i) {
    uint8_t rec[12] = {1, 0};
    // Each record is a count word of 1 followed by one 10-byte point. x runs 0, 10 to 60, so a
    // point can be told by its x, and only the seventh carries QXM_POINT_LAST.
    const QxmPoint p{static_cast<uint16_t>(i == 6 ? QXM_POINT_LAST : 0), i * 10, -i};
    std::memcpy(rec + 2, &p, sizeof p);
    b.Append(QXM_TOKEN_BEZIER, rec, sizeof rec);
  }
  b.AppendNoData(QXM_TOKEN_END_GROUP);
  {
    Tape tape;
    qxmtb::ReplayRules rules;
    // Batches of three split the seven points into 0 to 2, 3 to 5 and 6. Each batch asks the sink
    // for 3 * 10 = 30 bytes, even the last one with a single point, and the second starts at x =
    // 30.
    rules.batchDigit = 3;
    Play(b, &tape, rules);
    ASSERT_EQ(tape.tokens.size(), 4u);
    EXPECT_EQ(tape.Numbers(), (std::vector<uint16_t>{345, 345, 345, 257}));
    EXPECT_EQ(V(tape.tokens[0].count), 3);
    EXPECT_EQ(V(tape.tokens[1].count), 3);
    EXPECT_EQ(V(tape.tokens[2].count), 1) << "the last batch ended by the next other token";
    EXPECT_EQ(V(tape.wants), (std::vector<uint16_t>{30, 30, 30}));
    EXPECT_EQ(V(tape.tokens[1].As<QxmPoint>().x), 30);
  }
  {
    Tape tape;
    Play(b, &tape);
    ASSERT_EQ(tape.tokens.size(), 2u);
    EXPECT_EQ(V(tape.tokens[0].count), 7) << "the default batch: the block size / 10";
    EXPECT_EQ(V(tape.wants), (std::vector<uint16_t>{3276 * 10}));
  }
  {
    Tape tape;
    qxmtb::ReplayRules rules;
    // singlePolyline wins over the batch digit set with it: seven separate posts and the closing
    // token make eight.
    rules.singlePolyline = true;
    rules.batchDigit = 3;
    Play(b, &tape, rules);
    ASSERT_EQ(tape.tokens.size(), 8u);
    EXPECT_TRUE(tape.wants.empty()) << "no batch is opened";
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(V(tape.tokens[i].token), QXM_TOKEN_POLYLINE);
      ASSERT_EQ(tape.tokens[i].bytes.size(), 12u);
      QxmPoint p;
      std::memcpy(&p, tape.tokens[i].bytes.data() + 2, sizeof p);
      EXPECT_EQ(p.flags & QXM_POINT_ANCHOR, QXM_POINT_ANCHOR);
      EXPECT_EQ(V(p.x), i * 10);
    }
  }
}

// The same buffer is replayed with the first, second and third sink call refused in turn. The call
// count must equal the refused call's number, whether that call posts a token or opens a batch.
TEST_F(TokenBufferTest, TheFirstRefusalStopsTheReplayWithItsCode) {
  TokenBuffer b;
  ASSERT_TRUE(b.Start());
  b.AppendNoData(300);
  uint8_t rec[12] = {1, 0};
  b.Append(QXM_TOKEN_BEZIER, rec, sizeof rec);
  b.AppendNoData(301);
  for (int refuse : {1, 2, 3}) {
    SCOPED_TRACE(refuse);
    Tape tape;
    tape.refuseAt = refuse;  // the refuse-th call that posts or opens a block answers 0x7447
    const qxmtb::ReplayResult r = Play(b, &tape);
    EXPECT_EQ(V(r.sinkCode), QXM_ERR_NO_MEMORY);
    EXPECT_EQ(V(tape.calls), refuse) << "nothing after the refusal";
  }
  TokenBuffer broken;
  ASSERT_TRUE(broken.Start());
  broken.AppendNoData(300);
  // A head of length 0 gives the replay nothing to step over, unlike AppendNoData, whose length is
  // 2. The replay reports zeroLength and stops, keeping what it had already posted.
  broken.AppendHead(301, 0);
  Tape tape;
  const qxmtb::ReplayResult r = Play(broken, &tape);
  EXPECT_TRUE(r.zeroLength);
  EXPECT_EQ(tape.Numbers(), (std::vector<uint16_t>{300}));
}

TEST(TokenBufferOptions, ParseAndDumpPaths) {
  // An option is the character before a colon with the one after it as its value; no blank is
  // needed between options, as in "B:5C:P". A letter that is not given reads as 0.
  const qxmtb::Options o = qxmtb::ParseOptions("B:5C:P x D:Y P:");
  EXPECT_EQ(o['B'], '5');
  EXPECT_EQ(o['C'], 'P');
  EXPECT_EQ(o['D'], 'Y');
  EXPECT_EQ(o['P'], 0) << "a colon at the very end stops";
  EXPECT_EQ(qxmtb::ParseOptions("")['D'], 0);
  EXPECT_EQ(qxmtb::ParseOptions("D:Y")['B'], 0);
  // Only a dot in the last path component starts an extension: "art.v2/logo" keeps its directory
  // and gains .QXM, while "LOGO.CDR" has its ending replaced.
  const struct {
    const char* in;
    const char* out;
  } paths[] = {
      {"C:\\ART\\LOGO.CDR", "C:\\ART\\LOGO.QXM"},
      {"/home/u/art.v2/logo.cdr", "/home/u/art.v2/logo.QXM"},
      {"/home/u/art.v2/logo", "/home/u/art.v2/logo.QXM"},
      {"C:LOGO", "C:LOGO.QXM"},
  };
  for (const auto& p : paths) EXPECT_EQ(qxmtb::DumpPath(p.in), p.out);
  const std::string longPath = "/tmp/" + std::string(300, 'a') + "/x.cdr";
  EXPECT_EQ(qxmtb::DumpPath(longPath.c_str()), longPath.substr(0, longPath.size() - 4) + ".QXM") << "never cut";
}

}  // namespace
