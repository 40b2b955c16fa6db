// The preview file of a DCS export and the composite written with it: a file by path through
// the host's file services, opened on demand, with its own position.
#include <cstring>
#include <string>

#include "sep_job.h"

namespace sep {

namespace {

void DeleteByName(const char* path) {
  OFSTRUCT info{};
  OpenFile(path, &info, OF_DELETE);
}

}  // namespace

OutputFile::OutputFile(const char* prefix) : deleteOnClose_(true) {
  char name[256] = {};
  if (GetTempFileName(0, prefix, 0, name) == 0 || std::strlen(name) >= sizeof path_) {
    failed_ = true;
    return;
  }
  std::memcpy(path_, name, std::strlen(name) + 1);
}

OutputFile::OutputFile(const std::string& path, int16_t dirRef) : dirRef_(dirRef) {
  // A path may have at most 254 characters, which leaves room for the terminating null in the
  // 255-byte buffer.
  if (path.empty() || path.size() >= sizeof path_) {
    failed_ = true;
    return;
  }
  std::memcpy(path_, path.c_str(), path.size() + 1);
  // Creation is tried only after a failed open, and its result is ignored because the second open
  // decides whether the object is usable.
  if (Open() != 0) {
    HostFileCreate(path_, dirRef_, 0, 0);
    if (Open() != 0) failed_ = true;
  }
}

OutputFile::~OutputFile() {
  if (deleteOnClose_ && !failed_) {
    Close();
    DeleteByName(path_);
  } else {
    Close();
  }
}

// An open file keeps its position, but reopening after Close starts again at 0. An empty path,
// left by a failed constructor, gives 2.
int16_t OutputFile::Open() {
  if (fileRef_ != -1) return 0;
  if (!path_[0]) return 2;
  int16_t ref = -1;
  const int16_t r = HostFileOpen(path_, dirRef_, &ref);
  if (r != 0) {
    fileRef_ = -1;
    return r;
  }
  fileRef_ = ref;
  position_ = 0;
  Seek(0);
  return 0;
}

int16_t OutputFile::Close() {
  if (fileRef_ == -1) return -1;
  HostFileClose(fileRef_);
  fileRef_ = -1;
  return 0;
}

int16_t OutputFile::CloseAndDelete() {
  const int16_t r = Close();
  if (path_[0]) DeleteByName(path_);
  failed_ = true;  // nothing left to delete
  return r;
}

// A short read is no error, so callers must compare the result with the count they asked for. Only
// a negative host code gives -1.
int32_t OutputFile::Read(void* bytes, int32_t count) {
  if (Open() != 0) return -1;
  HostFileSetPos(fileRef_, 1, position_);
  int32_t n = count;
  const int16_t r = HostFileRead(fileRef_, &n, bytes);
  position_ += n;
  return r < 0 ? -1 : n;
}

int32_t OutputFile::Write(const void* bytes, int32_t count) {
  if (Open() != 0) return -1;
  // The object's own position is set before each transfer and then advanced by the bytes the host
  // reports: a 30-byte header written at 0 puts the next write at 30.
  HostFileSetPos(fileRef_, 1, position_);
  int32_t n = count;
  const int16_t r = HostFileWrite(fileRef_, &n, bytes);
  position_ += n;
  // The flag stays set, so a caller can make several writes and test failed() once at the end.
  if (r != 0) failed_ = true;
  return r != 0 ? -1 : n;
}

// A closed file refuses the move, so open it first.
int16_t OutputFile::Seek(int32_t position) {
  if (fileRef_ == -1) return -1;
  position_ = position;
  return 0;
}

int32_t OutputFile::Size() {
  // Unlike Read and Write, this does not open the file, so a closed one reports 0 whatever it
  // holds.
  if (fileRef_ == -1) return 0;
  int32_t size = 0;
  HostFileGetEOF(fileRef_, &size);
  return size;
}

int32_t RequestTiffPreview(OutputFile* file, uint32_t signature) {
  if (!file || file->failed()) return -1;
  FileIoRecord record{};
  record.zero2 = 0;
  record.zero4 = 0;
  record.fileHandle = file->fileRef();
  record.outputHandle = file->fileRef();
  std::memcpy(record.path, file->path(), std::strlen(file->path()) + 1);
  record.importedObject = 0;
  file->Open();
  int32_t answer = 0;
  const int32_t r = HostSendToolMessage(HostFindTool(signature), &answer, TM_EXPORT, reinterpret_cast<intptr_t>(&record));
  file->Close();
  return r;
}

}  // namespace sep
