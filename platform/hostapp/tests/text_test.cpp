// The host's text model: stored text records, editing, attributes, layout and drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "dxwin/gdi_record.h"
#include "dxwin/kernel_hooks.h"
#include "hostapp/testing/kit.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/drawing.h"
#include "hostapp/failures.h"
#include "hostapp/text.h"
#include "bind.h"
#include "text_model.h"

namespace hostapp::testing {
namespace {

constexpr Fixed U(int v) { return ToFixed(v); }

class TextTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHostWithoutTools(); }

  // A text frame of the given width at (x, y), opened and holding `chars`.
  ObjectNumber MakeText(const std::string& chars, int width = 300, int x = 20, int y = 20) {
    ObjectNumber t = CreateTextObject(*host_, LongRect{U(y), U(x), U(y + 10), U(x + width)});
    EXPECT_GT(t, 0);
    EXPECT_TRUE(EditTextObject(*host_, t));
    EXPECT_TRUE(TypeText(*host_, chars));
    return t;
  }

  TextAttributeRecord Attr(const std::string& face, int16_t size, uint8_t style = 0) {
    TextAttributeRecord a = CurrentTextAttributes(*host_);
    a.font = TextFontNumber(face);
    a.size = size;
    a.style = style;
    return a;
  }

  HostHandle EditHandle() {
    HostHandle h;
    std::memcpy(&h, host_->Document() + ::doc::kTextEdit, sizeof h);
    return h;
  }
};

TEST_F(TextTest, StyledTextStoresAndReadsBackIdentically) {
  ObjectNumber t = MakeText("Hello world");
  ASSERT_TRUE(SelectText(*host_, 0, 5));
  ASSERT_TRUE(StyleSelection(*host_, Attr("Times New Roman", 18, TEXT_STYLE_BOLD), TAM_FONT | TAM_SIZE | TAM_STYLE));
  ASSERT_TRUE(SelectText(*host_, 6, 11));
  ASSERT_TRUE(StyleSelection(*host_, Attr("Courier New", 9), TAM_FONT | TAM_SIZE));
  EndTextEdit(*host_);
  EXPECT_EQ(EditedTextObject(*host_), -1);

  std::vector<TextRunInfo> runs = TextRuns(*host_, t);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].count, 5);
  EXPECT_EQ(runs[0].attributes.font, TextFontNumber("Times New Roman"));
  EXPECT_EQ(runs[0].attributes.size, 18);
  EXPECT_EQ(runs[0].attributes.style, TEXT_STYLE_BOLD);
  EXPECT_EQ(runs[1].count, 1);  // the space keeps the attributes it was typed in
  EXPECT_EQ(runs[1].attributes.size, 12);
  EXPECT_EQ(runs[2].attributes.font, TextFontNumber("Courier New"));
  EXPECT_EQ(runs[2].attributes.size, 9);

  // The bytes are TextObjectData: header, characters and pad, three blocks, extension record.
  std::vector<uint8_t> stored = host_->ObjectData(t);
  ASSERT_GE(stored.size(), kTextCharsOffset + 12);
  TextObjectData head;
  std::memcpy(&head, stored.data(), sizeof head);
  EXPECT_EQ(+(head.textLength), 11);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.data() + 38), 11), "Hello world");
  EXPECT_EQ(+(head.block1Length), 20 + 6 * 4);   // three runs and the end mark
  EXPECT_EQ(+(head.block2Length), 50 * 3);
  uint32_t ext = TextExtensionOffset(head);
  uint32_t tag;
  std::memcpy(&tag, stored.data() + ext + 2, 4);
  EXPECT_EQ(tag, kTextExtensionTag);

  // Read back, written again: the same bytes; opened and closed unchanged: the same bytes.
  text::Content c;
  std::string why;
  ASSERT_TRUE(text::ParseObjectData(stored.data(), stored.size(), &c, &why)) << why;
  EXPECT_EQ(text::SerializeObjectData(c, text::LayOut(c, U(300))), stored);
  ASSERT_TRUE(EditTextObject(*host_, t));
  EndTextEdit(*host_);
  EXPECT_EQ(host_->ObjectData(t), stored);
}

