// Metafile bytes three ways through the metafile tool: imported as a .wmf file (TM_IMPORT), made
// into objects from bits in a global block (TM_CONVERT), and pasted as a metafile picture (-29).
// Whatever each way made is drawn, then disposed of; what the file import made is first exported
// again (TM_EXPORT), so the recording DC and the export's header check meet every drawing a
// metafile can make.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "fuzz_host.h"
#include "host/tool.h"

namespace {

std::set<int16_t> TopObjects(hostapp::Host* host) {
  std::set<int16_t> out;
  for (int layer = 0; layer < host->LayerCount(); ++layer) {
    for (int16_t n : host->LayerObjects(layer)) out.insert(n);
  }
  return out;
}

void DrawAndDisposeNew(hostapp::Host* host, const std::set<int16_t>& before) {
  std::set<int16_t> now = TopObjects(host);
  if (now.size() != before.size()) host->Call(HostDrawDocument.kNumber, {0, 0});
  for (int16_t n : now) {
    if (!before.count(n)) host->Call(HostDisposeObject.kNumber, {n});
  }
}

HGLOBAL Block(const uint8_t* data, size_t size) {
  HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  if (b && size) std::memcpy(GlobalLock(b), data, size), GlobalUnlock(b);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hostapp::Host* host = fuzz::StartHost("fuzz_wmf", nullptr, FUZZ_WMF_TOOLS);
  fuzz::InputDocument document(host);
  fuzz::SmallDrawingWindow(host);
  const int tool = host->FindTool(FourCC("wmft"));
  if (tool < 0) return 0;
  const std::string path = fuzz::InputFile("fuzz_wmf", "wmf", data, size);
  if (!path.empty()) {
    hostapp::FileIoOutcome r = hostapp::ImportFile(*host, tool, path);
    if (!r.made.empty()) {
      host->Call(HostDrawDocument.kNumber, {0, 0});
      hostapp::ExportFile(*host, tool, path + ".out.wmf");
      std::remove((path + ".out.wmf").c_str());
    }
    for (int16_t n : r.made) host->Call(HostDisposeObject.kNumber, {n});
  }

  std::set<int16_t> before = TopObjects(host);
  if (HGLOBAL bits = Block(data, size)) {
    host->SendMessage(tool, TM_CONVERT, reinterpret_cast<intptr_t>(GlobalLock(bits)));
    GlobalUnlock(bits);
    GlobalFree(bits);
  }
  DrawAndDisposeNew(host, before);

  before = TopObjects(host);
  if (HGLOBAL bits = Block(data, size)) {
    HMETAFILE mf = SetMetaFileBits(bits);
    if (!mf) {
      GlobalFree(bits);
    } else if (HGLOBAL pict = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT))) {
      *static_cast<METAFILEPICT*>(GlobalLock(pict)) = METAFILEPICT{MM_ANISOTROPIC, 100, 100, mf};
      GlobalUnlock(pict);
      host->SendMessage(tool, TM_PASTE_METAFILE_SELECT, static_cast<intptr_t>(pict));
      DeleteMetaFile(static_cast<METAFILEPICT*>(GlobalLock(pict))->hMF);
      GlobalUnlock(pict);
      GlobalFree(pict);
    } else {
      DeleteMetaFile(mf);
    }
  }
  DrawAndDisposeNew(host, before);
  return 0;
}
