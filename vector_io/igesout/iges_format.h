// The IGES file as igesout writes it: five sections of 80-column lines built in host memory
// (Start, Global, Directory Entry, Parameter Data, Terminate), the line rule that places
// parameters on lines, Hollerith strings, the two-line directory entry and the Terminate line.
// docs/igesout.md.
#pragma once

#include <cstdint>
#include <string>

#include "host/geometry.h"
#include "host/services.h"

namespace iges {

constexpr int16_t kOk = 0;
constexpr int16_t kNoMemory = -108;         // a host block could not be allocated or grown
constexpr int16_t kErrorShown = -13579;     // failed, and the user has been told
constexpr int32_t kErrorContext = 1000;     // the context every export failure is reported with
constexpr int kLineBytes = 82;              // 80 columns and CR LF

enum Section { kStart, kGlobal, kDirectory, kParameter, kTerminate, kSectionCount };

// A field of a directory entry that holds no value is written blank.
constexpr int32_t kNone = INT32_MIN;

struct DirectoryEntry {
  int32_t entityType = 0;
  int32_t parameterPointer = kNone;
  int32_t structure = kNone;
  int32_t lineFontPattern = kNone;
  int32_t level = kNone;
  int32_t view = kNone;
  int32_t transformationMatrix = kNone;
  int32_t labelDisplay = kNone;
  int32_t blankStatus = 0;
  int32_t subordinateSwitch = 0;
  int32_t entityUseFlag = 0;
  int32_t hierarchy = 0;
  int32_t sequenceNumber = 0;
  int32_t lineWeight = kNone;
  int32_t colorNumber = kNone;
  int32_t parameterLineCount = 1;
  int32_t formNumber = kNone;
  int16_t object = 0;  // not written
};

// "<length>H<characters>".
std::string MakeHollerith(const std::string& text);

// The sections being written. Every routine that can fail answers 0 or kNoMemory (the caller
// reports it); a failure leaves what was written before it in place.
class Sections {
 public:
  Sections() = default;
  Sections(const Sections&) = delete;
  Sections& operator=(const Sections&) = delete;
  ~Sections() { FreeAll(); }

  // One block per section, each one line long to begin with.
  int16_t Allocate();
  void FreeAll();

  void Select(Section s) { current_ = s; }
  Section Current() const { return current_; }
  // The next sequence number of a section (1 before its first line).
  int32_t Next(Section s) const { return parts_[s].sequence; }

  // An item with its delimiter, kept whole on one line (a line too short for it continues it as
  // raw text does).
  int16_t WriteItem(const std::string& text, char delimiter);
  // Text broken at the last raw column (71 in S and G, 64 in P).
  int16_t WriteRawText(const std::string& text);
  // Fills the line, writes the owner's pointer (P), the letter and the number, CR LF.
  int16_t EndLine();
  // The directory pointer P lines carry in columns 66-72.
  void SetOwner(int32_t pointer) { owner_ = pointer; }
  // The entry's two lines into the D section.
  int16_t WriteDirectoryEntry(const DirectoryEntry& e);
  // The Terminate line from the final counts of S, G, D and P.
  int16_t WriteTerminate();

  // The bytes of a section (valid until the next write) and their number.
  const char* Bytes(Section s) const;
  int32_t Used(Section s) const { return parts_[s].used; }
  void Free(Section s);

 private:
  struct Part {
    HostHandle block = 0;
    int32_t used = 0, capacity = 0;
    int32_t sequence = 1;
    int column = 0;            // data characters on the line being built
    char line[kLineBytes] = {};
  };
  int DataColumns() const { return current_ == kParameter ? 64 : 72; }
  int RawColumns() const { return current_ == kParameter ? 64 : 71; }
  int16_t Append(Section s, const char* bytes, int32_t count);
  void Put(char c);

  Part parts_[kSectionCount];
  Section current_ = kStart;
  int32_t owner_ = 0;
};

}  // namespace iges
