// The text-to-outline tool through the host, as users and other tools drive it: the request of
// other tools, the host's request for one styled string (TrueType and Type 1, checked against
// FreeType's own outlines), the menu command with undo, redo and forget, and the faults that
// must not come back (a source that vanishes, a group listed twice).
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hostapp/testing/kit.h"
#include "dxwin/gdi_record.h"
#include "dxwin/script.h"
#include "host/document.h"
#include "host/fourcc.h"
#include "host/port.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/drawing.h"
#include "hostapp/host.h"
#include "hostapp/outline.h"
#include "hostapp/text.h"
#include "windows.h"

namespace {

using hostapp::Host;

constexpr Fixed U(double v) { return static_cast<Fixed>(std::lround(v * 65536.0)); }
constexpr const char* kMenu = "Create B\xE9ziers";
constexpr const char* kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr const char* kType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

struct P {
  double x, y;
};

// ---- what the tool made

// The contours under an object: each curve object's points (four per segment).
void CollectCurves(Host& host, int16_t object, std::vector<std::vector<LongPt>>* out, int depth = 0) {
  ObjectHeader* h = host.Header(object);
  ASSERT_NE(h, nullptr);
  ASSERT_LT(depth, 8);
  std::vector<uint8_t> data = host.ObjectData(object);
  if (h->kind == OBJ_GROUP) {
    // A compound's first member is its compound path, made from the contours that follow.
    int16_t n = HostGetListItem(object, kListCount);
    int16_t first = (h->flags & OBJ_FLAG_COMPOUND) ? 1 : 0;
    for (int16_t i = first; i < n; ++i) CollectCurves(host, HostGetListItem(object, i), out, depth + 1);
    return;
  }
  ASSERT_EQ(h->kind, OBJ_CURVE);
  int32_t count = 0;
  std::memcpy(&count, data.data() + 4, 4);
  ASSERT_EQ(count % 4, 0);
  std::vector<LongPt> pts(static_cast<size_t>(count));
  std::memcpy(pts.data(), data.data() + 8, pts.size() * sizeof(LongPt));
  out->push_back(pts);
}

std::vector<int16_t> Members(int16_t group) {
  std::vector<int16_t> m;
  int16_t n = HostGetListItem(group, kListCount);
  for (int16_t i = 0; i < n; ++i) m.push_back(HostGetListItem(group, i));
  return m;
}

P At(const LongPt* c, double t) {
  double u = 1 - t, w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
  return P{(w0 * c[0].h + w1 * c[1].h + w2 * c[2].h + w3 * c[3].h) / 65536.0,
           (w0 * c[0].v + w1 * c[1].v + w2 * c[2].v + w3 * c[3].v) / 65536.0};
}

std::vector<P> Sample(const std::vector<std::vector<LongPt>>& contours) {
  std::vector<P> out;
  for (const auto& c : contours) {
    for (size_t s = 0; s + 3 < c.size(); s += 4) {
      for (int i = 0; i <= 64; ++i) out.push_back(At(&c[s], i / 64.0));
    }
  }
  return out;
}

// ---- FreeType's own outline of the glyph, as polylines in document units

struct Oracle {
  std::vector<std::vector<P>> lines;
  double scale;  // font units or 26.6 pixels to document units
  P pen;
  FT_Vector last{};
  P Map(const FT_Vector& v) const { return P{pen.x + v.x * scale, pen.y - v.y * scale}; }
  void To(const FT_Vector& v) {
    lines.back().push_back(Map(v));
    last = v;
  }
};

int OMove(const FT_Vector* to, void* u) {
  auto* o = static_cast<Oracle*>(u);
  o->lines.emplace_back();
  o->To(*to);
  return 0;
}
int OLine(const FT_Vector* to, void* u) {
  static_cast<Oracle*>(u)->To(*to);
  return 0;
}
int OConic(const FT_Vector* c, const FT_Vector* to, void* u) {
  auto* o = static_cast<Oracle*>(u);
  FT_Vector s = o->last;
  for (int i = 1; i <= 32; ++i) {
    double t = i / 32.0, a = (1 - t) * (1 - t), b = 2 * t * (1 - t), d = t * t;
    FT_Vector v{static_cast<FT_Pos>(std::lround(a * s.x + b * c->x + d * to->x)),
                static_cast<FT_Pos>(std::lround(a * s.y + b * c->y + d * to->y))};
    o->lines.back().push_back(o->Map(v));
  }
  o->last = *to;
  return 0;
}
int OCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
  auto* o = static_cast<Oracle*>(u);
  P s = o->Map(o->last), p1 = o->Map(*c1), p2 = o->Map(*c2), e = o->Map(*to);
  for (int i = 1; i <= 32; ++i) {
    double t = i / 32.0, m = 1 - t;
    double w0 = m * m * m, w1 = 3 * m * m * t, w2 = 3 * m * t * t, w3 = t * t * t;
    o->lines.back().push_back(P{w0 * s.x + w1 * p1.x + w2 * p2.x + w3 * e.x, w0 * s.y + w1 * p1.y + w2 * p2.y + w3 * e.y});
  }
  o->last = *to;
  return 0;
}

