// The separations tool through the host: its descriptor, menus and export type, the stored
// settings and their defaults, the trapping marks and their menu check marks, the setup dialog,
// the plate chooser with the drawing's spot colours, and the screen update from a PPD file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "host/printer.h"
#include "host/services.h"
#include "host/text.h"
#include "host/values.h"
#include "hostapp/fileio.h"
#include "hostapp/testing/kit.h"
#include "hostapp/workspace.h"
#include "sep_settings.h"
#include "windows.h"

namespace {

using dxtest::LTRB;
using dxtest::XY;

constexpr uint32_t kSignature = FourCC("Sepp");
constexpr const char kHpColorLaser[] = "/usr/share/ppd/hp-ppd/HP/HP_ColorLaserJet_5-5M.ppd";

std::vector<uint8_t> Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

struct ItemState {
  bool enabled;
  bool checked;
  bool operator==(const ItemState&) const = default;
};

class SeparatorTest : public dxtest::ToolKit<kSignature> {
 protected:
  // A PostScript printer is set up, so the setup command is offered.
  void SetUp() override {
    dxtest::ToolKit<kSignature>::SetUp();
    Run("printer postscript " + home_ + "/out.ps\n");
  }
  // The stored record's bytes; empty when there is none.
  std::vector<uint8_t> Stored(uint32_t type) {
    const auto h = static_cast<HostHandle>(HostStoreGet(kPrinterRecordCreator, type, 1, nullptr));
    if (!h) return {};
    std::vector<uint8_t> out = Bytes(HostLockHandle(h), static_cast<size_t>(HostGetHandleSize(h)));
    HostStoreRelease(h);
    return out;
  }
  void Put(uint32_t type, const std::vector<uint8_t>& bytes) {
    const HostHandle h = HostAllocHandle(static_cast<int32_t>(bytes.size()), kHandleRelocatable);
    if (!bytes.empty()) std::memcpy(HostLockHandle(h), bytes.data(), bytes.size());
    ASSERT_EQ(HostStorePut(kPrinterRecordCreator, type, h, 1, nullptr), 0);
    HostFreeHandle(h);
  }
  sep::SeparationSettings Settings() {
    const std::vector<uint8_t> b = Stored(sep::kSettingsType);
    sep::SeparationSettings s{};
    EXPECT_EQ(b.size(), sizeof s);
    if (b.size() == sizeof s) std::memcpy(&s, b.data(), sizeof s);
    return s;
  }
  std::vector<std::string> Plates() { return sep::PlatesFrom(Stored(sep::kPlatesType).data(), Stored(sep::kPlatesType).size()).value_or(std::vector<std::string>{"(none)"}); }

  // The row of our menu item `text` in the host's menu table.
  int Row(const std::string& text) {
    const std::vector<hostapp::MenuItemInfo> items = host().MenuItems();
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].tool == tool_ && items[i].text == text) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no item " << text;
    return -1;
  }
  // The item's state after TM_MENU_UPDATE, from grayed and checked before it.
  ItemState Update(const std::string& text) {
    const int row = Row(text);
    const hostapp::MenuItemInfo item = host().MenuItems()[static_cast<size_t>(row)];
    const HMENU menu = static_cast<HMENU>(item.menu);
    EnableMenuItem(menu, item.position - 1u, MF_BYPOSITION | MF_GRAYED);
    CheckMenuItem(menu, item.position - 1u, MF_BYPOSITION | MF_CHECKED);
    const auto table = *reinterpret_cast<const HostHandle*>(host().GetValueInt(HV_203));
    Send(tool_, TM_MENU_UPDATE, MakeMsgArg(static_cast<uint16_t>(row), 0), table);
    const UINT state = GetMenuState(menu, item.position - 1u, MF_BYPOSITION);
    return {(state & (MF_GRAYED | MF_DISABLED)) == 0, (state & MF_CHECKED) != 0};
  }
  uint16_t Flags(ObjectNumber n) { return host().Header(n)->flags; }
  void SetFlags(ObjectNumber n, uint16_t flags) { host().Header(n)->flags = flags; }
  int Beeps() { return static_cast<int>(dxwin::Shown().beeps.size()); }
};

