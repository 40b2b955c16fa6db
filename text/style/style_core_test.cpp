// The stored list of style sets: its templates against the host's byte-order conversion, and the
// reading of lists that documents bring.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/services.h"
#include "hostapp/testing/kit.h"
#include "style_core.h"

namespace {

using namespace style;

class StyleCoreTest : public dxtest::HostKit {
 protected:
  void SetUp() override { StartHostWithoutTools(); }
};

// A list of two sets as this host keeps it.
std::vector<uint8_t> TwoSets() {
  std::vector<uint8_t> list(sizeof(StyleSetListHeader) + 2 * sizeof(StyleSetEntry), 0);
  StyleSetListHeader h{1, 2, 2, 3};
  std::memcpy(list.data(), &h, sizeof h);
  for (uint16_t i = 0; i < 2; ++i) {
    StyleSetEntry e{};
    e.id = static_cast<uint16_t>(i + 1);
    e.mask = kEntryMask;
    e.record.font = 3;
    e.record.size = static_cast<int16_t>(12 + i);
    e.record.hScaleNum = 3;
    e.record.vScaleNum = 5;
    e.record.hScaleDen = 7;
    e.record.vScaleDen = 11;
    e.record.kerning = 0x00012345;
    e.record.lineSpacing = 0x00018000;
    e.record.justification = -1;
    e.record.styleSetId = e.id;
    std::strcpy(e.name, i ? "Body" : "Heading");
    std::memcpy(list.data() + sizeof h + i * sizeof e, &e, sizeof e);
  }
  return list;
}

// The same list as a document of the other byte order stores it, made field by field.
std::vector<uint8_t> BigEndian(const std::vector<uint8_t>& list) {
  std::vector<uint8_t> out = list;
  auto word = [&](size_t at) { std::swap(out[at], out[at + 1]); };
  auto dword = [&](size_t at) {
    std::swap(out[at], out[at + 3]);
    std::swap(out[at + 1], out[at + 2]);
  };
  for (size_t at = 0; at < 8; at += 2) word(at);
  for (size_t e = 8; e < out.size(); e += sizeof(StyleSetEntry)) {
    word(e);
    word(e + 2);
    dword(e + 4);
    const size_t r = e + 8;
    for (size_t at : {0, 2, 4, 6, 10, 12, 14, 16, 22, 24, 26, 28, 46, 48, 54}) word(r + at);
    for (size_t at : {18, 30, 34, 38, 42, 50, 56}) dword(r + at);
    dword(e + 68);
    // A stored name is a counted string.
    const size_t n = std::strlen(reinterpret_cast<const char*>(&out[e + 72]));
    std::memmove(&out[e + 73], &out[e + 72], n);
    out[e + 72] = static_cast<uint8_t>(n);
  }
  return out;
}

TEST(StyleCore, TemplatesCoverTheirRecords) {
  EXPECT_EQ(TemplateSpan(kHeaderTemplate), sizeof(StyleSetListHeader));
  EXPECT_EQ(TemplateSpan(kEntryTemplate), sizeof(StyleSetEntry));
}

TEST(StyleCore, EntriesHeldByTheBlock) {
  std::vector<uint8_t> list = TwoSets();
  EXPECT_EQ(EntriesHeld(list.data(), list.size()), 2u);
  const uint16_t many = 40;
  std::memcpy(list.data() + 2, &many, 2);
  EXPECT_EQ(EntriesHeld(list.data(), list.size()), 2u);
  EXPECT_EQ(EntriesHeld(list.data(), list.size() - 1), 1u);
  EXPECT_EQ(EntriesHeld(list.data(), 7), 0u);
}

// A big-endian list converts to the fields this host keeps, the horizontal and vertical scales
// each in its own place.
TEST_F(StyleCoreTest, ABigEndianListConvertsToItsFields) {
  const std::vector<uint8_t> native = TwoSets();
  std::vector<uint8_t> stored = BigEndian(native);
  ConvertStoredList(stored.data(), stored.size());
  EXPECT_EQ(stored, native);
  StyleSetEntry e{};
  std::memcpy(&e, stored.data() + sizeof(StyleSetListHeader) + sizeof e, sizeof e);
  EXPECT_EQ(e.record.hScaleNum, 3);
  EXPECT_EQ(e.record.vScaleNum, 5);
  EXPECT_EQ(e.record.hScaleDen, 7);
  EXPECT_EQ(e.record.vScaleDen, 11);
  EXPECT_STREQ(e.name, "Body");
}

// Converting the byte order twice gives the list back (the names aside, which the conversion turns
// from counted strings into zero-terminated ones).
TEST_F(StyleCoreTest, TwoSwapsGiveTheListBack) {
  const std::vector<uint8_t> native = TwoSets();
  std::vector<uint8_t> list = native;
  for (int i = 0; i < 2; ++i) {
    Call(HostSwapRecord.kNumber, {reinterpret_cast<intptr_t>(list.data()), reinterpret_cast<intptr_t>(kHeaderTemplate)});
    for (size_t e = 8; e < list.size(); e += sizeof(StyleSetEntry)) {
      Call(HostSwapRecord.kNumber, {reinterpret_cast<intptr_t>(&list[e]), reinterpret_cast<intptr_t>(kEntryTemplate)});
    }
  }
  EXPECT_EQ(list, native);
}

// A stored count larger than the block: only the entries it holds are converted, nothing past it.
TEST_F(StyleCoreTest, ACountPastTheBlockConvertsOnlyWhatItHolds) {
  std::vector<uint8_t> stored = BigEndian(TwoSets());
  stored[2] = 0x7F;  // big-endian count 0x7F02
  stored.resize(stored.size() - 10);
  std::vector<uint8_t> guarded(stored.size() + 16, 0xAB);
  std::memcpy(guarded.data(), stored.data(), stored.size());
  ConvertStoredList(guarded.data(), stored.size());
  for (size_t i = stored.size(); i < guarded.size(); ++i) EXPECT_EQ(guarded[i], 0xAB) << i;
  StyleSetEntry e{};
  std::memcpy(&e, guarded.data() + sizeof(StyleSetListHeader), sizeof e);
  EXPECT_EQ(e.id, 1);
  EXPECT_STREQ(e.name, "Heading");
}

}  // namespace

