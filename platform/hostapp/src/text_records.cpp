// A text's content, and its two byte forms: the stored object data (TextObjectData with its
// blocks and extension record) and the text-edit record with the handles it names.
//
// Stored data comes from documents and other tools, so the reader checks every length against
// the bytes it has before it reads, and refuses (never guesses past the end) when they disagree.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "text_model.h"
#include "win/kernel.h"

namespace hostapp::text {
namespace {

template <typename T>
T Get(const uint8_t* p, size_t off) {
  T v;
  std::memcpy(&v, p + off, sizeof v);
  return v;
}
template <typename T>
void Put(uint8_t* p, size_t off, T v) {
  std::memcpy(p + off, &v, sizeof v);
}

bool SameStyle(const Style& a, const Style& b) {
  // Word 0 is the use count, not part of the style.
  return std::memcmp(a.data() + 2, b.data() + 2, kTextStyleSize - 2) == 0;
}

std::vector<int> PerChar(const Content& c) {
  std::vector<int> out(c.chars.size(), 0);
  for (size_t i = 0; i < c.runs.size(); ++i) {
    int32_t start = c.runs[i].start;  // a copy: the run record is packed
    int32_t from = std::clamp<int32_t>(start, 0, static_cast<int32_t>(c.chars.size()));
    int32_t to = i + 1 < c.runs.size() ? c.runs[i + 1].start : static_cast<int32_t>(c.chars.size());
    to = std::clamp<int32_t>(to, from, static_cast<int32_t>(c.chars.size()));
    for (int32_t k = from; k < to; ++k) out[static_cast<size_t>(k)] = c.runs[i].style;
  }
  return out;
}

// Rebuilds runs from one style index per character; `emptyStyle` is the one run of an empty text.
void FromPerChar(Content* c, const std::vector<int>& per, int emptyStyle) {
  c->runs.clear();
  if (per.empty()) {
    c->runs.push_back({0, static_cast<int16_t>(emptyStyle)});
  }
  for (size_t i = 0; i < per.size(); ++i) {
    if (i == 0 || per[i] != per[i - 1]) c->runs.push_back({static_cast<int32_t>(i), static_cast<int16_t>(per[i])});
  }
  Normalize(c);
}

int FindOrAddStyle(Content* c, const Style& st) {
  for (size_t i = 0; i < c->styles.size(); ++i) {
    if (SameStyle(c->styles[i], st)) return static_cast<int>(i);
  }
  c->styles.push_back(st);
  return static_cast<int>(c->styles.size()) - 1;
}

// Block 1 bytes: header, runs, end mark.
std::vector<uint8_t> RunBlock(const Content& c) {
  std::vector<uint8_t> b(kTextRunsOffset + 6 * (c.runs.size() + 1), 0);
  Put<int16_t>(b.data(), 0, static_cast<int16_t>(c.runs.size()));
  Put<int16_t>(b.data(), 2, static_cast<int16_t>(c.styles.size()));
  std::memcpy(b.data() + 4, c.runHost, sizeof c.runHost);
  size_t off = kTextRunsOffset;
  for (const TextStyleRun& r : c.runs) {
    Put<int32_t>(b.data(), off, r.start);
    Put<int16_t>(b.data(), off + 4, r.style);
    off += 6;
  }
  Put<int32_t>(b.data(), off, static_cast<int32_t>(c.chars.size()) + 1);
  Put<int16_t>(b.data(), off + 4, -1);
  return b;
}

// Reads a run block of `size` bytes against `styleCount` styles and `length` characters.
bool ParseRuns(const uint8_t* p, size_t size, size_t styleCount, size_t length, Content* c,
               std::string* error) {
  if (size < kTextRunsOffset) {
    *error = "style-run block shorter than its header";
    return false;
  }
  int16_t count = Get<int16_t>(p, 0);
  if (count < 0 || kTextRunsOffset + 6 * static_cast<size_t>(count) > size) {
    *error = "style-run block holds fewer runs than it counts";
    return false;
  }
  std::memcpy(c->runHost, p + 4, sizeof c->runHost);
  c->runs.clear();
  int32_t last = -1;
  for (int16_t i = 0; i < count; ++i) {
    size_t off = kTextRunsOffset + 6 * static_cast<size_t>(i);
    TextStyleRun r{Get<int32_t>(p, off), Get<int16_t>(p, off + 4)};
    if (r.start < 0 || static_cast<size_t>(r.start) > length || r.start < last) {
      *error = "style run " + std::to_string(i) + " starts outside the text or out of order";
      return false;
    }
    if (r.style < 0 || static_cast<size_t>(r.style) >= styleCount) {
      *error = "style run " + std::to_string(i) + " names a style the table does not hold";
      return false;
    }
    last = r.start;
    c->runs.push_back(r);
  }
  return true;
}

std::vector<uint8_t> StyleBlock(const Content& c) {
  std::vector<uint8_t> b(kTextStyleSize * c.styles.size(), 0);
  std::vector<int16_t> uses(c.styles.size(), 0);
  for (const TextStyleRun& r : c.runs) {
    if (r.style >= 0 && static_cast<size_t>(r.style) < uses.size()) ++uses[static_cast<size_t>(r.style)];
  }
  for (size_t i = 0; i < c.styles.size(); ++i) {
    std::memcpy(b.data() + kTextStyleSize * i, c.styles[i].data(), kTextStyleSize);
    Put<int16_t>(b.data(), kTextStyleSize * i, uses[i]);
  }
  return b;
}

void ParseStyles(const uint8_t* p, size_t size, Content* c) {
  c->styles.clear();
  for (size_t off = 0; off + kTextStyleSize <= size; off += kTextStyleSize) {
    Style st;
    std::memcpy(st.data(), p + off, kTextStyleSize);
    c->styles.push_back(st);
  }
}

std::vector<uint8_t> LineBlock(const Layout& layout) {
  std::vector<uint8_t> b(sizeof(TextLineHeight) * layout.lines.size(), 0);
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    Put<Fixed>(b.data(), 8 * i, layout.lines[i].height);
    Put<Fixed>(b.data(), 8 * i + 4, layout.lines[i].ascent);
  }
  return b;
}

uint8_t* Bytes(uint32_t h) { return static_cast<uint8_t*>(MemLock(h)); }

std::vector<uint8_t> HandleBytes(uint32_t h) {
  int64_t n = MemSize(h);
  uint8_t* p = Bytes(h);
  if (n <= 0 || !p) return {};
  return std::vector<uint8_t>(p, p + n);
}

}  // namespace

