// The Wrap submenu. Inside and Outside draw the shapes solid into a 1-bit offscreen bitmap at
// one pixel per document unit, clean its rows and hand the text a margin table; Slant Margin
// lets the host follow a drag of a guide's side edge and turns the edge's slope into a slanted
// margin; Remove Wrap takes either off again. A text's frame link survives all of them.
#include "wrap.h"

#include <cstring>
#include <new>
#include <vector>

#include "host/document.h"
#include "host/object.h"
#include "host/port.h"
#include "host/procs.h"
#include "host/services.h"
#include "host/text.h"
#include "host/values.h"
#include "shapehub/offscreen_port.h"
#include "typespec_core.h"
#include "wrap_core.h"
#include "host/color.h"

namespace typespec {
namespace {

// Stored in param1 of the rectangle SlantMargin creates; WrapSlantReport ignores an object whose
// param1 differs, so both must use the same number.
constexpr int16_t kGuideMarker = 10526;
constexpr uint32_t kMacroSignature = FourCC("Macr");
constexpr int16_t kBusyCursor = 12;

// The link record of the text being slanted, from the command to the last report.
struct SlantState {
  // While this is false, the contents of link mean nothing and must not be written into a block.
  bool saved = false;
  TextWrapRecord link{};
};
// Filled by SlantMargin and read by the reports that follow, so it has to outlive the command. A
// release, a failed start or WrapReset clears it.
SlantState g_slant;

// List 1 is the selection. The ids are copied out so that a loop which opens texts for editing, as
// in RemoveWrap, does not depend on the host's list staying the same meanwhile.
std::vector<int16_t> Selection() {
  std::vector<int16_t> out;
  int16_t n = HostGetListItem(1, kListCount);
  for (int16_t i = 0; i < n; ++i) out.push_back(HostGetListItem(1, i));
  return out;
}

// A missing object gives 0, so callers can compare the kind without a null check of their own.
uint8_t KindOf(int16_t object) {
  ObjectHeader* h = HostGetObjectHeader(object);
  return h ? h->kind : 0;
}

// The buffer starts zeroed, so a string that cannot be loaded comes back empty.
std::string LoadStr(HINSTANCE instance, UINT id) {
  char buf[256] = {};
  LoadString(instance, id, buf, sizeof buf);
  return buf;
}

// The address of the handle inside the document record, for host calls that take the variable
// itself. Read the value through EditHandle instead, because the address may be unaligned.
HostHandle* EditVar(const WrapContext& ctx) {
  return ctx.document ? reinterpret_cast<HostHandle*>(ctx.document + doc::kTextEdit) : nullptr;
}

// The handle itself: the document record keeps it unaligned.
HostHandle EditHandle(const WrapContext& ctx) {
  HostHandle h = 0;
  if (ctx.document) std::memcpy(&h, ctx.document + doc::kTextEdit, sizeof h);
  return h;
}

// Locks the handle anew on each call. Callers fetch the record again after a block is freed or
// resized, or after the host has updated the edit, rather than trust an older pointer.
TextEditRecord* EditRecord(const WrapContext& ctx) {
  HostHandle h = EditHandle(ctx);
  return h ? static_cast<TextEditRecord*>(HostLockHandle(h)) : nullptr;
}

bool Editing() { return HostGetValueShort(HV_EDIT_TEXT_OBJECT) != -1; }

// The three calls that hand a rebuilt block to the host's layout.
void StepText(int16_t flag) {
  // The flag is raised just for the layout step and goes back to 0, so later host steps do not see
  // it. Wrap and slant changes pass -1, RemoveWrap passes 255.
  HostSetValueShort(HV_TEXT_EDIT_FLAG, flag);
  HostTextEditStep36();
  HostSetValueShort(HV_TEXT_EDIT_FLAG, 0);
}

LongRect IntegerBounds(int16_t object) {
  LongRect b{};
  HostGetObjectBounds(&b, object);
  // Drops the fraction towards minus infinity: 10.75 (0x000AC000) becomes 10.0, and -0.5
  // (0xFFFF8000) becomes -1.0. The unsigned cast avoids shifting a negative value left.
  auto whole = [](Fixed v) { return static_cast<Fixed>(static_cast<uint32_t>(v >> 16) << 16); };
  return LongRect{whole(b.top), whole(b.left), whole(b.bottom), whole(b.right)};
}

// ---- drawing the shapes solid -------------------------------------------------------------------

HostProc* DrawTable() { return reinterpret_cast<HostProc*>(HostGetValueLong(HV_DRAW_PROCS)); }

PortRecord* Port() {
  PortRecord* port = nullptr;
  HostGetSetValue(HV_PORT, &port, kValueGet);
  return port;
}

// Inside a macro instance: the text and background colours are black, lines draw white-free.
void MacroTextColor(const ColorRecord*) {
  if (PortRecord* port = Port()) {
    HostSetColorBlack913(&port->lineColor);
    port->lineColor.flags = 0x8000;
    if (port->dc) SetTextColor(static_cast<HDC>(port->dc), 0);
  }
}
void MacroBackColor(const ColorRecord*) {
  if (PortRecord* port = Port()) {
    HostSetColorBlack913(&port->fillColor);
    port->fillColor.flags = 0x8000;
    if (port->dc) SetBkColor(static_cast<HDC>(port->dc), 0);
  }
}
void MacroRasterOp(int16_t) {
  if (PortRecord* port = Port()) {
    if (port->dc) SetROP2(static_cast<HDC>(port->dc), R2_WHITE);
    port->transferMode = 0;
  }
}

using TextHook = void (*)(int16_t mode, int16_t object);
TextHook g_hostTextHook = nullptr;
int16_t g_solidPattern = 1;

// Each text inside a macro instance is drawn with solid pen and fill patterns by the host's own
// text procedure.
void SolidTextHook(int16_t mode, int16_t object) {
  ObjectHeader* h = HostGetObjectHeader(object);
  if (!h || !g_hostTextHook) return;
  ObjectHeader saved;
  std::memcpy(&saved, h, sizeof saved);
  h->penPattern = static_cast<uint8_t>(g_solidPattern);
  h->fillPattern = static_cast<uint8_t>(g_solidPattern);
  g_hostTextHook(mode, object);
  // The header is looked up again because the drawing call may have moved it. Copying back the
  // whole header restores both patterns at once.
  if ((h = HostGetObjectHeader(object))) std::memcpy(h, &saved, sizeof saved);
}

// "Solid" is the object's outline and inside: the host's mode bits are 1 frame and 2 fill, and a
// fill alone leaves a rectangle's last column and row (a pen-less GDI rectangle) uncovered.
constexpr int16_t kDrawSolid = kDrawFrame | kDrawFill;

// Draws by changing the object's own header for a moment: patterns, colours, pen mode and flags
// are overwritten, the host draws, and the saved header is put back at the end. A branch that
// returned early after the save would leave the user's object altered.
void DrawSolid(int16_t object, int depth) {
  ObjectHeader* h = HostGetObjectHeader(object);
  // Levels 0 to 64 are drawn and anything nested deeper is skipped, which bounds the recursion.
  if (!h || depth > 64) return;
  if (h->kind == OBJ_GROUP) {
    int16_t n = HostGetListItem(object, kListCount);
    // A group has nothing drawn for itself; its members go through the same steps, each with its
    // own saved header.
    for (int16_t i = 0; i < n; ++i) DrawSolid(HostGetListItem(object, i), depth + 1);
    return;
  }
  // The host's DrawProcTable slot 1 is its begin-feedback, which would put the port back on the
  // view in the middle of the bitmap's drawing: the solid state is set through slot 71 alone.
  const uint8_t solidRows[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  int16_t solid = HostCall50(solidRows);
  // SolidTextHook has no parameter for the pattern, so it finds the number here.
  g_solidPattern = solid;
  LongRect bounds{};
  HostGetObjectBounds(&bounds, object);
  if (h->kind == OBJ_TEXT) {
    // WrapShape skips texts that are selected directly, so a text gets here as a member of a
    // group. It returns before the header is touched and needs no restore.
    HostCall49(&bounds, object);
    return;
  }
  HostProc* table = DrawTable();
  using PatternNumberProc = void (*)(int16_t);
  if (table && table[71]) reinterpret_cast<PatternNumberProc>(table[71])(solid);
  // Taken before the first change, so the copy holds the object's real look.
  ObjectHeader saved;
  std::memcpy(&saved, h, sizeof saved);
  h->penPattern = static_cast<uint8_t>(solid);
  h->fillPattern = static_cast<uint8_t>(solid);
  std::memset(h->foreColor, 0, sizeof h->foreColor);
  std::memset(h->backColor, 0, sizeof h->backColor);
  h->host44 = 0;
  h->penMode = 8;
  h->flags &= static_cast<uint16_t>(~0x2u);
  if (h->kind == OBJ_LINE) {
    HostSetObjectState51(object, 1);
    HostCall52(&bounds, object);
  } else if (h->kind == OBJ_POLYGON || h->kind == OBJ_CURVE) {
    HostDrawObjectMode(kDrawSolid, object);
  } else if (HostQueryObject53(object) != 0) {
    h->penMode = 0;
    HostDrawObjectMode(kDrawSolid, object);
  } else if (h->kind == OBJ_TOOL && h->owner == kMacroSignature) {
    // A macro instance draws its own parts with their own colours, which the header changes above
    // do not reach. Its drawing is therefore steered by replacing entries in the host's procedure
    // tables around the draw call.
    HostProc* capture = HostGetDrawProcs();
    HostProc* hooks = HostGetTextHooks();
    if (capture) {
      using ColorProc = void (*)(const ColorRecord*);
      using RasterOpProc = void (*)(int16_t);
      capture[65] = reinterpret_cast<HostProc>(static_cast<ColorProc>(&MacroTextColor));
      capture[66] = reinterpret_cast<HostProc>(static_cast<ColorProc>(&MacroBackColor));
      capture[DP_SET_RASTER_OP] = reinterpret_cast<HostProc>(static_cast<RasterOpProc>(&MacroRasterOp));
    }
    if (hooks) {
      // The host's procedure must be saved before the slot is replaced: SolidTextHook calls
      // through it, and in the other order it would call itself without end.
      g_hostTextHook = reinterpret_cast<TextHook>(hooks[5]);
      hooks[5] = reinterpret_cast<HostProc>(&SolidTextHook);
    }
    HostDrawObjectMode(3, object);
    if (capture) HostRestoreDrawProcs();
    HostCall933();
    g_hostTextHook = nullptr;
  } else {
    HostDrawObjectMode(kDrawSolid, object);
  }
  if ((h = HostGetObjectHeader(object))) std::memcpy(h, &saved, sizeof saved);
}

// ---- Inside and Outside --------------------------------------------------------------------------

// The port words the bitmap's drawing changes: origin (+295, 8 bytes) and the first scale pair.
struct PortWords {
  // Kept as raw bytes, since WrapShape just zeroes them and copies them back.
  uint8_t origin[8];
  Fixed scaleH, scaleV;
};

// Takes ownership of table: it becomes the record's extension, or is freed when there is no edit
// record. A frame link in the old block is carried over to the new one.
void InstallTable(const WrapContext& ctx, int16_t text, HostHandle table) {
  TextEditRecord* rec = EditRecord(ctx);
  if (!rec) {
    HostFreeHandle(table);
    return;
  }
  bool linked = false;
  TextWrapRecord link{};
  if (rec->flags & TER_HAS_EXTENSION) {
    auto* block = static_cast<uint8_t*>(HostLockHandle(rec->extension));
    // The size is checked first, so a block too short for a TextExtension is treated as having no
    // link.
    if (block && HostGetHandleSize(rec->extension) >= static_cast<int32_t>(sizeof(TextExtension))) {
      uint16_t flags;
      std::memcpy(&flags, block, sizeof flags);
      if (flags & TXE_LINK) {
        if (TextWrapRecord* r = HostGetTextWrapRecord(block)) {
          link = *r;
          linked = true;
        }
      }
    }
  }
  // The link has been copied out by now; freeing the old block any earlier would lose it.
  if (rec->extension) HostFreeHandle(rec->extension);
  rec = EditRecord(ctx);
  rec->extension = table;
  rec->word88 = 0;
  rec->flags |= TER_HAS_EXTENSION;
  if (linked) {
    auto* block = static_cast<uint8_t*>(HostLockHandle(table));
    if (TextWrapRecord* r = HostGetTextWrapRecord(block)) {
      *r = link;
      uint16_t flags;
      std::memcpy(&flags, block, sizeof flags);
      flags |= TXE_LINK;
      std::memcpy(block, &flags, sizeof flags);
    }
  }
  if (ObjectHeader* h = HostGetObjectHeader(text)) h->param2 = 0;
}

// Works in three stages: draw the shapes into an offscreen port, build the margin table from the
// bits, then open the text and install the table. Port state changed in the first stage is
// restored before any return, and the text is not touched until a table exists.
void WrapShape(const WrapContext& ctx, bool outside) {
  std::vector<int16_t> sel = Selection();
  HostBusyTick();
  int16_t text = 0, shape = 0;
  LongRect area{};
  if (outside) {
    // With several texts selected, the first in the list gets the wrap; the others are neither
    // wrapped nor drawn as shapes.
    for (int16_t o : sel) {
      if (KindOf(o) == OBJ_TEXT) {
        text = o;
        break;
      }
    }
    if (!text) return;
    area = IntegerBounds(text);
    // The selection's bottom: whatever lies below the frame still shapes it.
    LongRect all = IntegerBounds(1);
    if (all.bottom > area.bottom) area.bottom = all.bottom;
  } else {
    if (sel.size() != 2) return;
    // If the first object is not a text, the second is assumed to be; the kind check further down
    // rejects the pair when it is not.
    text = KindOf(sel[0]) == OBJ_TEXT ? sel[0] : sel[1];
    shape = text == sel[0] ? sel[1] : sel[0];
    area = IntegerBounds(shape);
  }
  HostBusyTick();
  if (KindOf(text) != OBJ_TEXT || HostIsObjectLocked(text)) return;
  // One pixel per unit, so the bitmap size is the difference of the whole parts: left 10.0 and
  // right 110.0 give w = 100.
  int32_t w = (area.right - area.left) >> 16, hgt = (area.bottom - area.top) >> 16;

  auto* output = reinterpret_cast<HostProc*>(HostGetValueLong(HV_OUTPUT_PROCS));
  if (output) OutputProc<OP_BEGIN_PASS>(output)();
  auto* port = new (std::nothrow) HostOffscreenPort{};
  if (port) port->slots = HostOffscreenPortClass();
  PortRecord* hp = Port();
  PortWords words{};
  if (hp) {
    // A zero origin and a scale of 1 replace the view's own scroll and zoom words, or the shapes
    // would be drawn at the view's scale. The old values are kept for the restore below.
    std::memcpy(words.origin, reinterpret_cast<uint8_t*>(hp) + 295, 8);
    words.scaleH = hp->scale[kPortScaleH];
    words.scaleV = hp->scale[kPortScaleV];
    std::memset(reinterpret_cast<uint8_t*>(hp) + 295, 0, 8);
    hp->scale[kPortScaleH] = kFixedOne;
    hp->scale[kPortScaleV] = kFixedOne;
  }
  HostSetValueShort(HV_1, 1);
  RECT covered{};
  bool anyCovered = false;
  WrapBits bm;
  if (port) {
    int16_t windowRect[4] = {static_cast<int16_t>(area.left >> 16), static_cast<int16_t>(area.top >> 16),
                             static_cast<int16_t>(area.right >> 16), static_cast<int16_t>(area.bottom >> 16)};
    LongRect frame{};
    HostWindowRectToDoc(windowRect, &frame);
    // The sizes are passed on as int16_t, so a larger one would wrap: 40000 would arrive as
    // -25536. An empty area is refused here too.
    bool made = w > 0 && hgt > 0 && w <= 0x7FFF && hgt <= 0x7FFF &&
                OffscreenCall<OSP_CREATE>(port)(port, &frame, 1, static_cast<int16_t>(w), static_cast<int16_t>(hgt),
                                                0, 0, 0, 1) == 0;
    if (made) {
      if (OffscreenCall<OSP_BEGIN_DRAWING>(port)(port) == 0) {
        for (int16_t o : sel) {
          if (KindOf(o) == OBJ_TEXT) continue;
          HostBusyTick();
          DrawSolid(o, 0);
        }
        OffscreenCall<OSP_END_DRAWING>(port)(port);
      }
      // For Inside, the ground around the shape is what the text must avoid. Inverting makes that
      // the covered part, so the same row cleaning and table building serve both commands.
      if (!outside) OffscreenCall<OSP_INVERT>(port)(port);
      if (const OffscreenBits* d = OffscreenBitsCall(port)(port)) {
        bm.bits = d->bits;
        bm.stride = d->stride;
        bm.width = w;
        bm.height = hgt;
      }
      anyCovered = OffscreenCall<OSP_COVERED_RECT>(port)(port, &covered) != 0 && covered.right > covered.left &&
                   covered.bottom > covered.top;
      // Rows outside the covered rectangle hold nothing to clean, so just its rows are passed.
      if (anyCovered && bm.bits) {
        OffscreenCall<OSP_LOCK_BITS>(port)(port, 1);
        CleanRows(bm, covered.top, covered.bottom);
      }
    } else {
      // A null port records the failure; the return waits until the port words are restored and
      // the output pass is ended.
      OffscreenCall<OSP_DESTROY>(port)(port);
      port = nullptr;
    }
  }
  if ((hp = Port())) {
    std::memcpy(reinterpret_cast<uint8_t*>(hp) + 295, words.origin, 8);
    hp->scale[kPortScaleH] = words.scaleH;
    hp->scale[kPortScaleV] = words.scaleV;
  }
  if (output) OutputProc<OP_END_PASS>(output)();
  HostSetValueShort(HV_1, 0);
  if (!port) return;
  HostHandle table = 0;
  if (anyCovered && bm.bits) {
    table = BuildMarginTable(bm);
  } else if (!anyCovered) {
    // Nothing was covered: the user is told, the table stays 0 and the text is left as it was.
    HostShowAlert(LoadStr(ctx.instance, outside ? 1208 : 1209).c_str());
  }
  // bm.bits points at the port's own bits, so the port must live until the table is built.
  OffscreenCall<OSP_DESTROY>(port)(port);
  if (!table) return;

  HostSetCursor(kBusyCursor);
  HostBeginObjectChange(text);
  HostUpdateDocument();
  LongRect was{};
  HostGetObjectBounds(&was, text);
  // For Inside the text takes over the shape's frame, because the table's rows were measured from
  // that area. The earlier bounds are kept in was, to be put back if the wrap fails.
  if (!outside) HostSetObjectBounds(&area, text);
  HostEditTextObject(text);
  if (!Editing()) {
    // The table still belongs to this function here; after InstallTable it must not be freed.
    HostFreeHandle(table);
    if (!outside) HostSetObjectBounds(&was, text);
    HostEndObjectChange(text);
    return;
  }
  InstallTable(ctx, text, table);
  HostUpdateTextEdit(EditVar(ctx));
  StepText(-1);
  // A text the host could not store with its table keeps its frame too.
  if (!outside && !CarriesWrap(text)) HostSetObjectBounds(&was, text);
  HostEndObjectChange(text);
  HostUpdateDocument();
  HostAfterEdit28();
}

// ---- Slant Margin ----------------------------------------------------------------------------------

TextExtension BlockHead(HostHandle block) {
  // A copy, so it stays valid after the block is resized. A missing or short block gives a zeroed
  // head, which reads as neither linked nor slanted.
  TextExtension head{};
  auto* p = static_cast<uint8_t*>(HostLockHandle(block));
  if (p && HostGetHandleSize(block) >= static_cast<int32_t>(sizeof head)) std::memcpy(&head, p, sizeof head);
  return head;
}

// Saves the frame link, takes an earlier wrap off, then lays an unpainted rectangle over the text
// and starts the host's drag on it. The slant itself is applied later by WrapSlantReport, with the
// link held in g_slant until then.
void SlantMargin(const WrapContext& ctx) {
  std::vector<int16_t> sel = Selection();
  if (sel.size() != 1 || KindOf(sel[0]) != OBJ_TEXT || HostIsObjectLocked(sel[0])) return;
  int16_t text = sel[0];
  g_slant.saved = false;
  HostSetCursor(kBusyCursor);
  HostDeselectAll();
  HostEditTextObject(text);
  TextEditRecord* rec = EditRecord(ctx);
  if (Editing() && rec && (rec->flags & TER_HAS_EXTENSION)) {
    TextExtension head = BlockHead(rec->extension);
    if (head.flags & TXE_LINK) {
      if (TextWrapRecord* r = HostGetTextWrapRecord(HostLockHandle(rec->extension))) {
        g_slant.link = *r;
        g_slant.saved = true;
      }
    }
    rec->flags &= ~TER_HAS_EXTENSION;
    if ((head.flags & ~TXE_LINK) == TXE_SLANTED) {
      // The saved width is one more than the frame's: a frame from 20 to 120 is stored as 101,
      // which gives 100 here. In a slanted block endRow holds the slope; a negative one means the
      // right edge stays and the left is recomputed, otherwise the reverse.
      int16_t width = static_cast<int16_t>((head.firstRow >> 16) - 1);
      if (head.endRow < 0) {
        rec->frame[0] = static_cast<int16_t>(rec->frame[2] - width);
      } else {
        rec->frame[2] = static_cast<int16_t>(rec->frame[0] + width);
      }
    }
    HostUpdateTextEdit(EditVar(ctx));
    HostTextEditStep36();
  }
  HostSetValueShort(HV_EDIT_TEXT_OBJECT, -1);

  // The text was stored without its link above: every way out before the drag starts puts the
  // link back (the guide's drag does it in its reports).
  auto putBack = [&] {
    if (g_slant.saved && HostEditTextObject(text) != -1 && Editing()) {
      if (HostHandle h = EditHandle(ctx)) AttachTextExtension(static_cast<int32_t>(h), text, &g_slant.link);
      StepText(-1);
    }
    g_slant.saved = false;
  };
  int16_t guide = HostNewObject();
  if (guide == -1 || guide <= 0) {
    putBack();
    return;
  }
  HostSetObjectKind(OBJ_RECT, guide);
  if (ObjectHeader* g = HostGetObjectHeader(guide)) {
    g->penPattern = 0;
    g->fillPattern = 0;
    g->param1 = kGuideMarker;
    // TextOf reads this back. Going through uint16_t keeps the id in the low 16 bits with no sign
    // bits above it.
    g->linkedObject = static_cast<uint32_t>(static_cast<uint16_t>(text));
  }
  LongRect b{};
  HostGetObjectBounds(&b, text);
  HostSetObjectBounds(&b, guide);
  HostSelectObject(guide);
  if (ctx.document) {
    // The handle is freed and zero is written back, so the document record does not keep a dead
    // handle. memcpy is used because the field may be unaligned.
    HostHandle old;
    std::memcpy(&old, ctx.document + 2566, sizeof old);
    if (old) HostFreeHandle(old);
    old = 0;
    std::memcpy(ctx.document + 2566, &old, sizeof old);
  }
  HostSetValueShort(HV_SELECTION_LIST, 97);
  HostSetValueShort(HV_168, 3);
  // -99 is handled as a drag that did not start, so no report can be counted on to restore the
  // link.
  if (HostCall30(0, 0, guide) == -99) {
    putBack();  // before the guide goes
    HostCall45();
    HostDisposeObject(guide);
    return;
  }
  HostUpdateDocument();
  HostAfterEdit28();
  HostSetValueLong(HV_175, static_cast<intptr_t>(kTextUtilitiesSignature));
  HostSetValueByte(HV_176, 1);
}

// The low half of linkedObject is the text's id, and 0 stands for none.
int16_t TextOf(int16_t object) {
  ObjectHeader* h = HostGetObjectHeader(object);
  return h ? static_cast<int16_t>(h->linkedObject & 0xFFFF) : 0;
}

// Ends a report that gives no slant. The layout step runs even without a saved link, so the text
// is laid out again either way.
void PutLinkBack(const WrapContext& ctx, int16_t text) {
  if (!text || HostEditTextObject(text) == -1 || !Editing()) return;
  if (g_slant.saved) {
    if (HostHandle h = EditHandle(ctx)) AttachTextExtension(static_cast<int32_t>(h), text, &g_slant.link);
  }
  StepText(-1);
}

// Turns the edited text's block into a slanted one with slope s. The width from before the first
// slant is carried from block to block, so repeated reports in one drag each start from the
// original width instead of adding up.
void ApplySlope(const WrapContext& ctx, int16_t text, Fixed s) {
  HostHandle* var = EditVar(ctx);
  TextEditRecord* rec = EditRecord(ctx);
  if (!var || !rec) return;
  bool had = (rec->flags & TER_HAS_EXTENSION) != 0;
  // Copied before the resize below, which cuts the block to its plain size and drops any margin
  // rows.
  TextExtension old = had ? BlockHead(rec->extension) : TextExtension{};
  HostHandle ext = rec->extension;
  HostSetHandleSize(&ext, kTextExtensionPlainSize);
  // On failure the record has not been changed yet, so returning leaves the text as it was.
  if (HostMemError() != 0) return;
  rec = EditRecord(ctx);
  rec->extension = ext;
  int16_t edited = HostGetValueShort(HV_EDIT_TEXT_OBJECT);
  int16_t corner = HostGetValueShort(HV_190);
  if (had && (old.flags & ~TXE_LINK) == TXE_SLANTED) {
    int16_t width = static_cast<int16_t>((old.firstRow >> 16) - 1);
    // Picks the edge that stays while the width is restored. For a frame of 20 to 150 with a
    // stored width of 100, keeping the right edge gives 50 to 150 and keeping the left gives 20 to
    // 120.
    bool keepRight = (old.endRow < 0 && corner >= 2) || (old.endRow >= 0 && corner < 2);
    if (keepRight) {
      rec->frame[0] = static_cast<int16_t>(rec->frame[2] - width);
    } else {
      rec->frame[2] = static_cast<int16_t>(rec->frame[0] + width);
    }
  } else {
    // First slant of this text: the current width is recorded with one added, so 20 to 120 is
    // stored as 101. The readers subtract that one again.
    old.firstRow = static_cast<Fixed>((rec->frame[2] - rec->frame[0] + 1) << 16);
  }
  int16_t before[4];
  // Taken after the width is restored and before the host updates the edit, so the shift below
  // measures just what the update moved.
  std::memcpy(before, rec->frame, sizeof before);
  auto* block = static_cast<uint8_t*>(HostLockHandle(ext));
  if (!block) return;
  TextExtension head{};
  head.flags = static_cast<uint16_t>(TXE_SLANTED | (g_slant.saved ? TXE_LINK : 0));
  head.signature = kTextUtilitiesSignature;
  head.firstRow = old.firstRow;  // the saved width: kept from the first slant, or just taken
  // The sign matters later: SlantMargin and the next report use it to choose which edge to keep.
  head.endRow = s;
  head.slopeSign = s < 0 ? -1 : 0;
  std::memcpy(block, &head, sizeof head);
  if (g_slant.saved) {
    if (TextWrapRecord* r = HostGetTextWrapRecord(block)) *r = g_slant.link;
  }
  rec->word88 = 0;
  rec->flags |= TER_HAS_EXTENSION;
  if (ObjectHeader* h = HostGetObjectHeader(edited)) h->param2 = 0;
  HostUpdateTextEdit(var);
  if (corner == 0 || corner == 1) {
    // The edge the user did not drag stays where it was.
    rec = EditRecord(ctx);
    if (!rec) return;
    // A negative slope holds the right edge, any other the left. If the left edge was 20 and the
    // update made it 26, dh is -6 and both edges move back by 6, which keeps the width.
    int16_t dh = s < 0 ? static_cast<int16_t>(before[2] - rec->frame[2]) : static_cast<int16_t>(before[0] - rec->frame[0]);
    if (dh != 0) {
      rec->frame[0] = static_cast<int16_t>(rec->frame[0] + dh);
      rec->frame[2] = static_cast<int16_t>(rec->frame[2] + dh);
      HostUpdateTextEdit(var);
    }
  }
  (void)text;
}

}  // namespace

// Items are addressed by position, so adding or moving one in the menu means changing these
// numbers. Positions 2 and 4 are left alone.
void UpdateWrapMenu(HMENU menu) {
  if (!menu) return;
  WrapMenuState st = WrapMenuForSelection();
  auto enable = [&](UINT position, bool on) {
    EnableMenuItem(menu, position, MF_BYPOSITION | (on ? MF_ENABLED : (MF_GRAYED | MF_DISABLED)));
  };
  enable(0, st.inside);
  enable(1, st.outside);
  enable(3, st.slant);
  enable(5, st.remove);
}

// Handles the selected texts one by one, skipping locked ones and those without an extension. A
// block with a frame link is reduced to that link; any other is emptied and its flag cleared.
void RemoveWrap(const WrapContext& ctx) {
  HostBeginObjectChange(1);
  HostUpdateDocument();
  HostSetCursor(kBusyCursor);
  bool changed = false;
  for (int16_t text : Selection()) {
    if (KindOf(text) != OBJ_TEXT || HostIsObjectLocked(text)) continue;
    HostEditTextObject(text);
    TextEditRecord* rec = EditRecord(ctx);
    if (!Editing() || !rec || !(rec->flags & TER_HAS_EXTENSION)) continue;
    changed = true;
    TextExtension head = BlockHead(rec->extension);
    // Undoes the slant's width change from the left edge: left 20 and a stored 101 give 20 + 101 -
    // 1 = 120.
    if (head.flags >= TXE_SLANTED) rec->frame[2] = static_cast<int16_t>(rec->frame[0] + (head.firstRow >> 16) - 1);
    HostHandle ext = rec->extension;
    if (head.flags & TXE_LINK) {
      TextWrapRecord link{};
      // The link is copied out before the flags change and written back afterwards, because the
      // record's place is asked for again under the new flags.
      if (TextWrapRecord* r = HostGetTextWrapRecord(HostLockHandle(ext))) link = *r;
      auto* block = static_cast<uint8_t*>(HostLockHandle(ext));
      uint16_t flags = TXE_LINK;
      std::memcpy(block, &flags, sizeof flags);
      if (TextWrapRecord* r = HostGetTextWrapRecord(block)) *r = link;
      HostSetHandleSize(&ext, kTextExtensionPlainSize);
    } else {
      HostSetHandleSize(&ext, 0);
      rec = EditRecord(ctx);
      rec->flags &= ~TER_HAS_EXTENSION;
    }
    // The resize takes ext by address and may change it, so the value is stored back through a
    // freshly fetched record.
    rec = EditRecord(ctx);
    rec->extension = ext;
    HostUpdateTextEdit(EditVar(ctx));
    StepText(255);
  }
  if (changed) HostEndObjectChange(1);
  HostUpdateDocument();
}

void WrapCommand(const WrapContext& ctx, int id) {
  // SlantMargin sets this value to 97 when it starts a drag, so wrap commands are refused while
  // that value stands.
  if (HostGetValueShort(HV_SELECTION_LIST) != 1) return;
  switch (id) {
    case kWrapInside: WrapShape(ctx, false); break;
    case kWrapOutside: WrapShape(ctx, true); break;
    // Returns without the closing refresh, since the drag may still be running and its result
    // arrives through WrapSlantReport.
    case kWrapSlant: SlantMargin(ctx); return;
    case kWrapRemove: RemoveWrap(ctx); break;
    default: return;
  }
  HostUpdateObjectBounds(1);
  HostSendCommand26(91, 1, 1, 0, 0, 0, 0);
}

int32_t WrapLineHook(ToolParams* pb) {
  return SlantLineShift(reinterpret_cast<const uint8_t*>(pb->msgData), reinterpret_cast<uint8_t*>(pb->msgArg));
}

// Called for the reports of a guide drag, with release set on the last. A usable edge slants the
// text; otherwise the link is put back.
void WrapSlantReport(const WrapContext& ctx, ToolParams* pb, bool release) {
  const auto* report = reinterpret_cast<const int16_t*>(pb->msgArg);
  if (!report) return;
  int16_t b = report[1];
  ObjectHeader* bh = HostGetObjectHeader(b);
  if (!bh || bh->param1 != kGuideMarker) return;
  // With an attached object, the text's id is read from that object and the edge from the data of
  // b; without one, b itself names the text.
  int16_t t = bh->attachedObject;
  bool slanted = false;
  if (t) {
    auto* data = static_cast<const uint8_t*>(HostGetObjectData(b));
    LongPt p2{}, p3{};
    int32_t count = 0;
    if (data) std::memcpy(&count, data + 4, sizeof count);
    // The points start at offset 8 and take 8 bytes each, so the second is at 16 and the third at
    // 24. Fewer than three points would make the second read run past them.
    if (data && count >= 3) {
      std::memcpy(&p2, data + 16, sizeof p2);
      std::memcpy(&p3, data + 24, sizeof p3);
      bool ok = false;
      Fixed s = EdgeSlope(p2, p3, &ok);
      // A level edge has no slope: the report is taken as a release without a slant.
      if (ok) {
        int16_t text = TextOf(t);
        if (text && HostEditTextObject(text) != -1 && Editing()) {
          ApplySlope(ctx, text, s);
          StepText(-1);
        }
        slanted = true;
      }
    }
    if (!slanted) PutLinkBack(ctx, TextOf(t));
  } else {
    PutLinkBack(ctx, TextOf(b));
  }
  // Earlier reports keep the guide and the saved link, because each new slope writes the link into
  // the block again.
  if (release) {
    HostDisposeObject(b);
    g_slant.saved = false;
  }
}

// Forgets a saved link without writing it back to any text.
void WrapReset() { g_slant = SlantState{}; }

}  // namespace typespec
