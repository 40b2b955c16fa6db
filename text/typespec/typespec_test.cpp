// Text Utilities: the dialog's read-back masks, the case commands, the frame-link attachment,
// and the tool driven through the host as a user drives it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "dxwin/kernel_hooks.h"
#include "dxwin/script.h"
#include "host/document.h"
#include "host/services.h"
#include "host/values.h"
#include "hostapp/host.h"
#include "hostapp/testing/kit.h"
#include "hostapp/text.h"
#include "typespec_core.h"
#include "windows.h"

namespace {

using hostapp::Host;
using namespace typespec;

// Whole units as Fixed; halves are written as U(1) / 2 or U(3) / 2.
constexpr Fixed U(int v) { return hostapp::ToFixed(v); }

// A host that loads only the text utilities.
class TypespecTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    // The tests address the tool as number 0, so exactly one must have loaded. A fatal failure
    // here keeps the test body from running, and the first load error is printed with it.
    ASSERT_EQ(host_->ToolCount(), 1) << (host_->LoadErrors().empty() ? "" : host_->LoadErrors()[0]);
  }

  // Leaves the text as a selected object rather than in an open edit, which is the state the menu
  // command tests start from. The checks are EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  ObjectNumber SelectedText(const std::string& chars) {
    ObjectNumber t = hostapp::CreateTextObject(*host_, LongRect{U(20), U(20), U(30), U(320)});
    EXPECT_TRUE(hostapp::EditTextObject(*host_, t));
    EXPECT_TRUE(hostapp::TypeText(*host_, chars));
    hostapp::EndTextEdit(*host_);
    host_->Select({t});
    return t;
  }

  // The steps must be loaded before the command that opens the dialog, since the dialog takes its
  // input from them while the command runs. A failed ASSERT here leaves only this helper, not the
  // calling test.
  void Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(dxwin::ScriptLoad(text, &error)) << error;
  }

  // Copies the handle out of the document's raw bytes, so the offset needs no particular
  // alignment. Call it again after reopening the edit instead of reusing an earlier handle.
  HostHandle EditHandle() {
    HostHandle h;
    std::memcpy(&h, host_->Document() + doc::kTextEdit, sizeof h);
    return h;
  }
};

// A plain starting record: 12 point, both scales 1:1, line spacing 1.0 and the rest zero, so a
// changed field stands out against it.
TextAttributeRecord Record12() {
  TextAttributeRecord r{};
  r.font = 1;
  r.size = 12;
  r.hScaleNum = r.vScaleNum = r.hScaleDen = r.vScaleDen = 1;
  r.lineSpacing = 0x10000;
  return r;
}

