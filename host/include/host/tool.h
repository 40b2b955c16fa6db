// The tool protocol: the entry every tool exports, the parameter block the host passes, the
// records messages point to, the tool descriptor and the tool-table entry, and the messages.
//
// `ToolParams` lives only in memory and holds pointers, so it keeps its field order with
// pointer-sized fields rather than its old byte offsets. Everything else here is read by offset
// (by tools, by the host, or from resources) and is packed with its size and offsets checked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/fourcc.h"
#include "host/geometry.h"
#include "host/object.h"

// The host's service dispatcher: service number, the arguments each widened to intptr_t, and
// their count. The result is the service's value widened the same way.
using HostDispatchProc = intptr_t (*)(int service, const intptr_t* args, int count);

// The host's per-tool block: one per loaded tool, the same block on every call.
struct ToolParams {
  // The tool's one slot, 0 until the tool sets it: a handle of private data, packed settings
  // (two 16-bit words) or a cursor handle. The only field a tool writes.
  uint32_t toolData;
  // Per message: the address of a ToolEvent (TM_CURSOR, TM_MOUSE_DOWN, TM_EDIT_MOUSE_DOWN,
  // TM_KEY) or the handle of the MenuEntry table (TM_MENU_UPDATE, TM_MENU_COMMAND).
  intptr_t msgData;
  // The host's; no tool reads it.
  uint8_t hostPrivate[130];
  // The message's argument: the address of a message record, an object number, an index, or two
  // 16-bit words in its low 32 bits.
  intptr_t msgArg;
  // The dispatcher every host service goes through.
  HostDispatchProc hostDispatch;
};

// The two 16-bit words of the low 32 bits of msgArg; object numbers and indexes are signed.
inline int16_t msgArgLo(const ToolParams* pb) {
  return static_cast<int16_t>(static_cast<uint32_t>(pb->msgArg) & 0xFFFF);
}
inline int16_t msgArgHi(const ToolParams* pb) {
  return static_cast<int16_t>((static_cast<uint32_t>(pb->msgArg) >> 16) & 0xFFFF);
}
// msgArg carrying two words (the host's side of msgArgLo / msgArgHi).
constexpr intptr_t MakeMsgArg(uint16_t lo, uint16_t hi) {
  return static_cast<intptr_t>(static_cast<uint32_t>(lo) | static_cast<uint32_t>(hi) << 16);
}
// msgArg as the address of a message record.
template <typename T>
T* MsgArgAs(const ToolParams* pb) {
  return reinterpret_cast<T*>(pb->msgArg);
}

// The entry: `_toolmain` (some modules `_ToolMain`; the two-tool module `_ngonmain` and
// `_starmain`), exported with C linkage. The reply is what the tool writes through `result`; the
// tool clears it to 0 first. The function's own return carries nothing.
using ToolEntryProc = void (*)(int32_t msg, ToolParams* pb, int32_t* result);

#pragma pack(push, 1)

// The event of a mouse, cursor or key message (and the host's current event, HV_17). Only the
// fields named here are the tools'; the rest is the host's.
struct ToolEvent {
  uint16_t host0;    // 0
  uint32_t message;  // 2: for TM_KEY the character in the low byte
  uint32_t host6;    // 6
  int16_t x;         // 10: horizontal mouse position in pixels (screen pixels for TM_MOUSE_DOWN)
  int16_t y;         // 12: vertical mouse position in pixels
  uint16_t host14;   // 14
};
static_assert(sizeof(ToolEvent) == 16);
static_assert(offsetof(ToolEvent, message) == 2 && offsetof(ToolEvent, x) == 10 &&
              offsetof(ToolEvent, y) == 12);

// One row of the host's table of tool menu items (handle in msgData, row msgArgLo, 0-based).
struct MenuEntry {
  uint32_t host0;     // 0
  uint32_t menu;      // 4: low word the menu handle; passed whole to Host{En,Dis}ableMenuItem
  uint16_t kind;      // 8: the kind given to HostInsertMenuItem
  uint16_t position;  // 10: 1-based position of the item in that menu
};
static_assert(sizeof(MenuEntry) == 12);
static_assert(offsetof(MenuEntry, menu) == 4 && offsetof(MenuEntry, kind) == 8 &&
              offsetof(MenuEntry, position) == 10);

