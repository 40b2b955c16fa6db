// The blend tool's records and the routines its files call on one another.
//
// One command runs at a time on the host's thread. The settings record lives from TM_INIT to
// TM_QUIT, locked; its last 22 bytes are the undo block, which is also copied into the
// document's undo handle after every blend and read back from it before an undo or a forget.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/color.h"
#include "host/geometry.h"
#include "win/types.h"

namespace morpher {

using Handle = uint32_t;

constexpr uint32_t kSignature = 0x50524157;       // 'WARP'
constexpr uint32_t kConnectorOwner = 0x6B6E4C4F;  // 'OLnk'

// Error codes of a pair and of the command; each has its message.
constexpr int16_t kErrMemory = -108;
constexpr int16_t kErrMissingList = -1;
constexpr int16_t kErrFewPoints = 1;
constexpr int16_t kErrChoosePoints = 2;
constexpr int16_t kErrAbort = 3;
constexpr int16_t kErrFewObjects = 4;

// Strings of the resource file.
constexpr int16_t kStrMenu = 100;
constexpr int16_t kStrMethods = 500;   // 500 ... 502
constexpr int16_t kStrRates = 503;     // 503 ... 507
constexpr int16_t kStrCmyk = 508;
constexpr int16_t kStrBlendError = 601;
constexpr int16_t kStrMemory = 602;
constexpr int16_t kStrChoosePoints = 603;
constexpr int16_t kStrFewObjects = 604;

constexpr int16_t kShapesMin = 1, kShapesMax = 999;
constexpr int16_t kPercentMin = -1000, kPercentMax = 1000;

#pragma pack(push, 1)

struct BlendUndoBlock {
  Handle removedList;        // +0: objects disposed when the undo is forgotten
  Handle createdList;        // +4: the objects the blend made
  Handle savedLayerList;     // +8: the current layer's object list before the blend
  Handle savedSelection;     // +12: the selection data before the blend
  Handle redoSelection;      // +16: the selection data the first undo found
  int16_t savedObjectCount;  // +20: the current layer's word count before the blend
};
static_assert(sizeof(BlendUndoBlock) == 22);

struct BlendSettings {
  uint16_t colourMethod;  // +0: 1 RGB, 2 HSL, 3 palette colours
  uint16_t colourRate;    // +2: rate curve of the colours, 1 ... 5
  uint16_t positionRate;  // +4: rate curve of the positions, 1 ... 5
  uint8_t unused6;        // +6
  uint16_t shapes;        // +7: 1 ... 999
  int16_t startPercent;   // +9
  int16_t stopPercent;    // +11
  uint16_t pointToPoint;  // +13: 1 on, 0 off, 2 unavailable (dialog only)
  BlendUndoBlock undo;    // +15
};
static_assert(sizeof(BlendSettings) == 37);
static_assert(offsetof(BlendSettings, shapes) == 7 && offsetof(BlendSettings, startPercent) == 9 &&
              offsetof(BlendSettings, stopPercent) == 11 && offsetof(BlendSettings, pointToPoint) == 13 &&
              offsetof(BlendSettings, undo) == 15);

#pragma pack(pop)

// The tool's settings (null before TM_INIT and after TM_QUIT).
extern BlendSettings* g_settings;
// The module's instance, for its strings (set by the command).
extern HINSTANCE g_module;

// ---- settings (settings.cpp) ---------------------------------------------------------------------
// Start and stop percentages that place `shapes` shapes evenly between the two objects.
void DefaultPercents(int16_t shapes, int16_t* start, int16_t* stop);
BlendSettings* CreateSettings();  // allocates, locks and fills in the defaults; null on failure
void FreeSettings();

// ---- the command, its messages and its undo (command.cpp) ---------------------------------------
void UpdateBlendMenu(uint32_t menuTable, int16_t index);
void RunBlendCommand(uint16_t module);
void ReportBlendError(int16_t code);
// The objects the running blend made, for its undo record; false when the record cannot hold
// it (the caller disposes the object: what undo cannot take back is not made).
bool RecordCreated(int16_t object);
// An object the blend made and disposed again: it leaves the record.
void ForgetCreated(int16_t object);
void UndoBlend();
void ForgetBlendUndo();

// ---- the dialog (dialog.cpp) ---------------------------------------------------------------------
// Runs dialog 500 on `settings`; true when it ended with OK.
bool RunBlendDialog(uint16_t module, BlendSettings* settings);

// ---- the engine (engine.cpp, attributes.cpp) -----------------------------------------------------
// Fractions are 16.16.
Fixed RateCurve(int16_t rate, Fixed t);
Fixed MapByRate(Fixed u, Fixed s, Fixed e, int16_t rate);

struct BlendParams {
  int16_t shapes = 15;
  int16_t colourMethod = 1;
  int16_t positionRate = 1;
  int16_t colourRate = 1;
  int16_t startPercent = 6;
  int16_t stopPercent = 94;
  int16_t pointToPoint = 0;
};

// One pair: the intermediate objects, stacked between A and B and selected. Answers the pair's
// error (already reported).
int16_t BlendPair(int16_t a, int16_t b, const BlendParams& p);

// The points a point list's handle holds: its count, held to what the handle has room for.
int32_t PointCount(Handle list);

// Point to Point (choose.cpp): the user picks a handle on each outline and each list is turned so
// that the picked point comes first. Answers 0, kErrMissingList, kErrChoosePoints (a pick beside
// every handle) or kErrAbort (the user gave up).
int16_t ChoosePoints(Handle listA, Handle listB, bool curves);

// Both lists get the same number of segments (points go into the one with fewer).
int16_t MatchPointCounts(Handle& listA, Handle& listB, bool curves);
void AlignOrientation(Handle listA, Handle listB);
uint8_t BlendPattern(uint8_t a, uint8_t b, Fixed t);
void BlendColor(const ColorRecord& a, const ColorRecord& b, Fixed t, int16_t method, ColorRecord& out);
void BlendAttributes(int16_t result, int16_t a, int16_t b, Fixed u, Fixed s, Fixed e, int16_t method,
                     int16_t colourRate);

}  // namespace morpher
