#include "store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <thread>

#include "dxwin/injection.h"

namespace hostapp {
namespace {

// A prepared statement that finalises itself on every way out.
// Statements stay prepared, by database and text (every text is a literal of this file): tools
// read settings and named lists for every object they draw, and preparing the statement was most
// of each read. A database's statements go before it closes (ForgetStatements). The table is
// never destroyed, so a store closed by a static's destructor at exit still finds it.
struct Prepared {
  sqlite3_stmt* statement = nullptr;
  bool inUse = false;
};
std::map<sqlite3*, std::map<const char*, Prepared>>& PreparedStatements() {
  static auto* table = new std::map<sqlite3*, std::map<const char*, Prepared>>();
  return *table;
}

void ForgetStatements(sqlite3* db) {
  auto& table = PreparedStatements();
  auto it = table.find(db);
  if (it == table.end()) return;
  for (auto& [sql, p] : it->second) sqlite3_finalize(p.statement);
  table.erase(it);
}

void CloseDatabase(sqlite3* db) {
  ForgetStatements(db);
  sqlite3_close(db);
}

class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) {
    Prepared& p = PreparedStatements()[db][sql];
    if (!p.inUse && !p.statement) sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &p.statement, nullptr);
    if (!p.inUse && p.statement) {
      kept_ = &p;
      p.inUse = true;
      s_ = p.statement;
      return;
    }
    sqlite3_prepare_v2(db, sql, -1, &s_, nullptr);  // the same text in use already: one of its own
  }
  ~Stmt() {
    if (!kept_) {
      sqlite3_finalize(s_);
      return;
    }
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    kept_->inUse = false;
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  bool ok() const { return s_ != nullptr; }
  sqlite3_stmt* get() { return s_; }
  void Int(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
  void Text(int i, const std::string& v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void Blob(int i, const std::vector<uint8_t>& v) {
    sqlite3_bind_blob(s_, i, v.empty() ? "" : static_cast<const void*>(v.data()),
                      static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  int Step() { return sqlite3_step(s_); }

 private:
  sqlite3_stmt* s_ = nullptr;
  Prepared* kept_ = nullptr;
};

StoreEntry ReadRow(sqlite3_stmt* s) {
  // Columns: creator, type, number, name, data.
  StoreEntry e;
  e.creator = static_cast<uint32_t>(sqlite3_column_int64(s, 0));
  e.type = static_cast<uint32_t>(sqlite3_column_int64(s, 1));
  e.number = static_cast<int32_t>(sqlite3_column_int64(s, 2));
  const unsigned char* name = sqlite3_column_text(s, 3);
  if (name) e.name.assign(reinterpret_cast<const char*>(name), sqlite3_column_bytes(s, 3));
  const void* data = sqlite3_column_blob(s, 4);
  int size = sqlite3_column_bytes(s, 4);
  if (data && size > 0) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    e.data.assign(p, p + size);
  }
  return e;
}

}  // namespace

SettingsStore::~SettingsStore() { Close(); }

void SettingsStore::Close() {
  if (!db_) return;
  CloseDatabase(db_);
  db_ = nullptr;
}

bool SettingsStore::Fail(const char* what) {
  error_ = what;
  if (db_) {
    last_code_ = sqlite3_errcode(db_);
    error_ += ": ";
    error_ += sqlite3_errmsg(db_);
  }
  return false;
}

bool SettingsStore::Exec(const char* sql) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
  if (rc == SQLITE_OK) return true;
  last_code_ = rc;
  error_ = msg ? msg : "sqlite error";
  sqlite3_free(msg);
  return false;
}

namespace {

bool IsBusy(int code) { return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED; }

// Damage that moving the file aside mends: not a database, a corrupt one, or one that cannot be
// opened although the folder can be written (no read permission).
// Only what SQLite itself calls damaged is moved aside. A file that cannot be opened for any
// other reason (its permissions, another owner, a passing I/O error) is the user's settings all
// the same: moving it would swap them away.
bool IsDamage(int code) {
  int primary = code & 0xFF;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string Folder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool FolderWritable(const std::string& path) { return access(Folder(path).c_str(), W_OK | X_OK) == 0; }

std::string TimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

bool SettingsStore::SetUp(bool wal) {
  // A WAL commit is one append of the log followed by a sync: a process killed before it leaves
  // the database as it was. Another process making the same fresh database holds the lock for
  // a moment; the busy timeout covers most of that, the retries the cases SQLite answers busy
  // at once (a lock upgrade, the log's recovery).
  for (int attempt = 0;; ++attempt) {
    const bool skip = dxwin::SyncsSkipped();  // a test's many short runs (dxwin/injection.h)
    bool ok = (!skip || Exec("PRAGMA synchronous=OFF")) && (!wal || Exec("PRAGMA journal_mode=WAL")) &&
              Exec(skip ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=FULL") &&
              Exec("CREATE TABLE IF NOT EXISTS entries ("
                   " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                   " creator INTEGER NOT NULL, type INTEGER NOT NULL,"
                   " number INTEGER NOT NULL, name TEXT NOT NULL, data BLOB NOT NULL)") &&
              Exec("CREATE INDEX IF NOT EXISTS entries_key ON entries(creator, type)");
    if (ok) {
      // A file that opens may still be cut short or damaged inside: check it before it is used.
      Stmt check(db_, "PRAGMA quick_check");
      int rc = check.ok() ? check.Step() : sqlite3_errcode(db_);
      if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(check.get(), 0);
        if (text && std::string(reinterpret_cast<const char*>(text)) == "ok") return true;
        last_code_ = SQLITE_CORRUPT;
        error_ = text ? reinterpret_cast<const char*>(text) : "the integrity check failed";
        return false;
      }
      if (!IsBusy(rc)) {
        last_code_ = rc;
        error_ = sqlite3_errmsg(db_);
        return false;
      }
    } else if (!IsBusy(last_code_)) {
      return false;
    }
    if (attempt >= 200) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

bool SettingsStore::Open(const std::string& path, std::string* error) {
  Close();
  in_memory_ = false;
  last_code_ = 0;
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    last_code_ = rc;
    Fail("cannot open the settings store");
    if (error) *error = error_ + " (" + path + ")";
    Close();
    return false;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, 10000);
  if (!SetUp(true)) {
    if (error) *error = "cannot set up the settings store (" + path + "): " + error_;
    Close();
    return false;
  }
  return true;
}

bool SettingsStore::OpenInMemory(const std::string& copyFrom) {
  Close();
  if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    Close();
    return false;
  }
  in_memory_ = true;
  if (!copyFrom.empty() && access(copyFrom.c_str(), R_OK) == 0) {
    // immutable: no lock and no shared-memory file, which a folder that cannot be written
    // would refuse.
    sqlite3* source = nullptr;
    std::string uri = "file:" + copyFrom + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
      if (sqlite3_backup* b = sqlite3_backup_init(db_, "main", source, "main")) {
        sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
      }
    }
    sqlite3_close(source);
  }
  if (SetUp(false)) return true;
  // The copy was no usable database: start empty.
  CloseDatabase(db_);
  db_ = nullptr;
  if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    Close();
    return false;
  }
  return SetUp(false);
}

bool SettingsStore::OpenForHost(const std::string& path, std::vector<std::string>* notices, std::string* fatal) {
  // A link that leads nowhere is not a place to make a database at: the file would appear
  // wherever the link points.
  struct stat lst, st;
  if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) && stat(path.c_str(), &st) != 0) {
    *fatal = "the settings database " + path + " is a link to a file that does not exist; nothing was changed";
    return false;
  }
  bool exists = stat(path.c_str(), &st) == 0;
  bool writable = FolderWritable(path) && (!exists || access(path.c_str(), W_OK) == 0);
  std::string error;
  if (Open(path, &error)) {
    if (sqlite3_db_readonly(db_, "main") != 1) return true;
    error = "the file cannot be written";
    writable = false;
  }
  int code = db_ ? SQLITE_READONLY : last_code_;
  if (exists && writable && IsDamage(code)) {
    std::string aside = path + ".damaged-" + TimeStamp();
    if (std::rename(path.c_str(), aside.c_str()) == 0) {
      // The log belongs to the damaged file; the shared-memory index is rebuilt from nothing.
      std::rename((path + "-wal").c_str(), (aside + "-wal").c_str());
      std::remove((path + "-shm").c_str());
      std::string again;
      if (Open(path, &again)) {
        notices->push_back("the settings database " + path + " could not be used (" + error +
                           "); it was moved to " + aside + " and a fresh one made");
        return true;
      }
      error = again;
    }
  }
  if (!writable && (!exists || access(path.c_str(), R_OK) == 0)) {
    // A home that cannot be written: the settings it holds, for this run.
    OpenInMemory(exists ? path : std::string());
    notices->push_back("warning: cannot use the settings database " + path + " (" + error +
                       "); settings last for this run only");
    return true;
  }
  Close();
  *fatal = "cannot open the settings database " + path + ": " + error + "; nothing was changed";
  return false;
}

