// What the host keeps, shared by the service files. Private to the library.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/arrow.h"
#include "host/color.h"
#include "host/dash.h"
#include "hostapp/colors.h"
#include "hostapp/host.h"
#include "hostapp/mouseover.h"
#include "handle_table.h"
#include "store.h"

namespace hostapp {

// Memory handles are Windows global memory: these wrap the kernel calls, add the host's failure
// injection and record which tool made each handle.
namespace mem {
// Flags of HostAllocHandle: 2 relocatable, 0x40 zero-filled.
constexpr uint16_t kZeroFill = 0x40;
constexpr int16_t kMemFullErr = -108;
}  // namespace mem


// A handle the settings store or a named list handed out; it ends with Release, Detach or Remove.
struct StoreLoan {
  bool namedList = false;
  uint32_t creator = 0;
  uint32_t type = 0;
  int32_t number = 0;
  std::string name;
};

struct HostObject {
  std::unique_ptr<ObjectHeader> header;  // the host's copy, handed out by address
  uint32_t data = 0;                     // a global memory handle, 0 for no data
  int layer = -1;                        // the layer whose list holds it, -1 when unlinked
  int maker = -1;                        // the tool that was running when it was made, -1 none
  bool locked = false;                   // the user locked it (script `lock N`)
  // The host's own (the undo group of a command): numbered from the top down and left out of the
  // record's object bound, so it shifts no number the user's objects get.
  bool hostOnly = false;
  // The colour records set through HostSetObjectForeColor / BackColor (their flags and ink
  // channels, which the header's RGB cannot hold) and the extended fill and pen inks
  // (HostSetObjectInks); null until one is set. Copied with the object.
  std::unique_ptr<struct KeptColors> colors;
};

struct KeptColors {
  bool hasFore = false, hasBack = false, hasFillInk = false, hasPenInk = false;
  ColorRecord fore{}, back{}, fillInk{}, penInk{};
  uint16_t foreShown[3] = {}, backShown[3] = {};  // the header's RGB each record gave
};

// The document's objects by number: a map (walks in number order, the highest number) with an
// index beside it, so a number is found in constant time. Objects are added, erased and cleared
// only through the members below, which keep the index; the table is neither copied nor moved.
//
// The table also notes every number looked up, added or erased (once each until ClearTouched):
// a header or data handle is only reached through a lookup, so these are the only objects a
// command can have changed, and the memory alert compares just them (failures.cpp). A walk of
// the map that writes objects notes them all (TouchAll).
class ObjectTable : public std::map<int16_t, HostObject> {
 public:
  using Base = std::map<int16_t, HostObject>;
  ObjectTable() : touchedMark_(size_t{1} << 16) { touched_.reserve(size_t{1} << 16); }
  ObjectTable(const ObjectTable&) = delete;
  ObjectTable& operator=(const ObjectTable&) = delete;

  // The index reaches as far as the highest number held since the last clear; object numbers
  // are positive, and a negative one is looked up in the map.
  HostObject* Find(int16_t n) const {
    Touch(n);
    return FindUntouched(n);
  }
  // The same lookup, not noted: for the change check's own reads.
  HostObject* FindUntouched(int16_t n) const {
    if (n < 0) {
      auto it = Base::find(n);
      return it == end() ? nullptr : const_cast<HostObject*>(&it->second);
    }
    return static_cast<size_t>(n) < index_.size() ? index_[static_cast<size_t>(n)] : nullptr;
  }
  size_t count(int16_t n) const { return FindUntouched(n) ? 1 : 0; }
  HostObject& operator[](int16_t n) {
    Touch(n);
    HostObject& o = Base::operator[](n);
    if (n >= 0) {
      if (static_cast<size_t>(n) >= index_.size()) index_.resize(static_cast<size_t>(n) + 1, nullptr);
      index_[static_cast<size_t>(n)] = &o;
    }
    return o;
  }
  size_t erase(int16_t n) {
    Touch(n);
    if (n >= 0 && static_cast<size_t>(n) < index_.size()) index_[static_cast<size_t>(n)] = nullptr;
    return Base::erase(n);
  }
  void clear() {
    TouchAll();
    index_.clear();
    Base::clear();
  }
  void TouchAll() {
    for (const auto& entry : *this) Touch(entry.first);
  }
  // The numbers noted since the last ClearTouched, each once (room for every number is kept, so
  // noting never allocates).
  const std::vector<int16_t>& Touched() const { return touched_; }
  void ClearTouched() {
    for (int16_t n : touched_) touchedMark_[static_cast<uint16_t>(n)] = 0;
    touched_.clear();
  }

 private:
  void Touch(int16_t n) const {
    uint8_t& mark = touchedMark_[static_cast<uint16_t>(n)];
    if (mark) return;
    mark = 1;
    touched_.push_back(n);
  }

  std::vector<HostObject*> index_;
  mutable std::vector<uint8_t> touchedMark_;  // by the number's 16 bits
  mutable std::vector<int16_t> touched_;
};

struct LoadedTool {
  ToolInfo info;
  uint16_t module = 0;                // HINSTANCE
  ToolEntryProc entry = nullptr;
  std::unique_ptr<ToolParams> params;  // the same block on every call
  bool quit = false;                   // TM_QUIT sent
};

struct MenuRow {
  MenuItemInfo info;
  uint32_t signature = 0;
  uint16_t command = 0;   // an item of a tool's pop-up: its own command id (TM_MENU_COMMAND's high word)
  bool inPopup = false;   // such an item: its tool sets its state, the host's drop-down leaves it
};

struct ColorManagerState;  // services_colormanager.cpp

struct Host::State {
  Host* self = nullptr;
  HostOptions options;
  FailureHook failure;
  bool shutDown = false;

