// The slide tool (SLIDE, slide.dxt): every layer of the drawing is a slide, shown over an optional
// master layer. Two menu items: "Slides..." opens the "Slide Specifications" dialog (settings, and
// a show played from it; after OK a floating palette steps through the slides in the drawing
// window) and the second prints the slides through the host's print dialog, one page per slide
// with the master beneath it.
//
// The show is a system-modal dialog over the whole screen. The host's port draws into the show
// window's DC at one pixel a document unit with the drawing centred; with "Draw Slides Smoothly"
// the next slide is prepared in an offscreen port while the current one is shown, and the master
// is drawn once into a port of its own.
//
// The document record is read afresh at every command: the tool keeps no pointer across them,
// since the host may have opened another document in between.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "file_tool.h"
#include "host/dialogbind.h"
#include "host/document.h"
#include "host/palette.h"
#include "host/port.h"
#include "host/print.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/tool.h"
#include "host/values.h"
#include "shapehub/offscreen_port.h"
#include "slide_core.h"
#include "windows.h"

DX_EXPORT BOOL SLIDEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT BOOL SLIDESHOWPROC(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
DX_EXPORT intptr_t SlideFWProc(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam);
DX_EXPORT void PrintSlidesProc(uint16_t job, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t);
DX_EXPORT int PrintSlidesHook(uint16_t dialog, unsigned msg, uintptr_t wParam, intptr_t lParam);

namespace {

using slide::Settings;
using slide::Slides;

// Strings.
constexpr UINT kPaletteTitleString = 200;
constexpr UINT kMenuItemString = 201;
constexpr UINT kPrintItemString = 202;

// Menu kinds: the low byte 0x12 opens the settings dialog, any other prints.
constexpr int16_t kSettingsKind = 0x812;
constexpr int16_t kPrintKind = 0x802;

// Dialog "SLIDE".
constexpr int kOk = 101;
constexpr int kCancel = 102;
constexpr int kPlay = 103;
constexpr int kChangeEvery = 104;
constexpr int kSecondsEdit = 105;
constexpr int kSecondsLabel = 106;
constexpr int kMasterBox = 107;
constexpr int kLayerList = 108;
constexpr int kSmoothBox = 109;
constexpr int kPointerBox = 110;
constexpr int kCancelled = 0;
constexpr int kConfirmed = 1;
constexpr int kPlayed = 2;

// The palette's buttons and their bitmaps (150 + button, pressed 153 + button).
constexpr int kPreviousButton = 1;
constexpr int kPlayButton = 2;
constexpr int kNextButton = 3;
constexpr int kButtonBitmaps = 150;
constexpr int kPressedBitmaps = 153;
constexpr DWORD kCopyRop = 0x00CC0020;

constexpr UINT kShowTimer = 1;
constexpr int32_t kSlidePageHook = 6;
constexpr int kLayerVisibleByte = 7;
constexpr int kLayerHostFlagByte = 9;  // the host's greyed flag: off on paper

HINSTANCE g_instance = 0;
HWND g_palette = 0;
Settings g_settings{};

// A show under way.
struct Show {
  PortRecord* port = nullptr;
  HostProc* drawProcs = nullptr;
  HostProc* outputProcs = nullptr;
  Slides slides;
  int nextSlide = 0;
  RECT slideRect{};
  HostOffscreenPort* slidePort = nullptr;
  HostOffscreenPort* masterPort = nullptr;
  HDC dc = 0;
} g_show;

// A print under way.
struct Print {
  HostHandle buffer = 0;
  int pageSlot = 0;
  int layerToPrint = 0;
  bool master = false;
  int layers = 0;
} g_print;

// ---- The document ---------------------------------------------------------------------------

uint8_t* Document() {
  uint8_t* d = nullptr;
  HostGetSetValue(HV_DOCUMENT, &d, kValueGet);
  return d;
}

int LayerCount(const uint8_t* d) { return DocGet<int16_t>(d, doc::kLayerCount); }
int CurrentLayer(const uint8_t* d) { return DocGet<int16_t>(d, doc::kCurrentLayer); }
HostHandle TableHandle(const uint8_t* d) { return DocGet<uint32_t>(d, doc::kLayerTable); }

// Entry i of the layer table, or null when the table does not reach it.
uint8_t* Entry(HostHandle table, int i) {
  if (!table || i < 0) return nullptr;
  auto* base = static_cast<uint8_t*>(HostLockHandle(table));
  if (!base || int64_t{i + 1} * int64_t{sizeof(LayerRecord)} > HostGetHandleSize(table)) return nullptr;
  return base + static_cast<size_t>(i) * sizeof(LayerRecord);
}
uint8_t* Entry(const uint8_t* d, int i) { return Entry(TableHandle(d), i); }

uint8_t* CurrentCopy(uint8_t* d) { return d + doc::kCurrentLayerEntry; }

// The current layer's object numbers: list words 1 to n - 1, n the record's word count.
std::vector<int16_t> CurrentObjects(const uint8_t* d) {
  std::vector<int16_t> objects;
  const uint8_t* entry = Entry(d, CurrentLayer(d));
  if (!entry) return objects;
  const HostHandle list = DocGet<uint32_t>(entry, offsetof(LayerRecord, objectList));
  const int words = DocGet<int16_t>(d, doc::kLayerObjectCount);
  const auto* p = list ? static_cast<const uint8_t*>(HostLockHandle(list)) : nullptr;
  if (!p) return objects;
  const int64_t fit = HostGetHandleSize(list) / 2;
  for (int i = 1; i < words && i < fit; ++i) objects.push_back(DocGet<int16_t>(p, 2 * static_cast<size_t>(i)));
  return objects;
}

void LoadCopyFrom(uint8_t* d, const uint8_t* entry) {
  if (!entry) return;
  std::memcpy(CurrentCopy(d), entry, sizeof(LayerRecord));
  DocSet<int16_t>(d, doc::kLayerObjectCount, DocGet<int16_t>(entry, offsetof(LayerRecord, objectCount)));
}

HWND ValueWindow(int32_t selector) { return static_cast<HWND>(HostGetValueShort(selector)); }

Slides CurrentSlides(const uint8_t* d) { return slide::SlidesOf(LayerCount(d), g_settings.useMaster != 0); }

// ---- Settings -------------------------------------------------------------------------------

void LoadSettings() {
  Settings s;
  bool read = false;
  if (HostHandle h = HostStoreGet(slide::kSignature, slide::kSettingsType, slide::kSettingsId, nullptr)) {
    const int32_t size = HostGetHandleSize(h);
    const auto* bytes = size > 0 ? static_cast<const uint8_t*>(HostLockHandle(h)) : nullptr;
    read = bytes && slide::ReadSettings(bytes, static_cast<size_t>(size), &s);
    HostStoreRelease(h);
  }
  if (read) {
    g_settings = s;
    return;
  }
  RECT r{};
  GetWindowRect(ValueWindow(HV_DRAW_WINDOW), &r);
  const int16_t window[4] = {static_cast<int16_t>(r.left), static_cast<int16_t>(r.top), static_cast<int16_t>(r.right),
                             static_cast<int16_t>(r.bottom)};
  g_settings = slide::DefaultSettings(window);
}

void SaveSettings() {
  HostHandle h = HostStoreGet(slide::kSignature, slide::kSettingsType, slide::kSettingsId, nullptr);
  if (h) {
    // The stored record is taken out and its handle reused (brought to the record's size when
    // another size was stored).
    HostStoreRemove(h);
    if (HostGetHandleSize(h) != static_cast<int32_t>(slide::kSettingsSize)) {
      HostSetHandleSize(&h, static_cast<int32_t>(slide::kSettingsSize));
      if (h && HostGetHandleSize(h) != static_cast<int32_t>(slide::kSettingsSize)) {
        HostStoreRelease(h);
        h = 0;
      }
    }
  }
  if (!h) h = HostAllocHandle(static_cast<int32_t>(slide::kSettingsSize), 2);
  if (!h) return;  // no memory: the settings stay unsaved, and nothing is said
  auto* bytes = static_cast<uint8_t*>(HostLockHandle(h));
  if (bytes) {
    slide::WriteSettings(g_settings, bytes);
    HostStorePut(slide::kSignature, slide::kSettingsType, h, slide::kSettingsId, nullptr);
  }
  HostStoreRelease(h);
}

// ---- Layers ---------------------------------------------------------------------------------

// The chosen master goes to the bottom (layer 0); the layers below it move up one place.
void MoveMasterLayerDown(uint8_t* d, int k) {
  if (k <= 0 || k >= LayerCount(d)) return;
  HostStoreLayer(static_cast<int16_t>(CurrentLayer(d)));
  uint8_t* base = Entry(d, 0);
  uint8_t* master = Entry(d, k);
  if (!base || !master) return;
  uint8_t kept[sizeof(LayerRecord)];
  std::memcpy(kept, master, sizeof kept);
  HostMoveMemory(base, base + sizeof(LayerRecord), static_cast<int32_t>(k * sizeof(LayerRecord)));
  std::memcpy(base, kept, sizeof kept);
  // The record's current layer and word count still describe the entry that was current before
  // the move, which now sits elsewhere: selecting would store that count into whatever entry has
  // its old index. Layer 0 is made current by hand first, so the select stores its own count.
  DocSet<int16_t>(d, doc::kCurrentLayer, 0);
  LoadCopyFrom(d, base);
  HostSelectLayer(0);
}

// The master goes to the bottom and the stored position names the bottom layer from then on,
// so the dialog, the show and the print all take the same layer.
void PutMasterAtBottom(uint8_t* d) {
  const int n = LayerCount(d);
  if (!CurrentSlides(d).master) return;
  MoveMasterLayerDown(d, slide::MasterLayer(n, g_settings.masterIndex));
  g_settings.masterIndex = static_cast<int16_t>(n);
}

// Layer c becomes current and is shown with the master (when in use); the others are hidden.
void ShowSlideLayer(uint8_t* d, int c) {
  HostTextEditStep36();
  HostDeselectAll();
  HostStoreLayer(static_cast<int16_t>(CurrentLayer(d)));
  HostSelectLayer(static_cast<int16_t>(c));
  const int n = LayerCount(d);
  for (int i = 0; i < n; ++i) {
    if (uint8_t* e = Entry(d, i)) e[kLayerVisibleByte] = (i == c || (i == 0 && g_settings.useMaster)) ? 1 : 0;
  }
  HostInvalidateRect(ValueWindow(HV_DRAW_WINDOW), nullptr, 1);
  DocSet<int16_t>(d, doc::kLayersChanged, -1);
}

// The objects of layer i through the tables in force, bracketed by the output table's layer
// slots with the record's copy of the layer's entry, shown whatever the layer's own flag says.
void DrawSlideLayer(uint8_t* d, int i) {
  HostSelectLayer(static_cast<int16_t>(i));
  int16_t kept227 = 0;
  HostGetSetValue(HV_227, &kept227, kValueGet);
  int16_t drawing = 2;
  HostGetSetValue(HV_227, &drawing, kValueSet);
  uint8_t* copy = CurrentCopy(d);
  const uint8_t keptVisible = copy[kLayerVisibleByte];
  copy[kLayerVisibleByte] = 1;
  OutputProc<OP_LAYER_BEGIN>(g_show.outputProcs)(reinterpret_cast<LayerRecord*>(copy));
  for (int16_t object : CurrentObjects(d)) HostRenderObject(object);
  OutputProc<OP_LAYER_END>(g_show.outputProcs)(reinterpret_cast<LayerRecord*>(copy));
  copy[kLayerVisibleByte] = keptVisible;
  HostGetSetValue(HV_227, &kept227, kValueSet);
}

void DrawSlide(uint8_t* d, int s) {
  if (g_show.slides.master) {
    if (g_show.masterPort) {
      OffscreenCall<OSP_DRAW_BITMAP>(g_show.masterPort)(g_show.masterPort, 0);
    } else {
      DrawSlideLayer(d, 0);
    }
  }
  DrawSlideLayer(d, s);
}

// The union of every object's bounds over all layers. A drawing without objects has no extent:
// the first page stands for it, so the show has a place to centre.
LongRect DrawingExtent(uint8_t* d) {
  const int kept = CurrentLayer(d);
  HostStoreLayer(static_cast<int16_t>(kept));
  LongRect extent{};
  bool any = false;
  const int n = LayerCount(d);
  for (int layer = 0; layer < n; ++layer) {
    HostSelectLayer(static_cast<int16_t>(layer));
    for (int16_t object : CurrentObjects(d)) {
      LongRect b{};
      HostGetObjectBounds(&b, object);
      if (!any) {
        extent = b;
        any = true;
      } else {
        HostUnionLongRect(&extent, &b, &extent);
      }
    }
  }
  HostSelectLayer(static_cast<int16_t>(kept));
  if (!any) HostCall473(&extent, 0);
  return extent;
}

// ---- The show -------------------------------------------------------------------------------

void Begin(HostOffscreenPort* port) { OffscreenCall<OSP_BEGIN_DRAWING>(port)(port); }
void End(HostOffscreenPort* port) { OffscreenCall<OSP_END_DRAWING>(port)(port); }

// A port over the frame, or null when it cannot be made or created.
HostOffscreenPort* MakePort(const LongRect& frame) {
  auto* port = new (std::nothrow) HostOffscreenPort;
  if (!port) return nullptr;
  port->slots = HostOffscreenPortClass();
  if (OffscreenCall<OSP_CREATE>(port)(port, &frame, 0, 0, 0, 0, 0, 0, 0x8000) != 0) {
    OffscreenCall<OSP_DESTROY>(port)(port);
    return nullptr;
  }
  return port;
}

// `s` drawn into the slide port afresh, to be put on the screen at the next step.
void Prepare(uint8_t* d, int s) {
  HostOffscreenPort* port = g_show.slidePort;
  OffscreenCall<OSP_CLEAR>(port)(port);
  Begin(port);
  DrawSlide(d, s);
  End(port);
}

void PutPrepared() { OffscreenCall<OSP_DRAW_BITMAP>(g_show.slidePort)(g_show.slidePort, 0); }

void DrawDirect(uint8_t* d, int s) {
  FillRect(g_show.dc, &g_show.slideRect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawSlide(d, s);
}

int Wrap(int layer) { return slide::WrapSlide(layer, g_show.slides); }

void NextSlide(uint8_t* d) {
  const int after = Wrap(g_show.nextSlide + 1);
  if (g_show.slidePort) {
    PutPrepared();
    Prepare(d, after);
  } else {
    DrawDirect(d, g_show.nextSlide);
  }
  g_show.nextSlide = after;
}

void PreviousSlide(uint8_t* d) {
  const int shown = Wrap(g_show.nextSlide - 1);
  const int prev = Wrap(shown - 1);
  if (g_show.slidePort) {
    Prepare(d, prev);
    PutPrepared();
    Prepare(d, shown);
  } else {
    DrawDirect(d, prev);
  }
  g_show.nextSlide = shown;
}

void GoToSlide(uint8_t* d, int t) {
  const int after = Wrap(t + 1);
  if (g_show.slidePort) {
    Prepare(d, t);
    PutPrepared();
    Prepare(d, after);
  } else {
    DrawDirect(d, t);
  }
  g_show.nextSlide = after;
}

void Apply(HWND window, const slide::Step& step) {
  uint8_t* d = Document();
  if (!d) return;
  switch (step.kind) {
    case slide::StepKind::kEnd: EndDialog(window, 0); return;
    case slide::StepKind::kNext: NextSlide(d); return;
    case slide::StepKind::kPrevious: PreviousSlide(d); return;
    case slide::StepKind::kGoTo: GoToSlide(d, step.target); return;
    case slide::StepKind::kNothing: return;
  }
}

Fixed WholeUnits(int64_t v) {
  const int64_t f = v * 65536;
  return static_cast<Fixed>(f > INT32_MAX ? INT32_MAX : f < INT32_MIN ? INT32_MIN : f);
}

void InitSlideShow(HWND window) {
  uint8_t* d = Document();
  g_show.slides = CurrentSlides(d);
  g_show.nextSlide = g_show.slides.first;
  g_show.slidePort = g_show.masterPort = nullptr;

  const LongRect extent = DrawingExtent(d);
  const int top = slide::RoundOutward(extent.top), left = slide::RoundOutward(extent.left);
  const int bottom = slide::RoundOutward(extent.bottom), right = slide::RoundOutward(extent.right);

  RECT desk{};
  GetWindowRect(GetDesktopWindow(), &desk);
  const int W = desk.right - desk.left, H = desk.bottom - desk.top;
  MoveWindow(window, desk.left, desk.top, W, H, FALSE);
  const int w = right - left, h = bottom - top;
  const int a = top - (H - h) / 2;
  const int b = left - (W - w) / 2;
  g_show.slideRect = RECT{static_cast<int16_t>(left - b), static_cast<int16_t>(top - a), static_cast<int16_t>(right - b),
                          static_cast<int16_t>(bottom - a)};
  InflateRect(&g_show.slideRect, 1, 1);

  PortRecord* port = g_show.port;
  port->originV = WholeUnits(a);
  port->originH = WholeUnits(b);
  for (int i = 0; i < 6; ++i) port->scale[i] = kFixedOne;

  if (g_settings.drawSmoothly) {
    const LongRect frame{WholeUnits(top), WholeUnits(left), WholeUnits(bottom), WholeUnits(right)};
    g_show.slidePort = MakePort(frame);
    if (g_show.slides.master) {
      g_show.masterPort = MakePort(frame);
      if (g_show.masterPort) {
        Begin(g_show.masterPort);
        DrawSlideLayer(d, 0);
        End(g_show.masterPort);
      }
    }
    if (g_show.slidePort) {
      Begin(g_show.slidePort);
      DrawSlide(d, g_show.slides.first);
      End(g_show.slidePort);
    }
  }
  if (g_settings.autoAdvance) SetTimer(window, kShowTimer, slide::TimerInterval(g_settings.seconds), nullptr);
  g_show.dc = GetDC(window);
  DrawProc<DP_DRAW_INTO_DC>(g_show.drawProcs)(static_cast<uint16_t>(g_show.dc));
  OutputProc<OP_BEGIN_PASS>(g_show.outputProcs)();
  // No window keeps the focus, so every key reaches the show window, the arrows too.
  SetFocus(0);
}

void EndSlideShow(HWND window) {
  if (g_settings.autoAdvance) KillTimer(window, kShowTimer);
  for (HostOffscreenPort** port : {&g_show.slidePort, &g_show.masterPort}) {
    if (*port) OffscreenCall<OSP_DESTROY>(*port)(*port);
    *port = nullptr;
  }
  if (g_show.dc) ReleaseDC(window, g_show.dc);
  g_show.dc = 0;
  OutputProc<OP_END_PASS>(g_show.outputProcs)();
}

void SlideShow() {
  uint8_t* d = Document();
  if (!d || LayerCount(d) < 1) return;
  const int kept = CurrentLayer(d);
  HostSetValueShort(HV_220, 1);
  int hidden = 0;
  if (!g_settings.showPointer) {
    int count = 0;
    do {
      ++hidden;
      count = ShowCursor(FALSE);
    } while (count >= 0);
  }
  HostGetSetValue(HV_PORT, &g_show.port, kValueGet);
  HostGetSetValue(HV_DRAW_PROCS, &g_show.drawProcs, kValueGet);
  HostGetSetValue(HV_OUTPUT_PROCS, &g_show.outputProcs, kValueGet);
  DrawProc<DP_BEGIN_SHOW>(g_show.drawProcs)();
  DialogBox(g_instance, "SLIDESHOW", 0, reinterpret_cast<DLGPROC>(&SLIDESHOWPROC));
  DrawProc<DP_END_SHOW>(g_show.drawProcs)();
  for (int i = 0; i < hidden; ++i) ShowCursor(TRUE);
  HostSetValueShort(HV_220, 0);
  HostSelectLayer(static_cast<int16_t>(kept));
}

// ---- The "Slide Specifications" dialog ------------------------------------------------------

void EnableSlideControls(HWND dialog) {
  EnableWindow(GetDlgItem(dialog, kSecondsEdit), g_settings.autoAdvance != 0);
  EnableWindow(GetDlgItem(dialog, kSecondsLabel), g_settings.autoAdvance != 0);
  EnableWindow(GetDlgItem(dialog, kLayerList), g_settings.useMaster != 0);
}

void InitSlideDialog(HWND dialog) {
  HostBindDialogControl(dialog, kChangeEvery, kBindCheckBox, 0, 0, 0, &g_settings.autoAdvance);
  HostBindDialogControl(dialog, kMasterBox, kBindCheckBox, 0, 0, 0, &g_settings.useMaster);
  HostBindDialogControl(dialog, kSmoothBox, kBindCheckBox, 0, 0, 0, &g_settings.drawSmoothly);
  HostBindDialogControl(dialog, kPointerBox, kBindCheckBox, 0, 0, 0, &g_settings.showPointer);
  HostBindDialogControl(dialog, kSecondsEdit, kBindFixed, 0, 0, slide::kMaxSeconds, &g_settings.seconds);
  uint8_t* d = Document();
  const int n = d ? LayerCount(d) : 0;
  // The list starts at the bottom layer, the last of the list.
  g_settings.masterIndex = static_cast<int16_t>(n);
  HWND list = GetDlgItem(dialog, kLayerList);
  for (int i = n - 1; i >= 0; --i) {
    const uint8_t* e = Entry(d, i);
    char name[21] = {};
    if (e) {
      const size_t length = std::min<size_t>(e[offsetof(LayerRecord, name)], 19);
      std::memcpy(name, e + offsetof(LayerRecord, name) + 1, length);
    }
    SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  HostBindPopupControl(dialog, kLayerList, kBindPopupList, 0, 0, 0, static_cast<int16_t>(n), &g_settings.masterIndex);
}

void SettingsCommand() {
  uint8_t* d = Document();
  if (!d) return;
  LoadSettings();
  const int r = DialogBox(g_instance, "SLIDE", ValueWindow(HV_DIALOG_OWNER), reinterpret_cast<DLGPROC>(&SLIDEDLGPROC));
  if (r != kConfirmed && r != kPlayed) return;
  d = Document();
  if (!d) return;
  // After Play the dialog made the move already.
  if (r == kConfirmed) PutMasterAtBottom(d);
  SaveSettings();
  ShowSlideLayer(d, CurrentSlides(d).first);
  if (r == kConfirmed && !g_palette) g_palette = HostCreateFloatWindow(&SlideFWProc, 0, 0);
}

// ---- The palette ----------------------------------------------------------------------------

void DrawButton(HWND palette, int bitmap, int x, int y) {
  HDC dc = GetDC(palette);
  HostDrawBitmapResource(dc, static_cast<int16_t>(x), static_cast<int16_t>(y), g_instance, static_cast<int16_t>(bitmap),
                         kCopyRop);
  ReleaseDC(palette, dc);
}

void PaletteButtonChosen(int button) {
  uint8_t* d = Document();
  if (!d || LayerCount(d) < 1) return;
  const Slides slides = CurrentSlides(d);
  const int current = CurrentLayer(d);
  switch (button) {
    case kPreviousButton: {
      const bool wraps = current == 0 || (current == 1 && g_settings.useMaster);
      ShowSlideLayer(d, wraps ? slides.last : current - 1);
      return;
    }
    case kPlayButton:
      LoadSettings();
      SlideShow();
      return;
    case kNextButton:
      ShowSlideLayer(d, current >= slides.last ? slides.first : current + 1);
      return;
    default: return;
  }
}

// ---- Printing -------------------------------------------------------------------------------

void SetForPaper(uint8_t* entry) {
  entry[kLayerVisibleByte] = 1;
  entry[kLayerHostFlagByte] = 0;
}

void PrintSlidePage(LongRect*, int16_t, int16_t, int32_t*) {
  uint8_t* d = Document();
  if (!d || !g_print.buffer) return;
  const int16_t count = DocGet<int16_t>(d, doc::kLayerCount);
  const HostHandle table = TableHandle(d);
  const uint8_t* page = Entry(table, g_print.layerToPrint);
  uint8_t* slot = Entry(g_print.buffer, g_print.pageSlot);
  if (!page || !slot || g_print.layerToPrint >= g_print.layers) return;
  std::memcpy(slot, page, sizeof(LayerRecord));
  SetForPaper(slot);
  DocSet<int16_t>(d, doc::kLayerCount, g_print.master ? 2 : 1);
  DocSet<uint32_t>(d, doc::kLayerTable, g_print.buffer);
  DocSet<int16_t>(d, doc::kCurrentLayer, 0);
  LoadCopyFrom(d, Entry(g_print.buffer, 0));
  HostDrawDocument(nullptr, 1);
  DocSet<int16_t>(d, doc::kLayerCount, count);
  DocSet<uint32_t>(d, doc::kLayerTable, table);
  // Layer 0 is current until the print ends: its entry and word count are the real ones again.
  LoadCopyFrom(d, Entry(table, 0));
}

void PrintSlides() {
  LoadSettings();
  HostPrintWithProc(static_cast<HostWinHandle>(GetFocus()), &PrintSlidesProc, &PrintSlidesHook);
}

void SelectPrintLayer(const ToolParams* pb) {
  const auto* record = reinterpret_cast<const uint8_t*>(pb->msgArg);
  if (!record) return;
  const int32_t code = DocGet<int32_t>(record, offsetof(PrintHookRecord, subCode));
  if (code != kSlidePageHook) return;
  const int page = DocGet<int16_t>(record, offsetof(PrintHookRecord, word4));
  const int masterLayer = slide::MasterLayer(g_print.layers, g_settings.masterIndex);
  g_print.layerToPrint = slide::PrintLayer(page, g_print.master, masterLayer);
}

// ---- Menus ----------------------------------------------------------------------------------

std::string LoadText(UINT id, int most) {
  char text[64] = {};
  LoadString(g_instance, id, text, most + 1);
  return text;
}

void Init(ToolParams* pb) {
  dx::host::SetHostDispatch(pb->hostDispatch);
  pb->toolData = 0;
  HostAppendMenuItem(LoadText(kMenuItemString, 40).c_str(), kSettingsKind, slide::kSignature, 0);
  HostAppendMenuItem(LoadText(kPrintItemString, 40).c_str(), kPrintKind, slide::kSignature, 0);
  g_palette = 0;
}

}  // namespace

DX_EXPORT int LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
  g_instance = instance;
  return 1;
}

DX_EXPORT BOOL SLIDEDLGPROC(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      HostInitDialog(dialog, lParam);
      InitSlideDialog(dialog);
      EnableSlideControls(dialog);
      return 0;
    case WM_COMMAND:
      switch (static_cast<int>(wParam)) {
        case IDCANCEL:
        case kCancel: EndDialog(dialog, kCancelled); break;
        case kOk: EndDialog(dialog, kConfirmed); break;
        case kPlay:
          if (uint8_t* d = Document()) PutMasterAtBottom(d);
          SlideShow();
          EndDialog(dialog, kPlayed);
          break;
        case kChangeEvery:
        case kMasterBox: EnableSlideControls(dialog); break;
        default: break;
      }
      return 0;
    default: return 0;
  }
}

DX_EXPORT BOOL SLIDESHOWPROC(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  const bool manual = g_settings.autoAdvance == 0;
  switch (msg) {
    case WM_INITDIALOG: InitSlideShow(window); return 0;
    case WM_PAINT:
    case WM_TIMER:
      if (uint8_t* d = Document()) NextSlide(d);
      return 0;
    case WM_CTLCOLOR:
      SetBkColor(static_cast<HDC>(wParam), RGB(0, 0, 0));
      return static_cast<BOOL>(GetStockObject(BLACK_BRUSH));
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      Apply(window, slide::KeyStep(static_cast<int>(wParam), manual, g_show.slides, g_show.nextSlide));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      Apply(window, slide::ButtonStep(msg, manual, g_show.slides, g_show.nextSlide));
      return 0;
    case WM_COMMAND:
      if (wParam == IDCANCEL) EndDialog(window, 0);
      return 0;
    case WM_DESTROY: EndSlideShow(window); return 0;
    default: (void)lParam; return 0;
  }
}

DX_EXPORT intptr_t SlideFWProc(HostWinHandle window, uint16_t msg, uintptr_t wParam, intptr_t lParam) {
  const int button = static_cast<int>(static_cast<int16_t>(wParam));
  switch (msg) {
    case PM_SETUP: {
      if (!lParam) return 0;
      auto* setup = reinterpret_cast<FloatWindowSetup*>(lParam);
      const int16_t* r = g_settings.paletteRect;
      setup->flags = 17;
      setup->host2[0] = r[0];
      setup->host2[1] = r[1];
      setup->width = static_cast<int16_t>(r[2] - r[0]);
      setup->height = static_cast<int16_t>(r[3] - r[1]);
      setup->minWidth = 90;
      setup->minHeight = 35;
      setup->maxWidth = 1000;
      setup->maxHeight = 1000;
      if (setup->title) std::strncpy(setup->title, LoadText(kPaletteTitleString, 50).c_str(), kPaletteTitleSize - 1);
      return 0;
    }
    case PM_LAYOUT: {
      if (lParam) {
        auto* record = reinterpret_cast<PaletteRecord*>(lParam);
        const int16_t words[6] = {54, 3, 3, 1, 31, 36};
        std::memcpy(record->words, words, sizeof words);
      }
      return HostDefPaletteProc(window, msg, wParam, lParam);
    }
    case PM_DRAW_CELL: {
      if (button < 1 || button > 3 || !lParam) return 0;
      int16_t at[2];
      std::memcpy(at, reinterpret_cast<const void*>(lParam), sizeof at);
      DrawButton(window, kButtonBitmaps + button, at[0], at[1]);
      return 0;
    }
    case PM_MARK_CELL:
    case PM_UNMARK_CELL: {
      if (button < 1 || button > 3) return 0;
      PaletteCellDraw place{};
      SendMessage(window, PM_CELL_PLACE, static_cast<WPARAM>(button), reinterpret_cast<LPARAM>(&place));
      DrawButton(window, (msg == PM_MARK_CELL ? kPressedBitmaps : kButtonBitmaps) + button, place.rect[0], place.rect[1]);
      return 0;
    }
    case PM_ACTIVATE:
    case PM_DEACTIVATE: return 0;
    case PM_CLICK: {
      const intptr_t answer = HostDefPaletteProc(window, msg, wParam, lParam);
      PaletteButtonChosen(button);
      return answer;
    }
    case WM_DESTROY: {
      const intptr_t answer = HostDefPaletteProc(window, msg, wParam, lParam);
      g_palette = 0;
      return answer;
    }
    default: return HostDefPaletteProc(window, msg, wParam, lParam);
  }
}

DX_EXPORT int PrintSlidesHook(uint16_t dialog, unsigned msg, uintptr_t, intptr_t) {
  if (msg != WM_INITDIALOG) return 0;
  HWND d = static_cast<HWND>(dialog);
  CheckDlgButton(d, kPrintAll, 0);
  CheckDlgButton(d, kPrintSelection, 0);
  for (int id : {kPrintAll, kPrintSelection, kPrintPages, kPrintFrom, kPrintTo}) EnableWindow(GetDlgItem(d, id), FALSE);
  return 0;
}

DX_EXPORT void PrintSlidesProc(uint16_t job, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) {
  uint8_t* d = Document();
  if (!d) return;
  int32_t signature = static_cast<int32_t>(slide::kSignature);
  HostGetSetValue(HV_316, &signature, kValueSet);
  const int16_t n = DocGet<int16_t>(d, doc::kLayerCount);
  const int16_t current = DocGet<int16_t>(d, doc::kCurrentLayer);
  const HostHandle table = TableHandle(d);
  HostStoreLayer(current);

  const Slides slides = slide::SlidesOf(n, g_settings.useMaster != 0);
  HostHandle backup = n > 0 ? HostAllocHugeHandle(int32_t{n} * static_cast<int32_t>(sizeof(LayerRecord)), 2) : 0;
  uint8_t* base = Entry(table, 0);
  if (backup && base && Entry(table, n - 1)) {
    HostMoveMemory(base, HostLockHandle(backup), int32_t{n} * static_cast<int32_t>(sizeof(LayerRecord)));
    for (int i = 0; i < n; ++i) SetForPaper(Entry(table, i));
  } else if (backup) {
    HostFreeHandle(backup);
    backup = 0;
  }

  g_print = Print{};
  g_print.master = slides.master;
  g_print.layers = n;
  g_print.buffer = n > 0 ? HostAllocHugeHandle(static_cast<int32_t>((slides.master ? 2 : 1) * sizeof(LayerRecord)), 2) : 0;
  // Without the buffer nothing is printed; everything below puts the drawing back all the same.
  if (g_print.buffer) {
    if (slides.master) {
      uint8_t* slot = Entry(g_print.buffer, 0);
      const uint8_t* master = Entry(table, slide::MasterLayer(n, g_settings.masterIndex));
      if (slot && master) {
        std::memcpy(slot, master, sizeof(LayerRecord));
        SetForPaper(slot);
      }
      g_print.pageSlot = 1;
    }
    const int16_t pages = static_cast<int16_t>(slides.master ? n - 1 : n);
    HostPrintPages(job, 0, pages, &PrintSlidePage, 0);
  }

  if (backup) {
    HostMoveMemory(HostLockHandle(backup), Entry(table, 0), int32_t{n} * static_cast<int32_t>(sizeof(LayerRecord)));
    HostFreeHandle(backup);
  }
  int32_t none = 0;
  HostGetSetValue(HV_316, &none, kValueSet);
  DocSet<int16_t>(d, doc::kLayerCount, n);
  DocSet<uint32_t>(d, doc::kLayerTable, table);
  DocSet<int16_t>(d, doc::kCurrentLayer, current);
  if (g_print.buffer) HostFreeHandle(g_print.buffer);
  g_print = Print{};
  LoadCopyFrom(d, Entry(table, current));
  HostInvalidateRect(ValueWindow(HV_DRAW_WINDOW), nullptr, 1);
}

DX_EXPORT void _toolmain(int32_t msg, ToolParams* pb, int32_t* result) {
  *result = 0;
  switch (msg) {
    case TM_INIT: Init(pb); break;
    case TM_QUIT:
      if (g_palette) DestroyWindow(g_palette);
      g_palette = 0;
      break;
    case TM_MENU_UPDATE: {
      MenuEntry row;
      if (filetool::ReadMenuRow(pb, &row)) EnableMenuItem(static_cast<HMENU>(row.menu & 0xFFFF), row.position - 1u, MF_BYPOSITION | MF_ENABLED);
      break;
    }
    case TM_MENU_COMMAND: {
      MenuEntry row;
      if (!filetool::ReadMenuRow(pb, &row)) break;
      if ((row.kind & 0xFF) == 0x12) {
        SettingsCommand();
      } else {
        PrintSlides();
      }
      break;
    }
    case TM_PRINT_HOOK: SelectPrintLayer(pb); break;
    default: break;
  }
}