// `pixels`: the em in pixels for a scalable face loaded at that size (TrueType), or 0 to read
// the outline in font units and scale one em to `em` units (Type 1).
Oracle FreeTypeOutline(const char* file, unsigned ch, int pixels, double em, P pen) {
  Oracle o;
  o.pen = pen;
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, file, 0, &face) != 0) {
    ADD_FAILURE() << "cannot open " << file;
    return o;
  }
  if (pixels > 0) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    FT_Load_Char(face, ch, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING);
    o.scale = 1.0 / 64;
  } else {
    FT_Load_Char(face, ch, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
    o.scale = em / face->units_per_EM;
  }
  FT_Outline_Funcs f{};
  f.move_to = &OMove;
  f.line_to = &OLine;
  f.conic_to = &OConic;
  f.cubic_to = &OCubic;
  FT_Outline_Decompose(&face->glyph->outline, &f, &o);
  for (auto& l : o.lines) {
    if (!l.empty()) l.push_back(l.front());
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return o;
}

double SegDist(const P& p, const P& a, const P& b) {
  double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
  double t = len == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len, 0.0, 1.0);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

double DistToLines(const P& p, const std::vector<std::vector<P>>& lines) {
  double best = 1e300;
  for (const auto& l : lines) {
    for (size_t i = 0; i + 1 < l.size(); ++i) best = std::min(best, SegDist(p, l[i], l[i + 1]));
  }
  return best;
}

// Both ways: every sample of ours lies on FreeType's outline, and every point of FreeType's
// lies on ours.
void ExpectSameOutline(const std::vector<std::vector<LongPt>>& ours, const Oracle& theirs, double tolerance) {
  ASSERT_EQ(ours.size(), theirs.lines.size());
  std::vector<std::vector<P>> ourLines;
  for (const auto& c : ours) ourLines.push_back(Sample({c}));
  double worst = 0, worstBack = 0;
  for (const P& p : Sample(ours)) worst = std::max(worst, DistToLines(p, theirs.lines));
  for (const auto& l : theirs.lines) {
    for (const P& p : l) worstBack = std::max(worstBack, DistToLines(p, ourLines));
  }
  EXPECT_LT(worst, tolerance);
  EXPECT_LT(worstBack, tolerance);
}

// ---- the fixture

class GlyphcrvTest : public dxtest::HostKit {
 protected:
  void StartHost(bool engine) {
    hostapp::SetOutlineFontEngine(engine);
    HostKit::StartHost();
    root_ = dxtest::FreshDir("files");
    tool_ = host_->FindTool(FourCC("bztx"));
    ASSERT_GE(tool_, 0);
  }
  void SetUp() override { StartHost(true); }
  void TearDown() override {
    if (host_ && tool_ >= 0) {
      // Whatever a conversion or an undo step held is given back when the tool quits.
      host_->QuitTool(tool_);
      EXPECT_EQ(host_->LeakReport(tool_), "");
    }
    HostKit::TearDown();
    hostapp::SetOutlineFontEngine(true);
  }

  // A text object holding `chars` in one style.
  int16_t MakeText(const std::string& chars, int16_t size = 40, uint8_t style = 0, int16_t font = 1,
                   const LongRect& frame = LongRect{U(100), U(50), U(200), U(500)}) {
    int16_t t = hostapp::CreateTextObject(*host_, frame);
    EXPECT_GT(t, 0);
    EXPECT_TRUE(hostapp::EditTextObject(*host_, t));
    EXPECT_TRUE(hostapp::TypeText(*host_, chars));
    EXPECT_TRUE(hostapp::SelectText(*host_, 0, static_cast<int32_t>(chars.size())));
    TextAttributeRecord a = hostapp::CurrentTextAttributes(*host_);
    a.font = font;
    a.size = size;
    a.style = style;
    EXPECT_TRUE(hostapp::StyleSelection(*host_, a, TAM_FONT | TAM_SIZE | TAM_STYLE));
    hostapp::EndTextEdit(*host_);
    return t;
  }

  TextToBezierRequest Request(int16_t object, int16_t mode) {
    TextToBezierRequest r{object, -1, mode};
    int32_t reply = 99;
    HostSendToolMessage(static_cast<int16_t>(tool_), &reply, TM_TEXT_TO_BEZIER, reinterpret_cast<intptr_t>(&r));
    EXPECT_EQ(reply, 0);
    return r;
  }

  bool InLayer(int16_t object) {
    auto objs = host_->LayerObjects();
    return std::find(objs.begin(), objs.end(), object) != objs.end();
  }

  std::string root_;
  int tool_ = -1;
};

// ---- requests of other tools

TEST_F(GlyphcrvTest, TextToBezierGivesAnUnlinkedGroupPerLetterAndLeavesTheTextAlone) {
  int16_t text = MakeText("ab cd");
  std::vector<uint8_t> before = host_->ObjectData(text);
  LongRect bounds = host_->Bounds(text);
  for (int16_t mode : {int16_t{1}, int16_t{2}}) {
    TextToBezierRequest r = Request(text, mode);
    ASSERT_GT(r.result, 1) << "mode " << mode;
    EXPECT_FALSE(InLayer(r.result));
    EXPECT_EQ(host_->ObjectData(text), before);
    LongRect now = host_->Bounds(text);
    EXPECT_EQ(std::memcmp(&bounds, &now, sizeof bounds), 0);
    EXPECT_TRUE(InLayer(text));
    // One member per letter, none for the space; a letter of two contours is a compound.
    ASSERT_EQ(host_->Header(r.result)->kind, OBJ_GROUP);
    std::vector<int16_t> letters = Members(r.result);
    ASSERT_EQ(letters.size(), 4u);
    const int contours[4] = {2, 2, 1, 2};  // a b c d in a sans face
    for (size_t i = 0; i < letters.size(); ++i) {
      ObjectHeader* h = host_->Header(letters[i]);
      if (contours[i] == 1) {
        EXPECT_EQ(h->kind, OBJ_CURVE) << i;
        continue;
      }
      EXPECT_EQ(h->kind, OBJ_GROUP) << i;
      EXPECT_NE(h->flags & OBJ_FLAG_COMPOUND, 0) << i;
      EXPECT_EQ(Members(letters[i]).size(), static_cast<size_t>(contours[i]) + 1) << i;  // + the compound path
    }
    // Filled outlines are areas of the text colour without a frame; hollow ones frames only.
    std::vector<std::vector<LongPt>> all;
    CollectCurves(*host_, r.result, &all);
    ObjectHeader* c = host_->Header(letters[2]);
    EXPECT_EQ(c->fillPattern != 0, mode == 2);
    EXPECT_EQ(c->penPattern != 0, mode == 1);
    EXPECT_EQ(c->backColor[0], mode == 2 ? 0 : 0xFFFF);
    // Left to right, inside the text's frame.
    EXPECT_LT(host_->Bounds(letters[0]).right, host_->Bounds(letters[1]).right);
    EXPECT_LT(host_->Bounds(letters[1]).right, host_->Bounds(letters[2]).left);
    LongRect g = host_->Bounds(r.result);
    EXPECT_GE(g.left, bounds.left);
    EXPECT_LE(g.right, bounds.right);
    EXPECT_GE(g.top, bounds.top);
    HostDisposeObject(r.result);
  }
}

TEST_F(GlyphcrvTest, TextToBezierOfOneLetterGivesTheLetterItself) {
  TextToBezierRequest o = Request(MakeText("O"), 2);
  ASSERT_GT(o.result, 1);
  ASSERT_EQ(host_->Header(o.result)->kind, OBJ_GROUP);
  EXPECT_NE(host_->Header(o.result)->flags & OBJ_FLAG_COMPOUND, 0);
  EXPECT_EQ(Members(o.result).size(), 3u);  // the compound path and the two contours
  TextToBezierRequest l = Request(MakeText("l"), 2);
  ASSERT_GT(l.result, 1);
  EXPECT_EQ(host_->Header(l.result)->kind, OBJ_CURVE);
}

TEST_F(GlyphcrvTest, TextToBezierLeavesFlowingTextAndAnswersNothingForOtherObjects) {
  int16_t text = MakeText("flow");
  ASSERT_EQ(HostEditTextObject(text), 0);
  HostHandle edit = DocGet<uint32_t>(host_->Document(), doc::kTextEdit);
  auto* rec = static_cast<TextEditRecord*>(HostLockHandle(edit));
  HostHandle ext = rec->extension;
  HostSetHandleSize(&ext, sizeof(TextExtension) + sizeof(TextWrapRecord));
  rec = static_cast<TextEditRecord*>(HostLockHandle(edit));
  rec->extension = ext;
  rec->flags |= TER_HAS_EXTENSION;
  auto* block = static_cast<uint8_t*>(HostLockHandle(ext));
  TextExtension head{};
  head.flags = TXE_LINK;
  head.signature = kTextUtilitiesSignature;
  TextWrapRecord link{100, 0, 9, 0, 0, 0, text};
  std::memcpy(block, &head, sizeof head);
  std::memcpy(block + sizeof head, &link, sizeof link);
  HostTextEditStep36();
  ASSERT_NE(HostIsFlowingText(text), 0);
  EXPECT_EQ(Request(text, 2).result, -1);

  int16_t rect = host_->CreateObject(OBJ_RECT, LongRect{U(0), U(0), U(10), U(10)});
  EXPECT_EQ(Request(rect, 2).result, 0);
}

TEST_F(GlyphcrvTest, AMirroredTextGivesMirroredOutlines) {
  int16_t text = MakeText("L");
  TextToBezierRequest plain = Request(text, 1);
  ASSERT_GT(plain.result, 1);
  std::vector<uint8_t> data = host_->ObjectData(text);
  int16_t mirror = 1;  // the choice + 1 handed to HostFlipObject: left to right
  std::memcpy(data.data() + offsetof(TextObjectData, modeWord), &mirror, 2);
  ASSERT_TRUE(host_->SetObjectData(text, data.data(), data.size()));
  TextToBezierRequest flipped = Request(text, 1);
  ASSERT_GT(flipped.result, 1);
  std::vector<std::vector<LongPt>> a, b;
  CollectCurves(*host_, plain.result, &a);
  CollectCurves(*host_, flipped.result, &b);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  LongRect box = host_->Bounds(plain.result);
  std::vector<std::pair<Fixed, Fixed>> want, got;
  for (const LongPt& p : a[0]) want.push_back({box.left + box.right - p.h, p.v});
  for (const LongPt& p : b[0]) got.push_back({p.h, p.v});
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(want[i].first, got[i].first, 2);
    EXPECT_EQ(want[i].second, got[i].second);
  }
}