TEST_F(TextTest, ExtensionRecordFollowsThePadByte) {
  struct Case {
    const char* chars;
    uint32_t pad;
  };
  for (Case k : {Case{"abc", 1}, Case{"abcd", 0}}) {
    ObjectNumber t = MakeText(k.chars);
    EndTextEdit(*host_);
    std::vector<uint8_t> d = host_->ObjectData(t);
    TextObjectData head;
    std::memcpy(&head, d.data(), sizeof head);
    uint32_t n = static_cast<uint32_t>(std::strlen(k.chars));
    uint32_t expected = 38 + n + k.pad + static_cast<uint32_t>(head.block1Length + head.block2Length + head.block3Length);
    EXPECT_EQ(TextExtensionOffset(head), expected) << k.chars;
    uint32_t tag;
    std::memcpy(&tag, d.data() + expected + 2, 4);
    EXPECT_EQ(tag, kTextExtensionTag) << k.chars;
    // The block of runs starts right after the pad byte.
    int16_t runs;
    std::memcpy(&runs, d.data() + 38 + n + k.pad, 2);
    EXPECT_EQ(runs, 1) << k.chars;
  }
}

TEST_F(TextTest, ForeignExtensionTagMeansNoExtension) {
  ObjectNumber t = MakeText("frame");
  EndTextEdit(*host_);
  std::vector<uint8_t> d = host_->ObjectData(t);
  TextObjectData head;
  std::memcpy(&head, d.data(), sizeof head);
  uint32_t ext = TextExtensionOffset(head);
  // Flags that announce a TexU block, and a block after the record: with the tag "QuR2" it is
  // the text's; with another tag none of it is.
  uint32_t flags = TOX_HAS_TEXT_EXTENSION;
  std::memcpy(d.data() + ext + 6, &flags, 4);
  std::vector<uint8_t> block(kTextExtensionPlainSize, 0);
  uint16_t bflags = TXE_LINK;
  std::memcpy(block.data(), &bflags, 2);
  d.insert(d.end(), block.begin(), block.end());
  for (bool foreign : {false, true}) {
    std::vector<uint8_t> bytes = d;
    if (foreign) std::memcpy(bytes.data() + ext + 2, "XXXX", 4);
    ASSERT_TRUE(host_->SetObjectData(t, bytes.data(), bytes.size()));
    TextLayoutInfo info;
    ASSERT_EQ(HostGetTextLayout(t, &info), 0);
    EXPECT_EQ(info.extension != nullptr, !foreign);
    EXPECT_EQ((info.flags & TER_HAS_EXTENSION) != 0, !foreign);
    ASSERT_EQ(HostEditTextObject(t), 0);
    auto* rec = static_cast<TextEditRecord*>(HostLockHandle(EditHandle()));
    EXPECT_EQ((rec->flags & TER_HAS_EXTENSION) != 0, !foreign);
    HostTextEditStep36();
  }
}

TEST_F(TextTest, DamagedTextDataIsRefused) {
  ObjectNumber t = MakeText("abcdef");
  EndTextEdit(*host_);
  std::vector<uint8_t> good = host_->ObjectData(t);
  auto put32 = [](std::vector<uint8_t>& d, size_t off, int32_t v) { std::memcpy(d.data() + off, &v, 4); };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"shorter than the header", [](std::vector<uint8_t>& d) { d.resize(20); }},
      {"text longer than the data", [&](std::vector<uint8_t>& d) { put32(d, 18, 100000); }},
      {"negative text length", [&](std::vector<uint8_t>& d) { put32(d, 18, -4); }},
      {"run block past the end", [&](std::vector<uint8_t>& d) { put32(d, 26, 1 << 30); }},
      {"more runs than the block holds", [](std::vector<uint8_t>& d) { d[38 + 6] = 0x7F; }},
      {"run naming a missing style", [](std::vector<uint8_t>& d) { d[38 + 6 + 20 + 4] = 9; }},
      {"truncated after the characters", [](std::vector<uint8_t>& d) { d.resize(38 + 6 + 10); }},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> bad = good;
    k.damage(bad);
    text::Content c;
    std::string why;
    EXPECT_FALSE(text::ParseObjectData(bad.data(), bad.size(), &c, &why)) << k.what;
    EXPECT_FALSE(why.empty()) << k.what;
    ASSERT_TRUE(host_->SetObjectData(t, bad.data(), bad.size()));
    EXPECT_EQ(HostEditTextObject(t), -1) << k.what;
    EXPECT_EQ(HostGetValueShort(HV_EDIT_TEXT_OBJECT), -1) << k.what;
    TextLayoutInfo info;
    EXPECT_NE(HostGetTextLayout(t, &info), 0) << k.what;
  }
}

