// What the text tools share: the two-step bracket around a host text-edit call a tool makes
// itself, the collected list of the drawing's text-bearing objects, and bringing the outermost
// group of an edited object up to date.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/services.h"

namespace texttools {

// The opening step: the text-edit flag set (-1) and host value 13 saved into *saved and set to 1.
void OpenTextEditStep(int16_t* saved);
// The closing step: the flag cleared and host value 13 put back from *saved.
void CloseTextEditStep(const int16_t* saved);

// The document's text-edit record (DocumentRecord +2514), and the address of that slot.
HostHandle EditRecord();
HostHandle* EditSlot();
// A 32-bit field of a text-edit record (0 when the handle holds no record).
int32_t EditField(HostHandle record, size_t offset);
void SetEditField(HostHandle record, size_t offset, int32_t value);
// The characters of a text-edit record, bounded by its characters' block.
std::string EditRecordText(HostHandle record);
// The stored characters of a text object (its data: a 38-byte header, the length at +18); a
// non-text object's text child's (header word +38); empty for anything else.
std::string StoredText(int16_t object);
// The object itself when it is a text, else its text child (-1 none).
int16_t TextObjectOf(int16_t object);

// The open text's selection is [start, end).
bool SelectionIs(int32_t start, int32_t end);

// A text's stored data and frame, kept to put back when a change to it did not take (the host
// ran out of memory on the way): `listed` is the object as listed, `text` the text itself.
struct SavedText {
  int16_t listed = -1;
  int16_t text = -1;
  std::vector<uint8_t> data;
  LongRect bounds{};
};
SavedText SaveText(int16_t listed);
// The data and frame put back (the text must not be open), the outermost group brought up to date.
void RestoreText(const SavedText& saved);

// A host handle of 16-bit object numbers: every text object and every object holding editable
// text (HostObjectHasText), layer by layer (each layer's list from index 1: index 0 is not an
// object of the layer), the members of groups in order.
struct ObjectList {
  HostHandle handle = 0;
  int32_t count = 0;
  int16_t at(int32_t i) const;
};
// Frees the list (count 0).
void FreeList(ObjectList* list);
// The list of the whole drawing (the current layer stored first). False when the list could not
// be made or grown: it is then freed, so that nothing runs over part of the drawing.
bool CollectDocument(ObjectList* list);
// The same for the given objects (each, or a group's members, added as above).
bool CollectObjects(ObjectList* list, const int16_t* objects, int32_t n);
// The selection's objects (HostGetListItem on list 1).
bool CollectSelection(ObjectList* list);

// The object's outermost group (the parent word +32 followed up while it names a group) gets its
// bounds brought up to date; an object not in a group gets the call itself, unless it has no
// parent and is no group.
void UpdateOutermostGroup(int16_t object);

}  // namespace texttools
