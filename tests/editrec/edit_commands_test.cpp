// The host's copy, paste, duplicate, delete and undo as a user gives them (script lines through
// the kit), checked by what a tool that records every message hears and by the objects.
#include <gtest/gtest.h>

#include <cstring>

#include "dxwin/script.h"
#include "editrec.h"
#include "host/services.h"
#include "hostapp/testing/kit.h"
#include "hostapp/undo.h"

namespace {

using dxtest::U;
using editrec::Entry;

class EditCommandsTest : public dxtest::HostKit {
 protected:
  void SetUp() override {
    StartHost();
    rec_ = ToolIndex(FourCC("ERec"));
  }
  std::vector<Entry> Log() {
    auto log = std::make_unique<editrec::Log>();
    Send(rec_, editrec::kGetLog, 0, reinterpret_cast<intptr_t>(log.get()));
    return std::vector<Entry>(log->entries, log->entries + log->count);
  }
  // The log without the messages every tool gets on its way (cursor, idle and the like).
  std::vector<Entry> Edits() {
    std::vector<Entry> out;
    for (const Entry& e : Log()) {
      if (e.msg == TM_NOTIFY_157 || e.msg == TM_NOTIFY_158 || e.msg == TM_OBJECT_30 || e.msg == TM_OBJECT_31 ||
          e.msg == TM_ATTACH_FILL || e.msg == TM_DUPLICATED || e.msg == TM_UNDO || e.msg == TM_FORGET_UNDO ||
          e.msg == editrec::kDuplicated) {
        out.push_back(e);
      }
    }
    return out;
  }
  void Clear() { Send(rec_, editrec::kClearLog); }
  ObjectNumber Rect(double top, double left) {
    return host_->CreateObject(OBJ_RECT, LongRect{U(top), U(left), U(top + 20), U(left + 30)});
  }
  // A tool object of the recorder, in the layer (a top-level one) or not (for a chain).
  ObjectNumber Tool(double top, double left, bool inLayer) {
    ObjectNumber n = Rect(top, left);
    host_->Header(n)->kind = OBJ_TOOL;
    host_->Header(n)->owner = editrec::kSignature;
    if (!inLayer) HostUnlinkObject(n);
    return n;
  }
  // `member` becomes the first of `carrier`'s attachment chain.
  void Chain(ObjectNumber carrier, ObjectNumber member) {
    host_->Header(member)->attachedTo = host_->Header(carrier)->attachedTo;
    host_->Header(carrier)->attachedTo = member;
  }
  std::string N(ObjectNumber n) { return std::to_string(n); }
  int rec_ = -1;
};

// Duplicate: the bracket with kind 6, each copy reported as it is made (a chain member with its
// carriers, a top-level tool object with its source), the copies selected, then TM_DUPLICATED
// with HV_218 set, then the close of the bracket.
TEST_F(EditCommandsTest, DuplicateReportsEveryCopyInsideItsBracket) {
  const ObjectNumber carrier = Rect(0, 0), member = Tool(0, 0, false), line = Tool(40, 0, true);
  Chain(carrier, member);
  Run("pick " + N(carrier) + " " + N(line) + "\n");
  Clear();
  DuplicateSelection();
  const std::vector<ObjectNumber> copies = host_->Selection();
  ASSERT_EQ(copies.size(), 2u);
  const ObjectNumber carrierCopy = copies[0], lineCopy = copies[1];
  const ObjectNumber memberCopy = host_->Header(carrierCopy)->attachedTo;
  ASSERT_GT(memberCopy, 2);
  ASSERT_NE(memberCopy, member);

  const std::vector<Entry> log = Edits();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].msg, TM_NOTIFY_157);
  EXPECT_EQ(log[1].msg, TM_ATTACH_FILL);
  EXPECT_EQ(log[1].attach[0], carrier);
  EXPECT_EQ(log[1].attach[2], carrierCopy);
  EXPECT_EQ(log[1].attach[3], memberCopy);
  EXPECT_EQ(log[2].msg, TM_OBJECT_31);
  EXPECT_EQ(log[2].lo, lineCopy);
  EXPECT_EQ(log[2].hi, line);
  EXPECT_EQ(log[3].msg, TM_DUPLICATED);
  EXPECT_EQ(log[3].lo, memberCopy);
  EXPECT_EQ(log[3].hi, carrierCopy);
  EXPECT_EQ(log[3].hv218, 1) << "set while the copies are reported as made";
  EXPECT_EQ(log[3].selected, 2) << "the copies are selected first";
  EXPECT_EQ(log[4].msg, TM_NOTIFY_158);
  for (const Entry& e : log) {
    EXPECT_EQ(e.hv74, 6) << e.msg;
    EXPECT_EQ(e.hv253, 0) << e.msg;
    EXPECT_EQ(e.hv226, 0) << e.msg;
    if (e.msg != TM_DUPLICATED) {
      EXPECT_EQ(e.hv218, 0) << e.msg;
    }
  }
  EXPECT_EQ(host_->GetValueInt(HV_218), 0);
}