TEST_F(GlyphcrvTest, ASelectedRangeOfTheEditedTextConvertsThoseLettersWhereTheyStand) {
  int16_t text = MakeText("abcdefgh");
  TextToBezierRequest whole = Request(text, 1);
  ASSERT_GT(whole.result, 1);
  std::vector<int16_t> all = Members(whole.result);
  ASSERT_EQ(all.size(), 8u);
  ASSERT_TRUE(hostapp::EditTextObject(*host_, text));
  ASSERT_TRUE(hostapp::SelectText(*host_, 3, 6));
  DocSet<int16_t>(host_->Document(), doc::kTextSelectionWord, 0);  // a range is selected
  std::string error;
  ASSERT_TRUE(host_->ChooseMenuCommand(kMenu, &error, 1)) << error;
  EXPECT_TRUE(InLayer(text));  // a range leaves its text
  std::vector<int16_t> sel = host_->Selection();
  ASSERT_EQ(sel.size(), 1u);
  std::vector<int16_t> part = Members(sel[0]);
  ASSERT_EQ(part.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    LongRect want = host_->Bounds(all[i + 3]), got = host_->Bounds(part[i]);
    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << i;
  }
}

// ---- the host's request: one styled string

struct Drawn {
  int16_t object;
  std::vector<std::vector<LongPt>> contours;
};