// Update() leaves an item grayed and checked before the tool sees it: an item the tool greys keeps
// that mark, so it reads as the item left alone.
constexpr ItemState kLeft{false, true};
constexpr ItemState kGrayed{false, true};
constexpr ItemState kChecked{true, true};
constexpr ItemState kUnchecked{true, false};

TEST_F(SeparatorTest, DescriptorMenusExportTypeAndAnExportWithoutARecord) {
  ExpectDescriptor(tool_, 0x0008, 0x10000200, 0x0000000A);
  std::vector<std::string> texts;
  for (const hostapp::MenuItemInfo& m : host().MenuItems()) {
    if (m.tool == tool_) texts.push_back(m.text + "/" + std::to_string(m.kind));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Separations.../2", "Separation Setup.../2", "Overprint/27",
                                             "Spread/27", "Choke/27"}));
  int types = 0;
  for (const hostapp::FileFormat& f : hostapp::FileFormats(host())) {
    if (f.signature != kSignature) continue;
    ++types;
    EXPECT_EQ(f.name, "Separations");
    EXPECT_EQ(f.extension, "sep");
    EXPECT_EQ(+f.fileType, FourCC("EPSF"));
    EXPECT_EQ(+f.formatCode, FourCC("extn"));
  }
  EXPECT_EQ(types, 1);
  EXPECT_EQ(Send(tool_, TM_EXPORT, 0), -1);  // no record: not started
}

// With HV_158 set the tool adds its menu items but no export type, and quits cleanly with no
// list to free (it used to free one it never had).
TEST_F(SeparatorTest, WithValue158SetNoExportTypeAndAQuitFreesNothing) {
  Send(tool_, TM_QUIT);
  EXPECT_EQ(ToolData(tool_), 0u);
  host().SetValueInt(HV_158, 1);
  const size_t before = host().MenuItems().size();
  EXPECT_EQ(Send(tool_, TM_INIT), 0);
  EXPECT_EQ(host().MenuItems().size(), before + 5);
  EXPECT_EQ(ToolData(tool_), 0u);
  Send(tool_, TM_QUIT);
  Send(tool_, TM_QUIT);
  EXPECT_EQ(ToolData(tool_), 0u);
  host().SetValueInt(HV_158, 0);
}

TEST_F(SeparatorTest, SetupCreatesTheDefaultsByteForByte) {
  Run("click 2\nchoose \"Separation Setup...\"\n");
  const uint8_t settings[44] = {1, 0,  0xF8, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 15, 0, 0, 0, 75, 0, 0, 0, 0, 0, 0, 0, 45, 0, 0, 0, 0, 0,
                                75, 0, 0, 0x40, 0, 0};
  EXPECT_EQ(Stored(sep::kSettingsType), Bytes(settings, sizeof settings));
  std::vector<uint8_t> plates(120, 0);
  const char* names[] = {"Process Cyan", "Process Magenta", "Process Yellow", "Process Black"};
  for (int i = 0; i < 4; ++i) std::memcpy(plates.data() + 30 * i, names[i], std::strlen(names[i]));
  EXPECT_EQ(Stored(sep::kPlatesType), plates);
}

