/*
 * Moves the separation and printer records between the host's settings store and checked C++
 * values. A read fetches the record's handle and passes its bytes to a judging function, which
 * either copies out a value or rejects the record as a whole. A write copies the caller's bytes
 * into a fresh handle and offers that to the store. The default builder joins both paths: it reads
 * first and writes where nothing usable came back.
 */
#include "sep_settings.h"

#include <cstring>

#include "host/services.h"

namespace sep {
namespace {

// The judge must return copies, because the handle is released before the result reaches the
// caller. A size of 0 or less never gets to the judge, so the cast to size_t cannot wrap.
template <typename T>
std::optional<T> Stored(uint32_t creator, uint32_t type, std::optional<T> (*judge)(const uint8_t*, size_t)) {
  const HostHandle h = HostStoreGet(creator, type, kPrinterRecordNumber, nullptr);
  if (!h) return std::nullopt;
  const int32_t size = HostGetHandleSize(h);
  const auto* bytes = static_cast<const uint8_t*>(HostLockHandle(h));
  std::optional<T> out = bytes && size > 0 ? judge(bytes, static_cast<size_t>(size)) : std::nullopt;
  HostStoreRelease(h);
  return out;
}

// The handle is freed whether or not the store took it, and the caller keeps its own bytes. A put
// that answers 0 counts as success.
bool Store(uint32_t creator, uint32_t type, const void* bytes, size_t size) {
  const HostHandle h = HostAllocHandle(static_cast<int32_t>(size), kHandleRelocatable);
  void* to = h ? HostLockHandle(h) : nullptr;
  bool ok = false;
  if (to) {
    std::memcpy(to, bytes, size);
    ok = HostStorePut(creator, type, h, kPrinterRecordNumber, nullptr) == 0;
  }
  if (h) HostFreeHandle(h);
  return ok;
}

bool Terminated(const char* field, size_t size) { return std::memchr(field, '\0', size) != nullptr; }

}  // namespace

SeparationSettings DefaultSettings() {
  SeparationSettings s{};
  s.version = 1;
  s.options = kGrayOutput | kCropMarks | kRegistrationMarks | kSeparationNames | kFileNameAndDate;
  s.overprint = 0;
  const Fixed angles[5] = {15 << 16, 75 << 16, 0, 45 << 16, 0};
  // The record is packed and this array starts at offset 18, so it is filled by bytes and not
  // through a Fixed pointer.
  std::memcpy(s.screenAngle, angles, sizeof angles);
  s.frequency = 75;
  // 0x4000 of 0x10000 is a quarter of a point.
  s.trapWidth = 0x00004000;
  return s;
}

bool SettingsValid(const SeparationSettings& s) {
  // One bit outside the five options (0x08 to 0x80) or the four overprint bits rejects the whole
  // record.
  if (s.version != 1 || (s.options & ~uint32_t{0xF8}) != 0 || (s.overprint & ~uint32_t{0xF}) != 0) return false;
  for (int i = 0; i < 4; ++i) {
    const int16_t c = s.correction[i];
    if (c < 0 || c > kMaxCorrection) return false;
  }
  for (int i = 0; i < 5; ++i) {
    const Fixed a = s.screenAngle[i];
    if (a < 0 || a > kMaxAngle) return false;
  }
  const int16_t f = s.frequency;
  const Fixed t = s.trapWidth;
  return f >= 0 && f <= kMaxFrequency && t >= 0 && t <= kMaxTrapWidth;
}

std::optional<SeparationSettings> SettingsFrom(const uint8_t* bytes, size_t size) {
  if (!bytes || size != sizeof(SeparationSettings)) return std::nullopt;
  SeparationSettings s;
  std::memcpy(&s, bytes, sizeof s);
  if (!SettingsValid(s)) return std::nullopt;
  return s;
}

std::optional<std::vector<std::string>> PlatesFrom(const uint8_t* bytes, size_t size) {
  // The table must be whole entries of 30 bytes: 120 bytes give four plates, 100 give none.
  if (!bytes || size == 0 || size % kPlateEntrySize != 0) return std::nullopt;
  std::vector<std::string> plates;
  for (size_t at = 0; at < size; at += kPlateEntrySize) {
    const char* name = reinterpret_cast<const char*>(bytes + at);
    if (!Terminated(name, kPlateEntrySize)) return std::nullopt;
    plates.emplace_back(name);
  }
  return plates;
}

std::optional<PageSetupRecord> PageFrom(const uint8_t* bytes, size_t size) {
  if (!bytes || size != sizeof(PageSetupRecord)) return std::nullopt;
  PageSetupRecord page;
  std::memcpy(&page, bytes, sizeof page);
  if (!Terminated(page.ppdPath, sizeof page.ppdPath) || !Terminated(page.screenKey, sizeof page.screenKey))
    return std::nullopt;
  return page;
}

std::optional<int16_t> PostScriptOutputFrom(const uint8_t* bytes, size_t size) {
  if (!bytes || size != sizeof(PostScriptSetup)) return std::nullopt;
  int16_t v;
  // The value itself is not judged here; callers compare it with 1.
  std::memcpy(&v, bytes + offsetof(PostScriptSetup, postScriptOutput), sizeof v);
  return v;
}

std::optional<SeparationSettings> StoredSettings() { return Stored(kPrinterRecordCreator, kSettingsType, &SettingsFrom); }
std::optional<std::vector<std::string>> StoredPlates() { return Stored(kPrinterRecordCreator, kPlatesType, &PlatesFrom); }
std::optional<PageSetupRecord> StoredPage() { return Stored(kPrinterRecordCreator, kPageSetupType, &PageFrom); }
std::optional<int16_t> StoredPostScriptOutput() {
  return Stored(kPrinterRecordCreator, kPostScriptSetupType, &PostScriptOutputFrom);
}

bool StoreSettings(const SeparationSettings& s) { return Store(kPrinterRecordCreator, kSettingsType, &s, sizeof s); }

bool StorePlates(const std::vector<std::string>& plates) {
  // The zero fill supplies each name's NUL, as at most 29 characters are copied into an entry.
  std::vector<uint8_t> bytes(plates.size() * kPlateEntrySize, 0);
  for (size_t i = 0; i < plates.size(); ++i)
    std::memcpy(bytes.data() + i * kPlateEntrySize, plates[i].data(), std::min(plates[i].size(), kPlateEntrySize - 1));
  return !bytes.empty() && Store(kPrinterRecordCreator, kPlatesType, bytes.data(), bytes.size());
}

bool StorePage(const PageSetupRecord& page) { return Store(kPrinterRecordCreator, kPageSetupType, &page, sizeof page); }

bool CreateDefaultSeparationSettings() {
  // A record that could not be read for want of memory is not missing: it is left as it is.
  bool read = true;
  if (!StoredSettings()) {
    // A record that is present but rejected also lands here, and is replaced by the defaults when
    // no memory error is reported.
    if (HostMemError() != 0) read = false;
    else StoreSettings(DefaultSettings());
  }
  if (!StoredPlates()) {
    if (HostMemError() != 0) read = false;
    else StorePlates({kProcessPlates[0], kProcessPlates[1], kProcessPlates[2], kProcessPlates[3]});
  }
  return read;
}

}  // namespace sep
