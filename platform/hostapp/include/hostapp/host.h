// The headless host as tests and dxhost drive it.
//
// One host runs at a time in a process (the tools reach it through one plain dispatcher
// function, as they reached the real host). Start it with a tool directory and a home folder;
// it loads every `*.dxt` of the directory, sends each tool TM_INIT in table order, and on
// Shutdown (or destruction) sends TM_QUIT in the same order and unloads the modules.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/geometry.h"
#include "host/object.h"
#include "host/tool.h"

namespace hostapp {

class Host;

struct HostOptions {
  std::string toolDir;  // scanned for *.dxt; empty: no tools
  std::string homeDir;  // WIN.INI and the settings database; created when missing
  bool makeDocument = true;  // start with one empty document (one layer), as the product does
};

// A loaded tool as the host sees it.
struct ToolInfo {
  std::string file;            // path of the tool file
  int ordinal = 0;             // entry ordinal = descriptor id
  std::string entryName;       // the export bound to the ordinal
  ToolDescriptor descriptor{};
  std::string name;            // string 1 (2 for a second tool) of the module
};

// A menu item a tool registered with HostInsertMenuItem.
struct MenuItemInfo {
  int tool = -1;
  std::string text;  // as registered (may hold '&' and a tab with a shortcut)
  uint16_t kind = 0;
  uint16_t position = 0;  // 1-based in its menu
  uint16_t menu = 0;      // the menu handle
  bool enabled = true;    // the state after the last TM_MENU_UPDATE
};

// A handle a tool still holds.
struct LeakedHandle {
  uint32_t handle = 0;
  uint32_t size = 0;
  int service = 0;  // the service that made it (HostAllocHandle, HostStoreGet, ...)
};

// Receives every call of a service the host does not implement, and every other misuse the
// host must not answer silently (a bad argument count, a call with no host running).
using FailureHook = std::function<void(int service, const std::string& what)>;

class Host {
 public:
  // Starts the host; nullptr and `error` set when the home folder or the settings store cannot
  // be set up, or another host is running. Tools that fail to load are skipped and listed in
  // LoadErrors().
  static std::unique_ptr<Host> Start(const HostOptions& options, std::string* error);
  // The running host, or nullptr.
  static Host* Current();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // TM_QUIT to every tool in table order, then every module is unloaded. Idempotent.
  void Shutdown();

  // --- tools
  int ToolCount() const;
  const ToolInfo& Tool(int index) const;
  int FindTool(uint32_t signature) const;  // -1 when none
  const std::vector<std::string>& LoadErrors() const;
  // What the start did that the user should hear of, one line each: a damaged settings database
  // moved aside, a home folder that cannot be written (the settings then last for the run only).
  const std::vector<std::string>& Notices() const;
  ToolParams* Params(int index);
  // Sends a message the way HostSendToolMessage does: the reply is cleared first and is all the
  // host reads. `msgData` is stored in the block as given. A bad index answers 0 and reports
  // through the failure hook.
  int32_t SendMessage(int index, int32_t msg, intptr_t msgArg = 0, intptr_t msgData = 0);
  // TM_QUIT to one tool now (tests check what it left behind with Leaks()).
  void QuitTool(int index);
  // Handles made while the tool was running that are still live.
  std::vector<LeakedHandle> Leaks(int index) const;
  // Empty when the tool holds nothing; otherwise one line per handle, naming it.
  std::string LeakReport(int index) const;
  // Empty when every object the tool made (while it was running) is in the drawing: held by a
  // layer, directly, in a group or attached; otherwise one line per object in no layer.
  std::string ObjectLeakReport(int index) const;

  // --- services
  // Calls a service by number, as a tool does through its dispatcher.
  intptr_t Call(int service, std::initializer_list<intptr_t> args);
  static HostDispatchProc Dispatcher();
  void SetFailureHook(FailureHook hook);
  // The name the registry gives a service number ("" when unknown).
  static std::string ServiceName(int service);

  // --- memory
  // The k-th allocation or resize from now (1 = the next one) fails, as if memory ran out.
  // 0 cancels a pending failure.
  void FailAllocation(int k);
  // A failure set by FailAllocation has not happened yet.
  bool FailAllocationPending() const;
  // The k-th resize from now of one of the host's own lists (layer lists, group member lists,
  // the selection, the layer table) fails. 0 cancels.
  void FailHostResize(int k);
  // True while a FailHostResize is still waiting for its resize.
  bool HostResizeFailurePending() const;
  // How many objects the document holds, linked or not (the selection object included).
  size_t ObjectCount() const;

  // --- values
  // Reads or writes `size` bytes of a selector's value, whatever its width; tests use it to set
  // any selector. Widths come from the registry.
  void SetValue(int selector, const void* bytes, size_t size);
  void SetValueInt(int selector, int64_t value);
  int64_t GetValueInt(int selector);
  uint8_t* Document();  // the current DocumentRecord, nullptr when no document is open

  // --- documents and objects
  bool NewDocument();
  void CloseDocument();
  // A new object of `kind` with `bounds`, linked at the front of the current layer.
  ObjectNumber CreateObject(uint8_t kind, const LongRect& bounds);
  bool SetObjectData(ObjectNumber object, const void* bytes, size_t size);
  std::vector<uint8_t> ObjectData(ObjectNumber object);
  ObjectHeader* Header(ObjectNumber object);
  LongRect Bounds(ObjectNumber object);
  bool Exists(ObjectNumber object) const;
  void Select(const std::vector<ObjectNumber>& objects);
  std::vector<ObjectNumber> Selection();
  // Objects of a layer (the current one with -1), back to front.
  std::vector<ObjectNumber> LayerObjects(int layer = -1);
  int LayerCount();
  bool AddLayer(const std::string& name);
  // Text dump of every object (layer by layer, groups indented), for scripts and tests.
  std::string DumpObjects();

  // --- menus
  std::vector<MenuItemInfo> MenuItems() const;
  // Chooses a menu item by its text ('&' and a tab with a shortcut are ignored; case
  // insensitive): TM_MENU_UPDATE first, then TM_MENU_COMMAND when the item is enabled. False
  // with `error` when there is no such item or it is disabled.
  bool ChooseMenuCommand(const std::string& text, std::string* error, uint16_t commandId = 0);

  // --- the mouse
  // Drags with a tool in the drawing from one document point to another, as a user would: the
  // one gesture path of hostapp/drawing.h (Gesture) with no keys held. Returns the object a
  // creating tool left (0 when none stayed, and for an editing tool).
  ObjectNumber DragWithTool(int tool, const LongPt& from, const LongPt& to, std::string* error);
  // The point editor drags point `point` (1-based) of a curve, with the object's other selected
  // points, to `to` in four samples (`constrain`: the constrain key held). False with `error`
  // when the object holds no such point.
  bool DragPoints(ObjectNumber object, int32_t point, const LongPt& to, bool constrain, std::string* error);

  // --- scripts (docs/dxhost.md)
  // Runs a script; what it prints (dumps, tool lists) goes to `out`. False with `error`
  // (naming the line) on the first failing line.
  bool RunScript(const std::string& text, std::string* out, std::string* error);

  struct State;

 private:
  friend State& CurrentState();
  Host();
  std::unique_ptr<State> state_;
};

// Fixed from an integer, for tests and scripts.
constexpr Fixed ToFixed(int32_t v) { return static_cast<Fixed>(static_cast<uint32_t>(v) << 16); }

}  // namespace hostapp
