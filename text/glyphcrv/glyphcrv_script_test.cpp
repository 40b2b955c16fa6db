// Text to outlines as a user gets it: dxhost scripts type and style text, set a zoomed and
// scrolled view and choose "Create Béziers"; the outlines are checked against FreeType's own
// glyphs at the text's size and scale, and against the same letters converted with their whole
// text when only a range is converted.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/services.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"

namespace {

using dxtest::Units;

constexpr const char* kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// A glyph of Liberation Sans in design units: its control box and advance.
struct Glyph {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0, advance = 0, unitsPerEm = 1;
};

Glyph FreeTypeGlyph(unsigned code) {
  Glyph g;
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, kSans, 0, &face) != 0) {
    ADD_FAILURE() << "cannot open " << kSans;
    return g;
  }
  if (FT_Load_Char(face, code, FT_LOAD_NO_SCALE) == 0) {
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    g = Glyph{double(box.xMin), double(box.yMin), double(box.xMax), double(box.yMax),
              double(face->glyph->advance.x), double(face->units_per_EM)};
  } else {
    ADD_FAILURE() << "no glyph for " << code;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return g;
}

struct Box {
  double left, top, right, bottom;
};

class GlyphcrvScriptTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHost(); }

  // The number a "text new" line printed.
  static int TextNumber(const std::string& out) {
    int n = 0;
    size_t at = out.rfind("text #");
    if (at != std::string::npos) std::sscanf(out.c_str() + at, "text #%d", &n);
    return n;
  }

  std::vector<ObjectNumber> Members(ObjectNumber group) {
    std::vector<ObjectNumber> m;
    int16_t n = HostGetListItem(group, kListCount);
    for (int16_t i = 0; i < n; ++i) m.push_back(HostGetListItem(group, i));
    return m;
  }

  Box BoxOf(ObjectNumber object) {
    LongRect r = host().Bounds(object);
    return Box{Units(r.left), Units(r.top), Units(r.right), Units(r.bottom)};
  }

  // The letters of the group the last conversion selected, in order.
  std::vector<Box> ConvertedLetters() {
    std::vector<ObjectNumber> sel = host().Selection();
    EXPECT_EQ(sel.size(), 1u);
    std::vector<Box> out;
    if (sel.size() != 1) return out;
    for (ObjectNumber m : Members(sel[0])) out.push_back(BoxOf(m));
    return out;
  }
};