// A tool's own HostDuplicateObject: the owner hears TM_OBJECT_31 for the copy before the call
// answers, so it can enter the copy into its tables at once.
TEST_F(EditCommandsTest, AToolsDuplicateIsReportedBeforeTheCallAnswers) {
  const ObjectNumber line = Tool(0, 0, true);
  Clear();
  const int32_t copy = Send(rec_, editrec::kDuplicate, static_cast<intptr_t>(line));
  ASSERT_GT(copy, 2);
  const std::vector<Entry> log = Edits();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].msg, TM_OBJECT_31);
  EXPECT_EQ(log[0].lo, copy);
  EXPECT_EQ(log[0].hi, line);
  EXPECT_EQ(log[1].msg, editrec::kDuplicated);
}

// Copy keeps copies of its own and tells nobody; paste reports as a duplicate does, with kind 7
// and HV_253 set, naming as sources the objects that were copied (also after they are gone), and
// each paste makes new objects.
TEST_F(EditCommandsTest, PasteReportsTheCopiedObjectsAsSources) {
  const ObjectNumber carrier = Rect(0, 0), member = Tool(0, 0, false), line = Tool(40, 0, true);
  Chain(carrier, member);
  const std::vector<ObjectNumber> layer = host_->LayerObjects();
  Run("pick " + N(carrier) + " " + N(line) + "\n");
  Clear();
  CopySelection();
  EXPECT_TRUE(Edits().empty());
  EXPECT_EQ(host_->LayerObjects(), layer) << "the clipboard is in no layer";
  DeleteSelection();
  Clear();
  PasteClipboard();
  const std::vector<ObjectNumber> first = host_->Selection();
  ASSERT_EQ(first.size(), 2u);
  std::vector<Entry> log = Edits();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[1].msg, TM_ATTACH_FILL);
  EXPECT_EQ(log[1].attach[0], carrier) << "the source is the copied object, not the clipboard's";
  EXPECT_EQ(log[1].attach[2], first[0]);
  EXPECT_EQ(log[2].msg, TM_OBJECT_31);
  EXPECT_EQ(log[2].lo, first[1]);
  EXPECT_EQ(log[2].hi, line);
  for (const Entry& e : log) {
    EXPECT_EQ(e.hv74, 7) << e.msg;
    EXPECT_EQ(e.hv253, 1) << e.msg;
  }
  EXPECT_EQ(host_->GetValueInt(HV_253), 0) << "only while the paste runs";
  PasteClipboard();
  const std::vector<ObjectNumber> second = host_->Selection();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_NE(second[0], first[0]);
  EXPECT_EQ(host_->LayerObjects().size(), 4u);
  // The clipboard outlives its document: the next document's paste builds the copies again.
  Run("document\n");
  PasteClipboard();
  EXPECT_EQ(host_->LayerObjects().size(), 2u);
  EXPECT_EQ(host_->Selection().size(), 2u);
}

