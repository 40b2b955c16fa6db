// Macro set files through the host: the bytes a set writes, loading into other documents (older
// versions, the other byte order, element records, nested instances), files cut or lying about
// their lengths, and the questions of Clear Set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "host/document.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/colors.h"
#include "hostapp/testing/kit.h"
#include "hostapp/workspace.h"
#include "macro_kit.h"
#include "macro_names.h"
#include "windows.h"

namespace macros {
namespace {

using Bytes = std::vector<uint8_t>;

std::string AddAs(const std::string& name) { return "type 200 \"" + name + "\"\nclick 201\nchoose \"Add...\"\n"; }

// A macro of one rectangle with its own pen and fill, named `name`; the source goes.
std::string RectMacro(int l, int t, int r, int b, const std::string& name) {
  return "create rect " + std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) + " " +
         std::to_string(b) + "\npick all\nset pen 3 3\nset fill 2\n" + AddAs(name) + "delete\n";
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

int32_t Long(const Bytes& b, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void PutLong(Bytes& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Where the fields of a version 105 file are.
struct Layout {
  int32_t lengthA, lengthB;
  size_t names, version, extraLength, elementLength, trailer;
};
Layout LayoutOf(const Bytes& b) {
  Layout l{};
  l.lengthA = Long(b, 0);
  l.lengthB = Long(b, 4);
  l.names = 8 + static_cast<size_t>(l.lengthA) + static_cast<size_t>(l.lengthB);
  l.version = l.names + 640;
  l.extraLength = l.version + 2;
  l.elementLength = l.extraLength + 4 + static_cast<size_t>(Long(b, l.extraLength));
  l.trailer = l.elementLength + 4 + static_cast<size_t>(Long(b, l.elementLength));
  return l;
}

class MacroSetFileTest : public MacroKit {
 protected:
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int i = 0; i < Count(); ++i) out.push_back(Name(i));
    return out;
  }
  std::string Dir() { return dxtest::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
  std::string Save(const std::string& path) { return Run("file \"" + path + "\"\nchoose \"Save Set...\"\n"); }
  std::string Load(const std::string& path) { return Run("file \"" + path + "\"\nchoose \"Load Set...\"\n"); }
  size_t Beeps() { return dxwin::Shown().beeps.size(); }
  std::vector<std::string> Questions() {
    std::vector<std::string> out;
    for (const dxwin::MessageBoxRecord& m : dxwin::Shown().messageBoxes) out.push_back(m.text);
    return out;
  }
};

TEST_F(MacroSetFileTest, TheFileFramesTheBlocksNamesVersionAndTrailerTheSameEachTime) {
  Run(RectMacro(100, 100, 140, 120, "Frame") + RectMacro(100, 100, 120, 160, "Tall"));
  const std::string dir = Dir();
  Save(dir + "/a.mcr");
  Save(dir + "/b.mcr");
  const Bytes a = ReadBytes(dir + "/a.mcr");
  ASSERT_GT(a.size(), 660u);
  EXPECT_EQ(a, ReadBytes(dir + "/b.mcr"));
  const Layout l = LayoutOf(a);
  EXPECT_GT(l.lengthA, 0);
  EXPECT_GT(l.lengthB, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a[l.names])), "Frame");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a[l.names + 20])), "Tall");
  EXPECT_EQ(a[l.version] | a[l.version + 1] << 8, 105);
  EXPECT_EQ(Long(a, l.extraLength), 0);
  EXPECT_EQ(Long(a, l.elementLength), 0);
  EXPECT_EQ(l.trailer + 4, a.size());
  EXPECT_EQ(Bytes(a.end() - 4, a.end()), (Bytes{0x9C, 0x2B, 0x00, 0x00}));
  EXPECT_EQ(Beeps(), 0u);
}

TEST_F(MacroSetFileTest, ThirtyThreeMacrosWriteTheThirtyThirdNameAfterTheVersion) {
  std::string script;
  for (int i = 1; i <= 33; ++i) script += RectMacro(100, 100, 110 + i, 120, "M" + std::to_string(i));
  Run(script);
  const std::string dir = Dir();
  Save(dir + "/33.mcr");
  const Bytes b = ReadBytes(dir + "/33.mcr");
  const Layout l = LayoutOf(b);
  EXPECT_EQ(Long(b, l.extraLength), 20);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[l.extraLength + 4])), "M33");
  Run("answer yes\nchoose \"Delete\" \"M33\"\n");
  Save(dir + "/32.mcr");
  const Bytes c = ReadBytes(dir + "/32.mcr");
  EXPECT_EQ(Long(c, LayoutOf(c).extraLength), 0);
}

