// The style-set tool through the host: the submenu, New from the caret and from the defaults,
// names cut and untitled, applying a set, the Edit dialog's rename, delete and Cancel, a change
// through the Type Specifications dialog updating the texts that carry it (one undo), a new
// text's stamp, a list of the other byte order, and a menu update while the Edit dialog runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "host/services.h"
#include "host/text.h"
#include "host/tool.h"
#include "host/values.h"
#include "hostapp/testing/kit.h"
#include "hostapp/text.h"
#include "style_core.h"
#include "windows.h"

namespace style {
namespace {

class StyleTest;
StyleTest* g_updating = nullptr;  // the test whose timer sends menu updates
int g_updates = 0;

using dxtest::LTRB;
using dxtest::U;

struct Sets {
  StyleSetListHeader header{};
  std::vector<StyleSetEntry> entries;
};

class StyleTest : public dxtest::ToolKit<kSignature> {
 public:
  // What the host sends when the menu holding "Style Sets" drops down.
  void MenuUpdate() {
    ++g_updates;
    Send(tool_, TM_MENU_UPDATE, static_cast<intptr_t>(ToolData(tool_)),
         static_cast<intptr_t>(*reinterpret_cast<HostHandle*>(host_->GetValueInt(HV_203))));
  }

 protected:
  // The list the document keeps; no header (count 0, version 0) when none is stored.
  Sets Stored() {
    Sets out;
    HostHandle h = 0;
    if (Call(HostGetToolData.kNumber, {static_cast<intptr_t>(kSignature), reinterpret_cast<intptr_t>(&h), 0}) != 0) return out;
    const auto* p = reinterpret_cast<const uint8_t*>(Call(HostLockHandle.kNumber, {h}));
    const auto size = static_cast<size_t>(Call(HostGetHandleSize.kNumber, {h}));
    std::memcpy(&out.header, p, sizeof out.header);
    for (size_t i = 0; i < EntriesHeld(p, size); ++i) {
      StyleSetEntry e;
      std::memcpy(&e, p + sizeof out.header + i * sizeof e, sizeof e);
      out.entries.push_back(e);
    }
    Call(HostFreeHandle.kNumber, {h});
    return out;
  }
  void Store(const std::vector<uint8_t>& bytes) {
    HostHandle h = static_cast<HostHandle>(Call(HostAllocHandle.kNumber, {static_cast<intptr_t>(bytes.size()), 2}));
    std::memcpy(reinterpret_cast<void*>(Call(HostLockHandle.kNumber, {h})), bytes.data(), bytes.size());
    ASSERT_EQ(Call(HostPutToolData.kNumber, {static_cast<intptr_t>(kSignature), h, 0}), 0);
    Call(HostFreeHandle.kNumber, {h});
  }
  // "New..." with the name typed in the dialog.
  void NewSet(const std::string& name) { Run("type 3 \"" + name + "\"\nclick 1\nchoose \"Style Sets\" \"New...\"\n"); }
  void Apply(const std::string& name) { Run("choose \"Style Sets\" \"" + name + "\"\n"); }
  std::string ShownText(int control) {
    for (const dxwin::ControlRecord& c : dxwin::Shown().dialogs.back().controls) {
      if (c.id == control) return c.text;
    }
    return "";
  }
  std::vector<std::string> ListItems() {
    for (const dxwin::ControlRecord& c : dxwin::Shown().dialogs.back().controls) {
      if (c.id == 9) return c.items;
    }
    return {};
  }
  // A text of two runs: "Head" in set `first`, " body" in set `second` (applied to the selected
  // characters while it is open).
  ObjectNumber TwoRunText(int x, int y, const std::string& first, const std::string& second) {
    const std::string made = Run("text new " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 200) + " " +
        std::to_string(y + 40) + "\ntext type \"Head body\"\ntext select 0 4\n");
    Apply(first);
    Run("text select 4 9\n");
    Apply(second);
    Run("text end\n");
    return static_cast<ObjectNumber>(std::stoi(made.substr(made.find('#') + 1)));
  }
  std::vector<hostapp::TextRunInfo> Runs(ObjectNumber t) { return hostapp::TextRuns(*host_, t); }
  // The host's text defaults (HV_8): font, size, line spacing, justification, leading, scale.
  void SetDefaults(int16_t font, int16_t size, Fixed spacing, int16_t justify, Fixed leading, Fixed scale) {
    uint8_t d[38] = {};
    std::memcpy(d, &font, 2);
    std::memcpy(d + 4, &size, 2);
    std::memcpy(d + 12, &spacing, 4);
    std::memcpy(d + 16, &justify, 2);
    std::memcpy(d + 18, &leading, 4);
    std::memcpy(d + 26, &scale, 4);
    host_->SetValue(HV_8, d, sizeof d);
  }
};

TEST_F(StyleTest, SubmenuFollowsTheSets) {
  ExpectDescriptor(tool_, 0, 0x10000200, 0x00000002);
  // With no sets "Edit..." is greyed.
  std::string out, error;
  EXPECT_FALSE(TryRun("choose \"Style Sets\" \"Edit...\"\n", &out, &error));
  EXPECT_NE(error.find("greyed"), std::string::npos) << error;
  NewSet("Heading");
  NewSet("Body");
  const Sets s = Stored();
  ASSERT_EQ(s.header.count, 2);
  EXPECT_EQ(s.header.version, 1);
  EXPECT_EQ(s.header.nextId, 3);
  EXPECT_EQ(s.entries[0].id, 1);
  EXPECT_EQ(s.entries[1].id, 2);
  EXPECT_STREQ(s.entries[1].name, "Body");
  EXPECT_EQ(s.entries[1].mask, kEntryMask);
  EXPECT_EQ(s.entries[1].record.styleSetId, 2);
  // Each set has its item: applying "Body" with nothing selected makes it current.
  Apply("Body");
  EXPECT_EQ(Stored().header.current, 2);
  EXPECT_EQ(host_->GetValueInt(HV_297), static_cast<int64_t>(kSignature));
  ExpectSoundDocument();
}

// Names as the New dialog stores them.
TEST_F(StyleTest, NewNames) {
  const std::string longName(70, 'n');
  const struct {
    std::string typed, stored;
  } cases[] = {{"", "Untitled"}, {longName, longName.substr(0, 63)}, {"Caption", "Caption"}};
  for (const auto& c : cases) NewSet(c.typed);
  const Sets s = Stored();
  ASSERT_EQ(s.entries.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(s.entries[i].name, cases[i].stored) << i;
  // A name cut to 63 characters is the whole name: the field ends inside itself.
  EXPECT_EQ(s.entries[1].name[63], 0);
}

// The capture: the attributes at the caret of the open text, with its paragraph; or the host's
// text defaults when nothing is open or selected.
TEST_F(StyleTest, NewCapturesTheCaretOrTheDefaults) {
  Run("text new 20 20 220 60\ntext type \"Large\"\ntext select 0 5\ntext style size 30 bold\ntext select 2 2\n");
  NewSet("Caret");
  // A selected text, not open: its first character's attributes.
  const std::string made = Run("text end\ntext new 20 80 220 120\ntext type \"Small\"\ntext select 0 5\n"
                               "text style size 9 italic\ntext end\n");
  const ObjectNumber small = static_cast<ObjectNumber>(std::stoi(made.substr(made.find('#') + 1)));
  Pick({small});
  NewSet("Selected");
  Run("pick none\n");
  SetDefaults(3, 17, 0x18000, TEXT_JUSTIFY_RIGHT, -0x20000, 0x18000);
  NewSet("Defaults");
  const Sets s = Stored();
  ASSERT_EQ(s.entries.size(), 3u);
  const TextAttributeRecord& caret = s.entries[0].record;
  EXPECT_EQ(caret.size, 30);
  EXPECT_EQ(caret.style, TEXT_STYLE_BOLD);
  EXPECT_EQ(+caret.lineSpacing, 0x10000);
  EXPECT_EQ(caret.styleSetId, 1);
  EXPECT_EQ(s.entries[1].record.size, 9);
  EXPECT_EQ(s.entries[1].record.style, TEXT_STYLE_ITALIC);
  EXPECT_EQ(host_->GetValueInt(HV_EDIT_TEXT_OBJECT), -1);
  const TextAttributeRecord& d = s.entries[2].record;
  EXPECT_EQ(d.font, 3);
  EXPECT_EQ(d.size, 17);
  EXPECT_EQ(+d.lineSpacing, 0x18000);
  EXPECT_EQ(d.justification, TEXT_JUSTIFY_RIGHT);
  EXPECT_EQ(d.leading, -0x20000);
  EXPECT_EQ(d.hScaleNum * 2, d.hScaleDen * 3);
  EXPECT_EQ(d.vScaleNum, d.hScaleNum);
  EXPECT_EQ(d.setMark, 0);
  // The New dialog described the captured defaults.
  const std::string shown = ShownText(6);
  EXPECT_NE(shown.find("Font: Times New Roman Plain 17 Point, Scaled 150%, Right Justified, 1 \xBD Space -2 Point"),
            std::string::npos)
      << shown;
  // The text read for the capture is no longer open: the user's next text is made as before.
  Run("text new 20 200 220 240\ntext type \"After\"\ntext end\n");
  ExpectSoundDocument();
}

// Rename and Cancel keep the stored name; deleting the current set clears the current id, and its
// id is not given again.
TEST_F(StyleTest, EditRenameCancelAndDelete) {
  NewSet("One");
  NewSet("Two");
  Apply("Two");
  Run("select 9 1\ntype 10 \"Renamed\"\nclick 2\nchoose \"Style Sets\" \"Edit...\"\n");
  EXPECT_STREQ(Stored().entries[1].name, "Two");
  const std::string longName(80, 'r');
  Run("select 9 0\ntype 10 \"" + longName + "\"\nselect 9 1\nclick 3\nclick 1\nchoose \"Style Sets\" \"Edit...\"\n");
  Sets s = Stored();
  ASSERT_EQ(s.header.count, 1);
  EXPECT_EQ(s.entries[0].name, longName.substr(0, 63));
  EXPECT_EQ(s.header.current, 0);
  NewSet("Three");
  s = Stored();
  ASSERT_EQ(s.header.count, 2);
  EXPECT_EQ(s.entries[1].id, 3);
  Apply(longName.substr(0, 63));
  EXPECT_EQ(Stored().header.current, 1);
}

// A change through the Type Specifications dialog updates the runs that carry the set and no
// other; one undo restores both texts; the host defaults follow the current set.
TEST_F(StyleTest, EditedSetUpdatesItsRunsInOneUndo) {
  Run("text new 0 0 10 10\ntext type \"x\"\ntext select 0 1\ntext style size 12\n");
  NewSet("Small");
  Run("text style size 20\n");
  NewSet("Large");
  Run("text end\npick none\n");
  Apply("Small");
  const std::vector<ObjectNumber> texts = {TwoRunText(20, 20, "Small", "Large"), TwoRunText(20, 120, "Large", "Small")};
  std::vector<std::vector<hostapp::TextRunInfo>> before;
  for (ObjectNumber t : texts) before.push_back(Runs(t));
  ASSERT_EQ(before[0].size(), 2u);
  EXPECT_EQ(before[0][0].attributes.styleSetId, 1);
  EXPECT_EQ(before[0][1].attributes.styleSetId, 2);
  const std::string drawn = DrawingBytes();
  Run("pick none\nselect 9 0\nclick 4\ntype 12 \"36\"\nclick 35\nclick 1\nchoose \"Style Sets\" \"Edit...\"\n");
  EXPECT_EQ(Stored().entries[0].record.size, 36);
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::vector<hostapp::TextRunInfo> runs = Runs(texts[i]);
    ASSERT_EQ(runs.size(), 2u);
    for (size_t r = 0; r < 2; ++r) {
      const bool small = runs[r].attributes.styleSetId == 1;
      EXPECT_EQ(runs[r].attributes.size, small ? 36 : 20) << i << " " << r;
      EXPECT_EQ(runs[r].attributes.styleSetId, before[i][r].attributes.styleSetId);
    }
  }
  // The frames grew with the larger runs.
  EXPECT_GT(BoundsOf({texts[0]})[0].bottom - BoundsOf({texts[0]})[0].top, U(36));
  uint8_t defaults[38] = {};
  Call(HostGetSetValue.kNumber, {HV_8, reinterpret_cast<intptr_t>(defaults), 0});
  int16_t size;
  std::memcpy(&size, defaults + 4, 2);
  EXPECT_EQ(size, 36);
  ExpectSoundDocument();
  UndoLast();
  EXPECT_EQ(DrawingBytes(), drawn);
}

// A set no text uses: the list is stored and no object changes (and no undo step is taken).
TEST_F(StyleTest, ChangingAnUnusedSetChangesNoObject) {
  NewSet("Unused");
  Run("create rect 10 10 60 60\n");
  Run("text new 20 80 200 120\ntext type \"plain\"\ntext end\npick none\n");
  const std::string drawn = DrawingBytes();
  Run("select 9 0\nclick 4\ntype 12 \"48\"\nclick 35\nclick 1\nchoose \"Style Sets\" \"Edit...\"\n");
  EXPECT_EQ(Stored().entries[0].record.size, 48);
  EXPECT_EQ(DrawingBytes(), drawn);
}

// A new text the user makes takes the current set: its id, justification, leading and spacing.
TEST_F(StyleTest, NewTextTakesTheCurrentSet) {
  SetDefaults(1, 14, 0x18000, TEXT_JUSTIFY_CENTER, 0x30000, 0x10000);
  NewSet("Centred");
  Apply("Centred");
  const std::string made = Run("text new 20 20 220 60\ntext type \"New\"\ntext end\n");
  const ObjectNumber t = std::stoi(made.substr(made.find('#') + 1));
  const std::vector<hostapp::TextRunInfo> runs = Runs(t);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].attributes.styleSetId, 1);
  EXPECT_EQ(runs[0].attributes.justification, TEXT_JUSTIFY_CENTER);
  EXPECT_EQ(runs[0].attributes.leading, 0x30000);
  EXPECT_EQ(+runs[0].attributes.lineSpacing, 0x18000);
  // Before a document is stored the current set is forgotten.
  Send(tool_, TM_SAVE_STYLES);
  EXPECT_EQ(Stored().header.current, 0);
  EXPECT_EQ(Stored().header.count, 1);
}