  // Tools, in table order.
  std::vector<LoadedTool> tools;
  std::vector<ToolTableEntry> toolTable;  // the entries while loading; then the handle holds them
  uint32_t toolTableHandle = 0;           // global memory, 256 bytes per tool
  uint32_t* toolTablePointer = &toolTableHandle;  // HV_TOOL_TABLE: the address of the variable
  HostStateFlags stateFlags{};
  std::vector<std::string> loadErrors;
  std::vector<std::string> notices;  // what the start did for the user (a store moved aside)
  // The host's own instance (its cursors and resources; HV_HOST_INSTANCE), 0 when its resource
  // module could not be loaded.
  uint16_t hostInstance = 0;
  // The tool the user picked (the script's `tool`), for later gestures and managers; -1 none.
  int pickedTool = -1;
  std::vector<int> running;  // tools whose entry is on the stack, innermost last

  // Memory.
  HandleTable handles;
  int failCountdown = 0;  // > 0: the failCountdown-th allocation or resize from now fails
  int16_t memError = 0;   // HV_266 and HostMemError
  // Failures (failures.cpp): the allocations and resizes that failed, injected or not, what the
  // last one was for, the memory alerts shown, and the failure dxhost --fail armed.
  uint64_t allocationFailures = 0;
  std::string lastFailure;
  std::vector<std::string> memoryAlerts;
  int armedKind = -1;   // a FailureKind, -1 none
  int armedPosition = 0;
  bool armedReported = false;
  bool failToldLines = false;  // hostapp::FailToldLines
  // The document's change counter (DocumentChanges): what each object looked like when last
  // looked at (a hash, by the number's 16 bits, `seen` false for none), and the lists' hash.
  struct ChangeCount {
    uint64_t count = 0;
    std::vector<uint64_t> hash;
    std::vector<uint8_t> seen;
    uint64_t lists = 0;
  } changes;

  // Values without a home elsewhere, by selector.
  std::map<int, std::vector<uint8_t>> values;

  // The document: the record is a real byte block; lists and tables live in the handles it
  // names, as the tools expect.
  std::vector<uint8_t> document;  // empty when no document is open
  std::vector<uint8_t> scratch;   // answers document-aliased values while none is open
  void* documentPointer = nullptr;  // HV_DOCUMENT
  // Tools' data kept with the document (HostPutToolData), by signature; gone with the document.
  std::map<uint32_t, std::vector<uint8_t>> documentToolData;
  ObjectTable objects;
  int16_t nextObject = 3;
  // Past the top, the search for a free number starts here: the numbers from 3 below it were in
  // use when it was set, and a disposed object lowers it (a search from 3 is the fallback).
  int16_t lowestFree = 3;
  int changeDepth = 0;
  // > 0 between HostBeginTextCapture and HostEndTextCapture (services_igestext.cpp): the runs a
  // text hands on carry their kind in the WizPtrParms flag byte.
  int textCaptureDepth = 0;
  // The move notice (move_notice.cpp): objects with an attachment chain whose bounds or points
  // changed, each with the tool whose call changed them (-1 the host), waiting to be told to the
  // owners of their chains; the depth of service calls made from outside any tool.
  struct MovedObject {
    int16_t object;
    int by;
    bool selection;  // moved as part of the selection (HostMoveObject or HostRotateObject on 1, the mover)
  };
  int movingSelection = 0;  // > 0 while a service moves or turns the selection as one
  std::vector<MovedObject> movedPending;
  int serviceDepth = 0;
  bool sendingMoveNotice = false;
  // A tool said it could not keep its records (HostCall807) since the flag was cleared: a
  // duplicate or paste that hears it takes its copies back.
  bool toolRecordsFailed = false;

  // Settings store.
  SettingsStore store;
  std::map<uint32_t, StoreLoan> loans;

  // Menus: rows in registration order; the MenuEntry table handle mirrors them.
  std::vector<MenuRow> menus;
  uint32_t menuTable = 0;
  std::map<uint16_t, uint16_t> menuByKind;  // kind -> HMENU
  std::set<uint16_t> popupKinds;            // kinds the host gave tools' pop-ups (hung under an item)
  std::map<uint16_t, uint16_t> popupNextCommand;  // HostCall971/973: a pop-up's next command number

  // Dashes (services_dash.cpp): the open document's table of six and the dashes objects carry.
  std::unique_ptr<DashTable> dashTable;  // made on first use; HV_172 is its address
  DashTable* dashTablePointer = nullptr;
  std::map<int16_t, DashRecord> objectDashes;
  std::vector<int16_t> statusModes;  // every HostSetStatusMode, in order
  RulerRecord chosenRuler{};         // the unit HostUnitToDocument and HostDashOp428 convert with
  bool rulerChosen = false;          // false: the document's ruler (HV_76)
  long double gridDivisions = 1;     // the last divisions HostCall56 accepted, in ruler units
  bool pagesShown = false;           // HostDrawingSizeChanged: the page frames are drawn
  std::map<int, int> paletteRefreshes;  // HostPaletteRefresh calls by palette id

  // The bitmap item sets (services_itemsets.cpp): the host's forty brush shapes (34 bytes each),
  // the brushes HostBrushRect was told about, and the calls of 261 and 262.
  std::vector<uint8_t> brushes;
  std::vector<int> brushRects;
  int bristlesOps = 0;
  int nozzlesOps = 0;
  // The document's nozzle handles and pattern table as last adopted after a tool message: a
  // handle once adopted stays the host's until it is freed, and a freed id is not handed out
  // again, so only a new handle needs adopting.
  std::vector<uint32_t> adoptedItemSets;