// Stored records that cannot be used are read as absent: the defaults take their place and
// nothing is read past their blocks. A plate table missing beside settings is made again.
TEST_F(SeparatorTest, UnusableRecordsAreReadAsAbsent) {
  sep::SeparationSettings wide = sep::DefaultSettings();
  wide.screenAngle[2] = 360 << 16;
  sep::SeparationSettings keep = sep::DefaultSettings();
  keep.frequency = 133;
  struct Case {
    const char* what;
    std::vector<uint8_t> seps, colr;
    bool defaults;
  } cases[] = {
      {"a short settings record", std::vector<uint8_t>(43, 0), {}, true},
      {"an angle past 359", Bytes(&wide, sizeof wide), {}, true},
      {"good settings and no plates", Bytes(&keep, sizeof keep), {}, false},
      {"plates of 31 bytes", Bytes(&keep, sizeof keep), std::vector<uint8_t>(31, 'A'), false},
      {"a plate name without its NUL", Bytes(&keep, sizeof keep), std::vector<uint8_t>(30, 'A'), false},
  };
  for (const Case& c : cases) {
    Put(sep::kSettingsType, c.seps);
    if (!c.colr.empty()) Put(sep::kPlatesType, c.colr);
    else if (const auto h = HostStoreGet(kPrinterRecordCreator, sep::kPlatesType, 1, nullptr)) {
      HostStoreRemove(h);
      HostFreeHandle(h);
    }
    Run("click 2\nchoose \"Separation Setup...\"\n");
    EXPECT_EQ(+Settings().frequency, +c.defaults ? 75 : 133) << c.what;
    EXPECT_EQ(Plates(), (std::vector<std::string>{"Process Cyan", "Process Magenta", "Process Yellow", "Process Black"}))
        << c.what;
  }
}

TEST_F(SeparatorTest, CommandItemsFollowThePostScriptSetup) {
  struct Case {
    const char* what;
    const char* script;
    std::vector<uint8_t> psst;  // stored over what the script left, when given
    ItemState separations, setup;
  } cases[] = {
      {"no printer record greys both", "printer none\n", {}, kGrayed, kGrayed},
      {"a raster printer greys only Separations...", "printer raster /tmp/page\n", {}, kGrayed, kUnchecked},
      {"a PostScript printer offers both", "printer postscript /tmp/out.ps\n", {}, kUnchecked, kUnchecked},
      {"a record of the wrong size is none", "printer postscript /tmp/out.ps\n", std::vector<uint8_t>(113, 0), kGrayed,
       kGrayed},
  };
  for (const Case& c : cases) {
    Run(c.script);
    if (!c.psst.empty()) Put(kPostScriptSetupType, c.psst);
    // Check marks are not the command items' business: compare the enabled state only.
    EXPECT_EQ(Update("Separations...").enabled, c.separations.enabled) << c.what;
    EXPECT_EQ(Update("Separation Setup...").enabled, c.setup.enabled) << c.what;
  }
  host().CloseDocument();
  EXPECT_EQ(Update("Separation Setup..."), kLeft) << "no document";
  EXPECT_EQ(Update("Spread"), kLeft) << "no document";
}

TEST_F(SeparatorTest, CheckMarksOverTheSelection) {
  const ObjectNumber a = MakeRect(LTRB(10, 10, 50, 50));
  const ObjectNumber b = MakeRect(LTRB(60, 10, 90, 50));
  const ObjectNumber c = MakeOval(LTRB(10, 60, 50, 90));
  const ObjectNumber d = MakeRect(LTRB(60, 60, 90, 90));
  const ObjectNumber inner = MakeGroup({c, d});
  const ObjectNumber e = MakeRect(LTRB(100, 10, 120, 50));
  const ObjectNumber outer = MakeGroup({inner, e});
  Pick({});
  EXPECT_EQ(Update("Spread"), kGrayed) << "nothing selected";
  Pick({a});
  EXPECT_EQ(Update("Spread"), kUnchecked);
  SetFlags(a, OBJ_FLAG_SPREAD | OBJ_FLAG_OVERPRINT);
  EXPECT_EQ(Update("Spread"), kChecked);
  EXPECT_EQ(Update("Overprint"), kChecked);
  EXPECT_EQ(Update("Choke"), kUnchecked);
  hostapp::SetObjectFixed(host(), a, true);
  EXPECT_EQ(Update("Choke"), kChecked) << "a fixed object leaves the mark as it was";
  hostapp::SetObjectFixed(host(), a, false);
  // One group is read as itself; its members do not count.
  for (ObjectNumber m : {c, d, e}) SetFlags(m, OBJ_FLAG_CHOKE);
  Pick({outer});
  EXPECT_EQ(Update("Choke"), kUnchecked);
  SetFlags(outer, OBJ_FLAG_CHOKE);
  EXPECT_EQ(Update("Choke"), kChecked);
  SetFlags(outer, 0);
  // Two or more are judged member by member, through nested groups.
  SetFlags(b, OBJ_FLAG_CHOKE);
  Pick({b, outer});
  EXPECT_EQ(Update("Choke"), kChecked);
  SetFlags(d, 0);
  EXPECT_EQ(Update("Choke"), kUnchecked);
  SetFlags(d, OBJ_FLAG_CHOKE);
  hostapp::SetObjectFixed(host(), d, true);
  EXPECT_EQ(Update("Choke"), kGrayed) << "a fixed member greys the item whatever the flags";
}