// At msgArg for TM_DRAW_OUTLINE, TM_DRAW_FILL, TM_STORE_SETTINGS, TM_MOUSE_DOWN and
// TM_SETUP_OBJECT.
struct ObjectRequest {
  LongRect bounds;      // 0: the object's bounds; for TM_MOUSE_DOWN top-left is the mouse point
  ObjectHeader header;  // 16: a copy of the object's header (the fill pattern at request 31)
  int16_t object;       // 102: the object concerned (the new one for TM_MOUSE_DOWN)
};
static_assert(sizeof(ObjectRequest) == 104);
static_assert(offsetof(ObjectRequest, bounds) == 0 && offsetof(ObjectRequest, header) == 16 &&
              offsetof(ObjectRequest, object) == 102);
static_assert(offsetof(ObjectRequest, header) + offsetof(ObjectHeader, fillPattern) == 31);

// Outline kinds an OutlineRequest answers.
constexpr int16_t OUTLINE_POLYGON = 1;
constexpr int16_t OUTLINE_CURVE = 3;

// At msgArg for TM_GET_OUTLINE.
struct OutlineRequest {
  int16_t object;       // 0: in, the tool object
  int16_t outlineKind;  // 2: out, OUTLINE_POLYGON or OUTLINE_CURVE
  uint32_t outline;     // 4: out, host handle of that point list; the host takes it over
};
static_assert(sizeof(OutlineRequest) == 8);
static_assert(offsetof(OutlineRequest, outlineKind) == 2 && offsetof(OutlineRequest, outline) == 4);

// The descriptor resource (type named "TLST" in the module's resource name table), one per tool;
// descriptor id n goes with the entry exported at ordinal n. The resource is padded to 256 bytes;
// a few tools carry bytes past offset 15.
struct ToolDescriptor {
  uint32_t signature;  // 0: FourCC, first character first
  uint32_t kindFlags;  // 4: TOOL_KIND_...; only the low word is used
  uint32_t flagsB;     // 8: placement and behaviour flags
  uint32_t flagsC;     // 12: further host flags
};
static_assert(sizeof(ToolDescriptor) == 16);
static_assert(offsetof(ToolDescriptor, kindFlags) == 4 && offsetof(ToolDescriptor, flagsB) == 8 &&
              offsetof(ToolDescriptor, flagsC) == 12);

constexpr size_t kToolDescriptorResourceSize = 256;

// One entry of the host's tool table (HV_TOOL_TABLE, HV_27 entries, in HostFindTool order). A
// tool may change bits of its own entry's flagsB and flagsC.
struct ToolTableEntry {
  ToolDescriptor descriptor;  // 0: copy of the tool's descriptor
  uint32_t extraFlags;        // 16: the descriptor's long at 16; its union over all entries is
                              //     HostStateFlags::extraUnion
  uint8_t descriptorRest[10]; // 20: further descriptor bytes
  uint16_t keyState[2];       // 30, 32: key-message state words
  uint8_t host34[170];        // 34: the host's
  char path[52];              // 204: the tool file's path, zero-terminated
};
static_assert(sizeof(ToolTableEntry) == 256);
static_assert(offsetof(ToolTableEntry, extraFlags) == 16 && offsetof(ToolTableEntry, keyState) == 30 &&
              offsetof(ToolTableEntry, path) == 204);

// The record HV_STATE_FLAGS copies: unions over the tool table that tools recompute after they
// change their own entry.
struct HostStateFlags {
  uint32_t flags;        // 0: host state bits (0x2000 while the smart mouse is on)
  uint32_t flagsCUnion;  // 4: union of flagsC bits 15 to 17 over all entries
  uint32_t extraUnion;   // 8: union of the longs at entry offset 16
};
static_assert(sizeof(HostStateFlags) == 12);

#pragma pack(pop)

