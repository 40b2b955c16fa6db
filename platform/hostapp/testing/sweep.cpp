// The document's invariants and the failure sweep of the test kit (hostapp/testing/sweep.h).
#include "hostapp/testing/sweep.h"

#include "hostapp/testing/links.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>

#include "dxwin/injection.h"
#include "dxwin/kernel_hooks.h"
#include "dxwin/shown_count.h"
#include "host/chain.h"
#include "host/geometry.h"
#include "hostapp/failures.h"
#include "hostapp/testing/kit.h"
#include "hostapp/undo.h"

namespace dxtest {
namespace {

// Checks that a document is whole, and drives commands through injected failures to see that they
// either complete or leave the drawing alone. The invariant check walks from the layer lists
// through groups, attachments and chains, collecting faults as text. The sweep first records a
// clean run, then repeats set-up and command on a fresh host with the failure armed one position
// later each time. Every such run is compared with the drawing's bytes before and after the clean
// one. A kind of failure is done when a run ends without having met it.
int16_t Word(const std::vector<uint8_t>& data, size_t at) {
  int16_t v = 0;
  if (at + 2 <= data.size()) std::memcpy(&v, data.data() + at, 2);
  return v;
}

int32_t Long(const std::vector<uint8_t>& data, size_t at) {
  int32_t v = 0;
  if (at + 4 <= data.size()) std::memcpy(&v, data.data() + at, 4);
  return v;
}

// What the kinds the host knows need of their data.
std::string KindFaults(const ObjectHeader& h, const std::vector<uint8_t>& data) {
  const size_t size = data.size();
  switch (h.kind) {
    case OBJ_LINE:
      return size < 2 * sizeof(LongPt) ? "is a line with " + std::to_string(size) + " bytes of data (16 needed)" : "";
    case OBJ_POLYGON:
    case OBJ_CURVE: {
      const char* what = h.kind == OBJ_POLYGON ? "polygon" : "curve";
      // The point count sits at offset 4, so a block under 8 bytes would read as a count of 0 and
      // hide the real fault.
      if (size < 8) return std::string("is a ") + what + " with " + std::to_string(size) + " bytes of data";
      const int32_t count = Long(data, 4);
      if (count < 1) return std::string("is a ") + what + " of " + std::to_string(count) + " points";
      if (static_cast<int64_t>(size) < PointListSize(count)) {
        return std::string("is a ") + what + " claiming " + std::to_string(count) + " points in " +
               std::to_string(size) + " bytes (" + std::to_string(PointListSize(count)) + " needed)";
      }
      return "";
    }
    case OBJ_GROUP: {
      const int16_t count = Word(data, 0);
      // Two bytes for the count and two for each member: 3 members need 8 bytes. The sign is
      // tested before the cast, which would turn a negative count into a huge one.
      if (count < 0 || 2 + 2 * static_cast<size_t>(count) > size) {
        return "is a group whose list claims " + std::to_string(count) + " members in " + std::to_string(size) + " bytes";
      }
      return "";
    }
    default:
      return "";
  }
}

// Gives the members that really fit, so the walk can go on below a group whose count KindFaults
// has already reported.
std::vector<int16_t> GroupMembers(const std::vector<uint8_t>& data) {
  std::vector<int16_t> out;
  const int16_t count = Word(data, 0);
  for (int16_t i = 0; i < count && 2 + 2 * static_cast<size_t>(i) + 2 <= data.size(); ++i) {
    out.push_back(Word(data, 2 + 2 * static_cast<size_t>(i)));
  }
  return out;
}

}  // namespace

std::string LinkRecordFaults(hostapp::Host& host) { return CheckLinks(host); }

// Answers one "#number fault" line for each finding; an empty string means none, or no open
// document.
std::string DocumentInvariantFaults(hostapp::Host& host, const DocumentRules& rules) {
  if (!host.Document()) return "";
  std::string out;
  auto fault = [&](int16_t n, const std::string& what) { out += "#" + std::to_string(n) + " " + what + "\n"; };
  std::set<int16_t> inLayers;
  for (int layer = 0; layer < host.LayerCount(); ++layer) {
    for (ObjectNumber n : host.LayerObjects(layer)) inLayers.insert(n);
  }
  // Numbers below 3 are never taken as objects, and Exists is asked before Header.
  auto header = [&](int16_t n) -> const ObjectHeader* { return n >= 3 && host.Exists(n) ? host.Header(n) : nullptr; };
  std::set<int16_t> seen;
  std::vector<std::pair<int16_t, int>> todo;  // object and depth
  for (int16_t n : inLayers) todo.push_back({n, 0});
  while (!todo.empty()) {
    auto [n, depth] = todo.back();
    todo.pop_back();
    // An object can be queued several times, from a layer, a group and a chain; only its first
    // turn is checked. This also ends the walk on cyclic data.
    if (!seen.insert(n).second) continue;
    const ObjectHeader* h = header(n);
    if (!h) {
      fault(n, "is reached from the drawing but does not exist");
      continue;
    }
    const std::vector<uint8_t> data = host.ObjectData(n);
    if (std::string why = KindFaults(*h, data); !why.empty()) fault(n, why);
    if (h->kind == OBJ_TOOL) {
      const uint32_t owner = h->owner;  // a packed field: copied, never bound by reference
      // The rules are keyed by the owner signature; the data of a tool without a rule passes
      // unchecked.
      if (auto rule = rules.toolData.find(owner); rule != rules.toolData.end()) {
        if (std::string why = rule->second(*h, data); !why.empty()) fault(n, why);
      }
    }
    // The depth limit stops only the descent into groups; the object itself is still checked
    // beyond it.
    if (h->kind == OBJ_GROUP && depth < 64) {
      for (int16_t m : GroupMembers(data)) {
        const ObjectHeader* mh = header(m);
        if (!mh) {
          fault(n, "lists member #" + std::to_string(m) + ", which does not exist");
          // A missing member is reported on the group and not queued, or it would be reported a
          // second time when its turn came.
          continue;
        }
        // Membership must agree from both sides: the group lists the member and the member's
        // parent names the group.
        if (mh->parent != n) fault(m, "is a member of #" + std::to_string(n) + " but names #" + std::to_string(mh->parent));
        if (inLayers.count(m)) fault(m, "is a member of #" + std::to_string(n) + " and in a layer list too");
        todo.push_back({m, depth + 1});
      }
    }
    for (int16_t c : {h->attachedObject, h->attachedObject2}) {
      // Followed only when the attached object points back at n; a one-sided reference is passed
      // over without a fault.
      if (c >= 3 && header(c) && header(c)->attachedTo == n) todo.push_back({c, depth + 1});
    }
    // The chain: the host's walk stops at a repeat; a whole document has none to stop at.
    std::set<int16_t> chain{n};
    int16_t current = n;
    const ObjectHeader* ch = h;
    for (int i = 0; ch && i < hostchain::kMaxChainLength; ++i) {
      const int16_t next = ch->attachedTo;
      const ObjectHeader* nh = header(next);
      // An ordinary end of the chain leaves here. nh is read just below, so a null header must not
      // get past this test.
      if (!hostchain::FollowsInChain(current, next, nh)) break;
      // The set starts with n itself, so a chain 5, 8, 5 is caught on its second step.
      if (!chain.insert(next).second) {
        fault(n, "has an attachment chain that runs back into itself at #" + std::to_string(next));
        break;
      }
      // A fill object's reference back names a live object.
      if (nh->kind == OBJ_TOOL) {
        for (int32_t ref : {static_cast<int32_t>(nh->host78), static_cast<int32_t>(nh->linkedObject)}) {
          // The references are 32 bits wide; the range test comes before the cast, so that a
          // larger value is not cut down to some other object's number.
          if (ref >= 3 && ref <= 32767 && !host.Exists(static_cast<ObjectNumber>(ref))) {
            fault(next, "is a fill naming #" + std::to_string(ref) + ", which does not exist");
          }
        }
      }
      todo.push_back({next, depth + 1});
      current = next;
      ch = nh;
    }
  }
  out += LinkRecordFaults(host);
  return out;
}

// ---- the sweep ---------------------------------------------------------------------------------

namespace {

// The host's check of the lists, while it can know every object: the objects a tool keeps for
// the undo step it owns are the tool's (hostapp/undo.h).
std::string HostFaults(hostapp::Host& host) {
  const uint32_t owner = hostapp::UndoOwner(host);
  // The empty string also stands for a check not made, when some other owner holds the undo step.
  return owner == 0 || owner == hostapp::kHostStepOwner ? hostapp::DocumentFaults(host) : std::string();
}

}  // namespace

// Counts the runs that met a failure, and how many of them completed or were refused. A command
// with three failure points of a kind makes three counted runs; the fourth meets nothing, must
// equal the clean run and ends that kind.
SweepResult HostKit::SweepFailures(const SweepCase& sweep, const SweepOptions& options) {
  SweepResult result;
  const std::string toolDir = toolDir_;
  const std::string label = sweep.name.empty() ? sweep.command : sweep.name;
  // Each run starts on the same home emptied of everything but the loader's code cache: the
  // settings a run saved do not reach the next, and the tools are not compiled again.
  struct Syncs {
    // Tied to the scope, so that the setting is lifted again on each of the early returns below.
    Syncs() { dxwin::SkipSyncs(true); }
    ~Syncs() { dxwin::SkipSyncs(false); }
  } syncs;
  auto restart = [&] {
    // The old host goes first and the kernel state is reset after it, so nothing of the last run
    // is left when the next host starts.
    if (host_) host_->Shutdown();
    host_.reset();
    dxwin::ResetKernelState();
    if (!home_.empty()) {
      std::error_code ignored;
      for (const auto& entry : std::filesystem::directory_iterator(home_, ignored)) {
        if (entry.path().filename() != "cache") std::filesystem::remove_all(entry.path(), ignored);
      }
      // Copied at each restart, because the loop above has just removed the copies of the run
      // before.
      for (const auto& [from, name] : options.homeFiles) {
        std::filesystem::copy_file(from, home_ + "/" + name, std::filesystem::copy_options::overwrite_existing, ignored);
        EXPECT_FALSE(ignored) << "cannot copy " << from << " into the home";
      }
      ::setenv("DXHOST_HOME", home_.c_str(), 1);
      homePrepared_ = true;
    }
    // Last, when the home folder and DXHOST_HOME are already in place for the new host.
    StartHost(toolDir);
  };
  auto quitAndCheckLeaks = [&](const std::string& when) {
    // Two loops, so that each leak report is read only after all tools have been told to quit.
    for (int i = 0; i < host_->ToolCount(); ++i) host_->QuitTool(i);
    for (int i = 0; i < host_->ToolCount(); ++i) EXPECT_EQ(host_->LeakReport(i), "") << when;
  };
  auto setUp = [&]() -> bool {
    restart();
    if (!host_) return false;
    std::string out, error;
    const bool ok = host_->RunScript(sweep.setup, &out, &error);
    EXPECT_TRUE(ok) << label << ": the set-up failed: " << error;
    if (ok && sweep.prepare) sweep.prepare();
    // A fatal assertion inside prepare only returns from prepare itself, so it has to be asked for
    // here.
    return ok && !::testing::Test::HasFatalFailure();
  };
  auto command = [&](std::string* out, std::string* error) {
    if (!sweep.act) return host_->RunScript(sweep.command, out, error);
    bool done = false;
    // Both must hold: the command wrapper succeeded and act itself answered true.
    return hostapp::RunAsCommand(*host_, [&] { done = sweep.act(); }, error) && done;
  };
  auto undoText = [&](std::string* bytes) {
    std::string out, error;
    // The same script serves as redo: a second call straight after an undo brings the undone step
    // back. The bytes are taken even when the script fails.
    const bool ok = host_->RunScript("undo\n", &out, &error);
    *bytes = DrawingBytes();
    return ok;
  };

  // The clean run: what the command makes, and what undo and redo give.
  if (!setUp()) return result;
  const std::string before = DrawingBytes();
  std::string out, error;
  const bool cleanOk = command(&out, &error);
  EXPECT_TRUE(cleanOk) << label << ": the command fails without a failure: " << error;
  const std::string clean = DrawingBytes();
  EXPECT_EQ(HostFaults(*host_), "") << label << ", clean";
  EXPECT_EQ(DocumentInvariantFaults(*host_, options.rules), "") << label << ", clean";
  // A command that leaves the drawing as it was has nothing to undo, and is not held to telling
  // the user about a refusal.
  const bool changes = clean != before;
  bool undoable = false;
  if (options.checkUndo && sweep.undoable && changes) {
    std::string undone, redone;
    // Stays false if the clean run cannot be undone, and then the failing runs are not asked for
    // an undo either.
    undoable = undoText(&undone);
    if (undoable) {
      EXPECT_EQ(undone, before) << label << ": undo after the clean run";
      undoText(&redone);
      EXPECT_EQ(redone, clean) << label << ": redo after the clean run";
    }
  }
  quitAndCheckLeaks(label + ", clean");

  for (hostapp::FailureKind kind : options.kinds) {
    for (int k = 1;; ++k) {
      const std::string at = label + ", " + hostapp::FailureKindName(kind) + ":" + std::to_string(k);
      // Keeps the loop finite when each new position still meets a failure.
      if (k > options.maxPositions) {
        ADD_FAILURE() << at << ": still failing past " << options.maxPositions << " positions";
        break;
      }
      if (!setUp()) return result;
      const std::string start = DrawingBytes();
      // Taken after the set-up, so that boxes and beeps from there do not count as telling the
      // user about this failure.
      const uint64_t told = dxwin::MessageBoxesShown() + dxwin::BeepsHeard();
      hostapp::ArmFailure(*host_, kind, k);
      std::string runOut, runError;
      const bool ok = command(&runOut, &runError);
      // Has to be read before DisarmFailures, while a failure that was not met is still pending.
      const bool reached = !hostapp::FailurePending(*host_, kind);
      // Disarmed before the checks, so that the undo, the redo and the quitting below run without
      // an injected failure.
      hostapp::DisarmFailures(*host_);
      const std::string after = DrawingBytes();
      if (!reached) {
        // Past the command's last failure point: the run is a clean one.
        EXPECT_TRUE(ok) << at << ": " << runError;
        EXPECT_EQ(after, clean) << at << ": a run that met no failure differs from the clean run";
        quitAndCheckLeaks(at);
        break;
      }
      ++result.runs;
      EXPECT_EQ(HostFaults(*host_), "") << at;
      EXPECT_EQ(DocumentInvariantFaults(*host_, options.rules), "") << at;
      // The command got round the failure. The clean bytes alone are not enough: it must also
      // report success.
      if (after == clean && ok) {
        ++result.completed;
        if (undoable) {
          std::string undone, redone;
          EXPECT_TRUE(undoText(&undone)) << at << ": undo refused after the command completed";
          EXPECT_EQ(undone, before) << at << ": undo after the command completed";
          undoText(&redone);
          EXPECT_EQ(redone, clean) << at << ": redo after the command completed";
        }
      } else if (after == start) {
        // An error answer counts as telling the user; a command that claims success needs a new
        // message box or beep.
        const bool heard = !ok || dxwin::MessageBoxesShown() + dxwin::BeepsHeard() != told;
        if (changes) {
          EXPECT_TRUE(heard) << at << ": the command did nothing and the user was not told";
        }
        if (heard) ++result.refused;
        // The step before is still there to undo, or none was: either way the document holds.
        std::string undone;
        undoText(&undone);
        EXPECT_EQ(HostFaults(*host_), "") << at << ", undo after the refusal";
        EXPECT_EQ(DocumentInvariantFaults(*host_, options.rules), "") << at << ", undo after the refusal";
      } else {
        // Shows all three drawings, so that the part that was carried out can be read from the
        // message.
        ADD_FAILURE() << at << ": the command half-did: the document is neither the clean run's nor as before"
                      << (ok ? "" : " (" + runError + ")") << "\nbefore:\n" << start << "after:\n" << after
                      << "clean:\n" << clean;
      }
      quitAndCheckLeaks(at);
      if (::testing::Test::HasFailure()) return result;  // one fault is enough to look at
    }
  }
  return result;
}

// Plays a script once with the k-th failure of a kind armed; k of 0 or less plays it without one,
// and reached is then false. The dump is written whether or not the script succeeds.
bool HostKit::PlayWithFailure(const std::string& toolDir, const std::string& script, hostapp::FailureKind kind, int k,
                              std::string* dump, bool* reached) {
  if (host_) host_->Shutdown();
  host_.reset();
  dxwin::ResetKernelState();
  StartHost(toolDir);
  ExpectHostFailures();
  // Armed after the host has started, so start-up does not use up any of the k positions.
  if (k > 0) hostapp::ArmFailure(*host_, kind, k);
  hostapp::FailToldLines(*host_, true);
  std::string out, error;
  const bool ok = host_->RunScript(script, &out, &error);
  *reached = k > 0 && !hostapp::FailurePending(*host_, kind);
  hostapp::DisarmFailures(*host_);
  *dump = host_->DumpObjects();
  return ok;
}

// Turns a scene file into a script for the host; a file that cannot be opened gives an empty
// script.
std::string HostKit::SceneScript(const std::string& path, const std::string& importFolder) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string script;
  for (std::string line; std::getline(text, line);) {
    // Matched by prefix, so any line that begins with these letters is dropped, whatever follows
    // them.
    if (line.rfind("render", 0) == 0 || line.rfind("shown", 0) == 0) continue;
    // The 7 characters of "import " are cut and the folder put in front: with folder "art",
    // "import a.bin" becomes "import art/a.bin".
    if (!importFolder.empty() && line.rfind("import ", 0) == 0) line = "import " + importFolder + "/" + line.substr(7);
    script += line + "\n";
  }
  return script;
}

void HostKit::SweepFailures(const std::vector<SweepCase>& sweeps, const SweepOptions& options) {
  int runs = 0;
  for (const SweepCase& sweep : sweeps) {
    SCOPED_TRACE(sweep.name);
    runs += SweepFailures(sweep, options).runs;
    // HasFailure looks at the whole test, so a failure from before this call also stops it after
    // the first case.
    if (::testing::Test::HasFailure()) return;
  }
  (void)runs;  // a command may need no memory at all (a manager that only keeps settings)
}

}  // namespace dxtest