  // Colour sets (services_colorsets.cpp): the open document's set, made from the default colours
  // when the document opens; how often the tools said it changed; the file dialogs shown; the
  // injected short write of the file services.
  ColorSet docColors{};
  bool docColorsMade = false;
  int colorSetChanges = 0;
  int colorsChanges = 0;
  std::vector<LongRect> placedImports;  // services_bitmaps.cpp: what HostPlaceImport was given
  std::vector<FileDialogRecord> fileDialogs;
  int writeFailCountdown = 0;  // > 0: the writeFailCountdown-th file write from now is short
  std::shared_ptr<ColorManagerState> colorManager;  // services_colormanager.cpp: paint palette, calls
  std::shared_ptr<struct PrintState> print;  // services_print.cpp: the printer set up, the job running

  // The services called while a test traces them (hostapp/trace.h), in call order.
  bool tracing = false;
  std::vector<int> traced;

  // The undo step (services_undo.cpp): the signature of the tool owning it (0 none) and the
  // name it gave the step.
  uint32_t undoOwner = 0;
  std::string undoName;
  uint32_t undoNamings = 0;  // every HostSetUndoName: a command that named its step
  // The hidden objects tools keep their undo data in (HostTextRulerOp420), by signature.
  std::map<uint32_t, int16_t> toolUndoData;
  // The notices about the open text sent (services_tabruler.cpp), (tool, message), for tests.
  std::vector<std::pair<int, int32_t>> noticesSent;
  // The record HV_206 points at (services_linkline.cpp): +4 layer, +8 count, +12 kind.
  uint8_t toolUndoRecord[16] = {};
  uint8_t* toolUndoPointer = nullptr;

  // How many steps have begun (a tool's or the host's): an action that sees it change knows that
  // a tool took the step while it ran.
  uint32_t stepsBegun = 0;
  bool state560 = false;  // HostTestState560 as a script set it (`state 560 1`, services_extrude.cpp)
  // Every TM_FORGET_UNDO the host sent, by the signature of the tool it went to (tests read it).
  std::vector<uint32_t> forgotten;

  // The host's own step (host_steps.cpp): what the last host action needs to go back and forth
  // exactly. Delete and creation steps keep their objects in a holder (kind 4, in no layer, its
  // data the objects' numbers) with the word of the layer list each goes back to; a change keeps
  // each object's other state (before the action while done, after it while undone); grouping
  // keeps the groups with their members' places. The clipboard's copies and the object each was
  // copied from live beside it.
  struct HostStep {
    enum Kind { kNone, kDelete, kCreate, kChange, kGroup, kUngroup, kReplace, kUndoGroup } kind = kNone;
    bool undone = false;
    bool running = false;      // being undone or redone now
    bool forgetLater = false;  // a tool took the step while it ran: forgotten when it ends
    int layer = 0;
    int16_t holder = -1;
    std::vector<std::pair<int16_t, int>> placed;  // object, word of its layer list (1-based)
    struct Kept {
      int16_t object = 0;
      ObjectHeader header{};
      std::vector<uint8_t> data;
      bool locked = false;
    };
    std::vector<Kept> kept;
    std::vector<int16_t> tops;  // a change: the objects the user acted on, selected after undo
    bool moved = false;         // a change that moved: tools hear of it after every exchange
    struct Grouping {
      int16_t group = 0;
      int place = 0;                                 // its word of the layer list while grouped
      std::vector<std::pair<int16_t, int>> members;  // each member's word while apart
      uint16_t flags = 0;                            // the group's flags while grouped
    };
    std::vector<Grouping> groups;
    // A replacement (a tool's menu command that left HV_165 and HV_166 set): `placed` holds the
    // objects it took out with their words before the command; `replaced` the object HV_165
    // named (one of them, or a holder listing them), `result` the one HV_166 named, at word
    // `resultPlace` while done; `tool` ran the command and hears TM_OPERATION_DONE at the end.
    int16_t replaced = 0;
    int16_t result = 0;
    int resultPlace = 0;
    bool replacedHolder = false;
    int tool = -1;
    std::vector<int16_t> reselect;  // a creation: selected again when Undo takes it out
    // An undo group (a command or a text edit named with HostSetUndoName): the group object whose
    // members each go to the layer word their stacking position names, exchanged with the object
    // there.
    int16_t undoGroup = 0;
    // A delete of linked text frames: hidden groups of copies of their chains as they were, each
    // frame exchanged with its copy at undo and again at redo.
    std::vector<int16_t> chainSnapshots;
  } hostStep;
  // A tool's undo group (HostBeginUndoGroup): every object's state, the selection and the
  // objects that existed when it began, and the failures met by then.
  std::map<void*, uint32_t> pointerBlocks;  // HostNewPointerBlock: each block's handle
  std::vector<HostStep::Kept> undoGroupBefore;
  std::vector<int16_t> undoGroupSelection;
  std::set<int16_t> undoGroupExisting;
  uint64_t undoGroupAllocations = 0, undoGroupResizes = 0, undoGroupGlobals = 0;
  bool undoGroupOpen = false;
  std::vector<int16_t> clipboard;
  std::map<int16_t, int16_t> clipboardOrigin;

  // The attribute palette's colour controls (services_swatches.cpp): what 330 put in control 1
  // or 2 (a control not set shows its default); every HostCall602, in order.
  std::map<int, ColorRecord> controlColors;
  std::vector<Call602> calls602;