TEST_F(TypespecTest, ReadBackMasks) {
  struct Case {
    const char* what;
    // `user` changes the controls between filling and reading back, as a person at the dialog
    // would. The bits in `maskOn` must then be set, those in `maskOff` clear, and `check` may be
    // null.
    std::function<void(Controls&, DialogState&, int16_t&)> user;
    uint32_t maskOn;
    uint32_t maskOff;
    std::function<void(const TextAttributeRecord&, const ReadBack&)> check;
  };
  const Case cases[] = {
      {"position radio clicked off: value stored, group unflagged",
       [](Controls& c, DialogState& st, int16_t&) {
         st.positionAtOpen = kPosSuper;
         c.position = 0;
         // With no radio checked, ReadShift parses "3" and stores it but answers false, so the
         // value changes while the bit stays off.
         c.posBy = "3";
       },
       0, TAM_BASELINE, [](const TextAttributeRecord& r, const ReadBack&) { EXPECT_EQ(+(r.baselineShift), U(3)); }},
      {"superscript with zero shift at 12 pt: the third, negated",
       [](Controls& c, DialogState&, int16_t&) {
         c.position = kPosSuper;
         // The 4 is supplied here as a third of 12; ReadControls does not work it out, it only
         // applies the sign.
         c.posBy = "4";
       },
       TAM_BASELINE, 0, [](const TextAttributeRecord& r, const ReadBack&) { EXPECT_EQ(+(r.baselineShift), -U(4)); }},
      {"normal position kept is not a change",
       [](Controls& c, DialogState& st, int16_t&) { st.positionAtOpen = c.position = kPosNormal; }, 0, TAM_BASELINE,
       nullptr},
      {"scale 50 on one axis",
       [](Controls& c, DialogState&, int16_t&) {
         c.scaleH = "50";
         // FillControls had put "100" here. Emptying it makes ReadScale return early for this
         // axis, so the flag can come only from the horizontal field.
         c.scaleV.clear();
       },
       TAM_SCALE, 0,
       [](const TextAttributeRecord& r, const ReadBack&) {
         // Compares the proportion rather than fixed terms, so 1:2 and 50:100 would both pass.
         EXPECT_EQ(r.hScaleNum * 2, r.hScaleDen);
         EXPECT_EQ(r.vScaleNum, 1);
         EXPECT_EQ(r.vScaleDen, 1);
       }},
      {"empty size keeps the last size and flags it",
       [](Controls& c, DialogState&, int16_t& last) {
         c.size.clear();
         // Differs from the record's 12, so a result of 14 can only have come from the last size.
         last = 14;
       },
       TAM_SIZE, 0, [](const TextAttributeRecord& r, const ReadBack&) { EXPECT_EQ(r.size, 14); }},
      {"empty size with no last size is not flagged",
       [](Controls& c, DialogState&, int16_t& last) {
         c.size.clear();
         // With no text and no last size, ReadControls writes 0 into the record but leaves the bit
         // off.
         last = 0;
       },
       0, TAM_SIZE, nullptr},
      {"mixed style 0x1F with nothing checked: style unflagged",
       [](Controls& c, DialogState&, int16_t&) {
         // The first five boxes are Bold, Italic, Underline, Outline and Shadow, whose bits add up
         // to 0x1F. Strike is left out on purpose.
         for (int i = 0; i < 5; ++i) c.style[i] = kIndeterminate;
         c.style[5] = kUnchecked;
       },
       0, TAM_STYLE,
       [](const TextAttributeRecord& r, const ReadBack& b) {
         EXPECT_EQ(b.mixedStyle, 0x1F);
         EXPECT_EQ(r.style, 0);
       }},
      {"mixed style 0x9F: style flagged",
       [](Controls& c, DialogState&, int16_t&) {
         // Strike adds 0x80 to 0x1F, giving 0x9F, which no longer matches the one value that
         // suppresses the style bit.
         for (int& s : c.style) s = kIndeterminate;
       },
       TAM_STYLE, 0, [](const TextAttributeRecord&, const ReadBack& b) { EXPECT_EQ(b.mixedStyle, 0x9F); }},
      {"small caps left indeterminate: case unflagged, HV_207 keeps it",
       [](Controls& c, DialogState&, int16_t&) { c.smallCaps = kIndeterminate; }, 0, TAM_CASE | TAM_SMALL_CAPS,
       [](const TextAttributeRecord&, const ReadBack& b) { EXPECT_EQ(b.mixedCase, 1u); }},
      {"loosen by 1.5", [](Controls& c, DialogState&, int16_t&) {
         c.kerning = kKernLoosen;
         // Loosening keeps the sign, so the text is stored as +1.5.
         c.kernBy = "1.5";
       },
       TAM_KERNING, 0, [](const TextAttributeRecord& r, const ReadBack&) { EXPECT_EQ(+(r.kerning), U(3) / 2); }},
  };
  for (const Case& k : cases) {
    // ReadControls writes into the record, so every case gets a fresh one, along with its own last
    // size and state.
    TextAttributeRecord rec = Record12();
    int16_t last = 12;
    DialogState st;
    // All groups valid and the font listed: the controls start as a full picture of the record,
    // and what differs afterwards is the work of `user`.
    Controls c = FillControls(rec, TAM_ALL, 0, 0, true, &last, &st);
    k.user(c, st, last);
    ReadBack b = ReadControls(c, st, false, &last, &rec);
    // These bits come from the initial value of ReadBack::mask and must survive whatever the
    // controls hold.
    EXPECT_EQ(b.mask & TAM_DIALOG_START, TAM_DIALOG_START) << k.what;
    EXPECT_EQ(b.mask & k.maskOn, k.maskOn) << k.what;
    EXPECT_EQ(b.mask & k.maskOff, 0u) << k.what;
    // The mask is returned and also published to the host, and the two must agree.
    EXPECT_EQ(static_cast<uint32_t>(HostGetValueLong(HV_183)), b.mask) << k.what;
    EXPECT_EQ(rec.setMark, 255) << k.what;
    // Vertical is not offered in this call, so the field is reset to 0.
    EXPECT_EQ(rec.vertical, 0) << k.what;
    if (k.check) k.check(rec, b);
  }
}