// Delete: the host's own undo step. The tool objects among the deleted objects, their members and
// chains hear TM_OBJECT_30 while the objects are still in the layer, HV_75 naming the holder of
// the deleted objects; undo puts them back where they were and selects them, a second undo
// deletes them again, and a new step disposes of what the holder keeps.
TEST_F(EditCommandsTest, DeleteIsUndoneAndRedoneByTheHostAndForgottenByTheNextStep) {
  const ObjectNumber below = Rect(0, 100), carrier = Rect(0, 0), member = Tool(0, 0, false);
  const ObjectNumber inGroup = Tool(40, 0, true), other = Rect(40, 40);
  Chain(carrier, member);
  const ObjectNumber group = MakeGroup({inGroup, other});
  const ObjectNumber above = Rect(80, 0);
  const std::vector<ObjectNumber> before = host_->LayerObjects();
  Run("pick " + N(carrier) + " " + N(group) + "\n");
  Clear();
  DeleteSelection();
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{below, above}));
  EXPECT_TRUE(host_->Selection().empty());
  std::vector<Entry> log = Edits();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].msg, TM_NOTIFY_157);
  EXPECT_EQ(log[1].msg, TM_OBJECT_30);
  EXPECT_EQ(log[1].lo, member);
  EXPECT_EQ(log[2].msg, TM_OBJECT_30);
  EXPECT_EQ(log[2].lo, inGroup);
  EXPECT_EQ(log[3].msg, TM_NOTIFY_158);
  EXPECT_EQ(log[1].layerWords, log[0].layerWords) << "still in the layer";
  EXPECT_EQ(log[3].layerWords, log[0].layerWords - 2);
  const int16_t holder = log[0].hv75;
  for (const Entry& e : log) {
    EXPECT_EQ(e.hv74, 4);
    EXPECT_EQ(e.hv75, holder);
  }
  ASSERT_TRUE(host_->Exists(holder));
  std::vector<uint8_t> kept = host_->ObjectData(holder);
  ASSERT_EQ(kept.size(), 6u);
  int16_t words[3];
  std::memcpy(words, kept.data(), 6);
  EXPECT_EQ(words[0], 2);
  EXPECT_EQ(words[1], carrier);
  EXPECT_EQ(words[2], group);

  Clear();
  UndoLast();
  EXPECT_EQ(host_->LayerObjects(), before);
  EXPECT_EQ(host_->Selection(), (std::vector<ObjectNumber>{carrier, group}));
  EXPECT_EQ(host_->Header(carrier)->attachedTo, member);
  // Putting back tells the owners as a move does (HV_218 = 1): the chain member on its carrier,
  // and the tool object back in the drawing (lo and hi naming it), so they can join up again
  // what the delete's notices undid.
  log = Edits();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].msg, TM_DUPLICATED);
  EXPECT_EQ(log[0].lo, member);
  EXPECT_EQ(log[0].hi, carrier);
  EXPECT_EQ(log[1].msg, TM_DUPLICATED);
  EXPECT_EQ(log[1].lo, inGroup);
  EXPECT_EQ(log[1].hi, inGroup);
  Clear();
  UndoLast();
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{below, above}));
  log = Edits();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1].msg, TM_OBJECT_30);
  UndoLast();
  EXPECT_EQ(host_->LayerObjects(), before);

  // Deleted again, then a tool's step: the host's step is forgotten with what it kept.
  DeleteSelection();
  Send(rec_, editrec::kBeginUndo);
  for (ObjectNumber n : {carrier, member, group, inGroup, other, ObjectNumber(holder)}) EXPECT_FALSE(host_->Exists(n)) << n;
  EXPECT_EQ(host_->GetValueInt(HV_75), -1);
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{below, above}));
}

// The host's own actions, each on P (#3), Q (#4) and the group G (#7) of R1 (#5) and R2 (#6) that
// kSetUp makes.
struct HostActionCase {
  const char* action;
  std::string script;
};
const HostActionCase kHostActions[] = {
    {"grab", "pick none\ngrab 10 10 40 25\n"},
    {"offset", "pick 3 7\noffset -15 20\n"},
    {"create", "create oval 100 100 140 130\n"},
    {"polygon", "polygon 100 100 140 100 120 130\n"},
    {"new text", "text new 100 100 180 130\ntext type \"ab\"\ntext end\n"},
    {"new text, still open", "text new 100 100 180 130\ntext type \"ab\"\n"},
    {"duplicate", "pick 3 7\nduplicate\n"},
    {"paste", "pick 4\ncopy\npick none\npaste\n"},
    {"group", "pick 4 3\ngroup\n"},
    {"ungroup", "pick 7 4\nungroup\n"},
    {"delete", "pick 7 3\ndelete\n"},
    {"fill", "pick 3 7\nfill 3\n"},
    {"lock", "lock 4\n"},
};
const char kSetUp[] =
    "document\nview 0.4 -30 -20\n"
    "create rect 0 0 30 20\ncreate rect 0 40 30 60\n"
    "create rect 50 0 70 20\ncreate oval 80 0 100 20\npick 5 6\ngroup\n";