// Every size up to the largest the table names, both scales and three views: each letter's
// outline is FreeType's glyph at the text's size times its scale, and the letters stand one host
// advance apart.
TEST_F(GlyphcrvScriptTest, OutlinesHaveTheTextsSizeAndScaleAtEveryView) {
  const Glyph H = FreeTypeGlyph('H'), x = FreeTypeGlyph('x');
  struct Scale {
    int h, v;
  };
  int checked = 0;
  for (int size : {12, 128, 129, 400, 2000}) {
    for (Scale sc : {Scale{100, 100}, Scale{50, 100}, Scale{100, 200}}) {
      for (double zoom : {0.25, 1.0, 8.0}) {
        double hs = sc.h / 100.0, vs = sc.v / 100.0, em = size / H.unitsPerEm;
        SCOPED_TRACE("size " + std::to_string(size) + " scale " + std::to_string(sc.h) + "/" +
                     std::to_string(sc.v) + " zoom " + std::to_string(zoom));
        // The text's baseline lies at about 100 + 0.9 of its height; the view puts it well
        // inside the window's 16-bit pixels, scrolled away from the document's corner.
        double top = 100, left = 50, baseline = top + 0.905 * size * vs;
        double scrollX = left - 20 / zoom, scrollY = baseline - 0.8 * size * vs - 50 / zoom;
        char script[1024];
        std::snprintf(script, sizeof script,
                      "document\n"
                      "text new %g %g %g %g\n"
                      "text type \"Hx\"\n"
                      "text select 0 2\n"
                      "text style size %d hscale %d vscale %d\n"
                      "text end\n"
                      "view %g %g %g\n",
                      left, top, left + 1.4 * size * hs + 20, top + 10, size, sc.h, sc.v, zoom, scrollX, scrollY);
        int text = TextNumber(Run(script));
        ASSERT_GT(text, 0);
        Run("pick #" + std::to_string(text) + "\nchoose \"Create B\u00e9ziers\" 1\n");
        std::vector<Box> letters = ConvertedLetters();
        ASSERT_EQ(letters.size(), 2u);
        const Glyph* glyphs[2] = {&H, &x};
        for (size_t i = 0; i < 2; ++i) {
          const Glyph& g = *glyphs[i];
          double w = (g.xMax - g.xMin) * em * hs, h = (g.yMax - g.yMin) * em * vs;
          EXPECT_NEAR(letters[i].right - letters[i].left, w, w * 0.005) << "letter " << i;
          EXPECT_NEAR(letters[i].bottom - letters[i].top, h, h * 0.005) << "letter " << i;
        }
        double pitch = (H.advance + x.xMin - H.xMin) * em * hs;
        EXPECT_NEAR(letters[1].left - letters[0].left, pitch, pitch * 0.005);
        // The letters stand where the text was, whatever the view: the H's left edge is the
        // frame's left plus the glyph's own side bearing, to a pixel of the view.
        EXPECT_NEAR(letters[0].left, left + H.xMin * em * hs, 1.0 / zoom + 0.01);
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 45);
}

// Every point of the outlines a conversion made, in order (curves in member order, groups
// walked depth first).
std::vector<LongPt> OutlinePoints(dxtest::HostKit& kit, hostapp::Host& host, ObjectNumber object, int depth = 0) {
  std::vector<LongPt> out;
  const ObjectHeader* h = host.Header(object);
  if (!h || depth > 16) return out;
  if (h->kind == OBJ_GROUP) {
    int16_t n = HostGetListItem(object, kListCount);
    for (int16_t i = 0; i < n; ++i) {
      std::vector<LongPt> more = OutlinePoints(kit, host, HostGetListItem(object, i), depth + 1);
      out.insert(out.end(), more.begin(), more.end());
    }
    return out;
  }
  return dxtest::PointsOf(host.ObjectData(object));
}

// Converted outlines do not depend on the view at the moment of conversion, nor on where the
// text lies: "H", "Og" and a wrapped paragraph in three faces give the
// same points at zoom 0.05, 0.3, 1 and 7 (scrolled), and a text far from the origin (x 4,500 and
// 30,000, zoom 8 and 0.05) gives them moved by as much, all to 1/16 unit.
TEST_F(GlyphcrvScriptTest, OutlinesAreTheSameAtEveryZoomAndPlace) {
  struct View {
    double zoom, h, v;
  };
  auto convert = [&](const std::string& face, const std::string& text, double left, const View& view) {
    char script[1024];
    std::snprintf(script, sizeof script,
                  "document\nview 1 0 0\ntext new %g 30 %g 200\ntext type \"%s\"\ntext select 0 %zu\n"
                  "text style font \"%s\" size 24\ntext end\nview %g %g %g\n",
                  left, left + 260, text.c_str(), text.size(), face.c_str(), view.zoom, view.h, view.v);
    const int number = TextNumber(Run(script));
    Run("pick #" + std::to_string(number) + "\nchoose \"Create B\u00e9ziers\" 1\n");
    std::vector<ObjectNumber> layer = host().LayerObjects();
    EXPECT_EQ(layer.size(), 1u);
    return layer.empty() ? std::vector<LongPt>{} : OutlinePoints(*this, host(), layer[0]);
  };
  auto expectSame = [](const std::vector<LongPt>& a, const std::vector<LongPt>& b, double dh) {
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    double worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      worst = std::max({worst, std::fabs(Units(b[i].h) - Units(a[i].h) - dh), std::fabs(Units(b[i].v) - Units(a[i].v))});
    }
    EXPECT_LE(worst, 1.0 / 16);
  };
  // The text model's faces are the TrueType ones (a Type 1 face is no text object's face here).
  const char* faces[] = {"Arial", "Times New Roman", "Courier New"};
  const char* texts[] = {"H", "Og", "Pack my box with five dozen liquor jugs, then wrap it"};
  const View views[] = {{0.05, -400, -300}, {0.3, -30, 10}, {7, 40, 35}};
  for (const char* face : faces) {
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(face) + " \"" + text + "\"");
      const std::vector<LongPt> one = convert(face, text, 20, View{1, 0, 0});
      for (const View& v : views) {
        SCOPED_TRACE("zoom " + std::to_string(v.zoom));
        expectSame(one, convert(face, text, 20, v), 0);
      }
    }
    SCOPED_TRACE(std::string(face) + " far from the origin");
    const std::vector<LongPt> near = convert(face, "Hi", 20, View{1, 0, 0});
    for (double left : {4500.0, 30000.0}) {
      for (double zoom : {8.0, 0.05}) {
        SCOPED_TRACE("x " + std::to_string(left) + " zoom " + std::to_string(zoom));
        expectSame(near, convert(face, "Hi", left, View{zoom, left - 10, 20}), left - 20);
      }
    }
  }
}

