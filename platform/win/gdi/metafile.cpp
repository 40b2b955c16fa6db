// Metafiles in memory: a handle that owns the global block of a metafile's bits, and the walk
// over its records that EnumMetaFile gives a caller. The bits come from outside (a file, the
// clipboard), so every record is checked against the block before the caller sees it.
#include <cstring>
#include <map>

#include "gdi_internal.h"
#include "windows.h"

namespace dxwin::detail {
namespace {

std::map<HANDLE, HGLOBAL>& Metafiles() {
  static auto& m = *new std::map<HANDLE, HGLOBAL>;  // never destroyed (see dc.cpp)
  return m;
}

}  // namespace
}  // namespace dxwin::detail

using namespace dxwin::detail;

HMETAFILE SetMetaFileBits(HGLOBAL bits) {
  if (!bits || GlobalSize(bits) < sizeof(METAHEADER)) return 0;
  HANDLE h = AllocHandle(HKind::MetaFile);
  if (!h) return 0;
  Metafiles()[h] = bits;
  return h;
}

HGLOBAL GetMetaFileBits(HMETAFILE metafile) {
  auto it = Metafiles().find(metafile);
  if (it == Metafiles().end() || KindOf(metafile) != HKind::MetaFile) return 0;
  HGLOBAL bits = it->second;
  Metafiles().erase(it);
  FreeHandle(metafile);
  return bits;
}

BOOL DeleteMetaFile(HMETAFILE metafile) {
  HGLOBAL bits = GetMetaFileBits(metafile);
  if (!bits) return FALSE;
  GlobalFree(bits);
  return TRUE;
}

BOOL EnumMetaFile(HDC dc, HMETAFILE metafile, MFENUMPROC proc, LPARAM data) {
  auto it = Metafiles().find(metafile);
  if (it == Metafiles().end() || KindOf(metafile) != HKind::MetaFile || !proc) return FALSE;
  HGLOBAL block = it->second;
  const size_t size = GlobalSize(block);
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  if (!bytes) return FALSE;
  METAHEADER header;
  std::memcpy(&header, bytes, sizeof header);
  // The header's own size word says where the records start; below 9 words it is not a header.
  size_t at = header.mtHeaderSize >= 9 ? size_t{header.mtHeaderSize} * 2 : sizeof header;
  HANDLETABLE* table = nullptr;
  BOOL result = TRUE;
  while (at + 6 <= size) {
    DWORD words;
    WORD function;
    std::memcpy(&words, bytes + at, 4);
    std::memcpy(&function, bytes + at + 4, 2);
    if (function == 0 || words < 3 || words > (size - at) / 2) break;
    if (!proc(dc, table, reinterpret_cast<METARECORD*>(bytes + at), header.mtNoObjects, data)) {
      result = FALSE;
      break;
    }
    at += size_t{words} * 2;
  }
  GlobalUnlock(block);
  return result;
}
