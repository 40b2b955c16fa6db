// The spelling checker tool's pieces that its tests reach directly: the word-character table and
// the menu and dialog numbers.
#pragma once

#include <cstdint>

namespace speller {

// Each byte value's word character: the byte itself, 0 for a separator, 2 for the backspace.
extern const uint8_t (&kWordCharacters)[256];

// Menu ids (a command c is handled as c + 200).
constexpr int kMenuSuggest = 101;
constexpr int kMenuInteractive = 102;
constexpr int kMenuDocument = 104;
constexpr int kMenuSelection = 105;
constexpr int kMenuContinue = 106;
constexpr int kMenuAddedWords = 108;
constexpr int kCommandOffset = 200;
constexpr int16_t kMenuPosition = 32000;

// The pop-up's ids: the word, then the suggestions.
constexpr int kPopupWord = 601;
constexpr int kPopupSuggestions = 5;

// Dialog 501 "Spelling Checker".
constexpr int kCheckDialog = 501;
constexpr int kButtonReplace = 251;
constexpr int kButtonSkip = 252;
constexpr int kButtonIgnore = 253;
constexpr int kButtonAdd = 254;
constexpr int kWordBox = 258;
constexpr int kTextDisplay = 259;
constexpr unsigned kAdvance = 0x0400 + 1;  // WM_USER + 1, wParam the fill mode
constexpr int kFillNone = 0;
constexpr int kFillFocus = 1;
constexpr int kFillList = 2;

}  // namespace speller