TEST_F(GlyphcrvTest, OutlinesMatchFreeTypeForTrueTypeAndType1) {
  ASSERT_TRUE(hostapp::OutlineFontEngineLoaded());
  struct Case {
    const char* face;
    const char* file;
    unsigned ch;
  };
  for (Case k : {Case{"Arial", kSans, 'O'}, Case{"Arial", kSans, 'g'}, Case{"Nimbus Sans", kType1, 'O'},
                 Case{"Nimbus Sans", kType1, 'g'}}) {
    hostapp::OutlineTextRequest q;
    q.text = std::string(1, static_cast<char>(k.ch));
    q.pen = LongPt{U(200), U(100)};
    q.face = k.face;
    q.size = 48;
    q.mode = 2;
    std::string error;
    int16_t made = hostapp::DrawTextAsOutlines(*host_, q, &error);
    ASSERT_GT(made, 0) << k.face << " " << error;
    EXPECT_FALSE(InLayer(made));
    std::vector<std::vector<LongPt>> ours;
    CollectCurves(*host_, made, &ours);
    bool trueType = std::string(k.face) == "Arial";
    Oracle theirs = FreeTypeOutline(k.file, k.ch, trueType ? 48 : 0, 48, P{100, 200});
    SCOPED_TRACE(std::string(k.face) + " " + static_cast<char>(k.ch));
    ExpectSameOutline(ours, theirs, 0.02);
    HostDisposeObject(made);
  }
}

