// The Auto Trace Manager as the scripted user drives it: each built-in preset's options, the
// stored presets in the combo and their check, OK putting a preset in force for the next trace
// (at a zoomed-out, scrolled view), and Cancel leaving the settings alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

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
  // The record that Save stores after the given drags (under `name`), read back from the store.
  tracer::TraceRecord SavedAfter(const std::string& actions, const std::string& name) {
    OpenDialog(tool_, actions + "click 500\ntype 101 \"" + name + "\"\nclick 1\nclick 2\n");
    tracer::TraceRecord r{};
    const int16_t n = HostStoreCount(tracer::kStoreCreator, tracer::kStoreType);
    for (int16_t i = 1; i <= n; ++i) {
      uint8_t stored[256] = {};
      HostStoreGetName(tracer::kStoreCreator, tracer::kStoreType, i, stored);
      if (std::string(reinterpret_cast<const char*>(stored + 1), stored[0]) != name) continue;
      const HostHandle h = HostStoreGetIndexed(tracer::kStoreCreator, tracer::kStoreType, i);
      if (h && HostGetHandleSize(h) >= static_cast<int32_t>(sizeof r)) std::memcpy(&r, HostLockHandle(h), sizeof r);
      if (h) HostStoreRelease(h);
    }
    return r;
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

// The formulas, for the dialog's height H and step: the thumb at the top gives 0.5, 15.0 only at
// y = H (and beyond), the corner levels a step apart and held to the levels a record keeps.
TEST(TraceSliderValues, ToleranceAndCornerLevelOfAThumb) {
  constexpr int H = 300, step = (H + 6) / 7 - 1;
  EXPECT_EQ(tracer::ToleranceOfThumb(-4, H), 1 << 15);
  EXPECT_EQ(tracer::ToleranceOfThumb(-3, H), 1 << 15);
  EXPECT_NEAR(tracer::ToleranceOfThumb(H / 2 - 3, H) / 65536.0, 0.5 * std::sqrt(30.0), 1e-4);
  EXPECT_EQ(tracer::ToleranceOfThumb(H - 3, H), 15 << 16);
  EXPECT_EQ(tracer::ToleranceOfThumb(2 * H, H), 15 << 16);
  EXPECT_EQ(tracer::CornerLevelOfThumb(H - step, H, step), 1);
  EXPECT_EQ(tracer::CornerLevelOfThumb(H - 2 * step, H, step), 2);
  EXPECT_EQ(tracer::CornerLevelOfThumb(H - 2 * step - 1, H, step), 3);
  EXPECT_EQ(tracer::CornerLevelOfThumb(-4, H, step), tracer::kMostCornerLevel);
  EXPECT_EQ(tracer::CornerLevelOfThumb(H + 50, H, step), 1);
}

// Drags of the thumbs as the user makes them: the thumb follows inside its control, the corner
// thumb stops at sixths, a press beside the thumb moves nothing, and the values follow the
// thumbs (what Save stores).
TEST_F(TraceManagerTest, TheThumbsFollowTheDragAndSetTheValues) {
  struct Case {
    const char* what;
    const char* drags;
    int toleranceTop, cornerTop;
  } cases[] = {
      {"tolerance to the top", "drag 212 40 25 40 0\n", -4, 44},
      {"tolerance to the bottom", "drag 212 40 25 40 100\n", 96, 44},
      {"tolerance past the control", "drag 212 40 25 40 400\n", 96, 44},
      {"a press beside the thumb", "drag 212 10 25 10 90\n", 21, 44},
      {"corners at the first sixth", "check 103 1\ndrag 211 40 48 40 5\n", 21, 12},
      {"corners at the third sixth", "check 103 1\ndrag 211 40 48 40 33\n", 21, 44},
      {"corners past the bottom", "check 103 1\ndrag 211 40 48 40 300\n", 21, 96},
  };
  std::vector<Fixed> tolerances;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tracer::TraceRecord r = SavedAfter(c.drags, std::string("T") + c.what);
    EXPECT_EQ(tracer::ReadThumb(r, false).top, c.toleranceTop);
    EXPECT_EQ(tracer::ReadThumb(r, false).bottom, c.toleranceTop + 8);
    EXPECT_EQ(tracer::ReadThumb(r, true).top, c.cornerTop);
    tolerances.push_back(+r.tolerance);
    EXPECT_EQ(+r.cornerLevel2, 2 * r.cornerLevel);
  }
  EXPECT_EQ(tolerances[0], 1 << 15) << "the thumb at the top is 0.5";
  EXPECT_GT(tolerances[1], tolerances[3]) << "lower is tighter";
  EXPECT_EQ(tolerances[1], tolerances[2]) << "held at the control's bottom";
}

// Corners off: the corner slider and its labels are disabled, and the slider is framed white.
TEST_F(TraceManagerTest, WithoutCornersTheCornerSliderIsDisabled) {
  for (int corners : {0, 1}) {
    SCOPED_TRACE(corners);
    const dxwin::DialogRecord d = OpenDialog(tool_, "select 108 2\ncheck 103 " + std::to_string(corners) + "\nclick 2\n");
    for (const auto& c : d.controls) {
      if (c.id == 211 || c.id == 311 || c.id == 312) {
        EXPECT_EQ(c.enabled, corners == 1) << c.id;
      }
      if (c.id == 212) {
        EXPECT_TRUE(c.enabled);
      }
    }
  }
}

// The sample: the picture always; with Trace Sample its traced outline (or centre lines) in red
// over it, at the dialog's settings. Looked at in the written pictures.
TEST_F(TraceManagerTest, TheSampleShowsItsTraceWithTraceSample) {
  auto red = [](const dxwin::DialogRecord& d, const std::string& name) {
    const std::string path = dxtest::FreshDir("sample") + "/" + name + ".png";
    std::string error;
    EXPECT_TRUE(dxwin::WritePng(d.picture, path, &error)) << error;
    const dxtest::Image image = dxtest::LoadPng(path);
    int n = 0, black = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        n += image.Rgb(x, y) == 0xFF0000;
        black += image.Rgb(x, y) == 0;
      }
    return std::pair<int, int>{n, black};
  };
  const auto plain = red(OpenDialog(tool_, "check 107 0\nclick 2\n"), "plain");
  const auto outline = red(OpenDialog(tool_, "check 107 1\ncheck 102 0\nclick 2\n"), "outline");
  const auto centre = red(OpenDialog(tool_, "check 107 1\ncheck 102 1\nclick 2\n"), "centre");
  EXPECT_EQ(plain.first, 0);
  EXPECT_GT(plain.second, 1500) << "the sample picture is drawn";
  EXPECT_GT(outline.first, 200) << "the outlines are traced";
  EXPECT_GT(centre.first, 150) << "the centre lines are traced";
  EXPECT_NE(outline.first, centre.first);
}

}  // namespace