// Older versions, the other byte order, loading twice: the masters come back with their names,
// pens and fills, appended to what the document has.
TEST_F(MacroSetFileTest, LoadingAppendsTheFilesMastersInEveryVersionAndByteOrder) {
  Run(RectMacro(100, 100, 140, 120, "Frame") + RectMacro(100, 100, 120, 160, "Tall"));
  const std::string dir = Dir();
  Save(dir + "/v105.mcr");
  const Bytes v105 = ReadBytes(dir + "/v105.mcr");
  const Layout l = LayoutOf(v105);
  Bytes v104(v105.begin(), v105.begin() + static_cast<ptrdiff_t>(l.extraLength));
  v104[l.version] = 104;
  v104.insert(v104.end(), {0, 0, 0, 0, 0x9C, 0x2B, 0, 0});
  Bytes v103(v105.begin(), v105.begin() + static_cast<ptrdiff_t>(l.extraLength));
  v103[l.version] = 103;
  v103.insert(v103.end(), {0x9C, 0x2B, 0, 0});
  Bytes swapped = v105;
  for (size_t at : {size_t{0}, size_t{4}, swapped.size() - 4}) std::reverse(swapped.begin() + static_cast<ptrdiff_t>(at), swapped.begin() + static_cast<ptrdiff_t>(at + 4));
  WriteBytes(dir + "/v104.mcr", v104);
  WriteBytes(dir + "/v103.mcr", v103);
  WriteBytes(dir + "/swapped.mcr", swapped);
  for (const char* file : {"v105", "v104", "v103", "swapped"}) {
    Run("document\n" + RectMacro(10, 10, 30, 30, "Own"));
    Load(dir + "/" + file + ".mcr");
    Load(dir + "/" + file + ".mcr");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Own", "Frame", "Tall", "Frame", "Tall"})) << file;
    ASSERT_EQ(Count(), 5) << file;
    const ObjectHeader* m = host_->Header(Master(2));
    EXPECT_EQ(m->penWidth, 3) << file;
    EXPECT_EQ(m->fillPattern, 2) << file;
    EXPECT_EQ(m->bounds[2] - m->bounds[0], 60) << file;
    EXPECT_EQ(m->bounds[3] - m->bounds[1], 20) << file;
    ExpectSoundDocument(file);
  }
  EXPECT_EQ(Beeps(), 0u);
}

// Every cut of a file and every lying length fails quietly: the set is as it was and nothing
// of the reading stays (the objects and the handles are the same as before).
TEST_F(MacroSetFileTest, CutFilesAndHostileLengthsLeaveTheSetAsItWas) {
  Run(RectMacro(100, 100, 140, 120, "Frame"));
  const std::string dir = Dir();
  Save(dir + "/good.mcr");
  const Bytes good = ReadBytes(dir + "/good.mcr");
  const Layout l = LayoutOf(good);
  std::vector<std::pair<std::string, Bytes>> cases;
  for (size_t cut : {size_t{0}, size_t{3}, size_t{7}, size_t{20}, l.names + 5, l.version + 1, l.extraLength + 2, l.elementLength + 2,
                     good.size() - 1}) {
    Bytes b(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut));
    cases.push_back({"cut at " + std::to_string(cut), b});
  }
  auto with = [&](size_t at, int32_t v) {
    Bytes b = good;
    PutLong(b, at, v);
    return b;
  };
  cases.push_back({"lengthA -1", with(0, -1)});
  cases.push_back({"lengthA huge", with(0, 0x7FFFFFF0)});
  cases.push_back({"lengthB past the end", with(4, l.lengthB + 10000)});
  cases.push_back({"lengthA one short", with(0, l.lengthA - 1)});
  cases.push_back({"extraLength -20", with(l.extraLength, -20)});
  cases.push_back({"extraLength 7", with(l.extraLength, 7)});
  cases.push_back({"extraLength past the end", with(l.extraLength, 2000)});
  cases.push_back({"elementLength 100", with(l.elementLength, 100)});
  cases.push_back({"elementLength -132", with(l.elementLength, -132)});
  cases.push_back({"elementLength past the end", with(l.elementLength, 132 * 40)});
  Bytes garbled = good;
  garbled[8] ^= 0xFF;  // the host's own block no longer reads
  cases.push_back({"block A garbled", garbled});
  Run("document\n" + RectMacro(10, 10, 30, 30, "Own"));
  const size_t objects = host_->LayerObjects().size();
  const size_t held = host_->Leaks(tool_).size();  // the pictures' cache
  for (const auto& [what, bytes] : cases) {
    WriteBytes(dir + "/bad.mcr", bytes);
    const std::vector<uint8_t> drawing = host_->ObjectData(List());
    Load(dir + "/bad.mcr");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Own"})) << what;
    EXPECT_EQ(host_->ObjectData(List()), drawing) << what;
    EXPECT_EQ(host_->LayerObjects().size(), objects) << what;
    EXPECT_EQ(host_->Leaks(tool_).size(), held) << host_->LeakReport(tool_) << what;
    EXPECT_EQ(host_->ObjectLeakReport(tool_), "") << what;
    ExpectSoundDocument(what);
  }
  // Only the host's refusals of block A are heard: the garbled block and the one a byte short
  // (its lengths fit the file, the host's own block does not read).
  EXPECT_EQ(Beeps(), 2u);
}

