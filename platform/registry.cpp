#include "platform/registry.h"

#include <pthread.h>
#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "common/bytes.h"
#include "common/text.h"
#include "platform/machine.h"

namespace platform {

// The only way to make a handle, so callers cannot forge ids.
struct RegKeyAccess {
  static RegKey Make(int64_t id, unsigned generation) {
    RegKey key;
    key.id_ = id;
    key.generation_ = generation;
    return key;
  }
};

RegKey::RegKey(RegKey&& other) noexcept
    : id_(std::exchange(other.id_, 0)), generation_(other.generation_) {}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  if (this != &other) {
    id_ = std::exchange(other.id_, 0);
    generation_ = other.generation_;
  }
  return *this;
}

namespace {

constexpr int64_t kLocalMachineId = 1;
constexpr int64_t kCurrentUserId = 2;
constexpr int64_t kClassesRootId = 3;
constexpr int64_t kRootIds[] = {kLocalMachineId, kCurrentUserId, kClassesRootId};
constexpr int kBusyTimeoutMs = 10000;
constexpr int kWalRetryMs = 2;

// Ids are AUTOINCREMENT so a deleted key's id never comes back: a stale handle must keep
// reporting KeyDeleted instead of silently landing on a newer key. upper(name) orders subkeys
// the way the Windows hives compare names.
const char kSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  UNIQUE(parent, name));
CREATE INDEX IF NOT EXISTS keys_order ON keys(parent, upper(name));
CREATE TABLE IF NOT EXISTS vals(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, name));
CREATE INDEX IF NOT EXISTS vals_order ON vals(key, id);
INSERT OR IGNORE INTO keys(id, parent, name)
  VALUES (1, NULL, 'HKEY_LOCAL_MACHINE'), (2, NULL, 'HKEY_CURRENT_USER');
)sql";

// user_version of the store: 0 new, 1 before HKEY_CLASSES_ROOT, 2 with it and its content types.
constexpr int64_t kStoreVersion = 2;

// The content types Windows registers, as HKEY_CLASSES_ROOT\.<ext> "Content Type" (REG_SZ).
struct ContentType {
  const char* extension;
  const char* type;
};
constexpr ContentType kContentTypes[] = {
    {".htm", "text/html"},
    {".html", "text/html"},
    {".txt", "text/plain"},
    {".css", "text/css"},
    {".js", "application/x-javascript"},
    {".gif", "image/gif"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".xml", "text/xml"},
    {".svg", "image/svg+xml"},
    {".json", "application/json"},
    {".pdf", "application/pdf"},
    {".zip", "application/x-zip-compressed"},
};

bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  void Bind(int index, int64_t value) {
    if (stmt_) sqlite3_bind_int64(stmt_, index, value);
  }
  void Bind(int index, std::string_view text) {
    // A null pointer would bind SQL NULL; the unnamed value is the empty text.
    if (stmt_) {
      sqlite3_bind_text64(stmt_, index, text.empty() ? "" : text.data(), text.size(),
                          SQLITE_TRANSIENT, SQLITE_UTF8);
    }
  }
  void BindBlob(int index, const uint8_t* data, uint32_t size) {
    if (!stmt_) return;
    if (size == 0) {
      sqlite3_bind_zeroblob(stmt_, index, 0);  // empty, not NULL
    } else {
      sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT);
    }
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
  void Reset() {
    if (stmt_) sqlite3_reset(stmt_);
  }
  int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }
  std::string Text(int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, sqlite3_column_bytes(stmt_, col)) : std::string();
  }
  std::vector<uint8_t> Blob(int col) {
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
    return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(stmt_, col))
             : std::vector<uint8_t>();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// ROW means Ok, DONE means `done`, anything else is a store failure.
RegResult RowResult(int rc, RegResult done) {
  if (rc == SQLITE_ROW) return RegResult::Ok;
  return rc == SQLITE_DONE ? done : RegResult::StoreError;
}

// ---- The connection: one per process, guarded by g_mutex, reopened when the root changes ----

// A thread with an open RegWriteGroup holds it across its calls, which then do not lock it
// again. (Not a recursive mutex: glibc's records its owner's thread id, so a child of fork()
// could never unlock the one AfterFork hands it.)
std::mutex g_mutex;
sqlite3* g_db = nullptr;
unsigned g_dbGeneration = 0;

// The open write group of this thread: its depth (nested groups join the outermost), and
// whether a call or an inner group inside it failed, which rolls the whole group back.
thread_local int t_groupDepth = 0;
thread_local bool t_groupFailed = false;

thread_local std::string t_lastStoreError;

std::string StorePath() {
  return (MachineRoot() / "registry.db").string();
}

// Why the last call on `db` failed. Taken before anything else runs on db, which would replace
// its error.
std::string FailureReason(sqlite3* db) {
  if (!db) return "out of memory";
  const int code = sqlite3_errcode(db) & 0xFF;
  std::string why = code == SQLITE_OK ? "the store failed" : sqlite3_errmsg(db);
  // For open and I/O failures the system's reason tells more (permission, read-only ...).
  if ((code == SQLITE_CANTOPEN || code == SQLITE_IOERR) && sqlite3_system_errno(db) != 0) {
    why += std::string(" (") + std::strerror(sqlite3_system_errno(db)) + ")";
  }
  return why;
}