TEST_F(SeparatorTest, TogglesSetThenClearAndPassThroughGroups) {
  const std::vector<ObjectNumber> r = MakeRects({LTRB(10, 10, 30, 30), LTRB(40, 10, 60, 30), LTRB(70, 10, 90, 30)});
  SetFlags(r[0], OBJ_FLAG_CHOKE);
  SetFlags(r[1], OBJ_FLAG_SPREAD);
  Pick(r);
  Run("choose \"Spread\"\n");
  for (ObjectNumber n : r) EXPECT_EQ(Flags(n), OBJ_FLAG_SPREAD) << n;  // the choke went
  Run("choose \"Spread\"\n");
  for (ObjectNumber n : r) EXPECT_EQ(Flags(n), 0) << n;
  Run("choose \"Overprint\"\nchoose \"Choke\"\n");
  for (ObjectNumber n : r) EXPECT_EQ(Flags(n), OBJ_FLAG_OVERPRINT | OBJ_FLAG_CHOKE) << n;
  Run("choose \"Spread\"\n");
  for (ObjectNumber n : r) EXPECT_EQ(Flags(n), OBJ_FLAG_OVERPRINT | OBJ_FLAG_SPREAD) << n;
  const ObjectNumber inner = MakeGroup({r[1], r[2]});
  const ObjectNumber group = MakeGroup({r[0], inner});
  Pick({group});
  Run("choose \"Overprint\"\n");
  for (ObjectNumber n : r) EXPECT_EQ(Flags(n), OBJ_FLAG_SPREAD) << n;
  EXPECT_EQ(Flags(group) & (OBJ_FLAG_OVERPRINT | OBJ_FLAG_SPREAD | OBJ_FLAG_CHOKE), 0);
  EXPECT_EQ(Flags(inner) & (OBJ_FLAG_OVERPRINT | OBJ_FLAG_SPREAD | OBJ_FLAG_CHOKE), 0);
}

// Every edit at and past its range, the radios and each check box's bit; OK stores, Cancel does
// not; the page record is written back only for a PostScript printer.
TEST_F(SeparatorTest, TheSetupDialog) {
  Run("click 2\nchoose \"Separation Setup...\"\n");
  const std::vector<uint8_t> defaults = Stored(sep::kSettingsType);
  Run("type 200 \"400\"\ntype 201 \"359\"\ntype 202 \"-5\"\ntype 203 \"12.5\"\ntype 204 \"90\"\n"
      "type 500 \"100\"\ntype 501 \"99\"\ntype 502 \"0\"\ntype 503 \"-1\"\n"
      "type 800 \"40000\"\ntype 900 \"10.5\"\nclick 2\nchoose \"Separation Setup...\"\n");
  EXPECT_EQ(Stored(sep::kSettingsType), defaults) << "Cancel stores nothing";
  Run("type 200 \"400\"\ntype 201 \"359\"\ntype 202 \"-5\"\ntype 203 \"12.5\"\ntype 204 \"90\"\n"
      "type 500 \"100\"\ntype 501 \"99\"\ntype 502 \"0\"\ntype 503 \"-1\"\n"
      "type 800 \"40000\"\ntype 900 \"10.5\"\nclick 1\nchoose \"Separation Setup...\"\n");
  sep::SeparationSettings s = Settings();
  EXPECT_EQ(std::vector<Fixed>(s.screenAngle, s.screenAngle + 5),
            (std::vector<Fixed>{359 << 16, 359 << 16, 0, 0x000C8000, 90 << 16}));
  EXPECT_EQ(std::vector<int16_t>(s.correction, s.correction + 4), (std::vector<int16_t>{99, 99, 0, 0}));
  EXPECT_EQ(+s.frequency, 32000);
  EXPECT_EQ(+s.trapWidth, 10 << 16);
  struct Box {
    const char* actions;
    uint32_t options, overprint;
  } boxes[] = {
      {"check 600 1\n", 0xF0, 0},   {"check 601 1\n", 0xF8, 0},   {"check 304 0\n", 0xB8, 0},
      {"check 302 0\n", 0xE8, 0},   {"check 303 0\n", 0xD8, 0},   {"check 305 0\n", 0x78, 0},
      {"check 400 1\n", 0xF8, 0x1}, {"check 401 1\n", 0xF8, 0x2}, {"check 402 1\n", 0xF8, 0x4},
      {"check 403 1\n", 0xF8, 0x8},
  };
  for (const Box& b : boxes) {
    Put(sep::kSettingsType, Bytes(&(s = sep::DefaultSettings()), sizeof s));
    Run(std::string(b.actions) + "click 1\nchoose \"Separation Setup...\"\n");
    s = Settings();
    EXPECT_EQ(+s.options, +b.options) << b.actions;
    EXPECT_EQ(+s.overprint, +b.overprint) << b.actions;
  }
}