// Save then Clear asks no save question; Clear after New asks it, and Cancel there, or No at the
// clear question, leaves the set. Yes makes the instances ordinary objects that look the same.
TEST_F(MacroSetFileTest, ClearSetAsksWhatItMustAndUnlinksEveryInstance) {
  const std::string dir = Dir();
  Run(RectMacro(100, 100, 140, 120, "Frame") + "draw 20 20\ndraw 80 40\n");
  const std::string save = "Save the Current Macro Set?";
  const std::string clear = "Clearing Set Will Unlink All Linked Macros. Continue?";
  Run("answer cancel\nchoose \"Clear Set\"\n");
  EXPECT_EQ(Questions(), (std::vector<std::string>{save}));
  EXPECT_EQ(Count(), 1);
  Run("answer no\nanswer no\nchoose \"Clear Set\"\n");
  EXPECT_EQ(Questions(), (std::vector<std::string>{save, save, clear}));
  EXPECT_EQ(Count(), 1);
  Save(dir + "/s.mcr");
  EXPECT_EQ(dxwin::Shown().messageBoxes.back().caption, "Draxel");
  SetView(2.0, 30, 20);
  const dxtest::Image before = Render(300, 200, "before");
  Run("palette Macr\n");
  ASSERT_EQ(hostapp::Palettes(*host_).size(), 1u);
  Run("answer yes\nchoose \"Clear Set\"\n");
  EXPECT_EQ(Questions().size(), 4u);
  EXPECT_EQ(Questions().back(), clear);
  EXPECT_EQ(Count(), 0);
  EXPECT_TRUE(Instances().empty());
  EXPECT_EQ(host_->LayerObjects().size(), 2u);
  EXPECT_TRUE(hostapp::Palettes(*host_).empty());
  EXPECT_EQ(Render(300, 200, "after").picture.pixels, before.picture.pixels);
  ExpectSoundDocument();
  // Nothing changed since: the next Clear asks only the clear question.
  Run(RectMacro(10, 10, 30, 30, "New") + "answer yes\nchoose \"Clear Set\"\n");
  EXPECT_EQ(Questions().size(), 6u);
}

// A cancelled save and a save whose third write fails keep the set unsaved, and the file that
// was there stays byte for byte.
TEST_F(MacroSetFileTest, ASaveThatDidNotReachItsFileKeepsTheQuestion) {
  const std::string dir = Dir();
  Run(RectMacro(100, 100, 140, 120, "Frame"));
  Save(dir + "/old.mcr");
  const Bytes old = ReadBytes(dir + "/old.mcr");
  Run(RectMacro(100, 100, 120, 160, "Tall"));
  Run("file cancel\nchoose \"Save Set...\"\n");
  EXPECT_EQ(Beeps(), 0u);
  hostapp::FailFileWrite(*host_, 3);
  std::string out, error;
  EXPECT_FALSE(TryRun("file \"" + dir + "/old.mcr\"\nchoose \"Save Set...\"\n", &out, &error));
  EXPECT_NE(error.find("the disk is full"), std::string::npos) << error;
  EXPECT_EQ(Beeps(), 1u);
  EXPECT_EQ(ReadBytes(dir + "/old.mcr"), old);
  Run("answer cancel\nchoose \"Clear Set\"\n");
  EXPECT_EQ(Questions().back(), "Save the Current Macro Set?");
  EXPECT_EQ(Count(), 2);
}

