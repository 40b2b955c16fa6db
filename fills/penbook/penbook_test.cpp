// The pen manager: the host's pen size text and table, and both dialogs as a user drives them.
#include <cstring>
#include <string>
#include <vector>

#include "dxwin/script.h"
#include "host/document.h"
#include "host/services.h"
#include "host/tool.h"
#include "hostapp/dash.h"
#include "hostapp/testing/kit.h"
#include "windows.h"

namespace {

using dxtest::HostKit;

class PenbookTest : public HostKit {
 protected:
  void SetUp() override {
    StartHost();
    tool_ = ToolIndex("PnSz");
    dxwin::ClearShown();
  }
  int16_t Entry(int i) { return DocGet<int16_t>(host().Document(), doc::kPenSizes + 2 * i); }
  void SetEntry(int i, int16_t v) { DocSet<int16_t>(host().Document(), doc::kPenSizes + 2 * i, v); }
  std::vector<int16_t> Table() {
    std::vector<int16_t> t;
    for (int i = 0; i < doc::kPenSizeCount; ++i) t.push_back(Entry(i));
    return t;
  }
  std::string Text340(Fixed v) {
    char text[32] = "unset";
    Call(HostFixedToText340.kNumber, {v, reinterpret_cast<intptr_t>(text)});
    return text;
  }
  // Runs a dialog with the scripted actions; answers the dialog as it was when it closed.
  dxwin::DialogRecord Dialog(int32_t msg, const std::string& actions, intptr_t arg = 0, int32_t* result = nullptr) {
    std::string error;
    dxwin::ScriptClear();
    EXPECT_TRUE(dxwin::ScriptLoad(actions, &error)) << error;
    int32_t r = Send(tool_, msg, arg);
    if (result) *result = r;
    EXPECT_TRUE(dxwin::Shown().scriptErrors.empty()) << dxwin::Shown().scriptErrors.front();
    EXPECT_FALSE(dxwin::Shown().dialogs.empty());
    return dxwin::Shown().dialogs.empty() ? dxwin::DialogRecord{} : dxwin::Shown().dialogs.back();
  }
  static const dxwin::ControlRecord* Control(const dxwin::DialogRecord& d, int id) {
    for (const auto& c : d.controls) {
      if (c.id == id) return &c;
    }
    return nullptr;
  }
  int tool_ = -1;
};

TEST_F(PenbookTest, DescriptorAndTheHostsPenSizeText) {
  ExpectDescriptor(tool_, 0, 0x10040400, 0x0000000A);
  struct {
    Fixed value;
    const char* text;
  } cases[] = {
      {256 << 8, "1"},          {128 << 8, "0.5"},          {64 << 8, "0.25"},     {655, "0.01"},
      {127 << 16, "127"},       {0x7FFF << 8, "128"},       {-(1 << 16), "-1"},    {0, "0"},
      {100 << 8, "0.39"},       {-1, "0"},                  {0x7FFFFFFF, "32768"}, {INT32_MIN, "-32768"},
      {-(32767 << 16) - 0x8000, "-32768"},  // two decimals would take eight characters
  };
  for (const auto& c : cases) {
    std::string t = Text340(c.value);
    EXPECT_EQ(t, c.text) << c.value;
    EXPECT_LE(t.size(), 7u) << c.value;
  }
  // A new document has the host's ten sizes, each a positive size the edit's range allows.
  std::vector<int16_t> t = Table();
  EXPECT_EQ(t, (std::vector<int16_t>{64, 128, 256, 384, 512, 768, 1024, 1536, 2048, 3072}));
}

TEST_F(PenbookTest, TheListShowsTheTableAndOkStoresTheEditedTexts) {
  Run("palette Pens");
  const int refreshes = hostapp::PaletteRefreshes(host(), 262);
  int32_t result = -5;
  dxwin::DialogRecord d = Dialog(TM_OPEN_MANAGER, "click 2", 0, &result);
  EXPECT_EQ(d.caption, "Pen Manager");
  EXPECT_EQ(result, 0);
  const dxwin::ControlRecord* list = Control(d, 105);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->items, (std::vector<std::string>{"0.25", "0.5", "1", "1.5", "2", "3", "4", "6", "8", "12"}));
  EXPECT_EQ(list->selection, 0);
  EXPECT_EQ(Control(d, 104)->text, "0.25") << "item 0 is in the edit";