TEST_F(SeparatorTest, FileNameAndDateFollowsThePrintersLabels) {
  sep::SeparationSettings s = sep::DefaultSettings();
  s.options = 0x78;
  Put(sep::kSettingsType, Bytes(&s, sizeof s));
  Run("printer postscript /tmp/out.ps --label --screen \"60 lpi / 300 dpi\"\nclick 1\nchoose \"Separation Setup...\"\n");
  const dxwin::DialogRecord& d = dxwin::Shown().dialogs.back();
  bool seen = false;
  for (const dxwin::ControlRecord& c : d.controls) {
    if (c.id != 305) continue;
    seen = true;
    EXPECT_EQ(+c.check, 1);
    EXPECT_FALSE(c.enabled);
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(+Settings().options, 0x78u) << "the box shows the printer's labels; the bit stays";
  // The page copy goes back as it came: for a PostScript printer only.
  std::vector<uint8_t> page = Stored(kPageSetupType);
  ASSERT_EQ(page.size(), sizeof(PageSetupRecord));
  page[600] = 0x5A;  // a byte of the host's that the tool carries unread
  Put(kPageSetupType, page);
  Run("click 1\nchoose \"Separation Setup...\"\n");
  EXPECT_EQ(Stored(kPageSetupType), page);
  // A raster printer's page set-up is not the tool's to read: its labels leave the box alone.
  Run("printer raster /tmp/page --label\nclick 1\nchoose \"Separation Setup...\"\n");
  for (const dxwin::ControlRecord& c : dxwin::Shown().dialogs.back().controls) {
    if (c.id != 305) continue;
    EXPECT_EQ(+c.check, 0);
    EXPECT_TRUE(c.enabled);
  }
}

// The chooser: Composite, the process plates and the drawing's spot colours (line, fill, text
// run, a composite's members), each once by its whole name, preselected from the table.
TEST_F(SeparatorTest, ThePlateChooserListsTheDrawingsSpotColours) {
  const ObjectNumber line = MakeLine(XY(10, 10), XY(90, 10));
  const ObjectNumber fill = MakeRect(LTRB(10, 20, 60, 60));
  const ObjectNumber framed = MakeRect(LTRB(70, 20, 110, 60));
  host().Header(fill)->penPattern = 0;
  host().Header(fill)->fillPattern = 1;
  host().Header(framed)->fillPattern = 0;
  Run("spot " + std::to_string(line) + " fore \"Spot Blue 12\" 0000C0\n"
      "spot " + std::to_string(fill) + " back \"Spot Blue 1\" 0000FF\n"
      // A fill's line colour and a frame's fill colour are not drawn: no plates of them.
      "spot " + std::to_string(fill) + " fore \"Unused Line\" 00FF00\n"
      "spot " + std::to_string(framed) + " back \"Unused Fill\" FF0000\n"
      "spot " + std::to_string(framed) + " fore \"Spot Blue 12\" 0000C0\n");
  const ObjectNumber text = MakeText(LTRB(10, 70, 110, 100), "Ink");
  // The text run's colour: a spot colour of the document's table, added through an object that
  // draws nothing (no pen, no fill).
  const ObjectNumber holder = MakeRect(LTRB(200, 200, 210, 210));
  host().Header(holder)->penPattern = 0;
  host().Header(holder)->fillPattern = 0;
  Run("spot " + std::to_string(holder) + " fore \"Text Ink\" 804000\n");
  const ColorSet* set = HostGetColorSet();
  ASSERT_NE(set, nullptr);
  const auto entry = static_cast<int16_t>(set->count);
  Pick({text});
  TextAttributeRecord attributes{};
  attributes.colorEntry = entry;
  attributes.color[0] = 0x8080;
  attributes.color[1] = 0x4040;
  HostSetTextAttributes(TAM_COLOR, &attributes, 0, nullptr);
  Put(sep::kPlatesType, [] {
    std::vector<uint8_t> t(60, 0);
    std::memcpy(t.data(), "Spot Blue 1", 11);
    std::memcpy(t.data() + 30, "Process Black", 13);
    return t;
  }());
  // The chooser's OK with the list as it opened stores the preselection, in list order.
  Run("printer postscript /tmp/out.ps\nclick 701\nclick 1\nclick 2\nchoose \"Separation Setup...\"\n");
  const dxwin::DialogRecord* chooser = nullptr;
  for (const dxwin::DialogRecord& d : dxwin::Shown().dialogs) {
    if (d.templateName == "LISTCHOOSER") chooser = &d;
  }
  ASSERT_NE(chooser, nullptr);
  std::vector<std::string> items;
  std::string ok, caption;
  for (const dxwin::ControlRecord& c : chooser->controls) {
    if (c.id == 100) items = c.items;
    if (c.id == 1) ok = c.text;
    if (c.id == 101) caption = c.text;
  }
  EXPECT_EQ(ok, "OK");
  EXPECT_EQ(caption, "Choose Plates to Print:");
  EXPECT_EQ(items, (std::vector<std::string>{"Composite", "Process Cyan", "Process Magenta", "Process Yellow",
                                             "Process Black", "Spot Blue 12", "Spot Blue 1", "Text Ink"}));
  EXPECT_EQ(Plates(), (std::vector<std::string>{"Process Black", "Spot Blue 1"}));
  Run("click 701\nselect 100 0\nselect 100 7\nclick 1\nclick 2\nchoose \"Separation Setup...\"\n");
  EXPECT_EQ(Plates(), (std::vector<std::string>{"Composite", "Process Black", "Spot Blue 1", "Text Ink"}));
  // Cancel keeps the table.
  Run("click 701\nselect 100 1\nclick 2\nclick 1\nchoose \"Separation Setup...\"\n");
  EXPECT_EQ(Plates(), (std::vector<std::string>{"Composite", "Process Black", "Spot Blue 1", "Text Ink"}));
}

// A composite draws as the fill of its compound path and the frame of its first contour: those
// two colours are its plates, not the path's frame nor the contour's fill.
TEST_F(SeparatorTest, ACompositeOffersItsPathsFillAndItsContoursFrame) {
  const ObjectNumber a = MakeRect(LTRB(10, 10, 90, 90));
  const ObjectNumber b = MakeRect(LTRB(30, 30, 70, 70));
  const ObjectNumber group = MakeGroup({a, b});
  ASSERT_EQ(HostCompoundGroup(group), 1);
  const int16_t path = HostGetListItem(group, 0), contour = HostGetListItem(group, 1);
  host().Header(path)->fillPattern = 1;
  host().Header(contour)->fillPattern = 1;
  const std::string p = std::to_string(path), c = std::to_string(contour);
  Run("spot " + p + " back \"Path Fill\" 0000FF\nspot " + p + " fore \"Path Line\" 00FF00\n"
      "spot " + c + " fore \"Contour Line\" FF0000\nspot " + c + " back \"Contour Fill\" FF00FF\n"
      "click 701\nclick 2\nclick 2\nchoose \"Separation Setup...\"\n");
  std::vector<std::string> items;
  for (const dxwin::DialogRecord& d : dxwin::Shown().dialogs) {
    if (d.templateName != "LISTCHOOSER") continue;
    for (const dxwin::ControlRecord& ctl : d.controls) {
      if (ctl.id == 100) items = ctl.items;
    }
  }
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(items.begin() + 5, items.end()),
            (std::vector<std::string>{"Path Fill", "Contour Line"}));
}