int64_t SettingsStore::Find(uint32_t creator, uint32_t type, int32_t number,
                            const std::string& name) {
  if (!db_) return 0;
  const char* sql = name.empty()
      ? "SELECT seq FROM entries WHERE creator=?1 AND type=?2 AND number=?3 AND name='' ORDER BY seq LIMIT 1"
      : "SELECT seq FROM entries WHERE creator=?1 AND type=?2 AND name=?4 ORDER BY seq LIMIT 1";
  Stmt s(db_, sql);
  if (!s.ok()) return 0;
  s.Int(1, creator);
  s.Int(2, type);
  if (name.empty()) {
    s.Int(3, number);
  } else {
    s.Text(4, name);
  }
  if (s.Step() != SQLITE_ROW) return 0;
  return sqlite3_column_int64(s.get(), 0);
}

std::optional<StoreEntry> SettingsStore::Get(uint32_t creator, uint32_t type, int32_t number,
                                             const std::string& name) {
  int64_t seq = Find(creator, type, number, name);
  if (seq == 0) return std::nullopt;
  Stmt s(db_, "SELECT creator, type, number, name, data FROM entries WHERE seq=?1");
  if (!s.ok()) return std::nullopt;
  s.Int(1, seq);
  if (s.Step() != SQLITE_ROW) return std::nullopt;
  return ReadRow(s.get());
}

