// The host's text model, shared by its files: a text's content as the host works on it, its
// layout, the stored form (TextObjectData) and the editing form (the TextEditRecord and the
// handles it names). Private to the library.
//
// Tools read and write both stored and editing forms by offset, so the bytes are the truth: every
// operation reads the record it is given into a Content, changes that, lays it out and writes the
// record back. Nothing is cached between calls except font metrics and the last layout, which
// is the same as a fresh one (text_layout.cpp keeps only what the change cannot reach).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/port.h"
#include "host/text.h"
#include "state.h"
#include "windows.h"

namespace hostapp::text {

using Style = std::array<uint8_t, kTextStyleSize>;

// The handle a tool's pointer names: tools pass the address of a handle inside the packed
// document record (+2514 and the like), which need not be aligned, so it is read and written
// byte for byte.
inline uint32_t HandleAt(const void* at) {
  uint32_t h = 0;
  std::memcpy(&h, at, sizeof h);
  return h;
}
inline void SetHandleAt(void* at, uint32_t h) { std::memcpy(at, &h, sizeof h); }

// One text: characters, style runs and styles, paragraph values, and the extension parts the
// host carries unchanged.
struct Content {
  std::string chars;
  std::vector<TextStyleRun> runs;  // normalised: first at 0, ascending, no empty or repeated run
  std::vector<Style> styles;       // use counts in word 0 are recomputed on write
  int16_t justification = TEXT_JUSTIFY_LEFT;
  uint16_t formatMark = 0;
  int16_t modeWord = 0;
  // Vertical text (the Type Specifications' Vertical choice, bit 0 of the stored word 24): the
  // lines run down the frame and follow one another from its right edge to its left.
  bool vertical = false;
  Fixed leading = 0;
  Fixed spacing = 0x10000;
  uint8_t host0[14] = {};
  uint8_t runHost[16] = {};
  // The extension record: present when the stored data had a "QuR2" record (the host always
  // writes one).
  std::array<uint8_t, sizeof(TextObjectExtension)> extension{};
  std::vector<uint8_t> parts[4];
  std::vector<uint8_t> tabs;           // variable part 5, the TabBlock
  std::vector<uint8_t> textExtension;  // the stored TextExtension, empty when none
};

// A new text's one style, from an attribute record.
Style StyleFromAttributes(const TextAttributeRecord& a);
TextAttributeRecord AttributesFromStyle(const Style& st);
// The default attributes of a new host.
TextAttributeRecord DefaultAttributes();

// The style index in force at character `pos` (the run that holds it; past the end the last).
int StyleAt(const Content& c, int32_t pos);
// Puts every run into normal form and drops styles no run uses.
void Normalize(Content* c);
// Gives characters [from, to) the style `st` (appended to the table when new).
void SetStyleRange(Content* c, int32_t from, int32_t to, const Style& st);
// Replaces [from, to) by `text`, the new characters in style `style`.
void ReplaceRange(Content* c, int32_t from, int32_t to, const std::string& text, int style);

// ---- fonts and metrics (text_font.cpp)

struct FontMetrics {
  Fixed ascent = 0;
  Fixed descent = 0;
  std::array<Fixed, 256> widths{};
};
// Metrics of a host font at a size in whole points, bold and italic by the style bits; linear in
// the size (any size above 0).
const FontMetrics& Metrics(int16_t font, int16_t size, uint8_t style);
// The GDI font of a run, the one place the host makes one: `points` tall, the em `hScale` times
// as wide and `vScale` times as tall, at `pixelsH` x `pixelsV` device pixels per document unit
// (the view's scale), bold and italic by the style bits, underline and strikeout too when
// `lines`, turned `degrees` counter-clockwise. The em keeps its fractions, so glyphs do not
// change size with the zoom. The caller deletes it.
HFONT MakeRunFont(int16_t font, double points, uint8_t style, double hScale, double vScale, double pixelsH,
                  double pixelsV, bool lines, double degrees = 0);
HFONT MakeRunFontForFace(const std::string& face, double points, uint8_t style, double hScale, double vScale,
                         double pixelsH, double pixelsV, bool lines, double degrees = 0);
// A scale word pair as a ratio (1 when either is not above 0).
double ScaleOf(int16_t num, int16_t den);
// The host's font table: number -> face name. Entry 0 is the system font.
int FontCount();
std::string FontName(int16_t font);
int16_t FontNumber(const std::string& name);  // -1 when none
// Releases the measuring device context and the cache.
void ReleaseMetrics();

// ---- layout (text_layout.cpp)

struct LaidRun {
  int32_t start = 0;  // in the text
  int32_t count = 0;
  int style = 0;
  std::string shown;  // the characters as drawn (case applied)
  Fixed x = 0;        // from the frame's left edge
  Fixed width = 0;
  Fixed baseline = 0;  // from the frame's top, the shift applied
  Fixed spaceExtra = 0;
  int line = 0;
  int16_t size = 12;  // the size it is measured and drawn at (small capitals at 4/5)
};
struct LaidLine {
  int32_t start = 0;
  int32_t end = 0;  // exclusive, line breaks included
  Fixed top = 0;
  Fixed height = 0;
  Fixed ascent = 0;
  Fixed width = 0;  // of the characters, trailing spaces and breaks left out
  Fixed left = 0;   // where the line's room starts, from the frame's left (a wrap's band or slant)
  Fixed room = 0;   // the width the line was broken to (the frame's, or its bands')
};
struct Layout {
  std::vector<LaidLine> lines;  // at least one
  std::vector<LaidRun> runs;
  std::vector<Fixed> tabWidths;  // one per tab character
  Fixed height = 0;
};
// The size a run is measured and drawn at: small capitals at 4/5 of it (0 stands for 12).
int16_t RunSize(int16_t size, bool smallCapital);
// What one character advances the pen in a style at a size (the horizontal scale and kerning
// applied; a line break 0). A tab is not measured here: it goes to the next stop of its line.
Fixed CharAdvance(int16_t font, int16_t size, uint8_t style, int16_t hNum, int16_t hDen, Fixed kerning,
                  unsigned char ch);
// The horizontal shift of a line of a slanted margin, asked once per line with the line's top
// (from the frame's top) and the frame's height, both 16.16.
using SlantHook = std::function<Fixed(Fixed lineTop, Fixed frameHeight)>;
// Lays the text out into a frame `width` wide (<= 0: no wrapping). A margin table in the text's
// TextExtension gives each line the room of the bands it crosses (docs/text-model.md); with a
// slanted margin and `slant` each line is shifted right by the hook's answer.
// The last layout is kept, and a text laid out again keeps the lines before its first change.
Layout LayOut(const Content& c, Fixed width, const SlantHook* slant = nullptr);
// Drops the kept layout (the host ends; the metrics it was measured with go).
void ForgetLayouts();

// ---- stored form (text_records.cpp)

// The most characters a text holds, and the most bytes its stored data takes: tools address the
// stored record with 16-bit offsets.
constexpr size_t kMaxTextChars = 32000;
constexpr size_t kMaxTextData = 0xFFFF;

// Where the link record of a TexU block of `size` bytes lies (after its margin bands), or -1 when
// the bands or the link record the block announces do not fit inside it.
int64_t WrapRecordAt(const uint8_t* block, size_t size);

// Reads stored object data. False with a reason when the bytes do not hold a text; nothing
// outside [data, data + size) is read.
bool ParseObjectData(const uint8_t* data, size_t size, Content* out, std::string* error);
std::vector<uint8_t> SerializeObjectData(const Content& c, const Layout& layout);

// ---- editing form (text_records.cpp)

// The record's own fields that are not part of the content.
struct EditState {
  int32_t selStart = 0;
  int32_t selEnd = 0;
  int16_t object = -1;
  Style nullStyle{};
  bool hasNullStyle = false;
  int16_t frame[4] = {};  // the record's frame as read (left, top, right, bottom)
  bool hasFrame = false;
};
// Reads the record behind `handle`. False when the handle is not a text-edit record.
bool ReadEditRecord(uint32_t handle, Content* c, EditState* e);
// Writes content, layout and state into the record, resizing it and the handles it names (made
// when missing). The handle may change when the record grows.
bool WriteEditRecord(uint32_t* handle, const Content& c, const Layout& layout, const EditState& e,
                     const LongRect& frame);
// Frees the record and every handle it names.
void FreeEditRecord(uint32_t handle);

// ---- the model (text_edit.cpp)

// The host's text state: current and selection attributes, the font table, the values that
// describe the selection. Made on first use, gone at shutdown.
struct TextState;
TextState& State(Host::State& s);
// Storage of the text selectors the model keeps (nullptr for others).
uint8_t* ValueStorage(Host::State& s, int selector);
void Shutdown(Host::State& s);
// The document is closing: the host's edit record it holds (its handle at +2514) goes with it; no
// text is open any more. A tool's own record stays the tool's to dispose of.
void CloseDocumentEdit(Host::State& s);

// The object is a text object with readable data.
bool ReadObject(Host::State& s, int16_t object, Content* c);
// Writes the content into the object, laid out in its frame; the object's height follows the text.
bool WriteObject(Host::State& s, int16_t object, const Content& c);
// Lays out an object's text (for drawing and GetTextLayout).
bool LayOutObject(Host::State& s, int16_t object, Content* c, Layout* layout);
// The frame a text is laid out in: its bounds, or for vertical text the frame turned a quarter
// about the top-right corner (as wide as the bounds are high, its top-left at that corner).
LongRect LayoutFrame(const Content& c, const LongRect& b);

// The object being edited, -1 none.
int16_t EditedObject(Host::State& s);
int16_t EditText(Host::State& s, int16_t object);
void CloseEdit(Host::State& s);
// HostTextEditActivate: the record becomes the open one again; the user's text put aside while a
// tool opened a text in a record of its own is open again.
void ActivateEdit(Host::State& s, uint32_t handle);
// HostNewTextEdit: an empty record (one style, the default attributes) of a tool's own.
uint32_t NewEditRecord(Host::State& s, const LongRect& frame);
// HostDisposeTextEdit: the record and its handles freed; it is open no longer.
void DisposeEditRecord(Host::State& s, uint32_t handle);
// HostTextEditOp71: the 50-byte style of the character before 1-based `position` of a record's
// text (the first character's for position 1 and below, the last one's past the end).
bool StyleBefore(uint32_t handle, int32_t position, uint8_t* out);
// One 50-byte style under a mask, as an attribute change gives it to a run (HostCall761).
Style ApplyUnderMask(const Style& from, const TextAttributeRecord& r, uint32_t mask);
// Applies `mask` of `attrs` (50 bytes read; paragraph fields per `code`) to the edit selection
// or, with no text being edited, to every selected text. False when a text could not be stored
// (the open text is then as it was; each selected text that failed keeps what it had).
bool ApplyAttributes(Host::State& s, const uint8_t* attrs, uint32_t mask, int32_t code,
                     HostHandle* edit);

// The open text's services: each reads the record, changes it, lays the text out, writes the
// record and stores the text into its object. False when no text is open.
bool OpenTextSelect(Host::State& s, int32_t start, int32_t end);
bool OpenTextReplace(Host::State& s, const std::string& text);  // the selection, caret after
// As HostInsertText: into a tool's scratch record in place, otherwise the open text's selection.
void InsertIntoEdit(Host::State& s, const std::string& text, HostHandle* edit);
bool OpenTextUpdate(Host::State& s);
bool OpenTextJustify(Host::State& s, int16_t justification);
void RefreshSelectionValues(Host::State& s);
// HostGetTextLayout: 0 when filled (pointers into the object's data, valid until it changes).
int16_t FillLayoutInfo(Host::State& s, int16_t object, TextLayoutInfo* info);
TextAttributeRecord& CurrentAttributes(Host::State& s);    // HV_TEXT_ATTRIBUTES
TextAttributeRecord& SelectionAttributes(Host::State& s);  // HV_187
TextAttributeRecord& DialogAttributes(Host::State& s);     // the Type... command's dialog record

// ---- linked frames (text_edit.cpp; the flow's services in services_textflow.cpp)

// The link record of a text's TexU block, when it has one; `at` is its offset in the block.
bool LinkOf(const Content& c, TextWrapRecord* link, size_t* at = nullptr);
bool ObjectLink(Host::State& s, int16_t object, TextWrapRecord* link);
// A tool's own record (HostNewTextEdit) that is not the open text.
bool IsScratchRecord(Host::State& s, uint32_t handle);
// Fills a record from the object's stored text (its selection at the end).
bool FillRecord(Host::State& s, uint32_t* handle, int16_t object);
// Reads a record, lets `change` work on it, lays it out in its object's frame and writes it back;
// with `store` also into the object it names.
bool ChangeRecord(Host::State& s, uint32_t* handle, const std::function<void(Content&, EditState&)>& change,
                  bool store);
// Replaces a record's selection by `text` (the style of the null style or the character before);
// applies attributes under `mask` to its selection.
bool ReplaceInRecord(Host::State& s, uint32_t* handle, const std::string& text);
bool ApplyToRecord(Host::State& s, uint32_t* handle, const uint8_t* attrs, uint32_t mask);
// The open text stored again as its record now holds it, without a flow.
bool StoreOpenQuietly(Host::State& s);
// After a linked frame's text was laid out in the record behind `edit`: TM_WRAP_LAYOUT to the
// text utilities (services_textflow.cpp), then the record stored again.
void SendFlow(Host::State& s, uint32_t* edit, int32_t lineLimit, uint8_t* redraw, int16_t flags);

// ---- drawing (text_draw.cpp)

// The host's object procedure for text (RenderProcTable slot RP_TEXT_OBJECT).
void DrawTextObject(int16_t mode, int16_t object);

// ---- turned text (text_turn.cpp)

// The whole degrees (counter-clockwise, 0 to 359) a text object is turned by about its frame's
// top-left corner: the header's rotation word while its flag is set, else 0.
int TextTurn(const ObjectHeader& h);
// Turns a text object by `degrees` about (cv, ch): its frame moves so that its top-left corner
// goes where the turn takes it, and the turn is added to its rotation word.
void TurnText(Host::State& s, int16_t object, long double cv, long double ch, int degrees);
// A point turned by whole degrees about another (counter-clockwise on the screen).
LongPt TurnedPoint(LongPt p, LongPt about, int degrees);
// What characters of a run advance the pen, document units, the layout's way, with the run's
// extra room per space when `spaceExtra` (each character's advance in `each` when given).
Fixed RunAdvance(const uint8_t* chars, int count, const StyleParms& sp, bool spaceExtra, std::vector<Fixed>* each);
// The host's own text-run procedure: draws the characters at the port's pen with the font in its
// device context, each where the layout measured it, and moves the pen past them. Without a
// StyleParms the font's own widths place them.
void DrawRunCharacters(PortRecord& port, const uint8_t* chars, int count, const StyleParms* sp);

}  // namespace hostapp::text
