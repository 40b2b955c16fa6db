// The plates by name: their kinds, their files beside an export, the text of a name in a DSC
// comment, and the gray level a colour leaves on each process plate.
#pragma once

#include <cstdint>
#include <string>

namespace sep {

constexpr int16_t kPlateCyan = 1;
constexpr int16_t kPlateMagenta = 2;
constexpr int16_t kPlateYellow = 3;
constexpr int16_t kPlateBlack = 4;
constexpr int16_t kPlateSpot = 5;
constexpr int16_t kPlateComposite = 6;

// "Process Cyan" ... "Process Black" give 1 to 4, "Composite" 6 (case counts), any other 5.
int16_t PlateKindOf(const std::string& name);

// What follows the last '\\' or '/'.
std::string TitleOf(const std::string& path);
// The export file's name without its folder and from its first '.' on.
std::string BaseName(const std::string& exportPath);
// The file of a plate: the composite's is the export file itself, the others the export file's
// base name in its folder with ".C", ".M", ".Y", ".K", or ".S" and the spot file counter, which
// a spot plate advances.
std::string PlateFilePath(const std::string& exportPath, const std::string& plate, int* counter);

// A spot colour's name as it may stand in a DSC comment: only printable characters, with
// parentheses and backslashes escaped and every other byte in octal as in a PostScript string,
// so a name can end neither the comment line nor its own parentheses.
std::string DscText(const std::string& name);

// The plate's gray level (0 full ink, 255 none) of a colour of 16-bit components, by the
// under-colour removal of the procedure set; 0 for a plate that is not a process plate.
int RgbToPlateLevel(uint16_t red, uint16_t green, uint16_t blue, int16_t plateKind);

// The level table of an indexed image: entry i the level of palette entry i (blue, green, red,
// 0), 255 past `count`.
void PlateLevelTable(const uint8_t* palette, int count, int16_t plateKind, uint8_t levels[256]);

// One row of an image (bits 1 to 8 through `levels`, 16, 24 or 32 from their colours) as the
// plate's hex samples, two uppercase digits a pixel: a line break after every 126 source bytes
// (indexed) or 126 pixels, and one at the end.
std::string PlateImageRow(const uint8_t* row, int32_t width, int bits, const uint8_t levels[256], int16_t plateKind);

}  // namespace sep