// The document's element records travel with the set: three records in a file are added to the
// document loading it and saved again; a block the new list refuses leaves the masters loaded
// and no handle behind.
TEST_F(MacroSetFileTest, ElementRecordsGoIntoTheDocumentAndBackIntoItsFile) {
  Run(RectMacro(100, 100, 140, 120, "Frame"));
  const std::string dir = Dir();
  Save(dir + "/plain.mcr");
  const Bytes plain = ReadBytes(dir + "/plain.mcr");
  const Layout l = LayoutOf(plain);
  Bytes records(3 * 132);
  for (size_t i = 0; i < records.size(); ++i) records[i] = static_cast<uint8_t>(i * 7);
  Bytes three = plain;
  PutLong(three, l.elementLength, 396);
  three.insert(three.begin() + static_cast<ptrdiff_t>(l.trailer), records.begin(), records.end());
  WriteBytes(dir + "/three.mcr", three);
  Run("document\n");
  Load(dir + "/three.mcr");
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(hostapp::DocumentElementBytes(*host_), records);
  Save(dir + "/again.mcr");
  const Bytes again = ReadBytes(dir + "/again.mcr");
  EXPECT_EQ(Long(again, LayoutOf(again).elementLength), 396);
  EXPECT_EQ(again, three);
  // An empty block: the list refuses it (slot 7 answers 0), the masters still come.
  Run("document\n");
  const size_t held = host_->Leaks(tool_).size();  // the pictures' cache
  Load(dir + "/plain.mcr");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Frame"}));
  EXPECT_TRUE(hostapp::DocumentElementBytes(*host_).empty());
  EXPECT_EQ(host_->Leaks(tool_).size(), held) << host_->LeakReport(tool_);
}

// A set of two whose second master holds an instance of the first, loaded into a document of
// three macros: the nested instance names the fourth macro, and the placed second master draws
// as it did in the first document.
TEST_F(MacroSetFileTest, ANestedInstanceNamesItsLoadedMaster) {
  const std::string dir = Dir();
  Run(RectMacro(100, 100, 140, 120, "Inner") + "draw 20 20\ncreate oval 10 10 90 70\npick all\n" + AddAs("Outer") +
      "delete\n");
  ASSERT_EQ(Count(), 2);
  Save(dir + "/nested.mcr");
  SetView(1.5, 10, 5);
  Run("palette Macr\npalette click 2\npick none\ndraw 60 60\n");
  const dxtest::Image first = Render(240, 200, "first");
  Run("document\n" + RectMacro(10, 10, 20, 20, "A") + RectMacro(10, 10, 30, 20, "B") + RectMacro(10, 10, 40, 20, "C"));
  Load(dir + "/nested.mcr");
  ASSERT_EQ(Names(), (std::vector<std::string>{"A", "B", "C", "Inner", "Outer"}));
  std::vector<int16_t> nested;
  const int16_t outer = Master(4);
  for (int i = 0; i < static_cast<int>(Call(HostGetListItem.kNumber, {outer, -1})); ++i) {
    const ObjectHeader* h = host_->Header(static_cast<ObjectNumber>(Call(HostGetListItem.kNumber, {outer, i})));
    if (h->owner == FourCC("Macr")) nested.push_back(h->param2);
  }
  EXPECT_EQ(nested, (std::vector<int16_t>{3}));
  SetView(1.5, 10, 5);
  Run("palette Macr\npalette click 5\npick none\ndraw 60 60\n");
  EXPECT_EQ(Render(240, 200, "loaded").picture.pixels, first.picture.pixels);
}

