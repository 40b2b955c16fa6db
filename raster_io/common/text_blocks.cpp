// The text importers' block builder (text_blocks.h): text blocks made and filled through the
// host's text editor, chained into one flow, placed and grouped.
#include "text_blocks.h"

#include <algorithm>
#include <cstring>

#include "host/object.h"
#include "host/text.h"
#include "host/values.h"
#include "text_tools.h"
#include "text_link.h"

namespace textblocks {
namespace {

constexpr int16_t kHeadCorner = -1000;
constexpr int16_t kHeadFarCorner = -800;

void SetEditValues(int16_t on) {
  // The flag is one byte, the quiet switch a word; the flag goes first.
  uint8_t flag = static_cast<uint8_t>(on);
  int16_t quiet = on;
  HostGetSetValue(HV_TEXT_EDIT_FLAG, &flag, 1);
  HostGetSetValue(HV_TEXT_EDIT_QUIET, &quiet, 1);
}

int16_t FontNumber(const char* name, int16_t fallback) {
  uint8_t counted[256];
  HostCToPString(name, counted);
  int16_t font = fallback;
  HostGetFontNumber(counted, &font);
  return font;
}

// A block's height in whole units, rounded up: the flow between linked frames keeps a frame at
// this height, and a height cut down to the whole unit below would push the block's last line on
// to the next block, and the last block's into the hidden head, out of sight.
int16_t BlockHeight(int16_t object) {
  LongRect b{};
  HostGetObjectBounds(&b, object);
  const int64_t height = (static_cast<int64_t>(b.bottom) - b.top + 0xFFFF) >> 16;
  return static_cast<int16_t>(std::clamp<int64_t>(height, 0, 32767));
}

void SetOwner(int16_t object) {
  if (ObjectHeader* h = HostGetObjectHeader(object)) h->owner = kTextUtilitiesSignature;
}

// A link that cannot be attached leaves that block unlinked and the others go on; false then.
bool Attach(int16_t object, TextWrapRecord record) {
  HostHandle* slot = texttools::EditSlot();
  if (!slot || HostEditTextObject(object) == -1) return false;
  return texttools::AttachTextExtension(static_cast<int32_t>(texttools::EditRecord()), object, &record) == 0;
}

int32_t OpenTextLength(HostHandle edit) { return texttools::EditField(edit, offsetof(TextEditRecord, textLength)); }

void StoreAndClose() {
  if (HostHandle* slot = texttools::EditSlot()) HostUpdateTextEdit(slot);
  HostTextEditStep36();
}

// The hidden head the last block's `next` names: a text outside every layer list. -1 when it
// cannot be made or given its record (then no such object is left).
int16_t CreateChainHead(int16_t last) {
  const int16_t head = HostNewObject();
  if (head <= -1) return -1;
  HostSetObjectKind(OBJ_TEXT, head);
  if (ObjectHeader* h = HostGetObjectHeader(head)) {
    h->bounds[0] = kHeadCorner;
    h->bounds[1] = kHeadCorner;
    h->bounds[2] = kHeadFarCorner;
    h->bounds[3] = kHeadFarCorner;
  }
  bool linked = false;
  HostHandle* slot = texttools::EditSlot();
  if (slot && HostEditTextObject(head) != -1) {
    SetOwner(head);
    TextWrapRecord r{kHolderExtent, last, 0, 0, 0, 0, head};
    linked = texttools::AttachTextExtension(static_cast<int32_t>(texttools::EditRecord()), head, &r) == 0;
    StoreAndClose();
  }
  if (!linked || HostIsFlowingText(head) != 1) {
    HostDisposeObject(head);
    return -1;
  }
  HostUnlinkObject(head);
  return head;
}

}  // namespace

LongRect NextBlockRect(int16_t previous) {
  LongRect b{};
  HostGetObjectBounds(&b, previous);
  return LongRect{0, b.right, 10 << 16, b.right + (10 << 16)};
}

// The host's text services leave HostMemError -108 when memory ran short while they stored the
// open text: what the call was to set (a run, its attributes, the caret) is lost.
namespace {
bool Stored() { return HostMemError() != kHostMemFull; }
}  // namespace

int16_t CreateTextBlock(LongRect* rect, Importer who) {
  const int16_t object = HostNewObject();
  if (object <= -1) return -1;
  HostSetObjectKind(OBJ_TEXT, object);
  // 6.5 inches of 72 units.
  rect->right += HostFixedMultiply(72 << 16, HostRealToFixed(6.5L));
  HostSetObjectBounds(rect, object);
  if (ObjectHeader* h = HostGetObjectHeader(object)) {
    h->fillPattern = 0;
    h->param2 = 0;
    h->foreColor[0] = h->foreColor[1] = h->foreColor[2] = 0;
  }
  SetEditValues(1);
  if (HostEditTextObject(object) == -1) {
    SetEditValues(0);
    // An empty text that can take no characters is no part of the drawing.
    HostDisposeObject(object);
    return -1;
  }
  if (who == Importer::Text) {
    alignas(4) TextAttributeRecord a{};
    a.font = FontNumber("Arial", 0);
    a.size = 12;
    if (HostHandle* slot = texttools::EditSlot()) HostSetTextAttributes(kPlainMask, &a, 0, slot);
    if (!Stored()) {
      // A block in another face than the import's is not the import's block.
      EndTextBlock(who);
      HostDisposeObject(object);
      return -1;
    }
  }
  return object;
}

int16_t InsertTextRun(int16_t, const char* text, int32_t length, RunFormat* format) {
  HostHandle* slot = texttools::EditSlot();
  if (!slot) return 1;
  alignas(4) TextAttributeRecord a{};  // packed: aligned so the host can write its colour words in place
  char name[sizeof format->fontName];
  std::memcpy(name, format->fontName, sizeof name);
  name[sizeof name - 1] = 0;
  // A face the host does not have is set in the default face.
  a.font = FontNumber(name, FontNumber(kDefaultFont, 0));
  a.style = static_cast<uint8_t>(format->styleBits & 0xFF);
  a.setMark = 0;
  a.size = static_cast<int16_t>(format->size & 0xFFFF);
  const uint32_t rgb = static_cast<uint32_t>(format->red & 0xFF) | static_cast<uint32_t>(format->green & 0xFF) << 8 |
                       static_cast<uint32_t>(format->blue & 0xFF) << 16;
  HostRgbToColorEntry(rgb, a.color);
  a.baselineShift = format->baselineShift;
  a.caseBits = static_cast<uint32_t>(format->caseBits);
  if (format->lineSpacing > 1.0f) {
    format->lineSpacing = 1.0f;
    texttools::SetEditField(texttools::EditRecord(), offsetof(TextEditRecord, spacing), 0x10000);
  }
  HostSetTextAttributes(kRunMask, &a, 0, slot);
  bool whole = Stored();
  HostTextEditSetSelection(kCaretPastEnd, kCaretPastEnd, texttools::EditRecord());
  whole = Stored() && whole;
  const int32_t before = OpenTextLength(texttools::EditRecord());
  HostInsertText(text, length, slot);
  whole = Stored() && OpenTextLength(texttools::EditRecord()) == before + length && whole;
  HostUpdateTextEdit(slot);
  whole = Stored() && whole;
  return whole ? 1 : 0;
}

int16_t InsertPlainText(const char* text, int32_t length) {
  bool whole = false;
  if (HostHandle* slot = texttools::EditSlot()) {
    const int32_t before = OpenTextLength(texttools::EditRecord());
    HostInsertText(text, length, slot);
    whole = Stored() && OpenTextLength(texttools::EditRecord()) == before + length;
  }
  HostBusyTick();
  return whole ? 1 : 0;
}

bool EndTextBlock(Importer who) {
  bool stored = true;
  if (HostHandle* slot = texttools::EditSlot()) {
    HostUpdateTextEdit(slot);
    stored = Stored();
    if (who == Importer::Text) {
      HostSetTextJustification(0, texttools::EditRecord());
      stored = Stored() && stored;
    }
  }
  HostTextEditStep36();
  stored = Stored() && stored;
  int16_t zero = 0;
  HostGetSetValue(HV_TEXT_EDIT_QUIET, &zero, 1);
  uint8_t flag = 0;
  HostGetSetValue(HV_TEXT_EDIT_FLAG, &flag, 1);
  return stored;
}

HostHandle NewTextBlockList() { return HostAllocHandle(0, 2); }

int16_t TextBlockCount(HostHandle list) {
  return list ? static_cast<int16_t>(HostGetHandleSize(list) / 2) : 0;
}

int16_t TextBlockAt(HostHandle list, int16_t index) {
  int16_t object = -1;
  if (index >= 0 && index < TextBlockCount(list))
    std::memcpy(&object, static_cast<const uint8_t*>(HostLockHandle(list)) + 2 * index, sizeof object);
  return object;
}

bool AppendTextBlock(int16_t object, HostHandle* list) {
  if (!list || !*list || object <= 0) return false;
  const int32_t size = HostGetHandleSize(*list);
  HostSetHandleSize(list, size + 2);
  if (HostGetHandleSize(*list) != size + 2) return false;
  std::memcpy(static_cast<uint8_t*>(HostLockHandle(*list)) + size, &object, sizeof object);
  return true;
}

int16_t LinkTextBlocks(HostHandle list) {
  const int16_t count = TextBlockCount(list);
  if (count < 2) return 1;
  int16_t head = -1;
  bool whole = true;
  // Quietly: each block is linked as it was filled. Were the flow to run while the links are
  // half made, it would move whole lines from block to block and the last ones into the hidden
  // head, out of sight; it runs when the user changes the text.
  int16_t quiet = 1;
  HostGetSetValue(HV_TEXT_EDIT_QUIET, &quiet, 1);
  for (int16_t i = 0; i < count; ++i) {
    const int16_t block = TextBlockAt(list, i);
    if (HostEditTextObject(block) == -1) {
      whole = false;
      continue;
    }
    SetOwner(block);
    const int16_t height = BlockHeight(block);
    if (i == 0) {
      StoreAndClose();
      head = CreateChainHead(TextBlockAt(list, static_cast<int16_t>(count - 1)));
      // Without a head the chain simply ends at the last block; the first block's attachment
      // word stays clear, since the host walks it.
      if (head != -1)
        if (ObjectHeader* h = HostGetObjectHeader(block)) h->attachedObject2 = head;
      whole = Attach(block, TextWrapRecord{height, 0, TextBlockAt(list, 1), 0, 0, 0, block}) && whole;
    } else {
      const bool last = i == count - 1;
      const int16_t next = last ? (head != -1 ? head : 0) : TextBlockAt(list, static_cast<int16_t>(i + 1));
      const int16_t nextIsHead = last && head != -1 ? 1 : 0;
      const int16_t previous = TextBlockAt(list, static_cast<int16_t>(i - 1));
      whole = Attach(block, TextWrapRecord{height, previous, next, nextIsHead, 0, 0, block}) && whole;
    }
    StoreAndClose();
    whole = whole && HostIsFlowingText(block) == 1;
  }
  quiet = 0;
  HostGetSetValue(HV_TEXT_EDIT_QUIET, &quiet, 1);
  return whole ? 0 : -1;
}

int16_t PlaceTextImport(HostHandle list, Importer who) {
  const int16_t count = TextBlockCount(list);
  if (count == 0) return -1;
  LongRect b{};
  HostGetObjectBounds(&b, TextBlockAt(list, 0));
  if (who == Importer::Rtf && b.top == 0 && b.left == 0 && b.bottom == 0 && b.right == 0) return 0;
  LongRect extent{0, 0, b.bottom - b.top, b.right - b.left};
  for (int16_t i = 1; i < count; ++i) {
    HostGetObjectBounds(&b, TextBlockAt(list, i));
    extent.right += b.right - b.left;
    if (b.bottom - b.top > extent.bottom) extent.bottom = b.bottom - b.top;
  }
  HostPlaceImport(&extent);
  return 1;
}

bool GroupTextBlocks(HostHandle list) {
  const int16_t count = TextBlockCount(list);
  if (count == 0) return true;
  bool whole = true;
  if (count >= 2) {
    const int16_t group = HostNewObject();
    if (group <= -1) return false;
    HostSetObjectKind(OBJ_GROUP, group);
    for (int16_t i = 0; i < count; ++i) {
      const int16_t block = TextBlockAt(list, i);
      HostAddToGroup(group, block);
      const ObjectHeader* h = HostGetObjectHeader(block);
      whole = whole && h && h->parent == group;
    }
  }
  HostDeselectAll();
  return whole;
}

bool FinishTextImport(HostHandle* list, Importer who) {
  const bool whole = LinkTextBlocks(*list) != -1;
  PlaceTextImport(*list, who);
  const bool grouped = GroupTextBlocks(*list);
  HostFreeHandle(*list);
  *list = 0;
  return whole && grouped;
}

void FoldLineBreaks(char* text, int32_t length) {
  for (int32_t i = 0; i + 1 < length; ++i) {
    if (text[i] == '\r' && text[i + 1] == '\n') {
      text[i] = ' ';
      text[i + 1] = '\r';
      ++i;
    }
  }
}

}  // namespace textblocks
