// The text services: the open text, attributes, fonts, number texts and the text records tools
// reach through the host.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "bind.h"
#include "host/fourcc.h"
#include "host/values.h"
#include "text_model.h"
#include "win/kernel.h"

namespace hostapp {

namespace {

using S = Host::State;

std::string Counted(const uint8_t* p) {
  if (!p) return "";
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// The Type... command: the host's attributes, brought up to date with the selected text, go
// to the type specifications dialog of the text utilities; OK applies what the user set.
void RunTypeDialog(S& s) {
  text::RefreshSelectionValues(s);
  TextAttributeRecord& current = text::CurrentAttributes(s);
  current = text::SelectionAttributes(s);
  int tool = s.self->FindTool(FourCC("TexU"));
  if (tool < 0) return;
  TextAttributeRecord before = current;
  TextAttributeRecord& dialog = text::DialogAttributes(s);
  dialog = current;
  // The dialog shows a style or case bit as mixed only when the record leaves it clear: the bits
  // that differ over the text are taken out of the first character's, so that OK with nothing
  // changed keeps each run's own, whichever end of the text has them.
  bool ok = false;
  uint16_t mixedStyle = static_cast<uint16_t>(ReadValue(s, HV_240, &ok));
  uint16_t mixedCase = static_cast<uint16_t>(ReadValue(s, HV_241, &ok));
  dialog.style = static_cast<uint8_t>(dialog.style & ~mixedStyle);
  dialog.caseBits &= ~static_cast<uint32_t>(mixedCase);
  int32_t answer = SendToTool(s, tool, TM_TYPE_SPECS_DIALOG, reinterpret_cast<intptr_t>(&dialog), 0);
  if (answer != 1) return;
  current = dialog;
  int32_t code = TAC_ATTRIBUTES;
  if (dialog.justification != before.justification) code |= TAC_JUSTIFICATION;
  if (dialog.leading != before.leading || dialog.lineSpacing != before.lineSpacing) code |= TAC_LEADING;
  // The Vertical choice, which the dialog offers while HV_301 is set.
  if (ReadValue(s, HV_301, &ok) != 0 && (dialog.vertical & 1) != (before.vertical & 1)) code |= TAC_VERTICAL;
  uint32_t mask = static_cast<uint32_t>(ReadValue(s, HV_183, &ok));
  if (!text::ApplyAttributes(s, reinterpret_cast<const uint8_t*>(&current), mask, code, nullptr)) {
    s.memError = mem::kMemFullErr;
  }
}

// Decimal text of a Fixed value with up to `decimals` places, trailing zeros dropped.
std::string FixedText(Fixed v, int decimals) {
  int64_t unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  int64_t scaled = std::llround(static_cast<double>(v) * static_cast<double>(unit) / 65536.0);
  bool negative = scaled < 0;
  uint64_t mag = static_cast<uint64_t>(negative ? -scaled : scaled);
  std::string out = std::to_string(mag / static_cast<uint64_t>(unit));
  std::string frac = decimals > 0 ? std::to_string(mag % static_cast<uint64_t>(unit)) : "";
  while (static_cast<int>(frac.size()) < decimals) frac = "0" + frac;
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) out += "." + frac;
  if (negative && out != "0") out = "-" + out;
  return out;
}

// A decimal number: optional sign, digits, optional fraction; spaces around it are allowed.
bool ParseNumber(const char* text, double* out) {
  if (!text) return false;
  const char* p = text;
  while (*p == ' ') ++p;
  const char* start = p;
  if (*p == '-' || *p == '+') ++p;
  bool digits = false;
  while (*p >= '0' && *p <= '9') ++p, digits = true;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p, digits = true;
  }
  const char* end = p;
  while (*p == ' ') ++p;
  if (!digits || *p) return false;
  *out = std::strtod(std::string(start, end).c_str(), nullptr);
  return true;
}

Fixed ToFixedSaturated(double v) {
  double f = std::round(v * 65536.0);
  if (f > 2147483647.0) return INT32_MAX;
  if (f < -2147483648.0) return INT32_MIN;
  return static_cast<Fixed>(f);
}

}  // namespace