// ---- the description

DescriptionTexts Texts() {
  return {"Font: ", "Plain ", "Bold ", "Italic ", "Underline ", "Outline ", "Shadow ", "StrikeOut ",
          "Small Caps ", "All Caps ", "All Lower ", "Title ", " Point", ", Kerned ", ", Superscript ",
          ", Subscript ", ", Scaled ", ", ScaledX ", ", ScaledY ", ", Left Justified", ", Center Justified",
          ", Right Justified", ", Full Justified", ", Single Space ", ", 1 \xBD Space ", ", Double Space ",
          " Space "};
}

std::string Described(const TextAttributeRecord& a) {
  const HostHandle h = Describe(a, Texts());
  if (!h) return "(none)";
  std::string out = static_cast<const char*>(HostLockHandle(h));
  HostFreeHandle(h);
  return out;
}

TextAttributeRecord Plain() {
  TextAttributeRecord a{};
  a.font = 1;
  a.size = 12;
  a.hScaleNum = a.vScaleNum = a.hScaleDen = a.vScaleDen = 1;
  a.lineSpacing = 0x10000;
  return a;
}

TEST_F(StyleCoreTest, DescriptionOfAPlainRecord) {
  EXPECT_EQ(Described(Plain()), "Font: Arial Plain 12 Point, Left Justified, Single Space ");
}