TEST_F(SeparatorTest, AnEmptyChoiceBeepsAndReopensTheChooser) {
  Put(sep::kPlatesType, std::vector<uint8_t>(30, 0));  // one unnamed plate: nothing preselected
  const int beeps = Beeps();
  Run("click 701\nclick 1\nselect 100 2\nclick 1\nclick 2\nchoose \"Separation Setup...\"\n");
  EXPECT_EQ(Beeps(), beeps + 1);
  EXPECT_EQ(Plates(), (std::vector<std::string>{"Process Magenta"}));
}

class SeparatorScreensTest : public SeparatorTest {
 protected:
  // Sends the print hook's sub-code 7 with the stored page record, as the host does at print time.
  void Hook7() {
    std::vector<uint8_t> page = Stored(kPageSetupType);
    ASSERT_EQ(page.size(), sizeof(PageSetupRecord));
    // The record as the host's print path sends it: the page record's address in its pointer.
    PrintHookRecord record{};
    record.subCode = 7;
    record.pointer = page.data();
    Send(tool_, TM_PRINT_HOOK, reinterpret_cast<intptr_t>(&record));
  }
};

TEST_F(SeparatorScreensTest, TheRealPrintersScreensThroughTheHook) {
  if (!std::filesystem::exists(kHpColorLaser)) GTEST_SKIP() << "hp-ppd is not installed";
  Run(std::string("printer postscript /tmp/out.ps --ppd ") + kHpColorLaser + " --screen \"60 lpi / 300 dpi\"\n");
  sep::SeparationSettings s = sep::DefaultSettings();
  s.screenAngle[0] = s.screenAngle[1] = s.screenAngle[3] = 0;
  s.screenAngle[4] = 30 << 16;
  Put(sep::kSettingsType, Bytes(&s, sizeof s));
  Hook7();
  s = Settings();
  EXPECT_EQ(std::vector<Fixed>(s.screenAngle, s.screenAngle + 5),
            (std::vector<Fixed>{15 << 16, 75 << 16, 0, 45 << 16, 30 << 16}));
  EXPECT_EQ(+s.frequency, 60);
}