// kindFlags values (low word).
constexpr uint32_t TOOL_KIND_MENU = 0x0000;         // menu, manager or effect: no mouse in the drawing
constexpr uint32_t TOOL_KIND_CREATES = 0x0001;      // makes or owns objects in the drawing
constexpr uint32_t TOOL_KIND_TWO = 0x0004;          // two tools of other subsystems
constexpr uint32_t TOOL_KIND_EXPORT = 0x0008;
constexpr uint32_t TOOL_KIND_IMPORT = 0x0010;
constexpr uint32_t TOOL_KIND_IMPORT_EXPORT = 0x0018;
constexpr uint32_t TOOL_KIND_KEYS = 0x0020;         // receives TM_KEY
constexpr uint32_t TOOL_KIND_EDIT = 0x1004;         // receives TM_EDIT_MOUSE_DOWN
constexpr uint32_t TOOL_KIND_TAKES_MOUSE = 0x2004;  // takes the mouse on TM_CURSOR
constexpr uint32_t TOOL_KIND_TAKES_MOUSE_CREATES = 0x2005;  // takes it on TM_MOUSE_DOWN
constexpr uint32_t TOOL_KIND_TEXT = 0x4004;

// HostInsertMenuItem position that puts an item at the end of its menu.
constexpr int16_t kMenuPositionEnd = 32000;