TEST_F(TextTest, EditRecordSitsAtTheDocumentOffset) {
  ObjectNumber t = MakeText("one two");
  HostHandle h = EditHandle();
  ASSERT_NE(h, 0u);
  auto* rec = static_cast<TextEditRecord*>(HostLockHandle(h));
  EXPECT_EQ(+(rec->textLength), 7);
  EXPECT_EQ(+(rec->selStart), 7);
  EXPECT_EQ(+(rec->selEnd), 7);
  EXPECT_EQ(rec->object, t);
  EXPECT_EQ(std::string(static_cast<const char*>(HostLockHandle(rec->text)), 7), "one two");
  EXPECT_EQ(HostGetHandleSize(rec->styleTable), 50);
  EXPECT_EQ(rec->lineCount, 1);
  auto* starts = reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(rec) + kTextEditLineStartsOffset);
  EXPECT_EQ(starts[0], 0);
  EXPECT_EQ(starts[1], 7);
  EXPECT_EQ(HostGetValueShort(HV_EDIT_TEXT_OBJECT), t);
  // The services work on the record: select, delete, insert.
  HostTextEditSetSelection(0, 4, h);
  HostDeleteTextSelection(reinterpret_cast<HostHandle*>(host_->Document() + ::doc::kTextEdit));
  HostInsertText("six ", 4, reinterpret_cast<HostHandle*>(host_->Document() + ::doc::kTextEdit));
  HostTextEditStep36();
  EXPECT_EQ(TextOf(*host_, t), "six two");
  // A text open when its document closes is not open in the next one.
  ASSERT_TRUE(EditTextObject(*host_, t));
  host_->CloseDocument();
  ASSERT_TRUE(host_->NewDocument());
  EXPECT_EQ(HostGetValueShort(HV_EDIT_TEXT_OBJECT), -1);
  EXPECT_FALSE(TypeText(*host_, "x"));
}

// The edit record goes with its document: documents that each had a text open leave no
// blocks behind once closed.
TEST_F(TextTest, ClosedDocumentsLeaveNoEditRecordBehind) {
  MakeText("warm up");  // the first edit makes the host's lasting tables
  host_->CloseDocument();
  const size_t blocks = dxwin::LiveGlobalCount();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(host_->NewDocument());
    MakeText("one two");
    host_->CloseDocument();
    EXPECT_EQ(dxwin::LiveGlobalCount(), blocks) << "after document " << i;
  }
  ASSERT_TRUE(host_->NewDocument());
}

TEST_F(TextTest, AttributesApplyUnderTheMask) {
  ObjectNumber t = MakeText("alpha beta");
  SelectText(*host_, 0, 5);
  StyleSelection(*host_, Attr("Courier New", 10, TEXT_STYLE_ITALIC), TAM_FONT | TAM_SIZE | TAM_STYLE);
  EndTextEdit(*host_);
  host_->Select({t});
  // Mixed over the selection: font, size and the italic bit.
  EXPECT_EQ(static_cast<uint32_t>(HostGetValueLong(HV_186)) & (TAM_FONT | TAM_SIZE | TAM_STYLE), 0u);
  EXPECT_EQ(HostGetValueShort(HV_240), TEXT_STYLE_ITALIC);
  // Size only: the fonts stay as they are in each run.
  TextAttributeRecord& host = CurrentTextAttributes(*host_);
  host.size = 30;
  host.font = TextFontNumber("Arial");
  HostSetValueLong(HV_183, TAM_SIZE);
  HostTextAttributesChanged(TAC_ATTRIBUTES);
  std::vector<TextRunInfo> runs = TextRuns(*host_, t);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].attributes.size, 30);
  EXPECT_EQ(runs[1].attributes.size, 30);
  EXPECT_EQ(runs[0].attributes.font, TextFontNumber("Courier New"));
  EXPECT_EQ(static_cast<uint32_t>(HostGetValueLong(HV_186)) & TAM_SIZE, TAM_SIZE);
  // Style bits kept over mixed text (HV_224) stay per run; the others are set.
  host.style = TEXT_STYLE_BOLD;
  HostSetValueShort(HV_224, TEXT_STYLE_ITALIC);
  HostSetValueLong(HV_183, TAM_STYLE | TAM_KEEP_STYLE);
  HostTextAttributesChanged(TAC_ATTRIBUTES);
  runs = TextRuns(*host_, t);
  EXPECT_EQ(runs[0].attributes.style, TEXT_STYLE_BOLD | TEXT_STYLE_ITALIC);
  EXPECT_EQ(runs[1].attributes.style, TEXT_STYLE_BOLD);
}

