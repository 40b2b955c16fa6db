// Binding service implementations to the registry.
//
// The service list in host/ is the only list: an implementation is bound to the stub object of
// the same name (`Bind<HostAllocHandle>(...)`), and its parameters are unpacked from the
// dispatcher's intptr_t array into exactly the types that list declares, the way the stubs
// packed them. A binding whose parameter types differ from the registry does not compile.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "host/services.h"
#include "state.h"

namespace hostapp {

using Thunk = intptr_t (*)(Host::State& s, const intptr_t* args, int count);

// Registers `thunk` for service `number` (services.cpp keeps the table).
void RegisterService(int number, Thunk thunk);
Host::State& CurrentState();

namespace bind {

template <typename T>
T FromArg(intptr_t v) {
  if constexpr (std::is_same_v<T, long double>) {
    return v ? *reinterpret_cast<const long double*>(v) : 0.0L;
  } else if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(v);
  } else {
    return static_cast<T>(v);
  }
}

template <typename R>
intptr_t ToResult(R r) {
  if constexpr (std::is_pointer_v<R>) {
    return reinterpret_cast<intptr_t>(r);
  } else {
    return static_cast<intptr_t>(r);
  }
}

template <typename Sig>
struct SigTraits;
template <typename R, typename... A>
struct SigTraits<R(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
  static constexpr int kCount = sizeof...(A);
};

template <typename Svc>
struct ServiceTraits;
template <int N, ::dx::host::detail::ServiceName Name, typename Sig>
struct ServiceTraits<::dx::host::detail::Service<N, Name, Sig>> : SigTraits<Sig> {
  static constexpr int kNumber = N;
};

template <typename Traits, typename F, size_t... I>
intptr_t Invoke(Host::State& s, const intptr_t* args, std::index_sequence<I...>) {
  using R = typename Traits::Result;
  using Args = typename Traits::Args;
  F f{};
  if constexpr (std::is_void_v<R>) {
    f(s, FromArg<std::tuple_element_t<I, Args>>(args[I])...);
    return 0;
  } else if constexpr (std::is_same_v<R, long double>) {
    // The result goes to the address passed after the declared arguments.
    long double r = f(s, FromArg<std::tuple_element_t<I, Args>>(args[I])...);
    auto* out = reinterpret_cast<long double*>(args[Traits::kCount]);
    if (out) *out = r;
    return 0;
  } else {
    return ToResult<R>(f(s, FromArg<std::tuple_element_t<I, Args>>(args[I])...));
  }
}

template <typename Traits, typename F>
intptr_t Thunked(Host::State& s, const intptr_t* args, int count) {
  int expected = Traits::kCount + (std::is_same_v<typename Traits::Result, long double> ? 1 : 0);
  if (count != expected) {
    s.Fail(Traits::kNumber, "called with " + std::to_string(count) + " arguments, " +
                                std::to_string(expected) + " expected");
    return 0;
  }
  return Invoke<Traits, F>(s, args, std::make_index_sequence<Traits::kCount>{});
}

}  // namespace bind

// Bind<HostFoo>([](Host::State& s, <the declared parameter types>) -> <declared result> {...});
template <const auto& Svc, typename F>
void Bind(F) {
  using Traits = bind::ServiceTraits<std::remove_cvref_t<decltype(Svc)>>;
  static_assert(std::is_empty_v<F>, "service implementations capture nothing");
  RegisterService(Traits::kNumber, &bind::Thunked<Traits, F>);
}

// The files that bind services; each registers its own family.
void BindArithmetic();
// services_separations.cpp: the list chooser, whole document colours (817), the output capture,
// the selected object; the script verbs `printer` and `spot`.
void BindSeparations();
// services_seppasses.cpp: the layer walk and the plate files of the separation passes.
void BindSepPasses();
bool IsSeparationScriptCommand(const std::string& command);
bool SeparationScriptCommand(Host& host, const std::vector<std::string>& w, std::string* error);
// The `printer` line's set-up records in the settings store ('PSST' and 'Page'; `printer none`
// removes them), beside the print path's own printer (services_print.cpp).
bool StorePrinterSetup(Host::State& s, const std::vector<std::string>& w, std::string* error);
void BindMemoryAndValues();
void BindObjects();
void BindToolsAndMenus();
void BindStore();
void BindDrawTools();
void BindSolids();
void BindInteraction();
void BindSmartMouse();  // services_smartmouse.cpp: tracked points
void BindText();
void BindTextFlow();
void BindFrameChains();  // services_textflow.cpp: linked text frames
     // services_text.cpp: the host text model