void NoteStoreError(const std::string& why) {
  t_lastStoreError = StorePath() + ": " + why;
}

void CloseLocked() {
  if (g_db) sqlite3_close_v2(g_db);
  g_db = nullptr;
}

// A connection must never cross fork(): close it first, and both sides reopen on next use. A
// thread inside a write group already holds the lock (and must not fork there: the group's
// transaction would be lost); it is left as it is.
thread_local bool t_lockedForFork = false;
void BeforeFork() {
  if (t_groupDepth > 0) return;
  g_mutex.lock();
  t_lockedForFork = true;
  CloseLocked();
}
void AfterFork() {
  if (!t_lockedForFork) return;
  t_lockedForFork = false;
  g_mutex.unlock();
}

// Gives key `from` a fresh id, taking its subkeys and values along. Foreign keys are checked
// at commit (the setting ends with the transaction), after every reference has moved.
bool MoveKey(sqlite3* db, int64_t from) {
  Stmt next(db,
            "SELECT max(max(id), coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'keys'), "
            "0)) + 1 FROM keys");
  if (next.Step() != SQLITE_ROW || !Exec(db, "PRAGMA defer_foreign_keys = ON")) return false;
  const int64_t to = next.Int(0);
  for (const char* sql :
       {"UPDATE keys SET id = ?2 WHERE id = ?1", "UPDATE keys SET parent = ?2 WHERE parent = ?1",
        "UPDATE vals SET key = ?2 WHERE key = ?1",
        "UPDATE sqlite_sequence SET seq = ?2 WHERE name = 'keys' AND seq < ?2"}) {
    Stmt st(db, sql);
    st.Bind(1, from);
    st.Bind(2, to);
    if (st.Step() != SQLITE_DONE) return false;
  }
  return true;
}

// HKEY_CLASSES_ROOT came after the other roots: in a store made before it, ordinary keys count up
// from the last root, so its id usually belongs to a key of another root. That key moves away.
bool EnsureClassesRoot(sqlite3* db) {
  Stmt row(db, "SELECT parent IS NULL AND name = 'HKEY_CLASSES_ROOT' FROM keys WHERE id = ?1");
  row.Bind(1, kClassesRootId);
  const int rc = row.Step();
  if (rc == SQLITE_ROW && row.Int(0) != 0) return true;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
  if (rc == SQLITE_ROW && !MoveKey(db, kClassesRootId)) return false;
  Stmt insert(db, "INSERT INTO keys(id, parent, name) VALUES (?1, NULL, 'HKEY_CLASSES_ROOT')");
  insert.Bind(1, kClassesRootId);
  return insert.Step() == SQLITE_DONE;
}

// Keys and values already there are kept as they are.
bool SeedContentTypes(sqlite3* db) {
  Stmt key(db, "INSERT OR IGNORE INTO keys(parent, name) VALUES (?1, ?2)");
  Stmt find(db, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
  Stmt value(
      db, "INSERT OR IGNORE INTO vals(key, name, type, data) VALUES (?1, 'Content Type', ?2, ?3)");
  for (const ContentType& c : kContentTypes) {
    key.Bind(1, kClassesRootId);
    key.Bind(2, std::string_view(c.extension));
    find.Bind(1, kClassesRootId);
    find.Bind(2, std::string_view(c.extension));
    if (key.Step() != SQLITE_DONE || find.Step() != SQLITE_ROW) return false;
    const std::string_view type = c.type;
    value.Bind(1, find.Int(0));
    value.Bind(2, int64_t{REG_SZ});
    // With its terminating NUL, as RegPutString stores text.
    value.BindBlob(3, reinterpret_cast<const uint8_t*>(type.data()),
                   static_cast<uint32_t>(type.size() + 1));
    if (value.Step() != SQLITE_DONE) return false;
    key.Reset();
    find.Reset();
    value.Reset();
  }
  return true;
}

// Brings an older store up to kStoreVersion. The version is set in the same transaction as the
// content it stands for, so a type seeded once and deleted later never comes back.
bool Upgrade(sqlite3* db) {
  int64_t version = 0;
  {
    Stmt st(db, "PRAGMA user_version");
    if (st.Step() != SQLITE_ROW) return false;
    version = st.Int(0);
  }
  if (version >= kStoreVersion) return true;
  return SeedContentTypes(db) &&
         Exec(db, ("PRAGMA user_version = " + std::to_string(kStoreVersion)).c_str());
}

// Switching a new store to WAL takes its exclusive lock. When another process is switching it at
// the same moment, SQLite answers busy at once instead of waiting (both waiting could deadlock),
// so the switch is tried again, with the locks let go in between, for up to the busy timeout.
bool UseWal(sqlite3* db, std::string* why) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    {
      Stmt wal(db, "PRAGMA journal_mode=WAL");
      const int rc = wal.Step();
      if (rc == SQLITE_ROW) {
        if (strcasecmp(wal.Text(0).c_str(), "wal") == 0) return true;
        *why = "cannot use write-ahead logging (journal mode " + wal.Text(0) + ")";
        return false;
      }
      if ((rc & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) {
        *why = FailureReason(db);
        return false;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kWalRetryMs));
  }
}

