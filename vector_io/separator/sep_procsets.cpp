/*
 * Finds the procedure set text in the module's resources and hands it to the host's output table
 * in a single write.
 */
#include "sep_procsets.h"

#include <cstring>

namespace sep {

std::string ProcedureSetText(HINSTANCE instance) {
  HRSRC found = FindResource(instance, "sepdict", "PS_code");
  if (!found) return {};
  const DWORD size = SizeofResource(instance, found);
  HGLOBAL loaded = LoadResource(instance, found);
  if (!loaded) return {};
  std::string text;
  if (const auto* bytes = static_cast<const char*>(LockResource(loaded))) {
    const void* nul = std::memchr(bytes, 0, size);
    // The text is copied while the resource is locked, so the string no longer depends on it once
    // UnlockResource and FreeResource have run.
    text.assign(bytes, nul ? static_cast<const char*>(nul) - bytes : size);
    UnlockResource(loaded);
  }
  FreeResource(loaded);
  return text;
}

int16_t WriteProcedureSets(HINSTANCE instance, HostProc* outputProcs) {
  const std::string text = ProcedureSetText(instance);
  if (text.empty() || !outputProcs) return -1;
  return OutputProc<OP_WRITE_OUTPUT>(outputProcs)(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace sep
