// rtfport: the file type; small RTF files read back run by run (formatting, colours, escapes,
// the character set, fonts, fields, tables, destinations and style sheets); long files across
// chunks and blocks; the refused files; an allocation sweep over an import of two blocks; files
// written by independent programs (testdata/, made by the commands in testdata/README).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dxwin/shown_count.h"
#include "host/fileio.h"
#include "hostapp/bitmaps.h"
#include "hostapp/fileio.h"
#include "hostapp/text.h"
#include "text_import_test.h"

namespace {

constexpr uint32_t kRtf = FourCC("rtft");

using texttest::Blocks;
using texttest::ImportFaults;

// A run as the test reads it: its characters and the attributes that matter here.
struct TextRun {
  std::string text;
  std::string font = "Times New Roman";
  int size = 10;
  int style = 0;
  int red = 0, green = 0, blue = 0;
  int shift = 0;
  int caseBits = 0;
};

std::string Describe(const std::vector<TextRun>& runs) {
  std::ostringstream out;
  for (const TextRun& r : runs)
    out << "[" << r.text << "|" << r.font << " " << r.size << " s" << r.style << " c" << r.red << "," << r.green
        << "," << r.blue << " b" << r.shift << " k" << r.caseBits << "]";
  return out.str();
}

class RtfportTest : public texttest::TextImportTest<kRtf> {
 protected:
  // The runs of every block the import of `rtf` made, in order.
  std::vector<TextRun> RunsOf(const std::vector<ObjectNumber>& blocks) {
    std::vector<TextRun> out;
    for (ObjectNumber b : blocks) {
      const std::string text = hostapp::TextOf(*host_, b);
      for (const hostapp::TextRunInfo& info : hostapp::TextRuns(*host_, b)) {
        const TextAttributeRecord& a = info.attributes;
        TextRun r;
        r.text = text.substr(static_cast<size_t>(info.start), static_cast<size_t>(info.count));
        r.font = "?";
        for (const char* face : {"System", "Arial", "Courier New", "Times New Roman"})
          if (hostapp::TextFontNumber(face) == a.font) r.font = face;
        r.size = a.size;
        r.style = a.style;
        r.red = a.color[0] / 257, r.green = a.color[1] / 257, r.blue = a.color[2] / 257;
        r.shift = (a.baselineShift > 0) - (a.baselineShift < 0);
        r.caseBits = static_cast<int>(a.caseBits);
        if (!r.text.empty()) out.push_back(r);
      }
    }
    return out;
  }
  std::vector<TextRun> ImportRuns(const std::string& rtf, int16_t reply = 0) {
    hostapp::FileIoOutcome r = Import(WriteText("in.rtf", rtf));
    EXPECT_EQ(static_cast<int16_t>(r.reply), reply);
    const std::vector<ObjectNumber> blocks = Blocks(r.made);
    EXPECT_EQ(ImportFaults(*host_, r.made), "");
    return RunsOf(blocks);
  }
};

TEST_F(RtfportTest, RegistersItsFileType) {
  ExpectDescriptor(tool_, 0x10, 0x10000000, 0x0000000A);
  bool found = false;
  for (const hostapp::FileFormat& f : hostapp::FileFormats(*host_)) {
    if (f.tool != tool_) continue;
    found = true;
    EXPECT_EQ(f.name, "Rich Text Format");
    EXPECT_EQ(f.extension, "RTF");
    EXPECT_EQ(f.formatCode, kRtf);
  }
  EXPECT_TRUE(found);
}

TextRun R(std::string text) { return TextRun{std::move(text)}; }
TextRun Styled(std::string text, int style) {
  TextRun r{std::move(text)};
  r.style = style;
  return r;
}

// Small files and the runs they give.
TEST_F(RtfportTest, SmallFilesReadBackRunByRun) {
  const std::string colors = "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
  auto colored = [](std::string t, int r, int g, int b) {
    TextRun run{std::move(t)};
    run.red = r, run.green = g, run.blue = b;
    return run;
  };
  auto sized = [](std::string t, int size) {
    TextRun run{std::move(t)};
    run.size = size;
    return run;
  };
  auto font = [](std::string t, std::string face) {
    TextRun run{std::move(t)};
    run.font = std::move(face);
    return run;
  };
  struct Case {
    const char* what;
    std::string rtf;
    std::vector<TextRun> runs;
  };
  TextRun shifted = R("up");
  shifted.shift = -1;
  TextRun capitals = R("caps");
  capitals.caseBits = 2;
  const Case cases[] = {
      {"a word right after the opening brace turns capture off", "{\\rtf1 Hello}", {}},
      {"plain text in the default format", "{\\rtf1\\plain Hello}", {R("Hello")}},
      {"a styled group is a run of its own", "{\\rtf1\\plain {\\b bold} plain}", {Styled("bold", 1), R(" plain")}},
      {"italic, underline, strike-out", "{\\rtf1\\plain {\\i a}{\\ul b}{\\strike c}}",
       {Styled("a", 2), Styled("b", 4), Styled("c", 0x80)}},
      {"half points halved", "{\\rtf1\\plain {\\fs25 a}{\\fs2000 b}}", {sized("a", 12), sized("b", 1000)}},
      {"a colour lasts one run; 0 is entry 1", "{\\rtf1" + colors + "\\plain {\\cf2 blue}{\\cf0 red}{\\cf1 red} black}",
       {colored("blue", 0, 0, 255), colored("redred", 255, 0, 0), R(" black")}},
      {"super and all capitals", "{\\rtf1\\plain {\\super up}{\\caps caps}}", {shifted, capitals}},
      {"a hex escape in the host's set", "{\\rtf1\\plain caf\\'e9}", {R("caf\xE9")}},
      {"upper-case hex digits are no escape", "{\\rtf1\\plain caf\\'E9 au lait}", {R("caf")}},
      {"a byte the host lacks", "{\\rtf1\\plain a\\'81b\x9D}", {R("a?b?")}},
      {"a file in the Macintosh set", "{\\rtf1\\mac\\plain caf\\'8e \x8e}", {R("caf\xE9 \xE9")}},
      {"an apostrophe stays", "{\\rtf1\\plain it's}", {R("it's")}},
      {"escaped braces and backslash", "{\\rtf1\\plain a\\\\b\\}c}", {R("a\\b}c")}},
      {"cells, rows and tabs", "{\\rtf1\\plain a\\cell b\\row c\\tab d}", {R("a\tb\rc\td")}},
      {"a line break before \\par is kept and folded", "{\\rtf1\\plain one\\par\r\ntwo}", {Styled("one \rtwo", 0x20)}},
      {"source line breaks are dropped", "{\\rtf1\\plain one\r\ntwo}", {R("onetwo")}},
      {"destinations make no text", "{\\rtf1\\plain a{\\*\\generator Writer {x};}b}", {R("ab")}},
      {"a style sheet makes no text", "{\\rtf1{\\stylesheet{\\s1\\snext0 heading 1;}}\\plain x}", {R("x")}},
      {"a style name written as a word", "{\\rtf1\\plain a\\Normal; b}", {R("a b")}},
      {"\\f1 is not \\f10", "{\\rtf1{\\fonttbl{\\f10 Courier New;}{\\f1 Arial;}}\\plain {\\f1 sans}{\\f10 mono}}",
       {font("sans", "Arial"), font("mono", "Courier New")}},
      {"a face the host lacks is set in the default", "{\\rtf1{\\fonttbl{\\f0 Zapf;}}\\plain {\\f0 z}}", {R("z")}},
      {"a paragraph start splits the run", "{\\rtf1\\plain \\pard one\\pard two}", {Styled("one", 0x40), R("two")}},
      {"a SYMBOL field's character", "{\\rtf1\\plain a{\\field{\\*\\fldinst SYMBOL 183 \\\\f \"Symbol\"}{\\fldrslt}}b}",
       {R("a\xB7" "b")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Describe(ImportRuns(c.rtf)), Describe(c.runs)) << c.rtf;
  }
}

// A body longer than a chunk keeps every character, also in a styled group that crosses the
// chunk's end; past 13312 characters a second block starts to the right, chained and grouped.
TEST_F(RtfportTest, LongFilesCrossChunksAndBlocks) {
  std::string words;
  for (int i = 0; words.size() < 13313; ++i) words += "w" + std::to_string(i) + " ";
  words.resize(13313);
  const std::string rtf = "{\\rtf1\\plain " + words.substr(0, 8000) + "{\\b " + words.substr(8000, 400) + "}" +
                          words.substr(8400) + "}";
  hostapp::FileIoOutcome r = Import(WriteText("long.rtf", rtf));
  ASSERT_EQ(r.reply, 0);
  const std::vector<ObjectNumber> blocks = Blocks(r.made);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(ImportFaults(*host_, r.made), "");
  EXPECT_EQ(HostGetObjectHeader(r.made.at(0))->kind, OBJ_GROUP);
  EXPECT_EQ(texttest::Texts(*host_, blocks), words);
  EXPECT_EQ(texttest::Bounds(blocks[1]).left, texttest::Bounds(blocks[0]).right);
  int bold = 0;
  for (const TextRun& run : RunsOf(blocks))
    if (run.style & 1) bold += static_cast<int>(run.text.size());
  EXPECT_EQ(bold, 400);
  ExpectSoundDocument();
}

// The size limit and the RTF test: refused with the beep and message, nothing made.
TEST_F(RtfportTest, RefusedFiles) {
  auto padded = [](size_t size) {
    std::string s = "{\\rtf1\\plain x";
    s += std::string(size - s.size() - 1, ' ');
    return s + "}";
  };
  struct Case {
    const char* what;
    std::string bytes;
    int16_t reply;
    std::vector<std::string> messages;
    bool beep;
  };
  const Case cases[] = {
      {"131072 bytes", padded(131072), 0, {}, false},
      {"131073 bytes", padded(131073), -2, {"RTF File Is Too Big For Draxel"}, true},
      {"no {\\rtf", "{\\rtx1 plain}", -2, {"Not An RTF File"}, false},
      {"empty", "", -2, {"Not An RTF File"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t beeps = dxwin::BeepsHeard();
    hostapp::FileIoOutcome r = Import(WriteText("r.rtf", c.bytes));
    EXPECT_EQ(static_cast<int16_t>(r.reply), c.reply);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(dxwin::BeepsHeard(), beeps + (c.beep ? 1 : 0));
    EXPECT_EQ(r.made.empty(), c.reply != 0);
    EXPECT_EQ(ImportFaults(*host_, r.made), "");
  }
}

// The allocations and resizes of an import of two blocks failed in turn: a whole import, or a
// reply that says so, nothing open, no handle kept, what was made chained. Every position up to
// 64, then every eighth: a run lays out a text of 13400 characters many times over.
TEST_F(RtfportTest, FailuresLeaveNoOpenTextAndASoundChain) {
  std::string words;
  for (int i = 0; words.size() < 13400; ++i) words += "w" + std::to_string(i) + " ";
  const std::string path = WriteText("sweep.rtf", "{\\rtf1\\plain " + words + "}");
  SweepImportFailures(path, words, 8);
}

// Words: runs of letters and digits.
std::vector<std::string> WordsOf(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  for (char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      w += c;
    } else if (!w.empty()) {
      out.push_back(w);
      w.clear();
    }
  }
  return out;
}

// Files written by independent programs import without a fault. How many of the words unrtf
// reads from each the import kept is reported, not asserted: words after control words outside
// the reader's vocabulary are lost by design.
TEST_F(RtfportTest, FilesOfIndependentProgramsImport) {
  for (const char* name : {"notes.rtf", "listing.rtf"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(DX_TEST_DATA_DIR) + "/" + name;
    hostapp::FileIoOutcome r = Import(path);
    EXPECT_EQ(r.reply, 0);
    EXPECT_EQ(ImportFaults(*host_, r.made), "");
    ASSERT_FALSE(r.made.empty());
    const std::string imported = texttest::Texts(*host_, Blocks(r.made));
    ASSERT_TRUE(rastertest::Shell(dir_, "unrtf --text " + path + " 2>/dev/null | grep -v '^###' > peer.txt"));
    const std::vector<std::string> peer = WordsOf(rastertest::ReadFile(Path("peer.txt")));
    const std::vector<std::string> ours = WordsOf(imported);
    size_t kept = 0, at = 0;
    for (const std::string& w : peer) {
      auto found = std::find(ours.begin() + static_cast<std::ptrdiff_t>(std::min(at, ours.size())), ours.end(), w);
      if (found != ours.end()) {
        ++kept;
        at = static_cast<size_t>(found - ours.begin()) + 1;
      }
    }
    const std::string report = std::to_string(kept) + " of " + std::to_string(peer.size()) + " words";
    RecordProperty(name, report);
    std::printf("%s: the import kept %s unrtf reads, in order\n", name, report.c_str());
  }
}

// The user's way in: both files imported through `dxhost run` at half size on a scrolled view,
// the text moved right. The RTF block holds its runs; the text file stands in three chained,
// grouped blocks; the picture shows the coloured words where the RTF block is, the text beside
// it and nothing between them.
TEST_F(RtfportTest, BothImportsThroughAScriptAtAScrolledView) {
  std::string text;
  for (int i = 0; text.size() < 30000; ++i) text += "line " + std::to_string(i) + " of the tide table\r\n";
  text.resize(30000);
  const std::string txt = WriteText("long.txt", text);
  Run("view 0.5 -20 -10\nimport " + txt + "\ngrab 10 10 510 10\nimport " + std::string(DX_TEST_DATA_DIR) +
      "/styled.rtf\n");
  std::vector<ObjectNumber> rtf, group;
  for (ObjectNumber n = 1; n < 4000; ++n) {
    const ObjectHeader* h = HostGetObjectHeader(static_cast<int16_t>(n));
    if (!h || h->parent > 0) continue;
    if (h->kind == OBJ_GROUP) group.push_back(n);
    if (h->kind == OBJ_TEXT && h->bounds[1] == 0 && HostIsFlowingText(static_cast<int16_t>(n)) == 0) rtf.push_back(n);
  }
  ASSERT_EQ(group.size(), 1u);
  ASSERT_EQ(rtf.size(), 1u);
  const std::vector<ObjectNumber> blocks = Blocks({static_cast<int16_t>(group[0])});
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(texttest::ChainFaults(blocks), "");
  EXPECT_EQ(texttest::Bounds(blocks[0]).left, 500 * 65536);
  std::string all;
  for (ObjectNumber b : blocks) all += hostapp::TextOf(*host_, b);
  std::string folded = text;
  for (size_t i = 0; i + 1 < folded.size(); ++i)
    if (folded[i] == '\r' && folded[i + 1] == '\n' && (i + 1) % 13312 != 0) folded[i] = ' ', folded[++i] = '\r';
  EXPECT_EQ(all, folded);
  const std::vector<TextRun> runs = RunsOf(rtf);
  ASSERT_GE(runs.size(), 8u) << Describe(runs);
  EXPECT_EQ(runs[0].text, "Field notes");
  EXPECT_EQ(runs[0].size, 48);
  EXPECT_EQ(runs[0].style & 1, 1);
  EXPECT_EQ(runs[0].font, "Times New Roman");
  bool red = false, italicArial = false;
  for (const TextRun& r : runs) {
    red = red || (r.text.find("Red tide") == 0 && r.red == 200);
    italicArial = italicArial || (r.text.find("north reef") == 0 && r.font == "Arial" && (r.style & 2));
  }
  EXPECT_TRUE(red) << Describe(runs);
  EXPECT_TRUE(italicArial) << Describe(runs);

  dxtest::Image picture = Render(480, 360);
  // The RTF block from document x 0 to 468: window x 10 to 244; the text from 500: window 260 on.
  int reds = 0, blues = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 10; x < 244; ++x) {
      const uint32_t c = picture.Rgb(x, y);
      const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
      reds += r > 150 && g < 90 && b < 90;
      blues += b > 150 && r < 90 && g < 120;
    }
  EXPECT_GT(reds, 20);
  EXPECT_GT(blues, 20);
  EXPECT_EQ(picture.InkIn(246, 0, 258, 360), 0);
  EXPECT_GT(picture.InkIn(262, 5, 478, 355), 2000);
}

}  // namespace