// ---- content -------------------------------------------------------------------------------------

TextAttributeRecord DefaultAttributes() {
  TextAttributeRecord a{};
  a.font = 1;  // the first face of the font table
  a.size = 12;
  a.hScaleNum = a.vScaleNum = a.hScaleDen = a.vScaleDen = 1;
  a.lineSpacing = 0x10000;
  a.justification = TEXT_JUSTIFY_LEFT;
  return a;
}

Style StyleFromAttributes(const TextAttributeRecord& a) {
  Style st;
  std::memcpy(st.data(), &a, kTextStyleSize);
  st[0] = st[1] = 0;
  return st;
}

TextAttributeRecord AttributesFromStyle(const Style& st) {
  TextAttributeRecord a = DefaultAttributes();
  std::memcpy(&a, st.data(), kTextStyleSize);
  a.vertical = 0;
  return a;
}

int StyleAt(const Content& c, int32_t pos) {
  int style = c.runs.empty() ? 0 : c.runs[0].style;
  for (const TextStyleRun& r : c.runs) {
    if (r.start > pos) break;
    style = r.style;
  }
  return style;
}

void Normalize(Content* c) {
  if (c->styles.empty()) c->styles.push_back(StyleFromAttributes(DefaultAttributes()));
  int32_t n = static_cast<int32_t>(c->chars.size());
  std::vector<TextStyleRun> runs;
  for (TextStyleRun r : c->runs) {
    if (r.style < 0 || static_cast<size_t>(r.style) >= c->styles.size()) r.style = 0;
    int32_t start = r.start;
    r.start = std::clamp<int32_t>(start, 0, n);
    if (!runs.empty() && r.start <= runs.back().start) {
      runs.back().style = r.style;  // a later run at the same place wins
      continue;
    }
    if (r.start >= n && !runs.empty()) continue;
    runs.push_back(r);
  }
  if (runs.empty()) runs.push_back({0, 0});
  runs[0].start = 0;
  // One table entry per distinct style, in order of first use.
  std::vector<Style> styles;
  std::vector<TextStyleRun> merged;
  for (TextStyleRun r : runs) {
    const Style& st = c->styles[static_cast<size_t>(r.style)];
    int idx = -1;
    for (size_t i = 0; i < styles.size(); ++i) {
      if (SameStyle(styles[i], st)) idx = static_cast<int>(i);
    }
    if (idx < 0) {
      styles.push_back(st);
      idx = static_cast<int>(styles.size()) - 1;
    }
    if (!merged.empty() && merged.back().style == idx) continue;
    merged.push_back({r.start, static_cast<int16_t>(idx)});
  }
  c->runs = std::move(merged);
  c->styles = std::move(styles);
}

