// What the separations tool needs of the host: the list chooser its "Plates..." button runs, the
// whole colour records of the document's colours, the capture of the primitive table it collects
// spot colours through, the first selected object, and the printer set-up it reads (the records
// 'Drax'/'PSST' and 'Drax'/'Page', which the script verb `printer` writes). docs/host.md,
// "Separations".
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bind.h"
#include "host/printer.h"
#include "host/values.h"
#include "host_steps.h"
#include "pipeline.h"
#include "state.h"
#include "user_commands.h"
#include "user_shim.h"

namespace hostapp {

using S = Host::State;

namespace {

// The chooser's controls (the host's resource "LISTCHOOSER").
constexpr int kChooserList = 100;
constexpr int kChooserCaption = 101;

struct Chooser {
  ListChooserInitProc init = nullptr;
  ListChooserOkProc ok = nullptr;
  HostHandle* result = nullptr;
};
Chooser* g_chooser = nullptr;

// The copy HostCall817 answers with (valid until its next call).
ColorRecord g_entryColor{};

#if DX_HAVE_USER
BOOL CALLBACK ChooserProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  Chooser* c = g_chooser;
  switch (msg) {
    case WM_INITDIALOG:
      if (c && c->init) {
        c->init(static_cast<HostWinHandle>(dialog), static_cast<HostWinHandle>(GetDlgItem(dialog, kChooserList)),
                static_cast<HostWinHandle>(GetDlgItem(dialog, IDOK)),
                static_cast<HostWinHandle>(GetDlgItem(dialog, kChooserCaption)));
      }
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        HostHandle chosen = 0;
        if (c && c->ok) chosen = c->ok(static_cast<HostWinHandle>(dialog),
                                       static_cast<HostWinHandle>(GetDlgItem(dialog, kChooserList)), c->result);
        if (c && c->result) *c->result = chosen;
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
#endif

// Copies `text` into a field of `size` bytes, NUL-terminated; false when it does not fit.
bool PutField(char* field, size_t size, const std::string& text) {
  if (text.size() >= size) return false;
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), text.size());
  return true;
}

bool PutRecord(S& s, uint32_t type, const void* bytes, size_t size) {
  StoreEntry e;
  e.creator = kPrinterRecordCreator;
  e.type = type;
  e.number = kPrinterRecordNumber;
  e.data.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
  return s.store.Put(e);
}

}  // namespace

// printer postscript|raster FILE [W H] [--ppd PPD] [--screen TEXT] [--label] / printer none
bool StorePrinterSetup(S& s, const std::vector<std::string>& w, std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = why;
    return false;
  };
  const std::string usage = "printer postscript|raster FILE [W H] [--ppd PPD] [--screen TEXT] [--label], or printer none";
  if (w.size() == 2 && w[1] == "none") {
    s.store.Remove(kPrinterRecordCreator, kPostScriptSetupType, kPrinterRecordNumber, "");
    s.store.Remove(kPrinterRecordCreator, kPageSetupType, kPrinterRecordNumber, "");
    return true;
  }
  if (w.size() < 3 || (w[1] != "postscript" && w[1] != "raster")) return fail(usage);
  PostScriptSetup ps{};
  ps.version = 1;
  ps.postScriptOutput = w[1] == "postscript" ? 1 : 0;
  if (!PutField(ps.outputPath, sizeof ps.outputPath, w[2])) return fail("the printer's file name is too long");
  PageSetupRecord page{};
  page.version = 1;
  page.noPpd = 1;
  // The page size (two numbers after the file) is the printer's, kept by the print path.
  size_t first = 3;
  if (w.size() >= 5 && w[3].find_first_not_of("0123456789") == std::string::npos &&
      w[4].find_first_not_of("0123456789") == std::string::npos && !w[3].empty() && !w[4].empty()) {
    first = 5;
  }
  for (size_t i = first; i < w.size(); ++i) {
    if (w[i] == "--label") {
      page.labelFlags |= kLabelFileNameAndDate;
    } else if (w[i] == "--ppd" && i + 1 < w.size()) {
      if (!PutField(page.ppdPath, sizeof page.ppdPath, w[++i]))
        return fail("a PPD path holds at most " + std::to_string(sizeof page.ppdPath - 1) + " characters");
      page.noPpd = 0;
    } else if (w[i] == "--screen" && i + 1 < w.size()) {
      if (!PutField(page.screenKey, sizeof page.screenKey, w[++i]))
        return fail("a screen option holds at most " + std::to_string(sizeof page.screenKey - 1) + " characters");
    } else {
      return fail(usage);
    }
  }
  if (!PutRecord(s, kPostScriptSetupType, &ps, sizeof ps) || !PutRecord(s, kPageSetupType, &page, sizeof page))
    return fail("the printer set-up could not be stored");
  return true;
}