  // The point editor's selected points (services_envelope_edit.cpp), per object with the point
  // count they were selected at: a set whose count no longer matches is empty.
  struct PointSelection {
    int32_t count = 0;
    std::set<int32_t> points;
  };
  std::map<int16_t, PointSelection> pointSelections;

  // Helpers used across files.
  int CurrentTool() const { return running.empty() ? -1 : running.back(); }
  void Fail(int service, const std::string& what);
  uint8_t* Record();  // the document record, or the scratch record when none is open
};

// --- memory.cpp
uint32_t MemAlloc(Host::State& s, int64_t size, uint16_t flags, int service);
void* MemLock(uint32_t h);
int64_t MemSize(uint32_t h);
// Resizes in place of the handle; false (and HostMemError set) when it fails.
bool MemResize(Host::State& s, uint32_t* h, int64_t size, int service);
void MemFree(Host::State& s, uint32_t h);
bool MemLive(uint32_t h);
// Hands a handle over to the host (its owner becomes the host).
void MemAdopt(Host::State& s, uint32_t h);
// A handle the host makes for itself; never subject to failure injection.
uint32_t MemAllocHost(int64_t size);
bool MemResizeHost(uint32_t* h, int64_t size);
// Makes a live block smaller (never larger), counted as no allocation: getting smaller needs no
// memory. False only for a dead block or a size past the block's.
bool MemShrink(uint32_t* h, int64_t size);
// Counts as one allocation for the failure injection (an object header a duplicate makes):
// true, with HostMemError set, when it is the one that fails.
bool MemInjectFailure(Host::State& s, int service = -1);
// The k-th MemResizeHost from now fails (0 cancels).
void MemFailHostResize(int k);
bool MemHostResizePending();
// MemResizeHost calls that failed, injected or not, since the process started.
uint64_t MemHostResizeFailures();

// --- failures.cpp: the once-per-command memory alert and the failure dxhost --fail armed.
// What a command line started with, to tell afterwards whether it met a failed allocation,
// changed nothing and said nothing.
struct CommandWatch {
  uint64_t allocations = 0, resizes = 0, globals = 0;  // failures of each kind so far
  uint64_t told = 0;
  uint64_t changes = 0;  // DocumentChanges when the line began
  bool armedReached = false;  // the armed failure had happened before the line
};
CommandWatch WatchCommand(Host::State& s);
// Only the failure counts of a watch, for a check in the middle of a command (a run of copies that
// stopped short): the document's part is the line's own.
CommandWatch WatchFailures(Host::State& s);
// Whether an allocation, a list resize or a Windows global allocation failed since `watch`.
bool FailedSince(Host::State& s, const CommandWatch& watch);
// Runs `store`, a call that writes the open text, and leaves HostMemError at -108 when memory ran
// short while it ran (or when `store` answers false), 0 otherwise: every service that stores the
// open text answers the same way. Without it a tool building a text (an import) could not tell a
// run that was lost from one that was set; what the call changed is then not kept.
template <typename F>
void StoringOpenText(Host::State& s, F&& store) {
  const CommandWatch before = WatchFailures(s);
  bool stored = true;
  if constexpr (std::is_same_v<decltype(store()), bool>) {
    stored = store();
  } else {
    store();
  }
  s.memError = !stored || FailedSince(s, before) ? mem::kMemFullErr : 0;
}
// The document's change counter: moves whenever an object (its header, data, size or layer), a
// layer list or the selection is found different from when it was last looked at, or an object
// came or went. Only the objects the table noted since the last count are looked at.
uint64_t DocumentChanges(Host::State& s);
// After a command that succeeded: true with `alert` (its text, shown to the user and kept for
// tests) when an allocation failed during it and it changed nothing and told the user nothing.
bool AlertUntoldFailure(Host::State& s, const CommandWatch& watch, std::string* alert);
// "failure KIND:K reached at line N" once, when the armed failure has happened.
void NoteReachedFailure(Host::State& s, std::string* out, const std::string& where);
// With FailToldLines on: true with `why` when the armed failure happened during the line and the
// user was told something during it.
bool ToldArmedFailure(Host::State& s, const CommandWatch& watch, std::string* why);

// --- services_undo.cpp: the user's Undo goes to the tool owning the step.
// The document's block at +2758 becomes the document's whoever stored it (after each tool call).
void AdoptDocumentUndo(Host::State& s);
// TM_FORGET_UNDO to the owner (while it is loaded and not quit), which then owns nothing.
void ForgetUndoOwner(Host::State& s);
// TM_UNDO to the owner (or the host's own step undone); false with `error` when nobody owns a
// step or the host's step could not be undone.
bool UserUndo(Host::State& s, std::string* error);
// The host's own step becomes the step; the previous owner forgets its own (host_steps.h).
void TakeUndoForHost(Host::State& s);
// The tool becomes the step's owner, the previous owner forgetting its own first.
void TakeUndoForTool(Host::State& s, uint32_t signature);

// --- services_tabruler.cpp: notices about the open text, the ruler's paragraph codes, tool undo data.
// `msg` (TM_CARET_MOVED, 91 to 93, 99) to every tool whose tool-table entry holds its gate bit
// (host/tool.h TOOL_NOTICE_...); 91 also to every tool whose descriptor asks for no gate.
void SendNotice(Host::State& s, int32_t msg, intptr_t arg);
// HostTextAttributesChanged with a ruler code (TAC_RULER_...): true when it was one and applied.
bool ApplyRulerParagraph(Host::State& s, int32_t code);
void ForgetToolUndoData(Host::State& s);  // the document closes
void HoldToolUndoData(Host::State& s, std::set<int16_t>* held);  // for DocumentFaults

// --- services_dash.cpp: the current unit for tools that show lengths in it.
Fixed DocumentToUnit(Host::State& s, Fixed length);
Fixed UnitToDocument(Host::State& s, Fixed value);
// Where HostDrawRuler puts the zero of its scale, from the rectangle's left (logical pixels).
constexpr int kRulerZeroX = 17;

// --- services_popups.cpp: the attribute palette window (HV_PALETTE_WINDOW) and its pop-ups.
void StartPopups(Host::State& s);
void StopPopups(Host::State& s);
// The pop-up palette open now (it holds the capture while open), 0 none.
uint16_t OpenPopupWindow();

// --- tools.cpp
// The tool files (*.dxt) of the tool folder, as paths in file-name order; what cannot be loaded
// is named in the load errors. LoadToolFile loads one (its tools appended, nothing sent).
std::vector<std::string> ToolFolderFiles(Host::State& s);
void LoadToolFile(Host::State& s, const std::string& path);
// --- services_toolstart.cpp: the tools' start in its phases (docs/host.md, "The tools' start"),
// and a start over of the tools (the script's `restart`).
bool LoadTools(Host::State& s);
bool RestartTools(Host::State& s, const std::vector<std::string>& words, std::string* why);
// Binds the tools of a loaded module (descriptor n of its "TLST" resources to the export at
// ordinal n) and appends them to the tool list and table, the file `name` at +204 of each entry:
// the number of tools added, 0 (with the reason in `why`) for a module already bound, a module
// with no tool, or (when `once`) a tool whose signature is loaded already. Sends nothing.
int RegisterModule(Host::State& s, uint16_t module, const std::string& file, const std::string& name, bool once,
                   std::string* why);
void UnloadTools(Host::State& s);
int32_t SendToTool(Host::State& s, int index, int32_t msg, intptr_t arg, intptr_t msgData);
// TM_QUIT to the tool once (its undo step forgotten first when it owns it).
void QuitToolAt(Host::State& s, int index);
// --- services_textstyle.cpp: a new text the user made, open in the edit record, goes to the tool
// HV_297 names (TM_APPLY_STYLE with the record's handle), which stamps it with the current style set.
void StampNewText(Host::State& s);
// The texts the object holds (itself, a group's members, the text it carries) laid out again from
// their data, the object's bounds following (HostCall759 with kind 64, HostCall760).
void LayOutTextsAgain(Host::State& s, int16_t object);
// The tool HostSelectTool chose for the next press in the drawing (-1 none), services_textflow.cpp.
int ChosenTool(Host::State& s);
void ForgetChosenTool(Host::State& s);
// A press of the arrow at `at` on the linked text frame `object` offered to the text utilities
// (TM_NOTIFY_153): true when they took it.
bool OfferLinkHandle(Host::State& s, int16_t object, const LongPt& at);
// A text frame changed size (`kind` 4; 2 while its text is open): TM_NOTIFY_154 to the text utilities.
void NotifyFrameResized(Host::State& s, int16_t object, int16_t kind);
// The other frames (and holders) of the chains the given texts are frames of: a change of one
// frame's size moves lines through all of them, so they are kept with it.
std::vector<int16_t> LinkedFrames(Host::State& s, const std::vector<int16_t>& objects);
// Objects leave the drawing: TM_NOTIFY_150 to the text utilities for every linked text frame among
// them; TM_OPERATION_DONE when an operation that changed chains ended.
void NotifyFramesLeaving(Host::State& s, const std::vector<int16_t>& objects);
void NotifyOperationDone(Host::State& s);
// Plain copies were made (duplicate, paste): TM_NOTIFY_152 with HV_226 = 0 for every linked text
// frame among them.
void NotifyFramesCopied(Host::State& s, const std::vector<int16_t>& copies);
// Frame chains under object operations (services_framechains.cpp; docs/host.md, "Frame chains").
// HV_74 while the text utilities copy chains for the host's undo: the frames of a delete (2), a
// grouping (3), a duplicate (9).
constexpr int16_t kChainKindDelete = 2;
constexpr int16_t kChainKindGroup = 3;
constexpr int16_t kChainKindDuplicate = 9;
// The chains of the frames among the objects (those in `covered` aside) copied into hidden
// groups (one a chain) with `kind` in HV_74, before an operation changes them; the groups, in no
// layer.
std::vector<int16_t> SnapshotChains(Host::State& s, const std::vector<int16_t>& objects,
                                    int16_t kind = kChainKindDelete, std::set<int16_t> covered = {});
// Every frame of the snapshots exchanged with its copy there (undo and redo of the operation that
// took them, `kind` its HV_74).
void RestoreChains(Host::State& s, const std::vector<int16_t>& groups, int16_t kind = kChainKindDelete);
// A group was made of objects holding frames (`undo` false: the first frame's chain is copied
// into the group's +42, every further chain into a copy group the grouping's step keeps; false
// when a copy could not be made), or that grouping is undone or redone (the frames exchanged
// with the copies).
bool NotifyGrouped(Host::State& s, int16_t group, bool undo);
// A batch of changes to objects holding frames begins (TM_NOTIFY_166) or ended (TM_NOTIFY_167 on
// the selection: the text utilities repair its chains).
void NotifyChainBatch(Host::State& s, const std::vector<int16_t>& objects, bool begin);
// The user selected the objects: TM_WRAP_112 for every linked frame among them.
void NotifyFramesSelected(Host::State& s, const std::vector<int16_t>& objects);
// The user is about to change the open text: when it is a frame whose chain the host's step
// copied for its undo (a delete, a duplicate, a grouping), that step is forgotten, since its
// undo would put back the frames without the change.
void ForgetStaleChainCopies(Host::State& s);
// Whether the host's undo step keeps the object (a chain snapshot of a delete).
bool HeldByHostStep(Host::State& s, int16_t object);
// --- services_textwrap.cpp
// Follows the slant guide's drag HostCall30 started, once the tool's command has returned.
void FollowGuideDrag(Host::State& s);
// A tool's text hook (HostGetTextHooks slot 5) draws the text: true when one did.
bool RunTextHook(int16_t mode, int16_t object);
void RecomputeStateFlags(Host::State& s);
// services_toolload.cpp: the tool table's handle brought up to s.toolTable (and HV_27 to the
// tool count); the tool boxes made before the tools load and gone at shutdown; the start over.
bool SyncToolTable(Host::State& s);
void StartToolBoxes(Host::State& s);
void ToolsStarted(Host::State& s);
void StopToolBoxes(Host::State& s);
uint8_t* ToolLoadValueStorage(Host::State& s, int selector);

// --- document.cpp (document record, layers, objects)
bool OpenDocument(Host::State& s);
void DisposeDocument(Host::State& s);
void SetDefaultPenSizes(uint8_t* record);  // services_pens.cpp: a new document's ten pen sizes
int LayerCount(Host::State& s);
int CurrentLayer(Host::State& s);
std::vector<int16_t> ReadLayerList(Host::State& s, int layer);
// A list's words in place (a layer's as ReadLayerList reads them, a group's or the selection's
// after its count word), for reading without a copy; good until the list changes.
struct WordSpan {
  const uint8_t* bytes = nullptr;
  size_t count = 0;  // words
};
WordSpan LayerListWords(Host::State& s, int layer);
WordSpan WordListWords(uint32_t h);
// False (HostMemError -108) when the list had to grow and could not; the list is then unchanged.
bool WriteLayerList(Host::State& s, int layer, const std::vector<int16_t>& list);
// Inline: tools ask for a header or bounds per object on every walk of a layer.
inline HostObject* FindObject(Host::State& s, int16_t number) { return s.objects.Find(number); }
int16_t NewObject(Host::State& s, bool link);
// An object of the host's own (HostObject::hostOnly), in no layer: the highest free number.
int16_t NewHostOnlyObject(Host::State& s);
void DisposeObject(Host::State& s, int16_t number);
// A copied chain member and the copy of the object whose chain holds it.
struct DuplicatePair {
  int16_t member = 0;
  int16_t owner = 0;
};
// A deep copy (data, group members, carried objects, every chain, each original copied once);
// -1 on failure, leaving nothing behind. `pairs`, when given, receives every copied chain member;
// `copies` every original the copy reached with its copy.
int16_t DuplicateObject(Host::State& s, int16_t number, bool link, std::vector<DuplicatePair>* pairs = nullptr,
                        std::map<int16_t, int16_t>* copies = nullptr);
bool UnlinkObject(Host::State& s, int16_t number);
bool LinkObjectAt(Host::State& s, int16_t number, int position);
LongRect GetBounds(Host::State& s, int16_t number);
void SetBounds(Host::State& s, int16_t number, const LongRect& r);
std::vector<uint8_t> GetData(Host::State& s, int16_t number);
void* DataPointer(Host::State& s, int16_t number);
bool SetData(Host::State& s, int16_t number, const void* bytes, int64_t size, int service);
bool ResizeData(Host::State& s, int16_t number, int64_t size, int service);
std::vector<int16_t> ListMembers(Host::State& s, int16_t list);  // selection or group
// One member of the selection or a group, read in place (HostGetListItem): the member count for
// kListCount, 0 for an index beyond it or a list that is neither.
int16_t ListItem(Host::State& s, int16_t list, int16_t index);
bool SetSelection(Host::State& s, const std::vector<int16_t>& objects);
// A group's (or the selection's) member list; in place when it fits, else a checked resize.
bool WriteMemberList(Host::State& s, int16_t number, const std::vector<int16_t>& members);
int16_t GroupObjects(Host::State& s, const std::vector<int16_t>& members);
bool UngroupObject(Host::State& s, int16_t group);
bool AddToGroup(Host::State& s, int16_t group, int16_t member);
void SelectLayer(Host::State& s, int layer);
void StoreLayer(Host::State& s, int layer);
// The bytes of layer table entry `layer`, or nullptr when the table does not hold it.
uint8_t* LayerEntryBytes(Host::State& s, int layer);
bool AddLayer(Host::State& s, const std::string& name);
// Maps the object's geometry from its bounds to `to` (the host's side of a drag).
void BoundsFromData(Host::State& s, int16_t number);
// Re-reads which layer holds each object from the layer lists (a tool may swap a list handle).
void SyncLayerMembership(Host::State& s);  // services_effects.cpp
void FitObjectTo(Host::State& s, int16_t number, const LongRect& to);
// A group's bounds from its members' (nested groups first); other objects are left alone.
void GroupBoundsFromMembers(Host::State& s, int16_t group, int depth = 0);
// The rectangle under the map that takes `from` onto `to`, with the rounding FitObjectTo uses.
LongRect MapRectBetween(const LongRect& r, const LongRect& from, const LongRect& to);
// The displacement cut so that `bounds` moved by it stays inside the coordinate range: what is
// pushed against the limit stops there whole and keeps its size. `dh`/`dv` in and out.
void ClampMove(const LongRect& bounds, int64_t* dh, int64_t* dv);
// Moves the object (and what belongs to it) by the displacement, clamped as ClampMove does.
void MoveObjectBy(Host::State& s, int16_t number, int64_t dh, int64_t dv);
// Outline of an object as a point list handle (kind 9 polygon or 10 curve), 0 on failure.
uint32_t OutlineOf(Host::State& s, int16_t number, bool curve, int service);
uint32_t RectToPolygon(Host::State& s, const LongRect& r, int service);
// --- builder_arcs.cpp: an arc object's own curve (cubic segments, four points each): open along
// its ellipse from its start through its sweep, or, filled, a pie closed through the centre.
std::vector<LongPt> ArcCurve(const ObjectHeader& h, const LongRect& bounds);
// --- render.cpp: the whole ellipse of an arc whose bounds are cut to the quarters it crosses.
LongRect ArcOval(const LongRect& bounds, int start, int sweep);
LongRect ArcCutRect(const LongRect& oval, int start, int sweep);
std::string DumpObjects(Host::State& s);

// --- compound.cpp
// The compound path of a compound (its first member, marked with OBJ_FLAG_COMPOUND_PATH), or 0
// (not a compound, or a group flagged 0x10 without its path).
int16_t CompoundPathOf(Host::State& s, int16_t group);

// --- services_linkline.cpp: HV_206's undo record, reset when a tool begins its undo step.
uint8_t* LinkValueStorage(Host::State& s, int selector);
void ResetToolUndoRecord(Host::State& s);
// Whether the object is selected or lies, at any depth, in a selected group (HostCall595).
bool InSelection(Host::State& s, int16_t object);
// --- grab.cpp: TM_NOTIFY_91 to every tool; TM_DUPLICATED (HV_218 = 1) for the tool objects on the
// attachment chains of objects the user moved, resized or transformed (groups with their members).
void NotifySelectionChange(Host::State& s);
// `themselves`: a tool object among them (a group's members included) is told too, lo and hi
// both naming it: objects an undo put back into the drawing (its owner joins it up again).
void NotifyAttached(Host::State& s, const std::vector<int16_t>& objects, bool themselves = false);
// --- move_notice.cpp: the one move notice. Every change of an object's bounds or points goes
// through NoteMoved (SetBounds, BoundsFromData, SetData of a rectangle); SendMoveNotice tells the
// owners of the changed objects' chains (TM_DUPLICATED; HV_218 = 1 for a move of the selection
// as one), except the tool that made the change. It runs when the outermost tool message or outside service call returns, and
// where a host step must hold what tools set again before it is committed.
void NoteMoved(Host::State& s, int16_t object);
void SendMoveNotice(Host::State& s);
// Marks the changes a service makes as a move of the selection as one (HV_218 = 1 in the notice).
struct SelectionMove {
  explicit SelectionMove(Host::State& s, bool on = true) : s_(s), on_(on) { s_.movingSelection += on_ ? 1 : 0; }
  ~SelectionMove() { s_.movingSelection -= on_ ? 1 : 0; }
  SelectionMove(const SelectionMove&) = delete;
  SelectionMove& operator=(const SelectionMove&) = delete;