TEST_F(GlyphcrvTest, Type1TextNeedsTheOutlineEngine) {
  TearDown();
  StartHost(false);
  ASSERT_FALSE(hostapp::OutlineFontEngineLoaded());
  hostapp::OutlineTextRequest q;
  q.text = "Ab";
  q.pen = LongPt{U(100), U(100)};
  q.face = "Nimbus Sans";
  std::string error;
  EXPECT_EQ(hostapp::DrawTextAsOutlines(*host_, q, &error), 0);
  q.face = "Arial";  // TrueType converts as before
  int16_t made = hostapp::DrawTextAsOutlines(*host_, q, &error);
  EXPECT_GT(made, 0);
  if (made > 0) HostDisposeObject(made);
}

TEST_F(GlyphcrvTest, UnderlineIsOneStrokeFromTheStartPenToTheEndPen) {
  hostapp::OutlineTextRequest q;
  q.text = "ab";
  q.pen = LongPt{U(100), U(60)};
  q.size = 40;
  q.style = TEXT_STYLE_UNDERLINE;
  std::string error;
  int16_t made = hostapp::DrawTextAsOutlines(*host_, q, &error);
  ASSERT_GT(made, 0);
  std::vector<int16_t> m = Members(made);
  ASSERT_EQ(m.size(), 3u);  // a, b, the line
  ObjectHeader* line = host_->Header(m.back());
  ASSERT_EQ(line->kind, OBJ_CURVE);
  std::vector<uint8_t> d = host_->ObjectData(m.back());
  LongPt pts[4];
  std::memcpy(pts, d.data() + 8, sizeof pts);
  TextAttributeRecord a{};
  a.font = 1;
  a.size = 40;
  StyleParms run{};
  run.font = 1;
  run.size = 40;
  run.attributes = &a;
  Fixed width = HostGetTextRunData(reinterpret_cast<const uint8_t*>("ab"), 2, &run);
  EXPECT_EQ(pts[0].h, U(60));
  EXPECT_NEAR(pts[3].h, U(60) + width, 2);
  EXPECT_EQ(pts[0].v, pts[3].v);
  EXPECT_GT(pts[0].v, U(100));  // below the baseline
  EXPECT_LT(pts[0].v, U(110));
  EXPECT_EQ(line->fillPattern, 0);
  EXPECT_GT(line->penWidth, 0);
  HostDisposeObject(made);
}