void SetStyleRange(Content* c, int32_t from, int32_t to, const Style& st) {
  int32_t n = static_cast<int32_t>(c->chars.size());
  from = std::clamp<int32_t>(from, 0, n);
  to = std::clamp<int32_t>(to, from, n);
  int idx = FindOrAddStyle(c, st);
  std::vector<int> per = PerChar(*c);
  for (int32_t k = from; k < to; ++k) per[static_cast<size_t>(k)] = idx;
  FromPerChar(c, per, n == 0 ? idx : StyleAt(*c, 0));
}

void ReplaceRange(Content* c, int32_t from, int32_t to, const std::string& text, int style) {
  int32_t n = static_cast<int32_t>(c->chars.size());
  from = std::clamp<int32_t>(from, 0, n);
  to = std::clamp<int32_t>(to, from, n);
  if (style < 0 || static_cast<size_t>(style) >= c->styles.size()) style = StyleAt(*c, from);
  std::vector<int> per = PerChar(*c);
  per.erase(per.begin() + from, per.begin() + to);
  per.insert(per.begin() + from, text.size(), style);
  c->chars.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), text);
  FromPerChar(c, per, style);
}

// ---- stored form ---------------------------------------------------------------------------------

int64_t WrapRecordAt(const uint8_t* block, size_t size) {
  if (!block || size < sizeof(TextExtension)) return -1;
  TextExtension head;
  std::memcpy(&head, block, sizeof head);
  if ((head.flags & TXE_MARGIN_TABLE) && head.bandCount < 0) return -1;
  int64_t at = TextWrapRecordOffset(head);
  if (at > static_cast<int64_t>(size)) return -1;  // the margin bands run past the block
  if ((head.flags & TXE_LINK) && at + static_cast<int64_t>(sizeof(TextWrapRecord)) > static_cast<int64_t>(size)) {
    return -1;
  }
  return at;
}