 private:
  Host::State& s_;
  bool on_;
};
// The user's move of the selection (a drag, `offset`): the host's undo step of a move, the
// selection moved as one, then the tools told (the move notice, before the step is committed).
bool MoveSelectionAsUser(Host& host, Fixed dh, Fixed dv, std::string* error);

// --- services_fills.cpp: the attachment chain (word +36) that carries fill objects.
std::vector<int16_t> AttachmentChain(Host::State& s, int16_t object);
void DrawAttachmentChain(Host::State& s, int16_t object);

// --- services_dash.cpp: dashes kept with objects, the document's dash table.
// The object's own dash (false when it carries none).
bool ObjectDash(Host::State& s, int16_t object, DashRecord* out);
// Hooks of the object store: a copy carries the original's dash; a disposed object's goes with
// it; a closed document takes its table and every object dash with it.
void CopyObjectDash(Host::State& s, int16_t from, int16_t to);
void ForgetObjectDash(Host::State& s, int16_t object);
void ForgetDashes(Host::State& s);
// The bytes of the dash and ruler values (HV_172, HV_76, HV_276), nullptr for others.
uint8_t* DashValueStorage(Host::State& s, int selector);
// Ruler records: a unit's length in document units (1 for no unit), the base record of a unit,
// a counted name written into a field, two counted names (at most 19 characters) alike, and
// the record the host draws and converts with now.
Fixed RulerUnitLength(int16_t units);
RulerRecord BaseRulerOf(int16_t units);
void WriteCountedName(uint8_t* out, size_t size, const char* name);
bool SameCountedName(const uint8_t* a, const uint8_t* b);
RulerRecord RulerInForce(Host::State& s);

// --- services_rulers.cpp: the six rulers, the grid's values (HV_275, HV_105 as the document's
// unit name, HV_147, HV_143), nullptr for others.
uint8_t* RulerValueStorage(Host::State& s, int selector);
// The snap spacing on one axis (0 across, 1 down), document units: HV_140 while HV_141 names
// the axis, else 0.
Fixed GridSnapSpacing(Host::State& s, int axis);
// The point onto the grid on the axes that snap.
void SnapToGrid(Host::State& s, LongPt* point);
// services_workspace.cpp: the drawing's first page (HostCall473).
LongRect FirstPage(Host::State& s);

// --- grab.cpp: the loaded tool owning a tool object (its index in `tools`), -1 for none.
int ObjectOwnerTool(Host::State& s, int16_t object);

// --- services_macros.cpp: the macro set, the placement drag, attribute codes
void ForgetDocumentElements(Host::State& s);
// services_macroset.cpp: the clipboard's copies kept in serialized form when their document
// goes, and built again in the next document's paste.
void KeepClipboard(Host::State& s);
void RestoreKeptClipboard(Host::State& s);
void ForgetKeptClipboard(Host::State& s);  // services_macroset.cpp: the document's element list goes
uint8_t* MacroValueStorage(Host::State& s, int selector);  // HV_MACRO_LIST (made on first use), HV_239
int16_t MacroListObject(Host::State& s);                   // the open document's list, or -1
void ForgetDocumentMacroSet(Host::State& s);
void AdoptDocumentMacroSet(Host::State& s);  // the names handle at +8354 is the document's
void PlaceByDrag(Host::State& s, int16_t object, const LongPt& from);
// tracking.cpp: follows the scripted mouse while the button is held; false when it was up.
bool FollowMouseToRelease(Host::State& s, LongPt* to);
bool IsAttributeScriptCommand(const std::string& command);
bool AttributeScriptCommand(Host& host, const std::vector<std::string>& w, std::string* out, std::string* error);

// --- services_arrows.cpp
void MakeDocumentArrowheads(uint8_t* record);  // the six default heads, current 0
uint8_t* ArrowValueStorage(Host::State& s, int selector);  // HV_157, nullptr for others
void ApplyArrowStatus(Host::State& s, int16_t mode);  // HostSetStatusMode(11): the selection gets HV_95's head
// Draws the object's arrowhead, when it carries one, at `tip` with the shaft from `from`.
void DrawObjectArrowhead(Host::State& s, int16_t object, const LongPt& from, const LongPt& tip);
// Where a line's shaft ends: the base of its head (a filled or framed head covers the rest), or
// `tip` when it carries none.
LongPt ShaftEnd(Host::State& s, int16_t object, const LongPt& from, const LongPt& tip);
// The same for a given head record (what SetArrow announced for the next line or polygon).
void DrawArrowheadAt(const ArrowheadRecord& head, const LongPt& from, const LongPt& tip);
LongPt HeadShaftEnd(const ArrowheadRecord& head, const LongPt& from, const LongPt& tip);

// --- services_colorsets.cpp: the document's colour set, made when a document opens and let go
// when it closes.
void MakeDocumentColors(Host::State& s);
// services_itemsets.cpp: the document's patterns, nozzles and flow rate (and the host's brushes,
// the first time), made when a document opens and freed when it goes.
void MakeDocumentItemSets(Host::State& s);
void ForgetDocumentItemSets(Host::State& s);
// The nozzle handles and the pattern table the document names are the document's, whoever
// stored them (a manager swaps its copies in): after every tool call the host takes them over.
void AdoptDocumentItemSets(Host::State& s);
// Script command `pattern N`: prints the document's pattern N (1-based) as eight bytes in hex.
bool PatternScriptCommand(Host::State& s, const std::vector<std::string>& w, std::string* out, std::string* error);
void ForgetDocumentColors(Host::State& s);
// Entry `entry` (1-based) of the document's colour table as a GDI colour; false when there is none.
bool DocumentTableColor(Host::State& s, int entry, uint32_t* color);
// The colours of the document's set (what the dialogs' colour pop-ups offer): every colour with
// its name, in the set's order; empty without a document or when its set is damaged.
std::vector<ColorRecord> DocumentColors(Host::State& s);
// The 1-based entry of the document's colour named as `color` is, appended (flags, inks and name
// as given) when the set holds no colour of that name; 0 without a document set or memory.
int AddDocumentColor(Host::State& s, const ColorRecord& color);
// --- services_color.cpp: full undercolour removal (the conversion HostRgbToCmyk answers).
void RgbToCmykWords(const uint16_t* rgb, uint16_t* cmyk);

// --- menus.cpp
// A tool's pop-up hung under an item: answers the new kind its items are rows of.
int16_t InsertPopupItem(Host::State& s, const std::string& text, uint16_t kind, uint32_t signature,
                        int16_t position, uint16_t popup);
// The items of a tool's pop-up rebuilt by its tool (HostDeleteMenuItem, HostInsertMenuText).
void DeletePopupItem(Host::State& s, uint16_t menu, int16_t position);
void AppendPopupItem(Host::State& s, uint16_t menu, uint16_t command, const std::string& text);
int16_t InsertMenuItem(Host::State& s, const std::string& text, uint16_t kind,
                       uint32_t signature, int16_t position);
void SetMenuItemEnabled(Host::State& s, uint32_t menu, int16_t position, bool enabled);
bool ChooseMenu(Host::State& s, const std::string& text, uint16_t commandId, std::string* error);
// `choose "MENU" "ITEM"`: the item of the submenu hung under MENU.
bool ChooseSubmenuItem(Host::State& s, const std::string& parent, const std::string& text, std::string* error);
void FreeMenus(Host::State& s);

// --- values.cpp
struct ValueInfo {
  int selector = 0;
  const char* name = "";
  int kind = 0;  // ValueKind
  size_t width = 0;
};
enum ValueKind { kByte, kShort, kLong, kPointer, kRecord };
const ValueInfo* FindValue(int selector);
// The bytes behind a selector (width from the registry); nullptr for an unknown selector.
uint8_t* ValueStorage(Host::State& s, int selector);
int64_t ReadValue(Host::State& s, int selector, bool* ok);
void WriteValue(Host::State& s, int selector, int64_t v);

// --- dispatch.cpp
intptr_t Dispatch(int service, const intptr_t* args, int count);
void InstallServices();

}  // namespace hostapp