// A style that could not be stored is answered as a failure, and the text keeps what it had;
// one that is answered as applied is in the text. Both ways in: the open text's selection and,
// with no text open, every selected text.
TEST_F(TextTest, AStyleThatCannotBeStoredFailsAndLeavesTheText) {
  const TextAttributeRecord courier = Attr("Courier New", 10);
  for (const bool open : {true, false}) {
    for (FailureKind kind : {FailureKind::kAllocation, FailureKind::kListResize, FailureKind::kGlobal}) {
      int k = 1;
      for (; k < 400; ++k) {
        SCOPED_TRACE(std::string(open ? "open " : "selected ") + FailureKindName(kind) + ":" + std::to_string(k));
        ObjectNumber t = MakeText("alpha beta");
        ASSERT_TRUE(SelectText(*host_, 0, 5));
        if (!open) {
          EndTextEdit(*host_);
          host_->Select({t});
        }
        const std::vector<uint8_t> before = host_->ObjectData(t);
        ArmFailure(*host_, kind, k);
        const bool styled = open ? StyleSelection(*host_, courier, TAM_FONT | TAM_SIZE)
                                 : text::ApplyAttributes(CurrentState(), reinterpret_cast<const uint8_t*>(&courier),
                                                         TAM_FONT | TAM_SIZE, 0, nullptr);
        const bool reached = !FailurePending(*host_, kind);
        DisarmFailures(*host_);
        if (open) EndTextEdit(*host_);
        if (styled) {
          EXPECT_EQ(TextRuns(*host_, t).front().attributes.font, TextFontNumber("Courier New"));
        } else {
          EXPECT_TRUE(reached);
          EXPECT_EQ(host_->ObjectData(t), before);
        }
        host_->Select({});
        if (!reached) break;
      }
      EXPECT_LT(k, 400);
    }
  }
}

TEST_F(TextTest, LinesWrapInTheFrameAndTheFrameFollowsTheText) {
  ObjectNumber t = MakeText("the quick brown fox jumps over the lazy dog", 80);
  EndTextEdit(*host_);
  int lines = TextLineCount(*host_, t);
  EXPECT_GE(lines, 3);
  text::Content c;
  text::Layout layout;
  ASSERT_TRUE(text::LayOutObject(CurrentState(), t, &c, &layout));
  for (const text::LaidLine& l : layout.lines) EXPECT_LE(l.width, U(80));
  LongRect b = host_->Bounds(t);
  EXPECT_EQ(b.bottom - b.top, layout.height);
  EXPECT_EQ(b.right - b.left, U(80));
  // A line break makes a line; one at the end makes an empty last line.
  ObjectNumber u = MakeText("a\rb\r", 300);
  EndTextEdit(*host_);
  EXPECT_EQ(TextLineCount(*host_, u), 3);
  // The same text lays out the same way every time.
  text::Layout again = text::LayOut(c, U(80));
  ASSERT_EQ(again.runs.size(), layout.runs.size());
  for (size_t i = 0; i < again.runs.size(); ++i) EXPECT_EQ(again.runs[i].x, layout.runs[i].x);
}

// Slot 54 of a capture table sees every run with its style, after slot 56 once.
std::vector<std::string>* g_runs = nullptr;
int16_t RecordRun(int16_t count, const uint8_t* chars, StyleParms* style, WizPtrParms* state) {
  g_runs->push_back(std::string(reinterpret_cast<const char*>(chars), static_cast<size_t>(count)) + "/" +
                    std::to_string(style->font) + "/" + std::to_string(style->size) + "/" +
                    std::to_string(style->attributes->size) + "/" + std::to_string(style->position));
  return 0;
}
void RecordBegin() { g_runs->push_back("begin"); }

TEST_F(TextTest, DrawingHandsEachRunToTheRunProcedure) {
  ObjectNumber t = MakeText("Big small");
  SelectText(*host_, 0, 3);
  StyleSelection(*host_, Attr("Times New Roman", 36), TAM_FONT | TAM_SIZE);
  EndTextEdit(*host_);
  std::vector<std::string> runs;
  g_runs = &runs;
  HostProc* table = HostGetDrawProcs();
  SetDrawProc<DP_TEXT_RUN>(table, &RecordRun);
  SetDrawProc<DP_TEXT_BEGIN>(table, &RecordBegin);
  HostRenderObject(t);
  HostRestoreDrawProcs();
  g_runs = nullptr;
  std::string times = std::to_string(TextFontNumber("Times New Roman"));
  std::string arial = std::to_string(TextFontNumber("Arial"));
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], "begin");
  EXPECT_EQ(runs[1], "Big/" + times + "/36/36/0");
  EXPECT_EQ(runs[2], " small/" + arial + "/12/12/3");
}