// A range of the text being edited converts those letters exactly where the whole text's
// conversion puts them, across line breaks, wrapped lines and tabs.
TEST_F(GlyphcrvScriptTest, ARangeConvertsTheLettersTheWholeTextHasThere) {
  struct Case {
    const char* name;
    const char* typed;  // as a script types it: \n a line break, \t a tab
    std::string text;   // the same characters as the text holds them
    double width;       // of the frame
    int from, to;
  };
  const Case cases[] = {
      {"after a line break", "abc\\ndefg", "abc\rdefg", 300, 4, 7},
      {"across two line breaks", "ab\\ncd\\nef", "ab\rcd\ref", 300, 1, 7},
      {"an empty line between", "ab\\n\\ncd", "ab\r\rcd", 300, 3, 6},
      {"across a wrapped line", "abc defg hij", "abc defg hij", 70, 2, 11},
      {"after a tab", "a\tbc\tde", "a\tbc\tde", 300, 2, 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::string make = "document\nview 2 10 5\ntext new 20 20 " + std::to_string(20 + k.width) + " 30\ntext type \"" +
                       std::string(k.typed) + "\"\ntext select 0 99\ntext style size 30\ntext end\n";
    // The whole text, converted.
    int whole = TextNumber(Run(make));
    ASSERT_GT(whole, 0);
    Run("pick #" + std::to_string(whole) + "\nchoose \"Create B\u00e9ziers\" 1\n");
    std::vector<Box> all = ConvertedLetters();
    // The letter each character of the text is (control characters and spaces make none).
    std::vector<int> letterOf;
    int letters = 0;
    for (char ch : k.text) letterOf.push_back(static_cast<unsigned char>(ch) > 32 ? letters++ : -1);
    ASSERT_EQ(all.size(), static_cast<size_t>(letters));

    // The same text again, only the range converted while it is open.
    int text = TextNumber(Run(make));
    Run("pick #" + std::to_string(text) + "\n");
    ASSERT_EQ(HostEditTextObject(static_cast<int16_t>(text)), 0);
    Run("text select " + std::to_string(k.from) + " " + std::to_string(k.to) + "\nchoose \"Create B\u00e9ziers\" 1\n");
    std::vector<Box> part = ConvertedLetters();
    std::vector<Box> want;
    for (int i = k.from; i < k.to; ++i) {
      if (letterOf[static_cast<size_t>(i)] >= 0) want.push_back(all[static_cast<size_t>(letterOf[static_cast<size_t>(i)])]);
    }
    ASSERT_EQ(part.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_NEAR(part[i].left, want[i].left, 1e-3) << i;
      EXPECT_NEAR(part[i].top, want[i].top, 1e-3) << i;
      EXPECT_NEAR(part[i].right, want[i].right, 1e-3) << i;
      EXPECT_NEAR(part[i].bottom, want[i].bottom, 1e-3) << i;
    }
  }
}

// Characters beyond ASCII, typed in a UTF-8 script, are themselves in the text, in its picture
// and in its outlines: each is FreeType's glyph of that character, in the outlines and in the
// pixels (a character drawn from another set would have another height).
TEST_F(GlyphcrvScriptTest, AccentedLettersAndDashesConvertAsThemselves) {
  struct Case {
    const char* typed;   // UTF-8
    unsigned code;       // its last character
    std::string stored;  // the text's own bytes
  };
  const Case cases[] = {{"caf\u00e9", 0xE9, "caf\xE9"}, {"\u00df", 0xDF, "\xDF"}, {"\u2013", 0x2013, "\x96"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    const double zoom = 1.5, size = 100;
    std::string out = Run(std::string("document\nview 1.5 -10 -10\ntext new 20 20 400 30\ntext type \"") + k.typed +
                          "\"\ntext select 0 9\ntext style size 100\ntext end\n");
    int text = TextNumber(out);
    ASSERT_GT(text, 0);
    std::vector<uint8_t> data = host().ObjectData(static_cast<ObjectNumber>(text));
    ASSERT_GE(data.size(), 38 + k.stored.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data() + 38), k.stored.size()), k.stored);
    EXPECT_NE(Run("text show #" + std::to_string(text) + "\n").find(std::string("\"") + k.typed + "\""),
              std::string::npos);
    Glyph g = FreeTypeGlyph(k.code);
    double em = size / g.unitsPerEm;

    // The picture: the last character's ink is as tall as its glyph.
    const int width = 700, height = 260;
    dxtest::Image picture = Render(width, height, std::to_string(k.code));
    Run("pick #" + std::to_string(text) + "\nchoose \"Create B\u00e9ziers\" 1\n");
    std::vector<ObjectNumber> sel = host().Selection();
    ASSERT_EQ(sel.size(), 1u);
    // One letter: the conversion is that letter's outline itself; else the group's last member.
    std::vector<ObjectNumber> letters = k.stored.size() > 1 ? Members(sel[0]) : std::vector<ObjectNumber>{sel[0]};
    ASSERT_EQ(letters.size(), k.stored.size());
    Box letter = BoxOf(letters.back());
    EXPECT_NEAR(letter.right - letter.left, (g.xMax - g.xMin) * em, 0.05);
    EXPECT_NEAR(letter.bottom - letter.top, (g.yMax - g.yMin) * em, 0.05);
    int x0 = static_cast<int>((letter.left + 10) * zoom) - 2, x1 = static_cast<int>((letter.right + 10) * zoom) + 3;
    int top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
      if (picture.InkIn(x0, y, x1, y + 1) > 0) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    EXPECT_NEAR(bottom - top + 1, (g.yMax - g.yMin) * em * zoom, 3.0);
    EXPECT_NEAR(top, (letter.top + 10) * zoom, 3.0);
  }
}

