// The settings store: entries addressed by creator, type, number and name, kept in one SQLite
// file under the host's home folder.
//
// Every change is one SQLite transaction (write-ahead log, full sync), so a process killed in
// the middle of a write leaves the previous value intact. The named lists are the same entries
// seen as ordered lists (creator = the tool's signature, type = the list's code), in the order
// the entries were first stored.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace hostapp {

struct StoreEntry {
  uint32_t creator = 0;
  uint32_t type = 0;
  int32_t number = 0;
  std::string name;  // empty: no name
  std::vector<uint8_t> data;
};

class SettingsStore {
 public:
  SettingsStore() = default;
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;
  ~SettingsStore();

  // Opens (creating when missing) the database file. On failure `error` says why.
  bool Open(const std::string& path, std::string* error);
  // Opens the host's database. A database SQLite reports corrupt or not a database is moved
  // aside (`settings.db.damaged-YYYYMMDD-HHMMSS`) and a fresh one made; when the folder or the
  // file cannot be written, the settings live in memory for this run (starting from the
  // database's entries when it can be read). Each such step adds one line for the user to
  // `notices`. A file that cannot be opened for any other reason (permissions, another owner,
  // an I/O error) or a link to nothing: false with `fatal`, and nothing is moved or made.
  // Several processes making a fresh database at once all succeed.
  bool OpenForHost(const std::string& path, std::vector<std::string>* notices, std::string* fatal);
  // True while the entries live in memory only (nothing is written to disk).
  bool InMemory() const { return in_memory_; }
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  const std::string& LastError() const { return error_; }

  // Lookup rule shared by every addressed call: with a name, the first entry of that name
  // (the number is not compared); without one, the first unnamed entry of that number.
  std::optional<StoreEntry> Get(uint32_t creator, uint32_t type, int32_t number,
                                const std::string& name);
  // Replaces the entry the lookup rule finds (keeping its place in the list) or appends a new
  // one. False when the write failed; the previous value is then untouched.
  bool Put(const StoreEntry& entry);
  // Removes the entry the lookup rule finds; false when there was none.
  bool Remove(uint32_t creator, uint32_t type, int32_t number, const std::string& name);
  int Count(uint32_t creator, uint32_t type);
  // Entry `index` (1-based, in list order) of (creator, type).
  std::optional<StoreEntry> GetIndexed(uint32_t creator, uint32_t type, int index);
  // 1-based list position of the entry the lookup rule finds, 0 when none.
  int IndexOf(uint32_t creator, uint32_t type, int32_t number, const std::string& name);
  bool Clear(uint32_t creator, uint32_t type);
  // Replaces list `to` with a copy of list `from` (same creator), in one transaction.
  bool CopyList(uint32_t creator, uint32_t from, uint32_t to);

  // Test hook: runs inside every write transaction after the new row is written and before
  // the commit (a test kills the process there).
  void SetWriteHook(std::function<void()> hook) { write_hook_ = std::move(hook); }

 private:
  bool Exec(const char* sql);
  // The database's tables, made when missing; retried while another process holds the lock.
  bool SetUp(bool wal);
  // Opens :memory:, filled with the entries of `copyFrom` when it names a readable database.
  bool OpenInMemory(const std::string& copyFrom);
  bool Fail(const char* what);
  // Row id of the entry the lookup rule finds, 0 when none.
  int64_t Find(uint32_t creator, uint32_t type, int32_t number, const std::string& name);

  sqlite3* db_ = nullptr;
  int last_code_ = 0;  // the SQLite result of the last failed call
  bool in_memory_ = false;
  std::string error_;
  std::function<void()> write_hook_;
};

}  // namespace hostapp