// A list the document brought in the other byte order is converted in place in its object.
TEST_F(StyleTest, SwapToolDataConvertsTheObject) {
  std::vector<uint8_t> list(8 + sizeof(StyleSetEntry), 0);
  const uint8_t head[8] = {0, 1, 0, 1, 0, 1, 0, 2};
  std::memcpy(list.data(), head, 8);
  uint8_t* e = list.data() + 8;
  e[1] = 1;                             // id 1
  e[8 + 22] = 0, e[8 + 23] = 3;         // hScaleNum 3
  e[8 + 24] = 0, e[8 + 25] = 5;         // vScaleNum 5
  e[72] = 4;
  std::memcpy(e + 73, "Body", 4);        // a counted name
  const ObjectNumber n = MakeRect(LTRB(0, 0, 10, 10));
  Call(HostSetObjectDataSize.kNumber, {n, static_cast<intptr_t>(list.size()), 0});
  std::memcpy(reinterpret_cast<void*>(Call(HostGetObjectData.kNumber, {n})), list.data(), list.size());
  Send(tool_, TM_SWAP_TOOL_DATA, n);
  StyleSetEntry got;
  const auto* p = reinterpret_cast<const uint8_t*>(Call(HostGetObjectData.kNumber, {n}));
  StyleSetListHeader h;
  std::memcpy(&h, p, sizeof h);
  std::memcpy(&got, p + 8, sizeof got);
  EXPECT_EQ(h.count, 1);
  EXPECT_EQ(h.nextId, 2);
  EXPECT_EQ(got.id, 1);
  EXPECT_EQ(got.record.hScaleNum, 3);
  EXPECT_EQ(got.record.vScaleNum, 5);
  EXPECT_STREQ(got.name, "Body");
}