// A damaged store is refused whole, its bytes left for the person to look at, rather than read
// in part and written over: false with *why, the first problem SQLite's quick check finds.
bool Intact(sqlite3* db, std::string* why) {
  Stmt check(db, "PRAGMA quick_check(1)");
  if (check.Step() != SQLITE_ROW) {
    *why = FailureReason(db);
    return false;
  }
  std::string verdict = check.Text(0);
  if (verdict == "ok") return true;
  constexpr size_t kMaxVerdict = 200;
  if (verdict.size() > kMaxVerdict) verdict.resize(kMaxVerdict);
  for (char& c : verdict) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  *why = "the store is damaged (" + verdict + "); left as it is";
  return false;
}

// False with *why when the store cannot be used.
bool Configure(sqlite3* db, std::string* why) {
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (!UseWal(db, why) || !Intact(db, why)) return false;
  // Several processes may open a fresh store at once; the write lock orders their schema setup
  // and upgrade, so only the first one seeds.
  if (!Exec(db, "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL") ||
      !Exec(db, "BEGIN IMMEDIATE")) {
    *why = FailureReason(db);
    return false;
  }
  if (Exec(db, kSchema) && EnsureClassesRoot(db) && Upgrade(db) && Exec(db, "COMMIT")) return true;
  *why = FailureReason(db);
  Exec(db, "ROLLBACK");
  return false;
}

bool ConnectLocked(unsigned generation) {
  if (g_db && g_dbGeneration == generation) return true;
  CloseLocked();
  static std::once_flag forkHook;
  std::call_once(forkHook, [] { pthread_atfork(BeforeFork, AfterFork, AfterFork); });
  const std::string path = StorePath();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  std::string why;
  if (rc != SQLITE_OK) why = FailureReason(db);
  if (rc != SQLITE_OK || !Configure(db, &why)) {
    NoteStoreError(why);
    sqlite3_close_v2(db);
    return false;
  }
  g_db = db;
  g_dbGeneration = generation;
  return true;
}

class Session {
 public:
  // Inside a write group the connection stays the group's, even if the machine root changed.
  Session()
      : lock_(t_groupDepth > 0 ? std::unique_lock<std::mutex>()
                               : std::unique_lock<std::mutex>(g_mutex)),
        generation_(t_groupDepth > 0 ? g_dbGeneration : MachineGeneration()),
        ok_(t_groupDepth > 0 ? g_db != nullptr : ConnectLocked(generation_)) {}
  bool Ok() const { return ok_; }
  sqlite3* Db() const { return g_db; }
  unsigned Generation() const { return generation_; }

 private:
  std::unique_lock<std::mutex> lock_;
  unsigned generation_;
  bool ok_;
};

class Transaction {
 public:
  Transaction(sqlite3* db, const char* begin) : db_(db), open_(Exec(db, begin)) {}
  ~Transaction() {
    if (open_) Exec(db_, "ROLLBACK");
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool Open() const { return open_; }
  bool Commit() {
    if (!open_) return false;
    open_ = false;
    if (Exec(db_, "COMMIT")) return true;
    NoteStoreError(FailureReason(db_));
    Exec(db_, "ROLLBACK");
    return false;
  }

 private:
  sqlite3* db_;
  bool open_;
};

enum class Access { Read, Write };

// Runs body(db, generation) under the lock in one transaction, committed when body says Ok.
// Writes take the write lock up front so the busy timeout covers them and nothing is lost.
template <class Body>
RegResult Run(Access access, Body&& body) {
  Session session;
  if (!session.Ok()) return RegResult::StoreError;
  if (t_groupDepth > 0) {
    // A call inside a write group: a savepoint, so a call that fails leaves nothing of itself
    // and the group (which alone commits) goes on or rolls back as a whole. An error SQLite
    // answers by rolling back the whole transaction (a full disk, an I/O error) ends the
    // group's too: a savepoint then would open and commit a transaction of its own.
    if (sqlite3_get_autocommit(session.Db()) != 0) {
      NoteStoreError("the write group's transaction was rolled back by an earlier failure");
      t_groupFailed = true;
      return RegResult::StoreError;
    }
    if (!Exec(session.Db(), "SAVEPOINT call")) {
      NoteStoreError(FailureReason(session.Db()));
      t_groupFailed = true;
      return RegResult::StoreError;
    }
    RegResult r = body(session.Db(), session.Generation());
    if (r == RegResult::StoreError) {
      NoteStoreError(FailureReason(session.Db()));
      t_groupFailed = true;
    }
    if (r != RegResult::Ok) Exec(session.Db(), "ROLLBACK TO call");
    Exec(session.Db(), "RELEASE call");
    return r;
  }
  Transaction txn(session.Db(), access == Access::Write ? "BEGIN IMMEDIATE" : "BEGIN");
  if (!txn.Open()) {
    NoteStoreError(FailureReason(session.Db()));
    return RegResult::StoreError;
  }
  RegResult r = body(session.Db(), session.Generation());
  if (r == RegResult::StoreError) NoteStoreError(FailureReason(session.Db()));
  if (r != RegResult::Ok) return r;
  return txn.Commit() ? RegResult::Ok : RegResult::StoreError;
}

// ---- Names and keys ----

bool ValidKeyName(std::string_view name) {
  return name.size() <= kRegMaxKeyNameLength && name.find('\0') == std::string_view::npos;
}

bool ValidValueName(std::string_view name) {
  return name.size() <= kRegMaxValueNameLength && name.find('\0') == std::string_view::npos;
}

using common::EqualNoCase;

// Splits at backslashes, dropping empty segments; false when a name is not allowed.
bool SplitPath(std::string_view path, std::vector<std::string_view>* names) {
  names->clear();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(start, end - start);
    if (!name.empty()) {
      if (!ValidKeyName(name)) return false;
      names->push_back(name);
    }
    start = end + 1;
  }
  return true;
}