TEST_F(TypespecTest, FillShowsTheRecord) {
  TextAttributeRecord rec = Record12();
  // Negative is superscript, so the radio shows the direction and the edit field shows a plain
  // "3".
  rec.baselineShift = -U(3);
  rec.kerning = U(1) / 2;
  // 3:2 is 1.5, shown as "150", while the vertical 1:1 gives "100".
  rec.hScaleNum = 3;
  rec.hScaleDen = 2;
  rec.style = TEXT_STYLE_BOLD;
  rec.justification = TEXT_JUSTIFY_FULL;
  // Starts at 0 so that the "12" expected below must come from the record.
  int16_t last = 0;
  DialogState st;
  // Italic is in the mixed word but not in the record's style, so it must show as indeterminate;
  // Bold is set in the record and shows as checked.
  Controls c = FillControls(rec, TAM_ALL, TEXT_STYLE_ITALIC, 0, true, &last, &st);
  EXPECT_EQ(c.font, "Arial");
  EXPECT_EQ(c.size, "12");
  EXPECT_EQ(c.position, kPosSuper);
  EXPECT_EQ(c.posBy, "3");
  EXPECT_EQ(c.kerning, kKernLoosen);
  EXPECT_EQ(c.kernBy, "0.5");
  EXPECT_EQ(c.scaleH, "150");
  EXPECT_EQ(c.scaleV, "100");
  EXPECT_EQ(c.style[0], kChecked);
  EXPECT_EQ(c.style[1], kIndeterminate);
  EXPECT_TRUE(st.styleWasMixed[1]);
  EXPECT_EQ(c.justify, kJustifyFull);
  EXPECT_EQ(c.factor, "1");
  // Nothing valid: every style box indeterminate, the size empty, no radio checked.
  c = FillControls(rec, 0, 0, 0, true, &last, &st);
  EXPECT_EQ(c.style[5], kIndeterminate);
  EXPECT_EQ(c.smallCaps, kIndeterminate);
  EXPECT_EQ(c.size, "");
  // The previous call left 12 here. An invalid size must reset it, or reading back would flag a
  // size nobody chose.
  EXPECT_EQ(last, 0);
  EXPECT_EQ(c.justify, 0);
  EXPECT_EQ(c.position, 0);
  // A face the list does not hold leaves the font group out.
  c = FillControls(rec, TAM_ALL, 0, 0, false, &last, &st);
  EXPECT_EQ(c.font, "");
  // The bit is dropped from the remembered mask as well, not just from the empty face name.
  EXPECT_EQ(st.valid & TAM_FONT, 0u);
}

TEST(TypespecCore, CaseCommandMasks) {
  struct Case {
    uint32_t selection, bit, mask;
    bool keep;
  };
  // The three cases are: no case on, the same case on, and another case on together with small
  // capitals. Only the second takes the switch-off mask.
  for (Case k : {Case{0, TEXT_CASE_UPPER, 0x16000000, true}, Case{TEXT_CASE_UPPER, TEXT_CASE_UPPER, 0x18000000, false},
                 Case{TEXT_CASE_LOWER | TEXT_CASE_SMALL_CAPS, TEXT_CASE_TITLE, 0x16000000, true}}) {
    // Starts as the opposite of the expected answer, so the test fails if the function does not
    // write it.
    bool keep = !k.keep;
    EXPECT_EQ(CaseCommandMask(k.selection, k.bit, &keep), k.mask);
    EXPECT_EQ(keep, k.keep);
  }
}