// A stored count larger than the block: the menu and the dialog show only the sets it holds.
TEST_F(StyleTest, AStoredCountPastItsBlock) {
  std::vector<uint8_t> list(8 + sizeof(StyleSetEntry), 0);
  const StyleSetListHeader h{1, 500, 0, 2};
  std::memcpy(list.data(), &h, sizeof h);
  StyleSetEntry e{};
  e.id = 1;
  e.mask = kEntryMask;
  std::memset(e.name, 'x', sizeof e.name);  // not ended inside its field either
  std::memcpy(list.data() + 8, &e, sizeof e);
  Store(list);
  QueueUser("click 2");
  Run("choose \"Style Sets\" \"Edit...\"\n");
  EXPECT_EQ(ListItems(), std::vector<std::string>{std::string(63, 'x')});
}

// The host may call the tool from inside the Edit dialog: a menu update arriving there reads no
// stored list over the renames and deletions being made.
TEST_F(StyleTest, MenuUpdateInsideTheEditDialogLosesNothing) {
  NewSet("One");
  NewSet("Two");
  NewSet("Three");
  g_updating = this;
  g_updates = 0;
  // F5 pressed in the dialog stands for the host calling in: the message filter sends the menu
  // update the host sends when the menu drops down.
  static HHOOK filter = 0;
  auto proc = [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
    auto* m = reinterpret_cast<MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && m->message == WM_KEYDOWN && m->wParam == VK_F5) {
      g_updating->MenuUpdate();
      return 1;
    }
    return CallNextHookEx(filter, code, wParam, lParam);
  };
  filter = SetWindowsHookEx(WH_MSGFILTER, proc, 0, 0);
  Run("select 9 0\ntype 10 \"First\"\nkey 116\nselect 9 1\nclick 3\nkey 116\nselect 9 1\nclick 3\nclick 1\n"
      "choose \"Style Sets\" \"Edit...\"\n");
  UnhookWindowsHookEx(filter);
  EXPECT_GE(g_updates, 2);
  const Sets s = Stored();
  ASSERT_EQ(s.entries.size(), 1u);
  EXPECT_STREQ(s.entries[0].name, "First");
}

