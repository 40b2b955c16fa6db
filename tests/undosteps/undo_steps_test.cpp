// Undo after a tool's step and one of the host's own actions, as a user gets it through dxhost
// scripts at a small and a large view: the host's action ends the tool's step (its owner hears
// TM_FORGET_UNDO before the action changes anything), the first Undo takes back the host's action
// and nothing else, the second does it again, and the document holds together throughout: no
// object is left outside every layer and list, also once the host's step is forgotten.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "hostapp/testing/kit.h"
#include "hostapp/undo.h"

namespace {

struct ToolStep {
  const char* name;
  bool ownsStep;  // the tool keeps an undo step of its own (else the host's last creation is the step)
  std::function<std::string(dxtest::HostKit&)> script;  // given the numbers the host answers
};

struct HostAction {
  const char* name;
  const char* script;  // on P (#3), Q (#4) and the group G (#7) of R1 (#5) and R2 (#6)
};

struct View {
  const char* name;
  const char* line;
};

void PrintTo(const ToolStep& t, std::ostream* os) { *os << t.name; }
void PrintTo(const HostAction& a, std::ostream* os) { *os << a.name; }
void PrintTo(const View& v, std::ostream* os) { *os << v.name; }

// The number in the last "#N" a script printed.
int Made(const std::string& out) {
  const size_t at = out.rfind('#');
  return at == std::string::npos ? -1 : std::stoi(out.substr(at + 1));
}

class UndoStepsTest : public dxtest::HostKit,
                      public ::testing::WithParamInterface<std::tuple<ToolStep, HostAction, View>> {
 protected:
  // The hatches of the gallery's settings store, for the attribute palette's hatch pop-up.
  void SetUp() override {
    std::filesystem::copy_file(std::string(DX_TEST_DATA_DIR) + "/hatch.db", PrepareHome() + "/settings.db");
    StartHost();
  }
  std::string Created(const std::string& line) { return std::to_string(Made(Run(line + "\n"))); }

 public:
  // The tool steps need the numbers of what they make; Run is the kit's.
  std::string Make(const std::string& line) { return Created(line); }
};

std::string Make(dxtest::HostKit& kit, const std::string& line) { return static_cast<UndoStepsTest&>(kit).Make(line); }

const ToolStep kToolSteps[] = {
    {"Combine", true,
     [](dxtest::HostKit& k) {
       const std::string a = Make(k, "create rect 20 20 100 90"), b = Make(k, "create rect 60 60 140 150");
       return "pick " + a + " " + b + "\nchoose \"Combine\" 3\n";
     }},
    {"CreateBeziers", true,
     [](dxtest::HostKit& k) {
       const std::string t = Make(k, "text new 20 30 150 70");
       return "text type \"Hi\"\ntext end\npick " + t + "\nchoose \"Create Béziers\" 1\n";
     }},
    {"Align", false,
     [](dxtest::HostKit& k) {
       const std::string r = Make(k, "create rect 20 90 60 120"), o = Make(k, "create oval 80 60 120 100");
       return "pick " + r + " " + o + "\npalette Alin\npalette click 5\n";
     }},
    {"Hatch", true, [](dxtest::HostKit& k) { return "pick " + Make(k, "create rect 20 20 80 60") + "\npopup 11 2\n"; }},
    {"Gradient", true,
     [](dxtest::HostKit& k) {
       // A gradient saved in the Gradient Fill Manager, then picked from the palette's pop-up.
       const std::string r = Make(k, "create rect 20 20 80 60");
       return "tool ObFl\nclick 106\ntype 102 \"Sunset\"\nclick 1\nclick 1\nmanager\npick " + r + "\npopup 10 2\n";
     }},
    {"Connector", true,
     [](dxtest::HostKit& k) {
       Make(k, "create rect 20 20 60 60");
       Make(k, "create rect 120 20 160 60");
       return std::string("tool OLnk\ndraw 40 40 140 40\n");
     }},
    {"ParallelLine", false,
     [](dxtest::HostKit&) { return std::string("tool Paln\npalette Paln\npalette click 1\ndraw 20 30 100 50\n"); }},
};

const HostAction kHostActions[] = {
    {"Move", "pick none\ngrab 220 25 250 35\n"},
    {"Offset", "pick 3\noffset -15 20\n"},
    {"Create", "create oval 150 120 190 150\n"},
    {"DrawWithATool", "tool Spir\ndraw 150 120 190 170\n"},
    {"NewText", "text new 150 120 240 150\ntext type \"ab\"\ntext end\n"},
    {"Duplicate", "pick 3\nduplicate\n"},
    {"Paste", "pick 3\ncopy\npaste\n"},
    {"Group", "pick 3 4\ngroup\n"},
    {"Ungroup", "pick 7\nungroup\n"},
    {"Delete", "pick 3\ndelete\n"},
};

const View kViews[] = {{"Zoom04", "view 0.4 -50 -30\n"}, {"Zoom3", "view 3 10 5\n"}};

TEST_P(UndoStepsTest, TheHostsActionIsUndoneAloneAndRedone) {
  const auto& [step, action, view] = GetParam();
  Run(std::string(view.line) +
      "create rect 200 10 240 40\ncreate rect 200 50 240 80\n"
      "create rect 200 90 220 110\ncreate oval 225 90 245 110\npick 5 6\ngroup\n");
  ASSERT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{3, 4, 7}));
  Run(step.script(*this));
  const uint32_t owner = hostapp::UndoOwner(host());
  if (step.ownsStep) {
    ASSERT_NE(owner, 0u);
    ASSERT_NE(owner, hostapp::kHostStepOwner) << "the tool's step";
  } else {
    ASSERT_EQ(owner, hostapp::kHostStepOwner) << "the host's creation before the tool is the step";
  }
  const size_t told = hostapp::ForgottenSteps(host()).size();
  const std::string before = DrawingBytes();

  Run(action.script);
  const std::vector<uint32_t> forgotten = hostapp::ForgottenSteps(host());
  if (step.ownsStep) {
    ASSERT_EQ(forgotten.size(), told + 1);
    EXPECT_EQ(forgotten.back(), owner) << "the tool's step ends before the host's action";
  } else {
    EXPECT_EQ(forgotten.size(), told);
  }
  EXPECT_EQ(hostapp::UndoOwner(host()), hostapp::kHostStepOwner);
  const std::string after = DrawingBytes();
  ASSERT_NE(after, before);
  ExpectSoundDocument("after the host's action");

  UndoLast();
  EXPECT_EQ(DrawingBytes(), before) << "only the host's action is undone";
  ExpectSoundDocument("undone");
  UndoLast();
  EXPECT_EQ(DrawingBytes(), after) << "and done again";
  ExpectSoundDocument("redone");
  EXPECT_EQ(hostapp::ForgottenSteps(host()).size(), forgotten.size()) << "the tool hears nothing more";

  // Undone once more and forgotten by the next step: what the action made goes, nothing is left
  // outside the drawing.
  UndoLast();
  Run("pick 4\noffset 1 1\n");
  ExpectSoundDocument("the undone step forgotten");
  for (int i = 0; i < host_->ToolCount(); ++i) EXPECT_EQ(host_->ObjectLeakReport(i), "") << host_->Tool(i).name;
}

INSTANTIATE_TEST_SUITE_P(ToolStepThenHostAction, UndoStepsTest,
                         ::testing::Combine(::testing::ValuesIn(kToolSteps), ::testing::ValuesIn(kHostActions),
                                            ::testing::ValuesIn(kViews)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
                                  std::get<2>(info.param).name;
                         });

}  // namespace
