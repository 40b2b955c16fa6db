// The one way a file the user keeps is written (docs/windows-subset.md, "Writing the user's
// files"): the bytes go to a temporary file beside the target, are flushed and synced, and the
// temporary file is renamed over the target. Until the rename the old file is untouched, so a
// full disk, a size limit or a failure half-way leaves it as it was and the temporary file is
// removed; two writers racing for one target leave one of their two complete files.
//
// Before anything is written the target is checked: a folder, a device, a read-only file, a
// link to nothing and a file the run reads (ProtectInput) are refused with a message of their
// own. Every writer uses this: the kernel's created handles (OpenFile(OF_CREATE), _lcreat, the
// host's save dialog and exports), profiles, the module code cache and PNG pictures.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dxwin {

// A replacement in progress. Open makes the temporary file; Write appends; Commit syncs and
// renames. Destroying it (or Abandon) without a Commit removes the temporary file.
//
// Writes are gathered in a buffer of kBufferSize bytes and reach the file when it is full, when
// the descriptor is asked for (fd(): whoever reads, seeks or truncates through it sees every
// byte written), at Flush and at Commit. A failure of the file system is then met at the write
// that empties the buffer (it answers false) or at Commit (which fails naming it); either way
// the replacement has failed and the old file stays.
class FileReplacement {
 public:
  static constexpr size_t kBufferSize = 65536;

  FileReplacement() = default;
  ~FileReplacement() { Abandon(); }
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&& other) noexcept;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Checks `path` (WriteRefusal) and creates the temporary file. False with `error` (the
  // user's text, naming `path`) when the file may not or cannot be written.
  bool Open(const std::string& path, std::string* error);
  bool Write(const void* data, size_t size);
  // The buffered bytes written to the file. False when that write failed (the replacement has
  // then failed: Commit reports it).
  bool Flush();
  // Syncs, gives the result the old file's permissions (a new file those of the umask), renames
  // it over the target. False with `error` when any write, the sync or the rename failed (or a
  // write was marked failed); the temporary file is then gone and the old file stays.
  bool Commit(std::string* error);
  void Abandon();
  // A write that went wrong outside Write (a short write seen by the caller).
  void MarkFailed() { failed_ = true; }
  // What was written is kept at Commit all the same (a test looking at a failed export's bytes).
  void ClearFailure() { failed_ = false, writeErrno_ = 0; }

  bool open() const { return fd_ >= 0; }
  // The temporary file's descriptor, the buffered bytes written to it first.
  int fd();
  // Where the next byte written goes (the buffered bytes counted), without writing them; -1
  // when it is not open.
  off_t Position() const;
  const std::string& path() const { return path_; }      // as given
  const std::string& target() const { return target_; }  // the file replaced (links followed)
  const std::string& temp() const { return temp_; }

 private:
  bool WriteThrough(const char* data, size_t size);

  int fd_ = -1;
  std::vector<char> buffer_;
  bool failed_ = false;
  int writeErrno_ = 0;
  mode_t mode_ = 0644;
  std::string path_, target_, temp_;
};

// The whole of `data` as the new content of `path`. False with `error` as above.
bool WriteFileReplacing(const std::string& path, std::string_view data, std::string* error = nullptr);

// "" when `path` may be written as a user's file; else why not, as "cannot write PATH: ...".
// `target` gets the file that would be replaced (a link followed to the file it names).
std::string WriteRefusal(const std::string& path, std::string* target = nullptr);

// `path` as a message shows it: a control character as \n, \t or \xHH, so a name cannot break
// the line it is printed on.
std::string ShownPath(std::string_view path);
// True when `path` holds a control character (0x01-0x1F, 0x7F): such a name is refused by every
// writer and by dxhost for any path it is given.
bool HasControlCharacter(std::string_view path);

// A file this run reads (the script, the input of a conversion, an answers file, a tool file):
// writing over it is refused, naming `role` ("the script s.dxs"). Compared as files (device and
// inode), so a link or a second name of it is it too.
void ProtectInput(const std::string& path, const std::string& role);
void ClearProtectedInputs();

// Failures of writes through created kernel handles (a module's save that hit a full disk, a
// refused target), oldest first, since the last call; the host fails the script line with them.
std::vector<std::string> TakeWriteFailures();
void NoteWriteFailure(const std::string& text);

}  // namespace dxwin
