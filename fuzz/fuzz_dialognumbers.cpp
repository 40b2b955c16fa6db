// Numbers typed into the tools' dialogs: the text a user types into a bound edit control goes
// through the host's number reading and range keeping into the tool's settings, which the next
// drag (or the fractal's command) then builds with; the grid's divisions go to the host's reader
// of them (HostCall56), also straight from the bytes. The first byte picks the dialog; the rest
// is the text for its first field, then (after a newline) for its second.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "dxwin/script.h"
#include "fuzz_host.h"
#include "host/fourcc.h"
#include "host/object.h"
#include "host/values.h"
#include "hostapp/host.h"
#include "hostapp/rulers.h"

#ifndef DX_TOOL_DIR
#define DX_TOOL_DIR ""
#endif

namespace {

struct Dialog {
  uint32_t signature;
  int fields[2];
  const char* menu;  // opened by a menu command on a selected polygon instead of the manager
};
constexpr Dialog kDialogs[] = {
    {FourCC("Spir"), {21, 0}, nullptr},
    {FourCC("CCir"), {21, 22}, nullptr},
    {FourCC("grid"), {21, 22}, nullptr},
    {FourCC("Flin"), {21, 22}, "Fractalize..."},
    {FourCC("GrdM"), {3004, 0}, "Grids..."},
};

hostapp::Host* TheHost() { return fuzz::StartHost("fuzz_dialognumbers", nullptr, DX_TOOL_DIR); }

void Type(int control, const std::string& text) {
  dxwin::Action a;
  a.kind = dxwin::ActionKind::Type;
  a.control = control;
  a.text = text;
  dxwin::ScriptAdd(a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256) return 0;
  long double units = 0;
  hostapp::ReadGridDivisions(data, size, &units);
  hostapp::Host* host = TheHost();
  const Dialog& d = kDialogs[data[0] % (sizeof kDialogs / sizeof kDialogs[0])];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t cut = text.find('\n');
  std::string first = text.substr(0, cut), second = cut == std::string::npos ? "" : text.substr(cut + 1);
  const int tool = host->FindTool(d.signature);
  if (tool < 0) return 0;
  fuzz::InputDocument document(host);
  Type(d.fields[0], first);
  if (d.fields[1]) Type(d.fields[1], second);
  dxwin::Action ok;
  ok.kind = dxwin::ActionKind::Click;
  ok.control = 1;
  dxwin::ScriptAdd(ok);
  std::string error;
  if (d.menu) {
    const LongPt pts[] = {{0, 0}, {0, 60 << 16}, {40 << 16, 60 << 16}, {0, 0}};
    std::string bytes(8 + sizeof pts, '\0');
    int32_t count = 4;
    std::memcpy(&bytes[4], &count, 4);
    std::memcpy(&bytes[8], pts, sizeof pts);
    ObjectNumber n = host->CreateObject(OBJ_POLYGON, LongRect{0, 0, 40 << 16, 60 << 16});
    host->SetObjectData(n, bytes.data(), bytes.size());
    host->Select({n});
    host->SetValueInt(HV_SELECTION_LIST, 1);
    host->ChooseMenuCommand(d.menu, &error);
  } else {
    host->SendMessage(tool, TM_OPEN_MANAGER);
    host->DragWithTool(tool, LongPt{10 << 16, 10 << 16}, LongPt{90 << 16, 120 << 16}, &error);
  }
  return 0;
}
