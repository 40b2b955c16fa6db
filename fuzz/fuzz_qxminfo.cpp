// A filter's information block as the bridge reads it at the scan: any bytes, any size.
#include <cstdint>
#include <string>

#include "bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name, extension;
  fltrhost::ReadFilterInfo(data, size, &name, &extension);
  if (name.size() >= QXM_INFO_NAME_SIZE || extension.size() > sizeof(QxmFilterInfo::extension)) __builtin_trap();
  if (!extension.empty() && extension[0] != '.') __builtin_trap();
  return 0;
}
