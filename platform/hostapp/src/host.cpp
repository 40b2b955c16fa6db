// The host's public face: start-up and shutdown, and what tests and dxhost drive directly.
#include "hostapp/host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "bind.h"
#include "docrec.h"
#include "dxwin/kernel_hooks.h"
#include "host/values.h"
#include "pipeline.h"
#include "text_model.h"
#include "user_shim.h"

namespace hostapp {
namespace {

Host* g_host = nullptr;

}  // namespace

Host::State& CurrentState() { return *g_host->state_; }

Host::Host() : state_(std::make_unique<State>()) { state_->self = this; }

Host* Host::Current() { return g_host; }

HostDispatchProc Host::Dispatcher() { return &Dispatch; }

namespace {

// A scanner folder named in DXHOST_SCANNER puts the scanner stand-in (twain.dll of the tool
// directory) into the Windows directory, the home folder, where the scan tool looks for the
// source manager; without one there is no scanner and the tool says so (docs/scanner.md).
void PlaceScannerLibrary(Host::State& s) {
  const char* folder = std::getenv("DXHOST_SCANNER");
  if (!folder || !*folder || s.options.toolDir.empty()) return;
  std::error_code ec;
  const std::filesystem::path from = std::filesystem::path(s.options.toolDir) / "twain.dll";
  if (!std::filesystem::exists(from, ec)) return;
  std::filesystem::copy_file(from, std::filesystem::path(s.options.homeDir) / "TWAIN.DLL",
                             std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) s.notices.push_back("warning: cannot put the scanner library into " + s.options.homeDir + ": " + ec.message());
}

}  // namespace

std::unique_ptr<Host> Host::Start(const HostOptions& options, std::string* error) {
  if (g_host) {
    if (error) *error = "a host is already running in this process";
    return nullptr;
  }
  InstallServices();
  std::unique_ptr<Host> host(new Host());
  State& s = *host->state_;
  s.options = options;
  if (s.options.homeDir.empty()) s.options.homeDir = dxwin::HomeDir();
  std::error_code ec;
  std::filesystem::create_directories(s.options.homeDir, ec);
  if (ec) s.notices.push_back("warning: cannot create the home folder " + s.options.homeDir + ": " + ec.message());
  // A damaged database is moved aside and a home folder that cannot be written gives settings
  // that last for this run; a database that cannot be opened for another reason stops the
  // start, so the user's settings are never swapped away (store.h).
  std::string storeError;
  if (!s.store.OpenForHost(s.options.homeDir + "/settings.db", &s.notices, &storeError)) {
    if (error) *error = storeError;
    return nullptr;
  }
  g_host = host.get();

  // The host's windows: the main window owns the tools' dialogs; the drawing window is where
  // the mouse works.
  HWND main = CreateWindow("STATIC", "Draxel", 0, 0, 0, 800, 600, 0, 0, 0, nullptr);
  HWND draw = CreateWindow("STATIC", "Drawing", 0, 0, 0, 780, 560, main, 0, 0, nullptr);
  WriteValue(s, HV_MAIN_WINDOW, main);
  WriteValue(s, HV_DIALOG_OWNER, main);
  WriteValue(s, HV_DRAW_WINDOW, draw);
  // The host's own instance, whose cursors tools ask for by number.
  HINSTANCE own = LoadLibrary("draxel.dxr");
  s.hostInstance = own >= HINSTANCE_ERROR ? own : 0;
  WriteValue(s, HV_HOST_INSTANCE, s.hostInstance);

  PlaceScannerLibrary(s);
  MemFailHostResize(0);
  if (options.makeDocument) OpenDocument(s);
  StartWorkspace(s);
  StartDrawing(s);
  StartOutline(s);
  StartStroke(s);
  StartIgesServices(s);
  StartPopups(s);  // the attribute palette is open before the tools initialise
  StartToolBoxes(s);
  LoadTools(s);
  // The tool table lives in a handle, behind the variable HV_TOOL_TABLE points to.
  SyncToolTable(s);
  ToolsStarted(s);
  return host;
}

Host::~Host() {
  Shutdown();
  if (g_host == this) g_host = nullptr;
}

void Host::Shutdown() {
  State& s = *state_;
  if (s.shutDown) return;
  s.shutDown = true;
  StopWorkspace(s);
  StopPopups(s);
  UnloadTools(s);
  StopToolBoxes(s);
  if (s.hostInstance) FreeLibrary(s.hostInstance);
  s.hostInstance = 0;
  WriteValue(s, HV_HOST_INSTANCE, 0);
  StopOutline(s);
  StopDrawing(s);
  text::Shutdown(s);  // before the document that names the text-edit record goes
  DisposeDocument(s);
  FreeMenus(s);
  for (auto& [h, loan] : s.loans) {
    if (MemLive(h)) GlobalFree(h);
  }
  s.loans.clear();
  if (s.toolTableHandle) GlobalFree(s.toolTableHandle);
  s.toolTableHandle = 0;
  s.store.Close();
}

// ---- tools

int Host::ToolCount() const { return static_cast<int>(state_->tools.size()); }
const ToolInfo& Host::Tool(int index) const { return state_->tools.at(static_cast<size_t>(index)).info; }
int Host::FindTool(uint32_t signature) const {
  for (size_t i = 0; i < state_->tools.size(); ++i) {
    if (state_->tools[i].info.descriptor.signature == signature) return static_cast<int>(i);
  }
  return -1;
}
const std::vector<std::string>& Host::LoadErrors() const { return state_->loadErrors; }
const std::vector<std::string>& Host::Notices() const { return state_->notices; }
ToolParams* Host::Params(int index) {
  if (index < 0 || index >= ToolCount()) return nullptr;
  return state_->tools[static_cast<size_t>(index)].params.get();
}

int32_t Host::SendMessage(int index, int32_t msg, intptr_t msgArg, intptr_t msgData) {
  return SendToTool(*state_, index, msg, msgArg, msgData);
}

void Host::QuitTool(int index) {
  QuitToolAt(*state_, index);
}

std::vector<LeakedHandle> Host::Leaks(int index) const {
  std::vector<LeakedHandle> out;
  state_->handles.ForEach([&](uint32_t h, const HandleRecord& rec) {
    if (rec.owner == index && MemLive(h)) out.push_back(LeakedHandle{h, static_cast<uint32_t>(MemSize(h)), rec.service});
  });
  // In the order of the handles, whatever order the table keeps them in.
  std::sort(out.begin(), out.end(), [](const LeakedHandle& a, const LeakedHandle& b) { return a.handle < b.handle; });
  // Blocks the tool's own code took straight from GlobalAlloc count too.
  if (index >= 0 && index < ToolCount()) {
    uint16_t module = state_->tools[static_cast<size_t>(index)].module;
    for (const dxwin::GlobalBlockInfo& b : dxwin::LiveGlobalBlocks()) {
      if (b.tag != "GlobalAlloc" || b.owner != module || state_->handles.Contains(b.handle)) continue;
      out.push_back(LeakedHandle{b.handle, b.size, 0});
    }
  }
  return out;
}

std::string Host::LeakReport(int index) const {
  std::string out;
  for (const LeakedHandle& l : Leaks(index)) {
    std::string from = l.service ? ServiceName(l.service) : std::string("GlobalAlloc");
    out += "tool " + std::to_string(index) + " still holds handle " + std::to_string(l.handle) + " (" +
           std::to_string(l.size) + " bytes, from " + from + ")\n";
  }
  return out;
}

std::string Host::ObjectLeakReport(int index) const {
  std::string out;
  // Objects the tool made that the drawing cannot reach (no layer holds them, through groups
  // and attached objects) are held by the tool as much as its handles are.
  std::set<int16_t> reachable;
  std::vector<int16_t> todo;
  if (!state_->document.empty()) {
    for (int layer = 0; layer < hostapp::LayerCount(*state_); ++layer) {
      for (int16_t n : ReadLayerList(*state_, layer)) todo.push_back(n);
    }
    // The macro set's masters are the document's.
    if (hostapp::MacroListObject(*state_) > 0) todo.push_back(hostapp::MacroListObject(*state_));
  }
  while (!todo.empty()) {
    const int16_t n = todo.back();
    todo.pop_back();
    const HostObject* o = FindObject(*state_, n);
    if (n < 3 || !o || !reachable.insert(n).second) continue;
    if (o->header->kind == OBJ_GROUP) {
      for (int16_t m : ListMembers(*state_, n)) todo.push_back(m);
    }
    for (int16_t a : {o->header->attachedTo, o->header->attachedObject, o->header->attachedObject2}) todo.push_back(a);
  }
  for (const auto& [n, o] : state_->objects) {
    if (n < 3 || o.maker != index || index < 0 || reachable.count(n)) continue;
    out += "tool " + std::to_string(index) + " still holds object #" + std::to_string(n) + " (kind " +
           std::to_string(o.header->kind) + ", in no layer)\n";
  }
  return out;
}

// ---- services

intptr_t Host::Call(int service, std::initializer_list<intptr_t> args) {
  std::vector<intptr_t> a(args);
  a.push_back(0);
  return Dispatch(service, a.data(), static_cast<int>(args.size()));
}

void Host::SetFailureHook(FailureHook hook) { state_->failure = std::move(hook); }

void Host::FailAllocation(int k) { state_->failCountdown = k > 0 ? k : 0; }

bool Host::FailAllocationPending() const { return state_->failCountdown > 0; }

void Host::FailHostResize(int k) { MemFailHostResize(k); }

bool Host::HostResizeFailurePending() const { return MemHostResizePending(); }

size_t Host::ObjectCount() const { return state_->objects.size(); }

// ---- values

void Host::SetValue(int selector, const void* bytes, size_t size) {
  const ValueInfo* info = FindValue(selector);
  uint8_t* p = ValueStorage(*state_, selector);
  if (!info || !p) {
    state_->Fail(HostGetSetValue.kNumber, "unknown selector " + std::to_string(selector));
    return;
  }
  std::memcpy(p, bytes, std::min(size, info->width));
}

void Host::SetValueInt(int selector, int64_t value) {
  if (!FindValue(selector)) {
    state_->Fail(HostGetSetValue.kNumber, "unknown selector " + std::to_string(selector));
    return;
  }
  WriteValue(*state_, selector, value);
}

int64_t Host::GetValueInt(int selector) {
  bool ok;
  int64_t v = ReadValue(*state_, selector, &ok);
  if (!ok) state_->Fail(HostGetSetValue.kNumber, "unknown selector " + std::to_string(selector));
  return v;
}

uint8_t* Host::Document() { return state_->document.empty() ? nullptr : state_->document.data(); }

// ---- documents and objects

bool Host::NewDocument() { return OpenDocument(*state_); }
void Host::CloseDocument() { DisposeDocument(*state_); }

ObjectNumber Host::CreateObject(uint8_t kind, const LongRect& bounds) {
  int16_t n = NewObject(*state_, true);
  if (n < 0) return n;
  FindObject(*state_, n)->header->kind = kind;
  if (kind == OBJ_GROUP) {
    int16_t empty = 0;
    SetData(*state_, n, &empty, sizeof empty, 0);
  }
  SetBounds(*state_, n, bounds);
  return n;
}

bool Host::SetObjectData(ObjectNumber object, const void* bytes, size_t size) {
  return SetData(*state_, object, bytes, static_cast<int64_t>(size), 0);
}

std::vector<uint8_t> Host::ObjectData(ObjectNumber object) { return GetData(*state_, object); }

ObjectHeader* Host::Header(ObjectNumber object) {
  HostObject* o = FindObject(*state_, object);
  return o ? o->header.get() : nullptr;
}

LongRect Host::Bounds(ObjectNumber object) { return GetBounds(*state_, object); }

bool Host::Exists(ObjectNumber object) const {
  return state_->objects.count(object) != 0 && object >= 3;
}

void Host::Select(const std::vector<ObjectNumber>& objects) { SetSelection(*state_, objects); }

std::vector<ObjectNumber> Host::Selection() { return ListMembers(*state_, kSelectionObject); }

std::vector<ObjectNumber> Host::LayerObjects(int layer) {
  return ReadLayerList(*state_, layer < 0 ? CurrentLayer(*state_) : layer);
}

int Host::LayerCount() { return hostapp::LayerCount(*state_); }

bool Host::AddLayer(const std::string& name) { return hostapp::AddLayer(*state_, name); }

std::string Host::DumpObjects() { return hostapp::DumpObjects(*state_); }

// ---- menus

std::vector<MenuItemInfo> Host::MenuItems() const {
  std::vector<MenuItemInfo> items;
  for (const MenuRow& r : state_->menus) items.push_back(r.info);
  return items;
}

bool Host::ChooseMenuCommand(const std::string& text, std::string* error, uint16_t commandId) {
  return ChooseMenu(*state_, text, commandId, error);
}

// ---- the mouse

ObjectNumber Host::DragWithTool(int tool, const LongPt& from, const LongPt& to, std::string* error) {
  GestureResult result;
  if (!Gesture(*this, tool, {from, to}, 0, &result, error)) return 0;
  return result.object;
}

}  // namespace hostapp