// ---- the menu command, undo and forget

TEST_F(GlyphcrvTest, ConvertWithUndoRedoAndForget) {
  int16_t text = MakeText("Hi");
  std::vector<uint8_t> data = host_->ObjectData(text);
  host_->Select({text});
  std::string error;
  ASSERT_TRUE(host_->ChooseMenuCommand(kMenu, &error, 2)) << error;
  EXPECT_FALSE(InLayer(text));
  ASSERT_TRUE(host_->Exists(text));
  std::vector<int16_t> sel = host_->Selection();
  ASSERT_EQ(sel.size(), 1u);
  int16_t group = sel[0];
  ASSERT_TRUE(InLayer(group));
  std::vector<std::vector<LongPt>> made;
  CollectCurves(*host_, group, &made);

  host_->SendMessage(tool_, TM_UNDO);
  EXPECT_TRUE(InLayer(text));
  EXPECT_FALSE(InLayer(group));
  EXPECT_EQ(host_->ObjectData(text), data);
  EXPECT_EQ(host_->Selection(), std::vector<int16_t>{text});

  host_->SendMessage(tool_, TM_UNDO);  // redo: the same outlines, not made again
  EXPECT_FALSE(InLayer(text));
  EXPECT_TRUE(InLayer(group));
  EXPECT_EQ(host_->Selection(), std::vector<int16_t>{group});
  std::vector<std::vector<LongPt>> again;
  CollectCurves(*host_, group, &again);
  ASSERT_EQ(again.size(), made.size());
  for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(std::memcmp(again[i].data(), made[i].data(), made[i].size() * sizeof(LongPt)), 0);

  host_->SendMessage(tool_, TM_FORGET_UNDO);
  EXPECT_FALSE(host_->Exists(text));
  EXPECT_TRUE(host_->Exists(group));
}

TEST_F(GlyphcrvTest, AConvertedGroupIsRemovedOnceAndForgottenWithoutADoubleDispose) {
  int16_t a = MakeText("A");
  int16_t b = MakeText("B", 40, 0, 1, LongRect{U(300), U(50), U(400), U(500)});
  int16_t group = host_->CreateObject(OBJ_GROUP, LongRect{});
  HostAddToGroup(group, a);
  HostAddToGroup(group, b);
  host_->Select({group});
  // The selection holds a plain group, which the menu does not offer; the command still runs
  // when it is sent.
  host_->SendMessage(tool_, TM_MENU_COMMAND, static_cast<intptr_t>(2) << 16);
  EXPECT_FALSE(InLayer(group));
  EXPECT_EQ(host_->Selection().size(), 2u);
  auto* removed = static_cast<const int16_t*>(HostLockHandle(DocGet<uint32_t>(host_->Document(), doc::kUndoRemovedList)));
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed[0], 1);
  EXPECT_EQ(removed[1], group);
  host_->SendMessage(tool_, TM_FORGET_UNDO);
  EXPECT_FALSE(host_->Exists(group));
  EXPECT_FALSE(host_->Exists(a));
  EXPECT_FALSE(host_->Exists(b));
}