TEST(TypespecCore, NumberRepairRemovesTheOffendingCharacter) {
  struct Case {
    const char* text;
    int caret;
    const char* fixed;
    int caretAfter;
  };
  // A '.' typed in front of the one there keeps every digit; a '-' after the first place goes.
  for (Case k : {Case{"1.2.5", 2, "12.5", 1}, Case{"12.5.", 5, "12.5", 4}, Case{"5-", 2, "5", 1},
                 Case{"-5", 2, "-5", 2}, Case{"3..", -1, "3.", 2}}) {
    int caret = k.caret;
    EXPECT_EQ(RepairNumberText(k.text, &caret), k.fixed) << k.text;
    EXPECT_EQ(caret, k.caretAfter) << k.text;
  }
}

TEST_F(TypespecTest, AttachTextExtension) {
  ObjectNumber t = hostapp::CreateTextObject(*host_, LongRect{U(0), U(0), U(10), U(100)});
  ASSERT_EQ(HostEditTextObject(t), 0);
  HostHandle h = EditHandle();
  auto* rec = static_cast<TextEditRecord*>(HostLockHandle(h));
  // The first half needs a text with no extension yet, so that attaching has to create the block.
  ASSERT_EQ(rec->flags & TER_HAS_EXTENSION, 0u);

  // A failed resize answers -108 and changes nothing.
  host_->Header(t)->param2 = 5;
  // Takes a byte copy of the whole edit record, so a partial change to any field would show up in
  // the comparison.
  std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(rec), reinterpret_cast<uint8_t*>(rec) + HostGetHandleSize(h));
  TextWrapRecord link{120, 0, 9, 0, 0, 0, 0};
  // Makes the resize inside the attach fail, to reach the -108 answer.
  host_->FailAllocation(1);
  EXPECT_EQ(AttachTextExtension(static_cast<int32_t>(h), t, &link), -108);
  EXPECT_EQ(host_->Header(t)->param2, 5);
  EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(rec), reinterpret_cast<uint8_t*>(rec) + before.size()), before);
  EXPECT_EQ(HostGetHandleSize(rec->extension), 0);

  // A new block: 46 bytes, flags 2, -10000 at 12, the link record with its owner.
  EXPECT_EQ(AttachTextExtension(static_cast<int32_t>(h), t, &link), 0);
  // Locked again because the attach may have moved memory, and the old pointer must not be relied
  // on.
  rec = static_cast<TextEditRecord*>(HostLockHandle(h));
  EXPECT_EQ(host_->Header(t)->param2, 0);
  EXPECT_EQ(+(rec->word88), 0);
  EXPECT_NE(rec->flags & TER_HAS_EXTENSION, 0u);
  // The link record starts at byte 20, after the head, which leaves 26 of the 46 bytes for it.
  ASSERT_EQ(HostGetHandleSize(rec->extension), 46);
  auto* block = static_cast<uint8_t*>(HostLockHandle(rec->extension));
  TextExtension head;
  std::memcpy(&head, block, sizeof head);
  EXPECT_EQ(+(head.flags), TXE_LINK);
  EXPECT_EQ(+(head.signature), kTextUtilitiesSignature);
  EXPECT_EQ(+(head.endRow), -10000);
  TextWrapRecord stored;
  std::memcpy(&stored, block + 20, sizeof stored);
  EXPECT_EQ(stored.extent, 120);
  EXPECT_EQ(stored.next, 9);
  EXPECT_EQ(stored.self, t);
  // The owner is written into the caller's record too, not just into the stored copy.
  EXPECT_EQ(link.self, t);

  // It travels with the text into the object.
  HostTextEditStep36();
  TextLayoutInfo info;
  ASSERT_EQ(HostGetTextLayout(t, &info), 0);
  ASSERT_NE(info.extension, nullptr);
  // Word 8 is the host's: the laid-out height of the linked frame + 8.
  TextWrapRecord travelled;
  std::memcpy(&travelled, info.extension + 20, sizeof travelled);
  EXPECT_GT(travelled.zero8, 8);
  // Put back to the stored value first, so the comparison covers all the other bytes and would
  // catch a change in any of them.
  travelled.zero8 = stored.zero8;
  EXPECT_EQ(std::memcmp(&travelled, &stored, sizeof stored), 0);

  // An existing margin table keeps its bits and its size and becomes flags 3.
  ASSERT_EQ(HostEditTextObject(t), 0);
  // The edit was closed and opened again, so the handle is fetched anew.
  h = EditHandle();
  rec = static_cast<TextEditRecord*>(HostLockHandle(h));
  HostHandle ext = rec->extension;
  HostSetHandleSize(&ext, TextExtensionMarginSize(2));
  rec = static_cast<TextEditRecord*>(HostLockHandle(h));
  // The resize takes the handle by address and may change it, so it is written back to the record,
  // which was itself locked again first.
  rec->extension = ext;
  block = static_cast<uint8_t*>(HostLockHandle(ext));
  // Builds a margin table of two bands with a known end row, so the attach can be checked for
  // leaving those fields alone.
  head = TextExtension{TXE_MARGIN_TABLE, kTextUtilitiesSignature, 5, U(3), U(13), 2, 0};
  std::memcpy(block, &head, sizeof head);
  TextWrapRecord other{50, 1, 2, 1, 0, 0, 0};
  EXPECT_EQ(AttachTextExtension(static_cast<int32_t>(h), t, &other), 0);
  rec = static_cast<TextEditRecord*>(HostLockHandle(h));
  // The size for two bands already has room for a link, so attaching must not grow the block.
  EXPECT_EQ(HostGetHandleSize(rec->extension), TextExtensionMarginSize(2));
  block = static_cast<uint8_t*>(HostLockHandle(rec->extension));
  std::memcpy(&head, block, sizeof head);
  EXPECT_EQ(+(head.flags), TXE_MARGIN_TABLE | TXE_LINK);
  EXPECT_EQ(+(head.endRow), U(13));
  // With a margin table the link follows the bands: 20 bytes of head plus 2 bands of 8 bytes puts
  // it at byte 36 instead of 20.
  EXPECT_EQ(HostGetTextWrapRecord(block), reinterpret_cast<TextWrapRecord*>(block + 20 + 16));
  HostTextEditStep36();
}