// Every host action that changes the drawing is a step of its own: it ends the tool's step before
// it (TM_FORGET_UNDO first), Undo gives back the drawing it found byte for byte and a second Undo
// the drawing it left, and the document holds together all along.
TEST_F(EditCommandsTest, EveryHostActionIsAStepUndoneAndRedoneByteForByte) {
  for (const HostActionCase& c : kHostActions) {
    SCOPED_TRACE(c.action);
    Run(kSetUp);
    ASSERT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{3, 4, 7}));
    Send(rec_, editrec::kBeginUndo);
    const size_t forgotten = hostapp::ForgottenSteps(host()).size();
    const std::string before = DrawingBytes();
    Run(c.script);
    const std::vector<uint32_t> told = hostapp::ForgottenSteps(host());
    ASSERT_EQ(told.size(), forgotten + 1);
    EXPECT_EQ(told.back(), editrec::kSignature) << "the tool's step ends before the action";
    EXPECT_EQ(hostapp::UndoOwner(host()), hostapp::kHostStepOwner);
    const std::string after = DrawingBytes();
    EXPECT_NE(after, before);
    ExpectSoundDocument("after the action");
    UndoLast();
    EXPECT_EQ(DrawingBytes(), before);
    ExpectSoundDocument("undone");
    UndoLast();
    EXPECT_EQ(DrawingBytes(), after);
    ExpectSoundDocument("redone");
    UndoLast();
    EXPECT_EQ(DrawingBytes(), before);
    EXPECT_EQ(hostapp::ForgottenSteps(host()).size(), told.size()) << "undo ends no step";
  }
}

// A creation forgotten while it is undone takes its objects with it; one forgotten while done
// leaves them in the drawing. A host step that cannot keep what it needs is not begun.
TEST_F(EditCommandsTest, AForgottenUndoneCreationLeavesNothingBehind) {
  const ObjectNumber carrier = Rect(0, 0), member = Tool(0, 0, false);
  Chain(carrier, member);
  Run("pick " + N(carrier) + "\nduplicate\n");
  const std::vector<ObjectNumber> copies = host_->Selection();
  ASSERT_EQ(copies.size(), 1u);
  const ObjectNumber memberCopy = host_->Header(copies[0])->attachedTo;
  const size_t count = host_->ObjectCount();
  UndoLast();
  EXPECT_EQ(host_->ObjectCount(), count) << "kept for the redo";
  std::string out, error;
  EXPECT_FALSE(TryRun("pick " + N(copies[0]) + "\n", &out, &error)) << "out of the drawing: not there to pick";
  EXPECT_NE(error.find("not in the current layer"), std::string::npos) << error;
  Run("create rect 100 100 120 120\n");  // the next step
  EXPECT_FALSE(host_->Exists(copies[0]));
  EXPECT_FALSE(host_->Exists(memberCopy)) << "its chain goes with it";
  EXPECT_EQ(host_->ObjectCount(), count - 2 + 1);
  EXPECT_EQ(host_->ObjectLeakReport(rec_), "");
  EXPECT_EQ(host_->LeakReport(rec_), "");
  ExpectSoundDocument();
  Run("pick " + N(carrier) + "\nduplicate\n");  // forgotten while done: the copy stays
  const ObjectNumber kept = host_->Selection().front();
  Send(rec_, editrec::kBeginUndo);
  EXPECT_TRUE(host_->Exists(kept));
  ExpectSoundDocument();

  // A delete whose holder cannot be made deletes nothing and leaves the tool's step alone.
  const size_t told = hostapp::ForgottenSteps(host()).size();
  Run("pick " + N(kept) + "\n");
  host_->FailHostResize(1);
  EXPECT_FALSE(TryRun("delete\n", &out, &error));
  EXPECT_NE(error.find("cannot delete"), std::string::npos) << error;
  EXPECT_TRUE(host_->Exists(kept));
  EXPECT_EQ(hostapp::ForgottenSteps(host()).size(), told);
  EXPECT_EQ(hostapp::UndoOwner(host()), editrec::kSignature);
}