TEST_F(TextTest, RenderedTextShowsBothFonts) {
  ObjectNumber t = MakeText("Large serif\rsmall sans", 400, 20, 20);
  SelectText(*host_, 0, 11);
  StyleSelection(*host_, Attr("Times New Roman", 40, TEXT_STYLE_BOLD), TAM_FONT | TAM_SIZE | TAM_STYLE);
  SelectText(*host_, 12, 22);
  StyleSelection(*host_, Attr("Arial", 14), TAM_FONT | TAM_SIZE);
  EndTextEdit(*host_);
  std::string dir = dxtest::FreshDir("render");
  std::string path = dir + "/text.png";
  std::string error;
  ASSERT_TRUE(RenderToPng(*host_, path, 480, 160, &error)) << error;
  dxwin::Picture pic;
  ASSERT_TRUE(dxwin::ReadPng(path, &pic, &error)) << error;
  // Ink in the band of each line, none far right of the text.
  LongRect b = host_->Bounds(t);
  text::Content c;
  text::Layout layout;
  ASSERT_TRUE(text::LayOutObject(CurrentState(), t, &c, &layout));
  ASSERT_EQ(layout.lines.size(), 2u);
  auto inkIn = [&](int y0, int y1, int x0, int x1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(pic.height, y1); ++y) {
      for (int x = std::max(0, x0); x < std::min(pic.width, x1); ++x) n += pic.At(x, y) != RGB(255, 255, 255);
    }
    return n;
  };
  int top = b.top >> 16, left = b.left >> 16;
  int line1 = (layout.lines[0].height >> 16);
  EXPECT_GT(inkIn(top, top + line1, left, left + 250), 300);
  EXPECT_GT(inkIn(top + line1, top + line1 + (layout.lines[1].height >> 16) + 1, left, left + 120), 40);
  EXPECT_EQ(inkIn(top, top + 120, left + 330, 480), 0);
  // Kept for a person to look at.
  std::filesystem::create_directories(std::string(DX_BINARY_DIR) + "/text-model");
  std::filesystem::copy_file(path, std::string(DX_BINARY_DIR) + "/text-model/two-fonts.png",
                             std::filesystem::copy_options::overwrite_existing);
}

TEST_F(TextTest, ScriptMakesTypesAndStylesText) {
  std::string out, error;
  ASSERT_TRUE(host_->RunScript("text new 10 10 300 20\n"
                               "text type \"Hello\\nworld\"\n"
                               "text select 0 5\n"
                               "text style font \"Times New Roman\" size 24 bold\n"
                               "text end\n",
                               &out, &error))
      << error;
  ObjectNumber t = static_cast<ObjectNumber>(std::stoi(out.substr(out.find('#') + 1)));
  EXPECT_EQ(TextOf(*host_, t), "Hello\rworld");
  std::vector<TextRunInfo> runs = TextRuns(*host_, t);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].attributes.size, 24);
  EXPECT_EQ(runs[0].attributes.style, TEXT_STYLE_BOLD);
  EXPECT_FALSE(host_->RunScript("text style size 12\n", &out, &error));  // nothing is open
  EXPECT_NE(error.find("no text is open"), std::string::npos);
}


// ---- stored data from outside: what the reader refuses

// The stored data of `t` with a TexU block after its extension record (flags 0x2 set).
std::vector<uint8_t> WithTextExtension(std::vector<uint8_t> data, const std::vector<uint8_t>& block) {
  TextObjectData head;
  std::memcpy(&head, data.data(), sizeof head);
  size_t n = static_cast<size_t>(head.textLength);
  size_t ext = kTextCharsOffset + n + (n & 1) + static_cast<size_t>(head.block1Length) +
               static_cast<size_t>(head.block2Length) + static_cast<size_t>(head.block3Length);
  uint32_t flags;
  std::memcpy(&flags, data.data() + ext + 6, 4);
  flags |= TOX_HAS_TEXT_EXTENSION;
  std::memcpy(data.data() + ext + 6, &flags, 4);
  data.insert(data.end(), block.begin(), block.end());
  return data;
}

std::vector<uint8_t> TexU(uint16_t flags, int16_t bands, size_t size) {
  std::vector<uint8_t> b(size, 0);
  TextExtension head{};
  head.flags = flags;
  head.signature = kTextUtilitiesSignature;
  head.bandRows = 5;
  head.bandCount = bands;
  std::memcpy(b.data(), &head, sizeof head);
  return b;
}

