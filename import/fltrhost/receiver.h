// Receiving the token stream: the state behind fltrhost's nine sink procedures.
//
// During `_FLTIMPORTTOKENS` the filter calls the sink procedures synchronously; the sink's
// client data is the address of the running import's `TokenReceiver`. Each procedure checks that
// the address names a receiver of a running import, keeps the protocol (one pending variable
// token at a time, never more bytes than were asked for) and hands every complete token to
// `DispatchToken`, which counts it and routes it by number (dispatch.cpp).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/color.h"
#include "host/dash.h"
#include "host/procs.h"
#include "host/services.h"
#include "qxm/qxm.h"
#include "qxm/tokens.h"

namespace fltrhost {

// The variable-data block: one host block, made at the first variable token of an import.
constexpr uint32_t kVarBlockSize = 0xFFFE;
// What QXMGETBUFFSIZE answers: the size to aim for and the largest block taken.
constexpr uint16_t kBufferAim = 0x8000;
constexpr uint16_t kBufferLargest = 0xFFFF;

struct TokenStats {
  uint32_t tokens = 0;      // complete tokens received, 257 included
  uint32_t handled = 0;     // of those, tokens in the range the bridge acts on (256 to 357)
  uint32_t endGroups = 0;   // 257s
  uint32_t variable = 0;    // tokens that came in the variable form
  uint32_t payloadBytes = 0;
  uint32_t refused = 0;     // sink calls answered with an error (protocol broken by the filter)
};

// The host calls the dispatcher makes besides the builder's table, so a test can watch them.
struct BuildOps {
  void (*beginGroup)();
  int16_t (*endGroup)(int16_t keep);
  int16_t (*builtObject)();
  void (*setGrouping)(int16_t on);
  void (*addToBuildGroup)(int16_t object);
  HostHandle (*objectToCurve)(int16_t object);
  void (*disposeObject)(int16_t object);
  // Groups the sub-paths of one path into a compound object; 0 when no group could be made.
  // `whole` (may be null) says whether every sub-path went into it and the compound was made: a
  // sub-path the group could not take stays in the drawing beside it, and the shape counts as
  // one that was not built as the file has it.
  int16_t (*compound)(const int16_t* members, int16_t count, bool* whole);
  // Why the last shape was not built (HostMemError); null: the reason is not known.
  int16_t (*memError)();
  // Whether an object still exists (a member disposed with its group does not).
  bool (*exists)(int16_t object);
  static const BuildOps& Default();
};

// A point of a shape's end segment, in the stream's coordinates (x, y).
struct EndPoint {
  int32_t x = 0, y = 0;
};

// Where a shape's line ends go: a path's first point and the next that differs, its last point
// and the previous that differs; or an arc's payload.
struct EndGeometry {
  bool valid = false;
  bool arc = false;
  QxmArc arcPayload{};
  EndPoint firstA, firstB, lastA, lastB;
};

// One recorded token of the definition store.
struct DefinitionEntry {
  uint32_t id;
  uint16_t token;
  uint32_t offset;  // of the payload in the store's data
  uint32_t bytes;
  uint32_t count;   // what the handler is given as size at the replay
  bool block = false;  // replayed in the block form (count is then the payload's size)
};

struct StackedTransform {
  QxmTransform transform;
  uint32_t depth;  // the group depth it was posted at
};

// Why an import was stopped before the filter finished its stream.
enum class StopReason {
  None,
  DocumentFull,     // the document holds as many objects as it can number
  DefinitionsFull,  // the definitions would have passed the store's bound
};

// Bounds that keep a hostile stream from exhausting memory or time: a definition store of at
// most this many payload bytes and entries, and at most so many tokens, and payload bytes,
// replayed in one import. A recording that would pass a bound is dropped whole and the import
// stops with a message.
constexpr size_t kMaxDefinitionBytes = 8u << 20;
constexpr size_t kMaxDefinitionEntries = 1u << 18;
constexpr uint32_t kReplayBudget = 1u << 20;
constexpr uint64_t kReplayByteBudget = 64ull << 20;

// The text of an import (text.cpp): the settings the text tokens leave for the next characters,
// and the one text object open at a time. All of it belongs to the import, so nothing of one
// import's text (a carriage return waiting for its line feed) reaches the next.
struct TextState {
  int16_t fontSize = 0;      // whole points, scaled by the transform in force
  int16_t unscaledSize = 0;  // whole points as the 294 gave them
  uint8_t style = 0;
  int16_t alignment = 0;     // the host's justification (0 left, -1 right, 1 centre, 4 full)
  int32_t spacing = 0;       // character spacing, the kerning of the runs
  int16_t lineSpacing = 1;
  int16_t font = 0;
  // The text object: open from its first characters to the next end group.
  bool open = false;
  bool failed = false;       // its creation failed: the group's characters are dropped
  int16_t object = 0;
  LongPt origin{};
  Fixed angle = 0;           // radians of the base line
  bool haveBounds = false;   // the last 335 of a text group, placed
  QxmRect bounds{};
  bool lastWasCR = false;    // the last one-character 347 held a carriage return
};

// The image being collected (image.cpp): its block from its 355 to its last row.
struct ImageState {
  bool open = false;
  HostHandle block = 0;     // the PaintObjectData block, locked at `data`
  uint8_t* data = nullptr;
  QxmImageHeader header{};
  int32_t width = 0, height = 0;
  uint32_t stride = 0, paletteCount = 0, imageSize = 0;
  uint32_t received = 0;    // row bytes copied
  uint32_t rows = 0;        // rows received
  bool framed = false;      // a frame of the image group gave the destination
  LongRect frame{};
};

// Objects queued to be disposed when the level below `key` closes (the envelope shapes).
struct PendingDisposal {
  uint32_t key;
  std::vector<int16_t> objects;
};

struct TokenReceiver {
  uint16_t lastToken = 0;
  // The filter is the DRW filter (its information block's format name): its texts are placed
  // by their top, not their base line.
  bool drwSource = false;
  TextState text;
  ImageState image;
  // Envelopes (envelope.cpp): per open enveloped group, the number of levels open with its own;
  // the objects queued for disposal. Both the import's own.
  std::vector<uint32_t> envelopeLevels;
  std::vector<PendingDisposal> disposals;
  // The builder's table (DrawProcTable layout); null: shapes are not built.
  HostProc* builder = nullptr;
  const BuildOps* build = &BuildOps::Default();
  // Groups.
  uint32_t groupDepth = 0;
  uint32_t groupKind = 0;
  uint16_t buildFlag = 1;
  uint32_t recordingId = 0;
  uint32_t skipId = 0;
  uint32_t skipDepth = 0;
  std::vector<uint32_t> levelDepths;  // per open host group level, the group depth it opened at
  // Definitions.
  std::vector<DefinitionEntry> definitions;
  std::vector<uint8_t> definitionData;
  std::vector<uint32_t> replaying;  // ids being replayed now, innermost last
  uint32_t replayBudget = 0;        // tokens replayed so far in this import
  uint64_t replayBytes = 0;         // payload bytes replayed so far
  std::vector<std::vector<uint8_t>> replayCopies;  // one payload buffer per replay nesting level
  std::vector<uint32_t> droppedIds; // recordings dropped for passing a bound
  // Objects the import made and still holds (numbers the builder answered), and the shapes the
  // builder refused.
  std::vector<int16_t> made;
  uint32_t leftOut = 0;
  // A shape was left out because memory ran short: the import is then not kept in part (what it
  // made goes again and the user hears there was not enough memory).
  bool memoryShort = false;
  StopReason stop = StopReason::None;
  // Transforms and placement.
  std::vector<StackedTransform> transforms;
  QxmTransform currentTransform{};
  bool dropOnNextEnd = false;
  int32_t originX = 0, originY = 0;
  // The graphics state (attributes.cpp): the pen colour last given to the builder (the text and
  // arrowhead colour), the gradient kind waiting for the next shape, the dash in force.
  uint16_t penColor[3] = {0, 0, 0};
  uint16_t fillColor[3] = {0xFFFF, 0xFFFF, 0xFFFF};  // the fill colour and number last given
  int16_t fillNumber = 0;
  uint16_t pendingFill = 0;
  HostHandle stops = 0;             // the 290 stop table (30-byte stops), freed by the clean-up
  QxmFillGeometry fillGeometry{};   // the last 287
  QxmLineEnd lineEnds[2]{};         // the 276 slots: first end, second end
  uint32_t lineEndCount = 0;        // 276 tokens since the last shape that used them
  bool flipNext = false;            // mirror the next shape built (a second end's arrowhead)
  bool handedIn = false;            // the shape being built is a path or a converted shape
  int16_t lastFill = 0;             // the fill object attached to the last shape built, else 0
  bool dashOn = false;
  DashRecord dash{};
  // A 288 recording in force and the group depth it was begun at: a group begun inside it is
  // recorded with it, and that group's end ends the recording.
  bool definitionOpen = false;
  uint32_t definitionDepth = 0;
  bool savedDashOn = false;  // the enclosing group's dash while such a group is open
  DashRecord savedDash{};
  HostHandle varBlock = 0;  // freed by the import's clean-up
  uint32_t varBytes = 0;    // byte count of the variable token being handled, else 0
  bool valueForm = false;   // the token being handled came as a word or dword value
  bool pending = false;     // a variable token was begun and not yet ended or aborted
  uint16_t pendingWant = 0;
  // A point list whose last point lacks QXM_POINT_LAST, held for the next token of its number
  // that continues it (a filter's path posted in batches): its points so far.
  uint16_t heldToken = 0;
  std::vector<uint8_t> heldPoints;
  TokenStats stats;
};

// Images (image.cpp). `ImageToken` handles 355 to 357 (false: not one); `ImageFrame` takes a
// 339 of an image group as the picture's place; `FinishImages` drops an image the stream left
// unfinished (counted as left out).
bool ImageToken(TokenReceiver& r, uint16_t token, const void* payload, uint32_t avail, uint32_t size);
void ImageFrame(TokenReceiver& r, const void* payload, uint32_t avail);
void FinishImages(TokenReceiver& r);
// After a builder call: the object it made joins the import's own, or the shape is counted as
// left out (dispatch.cpp).
int16_t NoteBuilt(TokenReceiver& r);

// Envelopes (envelope.cpp). `NoteEnvelopeLevel` after an enveloped group opened its level;
// `CompleteGroup` when a level closed (g its result): the disposals due, and an enveloped group
// sent to the envelope tool, and the outermost group placed and moved to non-negative
// coordinates; `FinishEnvelopes` disposes what the import still has queued.
// `ResetEnvelopeAlert` when the module starts: the missing tool is told once while it is loaded.
void NoteEnvelopeLevel(TokenReceiver& r);
void CompleteGroup(TokenReceiver& r, int16_t g);
void FinishEnvelopes(TokenReceiver& r);
void ResetEnvelopeAlert();

// Text (text.cpp). `TextToken` applies one text token (false: not one); `TextBoundsToken` keeps
// or clears the text bounds of a 335; `FinishText` ends the open text at an end group.
bool TextToken(TokenReceiver& r, uint16_t token, const void* payload, uint32_t avail);
void TextBoundsToken(TokenReceiver& r, const void* payload, uint32_t avail);
void FinishText(TokenReceiver& r);
// The name a 263's characters look their font up by: up to the first NUL, at most 30 characters.
std::string FontKey(const char* chars, uint32_t count);
// The format name of the DRW filter's information block.
constexpr char kDrwFormatName[] = "Micrografx DRW";

// A word and a dword of a payload, which need not be aligned.
inline uint16_t Read16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t Read32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Disposes every object the import made (closing its open levels without keeping them).
void DisposeMade(TokenReceiver& r);

// Routes one complete token (payload: `size` bytes for a block, the item count for a variable
// token with `varBytes` set, 0 for a value).
// Value tokens come with the address of a 4-byte value whatever their form.
void DispatchToken(TokenReceiver& r, uint16_t token, const void* payload, uint32_t size);

// Routes a point list still held for its continuation: the stream ended after it.
void FinishStream(TokenReceiver& r);

// The graphics state (attributes.cpp). `GraphicsStateToken` applies one attribute token given
// with `avail` readable bytes (false: not an attribute token); `ApplyDefaults` is what every end
// group puts back (a raw 1 x 1 pen, no fill, no dash, white fill colour, black pen).
bool IsTextGroup(uint32_t kind);
bool GraphicsStateToken(TokenReceiver& r, uint16_t token, const void* payload, uint32_t avail);
void ApplyDefaults(TokenReceiver& r);
// A QxmColor as red, green and blue words, `fallback` for a model the bridge does not know.
void ColorOf(const QxmColor& c, const uint16_t fallback[3], uint16_t rgb[3]);
// Hands the builder a pen (`pen`, kept as the pen colour) or fill colour.
void SetBuilderColor(TokenReceiver& r, bool pen, const uint16_t rgb[3]);
// Slot 71: 0 no fill, 20 solid.
void SetFillNumber(TokenReceiver& r, int16_t number);
// Dashing on with `dash`, or off (the dash is then kept for a later restore).
void SetDash(TokenReceiver& r, bool on, const DashRecord& dash);

// Gradients (gradient.cpp). A 290 replaces the stop table; `AttachGradient` gives the shape just
// built the pending gradient (the fill object it answers is announced to the gradient tool;
// without that tool the shape is filled solid in the start colour and 0 answered).
void StopsToken(TokenReceiver& r, const void* payload, uint32_t avail);
void FreeStops(TokenReceiver& r);
int16_t AttachGradient(TokenReceiver& r, int16_t shape, bool handedIn);
void AnnounceGradient(int16_t fill, int16_t shape);

// Line ends (lineends.cpp). `DrawLineEnds` draws the slots' definitions at the ends of the shape
// just built (and uses the slots up); `FlipBuilt` mirrors an arrowhead about its own bounds.
void LineEndToken(TokenReceiver& r, const void* payload, uint32_t avail);
void DrawLineEnds(TokenReceiver& r, const EndGeometry& g);
void FlipBuilt(int16_t object);
// The angle (radians, 0 to 2 pi, counter-clockwise on the screen) of the direction from A to B
// in the stream's coordinates, exact on the axes.
double SegmentAngle(double ax, double ay, double bx, double by);
// Replays a definition with the recording off (dispatch.cpp), as 292 does.
void ReplayDefinition(TokenReceiver& r, uint32_t id);

// The mapping of a shape's points: the composite transform, then the import's origin.
struct Placement {
  QxmTransform t;
  int32_t ox, oy;
  void operator()(int32_t* x, int32_t* y) const;
};
Placement PlacementOf(const TokenReceiver& r);

// The geometry arithmetic of the shape tokens.
// The transform of the stack: innermost (last pushed) applied first; identity when empty.
QxmTransform ComposeTransforms(const std::vector<StackedTransform>& stack);
void ApplyTransform(const QxmTransform& t, int32_t* x, int32_t* y);
// The rectangle an arc is built on: cut to the quarters the arc passes through. `start` and
// `sweep` are the angles handed to the builder (already negated), Fixed radians.
LongRect CutArcRect(LongRect rect, Fixed start, Fixed sweep);

// The sink procedures' behaviour, by the receiver's address (the sink's client data). A client
// data that names no running import is refused with QXM_ERR_BAD_DATA.
uint16_t ReceiveNoData(intptr_t clientData, uint16_t token);
uint16_t ReceiveWord(intptr_t clientData, uint16_t token, uint16_t value);
uint16_t ReceiveDword(intptr_t clientData, uint16_t token, uint32_t value);
uint16_t ReceiveStruct(intptr_t clientData, uint16_t token, uint16_t size, const void* data);
uint16_t ReceiveGetBuffSize(intptr_t clientData, uint16_t* aim, uint16_t* largest);
uint16_t ReceiveBeginVar(intptr_t clientData, uint16_t token, uint16_t size, void** block);
uint16_t ReceiveEndVar(intptr_t clientData, uint16_t count, uint16_t bytes);
uint16_t ReceiveAbortVar(intptr_t clientData);
uint16_t ReceiveFlush(intptr_t clientData);

// The receivers of the imports running now (an import inside a host call may nest another).
void BeginReceiving(TokenReceiver* r);
void EndReceiving(TokenReceiver* r);

// A sink whose procedures are the ones above, with the receiver as client data.
QxmTokenSink ReceiverSink(TokenReceiver* r);

// One shape left out of the import; `memoryShort` when the builder says memory ran out.
void LeaveOut(TokenReceiver& r);

}  // namespace fltrhost
