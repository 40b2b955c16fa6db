// The separations tool (SEPARATOR, file separatr.dxt): its menu items ("Separations...",
// "Separation Setup..." and the trapping marks "Overprint", "Spread", "Choke"), the setup dialog
// and its plate chooser, the export type "Separations", and the print hooks the host sends while
// a separation pass prints (sep_passes.cpp, sep_emit.cpp).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "file_tool.h"
#include "host/color.h"
#include "host/dialogbind.h"
#include "host/document.h"
#include "host/port.h"
#include "host/printer.h"
#include "host/services.h"
#include "host/text.h"
#include "host/values.h"
#include "ppd_reader.h"
#include "sep_job.h"
#include "sep_settings.h"
#include "windows.h"

// Declared ahead of its definition because RunSeparationSetup hands its address to DialogBox.
DX_EXPORT BOOL SEPDIALOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

constexpr uint32_t kSignature = FourCC("Sepp");

// Strings.
constexpr UINT kExtensionString = 2000;
constexpr UINT kFormatNameString = 2001;
constexpr UINT kCompositeString = 3004;
constexpr UINT kFirstProcessString = 3000;
constexpr UINT kOkString = 3100;
constexpr UINT kChooseString = 3101;

// Menu kinds and the five items in the order they are added.
constexpr int16_t kCommandKind = 2;
constexpr int16_t kObjectKind = 27;
enum Item { kSeparations, kSetup, kOverprint, kSpread, kChoke, kItemCount };
// This table and the next are indexed by Item, so a new item needs its entry at the same index in
// both. The string numbers do not follow the menu order: Overprint is 3304 and stands before 3302
// and 3303.
constexpr UINT kItemStrings[kItemCount] = {3300, 3301, 3304, 3302, 3303};
constexpr int16_t kItemKinds[kItemCount] = {kCommandKind, kCommandKind, kObjectKind, kObjectKind, kObjectKind};

// Dialog 3000.
constexpr int kSetupDialog = 3000;
constexpr int kAngleEdit = 200;       // 200 to 204
constexpr int kCorrectionEdit = 500;  // 500 to 503
constexpr int kOverprintBox = 400;    // 400 to 403
constexpr int kFrequencyEdit = 800;
constexpr int kTrapEdit = 900;
constexpr int kColorRadio = 600;
constexpr int kGrayRadio = 601;
constexpr int kCropBox = 302;
constexpr int kRegistrationBox = 303;
constexpr int kNamesBox = 304;
constexpr int kFileNameBox = 305;
constexpr int kPlatesButton = 701;

constexpr int32_t kHookPpdScreens = 7;  // TM_PRINT_HOOK: the screens from the PPD

constexpr filetool::FormatRow kFormats[] = {
    {FourCC("EPSF"), kFormatNameString, kExtensionString, kFormatCodeExtension}};

HINSTANCE g_instance = 0;
ToolParams* g_pb = nullptr;
// The positions the host answered when Init appended the items, indexed by Item; FindItem compares
// later menu rows with them.
int16_t g_positions[kItemCount] = {};

// The setup dialog's copies: the settings, the page record (when the printer takes PostScript),
// and the bound edits' variables (aligned, which the packed record's fields are not).
sep::SeparationSettings g_work{};
PageSetupRecord g_page{};
// Guards g_page, which may still hold the record of an earlier dialog: it is shown and stored
// again only while this is true.
bool g_pageCopied = false;
struct Edits {
  Fixed angle[5];
  int16_t correction[4];
  int16_t frequency;
  Fixed trap;
} g_edits{};

// The chooser while it runs: the current plate table and its list.
std::vector<std::string> g_plates;
// The drawing procs that collect colours have no parameter for the list, so it reaches them
// through this variable.
HWND g_list = 0;

using sep::FetchTables;
using sep::LoadText;

template <typename T>
T Value(int32_t selector) {
  // Starts zeroed, so a selector for which the host writes nothing reads as 0 or null.
  T v{};
  HostGetSetValue(selector, &v, kValueGet);
  return v;
}

bool IsPlate(const std::string& name) {
  for (const std::string& p : g_plates) {
    if (p == name) return true;
  }
  return false;
}

// ---- The trapping marks on the selection ----------------------------------------------------