bool ParseObjectData(const uint8_t* data, size_t size, Content* out, std::string* error) {
  std::string why;
  if (!error) error = &why;
  if (!data || size < kTextCharsOffset) {
    *error = "text data shorter than its 38-byte header";
    return false;
  }
  if (size > kMaxTextData) {
    *error = "text data of " + std::to_string(size) + " bytes is larger than 64 KB";
    return false;
  }
  Content c;
  std::memcpy(c.host0, data, sizeof c.host0);
  c.formatMark = Get<uint16_t>(data, 14);
  c.justification = Get<int16_t>(data, 16);
  int32_t length = Get<int32_t>(data, 18);
  c.modeWord = Get<int16_t>(data, 22);
  c.vertical = (Get<uint16_t>(data, 24) & 1) != 0;
  int32_t b1 = Get<int32_t>(data, 26);
  int32_t b3 = Get<int32_t>(data, 30);
  int32_t b2 = Get<int32_t>(data, 34);
  if (length < 0 || b1 < 0 || b2 < 0 || b3 < 0) {
    *error = "negative length in the text header";
    return false;
  }
  if (static_cast<size_t>(length) > kMaxTextChars) {
    *error = "text of " + std::to_string(length) + " characters is longer than " + std::to_string(kMaxTextChars);
    return false;
  }
  uint64_t chars = kTextCharsOffset;
  uint64_t runs = chars + static_cast<uint64_t>(length) + (length & 1);
  uint64_t styles = runs + static_cast<uint64_t>(b1);
  uint64_t lines = styles + static_cast<uint64_t>(b2);
  uint64_t ext = lines + static_cast<uint64_t>(b3);
  if (ext > size) {
    *error = "text blocks run past the end of the data (" + std::to_string(ext) + " > " +
             std::to_string(size) + " bytes)";
    return false;
  }
  c.chars.assign(reinterpret_cast<const char*>(data + chars), static_cast<size_t>(length));
  ParseStyles(data + styles, static_cast<size_t>(b2), &c);
  if (b1 == 0 && length == 0) {
    c.runs.clear();
  } else if (!ParseRuns(data + runs, static_cast<size_t>(b1), c.styles.size(), static_cast<size_t>(length), &c,
                        error)) {
    return false;
  }
  if (c.styles.empty() && !c.runs.empty()) {
    *error = "text has style runs but no styles";
    return false;
  }
  // The extension record is only read when it carries its tag; anything else after the blocks
  // is not the host's and is dropped.
  size_t rest = size - static_cast<size_t>(ext);
  const uint8_t* x = data + ext;
  if (rest >= sizeof(TextObjectExtension) && Get<uint32_t>(x, 2) == kTextExtensionTag) {
    std::memcpy(c.extension.data(), x, sizeof(TextObjectExtension));
    uint64_t off = sizeof(TextObjectExtension);
    for (int i = 0; i < 5; ++i) {
      int32_t len = Get<int32_t>(x, 12 + 4 * static_cast<size_t>(i));
      if (len < 0 || off + static_cast<uint64_t>(len) > rest) {
        *error = "extension part " + std::to_string(i + 1) + " runs past the end of the data";
        return false;
      }
      std::vector<uint8_t>& part = i < 4 ? c.parts[i] : c.tabs;
      part.assign(x + off, x + off + len);
      off += static_cast<uint64_t>(len);
    }
    c.leading = Get<Fixed>(x, 40);
    c.spacing = Get<Fixed>(x, 44);
    if (Get<uint32_t>(x, 6) & TOX_HAS_TEXT_EXTENSION) {
      if (rest - off < sizeof(TextExtension)) {
        *error = "extension record announces a TexU block it does not hold";
        return false;
      }
      if (WrapRecordAt(x + off, static_cast<size_t>(rest - off)) < 0) {
        *error = "TexU block announces margin bands or a link record it does not hold";
        return false;
      }
      c.textExtension.assign(x + off, x + rest);
    }
  }
  if (c.spacing <= 0) c.spacing = 0x10000;
  Normalize(&c);
  *out = std::move(c);
  return true;
}

