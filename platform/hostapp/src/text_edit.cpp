// The host's text: text objects, the one text open for editing, the current attributes and the
// values that describe the selected text.
//
// Editing follows the product's shape: HostEditTextObject copies an object's text into the
// text-edit record (DocumentRecord +2514), tools and services change that record, and the text
// goes back into the object on every update and when editing ends. The parts of the stored
// extension record that the edit record has no place for (the fixed part and variable parts 1
// to 4) wait in the model while the text is open.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>

#include "docrec.h"
#include "pipeline.h"
#include "host/values.h"
#include "text_model.h"
#include "win/kernel.h"

namespace hostapp::text {

struct TextState {
  Host::State* s = nullptr;
  TextAttributeRecord current{};    // HV_TEXT_ATTRIBUTES
  void* currentPtr = &current;
  TextAttributeRecord selection{};  // HV_187
  void* selectionPtr = &selection;
  uint32_t valid = 0;               // HV_186
  int16_t mixedStyle = 0;           // HV_240
  int16_t mixedCase = 0;            // HV_241
  int16_t editObject = -1;          // HV_EDIT_TEXT_OBJECT
  uint32_t openHandle = 0;          // the record the open text was written to
  uint32_t fontTable = 0;           // HV_327
  int16_t fontCount = 0;            // HV_328
  Content openExtras;               // what the edit record does not carry
  TextAttributeRecord dialog{};     // the record the Type... command hands the dialog
  bool refreshing = false;
  std::vector<int32_t> layoutStarts;   // the line starts HostGetTextLayout points to
  std::array<uint8_t, 66> windowRecord{};  // its 8 bytes at +58: the frame in window pixels
  void* menuTableVar = nullptr;        // HV_203
  int16_t writtenFrame[4] = {};        // the frame the host last wrote into the open record
  // The user's open text while a tool has a text open in a record of its own (HostNewTextEdit
  // put at +2514 for one HostEditTextObject): HostTextEditActivate brings it back.
  std::vector<uint32_t> toolRecords;  // the records HostNewTextEdit made that are still live
  struct {
    int16_t object = -1;
    uint32_t handle = 0;
    Content extras;
  } stash;
};

namespace {

std::unique_ptr<TextState>& Slot() {
  static std::unique_ptr<TextState>& state = *new std::unique_ptr<TextState>;  // outlives a host that ends at exit
  return state;
}

void MakeFontTable(TextState& t) {
  // 36-byte entries, each a face name with its length byte first.
  t.fontCount = static_cast<int16_t>(FontCount());
  t.fontTable = MemAllocHost(36 * t.fontCount);
  auto* p = static_cast<uint8_t*>(MemLock(t.fontTable));
  for (int i = 0; p && i < t.fontCount; ++i) {
    std::string name = FontName(static_cast<int16_t>(i));
    p[36 * i] = static_cast<uint8_t>(name.size());
    std::memcpy(p + 36 * i + 1, name.data(), name.size());
  }
}

uint32_t* EditHandleVar(Host::State& s) {
  if (s.document.empty()) return nullptr;
  return reinterpret_cast<uint32_t*>(s.document.data() + doc::kTextEdit);
}

uint32_t EditHandle(Host::State& s) {
  uint32_t* v = EditHandleVar(s);
  if (!v) return 0;
  uint32_t h;
  std::memcpy(&h, v, sizeof h);
  return h;
}

bool IsText(Host::State& s, int16_t object) {
  HostObject* o = FindObject(s, object);
  return o && o->header->kind == OBJ_TEXT;
}

Fixed FrameWidth(const ObjectHeader& h, const LongRect& b) {
  if (h.param2 != 0) return 0;  // a caption: one line per line break, no wrapping
  // Bounds from a document may be anything: their difference is taken in 64 bits and saturated.
  return static_cast<Fixed>(std::clamp<int64_t>(int64_t{b.right} - b.left, INT32_MIN, INT32_MAX));
}

// The text laid out in its frame. A slanted margin asks the tool that signed the text's block
// (TM_TEXT_LINE_HOOK) how far each line moves right: the line record holds the line's top from
// the frame's top in its second long and the frame's top and bottom in whole units.
Layout LayOutInFrame(Host::State& s, const Content& c, const ObjectHeader& h, const LongRect& frame) {
  const LongRect b = LayoutFrame(c, frame);
  Fixed width = FrameWidth(h, b);
  if (c.textExtension.size() < sizeof(TextExtension) || width <= 0) return LayOut(c, width);
  TextExtension head;
  std::memcpy(&head, c.textExtension.data(), sizeof head);
  if (!(head.flags & TXE_SLANTED)) return LayOut(c, width);
  int tool = -1;
  for (size_t i = 0; i < s.tools.size() && tool < 0; ++i) {
    if (!s.tools[i].quit && s.tools[i].info.descriptor.signature == head.signature) tool = static_cast<int>(i);
  }
  if (tool < 0) return LayOut(c, width);
  // The tool's view of the block, for this layout: host memory, as the link record's place is
  // asked of the host.
  uint32_t copy = MemAllocHost(static_cast<int64_t>(c.textExtension.size()));
  if (!copy) return LayOut(c, width);
  std::memcpy(MemLock(copy), c.textExtension.data(), c.textExtension.size());
  const int16_t frameTop = static_cast<int16_t>(b.top >> 16);
  SlantHook hook = [&](Fixed lineTop, Fixed frameHeight) -> Fixed {
    TextLineQuestion q{};
    q.pos1 = lineTop;
    q.frameTop = frameTop;
    q.frameBottom = static_cast<int16_t>(std::clamp<int64_t>(frameTop + ((int64_t{frameHeight} + 0xFFFF) >> 16),
                                                             INT16_MIN, INT16_MAX));
    int16_t answered = 0;
    q.answered = &answered;
    int32_t shift = SendToTool(s, tool, TM_TEXT_LINE_HOOK, reinterpret_cast<intptr_t>(&q),
                               reinterpret_cast<intptr_t>(MemLock(copy)));
    return shift;
  };
  Layout out = LayOut(c, width, &hook);
  MemFree(s, copy);
  return out;
}

// The text objects a change without an open text applies to: the selected texts, texts inside
// selected groups, and the text attached to a selected object.
void CollectTexts(Host::State& s, int16_t object, std::vector<int16_t>* out, int depth) {
  HostObject* o = FindObject(s, object);
  if (!o || depth > 32) return;
  if (o->header->kind == OBJ_TEXT) {
    if (std::find(out->begin(), out->end(), object) == out->end()) out->push_back(object);
    return;
  }
  if (o->header->kind == OBJ_GROUP) {
    for (int16_t m : ListMembers(s, object)) CollectTexts(s, m, out, depth + 1);
  }
  if (o->header->attachedObject > 0) CollectTexts(s, o->header->attachedObject, out, depth + 1);
}

std::vector<int16_t> SelectedTexts(Host::State& s) {
  std::vector<int16_t> out;
  for (int16_t m : ListMembers(s, kSelectionObject)) CollectTexts(s, m, &out, 0);
  return out;
}

// DocumentRecord +7226 tells tools whether the open text has a range selected (0) or only a
// caret (-1).
void NoteSelection(Host::State& s, const EditState& e) {
  if (s.document.empty()) return;
  int16_t word = e.selStart == e.selEnd ? -1 : 0;
  std::memcpy(s.document.data() + doc::kTextSelectionWord, &word, sizeof word);
}

void NoteWrittenFrame(TextState& t, uint32_t h) {
  if (MemLive(h) && MemSize(h) >= static_cast<int64_t>(sizeof(TextEditRecord))) {
    std::memcpy(t.writtenFrame, MemLock(h), sizeof t.writtenFrame);
  }
}

// The open text, read from its record (with the parts only the model keeps).
bool ReadOpen(Host::State& s, Content* c, EditState* e) {
  TextState& t = State(s);
  if (EditedObject(s) < 0) return false;
  if (!ReadEditRecord(EditHandle(s), c, e)) return false;
  // A block a tool put into the record (a wrap's margin table) is the host's from now on.
  uint32_t h = EditHandle(s);
  if (MemLive(h) && MemSize(h) >= static_cast<int64_t>(sizeof(TextEditRecord))) {
    uint32_t ext = static_cast<TextEditRecord*>(MemLock(h))->extension;
    if (ext && MemLive(ext)) MemAdopt(s, ext);
  }
  std::memcpy(c->host0, t.openExtras.host0, sizeof c->host0);
  c->formatMark = t.openExtras.formatMark;
  c->modeWord = t.openExtras.modeWord;
  c->extension = t.openExtras.extension;
  for (int i = 0; i < 4; ++i) c->parts[i] = t.openExtras.parts[i];
  return true;
}

// The selection replaced by `text` in the null style or the style before it; the caret after it.
void ReplaceSelection(Content* c, EditState* e, const std::string& text) {
  // Texts stay addressable by 16-bit offsets: what does not fit is not inserted.
  size_t room = kMaxTextChars - std::min(kMaxTextChars, c->chars.size() - static_cast<size_t>(e->selEnd - e->selStart));
  std::string put = text.substr(0, std::min(room, text.size()));
  int style = -1;
  if (e->hasNullStyle) {
    c->styles.push_back(e->nullStyle);
    style = static_cast<int>(c->styles.size()) - 1;
  } else {
    style = StyleAt(*c, e->selStart > 0 ? e->selStart - 1 : 0);
  }
  ReplaceRange(c, e->selStart, e->selEnd, put, style);
  e->selStart = e->selEnd = e->selStart + static_cast<int32_t>(put.size());
  if (!put.empty()) e->hasNullStyle = false;
}

// A linked frame's record notes the height its text was laid out to (word 8: height + 8).
void NoteLinkHeight(Content* c, const Layout& layout) {
  size_t at = 0;
  TextWrapRecord link;
  if (!LinkOf(*c, &link, &at)) return;
  int64_t whole = (int64_t{layout.height} + 0xFFFF) >> 16;
  int16_t word = static_cast<int16_t>(std::clamp<int64_t>(whole + 8, INT16_MIN, INT16_MAX));
  std::memcpy(c->textExtension.data() + at + offsetof(TextWrapRecord, zero8), &word, sizeof word);
}

// Lays the open text out, writes its record, and stores it into its object. With `flow` a linked
// frame then hears TM_WRAP_LAYOUT (typing, attributes, an update), unless HV_TEXT_EDIT_QUIET is set.
bool WriteOpen(Host::State& s, const Content& given, const EditState& e, bool flow = false) {
  TextState& t = State(s);
  uint32_t* var = EditHandleVar(s);
  if (!var || !IsText(s, t.editObject)) return false;
  // The object and its open record change together or not at all: what the object was is put
  // back when either cannot be written (the record's write takes nothing back of its own).
  const int16_t object = t.editObject;
  const LongRect wasBounds = GetBounds(s, object);
  const std::vector<uint8_t> wasData = GetData(s, object);
  const int16_t wasCaption = FindObject(s, object)->header->param2;
  auto putBack = [&] {
    SetData(s, object, wasData.data(), static_cast<int64_t>(wasData.size()), 0);
    SetBounds(s, object, wasBounds);
    FindObject(s, object)->header->param2 = wasCaption;
    return false;
  };
  if (e.hasFrame) {
    // A tool that moved the record's side edges (a wrap giving the frame back its width) moves
    // the object's: the edges it left alone keep their fractions.
    // The edges the lines run between: the top and bottom for vertical text.
    LongRect b = GetBounds(s, t.editObject);
    bool moved = false;
    if (given.vertical) {
      if (e.frame[1] != t.writtenFrame[1]) b.top = Fixed{e.frame[1]} << 16, moved = true;
      if (e.frame[3] != t.writtenFrame[3]) b.bottom = Fixed{e.frame[3]} << 16, moved = true;
      if (moved && b.bottom > b.top) SetBounds(s, t.editObject, b);
    } else {
      if (e.frame[0] != t.writtenFrame[0]) b.left = Fixed{e.frame[0]} << 16, moved = true;
      if (e.frame[2] != t.writtenFrame[2]) b.right = Fixed{e.frame[2]} << 16, moved = true;
      if (moved && b.right > b.left) SetBounds(s, t.editObject, b);
    }
  }
  Content c = given;
  if (!WriteObject(s, t.editObject, c)) return putBack();
  HostObject* o = FindObject(s, t.editObject);
  Layout layout = LayOutInFrame(s, c, *o->header, GetBounds(s, t.editObject));
  NoteLinkHeight(&c, layout);
  uint32_t h = EditHandle(s);
  EditState es = e;
  es.object = t.editObject;
  if (!WriteEditRecord(&h, c, layout, es, GetBounds(s, t.editObject))) return putBack();
  std::memcpy(var, &h, sizeof h);
  t.openHandle = h;
  NoteWrittenFrame(t, h);
  NoteSelection(s, es);
  bool okQuiet = false;
  if (flow && LinkOf(c, nullptr) && ReadValue(s, HV_TEXT_EDIT_QUIET, &okQuiet) == 0) {
    SendFlow(s, var, kFlowToEnd, nullptr, FLOW_PUSH | FLOW_PULL);
  }
  return true;
}

// Differences of one field over the styles in use, into the valid mask and the mixed words.
void Describe(TextState& t, const std::vector<TextAttributeRecord>& all) {
  t.valid = 0;
  t.mixedStyle = 0;
  t.mixedCase = 0;
  if (all.empty()) return;
  const TextAttributeRecord& a = all[0];
  uint32_t valid = TAM_ALL;
  uint8_t styleOr = 0, styleAnd = 0xFF;
  uint32_t caseOr = 0, caseAnd = 0xFFFFFFFF;
  for (const TextAttributeRecord& b : all) {
    if (b.font != a.font) valid &= ~TAM_FONT;
    if (b.size != a.size) valid &= ~TAM_SIZE;
    if (std::memcmp(b.color, a.color, sizeof a.color) != 0 || b.colorEntry != a.colorEntry) valid &= ~TAM_COLOR;
    if (b.baselineShift != a.baselineShift) valid &= ~TAM_BASELINE;
    if (b.kerning != a.kerning) valid &= ~TAM_KERNING;
    if (b.hScaleNum != a.hScaleNum || b.hScaleDen != a.hScaleDen || b.vScaleNum != a.vScaleNum ||
        b.vScaleDen != a.vScaleDen) {
      valid &= ~TAM_SCALE;
    }
    if (b.styleSetId != a.styleSetId) valid &= ~TAM_STYLE_SET;
    styleOr |= b.style;
    styleAnd &= b.style;
    caseOr |= b.caseBits;
    caseAnd &= b.caseBits;
  }
  if (styleOr != styleAnd) valid &= ~TAM_STYLE;
  if (caseOr != caseAnd) valid &= ~(TAM_CASE | TAM_SMALL_CAPS);
  t.valid = valid;
  t.mixedStyle = static_cast<int16_t>(styleOr & ~styleAnd);
  t.mixedCase = static_cast<int16_t>(caseOr & ~caseAnd);
}

void AddStyles(const Content& c, int32_t from, int32_t to, std::vector<TextAttributeRecord>* out) {
  // Styles of the characters [from, to); an empty range is the style at `from`.
  if (from >= to) {
    out->push_back(AttributesFromStyle(c.styles[static_cast<size_t>(StyleAt(c, from > 0 ? from - 1 : 0))]));
    return;
  }
  for (size_t i = 0; i < c.runs.size(); ++i) {
    int32_t start = c.runs[i].start;
    int32_t end = i + 1 < c.runs.size() ? c.runs[i + 1].start : static_cast<int32_t>(c.chars.size());
    if (end <= from || start >= to) continue;
    out->push_back(AttributesFromStyle(c.styles[static_cast<size_t>(c.runs[i].style)]));
  }
}

void WithParagraph(TextAttributeRecord* a, const Content& c) {
  a->justification = c.justification;
  a->vertical = c.vertical ? 1 : 0;
  a->leading = c.leading;
  a->lineSpacing = c.spacing;
}

// Recomputes HV_186, HV_187, HV_240 and HV_241 from the selected text.
void Refresh(Host::State& s) {
  TextState& t = State(s);
  if (t.refreshing) return;
  t.refreshing = true;
  std::vector<TextAttributeRecord> all;
  Content first;
  bool haveFirst = false;
  Content c;
  EditState e;
  if (ReadOpen(s, &c, &e)) {
    AddStyles(c, e.selStart, e.selEnd, &all);
    if (e.selStart == e.selEnd && e.hasNullStyle) all.back() = AttributesFromStyle(e.nullStyle);
    first = c;
    haveFirst = true;
  } else {
    for (int16_t obj : SelectedTexts(s)) {
      if (!ReadObject(s, obj, &c)) continue;
      AddStyles(c, 0, static_cast<int32_t>(c.chars.size()), &all);
      if (!haveFirst) first = c;
      haveFirst = true;
    }
  }
  Describe(t, all);
  if (all.empty()) {
    t.selection = t.current;
  } else {
    t.selection = all[0];
    WithParagraph(&t.selection, first);
  }
  t.refreshing = false;
}

// One style under a mask.
Style Apply(const Style& from, const TextAttributeRecord& r, uint32_t mask, uint32_t keepCase, uint16_t keepStyle) {
  TextAttributeRecord a = AttributesFromStyle(from);
  if (mask & TAM_FONT) a.font = r.font;
  if (mask & TAM_STYLE) {
    uint8_t keep = (mask & TAM_KEEP_STYLE) ? static_cast<uint8_t>(keepStyle) : 0;
    a.style = static_cast<uint8_t>((a.style & keep) | (r.style & ~keep));
    a.setMark = r.setMark;
  }
  if ((mask & TAM_SIZE) && r.size > 0) a.size = r.size;
  if (mask & TAM_COLOR) {
    std::memcpy(a.color, r.color, sizeof a.color);
    a.colorEntry = r.colorEntry;
  }
  if (mask & TAM_BASELINE) a.baselineShift = r.baselineShift;
  if (mask & TAM_BASELINE_CODE) {
    // Importers give the position as -1 (superscript), 0 or 1 (subscript): a third of the size.
    // Read by value first: the record is packed and may lie at any address.
    const int32_t given = r.baselineShift;
    int32_t code = std::clamp<int32_t>(given, -1, 1);
    a.baselineShift = code * ((a.size > 0 ? a.size : 12) << 16) / 3;
  }
  if (mask & TAM_KERNING) a.kerning = r.kerning;
  if (mask & TAM_SCALE) {
    a.hScaleNum = r.hScaleNum;
    a.hScaleDen = r.hScaleDen;
    a.vScaleNum = r.vScaleNum;
    a.vScaleDen = r.vScaleDen;
  }
  if (mask & TAM_CASE) {
    if (mask & TAM_CASE_OFF) {
      a.caseBits &= ~r.caseBits;
    } else {
      uint32_t keep = (mask & TAM_KEEP_CASE) ? keepCase : 0;
      a.caseBits = (a.caseBits & keep) | (r.caseBits & ~keep);
    }
  } else if (mask & TAM_SMALL_CAPS) {
    a.caseBits = (a.caseBits & ~TEXT_CASE_SMALL_CAPS) | (r.caseBits & TEXT_CASE_SMALL_CAPS);
  }
  // The style sets' apply mask names the set's id with its high bit.
  if (mask & (TAM_STYLE_SET | TAM_80000000)) a.styleSetId = r.styleSetId;
  return StyleFromAttributes(a);
}

// Applies to [from, to) of one text; an empty range changes the style new characters take.
void ApplyToRange(Content* c, int32_t from, int32_t to, const TextAttributeRecord& r, uint32_t mask,
                  uint32_t keepCase, uint16_t keepStyle, EditState* e) {
  if (from >= to) {
    Style base = e && e->hasNullStyle ? e->nullStyle : c->styles[static_cast<size_t>(StyleAt(*c, from > 0 ? from - 1 : 0))];
    Style st = Apply(base, r, mask, keepCase, keepStyle);
    if (c->chars.empty()) SetStyleRange(c, 0, 0, st);
    if (e) {
      e->nullStyle = st;
      e->hasNullStyle = true;
    }
    return;
  }
  // Style by style, so that what the mask leaves alone stays as it was in each run.
  std::vector<std::pair<int32_t, int32_t>> pieces;
  for (size_t i = 0; i < c->runs.size(); ++i) {
    int32_t runStart = c->runs[i].start;  // a copy: the run record is packed
    int32_t start = std::max(from, runStart);
    int32_t end = std::min(to, i + 1 < c->runs.size() ? c->runs[i + 1].start : static_cast<int32_t>(c->chars.size()));
    if (start < end) pieces.push_back({start, end});
  }
  std::vector<Style> styles;
  for (const auto& p : pieces) styles.push_back(Apply(c->styles[static_cast<size_t>(StyleAt(*c, p.first))], r, mask, keepCase, keepStyle));
  for (size_t i = 0; i < pieces.size(); ++i) SetStyleRange(c, pieces[i].first, pieces[i].second, styles[i]);
}

void ApplyParagraph(Content* c, const TextAttributeRecord& r, int32_t code) {
  if (code & TAC_JUSTIFICATION) c->justification = r.justification;
  // The Type Specifications' Vertical choice, passed only where the host offers it (HV_301).
  if (code & TAC_VERTICAL) c->vertical = (r.vertical & 1) != 0;
  if (code & TAC_LEADING) {
    c->leading = r.leading;
    c->spacing = r.lineSpacing > 0 ? r.lineSpacing : 0x10000;
  }
}

}  // namespace

TextState& State(Host::State& s) {
  std::unique_ptr<TextState>& t = Slot();
  if (!t || t->s != &s) {
    t = std::make_unique<TextState>();
    t->s = &s;
    t->current = DefaultAttributes();
    t->selection = t->current;
    MakeFontTable(*t);
  }
  return *t;
}

void Shutdown(Host::State& s) {
  std::unique_ptr<TextState>& t = Slot();
  if (!t || t->s != &s) return;
  if (uint32_t h = EditHandle(s)) {
    FreeEditRecord(h);
    std::memset(EditHandleVar(s), 0, sizeof h);
  }
  if (MemLive(t->fontTable)) GlobalFree(t->fontTable);
  t.reset();
  ForgetLayouts();
  ReleaseMetrics();
}

void CloseDocumentEdit(Host::State& s) {
  uint32_t* var = EditHandleVar(s);
  std::unique_ptr<TextState>& t = Slot();
  if (!var || !t || t->s != &s) return;
  auto toolRecord = [&](uint32_t h) {
    return std::find(t->toolRecords.begin(), t->toolRecords.end(), h) != t->toolRecords.end();
  };
  uint32_t h;
  std::memcpy(&h, var, sizeof h);
  if (h && !toolRecord(h) && MemLive(h)) FreeEditRecord(h);
  // The user's record put aside while a tool's was open belongs to this document too.
  if (t->stash.handle && t->stash.handle != h && !toolRecord(t->stash.handle) && MemLive(t->stash.handle)) {
    FreeEditRecord(t->stash.handle);
  }
  std::memset(var, 0, sizeof h);
  t->editObject = -1;
  if (!toolRecord(t->openHandle)) t->openHandle = 0;
  t->stash.object = -1;
  t->stash.handle = 0;
  t->stash.extras = Content{};
}

uint8_t* ValueStorage(Host::State& s, int selector) {
  switch (selector) {
    case HV_TEXT_ATTRIBUTES: return reinterpret_cast<uint8_t*>(&State(s).currentPtr);
    case HV_187: Refresh(s); return reinterpret_cast<uint8_t*>(&State(s).selectionPtr);
    case HV_186: Refresh(s); return reinterpret_cast<uint8_t*>(&State(s).valid);
    case HV_240: Refresh(s); return reinterpret_cast<uint8_t*>(&State(s).mixedStyle);
    case HV_241: Refresh(s); return reinterpret_cast<uint8_t*>(&State(s).mixedCase);
    case HV_EDIT_TEXT_OBJECT:
      EditedObject(s);
      return reinterpret_cast<uint8_t*>(&State(s).editObject);
    case HV_327: return reinterpret_cast<uint8_t*>(&State(s).fontTable);
    case HV_328: return reinterpret_cast<uint8_t*>(&State(s).fontCount);
    case HV_203:
      // The menu-entry table's handle variable (the menu code keeps the handle itself).
      State(s).menuTableVar = &s.menuTable;
      return reinterpret_cast<uint8_t*>(&State(s).menuTableVar);
    default: return nullptr;
  }
}

Style ApplyUnderMask(const Style& from, const TextAttributeRecord& r, uint32_t mask) {
  return Apply(from, r, mask, 0, 0);
}

bool ReadObject(Host::State& s, int16_t object, Content* c) {
  HostObject* o = FindObject(s, object);
  if (!o || o->header->kind != OBJ_TEXT) return false;
  std::vector<uint8_t> data = GetData(s, object);
  if (data.empty()) {
    // A text object nobody has written yet: empty, in the current attributes.
    *c = Content();
    c->styles.push_back(StyleFromAttributes(State(s).current));
    c->justification = State(s).current.justification;
    Normalize(c);
    return true;
  }
  if (data.size() == sizeof(TextObjectData) &&
      std::all_of(data.begin() + offsetof(TextObjectData, formatMark), data.end(), [](uint8_t b) { return b == 0; })) {
    // A bare head (an import's new text before its characters go in): an empty text in the
    // current attributes, with the size at +4 (whole units, when positive) and the colour at +6.
    *c = Content();
    Style st = StyleFromAttributes(State(s).current);
    int16_t size = 0;
    std::memcpy(&size, data.data() + 4, sizeof size);
    if (size > 0) std::memcpy(st.data() + offsetof(TextAttributeRecord, size), &size, sizeof size);
    std::memcpy(st.data() + offsetof(TextAttributeRecord, color), data.data() + 6, 6);
    c->styles.push_back(st);
    c->justification = State(s).current.justification;
    Normalize(c);
    return true;
  }
  return ParseObjectData(data.data(), data.size(), c, nullptr);
}

bool LayOutObject(Host::State& s, int16_t object, Content* c, Layout* layout) {
  if (!ReadObject(s, object, c)) return false;
  HostObject* o = FindObject(s, object);
  *layout = LayOutInFrame(s, *c, *o->header, GetBounds(s, object));
  return true;
}

bool WriteObject(Host::State& s, int16_t object, const Content& c) {
  HostObject* o = FindObject(s, object);
  if (!o || o->header->kind != OBJ_TEXT) return false;
  LongRect b = GetBounds(s, object);
  // A frame without a width has nothing to wrap to: it is a caption, as wide as its text, so
  // that its bounds and its alignment follow what it holds.
  if (o->header->param2 == 0 && b.right <= b.left) o->header->param2 = 1;
  Layout layout = LayOutInFrame(s, c, *o->header, b);
  Content noted = c;
  NoteLinkHeight(&noted, layout);
  const bool linked = LinkOf(noted, nullptr);
  std::vector<uint8_t> bytes = SerializeObjectData(noted, layout);
  if (bytes.size() > kMaxTextData) return false;  // the record must stay addressable by 16-bit offsets
  if (!SetData(s, object, bytes.data(), static_cast<int64_t>(bytes.size()), 0)) return false;
  // The frame keeps its top and width; its height is the text's. A caption is as wide as its
  // widest line.
  o = FindObject(s, object);
  auto sat = [](int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  // A linked frame keeps the height it was drawn to: the flow moves what does not fit onwards.
  // Vertical text keeps its right edge and its height: its lines take the frame's width.
  Fixed w = 0;
  for (const LaidLine& l : layout.lines) w = std::max(w, l.width);
  if (c.vertical) {
    if (!linked || b.right <= b.left) b.left = sat(int64_t{b.right} - std::max<Fixed>(layout.height, 1 << 16));
    if (o->header->param2 != 0) b.bottom = sat(int64_t{b.top} + std::max<Fixed>(w, 1 << 16));
  } else {
    if (!linked || b.bottom <= b.top) b.bottom = sat(int64_t{b.top} + std::max<Fixed>(layout.height, 1 << 16));
    if (o->header->param2 != 0) b.right = sat(int64_t{b.left} + std::max<Fixed>(w, 1 << 16));
  }
  SetBounds(s, object, b);
  return true;
}

int16_t EditedObject(Host::State& s) {
  TextState& t = State(s);
  // The open text is gone with its object, and with the document whose record held it.
  // A tool's own record stays the open one after the tool put the user's handle back at +2514,
  // until it says which text is open (HV_EDIT_TEXT_OBJECT, HostTextEditActivate).
  const bool toolRecord = std::find(t.toolRecords.begin(), t.toolRecords.end(), t.openHandle) != t.toolRecords.end();
  if (t.editObject >= 0 && (!IsText(s, t.editObject) || (EditHandle(s) != t.openHandle && !toolRecord))) t.editObject = -1;
  return t.editObject;
}

int16_t EditText(Host::State& s, int16_t object) {
  TextState& t = State(s);
  // A record other than the open one at +2514 is a tool's own: the user's open text is neither
  // stored from nor into it, only put aside until the tool activates the user's record again.
  if (t.editObject >= 0 && IsText(s, t.editObject) && EditHandle(s) != t.openHandle && MemLive(t.openHandle)) {
    t.stash.object = t.editObject;
    t.stash.handle = t.openHandle;
    t.stash.extras = t.openExtras;
    t.editObject = -1;
  }
  if (EditedObject(s) >= 0) CloseEdit(s);
  uint32_t* var = EditHandleVar(s);
  Content c;
  if (!var || !ReadObject(s, object, &c)) {
    t.editObject = -1;
    return -1;
  }
  t.openExtras = c;
  t.editObject = object;
  EditState e;
  e.object = object;
  e.selStart = e.selEnd = static_cast<int32_t>(c.chars.size());
  uint32_t h = EditHandle(s);
  if (h && MemLive(h) && MemSize(h) >= static_cast<int64_t>(sizeof(TextEditRecord))) {
    // A record a tool made (HostNewTextEdit) starts from its flags; the host's own is reused.
    auto* r = static_cast<TextEditRecord*>(MemLock(h));
    r->flags &= ~TER_HAS_EXTENSION;
    r->word88 = 0;
    r->hold48 = 0;
  }
  HostObject* o = FindObject(s, object);
  Layout layout = LayOutInFrame(s, c, *o->header, GetBounds(s, object));
  const uint32_t before = h;
  bool ok = WriteEditRecord(&h, c, layout, e, GetBounds(s, object));
  std::replace(t.toolRecords.begin(), t.toolRecords.end(), before, h);
  std::memcpy(var, &h, sizeof h);
  t.openHandle = h;
  NoteWrittenFrame(t, h);
  NoteSelection(s, e);
  if (!ok) {
    t.editObject = -1;
    return -1;
  }
  return 0;
}

void ActivateEdit(Host::State& s, uint32_t handle) {
  TextState& t = State(s);
  if (handle && handle == t.stash.handle && handle == EditHandle(s) && IsText(s, t.stash.object)) {
    t.editObject = t.stash.object;
    t.openHandle = handle;
    t.openExtras = t.stash.extras;
  } else if (handle != t.openHandle || handle != EditHandle(s)) {
    t.editObject = -1;  // the tool's own record is open no longer
  }
  t.stash.object = -1;
  t.stash.handle = 0;
  t.stash.extras = Content{};
}

uint32_t NewEditRecord(Host::State& s, const LongRect& frame) {
  Content c;
  Normalize(&c);
  uint32_t h = 0;
  if (!WriteEditRecord(&h, c, LayOut(c, 0), EditState{}, frame)) {
    if (h) FreeEditRecord(h);
    return 0;
  }
  State(s).toolRecords.push_back(h);
  return h;
}

void DisposeEditRecord(Host::State& s, uint32_t handle) {
  TextState& t = State(s);
  t.toolRecords.erase(std::remove(t.toolRecords.begin(), t.toolRecords.end(), handle), t.toolRecords.end());
  if (t.openHandle == handle) t.editObject = -1;
  FreeEditRecord(handle);
}

bool StyleBefore(uint32_t handle, int32_t position, uint8_t* out) {
  Content c;
  EditState e;
  if (!ReadEditRecord(handle, &c, &e) || c.styles.empty()) return false;
  int32_t at = std::clamp<int32_t>(position - 1, 0, std::max<int32_t>(0, static_cast<int32_t>(c.chars.size()) - 1));
  std::memcpy(out, c.styles[static_cast<size_t>(StyleAt(c, at))].data(), kTextStyleSize);
  out[0] = out[1] = 0;
  return true;
}

void CloseEdit(Host::State& s) {
  TextState& t = State(s);
  Content c;
  EditState e;
  if (ReadOpen(s, &c, &e)) WriteObject(s, t.editObject, c);
  t.editObject = -1;
}

bool ApplyAttributes(Host::State& s, const uint8_t* attrs, uint32_t mask, int32_t code, HostHandle* edit) {
  TextAttributeRecord r{};
  std::memcpy(&r, attrs, (code & (TAC_JUSTIFICATION | TAC_LEADING | TAC_VERTICAL)) ? sizeof r : kTextStyleSize);
  bool okKeep = false;
  uint32_t keepCase = static_cast<uint32_t>(ReadValue(s, HV_207, &okKeep));
  uint16_t keepStyle = static_cast<uint16_t>(ReadValue(s, HV_224, &okKeep));
  Content c;
  EditState e;
  if (EditedObject(s) >= 0 && ReadOpen(s, &c, &e)) {
    ApplyToRange(&c, e.selStart, e.selEnd, r, mask, keepCase, keepStyle, &e);
    ApplyParagraph(&c, r, code);
    return WriteOpen(s, c, e, true);
  }
  bool stored = true;
  for (int16_t obj : SelectedTexts(s)) {
    if (!ReadObject(s, obj, &c)) continue;
    ApplyToRange(&c, 0, static_cast<int32_t>(c.chars.size()), r, mask, keepCase, keepStyle, nullptr);
    ApplyParagraph(&c, r, code);
    if (!WriteObject(s, obj, c)) stored = false;
  }
  return stored;
}

// ---- services on the open text (used by services_text.cpp) -----------------------------------------

bool OpenTextSelect(Host::State& s, int32_t start, int32_t end) {
  Content c;
  EditState e;
  if (!ReadOpen(s, &c, &e)) return false;
  int32_t n = static_cast<int32_t>(c.chars.size());
  start = std::clamp<int32_t>(start, 0, n);
  end = std::clamp<int32_t>(end, 0, n);
  if (end < start) std::swap(start, end);
  if (start != e.selStart || end != e.selEnd) e.hasNullStyle = false;
  e.selStart = start;
  e.selEnd = end;
  return WriteOpen(s, c, e);
}

void InsertIntoEdit(Host::State& s, const std::string& text, HostHandle* edit) {
  if (edit && IsScratchRecord(s, HandleAt(edit))) {
    ReplaceInRecord(s, edit, text);
    return;
  }
  OpenTextReplace(s, text);
}

bool OpenTextReplace(Host::State& s, const std::string& text) {
  Content c;
  EditState e;
  if (!ReadOpen(s, &c, &e)) return false;
  ReplaceSelection(&c, &e, text);
  return WriteOpen(s, c, e, true);
}

bool OpenTextUpdate(Host::State& s) {
  Content c;
  EditState e;
  if (!ReadOpen(s, &c, &e)) return false;
  return WriteOpen(s, c, e, true);
}

bool OpenTextJustify(Host::State& s, int16_t justification) {
  Content c;
  EditState e;
  if (!ReadOpen(s, &c, &e)) return false;
  c.justification = justification;
  return WriteOpen(s, c, e, true);
}

void RefreshSelectionValues(Host::State& s) { Refresh(s); }

int16_t FillLayoutInfo(Host::State& s, int16_t object, TextLayoutInfo* info) {
  if (object == EditedObject(s)) StoreOpenQuietly(s);  // the stored text is the open one
  Content c;
  Layout layout;
  std::memset(info, 0, sizeof *info);
  if (!LayOutObject(s, object, &c, &layout)) return -1;
  if (GetData(s, object).empty() && !WriteObject(s, object, c)) return -1;
  auto* d = static_cast<const uint8_t*>(DataPointer(s, object));
  if (!d) return -1;
  TextObjectData head;
  std::memcpy(&head, d, sizeof head);
  uint32_t n = static_cast<uint32_t>(head.textLength);
  uint32_t runs = kTextCharsOffset + n + (n & 1);
  uint32_t styles = runs + static_cast<uint32_t>(head.block1Length);
  uint32_t lines = styles + static_cast<uint32_t>(head.block2Length);
  uint32_t ext = lines + static_cast<uint32_t>(head.block3Length);
  info->chars = d + kTextCharsOffset;
  info->runs = d + runs;
  info->styles = d + styles;
  info->block3 = d + lines;
  TextState& t = State(s);
  t.layoutStarts.clear();
  for (const LaidLine& l : layout.lines) t.layoutStarts.push_back(l.start);
  t.layoutStarts.push_back(static_cast<int32_t>(c.chars.size()));
  info->lineStarts = t.layoutStarts.data();
  info->lines = static_cast<int16_t>(layout.lines.size());
  uint32_t parts = 0;
  for (const auto& part : c.parts) parts += static_cast<uint32_t>(part.size());
  uint32_t tabs = ext + sizeof(TextObjectExtension) + parts;
  if (!c.tabs.empty()) info->tabs = d + tabs;
  if (!c.textExtension.empty()) {
    info->extension = d + tabs + c.tabs.size();
    info->flags |= TER_HAS_EXTENSION;
  }
  if (c.vertical) info->flags |= TER_VERTICAL;
  LongRect b = GetBounds(s, object);
  if (Pipeline* p = ThePipeline()) {
    POINT tl = DocToWindow(p->view, LongPt{b.top, b.left});
    POINT br = DocToWindow(p->view, LongPt{b.bottom, b.right});
    info->frameRect[0] = static_cast<int16_t>(tl.x);
    info->frameRect[1] = static_cast<int16_t>(tl.y);
    info->frameRect[2] = static_cast<int16_t>(br.x);
    info->frameRect[3] = static_cast<int16_t>(br.y);
  }
  std::memcpy(t.windowRecord.data() + 58, info->frameRect, sizeof info->frameRect);
  info->windowRecord = t.windowRecord.data();
  info->lineLeft = info->frameRect[0];
  info->lineRight = info->frameRect[2];
  return 0;
}

// ---- linked frames ---------------------------------------------------------------------------------

bool LinkOf(const Content& c, TextWrapRecord* link, size_t* at) {
  if (c.textExtension.size() < sizeof(TextExtension)) return false;
  TextExtension head;
  std::memcpy(&head, c.textExtension.data(), sizeof head);
  if (!(head.flags & TXE_LINK)) return false;
  int64_t off = WrapRecordAt(c.textExtension.data(), c.textExtension.size());
  if (off < 0) return false;
  if (link) std::memcpy(link, c.textExtension.data() + off, sizeof *link);
  if (at) *at = static_cast<size_t>(off);
  return true;
}

bool ObjectLink(Host::State& s, int16_t object, TextWrapRecord* link) {
  Content c;
  return ReadObject(s, object, &c) && LinkOf(c, link);
}

bool IsScratchRecord(Host::State& s, uint32_t handle) {
  TextState& t = State(s);
  if (!handle || std::find(t.toolRecords.begin(), t.toolRecords.end(), handle) == t.toolRecords.end()) return false;
  return !(handle == t.openHandle && EditedObject(s) >= 0);
}

namespace {
// The layout of a record: in its object's frame while the object is a text, else in the record's
// own frame.
Layout LayOutRecord(Host::State& s, const Content& c, const EditState& e, LongRect* frame) {
  if (IsText(s, e.object)) {
    *frame = GetBounds(s, e.object);
    return LayOutInFrame(s, c, *FindObject(s, e.object)->header, *frame);
  }
  *frame = LongRect{Fixed{e.frame[1]} << 16, Fixed{e.frame[0]} << 16, Fixed{e.frame[3]} << 16, Fixed{e.frame[2]} << 16};
  return LayOut(c, static_cast<Fixed>(std::clamp<int64_t>((int64_t{e.frame[2]} - e.frame[0]) << 16, 0, INT32_MAX)));
}
// Lays a tool's record out and writes it; the list of tool records follows a handle that moved.
bool WriteToolRecord(Host::State& s, uint32_t* handle, Content c, const EditState& e) {
  LongRect frame;
  Layout layout = LayOutRecord(s, c, e, &frame);
  NoteLinkHeight(&c, layout);
  TextState& t = State(s);
  // The tool's handle may sit unaligned in the document record: it is worked on as a copy.
  const uint32_t before = HandleAt(handle);
  uint32_t now = before;
  bool ok = WriteEditRecord(&now, c, layout, e, frame);
  SetHandleAt(handle, now);
  std::replace(t.toolRecords.begin(), t.toolRecords.end(), before, now);
  return ok;
}
}  // namespace

bool FillRecord(Host::State& s, uint32_t* handle, int16_t object) {
  Content c;
  if (!handle || !ReadObject(s, object, &c)) return false;
  EditState e;
  e.object = object;
  e.selStart = e.selEnd = static_cast<int32_t>(c.chars.size());
  return WriteToolRecord(s, handle, c, e);
}

bool ChangeRecord(Host::State& s, uint32_t* handle, const std::function<void(Content&, EditState&)>& change,
                  bool store) {
  Content c;
  EditState e;
  if (!handle || !ReadEditRecord(HandleAt(handle), &c, &e)) return false;
  change(c, e);
  Normalize(&c);
  int32_t n = static_cast<int32_t>(c.chars.size());
  e.selStart = std::clamp<int32_t>(e.selStart, 0, n);
  e.selEnd = std::clamp<int32_t>(e.selEnd, e.selStart, n);
  if (store && IsText(s, e.object) && !WriteObject(s, e.object, c)) return false;
  return WriteToolRecord(s, handle, c, e);
}

bool ReplaceInRecord(Host::State& s, uint32_t* handle, const std::string& text) {
  return ChangeRecord(s, handle, [&](Content& c, EditState& e) { ReplaceSelection(&c, &e, text); }, false);
}

bool ApplyToRecord(Host::State& s, uint32_t* handle, const uint8_t* attrs, uint32_t mask) {
  TextAttributeRecord r{};
  std::memcpy(&r, attrs, kTextStyleSize);
  return ChangeRecord(s, handle, [&](Content& c, EditState& e) {
    ApplyToRange(&c, e.selStart, e.selEnd, r, mask, 0, 0, &e);
  }, false);
}

bool StoreOpenQuietly(Host::State& s) {
  Content c;
  EditState e;
  if (!ReadOpen(s, &c, &e)) return false;
  return WriteOpen(s, c, e, false);
}

TextAttributeRecord& CurrentAttributes(Host::State& s) { return State(s).current; }
TextAttributeRecord& SelectionAttributes(Host::State& s) { return State(s).selection; }
TextAttributeRecord& DialogAttributes(Host::State& s) { return State(s).dialog; }

LongRect LayoutFrame(const Content& c, const LongRect& b) {
  if (!c.vertical) return b;
  // The lines of vertical text run down the frame: it is laid out as a frame whose width is the
  // frame's height, set at its top-right corner, and drawn turned a quarter clockwise about it.
  auto sat = [](int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return LongRect{b.top, b.right, sat(int64_t{b.top} + b.right - b.left), sat(int64_t{b.right} + b.bottom - b.top)};
}

}  // namespace hostapp::text