void BindText() {
  Bind<HostTextEditStep36>([](S& s) { StoringOpenText(s, [&] { text::CloseEdit(s); }); });
  Bind<HostTextAttributesChanged>([](S& s, int32_t code) {
    if (code == TAC_TYPE_MENU) {
      RunTypeDialog(s);
    } else if (!ApplyRulerParagraph(s, code)) {
      bool ok = false;
      uint32_t mask = static_cast<uint32_t>(ReadValue(s, HV_183, &ok));
      if (!text::ApplyAttributes(s, reinterpret_cast<const uint8_t*>(&text::CurrentAttributes(s)), mask, code, nullptr)) {
        s.memError = mem::kMemFullErr;
      }
    }
    SendNotice(s, TM_NOTIFY_93, 0);
  });
  Bind<HostGetFontNumber>([](S& s, const uint8_t* name, int16_t* font) {
    if (!name || !font) {
      s.Fail(HostGetFontNumber.kNumber, "null name or font address");
      return;
    }
    int16_t n = text::FontNumber(Counted(name));
    if (n >= 0) *font = n;
  });
  Bind<HostGetFontName>([](S& s, int16_t font, uint8_t* name) {
    if (!name) {
      s.Fail(HostGetFontName.kNumber, "null name buffer");
      return;
    }
    std::string n = text::FontName(font);
    name[0] = static_cast<uint8_t>(n.size());
    std::memcpy(name + 1, n.data(), n.size());
  });
  Bind<HostFixedToText>([](S& s, Fixed value, char* out, int16_t scale) {
    if (!out) {
      s.Fail(HostFixedToText.kNumber, "null text buffer");
      return;
    }
    int decimals = 0;
    for (int u = scale; u >= 10 && decimals < 6; u /= 10) ++decimals;
    std::string t = FixedText(value, decimals);
    std::memcpy(out, t.c_str(), t.size() + 1);
  });
  Bind<HostTextToNumber>([](S& s, const char* textIn, Fixed* value) -> int16_t {
    double v = 0;
    if (!ParseNumber(textIn, &v)) return -1;
    if (value) *value = ToFixedSaturated(v);
    return 0;
  });
  Bind<HostStringToValue13>([](S& s, const uint8_t* counted, void* out) {
    if (!out) {
      s.Fail(HostStringToValue13.kNumber, "null result address");
      return;
    }
    double v = 0;
    int32_t n = 0;
    if (ParseNumber(Counted(counted).c_str(), &v) && std::isfinite(v)) {
      n = static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
    }
    std::memcpy(out, &n, sizeof n);
  });
  // Counted strings and C strings, in place or into a buffer of 256 bytes.
  Bind<HostCToPString>([](S& s, const char* cText, uint8_t* counted) {
    if (!cText || !counted) {
      s.Fail(HostCToPString.kNumber, "null string");
      return;
    }
    size_t n = std::min<size_t>(std::strlen(cText), 255);
    std::memmove(counted + 1, cText, n);
    counted[0] = static_cast<uint8_t>(n);
  });
  Bind<HostPToCString>([](S& s, uint8_t* p) {
    if (!p) {
      s.Fail(HostPToCString.kNumber, "null string");
      return;
    }
    size_t n = p[0];
    std::memmove(p, p + 1, n);
    p[n] = 0;
  });
  Bind<HostAppendMenuItem>([](S& s, const char* itemText, int16_t kind, uint32_t signature, int16_t zero) -> int16_t {
    if (!itemText) {
      s.Fail(HostAppendMenuItem.kNumber, "null text");
      return 0;
    }
    return InsertMenuItem(s, itemText, static_cast<uint16_t>(kind), signature, kMenuPositionEnd);
  });
  Bind<HostEditTextObject>([](S& s, int16_t object) -> int16_t { return text::EditText(s, object); });
  // The link record of a TexU block, found within the block's memory: never a pointer past it
  // (null when the block announces more bands or a link record than it holds).
  Bind<HostGetTextWrapRecord>([](S& s, void* block) -> TextWrapRecord* {
    if (!block) {
      s.Fail(HostGetTextWrapRecord.kNumber, "null block");
      return nullptr;
    }
    HGLOBAL h = GlobalHandle(block);
    auto* base = static_cast<uint8_t*>(MemLock(h));
    if (!h || !base) {
      s.Fail(HostGetTextWrapRecord.kNumber, "the block is not in host memory");
      return nullptr;
    }
    auto* x = static_cast<uint8_t*>(block);
    size_t room = static_cast<size_t>(MemSize(h) - (x - base));
    int64_t at = text::WrapRecordAt(x, room);
    return at < 0 ? nullptr : reinterpret_cast<TextWrapRecord*>(x + at);
  });
  Bind<HostSetTextAttributes>([](S& s, uint32_t mask, const void* attributes, int16_t zero, HostHandle* edit) {
    if (!attributes) {
      s.Fail(HostSetTextAttributes.kNumber, "null attributes");
      return;
    }
    StoringOpenText(s, [&] {
      if (edit && text::IsScratchRecord(s, text::HandleAt(edit))) {
        text::ApplyToRecord(s, edit, static_cast<const uint8_t*>(attributes), mask);
        return true;
      }
      return text::ApplyAttributes(s, static_cast<const uint8_t*>(attributes), mask, 0, edit);
    });
  });
  // A tool's own record that is not the open text (a scratch record of the flow between linked
  // frames) is changed in place; every other call works on the open text.
  Bind<HostTextEditSetSelection>([](S& s, int32_t start, int32_t end, HostHandle edit) {
    if (text::IsScratchRecord(s, edit)) {
      text::ChangeRecord(s, &edit, [&](text::Content&, text::EditState& e) {
        e.selStart = std::min(start, end);
        e.selEnd = std::max(start, end);
      }, false);
      return;
    }
    StoringOpenText(s, [&] { text::OpenTextSelect(s, start, end); });
  });
  Bind<HostInsertText>([](S& s, const char* chars, int32_t length, HostHandle* edit) {
    if (length <= 0) return;
    if (!chars) {
      s.Fail(HostInsertText.kNumber, "null characters");
      return;
    }
    StoringOpenText(s, [&] { text::InsertIntoEdit(s, std::string(chars, static_cast<size_t>(length)), edit); });
  });
  Bind<HostDeleteTextSelection>([](S& s, HostHandle* edit) {
    if (edit && text::IsScratchRecord(s, text::HandleAt(edit))) {
      text::ReplaceInRecord(s, edit, "");
      return;
    }
    text::OpenTextReplace(s, "");
  });
  Bind<HostUpdateTextEdit>([](S& s, HostHandle* edit) { StoringOpenText(s, [&] { text::OpenTextUpdate(s); }); });
  Bind<HostSetTextJustification>([](S& s, int16_t justification, HostHandle edit) {
    StoringOpenText(s, [&] { text::OpenTextJustify(s, justification); });
  });
  Bind<HostGetTextLayout>([](S& s, int16_t object, TextLayoutInfo* info) -> int16_t {
    if (!info) {
      s.Fail(HostGetTextLayout.kNumber, "null record");
      return -1;
    }
    return text::FillLayoutInfo(s, object, info);
  });
}

}  // namespace hostapp