uint16_t FlagOf(Item item) {
  // Callers pass one of the three marking items; a command item would be taken for Overprint.
  switch (item) {
    case kSpread: return OBJ_FLAG_SPREAD;
    case kChoke: return OBJ_FLAG_CHOKE;
    default: return OBJ_FLAG_OVERPRINT;
  }
}

// A walk over objects that descends into groups: a group itself is never visited, its members
// are, to any depth. `visit` answers nonzero to stop.
struct Walk {
  int16_t (*visit)(int16_t object, Walk& walk);
  uint16_t flag = 0;
  bool lacking = false;  // an object without the flag was met
  bool fixed = false;    // a fixed object was met
  bool set = false;      // the second walk sets the flag (else clears it)
};

// The same Walk goes down through every level, so what is found in nested members adds up in one
// record. Objects without a header are dropped here, which is why the visitors use the header
// without testing it.
int16_t WalkObject(int16_t object, void* data) {
  Walk& walk = *static_cast<Walk*>(data);
  const ObjectHeader* h = HostGetObjectHeader(object);
  if (!h) return 0;
  if (h->kind == OBJ_GROUP) {
    HostForEachMember(object, &WalkObject, data);
    return 0;
  }
  return walk.visit(object, walk);
}

// Its findings are only ever switched on, so each judgement needs a fresh Walk.
int16_t Judge(int16_t object, Walk& walk) {
  const ObjectHeader* h = HostGetObjectHeader(object);
  const uint16_t flags = h->flags;
  if (!(flags & walk.flag)) walk.lacking = true;
  if (HostTestObjectFlag(object)) walk.fixed = true;
  return 0;
}

int16_t Mark(int16_t object, Walk& walk) {
  ObjectHeader* h = HostGetObjectHeader(object);
  uint16_t flags = h->flags;
  if (walk.set) {
    flags |= walk.flag;
    // Spread and Choke exclude each other: setting one clears the other in the same store.
    // Overprint can stand beside either.
    if (walk.flag == OBJ_FLAG_SPREAD) flags &= static_cast<uint16_t>(~OBJ_FLAG_CHOKE);
    if (walk.flag == OBJ_FLAG_CHOKE) flags &= static_cast<uint16_t>(~OBJ_FLAG_SPREAD);
  } else {
    flags &= static_cast<uint16_t>(~walk.flag);
  }
  h->flags = flags;
  return 0;
}

// Works in two walks over the selection. If one of three objects lacks the mark, the first walk
// reports it and the second sets the mark on all three; choosing the item again finds none lacking
// and clears all three.
void ToggleFlag(Item item) {
  Walk walk{&Judge, FlagOf(item)};
  HostForEachSelected(&WalkObject, &walk);
  walk.visit = &Mark;
  // The decision is taken after the first walk has ended. Deciding object by object would swap the
  // marks of a mixed selection instead of making them equal.
  walk.set = walk.lacking;
  HostForEachSelected(&WalkObject, &walk);
}

// ---- Menu update -----------------------------------------------------------------------------

int FindItem(int16_t kind, int16_t position) {
  // Kind and position must both match; -1 means the row is none of this tool's items.
  for (int i = 0; i < kItemCount; ++i) {
    if (kItemKinds[i] == kind && g_positions[i] == position) return i;
  }
  return -1;
}

void SetItem(const MenuEntry& row, UINT state) {
  // Rows count positions from 1 and MF_BYPOSITION from 0, so row position 3 is passed as 2. The
  // menu handle is the low word of row.menu.
  EnableMenuItem(static_cast<HMENU>(row.menu & 0xFFFF), row.position - 1u, MF_BYPOSITION | state);
}