TEST_F(TextTest, StoredTextOverTheLimitsOrWithBlocksThatDoNotFitIsRefused) {
  ObjectNumber t = MakeText("Hello");
  EndTextEdit(*host_);
  const std::vector<uint8_t> good = host_->ObjectData(t);
  std::vector<uint8_t> huge = good;
  huge.resize(70000, 0);
  std::vector<uint8_t> longText(kTextCharsOffset + 32002, 'a');
  std::memset(longText.data(), 0, kTextCharsOffset);
  int32_t n = 32001;
  std::memcpy(longText.data() + 18, &n, 4);
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool reads;
  };
  const Case cases[] = {
      {"as stored", good, true},
      {"a margin table of one band and a link", WithTextExtension(good, TexU(TXE_MARGIN_TABLE | TXE_LINK, 1, 64)), true},
      {"a plain link block", WithTextExtension(good, TexU(TXE_LINK, 0, kTextExtensionPlainSize)), true},
      {"over 64 KB", huge, false},
      {"more characters than a text holds", longText, false},
      {"margin bands the block does not hold", WithTextExtension(good, TexU(TXE_MARGIN_TABLE | TXE_LINK, 1000, 46)), false},
      {"a negative band count", WithTextExtension(good, TexU(TXE_MARGIN_TABLE, -3, 46)), false},
      {"a link record that does not fit", WithTextExtension(good, TexU(TXE_LINK, 0, 24)), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(host_->SetObjectData(t, k.data.data(), k.data.size()));
    TextLayoutInfo info;
    EXPECT_EQ(HostGetTextLayout(t, &info) == 0, k.reads);
    EXPECT_EQ(HostEditTextObject(t) == 0, k.reads);
    if (k.reads) {
      EXPECT_EQ(TextOf(*host_, t), "Hello");
      HostTextEditStep36();
    }
  }
}

// A tool's block that announces more margin bands than it holds gives no place for a link
// record: the host never answers a pointer past the block.
TEST_F(TextTest, TheLinkRecordOfABlockIsNeverPastIt) {
  HostHandle h = HostAllocHandle(46, 2);
  auto* block = static_cast<uint8_t*>(HostLockHandle(h));
  std::vector<uint8_t> head = TexU(TXE_MARGIN_TABLE | TXE_LINK, 0, 46);
  std::memcpy(block, head.data(), head.size());
  EXPECT_EQ(reinterpret_cast<uint8_t*>(HostGetTextWrapRecord(block)), block + 20);
  head = TexU(TXE_MARGIN_TABLE | TXE_LINK, 3, 46);
  std::memcpy(block, head.data(), head.size());
  EXPECT_EQ(HostGetTextWrapRecord(block), nullptr);
  HostFreeHandle(h);
}

// ---- sizes and frames

TEST_F(TextTest, LinesAndAdvancesGrowWithTheSizeAtEverySize) {
  auto measure = [&](int16_t size, Fixed* height, Fixed* width) {
    ObjectNumber t = MakeText("HHHH", 30000, 10, 10);
    SelectText(*host_, 0, 4);
    StyleSelection(*host_, Attr("Arial", size), TAM_FONT | TAM_SIZE);
    EndTextEdit(*host_);
    text::Content c;
    text::Layout layout;
    ASSERT_TRUE(text::LayOutObject(CurrentState(), t, &c, &layout));
    *height = layout.lines[0].height;
    *width = layout.lines[0].width;
  };
  Fixed h12, w12;
  measure(12, &h12, &w12);
  for (int16_t size : {128, 129, 400, 2000, 4000}) {
    SCOPED_TRACE(size);
    Fixed h, w;
    measure(size, &h, &w);
    EXPECT_NEAR(static_cast<double>(h) / h12, size / 12.0, size / 12.0 * 0.01);
    EXPECT_NEAR(static_cast<double>(w) / w12, size / 12.0, size / 12.0 * 0.002);
  }
}

TEST_F(TextTest, AFrameWithoutAWidthTakesTheWidthOfItsText) {
  ObjectNumber t = CreateTextObject(*host_, LongRect{U(20), U(40), U(30), U(40)});
  ASSERT_TRUE(EditTextObject(*host_, t));
  ASSERT_TRUE(TypeText(*host_, "A longer line\rshort"));
  HostSetTextJustification(TEXT_JUSTIFY_CENTER, 0);
  EndTextEdit(*host_);
  text::Content c;
  text::Layout layout;
  ASSERT_TRUE(text::LayOutObject(CurrentState(), t, &c, &layout));
  ASSERT_EQ(layout.lines.size(), 2u);  // nothing wraps
  LongRect b = host_->Bounds(t);
  EXPECT_EQ(b.right - b.left, layout.lines[0].width);
  // The short line is centred in the text's own width.
  ASSERT_GE(layout.runs.size(), 2u);
  const text::LaidRun& second = layout.runs.back();
  EXPECT_NEAR(second.x + second.width / 2.0, layout.lines[0].width / 2.0, 1.0 * 65536);
}


