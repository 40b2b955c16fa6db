// SendDriverMessage: the message goes to the driver procedure the library exports by name.
#include "win/kernel.h"
#include "win/user.h"

extern "C" {

LRESULT SendDriverMessage(HANDLE driver, UINT msg, LPARAM lParam1, LPARAM lParam2) {
  if (!driver) return 0;
  FARPROC proc = GetProcAddress(static_cast<HINSTANCE>(driver), "DriverProc");
  if (!proc) return 0;
  return reinterpret_cast<DRIVERPROC>(proc)(0, driver, msg, lParam1, lParam2);
}

}  // extern "C"
