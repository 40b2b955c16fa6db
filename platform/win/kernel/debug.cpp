// OutputDebugString and MulDiv. Debugger output is kept for tests (dxwin::TakeDebugOutput) and,
// when a program asks for it (dxhost does), echoed to standard error as it comes.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "dxwin/kernel_hooks.h"
#include "win/kernel.h"

namespace {

std::mutex g_mutex;
std::string g_output;
bool g_echo = false;
// What is kept for the tests is bounded: a module writing without end does not exhaust memory.
constexpr size_t kKeep = 1u << 20;

}  // namespace

extern "C" void WINAPI OutputDebugString(LPCSTR text) {
  if (!text) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_output.size() < kKeep) g_output.append(text, std::min(std::char_traits<char>::length(text), kKeep - g_output.size()));
  if (g_echo) {
    std::fputs(text, stderr);
    std::fflush(stderr);
  }
}

extern "C" int WINAPI MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const long long product = static_cast<long long>(number) * numerator;
  // Rounded half away from zero, as the system routine rounds.
  long long q = product / denominator;
  const long long r = product % denominator;
  if (2 * (r < 0 ? -r : r) >= (denominator < 0 ? -static_cast<long long>(denominator) : denominator)) {
    q += ((product < 0) != (denominator < 0)) ? -1 : 1;
  }
  if (q > 0x7FFFFFFF || q < -0x7FFFFFFFLL - 1) return -1;
  return static_cast<int>(q);
}

namespace dxwin {

std::string TakeDebugOutput() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string out;
  out.swap(g_output);
  return out;
}

void EchoDebugOutput(bool on) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_echo = on;
}

}  // namespace dxwin
