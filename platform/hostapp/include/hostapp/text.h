// Text objects as tests and dxhost scripts drive them (docs/text-model.md): make a text frame,
// open it, type, select and style through the host's own text services, and read back what the
// object holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/text.h"
#include "hostapp/host.h"

namespace hostapp {

// A new, empty text object with the frame `frame` (its width is the wrapping width), linked
// into the current layer, in the host's current attributes. 0 on failure.
ObjectNumber CreateTextObject(Host& host, const LongRect& frame);
// Opens the text for editing (HostEditTextObject); the caret goes to its end.
bool EditTextObject(Host& host, ObjectNumber text);
// `text open N`: N's text opened for editing: N itself when it is text; the text N carries at
// +38 when N is owned by a loaded tool, which gets TM_NOTIFY_186 (low word N) before the edit
// and TM_TEXT_EDITED (low word N) once EndTextEdit stored it.
bool OpenTextOf(Host& host, ObjectNumber n);
// The object being edited, -1 none.
ObjectNumber EditedTextObject(Host& host);
// On the open text: replace the selection by `chars`, select, apply attributes under a mask.
bool TypeText(Host& host, const std::string& chars);
bool SelectText(Host& host, int32_t start, int32_t end);
bool StyleSelection(Host& host, const TextAttributeRecord& attributes, uint32_t mask);
// Stores the open text into its object and closes it (HostTextEditStep36).
void EndTextEdit(Host& host);

// What a text object holds.
struct TextRunInfo {
  int32_t start = 0;
  int32_t count = 0;
  TextAttributeRecord attributes{};  // the run's style (paragraph fields are the text's)
};
std::string TextOf(Host& host, ObjectNumber text);
std::vector<TextRunInfo> TextRuns(Host& host, ObjectNumber text);
int TextLineCount(Host& host, ObjectNumber text);
// The lines of a text as its layout places them, from the frame's top left: `left` where the
// line's room starts (a wrap band's indent, a slanted margin's shift), `room` the width it was
// broken to, `x` where its first run is drawn, `width` its characters' width.
struct TextLineInfo {
  int32_t start = 0;
  int32_t end = 0;
  Fixed top = 0;
  Fixed height = 0;
  Fixed left = 0;
  Fixed room = 0;
  Fixed x = 0;
  Fixed width = 0;
};
std::vector<TextLineInfo> TextLines(Host& host, ObjectNumber text);

// The host's current attributes (HV_TEXT_ATTRIBUTES).
TextAttributeRecord& CurrentTextAttributes(Host& host);
// A host font number by face name, -1 when the host has no such face.
int16_t TextFontNumber(const std::string& face);

// Script commands (docs/dxhost.md): "text new X1 Y1 X2 Y2", "text type \"...\"",
// "text select START END", "text style ...", "text end", "text show N". Answers 0 when `words`
// is not one of them, 1 when it ran, -1 with `error` when it failed.
int TextScriptCommand(Host& host, const std::vector<std::string>& words, std::string* out, std::string* error);

}  // namespace hostapp