TEST_F(SeparatorScreensTest, MissingKeywordsFilesAndPrintersWithoutAPpd) {
  const std::string fixture = std::string(DX_TEST_DATA_DIR) + "/separator.ppd";
  struct Case {
    const char* what;
    std::string printer;
    int16_t frequency;
    Fixed cyan;
  } cases[] = {
      {"the option the file has", "--ppd " + fixture + " --screen \"71 lpi / 600 dpi\"", 71,
       static_cast<Fixed>(71.5651 * 65536 + 0.5)},
      {"an option it lacks: angles stay, the frequency follows the key",
       "--ppd " + fixture + " --screen \"150 lpi / 600 dpi\"", 150, 15 << 16},
      {"a key without a dot leaves the frequency", "--ppd " + fixture + " --screen \"150lpi\"", 75, 15 << 16},
      {"no file there", "--ppd /nonexistent.ppd --screen \"60 lpi / 300 dpi\"", 75, 15 << 16},
      {"a printer with no PPD", "--screen \"60 lpi / 300 dpi\"", 75, 15 << 16},
  };
  for (const Case& c : cases) {
    const sep::SeparationSettings d = sep::DefaultSettings();
    Put(sep::kSettingsType, Bytes(&d, sizeof d));
    Run("printer postscript /tmp/out.ps " + c.printer + "\n");
    Hook7();
    const sep::SeparationSettings s = Settings();
    EXPECT_EQ(+s.frequency, +c.frequency) << c.what;
    EXPECT_EQ(+s.screenAngle[0], +c.cyan) << c.what;
  }
}