// Every failure the host can inject, at every position, leaves Save, Load and Clear either done
// or the set as it was (checked by the sweep's soundness rules).
TEST_F(MacroSetFileTest, NoFailureHalfDoesASetCommand) {
  const std::string dir = Dir();
  const std::string made = RectMacro(100, 100, 140, 120, "Frame") + "draw 20 20\n";
  const std::string saved = made + "file \"" + dir + "/sweep.mcr\"\nchoose \"Save Set...\"\n";
  SweepFailures({
      {"save set", made, "file \"" + dir + "/out.mcr\"\nchoose \"Save Set...\"\n", {}, {}, false},
      {"load set", saved + "document\n" + RectMacro(10, 10, 30, 30, "Own"), "file \"" + dir + "/sweep.mcr\"\nchoose \"Load Set...\"\n", {}, {}, false},
      {"clear set", saved, "answer yes\nchoose \"Clear Set\"\n", {}, {}, false},
  });
}

// Instances copied into another document: a name it has links to its master, a name it lacks
// brings the carried master in under that name (once for two instances of it), and the copied
// originals keep their data as it was.
TEST_F(MacroSetFileTest, PastedInstancesLinkByNameOrBringTheirMaster) {
  Run(RectMacro(100, 100, 140, 120, "Frame") + RectMacro(100, 100, 120, 160, "Tall") +
      "palette Macr\npalette click 1\ndraw 20 20\ndraw 120 20\npalette click 2\ndraw 20 80\n");
  const std::vector<ObjectNumber> originals = Instances();
  ASSERT_EQ(originals.size(), 3u);
  std::vector<std::vector<uint8_t>> before;
  for (ObjectNumber n : originals) before.push_back(host_->ObjectData(n));
  Run("pick all\ncopy\n");
  for (size_t i = 0; i < originals.size(); ++i) {
    EXPECT_EQ(host_->ObjectData(originals[i]), before[i]) << i;
    EXPECT_EQ(host_->Header(originals[i])->attachedObject, 0) << i;
  }
  SetView(1.5, 10, 5);
  const dxtest::Image first = Render(300, 240, "copied");
  Run("document\n" + RectMacro(100, 100, 120, 160, "Tall") + "pick none\npaste\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Tall", "Frame"}));
  std::vector<int16_t> linked;
  for (ObjectNumber n : Instances()) {
    linked.push_back(host_->Header(n)->param2);
    EXPECT_EQ(host_->ObjectData(n).size(), before[0].size()) << "the name record went";
    EXPECT_EQ(host_->Header(n)->attachedObject, 0);
  }
  EXPECT_EQ(linked, (std::vector<int16_t>{1, 1, 0}));
  ExpectSoundDocument();
  SetView(1.5, 10, 5);
  EXPECT_EQ(Render(300, 240, "pasted").picture.pixels, first.picture.pixels);
  // Pasted again: every name is known now, nothing is added.
  Run("pick none\npaste\n");
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Instances().size(), 6u);
}

// Pasted data that lies (an index outside the source's count, a name record past the data's end
// or inside its rectangle) maps nothing and names nothing: that instance becomes an ordinary
// object, the other resolves, and nothing outside the data is read or written.
TEST_F(MacroSetFileTest, HostilePastedInstancesBecomeOrdinaryObjects) {
  Run(RectMacro(100, 100, 140, 120, "Frame") + RectMacro(100, 100, 120, 160, "Tall") +
      "palette Macr\npalette click 1\ndraw 20 20\npalette click 2\ndraw 20 80\n");
  const std::vector<ObjectNumber> originals = Instances();
  ASSERT_EQ(originals.size(), 2u);
  struct Case {
    const char* what;
    int16_t param2;
    uint32_t nameAt;
  };
  for (const Case c : {Case{"index past the source's count", 7, 16}, Case{"index below 0", -3, 16}, Case{"name past the end", 0, 30},
                       Case{"name in the rectangle", 0, 4}, Case{"name far away", 0, 0x7FFFFFF0}}) {
    Run("pick " + std::to_string(originals[0]) + " " + std::to_string(originals[1]) + "\ncopy\n");
    std::vector<ObjectNumber> carried;  // the clipboard's instances, each with its private master
    const std::vector<ObjectNumber> layer = host_->LayerObjects();
    for (ObjectNumber n = 3; n < 400; ++n) {
      const ObjectHeader* h = host_->Header(n);
      if (h && h->owner == FourCC("Macr") && h->attachedObject && std::find(layer.begin(), layer.end(), n) == layer.end())
        carried.push_back(n);
    }
    ASSERT_EQ(carried.size(), 2u) << c.what;
    auto* h = const_cast<ObjectHeader*>(host_->Header(carried[0]));
    h->param2 = c.param2;
    h->linkedObject = c.nameAt;
    const std::string out = Run("paste\n");
    std::vector<ObjectNumber> pasted;
    for (size_t at = out.find('#'); at != std::string::npos; at = out.find('#', at + 1)) pasted.push_back(static_cast<ObjectNumber>(std::stoi(out.substr(at + 1))));
    ASSERT_EQ(pasted.size(), 2u) << c.what;
    EXPECT_EQ(host_->Header(pasted[0])->kind, 4) << c.what;
    EXPECT_EQ(host_->Header(pasted[1])->kind, OBJ_TOOL) << c.what;
    EXPECT_EQ(host_->Header(pasted[1])->param2, 1) << c.what;
    EXPECT_EQ(host_->ObjectData(pasted[1]).size(), 16u) << c.what;
    EXPECT_EQ(Count(), 2) << c.what;
    ExpectSoundDocument(c.what);
  }
}

