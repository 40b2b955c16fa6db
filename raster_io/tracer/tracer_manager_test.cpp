// The Auto Trace Manager as the scripted user drives it: each built-in preset's options, the
// stored presets in the combo and their check, OK putting a preset in force for the next trace
// (at a zoomed-out, scrolled view), and Cancel leaving the settings alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hostapp/testing/kit.h"
#include "trace_presets.h"
#include "tracer.h"
#include "tracer_testing.h"

namespace {

using dxtest::LTRB;

class TraceManagerTest : public dxtest::ToolKit<tracer::kSignature> {
 protected:
  // The six check boxes as "CFXESt" letters of those checked (Centerline, Corners, Filter, fiXed
  // ends, Smooth, Trace sample).
  static std::string Checks(const dxwin::DialogRecord& d) {
    const char* letters[6] = {"C", "K", "F", "X", "S", "T"};
    std::string out;
    for (const auto& c : d.controls)
      if (c.id >= 102 && c.id <= 107 && c.check) out += letters[c.id - 102];
    return out;
  }
  void Store(const std::string& name, const void* bytes, size_t size) {
    HostHandle h = HostAllocHandle(static_cast<int32_t>(size), 2);
    std::memcpy(HostLockHandle(h), bytes, size);
    uint8_t pname[256] = {static_cast<uint8_t>(name.size())};
    std::memcpy(pname + 1, name.data(), name.size());
    ASSERT_EQ(HostStorePut(tracer::kStoreCreator, tracer::kStoreType, h, 0, pname), 0);
    HostFreeHandle(h);
  }
  // The pen of the first object a polygon trace of a thick bar makes.
  int TracedPen() {
    Run("document\n");
    const auto rows = tracertest::Rows(60, 40, {{6, 14, 54, 20}});
    const ObjectNumber picture = tracertest::Paint(MakeBitmap(LTRB(0, 0, 60, 40), 60, 40, 1), rows);
    Run("view 0.5 -20 -10\npick " + std::to_string(picture) + "\nchoose \"Polygon\"\n");
    const ObjectNumber group = host().LayerObjects().back();
    if (HostGetListItem(group, kListCount) < 1) return -1;
    return host().Header(HostGetListItem(group, 0))->penWidth;
  }
};

TEST_F(TraceManagerTest, EachBuiltInShowsItsOptions) {
  const std::pair<int, const char*> cases[] = {{0, "KFXS"}, {1, "CKFX"}, {2, "FX"}, {3, "CKFXS"}};
  for (auto [index, checks] : cases) {
    const dxwin::DialogRecord d = OpenDialog(tool_, "select 108 " + std::to_string(index) + "\nclick 2\n");
    EXPECT_EQ(d.caption, "Auto Trace Manager");
    EXPECT_EQ(Checks(d), checks) << index;
    for (const auto& c : d.controls)
      if (c.id == 108) {
        EXPECT_EQ(c.items, (std::vector<std::string>{"300 DPI Scan", "72 DPI Line Art", "Freehand Curve", "300 CenterLine"}));
      }
  }
}

TEST_F(TraceManagerTest, OkPutsThePresetInForceAndCancelDoesNot) {
  EXPECT_EQ(TracedPen(), 1);  // the defaults trace the outline, with a pen of 1
  // Cancel after choosing "72 DPI Line Art": still the outline.
  Run("tool CFIT\nselect 108 1\nclick 2\nmanager\n");
  EXPECT_EQ(TracedPen(), 1);
  // OK: the centre line, drawn with the pen of the passes it took (6 for a bar 6 pixels thick).
  Run("tool CFIT\nselect 108 1\nclick 1\nmanager\n");
  EXPECT_EQ(TracedPen(), 4);
  // The choice is kept for the next opening.
  const dxwin::DialogRecord d = OpenDialog(tool_, "click 2\n");
  EXPECT_EQ(Checks(d), "CKFX");
}

TEST_F(TraceManagerTest, StoredPresetsFollowTheBuiltInsAndOnlyFittingOnesAreUsed) {
  tracer::TraceRecord good{};
  std::strcpy(good.name, "Mine");
  tracer::ToRecord(tracer::TraceSettings{}, &good);
  good.centerline = 1;
  good.smooth = 0;
  tracer::TraceRecord wild = good;
  wild.tolerance = 40 << 16;  // past 15.0
  Store("Mine", &good, sizeof good);
  Store("Short", &good, 60);
  Store("Wild", &wild, sizeof wild);
  // A fitting record shows its options; the others stand for the first built-in.
  const std::pair<int, const char*> cases[] = {{4, "C"}, {5, "KFXS"}, {6, "KFXS"}};
  for (auto [index, checks] : cases) {
    const dxwin::DialogRecord d = OpenDialog(tool_, "select 108 " + std::to_string(index) + "\nclick 2\n");
    EXPECT_EQ(Checks(d), checks) << index;
    for (const auto& c : d.controls) {
      if (c.id == 108) {
        EXPECT_EQ(c.items.size(), 7u);
      }
    }
  }
  // The check itself: length, tolerance, flags, levels.
  EXPECT_TRUE(tracer::RecordFits(&good, sizeof good));
  EXPECT_FALSE(tracer::RecordFits(&good, 92));
  tracer::TraceRecord r = good;
  r.tolerance = (1 << 15) - 1;
  EXPECT_FALSE(tracer::RecordFits(&r, sizeof r));
  r = good;
  r.corners = 2;
  EXPECT_FALSE(tracer::RecordFits(&r, sizeof r));
  r = good;
  r.cornerLevel = 0;
  EXPECT_FALSE(tracer::RecordFits(&r, sizeof r));
  // A name without its NUL is read within its 40 bytes.
  std::memset(r.name, 'A', sizeof r.name);
  char name[tracer::kNameSize + 1];
  tracer::RecordName(r, name);
  EXPECT_EQ(std::string(name), std::string(40, 'A'));
}

std::vector<std::string> Messages() {
  std::vector<std::string> out;
  for (const auto& m : dxwin::Shown().messageBoxes) out.push_back(m.text);
  return out;
}

TEST_F(TraceManagerTest, SaveAndDeleteKeepTheBuiltInsAndTheOtherPresets) {
  const int16_t before = HostStoreCount(tracer::kStoreCreator, tracer::kStoreType);
  // A built-in's name is refused; so is deleting a built-in.
  dxwin::ClearShown();
  OpenDialog(tool_, "click 500\ntype 101 \"300 DPI Scan\"\nclick 1\nanswer ok\nselect 108 2\nclick 501\nanswer ok\nclick 2\n");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"300 DPI Scan Is An AutoTrace Standard \n And Cannot be saved!",
                                                  "Freehand Curve Is An AutoTrace Standard \n and Cannot be deleted!"}));
  EXPECT_EQ(HostStoreCount(tracer::kStoreCreator, tracer::kStoreType), before);
  // Two new presets, "A" from "72 DPI Line Art" and "B" from "Freehand Curve": each is stored
  // and selected.
  dxwin::DialogRecord d = OpenDialog(tool_,
                                     "select 108 1\nclick 500\ntype 101 \"A\"\nclick 1\n"
                                     "select 108 2\nclick 500\ntype 101 \"B\"\nclick 1\nclick 2\n");
  EXPECT_EQ(HostStoreCount(tracer::kStoreCreator, tracer::kStoreType), before + 2);
  for (const auto& c : d.controls) {
    if (c.id == 108) {
      ASSERT_EQ(c.items.size(), 6u);
      EXPECT_EQ(c.items[4], "A");
      EXPECT_EQ(c.selection, 5);
    }
  }
  // Saving as "A" while "B" is selected, with Smooth checked: Yes replaces A, and B is kept.
  dxwin::ClearShown();
  OpenDialog(tool_, "select 108 5\ncheck 106 1\nclick 500\ntype 101 \"A\"\nclick 1\nanswer yes\nclick 2\n");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"\"A\" Exists \n Overwrite ?"}));
  EXPECT_EQ(HostStoreCount(tracer::kStoreCreator, tracer::kStoreType), before + 2);
  auto checksOf = [&](const std::string& name) {
    const int16_t n = HostStoreCount(tracer::kStoreCreator, tracer::kStoreType);
    for (int16_t i = 1; i <= n; ++i) {
      uint8_t stored[256] = {};
      HostStoreGetName(tracer::kStoreCreator, tracer::kStoreType, i, stored);
      if (std::string(reinterpret_cast<const char*>(stored + 1), stored[0]) != name) continue;
      return Checks(OpenDialog(tool_, "select 108 " + std::to_string(i + 3) + "\nclick 2\n"));
    }
    return std::string("missing");
  };
  EXPECT_EQ(checksOf("A"), "FXS");   // B's options, with Smooth
  EXPECT_EQ(checksOf("B"), "FX");    // as saved
  // No leaves it as it was.
  OpenDialog(tool_, "select 108 4\ncheck 102 1\nclick 500\ntype 101 \"B\"\nclick 1\nanswer no\nclick 2\n");
  EXPECT_EQ(checksOf("B"), "FX");
  // Delete with Yes removes the entry and shows the first built-in.
  const int16_t indexOfB = [&] {
    for (int16_t i = 1; i <= HostStoreCount(tracer::kStoreCreator, tracer::kStoreType); ++i) {
      uint8_t stored[256] = {};
      HostStoreGetName(tracer::kStoreCreator, tracer::kStoreType, i, stored);
      if (stored[0] == 1 && stored[1] == 'B') return i;
    }
    return int16_t{0};
  }();
  ASSERT_GT(indexOfB, 0);
  d = OpenDialog(tool_, "select 108 " + std::to_string(indexOfB + 3) + "\nclick 501\nanswer yes\nclick 2\n");
  EXPECT_EQ(HostStoreCount(tracer::kStoreCreator, tracer::kStoreType), before + 1);
  EXPECT_EQ(checksOf("B"), "missing");
  EXPECT_EQ(Checks(d), "KFXS");
}

}  // namespace