void CheckItem(const MenuEntry& row, bool checked) {
  CheckMenuItem(static_cast<HMENU>(row.menu & 0xFFFF), row.position - 1u,
                MF_BYPOSITION | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void UpdateObjectItem(const MenuEntry& row, Item item) {
  const uint16_t flag = FlagOf(item);
  if (HostCountSelected() < 2) {
    if (HostGetValueShort(HV_SELECTION_LIST) == -1) return SetItem(row, MF_GRAYED);
    const int16_t object = HostGetSelectedObject(0);
    const ObjectHeader* h = object > 0 ? HostGetObjectHeader(object) : nullptr;
    if (!h || HostTestObjectFlag(object)) return;
    const uint16_t flags = h->flags;
    return CheckItem(row, (flags & flag) != 0);
  }
  // Uses the same judgement as ToggleFlag, so the check mark foretells the command: a checked item
  // will clear the mark, an unchecked one will set it.
  Walk walk{&Judge, flag};
  HostForEachSelected(&WalkObject, &walk);
  if (walk.fixed) return SetItem(row, MF_GRAYED);
  CheckItem(row, !walk.lacking);
}

void MenuUpdate(ToolParams* pb) {
  if (HostGetValueShort(HV_DOCUMENT_COUNT) <= 0) return;
  MenuEntry row;
  if (!filetool::ReadMenuRow(pb, &row)) return;
  const uint16_t kind = row.kind;
  const uint16_t position = row.position;
  const int item = FindItem(static_cast<int16_t>(kind), static_cast<int16_t>(position));
  if (item < 0) return;
  // Enabled first and grayed again below where a condition fails, so a gray state from an earlier
  // update does not stick.
  SetItem(row, MF_ENABLED);
  if (kItemKinds[item] == kObjectKind) return UpdateObjectItem(row, static_cast<Item>(item));
  const std::optional<int16_t> postScript = sep::StoredPostScriptOutput();
  // Without a usable PostScript record both commands are grayed. With one that holds 0, Separation
  // Setup stays enabled and Separations is grayed.
  if (!postScript || (item == kSeparations && *postScript != 1)) SetItem(row, MF_GRAYED);
}

// ---- The spot colours of the drawing ---------------------------------------------------------

ColorRecord PortColor(size_t offset) {
  // The port is known only as a byte address, so the record is copied out rather than read through
  // a cast pointer. The port must not be null; CollectDrawingSpotColors checks that before it
  // installs the procs that come here.
  ColorRecord c;
  std::memcpy(&c, sep::TheJob().port + offset, sizeof c);
  return c;
}

int16_t PortWord(size_t offset) {
  int16_t w;
  std::memcpy(&w, sep::TheJob().port + offset, sizeof w);
  return w;
}

constexpr size_t kFrameModeOffset = offsetof(PortRecord, frameColorMode);
// The fill mode lies in a record nested in the port, so its offset is the sum of the two; the
// frame mode is a field of the port itself.
constexpr size_t kFillModeOffset = offsetof(PortRecord, portState) + offsetof(PortState, fillColorMode);
constexpr size_t kLineColorOffset = offsetof(PortRecord, lineColor);
constexpr size_t kFillColorOffset = offsetof(PortRecord, fillColor);

// Whole names are compared: a name that begins one already listed is a plate of its own.
bool Listed(const std::string& name) {
  const int count = static_cast<int>(SendMessage(g_list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char text[64] = {};
    // LB_GETTEXT takes no buffer size, so an entry that would not fit with its NUL is passed over
    // before its text is fetched.
    if (SendMessage(g_list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(sizeof text)) continue;
    SendMessage(g_list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    if (name == text) return true;
  }
  return false;
}

// Adds a spot colour's name to the chooser's list once, and selects it when the stored plate table
// already holds it. Colours without the spot flag and empty names are ignored.
void ConsiderColor(const ColorRecord& c) {
  const uint16_t flags = c.flags;
  if (!(flags & COLOR_SPOT)) return;
  // Room for the length byte, the longest name and a closing NUL. The length is clamped below so
  // that a larger stored one cannot run past the buffer.
  uint8_t counted[kColorNameMax + 2] = {};
  counted[0] = static_cast<uint8_t>(std::min<int>(c.nameLength, kColorNameMax));
  std::memcpy(counted + 1, c.name, counted[0]);
  HostPToCString(counted);
  const std::string name(reinterpret_cast<const char*>(counted));
  if (name.empty() || Listed(name)) return;
  const LRESULT at = SendMessage(g_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  if (at >= 0 && IsPlate(name)) SendMessage(g_list, LB_SETSEL, TRUE, at);
}

// Chooses which colours the mode really uses: with bit 0 set only the foreground, with bit 1 alone
// only the background, with neither both. Mode 1 thus considers fore, mode 2 back and mode 0 the
// two of them.
void CollectSpotColor(int16_t mode, const ColorRecord& fore, const ColorRecord& back) {
  if ((mode & 1) || !(mode & 2)) ConsiderColor(fore);
  if (!(mode & 1)) ConsiderColor(back);
}

void CollectShape(int16_t flags) {
  HostBusyTick();
  // Both colours are read at the moment of the call, since the port holds those in force for the
  // shape being drawn.
  const ColorRecord fore = PortColor(kLineColorOffset), back = PortColor(kFillColorOffset);
  // Fill and frame have their own colour modes, so a shape with both flags is considered twice;
  // Listed keeps the second look from adding a name again.
  if (flags & kDrawFill) CollectSpotColor(PortWord(kFillModeOffset), fore, back);
  if (flags & (kDrawFrame | kDrawBandFill)) CollectSpotColor(PortWord(kFrameModeOffset), fore, back);
}

void CollectLineColors() {
  CollectSpotColor(PortWord(kFrameModeOffset), PortColor(kLineColorOffset), PortColor(kFillColorOffset));
}

// These procs keep the parameters of the slots they replace and ignore the geometry. They draw
// nothing and look just at the colours the port holds when they are called.
void SpotRect(int16_t flags, const LongRect*) { CollectShape(flags); }
void SpotRoundRect(int16_t flags, const LongRect*, Fixed, Fixed) { CollectShape(flags); }
void SpotArc(int16_t flags, const LongRect*, Fixed, Fixed) { CollectShape(flags); }
void SpotPath(int16_t flags, const PointList*) { CollectShape(flags); }
void SpotShape75(int16_t flags, const void*) { CollectShape(flags); }
void SpotLine(const LongPt*, const LongPt*) {
  HostBusyTick();
  CollectLineColors();
}
void SpotTextAt(int32_t, const LongPt*, const LongPt*, int16_t, const char*) { CollectLineColors(); }
// A text run carries its colour in its attributes, so the record is looked up by entry and the
// port is not consulted. Runs without attributes or with entry 0 add nothing.
int16_t SpotTextRun(int16_t, const uint8_t*, StyleParms* style, WizPtrParms*) {
  const TextAttributeRecord* attributes = style ? style->attributes : nullptr;
  const int16_t entry = attributes ? attributes->colorEntry : 0;
  if (entry == 0) return 0;
  if (const ColorRecord* record = HostCall817(entry)) {
    ColorRecord c;
    std::memcpy(&c, record, sizeof c);
    // Mode 1 makes CollectSpotColor look at the foreground alone, so the one record is considered
    // once.
    CollectSpotColor(1, c, c);
  }
  return 0;
}
void SkipObject(int16_t, int16_t) {}
// Draws the first two items of the object's list through the host, so that the shapes inside them
// reach the collecting procs too.
void SpotComposite(int16_t, int16_t object) {
  HostBusyTick();
  HostDrawObjectMode(2, HostGetListItem(object, 0));
  HostDrawObjectMode(1, HostGetListItem(object, 1));
}

// Finds the colours by having the host draw the whole document with its drawing slots replaced by
// collectors. It needs the port that FetchTables stored, and g_list must already name the list to
// fill.
void CollectDrawingSpotColors() {
  if (!sep::TheJob().port) return;
  HostProc* prim = HostGetOutputDrawProcs();
  HostProc* objects = HostGetObjectDrawProcs();
  if (prim) {
    SetDrawProc<DP_RECT>(prim, &SpotRect);
    SetDrawProc<DP_ROUND_RECT>(prim, &SpotRoundRect);
    SetDrawProc<DP_OVAL>(prim, &SpotRect);
    SetDrawProc<DP_ARC>(prim, &SpotArc);
    SetDrawProc<DP_POLYGON>(prim, &SpotPath);
    SetDrawProc<DP_SMOOTH_POLY>(prim, &SpotPath);
    SetDrawProc<DP_BEZIER>(prim, &SpotPath);
    prim[75] = reinterpret_cast<HostProc>(&SpotShape75);
    SetDrawProc<DP_LINE>(prim, &SpotLine);
    SetDrawProc<DP_TEXT_AT>(prim, &SpotTextAt);
    SetDrawProc<DP_TEXT_RUN>(prim, &SpotTextRun);
  }
  if (objects) {
    // Objects routed through these three slots are passed over and contribute no colours.
    for (int slot : {10, 11, 12}) objects[slot] = reinterpret_cast<HostProc>(&SkipObject);
    SetRenderProc<RP_COMPOSITE_OBJECT>(objects, &SpotComposite);
  }
  HostDrawDocument(nullptr, 0);
  // The tables belong to the host, so each one that was altered must be put back before control
  // returns, or later drawing would still run into the collectors.
  if (prim) HostRestoreDrawProcs();
  if (objects) HostRestoreObjectDrawProcs();
}

// ---- The plate chooser -----------------------------------------------------------------------

void AddPlate(HWND list, const std::string& name) {
  const LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  // LB_ADDSTRING answers the index where the entry landed, which in a sorted list need not be the
  // last one.
  if (at >= 0 && IsPlate(name)) SendMessage(list, LB_SETSEL, TRUE, at);
}

void ChoosePlates(HWND dialog);

}  // namespace

DX_EXPORT void SEPPLATESINIT(HostWinHandle, HostWinHandle list, HostWinHandle ok, HostWinHandle caption) {
  SetWindowText(static_cast<HWND>(ok), LoadText(kOkString).c_str());
  SetWindowText(static_cast<HWND>(caption), LoadText(kChooseString).c_str());
  g_list = static_cast<HWND>(list);
  AddPlate(g_list, LoadText(kCompositeString));
  for (UINT i = 0; i < 4; ++i) AddPlate(g_list, LoadText(kFirstProcessString + i));
  // Comes last: g_list must be set, and the composite and process names must be listed already, so
  // that a spot colour bearing one of those names is not added a second time.
  CollectDrawingSpotColors();
}

// Packs the selected names into a handle laid out like the stored plate table, so ChoosePlates can
// store it unchanged. Three selected names make 90 bytes; no selection leaves the handle 0.
DX_EXPORT HostHandle SEPPLATESOK(HostWinHandle, HostWinHandle list, HostHandle* result) {
  const HWND l = static_cast<HWND>(list);
  const int count = static_cast<int>(SendMessage(l, LB_GETCOUNT, 0, 0));
  const int chosen = static_cast<int>(SendMessage(l, LB_GETSELCOUNT, 0, 0));
  HostHandle h = 0;
  if (chosen > 0 && (h = HostAllocHandle(chosen * static_cast<int32_t>(sep::kPlateEntrySize), kHandleZeroed)) != 0) {
    auto* entries = static_cast<char*>(HostLockHandle(h));
    int k = 0;
    // The bound on k keeps the writes inside the block, which was sized from the selection count.
    for (int i = 0; i < count && k < chosen; ++i) {
      if (SendMessage(l, LB_GETSEL, static_cast<WPARAM>(i), 0) <= 0) continue;
      char text[256] = {};
      if (SendMessage(l, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) < static_cast<LRESULT>(sizeof text))
        SendMessage(l, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      // At most 29 characters are copied into the zeroed entry, so its last byte remains the NUL
      // that PlatesFrom insists on.
      std::memcpy(entries + static_cast<size_t>(k) * sep::kPlateEntrySize, text,
                  std::min(std::strlen(text), sep::kPlateEntrySize - 1));
      ++k;
    }
  }
  if (result) *result = h;
  return h;
}

namespace {

// Runs the chooser until it is cancelled or yields a table. The choice is stored at once, so
// cancelling the setup dialog afterwards does not take it back.
void ChoosePlates(HWND dialog) {
  for (;;) {
    // Read afresh for each round, because IsPlate uses it to decide which entries start out
    // selected.
    g_plates = sep::StoredPlates().value_or(std::vector<std::string>{});
    HostHandle chosen = 0;
    const int16_t ok = HostRunListChooser(static_cast<HostWinHandle>(dialog), &SEPPLATESINIT, 0, &SEPPLATESOK, &chosen);
    g_list = 0;
    if (!ok) {
      if (chosen) HostFreeHandle(chosen);
      return;
    }
    // Confirmed without a table, as when nothing was selected: beep and ask again, so an empty
    // table is never stored.
    if (!chosen) {
      MessageBeep(static_cast<UINT>(-1));
      continue;
    }
    HostStorePut(kPrinterRecordCreator, sep::kPlatesType, chosen, kPrinterRecordNumber, nullptr);
    HostFreeHandle(chosen);
    return;
  }
}

// ---- The setup dialog ------------------------------------------------------------------------

struct BitBox {
  int control;
  uint32_t bit;
};
// Ties each check box to its option bit, for showing the state and for clicks alike. kGrayOutput
// is absent because a pair of radio buttons sets it.
constexpr BitBox kOptionBoxes[] = {
    {kNamesBox, sep::kSeparationNames}, {kCropBox, sep::kCropMarks}, {kRegistrationBox, sep::kRegistrationMarks},
    {kFileNameBox, sep::kFileNameAndDate}};

void SetCheck(HWND dialog, int control, bool on) { CheckDlgButton(dialog, control, on ? BST_CHECKED : BST_UNCHECKED); }

void InitSetupDialog(HWND dialog, LPARAM lParam) {
  HostInitDialog(static_cast<HostWinHandle>(dialog), lParam);
  const auto d = static_cast<HostWinHandle>(dialog);
  // The edits write straight into g_edits. Their ranges are the ones SettingsValid tests, so a
  // widened range here would let the user store a record that the next read rejects.
  for (int i = 0; i < 5; ++i)
    HostBindDialogControl(d, static_cast<int16_t>(kAngleEdit + i), kBindFixed, 0, 0, sep::kMaxAngle, &g_edits.angle[i]);
  for (int i = 0; i < 4; ++i)
    HostBindDialogControl(d, static_cast<int16_t>(kCorrectionEdit + i), kBindInteger, 0, 0, sep::kMaxCorrection,
                          &g_edits.correction[i]);
  HostBindDialogControl(d, kFrequencyEdit, kBindInteger, 0, 0, sep::kMaxFrequency, &g_edits.frequency);
  HostBindDialogControl(d, kTrapEdit, kBindFixed, 0, 0, sep::kMaxTrapWidth, &g_edits.trap);
  const uint32_t options = g_work.options, overprint = g_work.overprint;
  CheckRadioButton(dialog, kColorRadio, kGrayRadio, (options & sep::kGrayOutput) ? kGrayRadio : kColorRadio);
  // Control 400 + i shows bit i, so box 402 stands for 0x4, yellow.
  for (int i = 0; i < 4; ++i) SetCheck(dialog, kOverprintBox + i, (overprint & (1u << i)) != 0);
  for (const BitBox& b : kOptionBoxes) SetCheck(dialog, b.control, (options & b.bit) != 0);
  const uint16_t labels = g_pageCopied ? g_page.labelFlags : 0;
  // When the page record already carries this label flag, the box is shown checked and cannot be
  // changed. The option bit in g_work keeps its own value.
  if (labels & kLabelFileNameAndDate) {
    SetCheck(dialog, kFileNameBox, true);
    EnableWindow(GetDlgItem(dialog, kFileNameBox), FALSE);
  }
}

void SetupCommand(HWND dialog, int control) {
  if (control >= kOverprintBox && control < kOverprintBox + 4) {
    // Flips the bit instead of asking the box for its state. The two agree because InitSetupDialog
    // sets each of these boxes from the same bits.
    g_work.overprint = g_work.overprint ^ (1u << (control - kOverprintBox));
    return;
  }
  for (const BitBox& b : kOptionBoxes) {
    if (b.control == control) g_work.options = g_work.options ^ b.bit;
  }
  switch (control) {
    case kColorRadio: g_work.options = g_work.options & ~sep::kGrayOutput; return;
    case kGrayRadio: g_work.options = g_work.options | sep::kGrayOutput; return;
    case kPlatesButton: ChoosePlates(dialog); return;
    case IDOK: EndDialog(dialog, 1); return;
    case IDCANCEL: EndDialog(dialog, 0); return;
    default: return;
  }
}

// Edits copies of the stored records and writes them back only after OK. The plate table is the
// exception, since ChoosePlates stores it by itself.
void RunSeparationSetup() {
  sep::CreateDefaultSeparationSettings();
  // The fallback still matters after the call above, which leaves a record alone when it could not
  // be read for want of memory.
  g_work = sep::StoredSettings().value_or(sep::DefaultSettings());
  g_pageCopied = false;
  if (sep::StoredPostScriptOutput().value_or(0) == 1) {
    if (std::optional<PageSetupRecord> page = sep::StoredPage()) {
      g_page = *page;
      g_pageCopied = true;
    }
  }
  std::memcpy(g_edits.angle, g_work.screenAngle, sizeof g_edits.angle);
  std::memcpy(g_edits.correction, g_work.correction, sizeof g_edits.correction);
  g_edits.frequency = g_work.frequency;
  g_edits.trap = g_work.trapWidth;
  const int answer = DialogBox(g_instance, MAKEINTRESOURCE(kSetupDialog), Value<HWND>(HV_MAIN_WINDOW),
                               reinterpret_cast<DLGPROC>(SEPDIALOGPROC));
  // Cancel answers 0 and a dialog that could not be opened -1; either way the stored records stay
  // as they were.
  if (answer != 1) return;
  // The bound edits changed g_edits alone, so their values must return to the record before it is
  // stored.
  std::memcpy(g_work.screenAngle, g_edits.angle, sizeof g_edits.angle);
  std::memcpy(g_work.correction, g_edits.correction, sizeof g_edits.correction);
  g_work.frequency = g_edits.frequency;
  g_work.trapWidth = g_edits.trap;
  sep::StoreSettings(g_work);
  if (g_pageCopied) sep::StorePage(g_page);
}

// ---- Screens from the printer's PPD ----------------------------------------------------------

void UpdateScreensFromPpd(const void* pageAddress) {
  if (!pageAddress) return;
  // The hook supplies an address without a size, so the size test is met by construction; what can
  // fail is the check that the path and the screen key are terminated.
  const std::optional<PageSetupRecord> page =
      sep::PageFrom(static_cast<const uint8_t*>(pageAddress), sizeof(PageSetupRecord));
  if (!page || page->noPpd != 0) return;
  sep::CreateDefaultSeparationSettings();
  sep::SeparationSettings s = sep::StoredSettings().value_or(sep::DefaultSettings());
  const HostHandle ppd = sep::LoadPpdFile(page->ppdPath);
  if (ppd) {
    // Starts from the current angles, so one that the reader does not touch keeps its value. The
    // fifth angle, for spot plates, takes no part.
    Fixed angles[4];
    std::memcpy(angles, s.screenAngle, sizeof angles);
    Fixed* const out[4] = {&angles[0], &angles[1], &angles[2], &angles[3]};
    sep::ReadScreenAngles(ppd, page->screenKey, out);
    // An angle the dialog could not show is not taken.
    for (int i = 0; i < 4; ++i) {
      if (angles[i] >= 0 && angles[i] <= sep::kMaxAngle) s.screenAngle[i] = angles[i];
    }
    int32_t frequency = 0;
    if (sep::KeyFrequency(page->screenKey, &frequency)) {
      // The low word is taken as a signed number: 60 stays 60, while 40000 turns into -25536 and
      // is refused by the test below.
      const auto low = static_cast<int16_t>(frequency & 0xFFFF);
      if (low >= 0 && low <= sep::kMaxFrequency) s.frequency = low;
    }
    HostFreeHandle(ppd);
  }
  sep::StoreSettings(s);
}

void PrintHook(ToolParams* pb) {
  const auto* record = reinterpret_cast<const uint8_t*>(pb->msgArg);
  if (!record) return;
  int32_t code;
  std::memcpy(&code, record, sizeof code);
  // The code is read alone first, and one with anything in its high word is dropped before the
  // full hook record is copied.
  if ((code >> 16) != 0) return;
  PrintHookRecord hook;
  std::memcpy(&hook, record, sizeof hook);
  const int16_t arg = hook.word4;
  switch (code) {
    case PRINT_HOOK_COLOR_COMMENTS: sep::EmitColorComments(arg); return;
    case PRINT_HOOK_PROCSETS: sep::EmitProcsets(arg); return;
    case PRINT_HOOK_SETUP: sep::EmitSepSetup(); return;
    case PRINT_HOOK_PLATE_SETUP:
      // The area travels in the pointer field (an address does not fit the record's long).
      sep::EmitPlateSetup(static_cast<const LongRect*>(hook.pointer), hook.word14, hook.word12);
      return;
    case PRINT_HOOK_TERMINATE: sep::EmitTerminate(arg); return;
    case PRINT_HOOK_SELECT_PLATE: sep::SelectPlate(arg); return;
    case kHookPpdScreens: UpdateScreensFromPpd(hook.pointer); return;
    default: return;
  }
}

void MenuCommand(ToolParams* pb) {
  // Must precede the commands: the plate chooser's walk over the drawing reads its colours through
  // the port stored here.
  FetchTables();
  MenuEntry row;
  if (!filetool::ReadMenuRow(pb, &row)) return;
  const uint16_t kind = row.kind;
  const uint16_t position = row.position;
  switch (FindItem(static_cast<int16_t>(kind), static_cast<int16_t>(position))) {
    case kSetup: RunSeparationSetup(); return;
    case kOverprint: ToggleFlag(kOverprint); return;
    case kSpread: ToggleFlag(kSpread); return;
    case kChoke: ToggleFlag(kChoke); return;
    case kSeparations: sep::RunPrintCommand(); return;
    default: return;
  }
}

int32_t Init(ToolParams* pb) {
  // Items are appended in Item order and each answered position is kept under the same index,
  // which FindItem relies on.
  for (int i = 0; i < kItemCount; ++i)
    g_positions[i] = HostAppendMenuItem(LoadText(kItemStrings[i]).c_str(), kItemKinds[i], kSignature, 0);
  // With a nonzero value here the menu items are in place but no export format is offered.
  if (HostGetValueShort(HV_158) != 0) return 0;
  return filetool::BuildFileFormatList(pb, g_instance, kFormats, 1);
}

}  // namespace

namespace sep {

// The one Job shared by the tool's parts, created on the first call.
Job& TheJob() {
  static Job job;
  return job;
}

HINSTANCE Instance() { return g_instance; }

std::string LoadText(UINT id) {
  // Zeroed, so a string number that the module lacks gives an empty text.
  char text[257] = {};
  LoadString(g_instance, id, text, sizeof text);
  return text;
}

// Copies the host's current table and port addresses into the Job. Menu commands and exports call
// it anew before they start, rather than rely on addresses kept from an earlier call.
void FetchTables() {
  Job& job = TheJob();
  job.drawProcs = Value<HostProc*>(HV_DRAW_PROCS);
  job.port = Value<const uint8_t*>(HV_PORT);
  job.outputProcs = Value<HostProc*>(HV_OUTPUT_PROCS);
}

// The frequency the screen option names: the number before the first '.' of the normalised key
// ("60lpi.300dpi" gives 60); the unit letters after it are not part of the number.
bool KeyFrequency(const char* screenKey, int32_t* frequency) {
  std::string key(screenKey);
  key.push_back('\0');
  NormalizeScreenKey(key.data());
  // NormalizeScreenKey works on the characters in place and cannot change the string's length;
  // assigning from c_str() cuts it at the first NUL.
  key = key.c_str();
  const size_t dot = key.find('.');
  // A key without a '.' names no frequency: the caller's variable is left untouched.
  if (dot == std::string::npos) return false;
  key.resize(dot);
  size_t digits = 0;
  while (digits < key.size() && key[digits] >= '0' && key[digits] <= '9') ++digits;
  key.resize(digits);
  uint8_t counted[256] = {};
  HostCToPString(key.c_str(), counted);
  int32_t n = 0;
  HostStringToValue13(counted, &n);
  *frequency = n;
  return true;
}

}  // namespace sep

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  // Kept for LoadString and DialogBox, which need the module that holds the tool's strings and
  // dialog.
  g_instance = instance;
  return 1;
}

DX_EXPORT BOOL SEPDIALOGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      InitSetupDialog(dialog, lParam);
      return TRUE;
    case WM_COMMAND:
      // Bound edits tell of each change (HCN_CHANGED): their variables already hold it.
      if (HIWORD(lParam) != BN_CLICKED) return TRUE;
      // Only clicks come this far, with the control's number in the low word of wParam.
      SetupCommand(dialog, LOWORD(wParam));
      return TRUE;
    case WM_DESTROY:
      return TRUE;
    default:
      return FALSE;
  }
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  // Must come before any other host call, as those go through this dispatch.
  dx::host::SetHostDispatch(pb->hostDispatch);
  // Restored at the end, so a message that arrives while another is being handled leaves the outer
  // call's block in place.
  ToolParams* const saved = g_pb;
  g_pb = pb;
  switch (msg) {
    case TM_INIT: *result = Init(pb); break;
    case TM_QUIT: filetool::FreeFileFormatList(pb); break;
    case TM_MENU_UPDATE: MenuUpdate(pb); break;
    case TM_MENU_COMMAND: MenuCommand(pb); break;
    case TM_EXPORT:
      // The export draws through the host's tables, so they are fetched first. A message without a
      // record is answered with IO_NOT_STARTED instead of the 0 set above.
      FetchTables();
      *result = pb->msgArg ? filetool::Reply(static_cast<int16_t>(sep::ExportSeparations(
                                 reinterpret_cast<FileIoRecord*>(pb->msgArg))))
                           : filetool::Reply(IO_NOT_STARTED);
      break;
    case TM_PRINT_HOOK: PrintHook(pb); break;
    default: break;
  }
  g_pb = saved;
}