// The user's way through a script at zoom 2 with the view scrolled: spot colours drawn into the
// document, the chooser listing them, the trapping marks on the selection, the picture.
TEST_F(SeparatorTest, AScriptAtZoomTwoScrolled) {
  const std::string out = Run(
      "view 2 40 30\n"
      "create rect 50 40 120 90\n"
      "create oval 130 40 200 90\n"
      "create line 50 100 200 130\n"
      "pick 3\n"
      "fill 1\n"
      "spot 3 back \"Spot Gold\" E0B000\n"
      "spot 5 fore \"Spot Teal\" 008080\n"
      "printer postscript /tmp/out.ps\n"
      "click 701\nselect 100 5\nselect 100 6\nclick 1\nclick 1\nchoose \"Separation Setup...\"\n"
      "pick 3 4\n"
      "choose \"Spread\"\n"
      "choose \"Overprint\"\n"
      "dump\n");
  EXPECT_EQ(Plates(), (std::vector<std::string>{"Process Cyan", "Process Magenta", "Process Yellow", "Process Black",
                                                "Spot Gold", "Spot Teal"}));
  EXPECT_EQ(Flags(3) & 0x0700, OBJ_FLAG_SPREAD | OBJ_FLAG_OVERPRINT);
  EXPECT_EQ(Flags(4) & 0x0700, OBJ_FLAG_SPREAD | OBJ_FLAG_OVERPRINT);
  EXPECT_EQ(Flags(5) & 0x0700, 0);
  const dxtest::Image picture = Render(480, 360);
  // The gold fill of the rectangle (document 50..120 x 40..90 is window 20..160 x 20..120).
  EXPECT_EQ(picture.Rgb(90, 70), 0xE0B000u);
  EXPECT_EQ(picture.InkIn(0, 0, 15, 15), 0);
  (void)out;
}

TEST_F(SeparatorTest, NoFailureHalfDoesACommand) {
  const std::string drawn = "create rect 10 10 60 60\ncreate oval 70 10 120 60\npick 3\nfill 1\nspot 3 back \"Spot Gold\" E0B000\n"
                            "printer postscript /tmp/out.ps\n";
  SweepFailures({
      {"setup OK", drawn, "type 800 \"120\"\ncheck 601 1\nclick 1\nchoose \"Separation Setup...\"\n", {}, {}, false},
      {"plates OK", drawn, "click 701\nselect 100 5\nclick 1\nclick 1\nchoose \"Separation Setup...\"\n", {}, {},
       false},
      {"spread", drawn + "pick all\n", "choose \"Spread\"\n", {}, {}, false},
  });
}

// Without the TIFF tool (this test's folder holds the separations tool alone) a DCS export's
// composite is a plain EPS file: no binary header, the plate lines all the same.
TEST_F(SeparatorTest, ADcsCompositeWithoutTheTiffToolHasNoPreview) {
  Run("create rect 10 10 60 60\npick 3\nfill 1\n");
  const std::string dir = dxtest::FreshDir("dcs");
  const std::string out = Run("click 202\nclick 1\nexport " + dir + "/ART.SEP\n");
  std::ifstream in(dir + "/ART.SEP", std::ios::binary);
  const std::string composite((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(composite.rfind("%!PS-Adobe-3.0 EPSF-3.0\r\n", 0), 0u) << out;
  EXPECT_NE(composite.find("%%ColorPlates:CMYK\r\n%%CyanPlate:ART.C\r\n"), std::string::npos);
  for (const char* plate : {"/ART.C", "/ART.M", "/ART.Y", "/ART.K"}) EXPECT_TRUE(std::filesystem::exists(dir + plate)) << plate;
  std::filesystem::remove_all(dir);
}

}  // namespace
