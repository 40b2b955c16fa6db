// The dispatcher every tool calls: service number, arguments, count.
//
// A service the registry lists but the host does not implement, or a number the registry does
// not know, goes to the failure hook with its name and number. The host never answers such a
// call with a silent 0 that a tool would take for a result.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

#include "bind.h"
#include "line_request.h"
#include "edit_commands.h"
#include "services_gradient.h"
#include "hostapp/trace.h"

namespace hostapp {
namespace {

constexpr int kMaxService = 4096;

// Zero-initialised before any code runs, so registering from a static initialiser is safe, and
// the dispatcher's look-up is one load, without the guard of a function's static.
std::array<Thunk, kMaxService> g_table{};

std::array<Thunk, kMaxService>& Table() { return g_table; }

struct NamedService {
  int number;
  const char* name;
};

#define DX_SERVICE(number, name, signature) {number, #name},
constexpr NamedService kServices[] = {
#include "host/services.def"
};
#undef DX_SERVICE

}  // namespace

void RegisterService(int number, Thunk thunk) {
  if (number < 0 || number >= kMaxService) {
    std::fprintf(stderr, "dxhostapp: service number %d is out of the dispatcher's range\n", number);
    std::abort();
  }
  Table()[number] = thunk;
}

void InstallServices() {
  static std::once_flag once;
  std::call_once(once, [] {
    BindArithmetic();
    BindMemoryAndValues();
    BindObjects();
    BindToolsAndMenus();
    BindStore();
    BindDrawTools();
    BindSolids();
    BindInteraction();
    BindSmartMouse();
    BindStroke();
    BindDrawing();
    BindText();
    BindTextFlow();
    BindFrameChains();
    BindWorkspace();
    BindLayers();
    BindPalettes();
    BindFloatWindows();
    BindTabRulerServices();
    BindToolLoadServices();
    BindToolStartServices();
    BindTextStyleServices();
    BindEditTools();
    BindEffects();
    BindBuilder();
    BindOutline();
    BindColor();
    BindColorSets();
    BindPaletteWindows();
    BindFills();
    BindUndo();
    BindEditCommands();
    BindColorManager();
    BindPopups();
    BindMovie();
    BindSwatches();
    BindCompound();
    BindRecords();
    BindFiles();
    BindBitmaps();
    BindTextWrapServices();
    BindDashes();
    BindRulers();
    BindPens();
    BindItemSets();
    BindArrows();
    BindPointDrag();
    BindEnvelopeServices();
    BindShapinfoServices();
    BindSelectionServices();
    BindPathTextServices();
    BindSpellingServices();
    BindTextBindServices();
    BindMacros();
    BindDuplication();
    BindScaling();
    BindMacroSetServices();
    BindEnvelopeEditServices();
    BindExtrudeServices();
    BindLinkServices();
    BindLinePalettes();
    BindDialogPopups();
    BindAlerts();
    BindRecords();
    BindClipServices();
    BindGradientServices();
    BindGradientFillServices();
    BindBlend();
    BindIgesServices();
    BindIgesTextServices();
    BindImportServices();
    BindPlotting();
    BindConvert();
    BindMarks();
    BindIgesReaderServices();
    BindWmfServices();
    BindWmfExportServices();
    BindTracer();
    BindSeparations();
    BindSepPasses();
    BindPrint();
  });
}

std::string Host::ServiceName(int service) {
  // Every host allocation is tagged with its service's name: an index, not a walk of the
  // registry's 700-odd entries each time.
  static const std::unordered_map<int, const char*> byNumber = [] {
    std::unordered_map<int, const char*> m;
    for (const NamedService& s : kServices) m.emplace(s.number, s.name);
    return m;
  }();
  const auto it = byNumber.find(service);
  return it == byNumber.end() ? std::string() : std::string(it->second);
}

void Host::State::Fail(int service, const std::string& what) {
  // service < 0: a misuse that is no particular service's (a message to a tool not loaded).
  std::string text = what;
  if (service >= 0) {
    std::string name = Host::ServiceName(service);
    text = (name.empty() ? "service " + std::to_string(service)
                         : name + " (" + std::to_string(service) + ")") + ": " + what;
  }
  if (failure) {
    failure(service, text);
    return;
  }
  std::fprintf(stderr, "dxhostapp: %s\n", text.c_str());
  std::fflush(stderr);
  std::abort();
}

intptr_t Dispatch(int service, const intptr_t* args, int count) {
  Host* host = Host::Current();
  if (!host) {
    std::fprintf(stderr, "dxhostapp: service %d called with no host running\n", service);
    std::abort();
  }
  Host::State& s = CurrentState();
  if (service < 0 || service >= kMaxService) {
    s.Fail(service, "not a service number");
    return 0;
  }
  if (s.tracing) s.traced.push_back(service);
  Thunk thunk = Table()[service];
  if (!thunk) {
    s.Fail(service, Host::ServiceName(service).empty() ? "not in the service registry"
                                                       : "not implemented by the host");
    return 0;
  }
  // A service called from outside any tool (the host's own commands, a test) is an operation of
  // its own: what it moved is told when it returns.
  const bool outside = s.running.empty();
  if (outside) ++s.serviceDepth;
  const intptr_t result = thunk(s, args, count);
  if (outside && --s.serviceDepth == 0 && s.running.empty() && !s.movedPending.empty()) SendMoveNotice(s);
  return result;
}

void TraceServices(Host&, bool on) {
  Host::State& s = CurrentState();
  s.tracing = on;
  s.traced.clear();
}

std::vector<int> TracedServices(Host&) { return CurrentState().traced; }

}  // namespace hostapp