TEST_F(GlyphcrvTest, AFailedConversionLeavesTheTextAndRefusesTheFontOnce) {
  // A font the host cannot name has no outlines here (no TrueType face, no outline engine).
  int16_t a = MakeText("x", 40, 0, 7);
  int16_t b = MakeText("y", 40, 0, 7, LongRect{U(300), U(50), U(400), U(500)});
  ASSERT_EQ(hostapp::TextRuns(*host_, a).at(0).attributes.font, 7);
  host_->Select({a, b});
  PortRecord* port = nullptr;
  HostGetSetValue(HV_PORT, &port, kValueGet);
  dxwin::RecordGdiCalls(true);
  dxwin::ClearGdiCalls();
  host_->SendMessage(tool_, TM_MENU_COMMAND, static_cast<intptr_t>(1) << 16);
  EXPECT_TRUE(InLayer(a));
  EXPECT_TRUE(InLayer(b));
  EXPECT_EQ(host_->LayerObjects().size(), 2u);
  // The font was asked about for the first text only: its LOGFONT is read by selecting the
  // stock font, which hands the current font back, and selecting that again.
  int asked = 0;
  auto stock = static_cast<int64_t>(GetStockObject(SYSTEM_FONT));
  std::vector<dxwin::GdiCall> calls = dxwin::GdiCallsOf(port->dc);
  for (size_t i = 0; i + 1 < calls.size(); ++i) {
    const auto &c = calls[i], &next = calls[i + 1];
    if (c.name == "SelectObject" && next.name == "SelectObject" && c.args.at(0) == stock && next.args.at(0) != stock) ++asked;
  }
  EXPECT_EQ(asked, 1);
  ASSERT_FALSE(dxwin::Shown().messageBoxes.empty());
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().text, "No b\xE9zier text was created. The text must be TrueType or Type-1.");
}

TEST_F(GlyphcrvTest, MenuIsOfferedForTextOnly) {
  int16_t text = MakeText("T");
  int16_t rect = host_->CreateObject(OBJ_RECT, LongRect{U(0), U(0), U(10), U(10)});
  hostapp::MenuItemInfo row;
  for (const auto& m : host_->MenuItems()) {
    if (m.text == kMenu) row = m;
  }
  ASSERT_EQ(row.text, kMenu);
  auto greyed = [&] { EnableMenuItem(static_cast<HMENU>(row.menu), row.position - 1u, MF_BYPOSITION | MF_GRAYED); };
  std::string error;
  // With a rectangle in the selection the item stays as the host set it; without, it is offered.
  host_->Select({text, rect});
  greyed();
  EXPECT_FALSE(host_->ChooseMenuCommand(kMenu, &error, 0));
  host_->Select({text});
  greyed();
  EXPECT_TRUE(host_->ChooseMenuCommand(kMenu, &error, 0)) << error;
}

TEST_F(GlyphcrvTest, TextAndItsOutlinesDrawAlike) {
  // The same text twice; the right one becomes its outlines.
  int16_t text = MakeText("Ag", 60, 0, 1, LongRect{U(20), U(20), U(120), U(200)});
  int16_t twin = MakeText("Ag", 60, 0, 1, LongRect{U(20), U(200), U(120), U(380)});
  TextToBezierRequest r = Request(twin, 1);
  ASSERT_GT(r.result, 1);
  HostLinkObjectAt(r.result, 32000);
  HostDisposeObject(twin);
  std::string png = root_ + "/side_by_side.png", error;
  ASSERT_TRUE(hostapp::RenderToPng(*host_, png, 400, 140, &error)) << error;
  // The outlines stand where the twin's glyphs stood: the same offset from its frame as the
  // text's ink from its own, to a unit.
  LongRect b = host_->Bounds(r.result);
  std::vector<std::vector<LongPt>> ours;
  CollectCurves(*host_, r.result, &ours);
  Oracle a = FreeTypeOutline(kSans, 'A', 60, 60, P{0, 0});
  double minX = 1e9;
  for (const auto& l : a.lines) {
    for (const P& p : l) minX = std::min(minX, p.x);
  }
  EXPECT_NEAR(b.left / 65536.0, 200 + minX, 1.0);
  EXPECT_GT(b.top, host_->Bounds(text).top);
  EXPECT_LT(b.bottom, host_->Bounds(text).bottom + U(1));
}

}  // namespace