int64_t RootId(RegRoot root) {
  switch (root) {
    case RegRoot::LocalMachine:
      return kLocalMachineId;
    case RegRoot::CurrentUser:
      return kCurrentUserId;
    case RegRoot::ClassesRoot:
      return kClassesRootId;
  }
  return 0;
}

RegResult KeyExists(sqlite3* db, int64_t id) {
  Stmt st(db, "SELECT 1 FROM keys WHERE id = ?1");
  st.Bind(1, id);
  return RowResult(st.Step(), RegResult::KeyDeleted);
}

// Where an operation starts: a root, or an open handle that must still be valid.
struct Base {
  int64_t rootId = 0;
  const RegKey* key = nullptr;
};

Base FromRoot(RegRoot root) {
  return Base{RootId(root), nullptr};
}
Base FromKey(const RegKey& key) {
  return Base{0, &key};
}

RegResult UseBase(sqlite3* db, unsigned generation, const Base& base, int64_t* id) {
  if (!base.key) {
    *id = base.rootId;
    return base.rootId ? RegResult::Ok : RegResult::InvalidArgument;
  }
  if (!base.key->IsOpen() || base.key->Generation() != generation) {
    return RegResult::InvalidArgument;
  }
  *id = base.key->Id();
  return KeyExists(db, *id);
}