// Scaled text draws at its scale, at the layout's width, in a zoomed and scrolled view: the ink
// of "HHHH" spans the laid-out line and stands as tall as the scaled capitals.
TEST_F(TextTest, ScaledTextDrawsWhereItIsLaidOut) {
  struct Case {
    const char* name;
    int h, v;
  };
  for (Case k : {Case{"plain", 100, 100}, Case{"half as wide", 50, 100}, Case{"twice as tall", 100, 200}}) {
    SCOPED_TRACE(k.name);
    std::string out = Run("document\nview 2 10 10\ntext new 20 20 400 30\ntext type \"HHHH\"\ntext select 0 4\n"
                          "text style size 30 hscale " + std::to_string(k.h) + " vscale " + std::to_string(k.v) +
                          "\ntext end\n");
    ObjectNumber t = static_cast<ObjectNumber>(std::stoi(out.substr(out.rfind('#') + 1)));
    text::Content c;
    text::Layout layout;
    ASSERT_TRUE(text::LayOutObject(CurrentState(), t, &c, &layout));
    dxtest::Image picture = Render(800, 300, k.name);
    int left = picture.width(), right = -1, top = picture.height(), bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        if (picture.IsWhite(x, y)) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    ASSERT_GE(right, 0);
    // The four H's: from the first one's left side bearing to the last one's right edge; the
    // side bearings of Liberation Sans' H are 0.08 of its advance on each side.
    double line = layout.lines[0].width / 65536.0 * 2;
    EXPECT_NEAR(right - left + 1, line * (1 - 2 * 0.08 / 4), 4.0);
    EXPECT_NEAR(bottom - top + 1, 0.688 * 30 * k.v / 100.0 * 2, 3.0);  // the capital height
    EXPECT_NEAR(left, (20 - 10) * 2 + line * 0.08 / 4, 3.0);
  }
}

// ---- layouts kept between calls

void ExpectSameLayout(const text::Layout& a, const text::Layout& b) {
  ASSERT_EQ(a.lines.size(), b.lines.size());
  for (size_t i = 0; i < a.lines.size(); ++i) {
    const text::LaidLine &x = a.lines[i], &y = b.lines[i];
    EXPECT_TRUE(x.start == y.start && x.end == y.end && x.top == y.top && x.height == y.height &&
                x.ascent == y.ascent && x.width == y.width && x.left == y.left && x.room == y.room)
        << "line " << i;
  }
  ASSERT_EQ(a.runs.size(), b.runs.size());
  for (size_t i = 0; i < a.runs.size(); ++i) {
    const text::LaidRun &x = a.runs[i], &y = b.runs[i];
    EXPECT_TRUE(x.start == y.start && x.count == y.count && x.style == y.style && x.shown == y.shown &&
                x.x == y.x && x.width == y.width && x.baseline == y.baseline && x.spaceExtra == y.spaceExtra &&
                x.line == y.line && x.size == y.size)
        << "run " << i;
  }
  EXPECT_EQ(a.tabWidths, b.tabWidths);
  EXPECT_EQ(a.height, b.height);
}

