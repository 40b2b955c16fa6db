// Bytes as the four records the separations tool reads from the settings store: 'Seps', 'Colr',
// 'Page' and 'PSST' (each a 16-bit length from the bytes, then its bytes; a length of 0xFFFF
// leaves the record out). Then the setup command runs with its dialog and the plate chooser
// answered (OK or Cancel from the bytes), and print hook 7 with the page record from the bytes,
// whose PPD path may name the fuzzer's own input written as a file.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_host.h"
#include "host/print.h"
#include "host/printer.h"
#include "host/tool.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  std::vector<uint8_t> Bytes(size_t count) {
    count = std::min(count, n);
    std::vector<uint8_t> out(p, p + count);
    p += count;
    n -= count;
    return out;
  }
};

void Put(uint32_t type, const std::vector<uint8_t>& bytes) {
  const HostHandle h = HostAllocHandle(static_cast<int32_t>(bytes.size()), kHandleRelocatable);
  if (!h) return;
  if (!bytes.empty()) std::memcpy(HostLockHandle(h), bytes.data(), bytes.size());
  HostStorePut(kPrinterRecordCreator, type, h, 1, nullptr);
  HostFreeHandle(h);
}

void Remove(uint32_t type) {
  if (const HostHandle h = HostStoreGet(kPrinterRecordCreator, type, 1, nullptr)) {
    HostStoreRemove(h);
    HostFreeHandle(h);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hostapp::Host* host = fuzz::StartHost("fuzz_sepsettings", nullptr, FUZZ_SEP_TOOLS);
  fuzz::InputDocument document(host);
  fuzz::SmallDrawingWindow(host);
  const int tool = host->FindTool(FourCC("Sepp"));
  if (tool < 0 || size > 8192) return 0;
  const std::string ppd = fuzz::InputFile("fuzz_sepsettings", "ppd", data, size);
  Reader in{data, size};
  const uint32_t types[4] = {FourCC("Seps"), FourCC("Colr"), kPageSetupType, kPostScriptSetupType};
  std::vector<uint8_t> page;
  for (uint32_t type : types) {
    const size_t length = size_t{in.Byte()} << 8 | in.Byte();
    if (length == 0xFFFF) {
      Remove(type);
      continue;
    }
    std::vector<uint8_t> bytes = in.Bytes(length % 5000);
    // Now and then a page record that names the input as its PPD file.
    if (type == kPageSetupType && bytes.size() == sizeof(PageSetupRecord) && (in.Byte() & 1) && !ppd.empty() &&
        ppd.size() < kPpdPathSize) {
      std::memset(bytes.data() + offsetof(PageSetupRecord, ppdPath), 0, kPpdPathSize);
      std::memcpy(bytes.data() + offsetof(PageSetupRecord, ppdPath), ppd.data(), ppd.size());
    }
    if (type == kPageSetupType) page = bytes;
    Put(type, bytes);
  }
  const uint8_t answers = in.Byte();
  const std::string script = std::string("click 701\n") + (answers & 1 ? "select 100 1\nclick 1\n" : "click 2\n") +
                             (answers & 2 ? "click 1\n" : "click 2\n") + "choose \"Separation Setup...\"\n";
  std::string out, error;
  host->RunScript(script, &out, &error);
  // The hook's page record, padded to its size: the host hands the tool a whole record.
  page.resize(sizeof(PageSetupRecord), 0);
  // The hook's record as the host's print path sends it: the page record's address in its
  // pointer field.
  PrintHookRecord record{};
  record.subCode = 7;
  record.pointer = page.data();
  host->SendMessage(tool, TM_PRINT_HOOK, reinterpret_cast<intptr_t>(&record), 0);
  return 0;
}