void BindDrawing();  // draw_tables.cpp: the drawing pipeline, tracking, bound controls
void BindWorkspace();  // services_workspace.cpp: moving, grid, pages, pick prompt, dialog helpers
void BindLayers();     // services_layers.cpp: the layer manager's host
void BindPalettes();   // palettes.cpp: floating palette windows
void BindFloatWindows();  // services_floatwin.cpp: float windows, their cells' pop-up menus
void BindRulers();  // services_rulers.cpp: the six rulers, the grid's divisions and spacing
void BindTabRulerServices();  // services_tabruler.cpp: the text ruler's host
void BindToolLoadServices();  // services_toolload.cpp: tools added while the host runs
void BindToolStartServices();  // services_toolstart.cpp: the tools' start, a dialog shown during it
void BindTextStyleServices();  // services_textstyle.cpp: document tool data, undo groups, style runs
void BindEditTools();  // services_edittools.cpp: hit tests, point lists, rotation, the selection move
void BindEffects();    // services_effects.cpp: point walker, rectangles, tool undo, combine's group ops
void BindBuilder();    // builder.cpp: the object builder
HostProc ArcOnQuartersProc(HostProc wholeArc);  // builder_arcs.cpp: builder slot 39 over slot 38
void BindOutline();    // services_outline.cpp: text to outlines, glyph helpers, the outline font engine
// services_outline.cpp: the outline font engine loaded when a host starts, released when it stops
// (with the builder's state and the run font).
void StartOutline(Host::State& s);
void StopOutline(Host::State& s);
void StopBuilder(Host::State& s);  // builder.cpp
void BindColor();      // services_color.cpp: colour conversions and colour records
void BindColorSets();  // services_colorsets.cpp: colour sets, the document's colours, the file dialog
void BindPaletteWindows();  // services_palettewin.cpp: child palettes, subclassed controls, colour labels
void BindCompound();   // compound.cpp: compound objects
void BindRecords();    // services_records.cpp: byte order of records, object colour records
void BindFills();      // services_fills.cpp: hidden objects, smooth outlines to curves
void BindColorManager();  // services_colormanager.cpp: the paint palette and its states, 844, 981, 982, 986
void BindUndo();       // services_undo.cpp: the undo step's owner
void BindMovie();      // services_movie.cpp: the movie tool's click area and mouse moves (811, 442)
void BindPopups();     // services_popups.cpp: the attribute palette and its pop-up palettes
void BindSwatches();   // services_swatches.cpp: the attribute palette's colour controls (330, 332), 602
// services_fills.cpp: DrawProcTable slots 27, 28 (scale) and 31, 32 (origin) of the host's table.
void FillScaleOriginSlots(HostProc* table);
void BindFiles();
void BindBitmaps();  // services_bitmaps.cpp: 53, HostPlaceImport, 885
void BindTextWrapServices();  // services_textwrap.cpp: 26, 30, 49, 913, 933, HostGetTextHooks
void BindRecords();    // services_records.cpp: record byte order, fill object colours
// bind_controls.cpp: v with `decimals` decimals, trailing zeros (and a lone point) dropped.
std::string Trimmed(double v, int decimals);
void BindItemSets();  // services_itemsets.cpp: patterns, brushes and nozzles of the bitmap item editors
void BindPens();      // services_pens.cpp: the document's pen sizes and their text (340)
// picture_button.cpp: a button-group binding's picture on its button; false (nothing drawn)
// when there is no such bitmap.
bool PaintPictureButton(Host::State& s, HostWinHandle dialog, HostWinHandle button, int bitmap);
void BindArrows();     // services_arrows.cpp: the arrowhead table, object arrowheads, the arrow pop-up, head drawing
// services_arrows.cpp: DrawProcTable slot 13 of the host's table, and slot 0's box modes
// 4, 5 and 20 (true when the mode is one of them).
void FillArrowSlots(HostProc* table);
bool FeedbackBoxArea(int16_t mode, const void* data);
void BindAlerts();  // services_alerts.cpp: name alerts, the 556-558 switches, HostDocToWindowX/Y
void BindDialogPopups();  // bind_popups.cpp: pattern, pen size, colour pop-ups; named settings combo
void BindLinePalettes();  // services_linepalette.cpp: line palettes
void BindLinkServices();  // services_linkline.cpp: connectors' chains, subtypes, drag feedback, HV_206
void BindBlend();  // services_blend.cpp: the blend tool's list copy, header flags, pattern numbers, inks
// services_blend.cpp: an object's colour record as set (flags and ink channels) while the header's
// RGB is still the one it gave, else an RGB record of the header; and the keeping of one (after
// the header's RGB was written from it).
ColorRecord KeptColorRecord(const HostObject& o, bool fore);
void KeepColorRecord(HostObject& o, const ColorRecord& c, bool fore);
void BindPointDrag();  // services_pointdrag.cpp: the point drag, tool data blocks, paint-mode test
void BindEnvelopeServices();  // services_envelope.cpp: fit to a rectangle, rectangle map
// services_shapinfo.cpp: changing objects from creation records, the type and pen mode pop-ups,
// the information line's counts and measures, the string alert; the pop-up's class at start.
void BindShapinfoServices();
void BindPathTextServices();  // services_pathtype.cpp: tool text-edit records, turned text, traced capture
void BindSpellingServices();  // services_spelling.cpp: typed keys, text children opened for editing
// Types into the open text; a tool that takes keys hears each character once it stands in the
// text (services_spelling.cpp). `\b` deletes backward. False when no text is open.
bool TypeCharacters(Host::State& s, const std::string& chars);
void BindTextBindServices();  // services_textbind.cpp: version record, batches, number text, the bound text's turns
uint8_t* PathTextValueStorage(Host::State& s, int selector);  // HV_313, HV_314
void BindMacros();  // services_macros.cpp: the macro set, placement drag, attribute codes
void BindMacroSetServices();  // services_macroset.cpp: serialized objects, the document's element list
uint8_t* MacroSetValueStorage(Host::State& s, int selector);  // HV_302
void StartShapinfoServices(Host::State& s);
// services_selection.cpp: the selection by attributes' comparisons, arrow type pop-up, current
// arrow and pattern brushes.
void BindSelectionServices();
// bind_controls.cpp: the document's measuring unit, its size in points and its name.
double UnitPoints(Host::State& s, std::string* name);
void BindEnvelopeEditServices();  // services_envelope_edit.cpp: selected points, the segment update
void BindImportServices();  // services_import.cpp: the bridge's arrowhead mirror (858)
void BindPrint();  // services_print.cpp: the print path, printers, the PostScript driver's services
void BindPlotting();  // services_plotting.cpp: what exporters draw as the screen does (members, dashes, shafts)
void BindMarks();     // services_marks.cpp: document lengths as whole pixels (HostCall571, HostCall572)
void BindConvert();   // services_convert.cpp: objects as curves (HostCanConvertObject, HostConvertObject)
// services_convert.cpp: the user's Convert of an object that carries fill objects: each fill
// becomes what its owner's TM_CONVERT makes of it, and the object and those results a group in
// the object's place (the fills go). -1 when no fill could be converted (nothing changed).
int16_t ConvertAttachedFills(Host::State& s, int16_t object);
void BindExtrudeServices();   // services_extrude.cpp: removing a curve segment
void BindExtrudeServices();   // services_extrude.cpp: removing a curve segment, 980, 324
// services_extrude.cpp: the script's `state N 0|1`, the host states tests and scripts set.
bool StateScriptCommand(Host& host, const std::vector<std::string>& w, std::string* error);
// services_extrude.cpp: HostDuplicateObject(1): a new group in front holding a copy of every
// selected object in selection order; -1 (nothing left) on failure.
int16_t DuplicateSelection(Host::State& s);
void BindDashes();     // services_dash.cpp: dash table, object dashes, units, dash pop-up, host palettes      // services_files.cpp, services_export.cpp: file services, exporters' geometry
// services_workspace.cpp: page layout defaults when the host starts; palettes closed before
// the tools unload.
void StartWorkspace(Host::State& s);
void StopWorkspace(Host::State& s);
// services_stroke.cpp: stroke bounds, curve fitting, solid feedback (slots 69, 70); the
// defaults of HV_4 and HV_233 when a host starts.
void BindStroke();
void FillStrokeSlots(HostProc* table);
void StartStroke(Host::State& s);
// services_iges.cpp: number text, the dash table by index, the error report, the DOS clock; the
// decimal character when a host starts.
void BindIgesServices();
void BindIgesTextServices();  // services_igestext.cpp: the text capture of the IGES writer
void StartIgesServices(Host::State& s);
// services_igesin.cpp: the text of a real as an extended real.
void BindIgesReaderServices();
// services_wmf.cpp: the metafile tool's file position and rectangle services.
void BindWmfServices();
// services_wmfexport.cpp: what the metafile export's drawing procedures ask of the host.
void BindWmfExportServices();
// services_tracer.cpp: the auto-trace's closing test (598) and smoothing (599).
void BindTracer();

}  // namespace hostapp