TEST_F(TypespecTest, DescriptorAndMenus) {
  const hostapp::ToolInfo& tool = host_->Tool(0);
  EXPECT_EQ(tool.descriptor.signature, kTextUtilitiesSignature);
  EXPECT_EQ(tool.name, "Text Utilities");
  std::vector<std::string> texts;
  for (const hostapp::MenuItemInfo& m : host_->MenuItems()) texts.push_back(m.text);
  // Guards the indexing from the end below, which would run out of range on a shorter menu.
  ASSERT_GE(texts.size(), 5u);
  EXPECT_EQ(texts[0], "Wrap");
  // Type... is fourth from the end, ahead of the three case commands. The menu update test finds
  // it by the same position.
  EXPECT_EQ(texts[texts.size() - 4], "&Type...\tCtrl+T");
  EXPECT_EQ(texts.back(), "Title\tCtrl+Shift+;");
  // The linked-frame tool's cursor.
  size_t shown = dxwin::Shown().cursors.size();
  host_->SendMessage(0, TM_CURSOR);
  ASSERT_EQ(dxwin::Shown().cursors.size(), shown + 1);
  int w = 0, h = 0;
  POINT hot{};
  EXPECT_TRUE(dxwin::CursorInfo(dxwin::Shown().cursors.back(), &w, &h, &hot));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(hot.x, 4);
}

TEST_F(TypespecTest, MenuUpdateWithoutADocumentChangesNothing) {
  std::vector<hostapp::MenuItemInfo> items = host_->MenuItems();
  ASSERT_GE(items.size(), 5u);
  // Grey "Type..." by hand: an update with a document open enables it again.
  size_t type = items.size() - 4;
  // The host's item positions count from 1, while MF_BYPOSITION counts from 0.
  auto grey = [&] { EnableMenuItem(items[type].menu, items[type].position - 1u, MF_BYPOSITION | MF_GRAYED); };
  auto isGrey = [&](size_t i) {
    return (GetMenuState(items[i].menu, items[i].position - 1u, MF_BYPOSITION) & MF_GRAYED) != 0;
  };
  // HV_203 holds the address of a handle. It is read at the moment of each message, because
  // closing and opening a document may change what it holds.
  auto table = [] { return static_cast<intptr_t>(*reinterpret_cast<HostHandle*>(HostGetValueLong(HV_203))); };
  // Greyed before the document is closed, so an update that wrongly enabled it would be seen.
  grey();
  host_->CloseDocument();
  for (size_t i = 0; i < items.size(); ++i) host_->SendMessage(0, TM_MENU_UPDATE, MakeMsgArg(static_cast<uint16_t>(i), 0), table());
  for (size_t i = 0; i < items.size(); ++i) {
    // Type... must still be grey and the other items must not have become so.
    EXPECT_EQ(isGrey(i), i == type) << items[i].text;
    EXPECT_EQ(GetMenuState(items[i].menu, items[i].position - 1u, MF_BYPOSITION) & MF_CHECKED, 0u) << items[i].text;
  }
  ASSERT_TRUE(host_->NewDocument());
  // The counterpart: the same message with a document open does enable the item, so the silence
  // above is due to the missing document.
  host_->SendMessage(0, TM_MENU_UPDATE, MakeMsgArg(static_cast<uint16_t>(type), 0), table());
  EXPECT_FALSE(isGrey(type));
}