// A text whose characters the script cannot say in the system's character set is refused with
// the character named, not typed with something else in its place.
TEST_F(GlyphcrvScriptTest, ACharacterOutsideTheSystemSetIsRefused) {
  std::string out, error;
  EXPECT_FALSE(TryRun("text new 20 20 200 30\ntext type \"\u65e5\"\n", &out, &error));
  EXPECT_NE(error.find("U+65E5"), std::string::npos) << error;
}


// Memory that runs out anywhere during a conversion never leaves letters with a piece missing:
// either every letter is there with all its contours, or nothing was made and the text is as it
// was.
TEST_F(GlyphcrvScriptTest, RunningOutOfMemoryNeverLosesAPieceOfALetter) {
  auto contours = [&](ObjectNumber letter) {
    // A compound's first member is its compound path; the contours follow it.
    ObjectHeader* h = host().Header(letter);
    if (!h || h->kind != OBJ_GROUP) return size_t{1};
    return Members(letter).size() - ((h->flags & OBJ_FLAG_COMPOUND) ? 1 : 0);
  };
  auto convert = [&](int failAt, std::vector<size_t>* shape, bool* textLeft) {
    int text = TextNumber(Run("document\nview 2 5 5\ntext new 20 20 400 30\ntext type \"oO8B\"\ntext select 0 4\n"
                              "text style size 40\ntext end\npick all\n"));
    host().FailAllocation(failAt);
    std::string out, error;
    TryRun("choose \"Create B\u00e9ziers\" 2\n", &out, &error);
    host().FailAllocation(0);
    std::vector<ObjectNumber> layer = host().LayerObjects();
    *textLeft = std::find(layer.begin(), layer.end(), static_cast<ObjectNumber>(text)) != layer.end();
    shape->clear();
    // The outlines are what the layer holds besides the text (the selection is not trusted
    // here: selecting can run out of memory too).
    if (!*textLeft && layer.size() == 1) {
      for (ObjectNumber m : Members(layer[0])) shape->push_back(contours(m));
    }
  };
  std::vector<size_t> whole;
  bool left = true;
  convert(0, &whole, &left);
  ASSERT_FALSE(left);
  ASSERT_EQ(whole, (std::vector<size_t>{2, 2, 3, 3}));
  ExpectHostFailures();
  int failed = 0;
  for (int k = 1; k <= 240; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k));
    std::vector<size_t> shape;
    convert(k, &shape, &left);
    if (left) {
      ++failed;
      continue;  // nothing made: the text stands
    }
    EXPECT_EQ(shape, whole);
  }
  EXPECT_GT(failed, 0);  // some allocations did fail the conversion
}