// The Edit dialog as the user sees it, with the description of the selected set.
TEST_F(StyleTest, EditDialogPicture) {
  Run("text new 20 20 220 60\ntext type \"Sample\"\ntext select 0 6\ntext style size 24 bold italic\n");
  NewSet("Heading");
  Run("text end\npick none\n");
  QueueUser("click 2");
  Run("choose \"Style Sets\" \"Edit...\"\n");
  const dxwin::DialogRecord& shown = dxwin::Shown().dialogs.back();
  EXPECT_EQ(shown.caption, "Edit Style Set");
  EXPECT_EQ(ListItems(), std::vector<std::string>{"Heading"});
  EXPECT_NE(ShownText(6).find("Bold Italic 24 Point"), std::string::npos) << ShownText(6);
  std::string error;
  ASSERT_TRUE(dxwin::WriteDialogPng(shown, PictureDir() + "/StyleTest.EditDialog.png", &error)) << error;
}

// Making two sets and applying one, as a script at a view that is not the default one.
TEST_F(StyleTest, ScriptAtAZoomedScrolledView) {
  Run("view 1.5 10 10\n"
      "text new 20 20 260 60\ntext type \"Large\"\ntext select 0 5\ntext style size 30\n"
      "type 3 \"Large\"\nclick 1\nchoose \"Style Sets\" \"New...\"\n"
      "text style size 10\ntype 3 \"Small\"\nclick 1\nchoose \"Style Sets\" \"New...\"\n"
      "text select 0 5\nchoose \"Style Sets\" \"Large\"\ntext end\n");
  const std::vector<hostapp::TextRunInfo> runs = Runs(3);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].attributes.size, 30);
  EXPECT_EQ(runs[0].attributes.styleSetId, 1);
  const dxtest::Image picture = Render(480, 200);
  EXPECT_GT(picture.InkIn(0, 0, 480, 200), 50);
}

TEST_F(StyleTest, NoFailureHalfDoesACommand) {
  const std::string two = "type 3 \"A\"\nclick 1\nchoose \"Style Sets\" \"New...\"\n"
                          "type 3 \"B\"\nclick 1\nchoose \"Style Sets\" \"New...\"\n";
  const std::string texts = two + "text new 20 20 220 60\ntext type \"Text\"\ntext select 0 4\n"
                                  "choose \"Style Sets\" \"A\"\ntext end\npick none\n";
  // New, apply with nothing selected and the Edit dialog's delete change the document's list,
  // not its drawing: they take no undo step.
  SweepFailures({
      {"new", "", "type 3 \"A\"\nclick 1\nchoose \"Style Sets\" \"New...\"\n", {}, {}, false},
      {"apply", two, "choose \"Style Sets\" \"B\"\n", {}, {}, false},
      {"edit delete", two, "select 9 0\nclick 3\nclick 1\nchoose \"Style Sets\" \"Edit...\"\n", {}, {}, false},
      {"edit propagate", texts,
       "select 9 0\nclick 4\ntype 12 \"30\"\nclick 35\nclick 1\nchoose \"Style Sets\" \"Edit...\"\n"},
  });
}

}  // namespace
}  // namespace style