TEST_F(StyleCoreTest, DescriptionRows) {
  const struct {
    const char* what;
    void (*change)(TextAttributeRecord&);
    const char* shown;
  } cases[] = {
      {"styles", [](TextAttributeRecord& a) { a.style = TEXT_STYLE_BOLD | TEXT_STYLE_STRIKE; }, "Arial Bold StrikeOut 12 Point"},
      {"cases", [](TextAttributeRecord& a) { a.caseBits = TEXT_CASE_SMALL_CAPS | TEXT_CASE_TITLE; }, "Plain Small Caps Title 12"},
      {"kerned", [](TextAttributeRecord& a) { a.kerning = 0x8000; }, "12 Point, Kerned 0.5 Point, Left"},
      {"superscript", [](TextAttributeRecord& a) { a.baselineShift = -0x30000; }, ", Superscript 3 Point,"},
      {"subscript", [](TextAttributeRecord& a) { a.baselineShift = 0x20000; }, ", Subscript 2 Point,"},
      {"scaled", [](TextAttributeRecord& a) { a.hScaleNum = a.vScaleNum = 3, a.hScaleDen = a.vScaleDen = 2; }, "Point, Scaled 150%, Left"},
      {"scaled x y", [](TextAttributeRecord& a) { a.hScaleNum = 2; }, ", ScaledX 200%, ScaledY 100%, Left"},
      {"centre", [](TextAttributeRecord& a) { a.justification = TEXT_JUSTIFY_CENTER; }, ", Center Justified, Single"},
      {"right", [](TextAttributeRecord& a) { a.justification = TEXT_JUSTIFY_RIGHT; }, ", Right Justified, Single"},
      {"full", [](TextAttributeRecord& a) { a.justification = TEXT_JUSTIFY_FULL; }, ", Full Justified, Single"},
      {"one and a half", [](TextAttributeRecord& a) { a.lineSpacing = 0x18000; }, "Justified, 1 \xBD Space "},
      {"double", [](TextAttributeRecord& a) { a.lineSpacing = 0x20000; }, "Justified, Double Space "},
      {"other spacing", [](TextAttributeRecord& a) { a.lineSpacing = 0x14000; }, "Justified, 1.25 Space "},
      {"less leading", [](TextAttributeRecord& a) { a.leading = -0x20000; }, "Single Space -2 Point"},
      {"more leading", [](TextAttributeRecord& a) { a.leading = 0x18000; }, "Single Space +1.5 Point"},
  };
  for (const auto& c : cases) {
    TextAttributeRecord a = Plain();
    c.change(a);
    const std::string shown = Described(a);
    EXPECT_NE(shown.find(c.shown), std::string::npos) << c.what << ": " << shown;
  }
}

// Long strings go character by character, shown safely and broken into lines; the text stops
// whole at the accumulator's limit.
TEST_F(StyleCoreTest, AccumulatorLongStringsAndLimit) {
  {
    Accumulator a;
    std::string text(300, 'a');
    text[5] = '\x01';
    text[6] = '~';
    a.AppendString(text.c_str());
    const HostHandle h = a.Take();
    const std::string got = static_cast<const char*>(HostLockHandle(h));
    HostFreeHandle(h);
    EXPECT_EQ(got.size(), 300u + 2 * 3);
    EXPECT_EQ(got.substr(0, 8), "aaaaa..a");
    EXPECT_EQ(got.substr(80, 2), "\r\n");
    EXPECT_EQ(got.substr(162, 2), "\r\n");
  }
  Accumulator a;
  const std::string piece(999, 'p');
  int appended = 0;
  for (int i = 0; i < 40; ++i) {
    const int32_t before = a.length();
    a.Append(piece.data(), piece.size());
    if (a.length() > before) ++appended;
  }
  // It grows by 1000 while it holds less than 25000, then the first piece that does not fit
  // stops it; a short piece after that is not taken either.
  EXPECT_EQ(a.capacity(), 26000);
  EXPECT_EQ(appended, 26);
  const int32_t full = a.length();
  a.Append("x", 1);
  EXPECT_EQ(a.length(), full);
  const HostHandle h = a.Take();
  EXPECT_EQ(std::strlen(static_cast<const char*>(HostLockHandle(h))), static_cast<size_t>(full));
  HostFreeHandle(h);
}
