// The document's one undo step. A tool that begins an undoable step (HostBeginToolUndo) or names
// one (HostSetToolUndoName) becomes its owner, as the host does for its own actions
// (host_steps.cpp); the previous owner forgets its step first. The user's Undo goes to the owner
// alone (TM_UNDO, or the host's step), and again (a tool's second undo redoes). The
// block at DocumentRecord +2758 is the document's, whoever stored it: it is freed with the
// document and never counts as a tool's leak.
#include <string>

#include "bind.h"
#include "docrec.h"
#include "edit_commands.h"
#include "host_steps.h"
#include "host/values.h"
#include "host/document.h"
#include "host/tool.h"

namespace hostapp {
namespace {

using S = Host::State;

int OwnerIndex(S& s) {
  if (s.undoOwner == 0) return -1;
  for (size_t i = 0; i < s.tools.size(); ++i) {
    if (s.tools[i].info.descriptor.signature == s.undoOwner) return s.tools[i].quit ? -1 : static_cast<int>(i);
  }
  return -1;
}

// A new owner: the previous one (the same tool included) forgets its step first. What the
// host re-selects after an undo is the new step's to say (HV_165, HV_166).
void TakeOwnership(S& s, uint32_t signature) {
  ForgetUndoOwner(s);
  ++s.stepsBegun;
  s.undoOwner = signature;
  WriteValue(s, HV_165, 0);
  WriteValue(s, HV_166, 0);
}

}  // namespace

void AdoptDocumentUndo(S& s) {
  if (s.document.empty()) return;
  for (size_t at : {doc::kUndo, doc::kUndo2}) {
    uint32_t h = doc::Get<uint32_t>(s.Record(), at);
    if (MemLive(h)) MemAdopt(s, h);
  }
}

void ForgetUndoOwner(S& s) {
  if (s.undoOwner == kHostUndoOwner) {
    s.undoOwner = 0;
    s.undoName.clear();
    ForgetHostStep(s);
    return;
  }
  int index = OwnerIndex(s);
  s.undoOwner = 0;
  s.undoName.clear();
  if (index < 0) return;
  s.forgotten.push_back(s.tools[static_cast<size_t>(index)].info.descriptor.signature);
  SendToTool(s, index, TM_FORGET_UNDO, 0, 0);
}

bool UserUndo(S& s, std::string* error) {
  if (s.undoOwner == kHostUndoOwner) return UndoHostStep(s, error);
  int index = OwnerIndex(s);
  if (index < 0) {
    *error = "nothing to undo";
    return false;
  }
  SendToTool(s, index, TM_UNDO, 0, 0);
  // A tool may have undone by rewriting the layer's list and its count itself (the connector
  // tool's undo of a new connector): which objects are in a layer is read from the lists again.
  SyncLayerMembership(s);
  ReselectAfterUndo(s);
  SendNotice(s, TM_NOTIFY_99, 0);
  return true;
}

void TakeUndoForHost(S& s) { TakeOwnership(s, kHostUndoOwner); }

void TakeUndoForTool(S& s, uint32_t signature) { TakeOwnership(s, signature); }

void BindUndo() {
  Bind<HostBeginToolUndo>([](S& s, uint32_t signature) {
    TakeOwnership(s, signature);
    ResetToolUndoRecord(s);
    if (!s.document.empty() && doc::Get<uint32_t>(s.Record(), doc::kUndo) == 0) {
      doc::Put<uint32_t>(s.Record(), doc::kUndo, MemAllocHost(0));
    }
  });
  // The colour manager names its step without beginning one; the name is what the Undo command
  // would show. Its step lives in the document's two undo blocks (+2758 the header, +2762 the
  // data), which the host makes empty when they are missing: the tool only resizes and fills them.
  Bind<HostSetToolUndoName>([](S& s, uint32_t signature, const char* text) {
    TakeOwnership(s, signature);
    s.undoName = text ? std::string(text) : std::string();
    if (s.document.empty()) return;
    for (size_t at : {doc::kUndo, doc::kUndo2}) {
      if (doc::Get<uint32_t>(s.Record(), at) == 0) doc::Put<uint32_t>(s.Record(), at, MemAllocHost(0));
    }
  });
}

}  // namespace hostapp