std::vector<uint8_t> SerializeObjectData(const Content& c, const Layout& layout) {
  std::vector<uint8_t> b1 = RunBlock(c);
  std::vector<uint8_t> b2 = StyleBlock(c);
  std::vector<uint8_t> b3 = LineBlock(layout);
  size_t n = c.chars.size();
  std::array<uint8_t, sizeof(TextObjectExtension)> x = c.extension;
  Put<uint32_t>(x.data(), 2, kTextExtensionTag);
  uint32_t flags = Get<uint32_t>(x.data(), 6) & ~TOX_HAS_TEXT_EXTENSION;
  if (!c.textExtension.empty()) flags |= TOX_HAS_TEXT_EXTENSION;
  Put<uint32_t>(x.data(), 6, flags);
  for (int i = 0; i < 4; ++i) Put<int32_t>(x.data(), 12 + 4 * static_cast<size_t>(i), static_cast<int32_t>(c.parts[i].size()));
  Put<int32_t>(x.data(), 28, static_cast<int32_t>(c.tabs.size()));
  Put<Fixed>(x.data(), 40, c.leading);
  Put<Fixed>(x.data(), 44, c.spacing);

  // The pieces in their order; the header's lengths say where each starts.
  std::vector<const std::vector<uint8_t>*> tail = {&b1, &b2, &b3};
  size_t size = kTextCharsOffset + n + (n & 1) + b1.size() + b2.size() + b3.size() + x.size() + c.tabs.size() +
                c.textExtension.size();
  for (const auto& part : c.parts) size += part.size();
  std::vector<uint8_t> out(size, 0);
  uint8_t* p = out.data();
  std::memcpy(p, c.host0, sizeof c.host0);
  Put<uint16_t>(p, 14, c.formatMark);
  Put<int16_t>(p, 16, c.justification);
  Put<int32_t>(p, 18, static_cast<int32_t>(n));
  Put<int16_t>(p, 22, c.modeWord);
  Put<uint16_t>(p, 24, c.vertical ? 1 : 0);
  Put<int32_t>(p, 26, static_cast<int32_t>(b1.size()));
  Put<int32_t>(p, 30, static_cast<int32_t>(b3.size()));
  Put<int32_t>(p, 34, static_cast<int32_t>(b2.size()));
  size_t off = kTextCharsOffset;
  auto put = [&](const void* bytes, size_t len) {
    if (len) std::memcpy(p + off, bytes, len);
    off += len;
  };
  put(c.chars.data(), n);
  off += n & 1;
  for (const auto* block : tail) put(block->data(), block->size());
  put(x.data(), x.size());
  for (const auto& part : c.parts) put(part.data(), part.size());
  put(c.tabs.data(), c.tabs.size());
  put(c.textExtension.data(), c.textExtension.size());
  return out;
}

// ---- editing form --------------------------------------------------------------------------------

bool ReadEditRecord(uint32_t handle, Content* c, EditState* e) {
  if (!MemLive(handle) || MemSize(handle) < static_cast<int64_t>(sizeof(TextEditRecord))) return false;
  TextEditRecord r;
  std::memcpy(&r, Bytes(handle), sizeof r);
  std::vector<uint8_t> chars = HandleBytes(r.text);
  if (r.textLength < 0 || static_cast<size_t>(r.textLength) > chars.size()) return false;
  c->chars.assign(chars.begin(), chars.begin() + r.textLength);
  std::vector<uint8_t> styles = HandleBytes(r.styleTable);
  ParseStyles(styles.data(), styles.size(), c);
  std::vector<uint8_t> runs = HandleBytes(r.styleRuns);
  std::string why;
  if (!ParseRuns(runs.data(), runs.size(), c->styles.size(), c->chars.size(), c, &why)) return false;
  c->justification = r.justification;
  c->vertical = (r.flags & TER_VERTICAL) != 0;
  c->leading = r.leading;
  c->spacing = r.spacing > 0 ? r.spacing : 0x10000;
  c->tabs = HandleBytes(r.tabs);
  c->textExtension.clear();
  if (r.flags & TER_HAS_EXTENSION) {
    // A block that announces more than it holds is not stored: the stored text would not read.
    std::vector<uint8_t> x = HandleBytes(r.extension);
    if (WrapRecordAt(x.data(), x.size()) >= 0) c->textExtension = std::move(x);
  }
  Normalize(c);
  int32_t n = static_cast<int32_t>(c->chars.size());
  e->selStart = std::clamp<int32_t>(r.selStart, 0, n);
  e->selEnd = std::clamp<int32_t>(r.selEnd, e->selStart, n);
  e->object = r.object;
  std::memcpy(e->frame, r.frame, sizeof e->frame);
  e->hasFrame = true;
  std::vector<uint8_t> ns = HandleBytes(r.nullStyle);
  e->hasNullStyle = ns.size() >= kTextNullStyleSize && Get<int16_t>(ns.data(), 0) != 0;
  if (e->hasNullStyle) std::memcpy(e->nullStyle.data(), ns.data() + 2, kTextStyleSize);
  return true;
}