TEST_F(TypespecTest, CaseCommandsSwitchACaseOnAndOff) {
  ObjectNumber t = SelectedText("mixed Case");
  std::string error;
  ASSERT_TRUE(host_->ChooseMenuCommand("UPPERCASE", &error)) << error;
  EXPECT_EQ(+(hostapp::TextRuns(*host_, t)[0].attributes.caseBits), TEXT_CASE_UPPER);
  // The selection is now upper case, which lacks the title bit, so this switches title case on and
  // replaces the other one.
  ASSERT_TRUE(host_->ChooseMenuCommand("Title", &error)) << error;
  EXPECT_EQ(+(hostapp::TextRuns(*host_, t)[0].attributes.caseBits), TEXT_CASE_TITLE);
  // The same command again switches its case off.
  ASSERT_TRUE(host_->ChooseMenuCommand("Title", &error)) << error;
  EXPECT_EQ(+(hostapp::TextRuns(*host_, t)[0].attributes.caseBits), 0u);
  // Small capitals survive a case command (HV_207 keeps every other bit).
  TextAttributeRecord& cur = hostapp::CurrentTextAttributes(*host_);
  cur.caseBits = TEXT_CASE_SMALL_CAPS;
  // The mask says which attributes count and has to be set before the host is told of the change
  // on the next line.
  HostSetValueLong(HV_183, TAM_CASE);
  HostTextAttributesChanged(TAC_ATTRIBUTES);
  ASSERT_TRUE(host_->ChooseMenuCommand("lowercase", &error)) << error;
  EXPECT_EQ(+(hostapp::TextRuns(*host_, t)[0].attributes.caseBits), TEXT_CASE_SMALL_CAPS | TEXT_CASE_LOWER);
}

TEST_F(TypespecTest, TypeDialogOkAppliesWhatTheUserSet) {
  ObjectNumber t = SelectedText("Hello");
  // Types 18 as the size, clicks Bold (17) and Center (15), picks a face in the font list (11) and
  // presses OK (35).
  Script("type 12 \"18\"\nclick 17\nclick 15\nselect 11 2\nclick 35\n");
  std::string error;
  ASSERT_TRUE(host_->ChooseMenuCommand("Type...", &error)) << error;
  ASSERT_FALSE(dxwin::Shown().dialogs.empty());
  EXPECT_EQ(dxwin::Shown().dialogs.back().caption, "Type Specifications");
  // OK ends the dialog with 1; Cancel, in the next test, ends it with 0.
  EXPECT_EQ(dxwin::Shown().dialogs.back().result, 1);
  // The dialog as the user saw it, kept for a person to look at.
  std::filesystem::create_directories(std::string(DX_BINARY_DIR) + "/text-model");
  EXPECT_TRUE(dxwin::WriteDialogPng(dxwin::Shown().dialogs.back(),
                                    std::string(DX_BINARY_DIR) + "/text-model/type-specifications.png", &error))
      << error;
  std::vector<hostapp::TextRunInfo> runs = hostapp::TextRuns(*host_, t);
  // The whole text was selected, so the new attributes must cover it as a single run.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].attributes.size, 18);
  EXPECT_EQ(runs[0].attributes.style, TEXT_STYLE_BOLD);
  EXPECT_EQ(runs[0].attributes.setMark, 255);
  EXPECT_EQ(runs[0].attributes.font, hostapp::TextFontNumber("Times New Roman"));
  EXPECT_EQ(runs[0].attributes.justification, TEXT_JUSTIFY_CENTER);
}

