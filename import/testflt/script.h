// The test filter's input: a text script of sink calls, one a line, after a first line
// "QXMTEST" (the filter's format test). It lets a test post any token stream, malformed and
// oversize requests included, through a real filter library.
//
//   nodata TOKEN                  word TOKEN VALUE              dword TOKEN VALUE
//   struct TOKEN [HEX...]         a block payload, bytes in hex pairs ("0a0b0c")
//   fill TOKEN SIZE               a block of SIZE bytes (0..65535), bytes 0, 1, 2, ...
//   text TOKEN "CHARS"            a block: word length, then the characters
//   var TOKEN WANT COUNT BYTES [HEX...]
//                                 asks for a block of WANT bytes, writes the hex bytes into it
//                                 (never more than WANT), then ends with COUNT items in BYTES
//   abort TOKEN WANT              asks for a block and gives it up
//   end COUNT BYTES               ends a variable token that was never begun
//   buffsize                      asks the block sizes
//   flush                         says nothing more is buffered
//   progress VALUE                calls the client's progress procedure
//   fail CODE                     stops the import with CODE
//   once                          fails (0x74FE) when this load of the library already ran it
//
// Numbers are decimal or 0x hex; '#' starts a comment line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qxm/qxm.h"

namespace testflt {

constexpr char kMagic[] = "QXMTEST";
constexpr size_t kMagicSize = 7;
// The largest script the filter reads.
constexpr size_t kMaxScript = 4 << 20;
// What `once` answers the second time in one load.
constexpr uint16_t kStaleState = 0x74FE;

enum class Op { NoData, Word, Dword, Struct, Var, Abort, End, BuffSize, Flush, Progress, Fail, Once };

struct Command {
  Op op = Op::NoData;
  uint16_t token = 0;
  uint32_t value = 0;  // word/dword value, progress, fail code
  uint16_t want = 0;   // var, abort
  uint16_t count = 0;  // var, end
  uint16_t bytes = 0;  // var, end
  std::vector<uint8_t> data;
};

struct Script {
  std::vector<Command> commands;
  // Set when a line did not parse: the commands before it are kept, and the filter runs them
  // and then answers "bad data".
  bool malformed = false;
  int badLine = 0;
};

// Parses the script's bytes (the magic line included). Never reads outside [text, text + size).
Script ParseScript(const char* text, size_t size);

// Makes the sink call of a command and stores its answer; false for the commands that are the
// filter's own business (progress, fail, once), which post nothing.
bool PostCommand(const QxmTokenSink& sink, const Command& c, uint16_t* rc);

}  // namespace testflt
