// The host's record of the current document (`DocumentRecord`, the address HV_DOCUMENT gives)
// and the layer record of its layer table.
//
// Tools read and write the document record by byte offset, so the offsets below are the
// interface; the host lays its record out so that each field lies at its offset. Fields not
// named here are the host's. Handles are 32-bit host handles; multi-byte fields are little-endian
// and need not be aligned, so they are read and written through DocGet / DocSet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace doc {

constexpr size_t kRulerPixelLength = 10;   // Fixed: a pixel length used by the ruler preview
constexpr size_t kPenSizes = 38;           // 10 x int16: pen sizes in 1/256 point (entry i at 38 + 2i)
constexpr int kPenSizeCount = 10;
constexpr size_t kRulerWord88 = 88;        // int16 read by the ruler preview
constexpr size_t kFlowRate = 102;          // int16: spray flow rate 0..10
constexpr size_t kCurrentArrowhead = 112;  // int16: index of the current arrowhead record (+1184)
constexpr size_t kPatternCount = 118;      // int16: number of patterns in the pattern table
constexpr size_t kDrawingSize = 152;       // 2 x int16: the drawing's width and height in whole points
                                           //        (set with the drawing size; 0 before)
constexpr size_t kSavedObjectCount = 156;  // int16: object count saved at the start of an undoable operation
constexpr size_t kUndoGroup = 158;         // int16: the group object of the host's current undo step, below 2 none
constexpr size_t kCurrentPattern = 162;    // int16: current pattern, 0 = none (HV_153)
constexpr size_t kObjectCount = 178;       // int16: upper bound of object numbers
constexpr size_t kLayerObjectCount = 180;  // int16: word count of the current layer's object list
constexpr size_t kDrawingMode = 186;       // int16: 30 = paint mode
constexpr size_t kSelection = 190;         // int16: selection list number, -1 none, 1 objects; one
                                           //        storage with HV_SELECTION_LIST
constexpr size_t kCurrentBrush = 194;      // int16: palette item number, 1-based
constexpr size_t kColorPair = 198;         // int16: the current colour pair value (HV_160)
constexpr size_t kLineRequest = 204;       // int16: -99 while a tool waits for the line the user draws
constexpr size_t kCurrentLayer = 212;      // int16: one storage with HV_5
constexpr size_t kLayerCount = 214;        // int16: one storage with HV_26
constexpr size_t kMacroNames = 288;        // 32 x 20 bytes: names of the first 32 macros
constexpr size_t kMacroNamesSize = 640;
constexpr size_t kCurrentLayerEntry = 982;  // 42 bytes: copy of the current layer's LayerRecord (count +986, visible +989)
constexpr size_t kLineEndWord = 1024;      // int16: copied into new lines' arrow records (+22, header +38)
constexpr size_t kLineEndByte1026 = 1026;  // byte: copied to header +40 of plain lines
constexpr size_t kLineEndByte1028 = 1028;  // byte: copied to arrow record +25, header +41
constexpr size_t kArrowheads = 1184;       // 30-byte arrowhead records, record i at 1184 + 30i
constexpr size_t kArrowheadRecordSize = 30;
constexpr size_t kUnitName = 1652;         // length-prefixed name of the measuring unit
constexpr size_t kNozzles = 1692;          // 20 x handle: nozzle i at 1692 + 4i, 0 = none
constexpr int kNozzleCount = 20;
constexpr size_t kRotationSense = 2104;    // int16: nonzero turns a tool's clockwise angles the other way
constexpr size_t kCurrentNozzle = 2108;    // int16: palette item number, 1-based
constexpr size_t kColorTable = 2158;       // handle: 256 x {red, green, blue} unsigned 16-bit
constexpr size_t kUndoSelectionCopy = 2486;  // handle: copy of the selection data at the first undo
constexpr size_t kUndoCreatedList = 2492;    // handle: objects created by the operation
constexpr size_t kTextEdit = 2514;         // handle of the TextEditRecord of the text being edited
constexpr size_t kSpellHandle = 2538;      // handle passed to HostCall55
constexpr size_t kPointBlock = 2558;       // handle: the document's point block
constexpr size_t kHandle2566 = 2566;       // handle freed and cleared by the text wrap commands
constexpr size_t kLayerTable = 2582;       // handle: the layer table, kLayerCount LayerRecords
constexpr size_t kPatternTable = 2754;     // handle: 2-byte header, then 8-byte patterns
constexpr size_t kUndo = 2758;             // handle: the document's undo data (tools resize and fill it)
constexpr size_t kUndo2 = 2762;            // handle: second undo block (undo data, selection copy)
constexpr size_t kUndoRemovedList = 2766;  // handle: objects removed by the operation
constexpr size_t kSuppressHatch = 2844;    // int16: nonzero suppresses hatch fill drawing
constexpr size_t kPaintPalette = 7030;     // address of the paint-palette object (pointer-sized)
constexpr size_t kPaintSelection = 7038;   // address of the paint selection's port object (pointer-sized)
constexpr size_t kTextSelectionWord = 7226;  // int16: -1 when the edited text has no selected range
constexpr size_t kUndoStage = 7260;        // int16: 5 while the undo group keeps a copy of the selection
constexpr size_t kAcrossLayers = 7731;     // byte: set while a search runs across visible layers
constexpr size_t kLayersChanged = 7771;    // int16: a tool sets -1 after it changed which layers are shown
constexpr size_t kMoreMacroNames = 8354;   // handle: names of macros 33 and up, 20 bytes each

// The host's record must reach at least this far.
constexpr size_t kMinRecordSize = kMoreMacroNames + 4;
static_assert(kPaintPalette + sizeof(void*) <= kTextSelectionWord, "the paint-palette address overlaps");
static_assert(kPaintPalette + sizeof(void*) <= kPaintSelection &&
                  kPaintSelection + sizeof(void*) <= kTextSelectionWord,
              "the paint-selection address overlaps");

}  // namespace doc

// Unaligned little-endian access to a field of the document record (or any byte record).
template <typename T>
T DocGet(const void* record, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof(T));
  return value;
}

template <typename T>
void DocSet(void* record, size_t offset, T value) {
  std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof(T));
}

#pragma pack(push, 1)

// One entry of the layer table. Shared with the host, so the layout is binding.
struct LayerRecord {
  uint32_t objectList;      // 0: handle of an array of 16-bit words: word 0 is not an object,
                            //    words 1 .. objectCount - 1 are the layer's objects
  uint16_t objectCount;     // 4: words in objectList (1 for an empty layer)
  uint8_t reserved6;        // 6: carried unchanged
  uint8_t visible;          // 7: nonzero: the layer is shown
  uint8_t reserved8;        // 8: carried unchanged
  uint8_t grayed;           // 9: nonzero: drawn greyed
  uint16_t colorOverride;   // 10: nonzero: the layer colour replaces its objects' colours
  uint8_t reserved12[4];    // 12: carried unchanged
  uint16_t layerColor[3];   // 16: red, green, blue 0..65535
  uint8_t name[20];         // 22: length byte, then up to 19 characters
};
static_assert(sizeof(LayerRecord) == 42);
static_assert(offsetof(LayerRecord, objectCount) == 4 && offsetof(LayerRecord, visible) == 7 &&
              offsetof(LayerRecord, grayed) == 9 && offsetof(LayerRecord, colorOverride) == 10 &&
              offsetof(LayerRecord, layerColor) == 16 && offsetof(LayerRecord, name) == 22);

#pragma pack(pop)

// The output table's layer bracket calls the same record a LayerEntry.
using LayerEntry = LayerRecord;
