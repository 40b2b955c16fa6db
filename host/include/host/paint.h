// The document's paint palette as tools reach it: an object whose address is at DocumentRecord
// +7030 while the document is in paint mode (HV_29 = 30). Its first field is the address of its
// operation table, a table of function pointers numbered from 0; tools use three of them. A
// colour is an RGB triple of unsigned 16-bit words (6 bytes).
#pragma once

#include <cstdint>

namespace paint {

using Op = void (*)();
// count(object): the number of paint colours.
using CountOp = int32_t (*)(void* object);
// read(object, buffer, first, n, 1): n triples from colour `first` into the buffer;
// write(object, buffer, first, n, 1): colours first..first+n-1 from the buffer's n triples.
using TransferOp = void (*)(void* object, void* buffer, int32_t first, int32_t n, int16_t one);

constexpr int kCount = 49;
constexpr int kRead = 51;
constexpr int kWrite = 52;
constexpr int kOpCount = 53;  // the table holds at least this many entries
constexpr int16_t kPaintMode = 30;
constexpr int kTripleSize = 6;

struct Object {
  const Op* ops;
};

inline const Op* OpsOf(void* object) { return static_cast<Object*>(object)->ops; }
inline int32_t Count(void* object) { return reinterpret_cast<CountOp>(OpsOf(object)[kCount])(object); }
inline void Read(void* object, void* buffer, int32_t n) {
  reinterpret_cast<TransferOp>(OpsOf(object)[kRead])(object, buffer, 0, n, 1);
}
inline void Write(void* object, void* buffer, int32_t n) {
  reinterpret_cast<TransferOp>(OpsOf(object)[kWrite])(object, buffer, 0, n, 1);
}

}  // namespace paint