bool SettingsStore::Put(const StoreEntry& e) {
  if (!db_) return Fail("the settings store is not open");
  if (!Exec("BEGIN IMMEDIATE")) return false;
  int64_t seq = Find(e.creator, e.type, e.number, e.name);
  bool ok;
  {
    Stmt s(db_, seq
        ? "UPDATE entries SET creator=?1, type=?2, number=?3, name=?4, data=?5 WHERE seq=?6"
        : "INSERT INTO entries(creator, type, number, name, data) VALUES(?1, ?2, ?3, ?4, ?5)");
    ok = s.ok();
    if (ok) {
      s.Int(1, e.creator);
      s.Int(2, e.type);
      s.Int(3, e.number);
      s.Text(4, e.name);
      s.Blob(5, e.data);
      if (seq) s.Int(6, seq);
      ok = s.Step() == SQLITE_DONE;
    }
  }
  if (ok && write_hook_) write_hook_();
  if (!ok) {
    Fail("cannot write the settings store");
    Exec("ROLLBACK");
    return false;
  }
  if (!Exec("COMMIT")) {
    Exec("ROLLBACK");
    return false;
  }
  return true;
}

bool SettingsStore::Remove(uint32_t creator, uint32_t type, int32_t number,
                           const std::string& name) {
  int64_t seq = Find(creator, type, number, name);
  if (seq == 0) return false;
  Stmt s(db_, "DELETE FROM entries WHERE seq=?1");
  if (!s.ok()) return Fail("cannot remove from the settings store");
  s.Int(1, seq);
  return s.Step() == SQLITE_DONE;
}

int SettingsStore::Count(uint32_t creator, uint32_t type) {
  if (!db_) return 0;
  Stmt s(db_, "SELECT COUNT(*) FROM entries WHERE creator=?1 AND type=?2");
  if (!s.ok()) return 0;
  s.Int(1, creator);
  s.Int(2, type);
  if (s.Step() != SQLITE_ROW) return 0;
  return static_cast<int>(sqlite3_column_int64(s.get(), 0));
}

std::optional<StoreEntry> SettingsStore::GetIndexed(uint32_t creator, uint32_t type, int index) {
  if (!db_ || index < 1) return std::nullopt;
  Stmt s(db_, "SELECT creator, type, number, name, data FROM entries WHERE creator=?1 AND "
              "type=?2 ORDER BY seq LIMIT 1 OFFSET ?3");
  if (!s.ok()) return std::nullopt;
  s.Int(1, creator);
  s.Int(2, type);
  s.Int(3, index - 1);
  if (s.Step() != SQLITE_ROW) return std::nullopt;
  return ReadRow(s.get());
}

int SettingsStore::IndexOf(uint32_t creator, uint32_t type, int32_t number,
                           const std::string& name) {
  int64_t seq = Find(creator, type, number, name);
  if (seq == 0) return 0;
  Stmt s(db_, "SELECT COUNT(*) FROM entries WHERE creator=?1 AND type=?2 AND seq<=?3");
  if (!s.ok()) return 0;
  s.Int(1, creator);
  s.Int(2, type);
  s.Int(3, seq);
  if (s.Step() != SQLITE_ROW) return 0;
  return static_cast<int>(sqlite3_column_int64(s.get(), 0));
}

bool SettingsStore::Clear(uint32_t creator, uint32_t type) {
  if (!db_) return false;
  Stmt s(db_, "DELETE FROM entries WHERE creator=?1 AND type=?2");
  if (!s.ok()) return Fail("cannot clear a settings list");
  s.Int(1, creator);
  s.Int(2, type);
  return s.Step() == SQLITE_DONE;
}

bool SettingsStore::CopyList(uint32_t creator, uint32_t from, uint32_t to) {
  if (!db_) return false;
  if (from == to) return true;
  if (!Exec("BEGIN IMMEDIATE")) return false;
  bool ok;
  {
    Stmt del(db_, "DELETE FROM entries WHERE creator=?1 AND type=?2");
    ok = del.ok();
    if (ok) {
      del.Int(1, creator);
      del.Int(2, to);
      ok = del.Step() == SQLITE_DONE;
    }
  }
  if (ok) {
    Stmt ins(db_, "INSERT INTO entries(creator, type, number, name, data) SELECT creator, ?3, "
                  "number, name, data FROM entries WHERE creator=?1 AND type=?2 ORDER BY seq");
    ok = ins.ok();
    if (ok) {
      ins.Int(1, creator);
      ins.Int(2, from);
      ins.Int(3, to);
      ok = ins.Step() == SQLITE_DONE;
    }
  }
  if (!ok) {
    Fail("cannot copy a settings list");
    Exec("ROLLBACK");
    return false;
  }
  return Exec("COMMIT");
}

}  // namespace hostapp