// Tool messages. The entry compares all 32 bits: 0x00010005 is not TM_CURSOR.
constexpr int32_t TM_RUN_DUPLICATION = -1000;
constexpr int32_t TM_PASTE_METAFILE_SELECT = -29;
constexpr int32_t TM_PASTE_METAFILE = -28;
constexpr int32_t TM_REBUILD_ENVELOPE = -1;
constexpr int32_t TM_DRAW_OUTLINE = 0;
constexpr int32_t TM_DRAW_FILL = 1;
constexpr int32_t TM_STORE_SETTINGS = 2;
constexpr int32_t TM_OBJECT_RESHAPED = 3;
constexpr int32_t TM_OPEN_OBJECT = 4;
constexpr int32_t TM_CURSOR = 5;
constexpr int32_t TM_KEY = 6;
constexpr int32_t TM_INIT = 7;
constexpr int32_t TM_QUIT = 8;
constexpr int32_t TM_OPEN_MANAGER = 10;
constexpr int32_t TM_MOUSE_DOWN = 11;
constexpr int32_t TM_SETUP_OBJECT = 12;
constexpr int32_t TM_MENU_UPDATE = 18;
constexpr int32_t TM_MENU_COMMAND = 19;
constexpr int32_t TM_TRACK_POINT = 26;
constexpr int32_t TM_OBJECT_30 = 30;
constexpr int32_t TM_OBJECT_31 = 31;
constexpr int32_t TM_DUPLICATED = 32;
constexpr int32_t TM_IO_35 = 35;
constexpr int32_t TM_IMPORT = 36;
constexpr int32_t TM_EXPORT = 37;
constexpr int32_t TM_TRANSFORM = 43;
constexpr int32_t TM_COLOR_INFO_DIALOG = 44;
constexpr int32_t TM_RELEASE_CACHES = 55;
constexpr int32_t TM_HIT_TEST = 56;
constexpr int32_t TM_TRACK_RESHAPE = 57;
constexpr int32_t TM_UNDO = 58;
constexpr int32_t TM_FORGET_UNDO = 59;
constexpr int32_t TM_REAPPLY = 62;
constexpr int32_t TM_ATTACH_FILL = 63;
constexpr int32_t TM_GET_OUTLINE = 64;
constexpr int32_t TM_CONVERT = 65;
constexpr int32_t TM_TYPE_SPECS_DIALOG = 66;
constexpr int32_t TM_RELEASE_ALL = 68;
constexpr int32_t TM_REACQUIRE = 69;
constexpr int32_t TM_OBJECT_71 = 71;
constexpr int32_t TM_OBJECT_72 = 72;
constexpr int32_t TM_OBJECT_73 = 73;
constexpr int32_t TM_OBJECT_74 = 74;
constexpr int32_t TM_EDIT_MOUSE_DOWN = 75;
constexpr int32_t TM_TRACK_76 = 76;
constexpr int32_t TM_TEXT_LINE_HOOK = 78;
constexpr int32_t TM_TEXT_FLOW_79 = 79;
constexpr int32_t TM_TEXT_FLOW_80 = 80;
// The bits of a tool-table entry's flagsC that let the text notices through (docs/host.md).
constexpr uint32_t TOOL_NOTICE_CARET_SELECTION = 0x00008000;  // TM_CARET_MOVED, TM_NOTIFY_91
constexpr uint32_t TOOL_NOTICE_TEXT_OPENED = 0x00010000;      // TM_NOTIFY_92
constexpr uint32_t TOOL_NOTICE_ATTRIBUTES = 0x00020000;       // TM_NOTIFY_93, TM_NOTIFY_99
constexpr int32_t TM_CARET_MOVED = 90;
constexpr int32_t TM_NOTIFY_91 = 91;
constexpr int32_t TM_NOTIFY_92 = 92;
constexpr int32_t TM_NOTIFY_93 = 93;
constexpr int32_t TM_TEXT_EDITED = 94;
constexpr int32_t TM_NOTIFY_99 = 99;
constexpr int32_t TM_100 = 100;
constexpr int32_t TM_OPEN_PALETTE = 101;
constexpr int32_t TM_OBJECT_102 = 102;
constexpr int32_t TM_OBJECT_KIND_QUERY = 103;
constexpr int32_t TM_OBJECT_104 = 104;
constexpr int32_t TM_MACRO_LINK = 108;
constexpr int32_t TM_WRAP_112 = 112;
constexpr int32_t TM_MACRO_UPDATE = 116;
constexpr int32_t TM_117 = 117;
constexpr int32_t TM_NOTIFY_131 = 131;
constexpr int32_t TM_NOTIFY_132 = 132;
constexpr int32_t TM_FLATTEN = 133;
constexpr int32_t TM_UNFLATTEN = 134;
constexpr int32_t TM_WRAP_LAYOUT = 135;
constexpr int32_t TM_NOTIFY_139 = 139;
constexpr int32_t TM_FIND_COLOR_DIALOG = 141;
constexpr int32_t TM_CUSTOM_PEN_DIALOG = 143;
constexpr int32_t TM_TEXT_TO_BEZIER = 144;
constexpr int32_t TM_APPLY_FILL = 145;
constexpr int32_t TM_SWAP_BYTES = 147;
constexpr int32_t TM_APPLY_STYLE = 148;
constexpr int32_t TM_SAVE_STYLES = 149;
constexpr int32_t TM_NOTIFY_150 = 150;
constexpr int32_t TM_NOTIFY_151 = 151;
constexpr int32_t TM_NOTIFY_152 = 152;
constexpr int32_t TM_NOTIFY_153 = 153;
constexpr int32_t TM_NOTIFY_154 = 154;
constexpr int32_t TM_NOTIFY_155 = 155;
constexpr int32_t TM_OPERATION_DONE = 156;
constexpr int32_t TM_NOTIFY_157 = 157;
constexpr int32_t TM_NOTIFY_158 = 158;
constexpr int32_t TM_NOTIFY_160 = 160;
constexpr int32_t TM_NOTIFY_161 = 161;
constexpr int32_t TM_NOTIFY_162 = 162;
constexpr int32_t TM_ENVELOPE_EDIT_BEGIN = 163;
constexpr int32_t TM_ENVELOPE_EDIT_END = 164;
constexpr int32_t TM_ENVELOPE_FINALISE = 165;
constexpr int32_t TM_NOTIFY_166 = 166;
constexpr int32_t TM_NOTIFY_167 = 167;
constexpr int32_t TM_DRAW_TEXT_OUTLINE = 169;
constexpr int32_t TM_NOTIFY_170 = 170;
constexpr int32_t TM_NOTIFY_173 = 173;
constexpr int32_t TM_NOTIFY_174 = 174;
constexpr int32_t TM_PRINT_HOOK = 181;
constexpr int32_t TM_ATTRIBUTE_POPUP = 182;
constexpr int32_t TM_FONT_REMAP = 183;
constexpr int32_t TM_LINK_DUPLICATE = 184;
constexpr int32_t TM_INTERSECT_OBJECTS = 185;
constexpr int32_t TM_NOTIFY_186 = 186;
constexpr int32_t TM_ENVELOPE_UPDATE = 193;
constexpr int32_t TM_WRAP_DRAW = 195;
constexpr int32_t TM_SWAP_TOOL_DATA = 196;

// Signatures other tools look for.
constexpr uint32_t kSigTextToBezier = FourCC("bztx");
