// The service and value tables the host builds its dispatcher from.
//
// Both come from the same lists the modules' stubs come from (services.def, values.def), so the
// host and the modules cannot disagree about a number, an argument count or a width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "host/services.h"

namespace dx::host {

// How one argument or result travels through the intptr_t array.
enum class ArgKind : uint8_t {
  kVoid,     // results only: nothing
  kInt8,
  kUInt8,
  kInt16,    // sign-extended
  kUInt16,   // zero-extended
  kInt32,
  kUInt32,
  kIntPtr,   // a pointer-sized number that may carry an address
  kPointer,  // an address of data
  kProc,     // an address of a procedure
  kReal80,   // long double: the address of the value; as a result, see ServiceInfo
};

template <typename T>
constexpr ArgKind KindOf() {
  if constexpr (std::is_void_v<T>) return ArgKind::kVoid;
  else if constexpr (std::is_same_v<T, long double>) return ArgKind::kReal80;
  else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) return ArgKind::kProc;
  else if constexpr (std::is_pointer_v<T>) return ArgKind::kPointer;
  else if constexpr (std::is_same_v<T, intptr_t> || std::is_same_v<T, uintptr_t>) return ArgKind::kIntPtr;
  else if constexpr (sizeof(T) == 1) return std::is_signed_v<T> ? ArgKind::kInt8 : ArgKind::kUInt8;
  else if constexpr (sizeof(T) == 2) return std::is_signed_v<T> ? ArgKind::kInt16 : ArgKind::kUInt16;
  else {
    static_assert(sizeof(T) == 4, "service values are 8, 16 or 32 bits, pointer-sized or 80-bit reals");
    return std::is_signed_v<T> ? ArgKind::kInt32 : ArgKind::kUInt32;
  }
}

// Bytes of a result: 0 void, 1, 2, 4, pointer-sized, or 10 for an 80-bit real.
template <typename T>
constexpr int WidthOf() {
  if constexpr (std::is_void_v<T>) return 0;
  else if constexpr (std::is_same_v<T, long double>) return 10;
  else return static_cast<int>(sizeof(T));
}

template <typename Signature>
struct SignatureInfo;

template <typename R, typename... A>
struct SignatureInfo<R(A...)> {
  static constexpr int kParamCount = static_cast<int>(sizeof...(A));
  static constexpr ArgKind kParams[sizeof...(A) + 1] = {KindOf<A>()..., ArgKind::kVoid};
  static constexpr ArgKind kResult = KindOf<R>();
  static constexpr int kResultWidth = WidthOf<R>();
};

struct ServiceInfo {
  int number;
  const char* name;
  // Declared parameters. A service whose result is an 80-bit real receives one argument more
  // than this: the last one is the address the host writes the result to.
  int paramCount;
  const ArgKind* params;  // paramCount entries
  ArgKind result;
  int resultWidth;
};

inline constexpr ServiceInfo kServices[] = {
#define DX_SERVICE(number, name, signature)                                                 \
  {number, #name, SignatureInfo<signature>::kParamCount, SignatureInfo<signature>::kParams, \
   SignatureInfo<signature>::kResult, SignatureInfo<signature>::kResultWidth},
#include "host/services.def"
#undef DX_SERVICE
};

inline constexpr size_t kServiceCount = sizeof(kServices) / sizeof(kServices[0]);

// The entry for a service number, or null. Linear: the host builds its own index once.
constexpr const ServiceInfo* FindService(int number) {
  for (const ServiceInfo& s : kServices) {
    if (s.number == number) return &s;
  }
  return nullptr;
}

constexpr const ServiceInfo* FindService(std::string_view name) {
  for (const ServiceInfo& s : kServices) {
    if (name == s.name) return &s;
  }
  return nullptr;
}

enum class ValueKind : uint8_t { Byte, Short, Long, Pointer, Record };

struct ValueInfo {
  int32_t number;
  const char* name;
  ValueKind kind;
  int width;  // bytes HostGetSetValue copies
};

inline constexpr ValueInfo kValues[] = {
#define DX_VALUE(number, name, kind, width) {number, #name, ValueKind::kind, static_cast<int>(width)},
#include "host/values.def"
#undef DX_VALUE
};

inline constexpr size_t kValueCount = sizeof(kValues) / sizeof(kValues[0]);

constexpr const ValueInfo* FindValue(int32_t number) {
  for (const ValueInfo& v : kValues) {
    if (v.number == number) return &v;
  }
  return nullptr;
}

constexpr const ValueInfo* FindValue(std::string_view name) {
  for (const ValueInfo& v : kValues) {
    if (name == v.name) return &v;
  }
  return nullptr;
}

}  // namespace dx::host
