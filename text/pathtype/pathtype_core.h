// The text-on-path engine of the binding tool (`CvTe`): laying a text's characters, or a group's
// members, one after the other along a path, the start point of that walk, and the drawing of the
// bound text object the layout makes. Shared by the tool and its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/fourcc.h"
#include "host/geometry.h"
#include "host/object.h"
#include "host/tool.h"

namespace pathtype {

constexpr uint32_t kSignature = FourCC("CvTe");
constexpr int16_t kBoundTextKind = 52;    // OBJ_TOOL
constexpr int16_t kSameStyle = 32765;     // word 0 of a record whose style is the previous one's
constexpr int32_t kMaxChars = 721;        // characters of one text laid out at most
constexpr Fixed kMinTextWidth = 4 << 16;  // the text width centring uses, at least
constexpr size_t kDocTextEdit = 2514;     // DocumentRecord: the open text-edit record's handle

// Baseline modes (the stored mode is negative when the text runs from the path's other end).
enum BaselineMode : int16_t { kPlain = 1, kTop = 2, kBottom = 3, kCenter = 4, kOffset = 5 };
// Start kinds handed to the layout: the default start, a pick with the mouse, the stored start.
enum StartKind : int16_t { kDefaultStart = 0, kPickStart = 1, kStoredStart = 2 };

#pragma pack(push, 1)
// The head of a bound text object's data: stored with the drawing, every byte fixed.
struct BoundTextHeader {
  int32_t count;         // 0: placed-character records that follow
  LongRect bounds;       // 4: the bound object's bounds
  int16_t mode;          // 20: baseline mode, negative with Reverse
  Fixed offset;          // 22: baseline offset of the Offset mode
  Fixed startParam;      // 26: t of the start point within its segment
  int32_t startSegment;  // 30
  int16_t startKind;     // 34: 0 none, 2 picked or stored
  Fixed indent;          // 36: path length from the first point to the start
};
static_assert(sizeof(BoundTextHeader) == 40);
static_assert(offsetof(BoundTextHeader, bounds) == 4 && offsetof(BoundTextHeader, mode) == 20 &&
              offsetof(BoundTextHeader, offset) == 22 && offsetof(BoundTextHeader, startParam) == 26 &&
              offsetof(BoundTextHeader, startSegment) == 30 && offsetof(BoundTextHeader, startKind) == 34 &&
              offsetof(BoundTextHeader, indent) == 36);

// One character as it is placed: record k lies at 40 + 90 k.
struct PlacedCharRecord {
  uint8_t style[50];  // 0: the first 50 bytes of a TextAttributeRecord; word 0 kSameStyle or 0
  uint8_t code;       // 50
  uint8_t code2;      // 51: second byte of a two-byte character
  int16_t byteCount;  // 52: 1 or 2
  Fixed angle;        // 54: whole degrees in the high word
  LongPt corner;      // 58: top-left corner of the unturned box
  LongPt centre;      // 66: the point on the path the character turns about
  LongRect bounds;    // 74: the turned box
};
static_assert(sizeof(PlacedCharRecord) == 90);
static_assert(offsetof(PlacedCharRecord, code) == 50 && offsetof(PlacedCharRecord, byteCount) == 52 &&
              offsetof(PlacedCharRecord, angle) == 54 && offsetof(PlacedCharRecord, corner) == 58 &&
              offsetof(PlacedCharRecord, centre) == 66 && offsetof(PlacedCharRecord, bounds) == 74);
#pragma pack(pop)

constexpr size_t kRecordsOffset = sizeof(BoundTextHeader);
constexpr size_t BoundDataSize(int32_t count) { return kRecordsOffset + sizeof(PlacedCharRecord) * static_cast<size_t>(count); }

struct LayoutWork;  // the handles of one layout call (layout.cpp)

// One layout call's state, in memory only; fields in this order.
struct LayoutRun {
  int16_t element;        // member copy, -2 a character record, -1 nothing placed
  Fixed baselineValue;
  LongPt position;        // P: the next chord starts here
  int16_t angle;          // whole degrees
  int16_t textMode;       // 1 text, 0 group
  int16_t modifier;
  int16_t reverse;
  int16_t centred;
  int16_t traced;
  int16_t direction;      // +1, or -1 for right-aligned text
  Fixed vCorrection;
  Fixed hCorrection;
  Fixed width;
  int32_t index;
  int16_t nextVertex;
  int16_t failed;
  int16_t mode;           // baseline mode without its sign
  Fixed height;
  Fixed descent;
  Fixed offset;
  int16_t pickMode;
  int16_t path;
  Fixed startParam;
  int32_t startSegment;
  int16_t startKind;
  Fixed indent;
  LayoutWork* work;       // the working list, the text and the result buffer of this call
};

// Lays `source` (a text, kind 2, or a group, kind 99) along `path`; answers the result object
// (a new or the `target` bound text object, or a new group of turned copies), -1 on failure.
int16_t layoutAlongPath(int16_t source, int16_t path, int16_t drawEach, int16_t target, int16_t signedMode,
                        Fixed offset, Fixed startParam, int32_t startSegment, int16_t startKind, Fixed indent);
// Whether the last layout of a group lost members to a failure (a copy that could not be made,
// turned or put into the result group): the layout goes on without them, and the bind command,
// which would leave a gap nobody was told of, refuses the binding instead.
bool layoutDroppedMembers();
// A traced list of a line, curve or closed polygon: `count` 16-bit {x, y} points in eighths of a
// unit; 0 when the kind cannot be traced.
HostHandle tracePath(int16_t path, int16_t kind, int16_t* count);
void chooseStart(LayoutRun* run);
void findChordEnd(LongPt* out, LayoutRun* run);
Fixed buildCharRecord(LayoutRun* run);
void placeCharRecord(LayoutRun* run);
void placeGroupMember(LayoutRun* run);
// Sum of the distances between consecutive points of a working list (a PointList handle).
Fixed pathLength(HostHandle list);
Fixed pointDistance(LongPt a, LongPt b);
int16_t chordAngle(LongPt start, LongPt end);

// Draws records `first` .. count - 1 of a bound object (request given) or of the layout's buffer
// (request null, while laying out).
void drawBoundText(const ObjectRequest* request, int16_t first);
// TM_DRAW_OUTLINE: the object's frame where the host asks for one.
void drawBoundFrame(const ObjectRequest* request);

// ---- shared by the engine's files

// The slope placement: the point at distance `length` from `from` toward `toward`; `openTest`
// chooses the open polygon's sign test (1/16 unit), else dh takes the sign of the way to go.
LongPt slopePlace(LongPt from, LongPt toward, Fixed length, bool openTest);
bool nearlyVertical(Fixed dh, Fixed dv);
// The working list of the running layout (locked), and its text width for centring.
struct PointList* workingList(LayoutRun* run);
Fixed textWidth(LayoutRun* run);
// The running layout's result buffer (0 outside a layout).
HostHandle layoutBuffer();
// Room for a point inserted into the working list.
bool insertPoint(LayoutRun* run, int32_t after, LongPt point);
// The module instance (cursors and strings).
void setInstance(uint16_t instance);
uint16_t moduleInstance();


// ---- the binding tool: commands, the manager dialog, undo and the upkeep of bound objects

// Strings of the module.
enum StringId : uint16_t {
  kStrIncompatible = 401,
  kStrBindText = 402,
  kStrUndoName = 403,
  kStrBindGroup = 404,
  kStrFlowing = 405,
};

// The Bind Text Manager's record; fields in this order.
struct BindSettings {
  int16_t mode;          // 2 Top, 3 Bottom, 4 Center, 5 Offset
  int16_t object;        // the bound object edited, 0 for the defaults
  Fixed offset;          // -256.0 to 255.0
  Fixed indent;          // 0 to 32767.0
  Fixed startParam;
  int32_t startSegment;
  int16_t startKind;
  int16_t reverse;       // 0 or 1
};

// What lives while the module is loaded: the defaults of the next binding and the host's
// two-byte switch, read again on every message.
struct ModuleState {
  int16_t defaultMode = kOffset;  // negative when Reverse is the default
  Fixed defaultOffset = 0;
  int16_t twoByte = 0;
};
ModuleState& moduleState();

// The module's string `id`.
const char* moduleString(uint16_t id);
// TM_INIT: the version test, the two menu items, the defaults; answers toolData.
int32_t startModule();
// The selection as the menu sees it: 0 nothing to bind, 1 a group and a path, 2 a text and a path.
int16_t classifySelection();
void updateMenu(const ToolParams* pb);
// Binds the selection (the menu command and redo).
void bindSelection();
void undoBinding();
// The attached text of `object` was edited: lay it out again; `windowRect` collects the area.
void textEdited(int16_t object, void* windowRect);
// Opens the manager dialog: for the selected bound object, or for the defaults.
void openManager(bool objectMode);
// Lays `object` out again along its attached path with `s`'s settings, between BeginPass and
// EndPass of the output table.
void relayout(int16_t object, int16_t signedMode, Fixed offset, Fixed startParam, int32_t startSegment,
              int16_t startKind, Fixed indent);
// The start along `path` at distance `indent` from its first point.
void indentToStart(int16_t path, Fixed indent, int32_t* segment, Fixed* param);
// The points of the layout's working list of `path` (traced, or an open polygon's own); false
// when the path gives none.
bool pathWorkingPoints(int16_t path, std::vector<LongPt>* out);

// Upkeep of bound objects.
void syncBoundText(BoundTextHeader* data, const LongRect* bounds, int16_t object);
void moveBoundText(int16_t object, BoundTextHeader* data, Fixed dh, Fixed dv);
void refitBoundText(int16_t object, const LongRect* newBounds, Fixed scaleH, Fixed scaleV);
void mirrorPathPoints(int16_t path, int16_t k);
// The bound object's header, read from its data (false when the data is too short).
bool readBoundHeader(int16_t object, BoundTextHeader* out);
bool isBoundObject(int16_t object);
void objectReshaped(const void* record);
void transformBound(const void* record, intptr_t msgData);
void recolourBound(int16_t code, int16_t object);
void remapFonts(const void* record);

}  // namespace pathtype