TEST_F(TypespecTest, CancelAfterApplyLeavesTheTextAsItWas) {
  ObjectNumber t = SelectedText("Hello world");
  // Data, bounds and the host's current attributes are saved separately, since Apply can change
  // all three and Cancel has to restore them.
  std::vector<uint8_t> before = host_->ObjectData(t);
  LongRect bounds = host_->Bounds(t);
  TextAttributeRecord hostBefore = hostapp::CurrentTextAttributes(*host_);
  // The quoted 36 is the size typed; `click 37` is Apply and `click 36` is Cancel.
  Script("type 12 \"36\"\nclick 37\nclick 36\n");
  std::string error;
  ASSERT_TRUE(host_->ChooseMenuCommand("Type...", &error)) << error;
  EXPECT_EQ(dxwin::Shown().dialogs.back().result, 0);
  EXPECT_EQ(host_->ObjectData(t), before);
  LongRect after = host_->Bounds(t);
  EXPECT_EQ(std::memcmp(&after, &bounds, sizeof after), 0);
  EXPECT_EQ(std::memcmp(&hostapp::CurrentTextAttributes(*host_), &hostBefore, sizeof hostBefore), 0);
  // Apply then OK keeps what Apply did.
  Script("type 12 \"36\"\nclick 37\nclick 35\n");
  ASSERT_TRUE(host_->ChooseMenuCommand("Type...", &error)) << error;
  // OK after Apply must not undo the applied size, unlike Cancel above.
  EXPECT_EQ(hostapp::TextRuns(*host_, t)[0].attributes.size, 36);
}

TEST_F(TypespecTest, SuperscriptFillsAThirdOfTheSizeAndEditsTakeOnlyNumbers) {
  ObjectNumber t = SelectedText("x2");
  // "4a" loses the letter (a beep); "1.2.5" typed into the vertical scale loses a second dot.
  Script("click 28\ntype 34 \"1.2.5\"\ntype 26 \"4a\"\nclick 35\n");
  std::string error;
  ASSERT_TRUE(host_->ChooseMenuCommand("Type...", &error)) << error;
  const dxwin::DialogRecord& d = dxwin::Shown().dialogs.back();
  for (const dxwin::ControlRecord& c : d.controls) {
    if (c.id == kPosBy) {
      EXPECT_EQ(c.text, "4");
    }
    if (c.id == kScaleV) {
      // Typed key by key, the text reaches "1.2." and loses the dot just typed; the 5 then makes
      // "1.25". Repairing the whole string at once could give "12.5" instead.
      EXPECT_EQ(c.text, "1.25");
    }
  }
  EXPECT_FALSE(dxwin::Shown().beeps.empty());
  std::vector<hostapp::TextRunInfo> runs = hostapp::TextRuns(*host_, t);
  // The field shows 4, and the superscript radio makes the stored shift negative.
  EXPECT_EQ(+(runs[0].attributes.baselineShift), -U(4));
}

TEST_F(TypespecTest, TypeSpecsMessageRunsOnTheCallersRecord) {
  TextAttributeRecord mine = Record12();
  // A face set by the caller and not touched in the script, so it must come back unchanged.
  mine.font = hostapp::TextFontNumber("Courier New");
  TextAttributeRecord hostBefore = hostapp::CurrentTextAttributes(*host_);
  Script("type 12 \"24\"\nclick 35\n");
  EXPECT_EQ(host_->SendMessage(0, TM_TYPE_SPECS_DIALOG, reinterpret_cast<intptr_t>(&mine)), 1);
  EXPECT_EQ(mine.size, 24);
  EXPECT_EQ(mine.font, hostapp::TextFontNumber("Courier New"));
  // The dialog works on the record passed in, so the host's own attributes must not move.
  EXPECT_EQ(std::memcmp(&hostapp::CurrentTextAttributes(*host_), &hostBefore, sizeof hostBefore), 0);
  // Escape (an empty script) cancels: the answer is 0.
  EXPECT_EQ(host_->SendMessage(0, TM_TYPE_SPECS_DIALOG, reinterpret_cast<intptr_t>(&mine)), 0);
  // Checked after both an OK and a cancelled run, so each way out of the dialog has to release
  // what it took.
  EXPECT_TRUE(host_->Leaks(0).empty()) << host_->LeakReport(0);
}