  // Typed sizes reach the table as 1/256 point; 500 is kept at the edit's 127 (never 128000
  // squeezed into a word); Cancel stores nothing, OK refreshes the pens palette.
  const std::vector<int16_t> before = Table();
  Dialog(TM_OPEN_MANAGER, "select 105 1\ntype 104 \"7\"\nclick 2");
  EXPECT_EQ(Table(), before);
  EXPECT_EQ(hostapp::PaletteRefreshes(host(), 262), refreshes);
  d = Dialog(TM_OPEN_MANAGER, "type 104 \"0.5\"\nselect 105 9\ntype 104 \"127\"\nselect 105 4\ntype 104 \"500\"\nclick 1",
             0, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Table(), (std::vector<int16_t>{128, 128, 256, 384, 32512, 768, 1024, 1536, 2048, 32512}));
  EXPECT_EQ(Control(d, 105)->items[4], "127");
  EXPECT_EQ(hostapp::PaletteRefreshes(host(), 262), refreshes + 1);

  // Editing item 3 and then choosing item 5 keeps the edit in item 3 and shows item 5.
  SetEntry(5, 256);
  d = Dialog(TM_OPEN_MANAGER, "select 105 3\ntype 104 \"2.75\"\nselect 105 5\nclick 2");
  EXPECT_EQ(Control(d, 105)->items[3], "2.75");
  EXPECT_EQ(Control(d, 105)->items[5], "1");
  EXPECT_EQ(Control(d, 104)->text, "1");
}

// A list item whose text does not read as a size (nothing the dialog writes, but the list is
// the only record OK reads) keeps its table entry instead of storing what a failed parse left.
LRESULT CALLBACK SpoilItemTwoAtOk(int code, WPARAM, LPARAM lParam) {
  const CWPSTRUCT* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code >= 0 && m->message == WM_COMMAND && m->wParam == IDOK) {
    SendDlgItemMessage(m->hwnd, 105, LB_DELETESTRING, 2, 0);
    SendDlgItemMessage(m->hwnd, 105, LB_INSERTSTRING, 2, reinterpret_cast<LPARAM>("thin"));
  }
  return 0;
}

TEST_F(PenbookTest, AnItemThatDoesNotParseKeepsItsEntry) {
  HHOOK hook = SetWindowsHookEx(WH_CALLWNDPROC, &SpoilItemTwoAtOk, 0, 0);
  const dxwin::DialogRecord d = Dialog(TM_OPEN_MANAGER, "select 105 4\ntype 104 \"5\"\nclick 1");
  UnhookWindowsHookEx(hook);
  ASSERT_EQ(Control(d, 105)->items[2], "thin");
  EXPECT_EQ(Table(), (std::vector<int16_t>{64, 128, 256, 384, 1280, 768, 1024, 1536, 2048, 3072}));
}

TEST_F(PenbookTest, TheCustomDialogEditsTheCallersValueAndCancelPutsItBack) {
  struct {
    const char* actions;
    Fixed start, after;
    int32_t result;
  } cases[] = {
      {"type 104 \"3\"\ntype 104 \"0.5\"\ntype 104 \"99\"\nclick 2", 0x00012345, 0x00012345, 0},
      {"type 104 \"2.5\"\nclick 1", 0x00012345, 0x00028000, 1},
      {"type 104 \"500\"\nclick 1", 1 << 16, 127 << 16, 1},
  };
  for (const auto& c : cases) {
    Fixed value = c.start;
    int32_t result = -5;
    dxwin::DialogRecord d = Dialog(TM_CUSTOM_PEN_DIALOG, c.actions, reinterpret_cast<intptr_t>(&value), &result);
    EXPECT_EQ(d.caption, "Custom Pen Manager");
    EXPECT_EQ(value, c.after) << c.actions;
    EXPECT_EQ(result, c.result) << c.actions;
  }
  // Messages with nothing to do answer 0.
  EXPECT_EQ(Send(tool_, TM_QUIT), 0);
}

// The user's road: at a zoomed, scrolled view the script opens the pen manager and sets two
// sizes; the document keeps them and the pens palette is refreshed.
TEST_F(PenbookTest, AScriptSetsPenSizesAtAZoomedScrolledView) {
  Run("view 2 -30 -40\n"
      "palette Pens\n"
      "tool PnSz\n"
      "select 105 2\n"
      "type 104 \"0.75\"\n"
      "select 105 7\n"
      "type 104 \"10\"\n"
      "click 1\n"
      "manager\n");
  EXPECT_EQ(Entry(2), 192);
  EXPECT_EQ(Entry(7), 2560);
  EXPECT_EQ(Entry(0), 64) << "items not edited keep their size";
  EXPECT_EQ(hostapp::PaletteRefreshes(host(), 262), 1);
}

}  // namespace