// A turned text's outlines stand where the host draws it: turned about its frame's top-left
// corner, the letters running up from there.
TEST_F(GlyphcrvScriptTest, ATurnedTextConvertsTurned) {
  int text = TextNumber(Run("document\ntext new 100 200 300 210\ntext type \"HHHH\"\ntext select 0 4\n"
                            "text style size 40\ntext end\n"));
  ASSERT_GT(text, 0);
  const LongRect frame = host().Bounds(static_cast<ObjectNumber>(text));
  const LongRect corner{frame.top, frame.left, frame.top, frame.left};
  ASSERT_EQ(host().Call(HostRotateObject.kNumber, {text, 90, reinterpret_cast<intptr_t>(&corner)}), 0);
  EXPECT_EQ(host().Header(static_cast<ObjectNumber>(text))->host58, 90);
  Run("view 1.5 40 20\npick #" + std::to_string(text) + "\nchoose \"Create B\u00e9ziers\" 1\n");
  std::vector<ObjectNumber> sel = host().Selection();
  ASSERT_EQ(sel.size(), 1u);
  const Box b = BoxOf(sel[0]);
  EXPECT_GT(b.bottom - b.top, 3 * (b.right - b.left)) << "the letters run up, not across";
  EXPECT_NEAR(b.bottom, Units(frame.top), 10) << "they start at the frame's corner";
  EXPECT_GE(b.left, Units(frame.left) - 1);
  EXPECT_LE(b.right, Units(frame.left) + 50);
}

