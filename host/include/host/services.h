// Typed call stubs for the host services.
//
// Every service is listed once, in services.def; this header turns each entry into a callable
// object of the same name, so a module writes `HostAllocHandle(size, 2)` and gets the service's
// declared result type back.
//
// Calling convention (what the host's dispatcher sees):
//   - each argument becomes one intptr_t in an array, in declaration order: integers by value,
//     sign- or zero-extended from their declared type (a 16-bit signed value -1 arrives as -1, an
//     unsigned 16-bit 0xFFFF as 65535), pointers and procedure addresses as their address;
//   - an 80-bit real (long double) argument arrives as the address of the value, valid for the
//     length of the call;
//   - the dispatcher is called as (service number, array, argument count) and its intptr_t
//     result is narrowed to the declared result type (an int16_t result keeps the low 16 bits);
//   - a service whose result is an 80-bit real gets one more, last, argument: the address where
//     the host writes the result; the dispatcher's own return value is then ignored.
//
// The dispatcher is a module-local variable: every module is its own shared object built with
// hidden visibility, so each carries its own copy, set from `ToolParams::hostDispatch` with
// SetHostDispatch. A stub called before that aborts with the service's name rather than calling
// through a null pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "host/color.h"
#include "host/dash.h"
#include "host/geometry.h"
#include "host/object.h"
#include "host/objcreate.h"
#include "host/print.h"
#include "host/procs.h"
#include "host/text.h"
#include "host/tool.h"
#include "host/values.h"

// A host memory handle: a 32-bit id, the same object as a Windows global memory handle.
using HostHandle = uint32_t;

// Windows handles (windows, DCs, instances, menus) are 16-bit ids issued by the Windows layer.
using HostWinHandle = uint16_t;

// Procedure the host's path walker calls for every point of a flattened segment.
using PathPointProc = void (*)(int32_t h, int32_t v, void* data);
// Procedure the host calls for every member of a group or composite; answers 0 to go on.
using GroupMemberProc = int16_t (*)(uint16_t member, void* data);
// Procedure the host calls for every drawn piece of a dashed path (document points).
using PathPieceProc = void (*)(const PointList* piece, void* data);
// Procedure the host calls for every object of a walk (selection, members, document).
using ObjectWalkProc = int16_t (*)(int16_t object, void* data);
// Procedure HostForEachObjectEx calls once per layer with the layer's record; answers 0 to go on.
struct LayerRecord;
using LayerWalkProc = int16_t (*)(LayerRecord* layer, void* data);
// The list chooser's procedures (HostRunListChooser): the set-up of its list (control ids of the
// list, the OK button and the caption given as window handles), and OK, answering the chosen handle.
using ListChooserInitProc = void (*)(HostWinHandle dialog, HostWinHandle list, HostWinHandle ok, HostWinHandle caption);
using ListChooserOkProc = HostHandle (*)(HostWinHandle dialog, HostWinHandle list, HostHandle* result);
// Function whose sign changes HostSolveOnInterval looks for.
using IntervalProc = int32_t (*)(Fixed t, void* data);
// A Windows hook procedure (WH_GETMESSAGE, WH_MSGFILTER).
using HookProc = intptr_t (*)(int code, uintptr_t wParam, intptr_t lParam);
// Window procedure of a palette or floating window.
using PaletteProc = intptr_t (*)(HostWinHandle window, uint16_t message, uintptr_t wParam, intptr_t lParam);

// Flags of HostAllocHandle.
constexpr int16_t kHandleRelocatable = 2;
constexpr int16_t kHandleZeroed = 0x42;  // relocatable and zero-filled

// HostMemError after an allocation or resize that ran out of memory.
constexpr int16_t kHostMemFull = -108;
// HostMemError after the object builder could not make an object because the document holds
// as many objects as object numbers can name.
constexpr int16_t kHostDocumentFull = -109;

// HostGetSetValue direction.
constexpr int16_t kValueGet = 0;
constexpr int16_t kValueSet = 1;

namespace dx::host {

inline HostDispatchProc g_dispatch = nullptr;

inline void SetHostDispatch(HostDispatchProc dispatch) { g_dispatch = dispatch; }

namespace detail {

// A service name carried in the stub's type, so the loud failure can say which service it was.
template <size_t N>
struct ServiceName {
  char text[N];
  constexpr ServiceName(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

[[noreturn]] inline void NoDispatcher(const char* name) {
  std::fprintf(stderr, "host service %s called before the host dispatcher was set\n", name);
  std::fflush(stderr);
  std::abort();
}

template <typename T>
intptr_t ToArg(const T& value) {
  if constexpr (std::is_same_v<T, long double>) {
    return reinterpret_cast<intptr_t>(&value);
  } else if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<intptr_t>(value);
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return 0;
  } else {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "service arguments are integers or pointers");
    return static_cast<intptr_t>(value);
  }
}

template <typename R>
R FromResult(intptr_t result) {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_pointer_v<R>) {
    return reinterpret_cast<R>(result);
  } else {
    static_assert(std::is_integral_v<R>, "service results are integers, pointers or 80-bit reals");
    return static_cast<R>(result);
  }
}

template <int Number, ServiceName Name, typename Signature>
struct Service;

template <int Number, ServiceName Name, typename R, typename... A>
struct Service<Number, Name, R(A...)> {
  static constexpr int kNumber = Number;
  static constexpr const char* kName = Name.text;

  R operator()(A... a) const {
    HostDispatchProc dispatch = g_dispatch;
    if (!dispatch) NoDispatcher(Name.text);
    if constexpr (std::is_same_v<R, long double>) {
      long double out = 0;
      const intptr_t args[] = {ToArg<A>(a)..., reinterpret_cast<intptr_t>(&out)};
      dispatch(Number, args, static_cast<int>(sizeof...(A) + 1));
      return out;
    } else {
      // One spare slot so that a service without arguments still has an array to point to.
      const intptr_t args[sizeof...(A) + 1] = {ToArg<A>(a)...};
      return FromResult<R>(dispatch(Number, args, static_cast<int>(sizeof...(A))));
    }
  }
};

}  // namespace detail
}  // namespace dx::host

#define DX_SERVICE(number, name, signature) \
  inline constexpr ::dx::host::detail::Service<number, #name, signature> name{};
#include "host/services.def"
#undef DX_SERVICE

// Service 340 is reached under two names.
inline constexpr const auto& HostFormatPenSize = HostFixedToText340;