// Memory running out at each allocation and each resize of the host's lists in turn, during each
// host action and during its undo: the action and its undo either happen or are refused, and
// whatever happened, the document holds together and Undo gives back what it took.
TEST_F(EditCommandsTest, RunningOutOfMemoryDuringAHostActionOrItsUndoLeavesASoundDocument) {
  for (const HostActionCase& c : kHostActions) {
    for (bool inUndo : {false, true}) {
      for (bool lists : {false, true}) {
        for (int k = 1;; ++k) {
          SCOPED_TRACE(std::string(c.action) + (inUndo ? " undone" : "") + (lists ? ": list resize " : ": allocation ") +
                       std::to_string(k));
          Run(kSetUp);
          const std::string before = DrawingBytes();
          auto fail = [&](int n) { lists ? host_->FailHostResize(n) : host_->FailAllocation(n); };
          std::string out, error;
          if (!inUndo) fail(k);
          const bool done = TryRun(c.script, &out, &error);
          const std::string after = DrawingBytes();
          if (inUndo) fail(k);
          const bool undone = done && TryRun("undo\n", &out, &error);
          const bool pending = lists ? host_->HostResizeFailurePending() : host_->FailAllocationPending();
          fail(0);
          if (inUndo) {
            ASSERT_TRUE(done) << error;
          }
          ExpectSoundDocument();
          if (undone) {
            EXPECT_EQ(DrawingBytes(), before);
            UndoLast();
            EXPECT_EQ(DrawingBytes(), after);
          } else if (done) {
            EXPECT_EQ(DrawingBytes(), after) << "a refused undo changes nothing";
          }
          ExpectSoundDocument();
          if (pending) break;
        }
      }
    }
  }
}

// After a tool's undo the host selects what HV_165 and HV_166 name: an object in the layer, or
// the members of a holder out of the layers; a new step starts with both cleared.
TEST_F(EditCommandsTest, UndoReselectsWhatTheStepNames) {
  const ObjectNumber a = Rect(0, 0), b = Rect(0, 40), c = Rect(0, 80);
  Send(rec_, editrec::kBeginUndo, MakeMsgArg(0, static_cast<uint16_t>(b)));
  Run("pick none\n");
  UndoLast();  // the recorder exchanges them: HV_165 = b
  EXPECT_EQ(host_->Selection(), (std::vector<ObjectNumber>{b}));
  UndoLast();
  EXPECT_EQ(host_->Selection(), (std::vector<ObjectNumber>{b}));

  const ObjectNumber holder = Rect(50, 0);
  HostUnlinkObject(holder);
  const int16_t list[3] = {2, static_cast<int16_t>(a), static_cast<int16_t>(c)};
  ASSERT_EQ(HostSetObjectData(holder, list, 6), 1);
  Send(rec_, editrec::kBeginUndo, MakeMsgArg(static_cast<uint16_t>(holder), 0));
  UndoLast();  // HV_166 = holder
  EXPECT_EQ(host_->Selection(), (std::vector<ObjectNumber>{a, c}));

  // A tool that undoes by shortening the layer's list itself: the host reads the lists again, so
  // the object it took out is not selected, and comes back selected on redo.
  const ObjectNumber front = Rect(100, 0);
  Send(rec_, editrec::kBeginUndo, MakeMsgArg(0, static_cast<uint16_t>(front)), 1);
  UndoLast();
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{a, b, c}));
  EXPECT_TRUE(host_->Selection().empty());
  EXPECT_EQ(host_->Header(front)->stackingPosition, 0);
  UndoLast();
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{a, b, c, front}));
  EXPECT_EQ(host_->Selection(), (std::vector<ObjectNumber>{front}));

  Run("pick " + N(a) + "\n");
  HostBeginToolUndo(FourCC("Othr"));
  EXPECT_EQ(host_->GetValueInt(HV_165), 0);
  EXPECT_EQ(host_->GetValueInt(HV_166), 0);
}