namespace {

// One block of the record while it is written: the handle it had, the bytes it gets, and what was
// done to it so far, so that a write that runs out of memory part-way can be taken back.
struct PendingBlock {
  explicit PendingBlock(uint32_t h, std::vector<uint8_t> b = {}) : handle(h), bytes(std::move(b)) {}
  uint32_t handle = 0;      // the block's handle (0: none, or one that died)
  std::vector<uint8_t> bytes;
  uint32_t fresh = 0;       // a block made for this write, the old one freed once all are made
  int64_t grownFrom = -1;   // the size a block had before it was grown for this write
};

// Makes room for every block: new blocks where there were none (or an empty one that cannot be
// locked), larger ones grown in place. Shrinking waits for the commit (it needs no memory). False,
// with every block as it was, when one cannot be made.
bool ReserveBlocks(std::vector<PendingBlock*>& blocks) {
  size_t done = 0;
  bool ok = true;
  for (; ok && done < blocks.size(); ++done) {
    PendingBlock& b = *blocks[done];
    if (b.handle && !MemLive(b.handle)) b.handle = 0;
    // A handle two fields name is one field's only: the other gets a block of its own.
    for (size_t i = 0; i < done && b.handle; ++i) {
      if (blocks[i]->handle == b.handle) b.handle = 0;
    }
    const auto need = static_cast<int64_t>(b.bytes.size());
    if (need == 0) {
      // Shrinking a block to nothing would discard it, and a discarded block has no address to
      // lock; an empty block is a fresh one of size 0.
      if (b.handle && MemSize(b.handle) == 0 && MemLock(b.handle)) continue;
      ok = (b.fresh = MemAllocHost(0)) != 0;
    } else if (!b.handle) {
      ok = (b.fresh = MemAllocHost(need)) != 0;
    } else if (MemSize(b.handle) < need) {
      const int64_t was = MemSize(b.handle);
      ok = MemResizeHost(&b.handle, need);
      if (ok) b.grownFrom = was;
    }
  }
  if (ok) return true;
  for (size_t i = 0; i < done; ++i) {
    PendingBlock& b = *blocks[i];
    if (b.fresh) GlobalFree(b.fresh);
    if (b.grownFrom >= 0) MemShrink(&b.handle, b.grownFrom);
    b.fresh = 0;
    b.grownFrom = -1;
  }
  return false;
}

// Puts a reserved block's bytes in place; returns the handle the record names from now on.
uint32_t CommitBlock(PendingBlock& b) {
  if (b.fresh) {
    if (b.handle && MemLive(b.handle)) GlobalFree(b.handle);
    b.handle = b.fresh;
  } else if (MemSize(b.handle) > static_cast<int64_t>(b.bytes.size())) {
    MemShrink(&b.handle, static_cast<int64_t>(b.bytes.size()));
  }
  if (!b.bytes.empty()) std::memcpy(Bytes(b.handle), b.bytes.data(), b.bytes.size());
  return b.handle;
}

}  // namespace