// Text near the end of the coordinate range: every line inside the range is drawn and
// converted; a text with a line the host cannot place there is refused with the tool's message
// and stays as it was (its letters are not half converted).
TEST_F(GlyphcrvScriptTest, TextNearTheEndOfTheRangeConvertsWholeOrNotAtAll) {
  struct Case {
    int top;             // of the frame
    const char* typed;   // as a script types it
    size_t letters;      // 0: refused
  };
  // 100-point lines stand about 115 units apart: the eighth line of the last text lies past the
  // range's end.
  const Case cases[] = {{31800, "ab\\ncd", 4}, {31900, "ab\\ncd", 4}, {31900, "ab\\ncd\\nef\\ngh\\nij\\nkl\\nmn\\nop", 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string("frame at ") + std::to_string(k.top) + " \"" + k.typed + "\"");
    const bool whole = k.letters > 0;
    const std::string make = "document\ntext new 100 " + std::to_string(k.top) + " 600 " + std::to_string(k.top + 10) +
                             "\ntext type \"" + k.typed + "\"\ntext select 0 99\ntext style size 100\ntext end\n";
    const int text = TextNumber(Run(make));
    ASSERT_GT(text, 0);
    if (whole) {
      // Both lines are drawn: at zoom 0.5, scrolled to the text, ink in each line's band.
      Run("view 0.5 60 " + std::to_string(k.top - 40) + "\n");
      dxtest::Image picture = Render(400, 240, std::to_string(k.top));
      const int line1 = static_cast<int>((40 + 20) * 0.5), line2 = static_cast<int>((40 + 135) * 0.5);
      EXPECT_GT(picture.InkIn(0, line1, 400, line1 + 40), 0) << "first line";
      EXPECT_GT(picture.InkIn(0, line2, 400, line2 + 40), 0) << "second line";
    }
    const std::string out = Run("view 1.5 80 " + std::to_string(k.top - 20) + "\npick #" + std::to_string(text) +
                                "\nchoose \"Create B\u00e9ziers\" 1\nshown\n");
    std::vector<ObjectNumber> layer = host().LayerObjects();
    ASSERT_EQ(layer.size(), 1u);
    if (whole) {
      EXPECT_NE(layer[0], static_cast<ObjectNumber>(text));
      EXPECT_EQ(Members(layer[0]).size(), k.letters) << "every letter of every line";
      EXPECT_EQ(out.find("message box"), std::string::npos) << out;
    } else {
      EXPECT_EQ(layer[0], static_cast<ObjectNumber>(text)) << "the text stays";
      EXPECT_NE(out.find("No b\u00e9zier text was created."), std::string::npos) << out;
    }
  }
}

// No failure (an allocation, a list growth, a Windows allocation, a file write) half-does
// "Create Béziers" or its undo: the outlines are all made, or the text stands alone and the user
// was told.
TEST_F(GlyphcrvScriptTest, NoFailureHalfDoesACommand) {
  const std::string text = "view 2 5 5\ntext new 20 20 300 30\ntext type \"O x\"\ntext select 0 3\n"
                           "text style size 40\ntext end\n";
  SweepFailures({
      {"hollow", text, "pick all\nchoose \"Create B\u00e9ziers\" 1\n"},
      {"filled", text, "pick all\nchoose \"Create B\u00e9ziers\" 2\n"},
      {"undo", text + "pick all\nchoose \"Create B\u00e9ziers\" 1\n", "undo\n"},
  });
}

// Over several selected texts the command is whole or nothing: a failure while the last text is
// converted takes back the outlines of the ones before it and puts their texts back.
TEST_F(GlyphcrvScriptTest, SeveralTextsConvertAllOrNone) {
  const std::string texts = "view 1.5 -10 8\n"
                            "text new 20 20 200 30\ntext type \"l\"\ntext select 0 1\ntext style size 30\ntext end\n"
                            "text new 20 80 200 30\ntext type \"o\"\ntext select 0 1\ntext style size 30\ntext end\n"
                            "text new 20 140 200 30\ntext type \"i\"\ntext select 0 1\ntext style size 30\ntext end\n";
  SweepFailures({
      {"hollow, three texts", texts, "pick all\nchoose \"Create B\u00e9ziers\" 1\n"},
      {"filled, three texts", texts, "pick all\nchoose \"Create B\u00e9ziers\" 2\n"},
  });
}

}  // namespace