RegResult FindChild(sqlite3* db, int64_t parent, std::string_view name, int64_t* id) {
  Stmt st(db, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
  st.Bind(1, parent);
  st.Bind(2, name);
  RegResult r = RowResult(st.Step(), RegResult::NotFound);
  if (r == RegResult::Ok) *id = st.Int(0);
  return r;
}

RegResult Walk(sqlite3* db, int64_t from, const std::vector<std::string_view>& names, int64_t* id) {
  *id = from;
  for (std::string_view name : names) {
    RegResult r = FindChild(db, *id, name, id);
    if (r != RegResult::Ok) return r;
  }
  return RegResult::Ok;
}

RegResult WalkOrCreate(sqlite3* db, int64_t from, const std::vector<std::string_view>& names,
                       int64_t* id, bool* created) {
  *id = from;
  *created = false;
  for (std::string_view name : names) {
    RegResult r = FindChild(db, *id, name, id);
    if (r == RegResult::NotFound) {
      Stmt ins(db, "INSERT INTO keys(parent, name) VALUES (?1, ?2)");
      ins.Bind(1, *id);
      ins.Bind(2, name);
      if (ins.Step() != SQLITE_DONE) return RegResult::StoreError;
      *id = sqlite3_last_insert_rowid(db);
      *created = true;
    } else if (r != RegResult::Ok) {
      return r;
    }
  }
  return RegResult::Ok;
}

RegResult Resolve(sqlite3* db, unsigned generation, const Base& base,
                  const std::vector<std::string_view>& names, int64_t* id) {
  RegResult r = UseBase(db, generation, base, id);
  return r == RegResult::Ok ? Walk(db, *id, names, id) : r;
}

RegResult HasChildren(sqlite3* db, int64_t id, bool* any) {
  Stmt st(db, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
  st.Bind(1, id);
  int rc = st.Step();
  *any = rc == SQLITE_ROW;
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? RegResult::Ok : RegResult::StoreError;
}

// Deletes deepest first: a single cascading delete recurses once per level and SQLite caps
// that depth, while key paths have no such cap here.
RegResult DeleteSubtree(sqlite3* db, int64_t top, bool keepTop) {
  Stmt list(db,
            "WITH RECURSIVE t(id, depth) AS (SELECT ?1, 0 UNION ALL "
            "SELECT k.id, t.depth + 1 FROM keys k JOIN t ON k.parent = t.id) "
            "SELECT id FROM t WHERE depth >= ?2 ORDER BY depth DESC");
  list.Bind(1, top);
  list.Bind(2, int64_t{keepTop ? 1 : 0});
  std::vector<int64_t> ids;
  int rc;
  while ((rc = list.Step()) == SQLITE_ROW) ids.push_back(list.Int(0));
  if (rc != SQLITE_DONE) return RegResult::StoreError;
  Stmt del(db, "DELETE FROM keys WHERE id = ?1");  // values go by ON DELETE CASCADE
  for (int64_t id : ids) {
    del.Bind(1, id);
    if (del.Step() != SQLITE_DONE) return RegResult::StoreError;
    del.Reset();
  }
  if (!keepTop) return RegResult::Ok;
  Stmt vals(db, "DELETE FROM vals WHERE key = ?1");
  vals.Bind(1, top);
  return vals.Step() == SQLITE_DONE ? RegResult::Ok : RegResult::StoreError;
}

// ---- Values ----

bool ValidValueArgs(std::string_view name, uint32_t type, const uint8_t* data, uint32_t size) {
  return ValidValueName(name) && type <= REG_QWORD && (data || size == 0);
}

RegResult ReadValueAt(sqlite3* db, int64_t key, std::string_view name, RegValue* value) {
  Stmt st(db, "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2");
  st.Bind(1, key);
  st.Bind(2, name);
  RegResult r = RowResult(st.Step(), RegResult::NotFound);
  if (r == RegResult::Ok) {
    value->type = static_cast<uint32_t>(st.Int(0));
    value->data = st.Blob(1);
  }
  return r;
}

// Overwriting keeps the row, and with it the value's place in the enumeration and its name's
// original case.
RegResult WriteValueAt(sqlite3* db, int64_t key, std::string_view name, uint32_t type,
                       const uint8_t* data, uint32_t size) {
  Stmt st(db,
          "INSERT INTO vals(key, name, type, data) VALUES (?1, ?2, ?3, ?4) "
          "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
  st.Bind(1, key);
  st.Bind(2, name);
  st.Bind(3, int64_t{type});
  st.BindBlob(4, data, size);
  return st.Step() == SQLITE_DONE ? RegResult::Ok : RegResult::StoreError;
}

RegResult PutValue(RegRoot root, std::string_view path, std::string_view name, uint32_t type,
                   const uint8_t* data, uint32_t size) {
  std::vector<std::string_view> names;
  if (!SplitPath(path, &names) || !ValidValueArgs(name, type, data, size)) {
    return RegResult::InvalidArgument;
  }
  return Run(Access::Write, [&](sqlite3* db, unsigned generation) {
    int64_t id = 0;
    bool created = false;
    RegResult r = UseBase(db, generation, FromRoot(root), &id);
    if (r == RegResult::Ok) r = WalkOrCreate(db, id, names, &id, &created);
    return r == RegResult::Ok ? WriteValueAt(db, id, name, type, data, size) : r;
  });
}

// ---- Export ----

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string HexList(const std::vector<uint8_t>& data) {
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) out += ',';
    out += common::HexEncode(std::span(data).subspan(i, 1));
  }
  return out;
}

// Text form only when it gives back the same bytes: one terminating NUL and no line breaks
// (which would split the entry over lines).
bool IsPlainText(const std::vector<uint8_t>& data) {
  if (data.empty() || data.back() != 0) return false;
  return std::none_of(data.begin(), data.end() - 1,
                      [](uint8_t c) { return c == 0 || c == '\n' || c == '\r'; });
}

std::string ExportData(uint32_t type, const std::vector<uint8_t>& data) {
  if (type == REG_SZ && IsPlainText(data)) {
    return Quoted(std::string_view(reinterpret_cast<const char*>(data.data()), data.size() - 1));
  }
  char head[24];
  if (std::optional<uint32_t> v = RegDwordOf(type, data)) {
    std::snprintf(head, sizeof head, "dword:%08x", *v);
    return head;
  }
  if (type == REG_BINARY) return "hex:" + HexList(data);
  std::snprintf(head, sizeof head, "hex(%x):", type);
  return head + HexList(data);
}

RegResult AppendValues(sqlite3* db, int64_t key, std::string* text) {
  Stmt st(db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id");
  st.Bind(1, key);
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    std::string name = st.Text(0);
    *text += name.empty() ? "@" : Quoted(name);
    *text += '=';
    *text += ExportData(static_cast<uint32_t>(st.Int(1)), st.Blob(2));
    *text += '\n';
  }
  return rc == SQLITE_DONE ? RegResult::Ok : RegResult::StoreError;
}

RegResult Children(sqlite3* db, int64_t key, std::vector<std::pair<int64_t, std::string>>* out) {
  Stmt st(db, "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY upper(name)");
  st.Bind(1, key);
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) out->emplace_back(st.Int(0), st.Text(1));
  return rc == SQLITE_DONE ? RegResult::Ok : RegResult::StoreError;
}

// The full name as created, root included ("HKEY_LOCAL_MACHINE\Software\...").
RegResult KeyPath(sqlite3* db, int64_t id, std::string* path) {
  std::vector<std::string> names;
  Stmt st(db, "SELECT parent, name FROM keys WHERE id = ?1");
  while (id != 0) {
    st.Bind(1, id);
    RegResult r = RowResult(st.Step(), RegResult::NotFound);
    if (r != RegResult::Ok) return r;
    id = st.Int(0);  // NULL parent reads as 0 at a root
    names.push_back(st.Text(1));
    st.Reset();
  }
  path->clear();
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!path->empty()) *path += '\\';
    *path += *it;
  }
  return RegResult::Ok;
}