// OK with nothing changed keeps every run as it was when the text mixes bold and plain, whichever
// end the bold characters are at: the dialog shows Bold as mixed and leaves each run its own.
TEST_F(TypespecTest, TypeDialogOkOnMixedBoldKeepsTheRuns) {
  struct Case {
    const char* name;
    int boldFrom, boldTo;
  };
  // The end of the range is exclusive: 0 to 4 covers "Bold" and 5 to 9 covers "text". The space
  // falls into the plain run both times.
  for (Case k : {Case{"bold first", 0, 4}, Case{"bold last", 5, 9}}) {
    SCOPED_TRACE(k.name);
    std::string out = Run("document\nview 2 15 10\ntext new 20 20 320 30\ntext type \"Bold text\"\ntext select " +
                          std::to_string(k.boldFrom) + " " + std::to_string(k.boldTo) +
                          "\ntext style bold\ntext end\n");
    // The script output names the new object after a '#'; the last one is taken.
    ObjectNumber t = static_cast<ObjectNumber>(std::stoi(out.substr(out.rfind('#') + 1)));
    std::vector<hostapp::TextRunInfo> before = hostapp::TextRuns(*host_, t);
    ASSERT_EQ(before.size(), 2u);
    // The OK click is queued before the command that opens the dialog, which would otherwise find
    // no input waiting.
    Run("pick #" + std::to_string(t) + "\nclick 35\nchoose \"Type...\"\n");
    ASSERT_FALSE(dxwin::Shown().dialogs.empty());
    EXPECT_EQ(dxwin::Shown().dialogs.back().result, 1);
    std::vector<hostapp::TextRunInfo> after = hostapp::TextRuns(*host_, t);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].start, before[i].start) << i;
      EXPECT_EQ(after[i].count, before[i].count) << i;
      // Reading back clears the Bold bit in the record and reports it as mixed, so this fails if
      // that cleared bit is applied to the bold run.
      EXPECT_EQ(after[i].attributes.style, before[i].attributes.style) << i;
    }
    dxtest::Image picture = Render(700, 120, k.name);
    // A rough check that the text was drawn at all; it does not compare the shapes.
    EXPECT_GT(picture.Ink(), 100);
  }
}

// A block that announces more margin bands than it holds has no room for the link record:
// attaching answers -108 instead of writing past the block.
TEST_F(TypespecTest, AttachingToABlockThatClaimsMoreBandsThanItHoldsIsRefused) {
  ObjectNumber t = hostapp::CreateTextObject(*host_, LongRect{U(0), U(0), U(10), U(100)});
  ASSERT_EQ(HostEditTextObject(t), 0);
  HostHandle h = EditHandle();
  auto* rec = static_cast<TextEditRecord*>(HostLockHandle(h));
  HostHandle ext = rec->extension;
  // Sized for a head and a link without bands, while the head written below claims 4000 of them.
  HostSetHandleSize(&ext, kTextExtensionPlainSize);
  rec = static_cast<TextEditRecord*>(HostLockHandle(h));
  rec->extension = ext;
  // Without this flag the attach would treat the text as having no extension and would not look at
  // the false band count.
  rec->flags |= TER_HAS_EXTENSION;
  TextExtension head{TXE_MARGIN_TABLE, kTextUtilitiesSignature, 5, U(3), U(13), 4000, 0};
  std::memcpy(HostLockHandle(ext), &head, sizeof head);
  TextWrapRecord link{120, 0, 9, 0, 0, 0, 0};
  EXPECT_EQ(AttachTextExtension(static_cast<int32_t>(h), t, &link), -108);
  // The refusal must also leave the block at its old size, not grown to fit the claimed bands.
  EXPECT_EQ(HostGetHandleSize(ext), kTextExtensionPlainSize);
  HostTextEditStep36();
}

}  // namespace