// Every edit a text meets (characters added at the end or put in the middle, cut, restyled,
// another frame width or justification), laid out after the layout before it, must give what a
// layout from nothing gives: the lines kept from before are only those the edit cannot reach.
TEST_F(TextTest, AKeptLayoutIsTheLayoutFromNothingAfterEveryEdit) {
  std::mt19937 random(56);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  const std::vector<text::Style> styles = {
      text::StyleFromAttributes(Attr("Arial", 12)), text::StyleFromAttributes(Attr("Times New Roman", 30, TEXT_STYLE_BOLD)),
      text::StyleFromAttributes(Attr("Courier New", 7)), [&] {
        TextAttributeRecord a = Attr("Arial", 18, TEXT_STYLE_ITALIC);
        a.caseBits = TEXT_CASE_TITLE | TEXT_CASE_SMALL_CAPS;
        a.baselineShift = 3 << 16;
        return text::StyleFromAttributes(a);
      }()};
  const char* pieces[] = {"word ", "longerword", " ", "  ", "\r", "\t", "a", "x\ty ", "wide wide wide wide wide "};
  struct Frame {
    Fixed width;
    int16_t justification;
  };
  const Frame frames[] = {{U(120), TEXT_JUSTIFY_LEFT}, {U(120), TEXT_JUSTIFY_FULL}, {U(45), TEXT_JUSTIFY_CENTER},
                          {0, TEXT_JUSTIFY_RIGHT}, {U(300), TEXT_JUSTIFY_RIGHT}};
  text::Content c;
  c.styles = {styles[0]};
  text::Normalize(&c);
  Frame frame = frames[0];
  for (int step = 0; step < 600; ++step) {
    const int n = static_cast<int>(c.chars.size());
    const int what = pick(10);
    std::string piece = pieces[pick(static_cast<int>(std::size(pieces)))];
    c.styles.push_back(styles[static_cast<size_t>(pick(static_cast<int>(styles.size())))]);
    const int style = static_cast<int>(c.styles.size()) - 1;
    if (what < 5 || n == 0) {
      text::ReplaceRange(&c, n, n, piece, style);  // typed or imported at the end, mostly
    } else if (what < 7) {
      const int at = pick(n + 1);
      text::ReplaceRange(&c, at, at, piece, style);
    } else if (what == 7) {
      const int from = pick(n);
      text::ReplaceRange(&c, from, std::min(n, from + 1 + pick(8)), "", -1);
    } else if (what == 8) {
      const int from = pick(n);
      text::SetStyleRange(&c, from, std::min(n, from + 1 + pick(12)), c.styles.back());
    } else {
      frame = frames[pick(static_cast<int>(std::size(frames)))];
    }
    text::Normalize(&c);
    if (c.chars.size() > 600) c.chars.resize(200), text::Normalize(&c);
    c.justification = frame.justification;
    SCOPED_TRACE("step " + std::to_string(step));
    const text::Layout kept = text::LayOut(c, frame.width);
    text::ForgetLayouts();
    const text::Layout fresh = text::LayOut(c, frame.width);
    ExpectSameLayout(kept, fresh);
    if (HasFailure()) return;
  }
}

// An importer's way of filling a text, one styled run at a time, through a script at a view
// other than the first: the stored record, the lines and the picture are those of the same text
// laid out at once.
TEST_F(TextTest, ManyRunsTypedOneByOneStoreWhatTheWholeTextStores) {
  std::string script = "view 2 30 40\ntext new 40 50 260 60\n";
  const char* styles[] = {"size 14", "font \"Times New Roman\" size 20 bold", "font \"Courier New\" size 9 italic"};
  for (int i = 0; i < 120; ++i) {
    script += std::string("text style ") + styles[i % 3] + "\n";
    script += std::string("text type \"") + (i % 17 == 16 ? "end of paragraph\\n" : i % 5 == 4 ? "tab\\tstop " : "run ") + "\"\n";
  }
  script += "text end\n";
  const std::string out = Run(script);
  const ObjectNumber t = static_cast<ObjectNumber>(std::stoi(out.substr(out.rfind('#') + 1)));
  const std::vector<uint8_t> stored = host_->ObjectData(t);
  const LongRect bounds = host_->Bounds(t);
  text::Content c;
  text::Layout kept;
  ASSERT_TRUE(text::LayOutObject(CurrentState(), t, &c, &kept));
  EXPECT_GT(kept.lines.size(), 10u);
  EXPECT_GT(kept.runs.size(), 120u);
  const dxtest::Image picture = Render(600, 500, "runs");

  // The same text laid out from nothing: opened and stored again with no layout kept.
  text::ForgetLayouts();
  text::Layout fresh;
  ASSERT_TRUE(text::LayOutObject(CurrentState(), t, &c, &fresh));
  ExpectSameLayout(kept, fresh);
  text::ForgetLayouts();
  Run("text open " + std::to_string(t) + "\ntext end\n");
  EXPECT_EQ(host_->ObjectData(t), stored);
  const LongRect again = host_->Bounds(t);
  EXPECT_TRUE(again.top == bounds.top && again.left == bounds.left && again.bottom == bounds.bottom &&
              again.right == bounds.right);
  const dxtest::Image second = Render(600, 500, "runs-again");
  EXPECT_GT(picture.Ink(), 2000);
  EXPECT_EQ(picture.picture.pixels, second.picture.pixels);
}

}  // namespace
}  // namespace hostapp::testing