namespace {

// spot N fore|back "NAME" RRGGBB: the object's line or fill colour becomes the document's spot
// colour NAME (added to the document's colours when it has none of that name), as choosing that
// colour of the document's table does. One undoable step.
bool SpotCommand(Host& host, S& s, const std::vector<std::string>& w, std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = why;
    return false;
  };
  ObjectNumber n = 0;
  char* end = nullptr;
  const unsigned long rgb = w.size() == 5 ? std::strtoul(w[4].c_str(), &end, 16) : 0;
  if (w.size() != 5 || !ParseObject(host, w[1], &n) || (w[2] != "fore" && w[2] != "back") || w[3].empty() ||
      w[3].size() > static_cast<size_t>(kColorNameMax) || w[4].size() != 6 || *end)
    return fail("spot N fore|back \"NAME\" RRGGBB (an object's number, which colour, a name of 1 to 29 characters)");
  ColorRecord c{};
  c.flags = COLOR_RGB | COLOR_SPOT;
  c.red = static_cast<uint16_t>(((rgb >> 16) & 0xFF) * 257);
  c.green = static_cast<uint16_t>(((rgb >> 8) & 0xFF) * 257);
  c.blue = static_cast<uint16_t>((rgb & 0xFF) * 257);
  uint16_t cmyk[4];
  RgbToCmykWords(&c.red, cmyk);
  c.cyan = cmyk[0];
  c.magenta = cmyk[1];
  c.yellow = cmyk[2];
  c.black = cmyk[3];
  c.nameLength = static_cast<uint8_t>(w[3].size());
  std::memcpy(c.name, w[3].data(), w[3].size());
  const int entry = AddDocumentColor(s, c);
  if (entry < 1) return fail("the document's colours could not take " + w[3]);
  // The colour as the document's table holds it (an existing colour of that name keeps its own).
  const std::vector<ColorRecord> colors = DocumentColors(s);
  if (static_cast<size_t>(entry) <= colors.size()) c = colors[static_cast<size_t>(entry) - 1];
  std::string why;
  std::vector<Host::State::HostStep::Kept> before = KeepStates(s, {n}, false);
  if (!BeginHostStep(s, HostStepKind::kChange, 0, &why)) return fail(why);
  HostObject* o = FindObject(s, n);
  const bool fore = w[2] == "fore";
  uint16_t* header = fore ? o->header->foreColor : o->header->backColor;
  header[0] = c.red;
  header[1] = c.green;
  header[2] = c.blue;
  KeepColorRecord(*o, c, fore);
  CommitChange(s, std::move(before), {n}, false);
  return true;
}

}  // namespace

bool IsSeparationScriptCommand(const std::string& command) { return command == "spot"; }

bool SeparationScriptCommand(Host& host, const std::vector<std::string>& w, std::string* error) {
  return SpotCommand(host, CurrentState(), w, error);
}

void BindSeparations() {
#if DX_HAVE_USER
  Bind<HostRunListChooser>([](S& s, HostWinHandle owner, ListChooserInitProc init, int16_t, ListChooserOkProc ok,
                              HostHandle* result) -> int16_t {
    if (!init || !ok || !result) {
      s.Fail(HostRunListChooser.kNumber, "null procedure or result");
      return 0;
    }
    Chooser chooser{init, ok, result};
    Chooser* outer = g_chooser;
    g_chooser = &chooser;
    const int answer = DialogBoxParam(s.hostInstance, "LISTCHOOSER", static_cast<HWND>(owner), &ChooserProc, 0);
    g_chooser = outer;
    if (answer < 0) {
      s.Fail(HostRunListChooser.kNumber, "the chooser could not be shown");
      return 0;
    }
    return answer == 1 ? 1 : 0;
  });
#endif
  Bind<HostCall817>([](S& s, int16_t entry) -> const ColorRecord* {
    const std::vector<ColorRecord> colors = DocumentColors(s);
    if (entry < 1 || static_cast<size_t>(entry) > colors.size()) return nullptr;
    g_entryColor = colors[static_cast<size_t>(entry) - 1];
    return &g_entryColor;
  });
  Bind<HostGetOutputDrawProcs>([](S&) -> HostProc* { return PushDrawCapture(); });
  Bind<HostGetSelectedObject>([](S& s, int16_t index) -> int16_t {
    const std::vector<int16_t> selected = ListMembers(s, kSelectionObject);
    return index >= 0 && static_cast<size_t>(index) < selected.size() ? selected[static_cast<size_t>(index)] : 0;
  });
}

}  // namespace hostapp