// Parent first, then subkeys in enumeration order (an explicit stack: paths may be deep).
RegResult ExportTree(sqlite3* db, int64_t top, std::string* text) {
  std::vector<std::pair<int64_t, std::string>> pending(1);
  pending[0].first = top;
  RegResult r = KeyPath(db, top, &pending[0].second);
  if (r != RegResult::Ok) return r;
  while (!pending.empty()) {
    auto [id, path] = std::move(pending.back());
    pending.pop_back();
    *text += "[" + path + "]\n";
    if (AppendValues(db, id, text) != RegResult::Ok) return RegResult::StoreError;
    *text += '\n';
    std::vector<std::pair<int64_t, std::string>> children;
    if (Children(db, id, &children) != RegResult::Ok) return RegResult::StoreError;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      pending.emplace_back(it->first, path + "\\" + it->second);
    }
  }
  return RegResult::Ok;
}

constexpr char kExportHeader[] = "REGEDIT4\n\n";

// ---- Keys ----

RegResult CreateKeyFrom(const Base& base, std::string_view path, RegKey* out, bool* created) {
  std::vector<std::string_view> names;
  if (!out || !SplitPath(path, &names)) return RegResult::InvalidArgument;
  int64_t id = 0;
  bool isNew = false;
  unsigned generation = 0;
  RegResult r = Run(Access::Write, [&](sqlite3* db, unsigned g) {
    generation = g;
    RegResult used = UseBase(db, g, base, &id);
    return used == RegResult::Ok ? WalkOrCreate(db, id, names, &id, &isNew) : used;
  });
  if (r != RegResult::Ok) return r;
  *out = RegKeyAccess::Make(id, generation);
  if (created) *created = isNew;
  return RegResult::Ok;
}

RegResult OpenKeyFrom(const Base& base, std::string_view path, RegKey* out) {
  std::vector<std::string_view> names;
  if (!out || !SplitPath(path, &names)) return RegResult::InvalidArgument;
  int64_t id = 0;
  unsigned generation = 0;
  RegResult r = Run(Access::Read, [&](sqlite3* db, unsigned g) {
    generation = g;
    return Resolve(db, g, base, names, &id);
  });
  if (r != RegResult::Ok) return r;
  *out = RegKeyAccess::Make(id, generation);
  return RegResult::Ok;
}

}  // namespace

const char* RegResultText(RegResult r) {
  switch (r) {
    case RegResult::Ok:
      return "ok";
    case RegResult::NotFound:
      return "not found";
    case RegResult::MoreData:
      return "more data";
    case RegResult::NoMoreItems:
      return "no more items";
    case RegResult::InvalidArgument:
      return "invalid argument";
    case RegResult::KeyDeleted:
      return "key deleted";
    case RegResult::HasSubkeys:
      return "key has subkeys";
    case RegResult::StoreError:
      return "registry store error";
  }
  return "unknown result";
}

std::string RegLastStoreError() {
  return t_lastStoreError;
}

RegResult RegCreateKey(RegRoot root, std::string_view path, RegKey* out, bool* created) {
  return CreateKeyFrom(FromRoot(root), path, out, created);
}

RegResult RegCreateKey(const RegKey& parent, std::string_view subPath, RegKey* out, bool* created) {
  return CreateKeyFrom(FromKey(parent), subPath, out, created);
}

RegResult RegOpenKey(RegRoot root, std::string_view path, RegKey* out) {
  return OpenKeyFrom(FromRoot(root), path, out);
}

RegResult RegOpenKey(const RegKey& parent, std::string_view subPath, RegKey* out) {
  return OpenKeyFrom(FromKey(parent), subPath, out);
}

RegResult RegQueryValue(const RegKey& key, std::string_view name, uint32_t* type, uint8_t* data,
                        uint32_t* size) {
  if ((data && !size) || !ValidValueName(name)) return RegResult::InvalidArgument;
  RegValue value;
  RegResult r = Run(Access::Read, [&](sqlite3* db, unsigned generation) {
    int64_t id = 0;
    RegResult used = UseBase(db, generation, FromKey(key), &id);
    return used == RegResult::Ok ? ReadValueAt(db, id, name, &value) : used;
  });
  if (r != RegResult::Ok) return r;
  if (type) *type = value.type;
  const auto needed = static_cast<uint32_t>(value.data.size());
  if (!data) {
    if (size) *size = needed;
    return RegResult::Ok;
  }
  if (*size < needed) {
    *size = needed;
    return RegResult::MoreData;
  }
  std::copy(value.data.begin(), value.data.end(), data);
  *size = needed;
  return RegResult::Ok;
}

RegResult RegSetValue(const RegKey& key, std::string_view name, uint32_t type, const uint8_t* data,
                      uint32_t size) {
  if (!ValidValueArgs(name, type, data, size)) return RegResult::InvalidArgument;
  return Run(Access::Write, [&](sqlite3* db, unsigned generation) {
    int64_t id = 0;
    RegResult used = UseBase(db, generation, FromKey(key), &id);
    return used == RegResult::Ok ? WriteValueAt(db, id, name, type, data, size) : used;
  });
}

