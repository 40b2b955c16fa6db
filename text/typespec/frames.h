// Linked text frames: a text runs through a chain of frames, each a text object whose TexU block
// carries a TextWrapRecord, the last visible one passing its overflow to a hidden holder. This is
// the link handle (hit test and drawing), the creation of a frame from the handle, the chain
// walks and copies the frame creation's undo snapshot needs, the owner notification, and the
// flow of lines between frames after each layout (flow.cpp).
#pragma once

#include <cstdint>
#include <cstring>

#include "host/services.h"
#include "host/text.h"
#include "host/tool.h"
#include "host/values.h"

struct HostElementList;

namespace typespec {

// The module's chain state (one instance), shared by the frame tool and the flow.
struct FrameState {
  int16_t flowSource = 0;    // the frame whose link handle was picked
  int16_t undoSnapshot = 0;  // a hidden group of chain copies made before a frame was added
  int16_t layoutBusy = 1;    // 1 while no flow step runs
  HostElementList* list = nullptr;  // {copy, master} pairs
  bool parentsInvolved = false;
  bool suspended = false;
  bool keepSnapshot = false;
  bool disposing = false;
  int32_t documents[20] = {};  // HV_59 of each document that holds chains
  int depthNext = 0;
  int depthPrev = 0;
};
FrameState& Frames();

constexpr int kChainDepth = 500;

// The variable at DocumentRecord +2514 holding the open text's record (null without a document),
// and the handle it holds.
HostHandle* EditVariable();
HostHandle EditHandle();

// The link record stored with a text object (a pointer into its data, valid until the object's
// data changes), null when it has none.
TextWrapRecord* StoredLink(int16_t object);
// The link record of the text open in a text-edit record, null when none.
TextWrapRecord* RecordLink(HostHandle edit);
// Whether the object is a text (or kind 102) that a chain may name.
bool IsChainText(int16_t object);
// Whether following the links from `first` (its `next` links when `forward`, else its `prev`
// links) comes back to `self`, each frame visited once.
bool LinksBackTo(int16_t self, int16_t first, bool forward);
// The number of characters a text object holds (0 for anything else).
int32_t TextLengthOf(int16_t object);

// A record read by value (zeros for null), and a frame's stored record (false when it has none).
TextWrapRecord ReadLink(const TextWrapRecord* at);
bool LinkOf(int16_t object, TextWrapRecord* out);

// Changes a frame's record where it lives: in its stored data and, while it is the open text, in
// the open record's block (which the host stores back over the data).
template <typename Change>
void ChangeLink(int16_t object, Change change) {
  if (HostGetValueShort(HV_EDIT_TEXT_OBJECT) == object) {
    if (TextWrapRecord* open = RecordLink(EditHandle())) {
      TextWrapRecord r = ReadLink(open);
      change(r);
      std::memcpy(open, &r, sizeof r);
    }
  }
  if (TextWrapRecord* at = StoredLink(object)) {
    TextWrapRecord r = ReadLink(at);
    change(r);
    std::memcpy(at, &r, sizeof r);
  }
}

// Whether `object` is a member of the list object `list` (the selection or a group).
bool InList(int16_t list, int16_t object);

// The link list of {copy, master} pairs (1-based indexes).
struct Pair {
  int16_t copy;
  int16_t master;
};
bool MakeList();
int32_t ListCount();
Pair ListGet(int32_t index);
void ListPut(int32_t index, const Pair& p);
int32_t FindMaster(int16_t master);  // 0 when not listed
// Appends {0, frame} unless it is listed; a frame in a group sets `parentsInvolved`.
bool AddMaster(int16_t frame);

// The subscription bits of the module's tool-table entry set or cleared, and their union over
// every tool written to HV_STATE_FLAGS +8.
void Subscribe(bool on);
// The current document leaves the table; the module unsubscribes when the table is empty.
void LeaveDocument();
bool DocumentListed();
// Whether any text of the document (in the drawing or kept out of it) carries the module's
// signature.
bool DocumentHoldsFrames();
// A frame's handle strip painted again (its bottom edge, the left edge for vertical text).
void RefreshStrip(int16_t frame, bool vertical);
// The pending undo snapshot disposed of.
void ForgetSnapshot();
// A frame's link taken off as from a plain copy: its link bit, record words and owner.
void StripLink(int16_t object);
// A new hidden holder after `prev`, out of every layer: its number, 0 when it cannot be made.
int16_t NewHolder(int16_t prev);

// The chains of one object (group members included), of every layer, or of the layers from
// `firstLayer` on, repaired: the records made to agree, strays stripped, holders found or made.
void RepairObject(int16_t object);
void RepairLayers(int16_t firstLayer);

// Collects the frame and every frame before and after it in its chain into the link list, each
// once. False when the list cannot be made.
bool CollectChain(int16_t frame);
// Copies the list's masters from element `from` + 1 on into a new hidden group: its number, 0
// on failure (a copy that cannot be made takes the others with it). Destroys the list.
int16_t CopyChains(int32_t from);
void DestroyList();
// The current document enters the table of documents with chains, and the module subscribes to
// the object-operation messages.
void EnterDocument();

// Message handlers.
int32_t FrameHitTest(ToolParams* pb);    // TM_NOTIFY_153
void DrawLinkHandle(ToolParams* pb);     // TM_NOTIFY_151
void FrameDrawHook(ToolParams* pb);      // TM_WRAP_DRAW
int32_t NewLinkedFrame(ToolParams* pb);  // TM_MOUSE_DOWN
void FlowStep(ToolParams* pb);           // TM_WRAP_LAYOUT (flow.cpp)
// TM_NOTIFY_154 (msgData the kind, msgArg the frame): the extent follows a new size; a lone frame
// made smaller than its text gets a hidden holder.
void FrameResized(ToolParams* pb);
// TM_NOTIFY_162 after a frame was made (HV_74 5): the pending snapshot into +42 of HV_75's object.
void OperationCopies(ToolParams* pb);
// TM_NOTIFY_150: a frame leaves the drawing; its neighbours are joined, its holder and its
// last-frame mark passed on. TM_OPERATION_DONE: the end of an operation.
void FrameLeaves(ToolParams* pb);
void OperationDone(ToolParams* pb);
// TM_NOTIFY_152: a copy of a frame; with HV_226 0 (a plain copy) its link and owner go.
void FrameCopied(ToolParams* pb);
// TM_NOTIFY_155: holders (and, for grouping, snapshots) exchanged between two objects.
void HoldersExchanged(ToolParams* pb);
// TM_NOTIFY_158 after ungrouping (HV_74 12): the chains of the listed frames copied for undo.
void OperationEnded(ToolParams* pb);
// TM_NOTIFY_160 (mode 0) and TM_NOTIFY_161: frames restored from a snapshot.
void RestoreFrames(int mode);
void RestoreByKind(ToolParams* pb);
// TM_WRAP_112: the strip of the frame before the selected part of a chain refreshed.
void RefreshBeforeList(int16_t object, int16_t list);

// The owner of the group holding a frame whose text changed hears TM_TEXT_EDITED; the open text
// is reopened with its selection start.
void NotifyOwner(int16_t group);

}  // namespace typespec
