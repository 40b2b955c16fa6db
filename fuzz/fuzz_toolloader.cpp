// The whole-file tool loader on arbitrary bytes: the file is written to a private folder and
// loaded as the host loads a tool file, then its strings, descriptor, cursors, icons, menus and
// bitmaps are read through the resource calls and the module is freed again. Mutated copies of
// real tool files reach past the container checks into the resource readers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dxwin/kernel_hooks.h"
#include "fuzz_temp.h"
#include "windows.h"

namespace {

const std::string& Folder() {
  static const std::string& folder = *new std::string([] {
    std::string home = fuzz::TempPath("fuzz_toolloader");
    ::setenv("DXHOST_HOME", home.c_str(), 1);
    return dxwin::HomeDir();
  }());
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  const std::string path = Folder() + "/fuzz.dxt";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  HINSTANCE module = LoadLibrary(path.c_str());
  if (module < HINSTANCE_ERROR) return 0;
  char text[300];
  for (UINT id = 0; id < 40; ++id) LoadString(module, id, text, sizeof text);
  for (int id : {1, 2, 3, 1000}) {
    if (HRSRC r = FindResource(module, MAKEINTRESOURCE(id), "TLST")) {
      HGLOBAL h = LoadResource(module, r);
      if (h) {
        volatile const uint8_t* p = static_cast<const uint8_t*>(LockResource(h));
        for (DWORD i = 0, n = SizeofResource(module, r); p && i < n; ++i) (void)p[i];
        FreeResource(h);
      }
    }
    if (HCURSOR c = LoadCursor(module, MAKEINTRESOURCE(id))) DestroyCursor(c);
    if (HICON i = LoadIcon(module, MAKEINTRESOURCE(id))) DestroyIcon(i);
    if (HMENU m = LoadMenu(module, MAKEINTRESOURCE(id))) DestroyMenu(m);
    if (HBITMAP b = LoadBitmap(module, MAKEINTRESOURCE(id))) DeleteObject(b);
  }
  GetProcAddress(module, MAKEINTRESOURCE(1));
  GetProcAddress(module, "_toolmain");
  FreeLibrary(module);
  return 0;
}