RegResult RegDeleteValue(const RegKey& key, std::string_view name) {
  if (!ValidValueName(name)) return RegResult::InvalidArgument;
  return Run(Access::Write, [&](sqlite3* db, unsigned generation) {
    int64_t id = 0;
    RegResult r = UseBase(db, generation, FromKey(key), &id);
    if (r != RegResult::Ok) return r;
    Stmt st(db, "DELETE FROM vals WHERE key = ?1 AND name = ?2");
    st.Bind(1, id);
    st.Bind(2, name);
    if (st.Step() != SQLITE_DONE) return RegResult::StoreError;
    return sqlite3_changes(db) ? RegResult::Ok : RegResult::NotFound;
  });
}

RegResult RegDeleteKey(const RegKey& parent, std::string_view subKey) {
  std::vector<std::string_view> names;
  if (!SplitPath(subKey, &names)) return RegResult::InvalidArgument;
  return Run(Access::Write, [&](sqlite3* db, unsigned generation) {
    int64_t id = 0;
    RegResult r = Resolve(db, generation, FromKey(parent), names, &id);
    if (r != RegResult::Ok) return r;
    if (std::ranges::find(kRootIds, id) != std::end(kRootIds)) return RegResult::InvalidArgument;
    bool any = false;
    r = HasChildren(db, id, &any);
    if (r != RegResult::Ok) return r;
    return any ? RegResult::HasSubkeys : DeleteSubtree(db, id, false);
  });
}

RegResult RegDeleteTree(const RegKey& parent, std::string_view subKey) {
  std::vector<std::string_view> names;
  if (!SplitPath(subKey, &names)) return RegResult::InvalidArgument;
  return Run(Access::Write, [&](sqlite3* db, unsigned generation) {
    int64_t id = 0;
    RegResult r = Resolve(db, generation, FromKey(parent), names, &id);
    return r == RegResult::Ok ? DeleteSubtree(db, id, names.empty()) : r;
  });
}