// A paste under every allocation failure: either it fails, or each pasted instance is linked or
// (its table or its master refused) an ordinary object that carries no name record; the
// document stays sound.
TEST_F(MacroSetFileTest, APasteThatCannotMapPastesOrdinaryObjects) {
  Run(RectMacro(100, 100, 140, 120, "Frame") + "draw 20 20\npick all\ncopy\n");
  int ordinary = 0, linked = 0;
  for (int k = 1; k <= 40; ++k) {
    Run("document\n" + RectMacro(10, 10, 30, 30, "Own"));
    host_->FailAllocation(k);
    std::string out, error;
    const bool pasted = TryRun("paste\n", &out, &error);
    host_->FailAllocation(0);
    for (ObjectNumber n : host_->LayerObjects()) {
      const ObjectHeader* h = host_->Header(n);
      if (h->owner != FourCC("Macr")) continue;
      const std::vector<uint8_t> d = host_->ObjectData(n);
      // The name record went, or (the data could not shrink) a stepped-over record covers it.
      EXPECT_TRUE(d.size() == 16u || (d.size() == 36u && d[16] == 0 && d[17] == 0 && d[18] == 16)) << k;
      EXPECT_EQ(h->attachedObject, 0) << k;
      (h->kind == 4 ? ordinary : linked) += pasted ? 1 : 0;
    }
    ExpectSoundDocument("failure " + std::to_string(k));
  }
  EXPECT_GT(ordinary, 0);
  EXPECT_GT(linked, 0);
}

// The main road as a script, at zoom 1.5 scrolled: a set saved and cleared, a new document, the
// file loaded and its macros placed where they were: the second picture is the first.
TEST_F(MacroSetFileTest, ASavedSetPlacedInANewDocumentDrawsTheSamePicture) {
  const std::string dir = Dir();
  const std::string place = "palette Macr\npalette click 1\ndraw 40 40\npalette click 2\ndraw 200 60\npick none\n";
  Run("view 1.5 10 10\n" + RectMacro(20, 20, 80, 50, "Box") + "create oval 20 20 60 60\npick all\n" + AddAs("Disc") +
      "delete\n" + place + "render " + dir + "/first.png\nfile \"" + dir + "/set.mcr\"\nchoose \"Save Set...\"\n"
      "answer yes\nchoose \"Clear Set\"\ndocument\nview 1.5 10 10\nfile \"" + dir + "/set.mcr\"\n"
      "choose \"Load Set...\"\n" + place + "render " + dir + "/second.png\n");
  const dxtest::Image first = dxtest::LoadPng(dir + "/first.png"), second = dxtest::LoadPng(dir + "/second.png");
  EXPECT_GT(first.Ink(), 100);
  EXPECT_EQ(second.picture.pixels, first.picture.pixels);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Box", "Disc"}));
  EXPECT_GT(Render(480, 360, "loaded").Ink(), 100);  // kept to be looked at
}

}  // namespace
}  // namespace macros