// The user's road through dxhost at a zoomed, scrolled view: two shapes, one duplicated, the other
// deleted and brought back by undo; the picture shows all three.
TEST_F(EditCommandsTest, AScriptDuplicatesDeletesAndUndoesAtAZoomedView) {
  std::string out = Run(
      "view 2 -10 -20\n"
      "create rect 0 0 40 30\n"
      "create oval 60 0 100 30\n"
      "pick 3\n"
      "duplicate\n"
      "offset 0 40\n"
      "pick 4\n"
      "delete\n"
      "undo\n");
  EXPECT_NE(out.find("duplicated #5"), std::string::npos) << out;
  EXPECT_EQ(host_->LayerObjects(), (std::vector<ObjectNumber>{3, 4, 5}));
  const dxtest::Image img = Render(260, 200);
  auto inked = [&](double x, double y) { return !img.IsWhite(static_cast<int>((x + 10) * 2), static_cast<int>((y + 20) * 2)); };
  EXPECT_TRUE(inked(0, 15)) << "the rectangle's left side; see " << img.path;
  EXPECT_TRUE(inked(0, 55)) << "its copy, 40 lower; see " << img.path;
  EXPECT_TRUE(inked(80, 0)) << "the oval, back after undo; see " << img.path;
  EXPECT_FALSE(inked(20, 45)) << "between; see " << img.path;
}

}  // namespace

namespace {

// The object services a connector's conversion and snapshots use.
TEST_F(EditCommandsTest, SwapRectToPointsAndArrowheadsOnObjects) {
  const ObjectNumber line = host_->CreateObject(OBJ_LINE, LongRect{U(10), U(0), U(30), U(50)});
  const ObjectNumber poly = MakePolygon({{U(0), U(0)}, {U(10), U(10)}, {U(0), U(20)}});
  const std::vector<uint8_t> lineData = host_->ObjectData(line), polyData = host_->ObjectData(poly);
  HostSwapObjectData(line, poly);
  EXPECT_EQ(host_->ObjectData(line), polyData);
  EXPECT_EQ(host_->ObjectData(poly), lineData);
  EXPECT_EQ(host_->Header(line)->kind, OBJ_LINE) << "headers stay";
  HostSwapObjectData(line, poly);

  const LongRect r{U(10), U(-5), U(30), U(50)};
  LongPt a{}, b{};
  HostRectToPoints(&r, &a, &b);
  EXPECT_EQ(a.v, U(10));
  EXPECT_EQ(a.h, U(-5));
  EXPECT_EQ(b.v, U(30));
  EXPECT_EQ(b.h, U(50));

  // A line takes the record at data +16; a closed shape has no place for one.
  uint8_t record[30] = {};
  record[0] = 3;  // heads at both ends
  record[2] = 7;
  HostSetObjectArrowheads(line, record);
  const std::vector<uint8_t> withHead = host_->ObjectData(line);
  ASSERT_GE(withHead.size(), 46u);
  EXPECT_EQ(std::memcmp(withHead.data() + 16, record, 30), 0);
  EXPECT_EQ(HostObjectHasArrows(line), 1);
  const ObjectNumber rect = Rect(100, 100);
  const std::vector<uint8_t> rectData = host_->ObjectData(rect);
  HostSetObjectArrowheads(rect, record);
  EXPECT_EQ(host_->ObjectData(rect), rectData);
}

}  // namespace

namespace {

// An angle edit: degrees with decimals, clamped to what a Fixed holds, Cancel leaving it alone.
TEST_F(EditCommandsTest, TheAngleEditTakesDegreesWithinAFixed) {
  struct Case {
    const char* script;
    int32_t answer;
    double degrees;
  } cases[] = {
      {"type 103 \"90.5\"\nclick 1\n", 1, 90.5},
      {"type 103 \"-400\"\nclick 1\n", 1, -400},
      {"type 103 \"40000\"\nclick 1\n", 1, 32767},
      {"type 103 \"12\"\nclick 2\n", 0, 45},
  };
  for (const Case& c : cases) {
    std::string error;
    ASSERT_TRUE(dxwin::ScriptLoad(c.script, &error)) << error;
    EXPECT_EQ(Send(rec_, editrec::kAngleDialog, 45), c.answer) << c.script;
    EXPECT_EQ(Send(rec_, editrec::kAskAngle), static_cast<int32_t>(c.degrees * 65536)) << c.script;
  }
}

}  // namespace