RegResult RegEnumKey(const RegKey& key, uint32_t index, std::string* name) {
  return Run(Access::Read, [&](sqlite3* db, unsigned generation) {
    int64_t id = 0;
    RegResult r = UseBase(db, generation, FromKey(key), &id);
    if (r != RegResult::Ok) return r;
    Stmt st(db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY upper(name) LIMIT 1 OFFSET ?2");
    st.Bind(1, id);
    st.Bind(2, int64_t{index});
    r = RowResult(st.Step(), RegResult::NoMoreItems);
    if (r == RegResult::Ok && name) *name = st.Text(0);
    return r;
  });
}

RegResult RegEnumValue(const RegKey& key, uint32_t index, std::string* name, uint32_t* type,
                       std::vector<uint8_t>* data) {
  return Run(Access::Read, [&](sqlite3* db, unsigned generation) {
    int64_t id = 0;
    RegResult r = UseBase(db, generation, FromKey(key), &id);
    if (r != RegResult::Ok) return r;
    Stmt st(db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
    st.Bind(1, id);
    st.Bind(2, int64_t{index});
    r = RowResult(st.Step(), RegResult::NoMoreItems);
    if (r != RegResult::Ok) return r;
    if (name) *name = st.Text(0);
    if (type) *type = static_cast<uint32_t>(st.Int(1));
    if (data) *data = st.Blob(2);
    return RegResult::Ok;
  });
}

RegResult RegKeyName(const RegKey& key, std::string* name) {
  if (!name) return RegResult::InvalidArgument;
  return Run(Access::Read, [&](sqlite3* db, unsigned generation) {
    int64_t id = 0;
    RegResult r = UseBase(db, generation, FromKey(key), &id);
    if (r != RegResult::Ok) return r;
    Stmt st(db, "SELECT name FROM keys WHERE id = ?1");
    st.Bind(1, id);
    r = RowResult(st.Step(), RegResult::KeyDeleted);
    if (r == RegResult::Ok) *name = st.Text(0);
    return r;
  });
}

std::optional<RegValue> RegGetValue(RegRoot root, std::string_view path, std::string_view name) {
  std::vector<std::string_view> names;
  if (!SplitPath(path, &names) || !ValidValueName(name)) return std::nullopt;
  RegValue value;
  RegResult r = Run(Access::Read, [&](sqlite3* db, unsigned generation) {
    int64_t id = 0;
    RegResult found = Resolve(db, generation, FromRoot(root), names, &id);
    return found == RegResult::Ok ? ReadValueAt(db, id, name, &value) : found;
  });
  if (r != RegResult::Ok) return std::nullopt;
  return value;
}

std::optional<std::string> RegGetString(RegRoot root, std::string_view path,
                                        std::string_view name) {
  std::optional<RegValue> value = RegGetValue(root, path, name);
  if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return std::nullopt;
  const std::vector<uint8_t>& d = value->data;
  return std::string(d.begin(), std::find(d.begin(), d.end(), uint8_t{0}));
}

std::optional<uint32_t> RegDwordOf(uint32_t type, std::span<const uint8_t> data) {
  if (type != REG_DWORD || data.size() != kRegDwordSize) return std::nullopt;
  return common::LoadU32(data.data());
}

std::array<uint8_t, kRegDwordSize> RegDwordBytes(uint32_t value) {
  std::array<uint8_t, kRegDwordSize> bytes{};
  common::StoreU32(bytes.data(), value);
  return bytes;
}

std::optional<uint32_t> RegGetDword(RegRoot root, std::string_view path, std::string_view name) {
  std::optional<RegValue> value = RegGetValue(root, path, name);
  return value ? RegDwordOf(value->type, value->data) : std::nullopt;
}

bool RegPutString(RegRoot root, std::string_view path, std::string_view name, std::string_view text,
                  uint32_t type) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return PutValue(root, path, name, type, bytes.data(), static_cast<uint32_t>(bytes.size())) ==
         RegResult::Ok;
}

bool RegPutDword(RegRoot root, std::string_view path, std::string_view name, uint32_t value) {
  const std::array<uint8_t, kRegDwordSize> bytes = RegDwordBytes(value);
  return PutValue(root, path, name, REG_DWORD, bytes.data(), kRegDwordSize) == RegResult::Ok;
}

bool RegPutBinary(RegRoot root, std::string_view path, std::string_view name,
                  const std::vector<uint8_t>& data) {
  return PutValue(root, path, name, REG_BINARY, data.data(), static_cast<uint32_t>(data.size())) ==
         RegResult::Ok;
}

bool ParseRegPath(std::string_view text, RegRoot* root, std::string* path) {
  if (!root || !path) return false;
  static constexpr std::pair<const char*, RegRoot> kRoots[] = {
      {"HKLM", RegRoot::LocalMachine}, {"HKEY_LOCAL_MACHINE", RegRoot::LocalMachine},
      {"HKCU", RegRoot::CurrentUser},  {"HKEY_CURRENT_USER", RegRoot::CurrentUser},
      {"HKCR", RegRoot::ClassesRoot},  {"HKEY_CLASSES_ROOT", RegRoot::ClassesRoot},
  };
  const size_t slash = text.find('\\');
  const std::string_view head = text.substr(0, slash);
  for (const auto& [name, which] : kRoots) {
    if (!EqualNoCase(head, name)) continue;
    *root = which;
    *path = slash == std::string_view::npos ? std::string() : std::string(text.substr(slash + 1));
    return true;
  }
  return false;
}

const char* RegRootName(RegRoot root) {
  switch (root) {
    case RegRoot::LocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegRoot::CurrentUser:
      return "HKEY_CURRENT_USER";
    case RegRoot::ClassesRoot:
      return "HKEY_CLASSES_ROOT";
  }
  return "";
}

RegResult RegExport(RegRoot root, std::string_view path, std::string* text) {
  std::vector<std::string_view> names;
  if (!text || !SplitPath(path, &names)) return RegResult::InvalidArgument;
  std::string out = kExportHeader;
  // One read transaction: the text is a snapshot even while others write.
  RegResult r = Run(Access::Read, [&](sqlite3* db, unsigned generation) {
    int64_t id = 0;
    RegResult found = Resolve(db, generation, FromRoot(root), names, &id);
    return found == RegResult::Ok ? ExportTree(db, id, &out) : found;
  });
  if (r == RegResult::Ok) *text = std::move(out);
  return r;
}

std::string RegExportAll() {
  std::string out = kExportHeader;
  RegResult r = Run(Access::Read, [&](sqlite3* db, unsigned) {
    for (int64_t root : kRootIds) {
      if (RegResult each = ExportTree(db, root, &out); each != RegResult::Ok) return each;
    }
    return RegResult::Ok;
  });
  return r == RegResult::Ok ? out : std::string();
}

RegWriteGroup::RegWriteGroup() {
  if (t_groupDepth > 0) {  // joins the outer group, which holds the lock
    ++t_groupDepth;
    open_ = true;
    return;
  }
  g_mutex.lock();  // held until the group ends
  if (!ConnectLocked(MachineGeneration()) || !Exec(g_db, "BEGIN IMMEDIATE")) {
    if (g_db) NoteStoreError(FailureReason(g_db));
    g_mutex.unlock();
    return;
  }
  t_groupDepth = 1;
  t_groupFailed = false;
  outermost_ = true;
  open_ = true;
}

RegWriteGroup::~RegWriteGroup() {
  if (!open_ || done_) return;
  if (outermost_) {
    Exec(g_db, "ROLLBACK");
    t_groupDepth = 0;
    g_mutex.unlock();
  } else {
    t_groupFailed = true;
    --t_groupDepth;
  }
}

bool RegWriteGroup::Commit() {
  if (!open_ || done_) return false;
  done_ = true;
  if (!outermost_) {
    --t_groupDepth;
    return !t_groupFailed;
  }
  bool ok = !t_groupFailed && Exec(g_db, "COMMIT");
  if (!ok) {
    if (!t_groupFailed) NoteStoreError(FailureReason(g_db));
    Exec(g_db, "ROLLBACK");
  }
  t_groupDepth = 0;
  t_groupFailed = false;
  g_mutex.unlock();
  return ok;
}

}  // namespace platform