bool WriteEditRecord(uint32_t* handle, const Content& c, const Layout& layout, const EditState& e,
                     const LongRect& frame) {
  // Whole or nothing: every block is made or grown before any is written, so that a record that
  // cannot be written keeps the text it held (a half-written one would pair new runs with old
  // characters, or lines with a text they were not laid out for).
  size_t lines = layout.lines.size();
  size_t size = kTextEditLineStartsOffset + 4 * (lines + 1);
  if (*handle && !MemLive(*handle)) *handle = 0;
  TextEditRecord r{};
  if (*handle) std::memcpy(&r, Bytes(*handle), static_cast<size_t>(std::min<int64_t>(MemSize(*handle), sizeof r)));
  r.frame[0] = static_cast<int16_t>(frame.left >> 16);
  r.frame[1] = static_cast<int16_t>(frame.top >> 16);
  r.frame[2] = static_cast<int16_t>(frame.right >> 16);
  r.frame[3] = static_cast<int16_t>(frame.bottom >> 16);
  r.object = e.object;
  r.leading = c.leading;
  r.spacing = c.spacing;
  r.selStart = e.selStart;
  r.selEnd = e.selEnd;
  r.justification = c.justification;
  r.textLength = static_cast<int32_t>(c.chars.size());
  r.lineCount = static_cast<int16_t>(lines);
  // The record is packed: each handle field goes through a copy, never its address.
  PendingBlock text{r.text, std::vector<uint8_t>(c.chars.begin(), c.chars.end())}, runs{r.styleRuns, RunBlock(c)}, styles{r.styleTable, StyleBlock(c)},
      heights{r.lineHeights, LineBlock(layout)}, widths{r.lineWidths}, tabWidths{r.tabWidths}, nullStyle{r.nullStyle},
      tabs{r.tabs, c.tabs}, extension{r.extension, c.textExtension};
  widths.bytes.assign(4 * lines, 0);
  for (size_t i = 0; i < lines; ++i) Put<Fixed>(widths.bytes.data(), 4 * i, layout.lines[i].width);
  tabWidths.bytes.assign(6 * layout.tabWidths.size(), 0);
  for (size_t i = 0; i < layout.tabWidths.size(); ++i) Put<Fixed>(tabWidths.bytes.data(), 6 * i, layout.tabWidths[i]);
  nullStyle.bytes.assign(kTextNullStyleSize, 0);
  Put<int16_t>(nullStyle.bytes.data(), 0, 1);
  std::memcpy(nullStyle.bytes.data() + 2,
              e.hasNullStyle ? e.nullStyle.data() : c.styles[static_cast<size_t>(StyleAt(c, e.selStart))].data(),
              kTextStyleSize);
  Put<int16_t>(nullStyle.bytes.data(), 2, 0);
  // The record itself is one more block; its bytes are written last, from `r`.
  PendingBlock record{*handle};
  record.bytes.assign(size, 0);
  std::vector<PendingBlock*> blocks = {&text, &runs, &styles, &heights, &widths, &tabWidths, &nullStyle, &tabs,
                                       &extension, &record};
  if (!ReserveBlocks(blocks)) return false;
  r.text = CommitBlock(text);
  r.styleRuns = CommitBlock(runs);
  r.styleTable = CommitBlock(styles);
  r.lineHeights = CommitBlock(heights);
  r.lineWidths = CommitBlock(widths);
  r.tabWidths = CommitBlock(tabWidths);
  r.nullStyle = CommitBlock(nullStyle);
  r.tabs = CommitBlock(tabs);
  // The extension handle always exists, so that a tool can grow it through the record's
  // variable (its size is 0 while there is no block).
  r.extension = CommitBlock(extension);
  if (c.textExtension.empty()) {
    r.flags &= ~TER_HAS_EXTENSION;
  } else {
    r.flags |= TER_HAS_EXTENSION;
  }
  if (c.vertical) {
    r.flags |= TER_VERTICAL;
  } else {
    r.flags &= ~TER_VERTICAL;
  }
  *handle = CommitBlock(record);
  uint8_t* p = Bytes(*handle);
  std::memcpy(p, &r, sizeof r);
  for (size_t i = 0; i < lines; ++i) Put<int32_t>(p, kTextEditLineStartsOffset + 4 * i, layout.lines[i].start);
  Put<int32_t>(p, kTextEditLineStartsOffset + 4 * lines, static_cast<int32_t>(c.chars.size()));
  return true;
}

void FreeEditRecord(uint32_t handle) {
  if (!MemLive(handle) || MemSize(handle) < static_cast<int64_t>(sizeof(TextEditRecord))) return;
  TextEditRecord r;
  std::memcpy(&r, Bytes(handle), sizeof r);
  for (uint32_t h : {r.lineWidths, r.styleTable, r.lineHeights, r.text, r.styleRuns, r.nullStyle, r.tabWidths,
                     r.tabs, r.extension}) {
    if (MemLive(h)) GlobalFree(h);
  }
  GlobalFree(handle);
}

}  // namespace hostapp::text
