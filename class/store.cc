/*
 * Keeps the classes in one SQLite file: the schema and its migrations, a wrapper over cached
 * prepared statements, Transaction's queries, and Store's opening, error mapping and file checks.
 * Store opens the file in exclusive WAL mode, migrates it inside one immediate transaction, and
 * records the device and inode of the file and its log. Each Transaction method builds a Statement
 * over Store's cache, binds, steps and reads rows into records. Writes tag rows with a class
 * version in `changed`, so students_since and runs_since give whatever changed after a version a
 * reader has seen.
 */
#include "class/store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "class/sha256.h"

namespace classroom {

// The schema, a step a version: step v brings a file of version v to v + 1.
namespace {

// Index v holds the SQL that takes a file from user_version v to v + 1; an empty file is version
// 0, so the first step makes the whole first schema.
constexpr const char* migrations[] = {
    R"sql(
CREATE TABLE teachers(
  key TEXT PRIMARY KEY,
  made INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE classes(
  id INTEGER PRIMARY KEY,
  code TEXT NOT NULL UNIQUE,
  program TEXT NOT NULL,
  setup TEXT NOT NULL,
  opened INTEGER NOT NULL,
  open INTEGER NOT NULL DEFAULT 1,
  version INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE students(
  id INTEGER PRIMARY KEY,
  class INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,
  phone TEXT NOT NULL,
  nickname TEXT NOT NULL,
  joined INTEGER NOT NULL,
  changed INTEGER NOT NULL,
  UNIQUE(class, phone)
);
CREATE INDEX students_changed ON students(class, changed);
CREATE TABLE runs(
  id INTEGER PRIMARY KEY,
  class INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,
  student INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,
  sending TEXT NOT NULL,
  second INTEGER NOT NULL,
  bytes BLOB NOT NULL,
  arrived INTEGER NOT NULL,
  state TEXT NOT NULL DEFAULT 'current' CHECK(state IN ('current', 'replaced', 'removed')),
  verdict TEXT CHECK(verdict IN ('genuine', 'forged')),
  value REAL,
  changed INTEGER NOT NULL,
  UNIQUE(student, sending)
);
CREATE INDEX runs_changed ON runs(class, changed);
CREATE INDEX runs_state ON runs(class, state);
)sql",
    // Boards instead of the teachers' keys (keys kept as their digests,
    // filled in by code); a student the teacher removed; a run's digest
    // and flag; the server's own time.
    R"sql(
CREATE TABLE boards(
  id INTEGER PRIMARY KEY,
  digest TEXT NOT NULL UNIQUE,
  made INTEGER NOT NULL
);
ALTER TABLE students ADD COLUMN removed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN digest TEXT NOT NULL DEFAULT '';
ALTER TABLE runs ADD COLUMN flag TEXT CHECK(flag IN ('time', 'copy'));
CREATE INDEX runs_second ON runs(class, second);
CREATE TABLE clock(
  id INTEGER PRIMARY KEY CHECK(id = 1),
  milliseconds INTEGER NOT NULL,
  boot TEXT NOT NULL,
  since_boot INTEGER NOT NULL
);
)sql",
};

// Adding a step without raising schema_version, or the reverse, stops the build here.
static_assert(std::size(migrations) == Store::schema_version);

}  // namespace

// A prepared statement of the store's cache, bound for one use and reset
// after it.
class Statement {
 public:
  // The statement belongs to Store's cache and is never finalized here; the destructor resets it
  // and clears its bindings, so the next user of the same SQL starts clean, even after a throw
  // partway through.
  Statement(Store& store, const char* sql) : store_(store), statement_(store.prepared(sql)) {}
  ~Statement() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  template <typename... Values>
  Statement& bind(const Values&... values) {
    // The fold binds the values to parameters 1, 2, 3… in argument order, since SQLite counts from
    // 1; each value must match a bind_one overload.
    int index = 0;
    (bind_one(++index, values), ...);
    return *this;
  }

  // Steps once: true while there is a row.
  bool step() {
    // Any result other than a row or done goes to Store::fail, which throws a StoreError.
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code != SQLITE_DONE) store_.fail(code, sqlite3_sql(statement_));
    return false;
  }

  // Steps to the end and drops any rows, for statements run only for their effect.
  void run() {
    while (step()) {
    }
  }

  std::int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
  std::string text(int column) {
    // Reads the column as a blob, so run bytes with zero bytes inside keep their exact length; a
    // NULL column gives an empty string.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return data ? std::string(data, sqlite3_column_bytes(statement_, column)) : std::string();
  }
  std::optional<std::string> optional_text(int column) {
    // NULL becomes nullopt, kept apart from an empty string.
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return text(column);
  }
  std::optional<double> optional_real(int column) {
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_double(statement_, column);
  }

  // The one integer a query gives.
  std::int64_t single() {
    // The step's result is not checked: callers use queries that give a row, such as count(*),
    // coalesce(sum(...)) or INSERT … RETURNING.
    step();
    return integer(0);
  }

 private:
  void bind_one(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, index, value));
  }
  void bind_one(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the value may be a temporary, such
    // as the digest built in insert_run.
    check(sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
  }
  void bind_one(int index, const std::optional<std::string>& value) {
    check(value ? sqlite3_bind_text(statement_, index, value->data(),
                                    static_cast<int>(value->size()), SQLITE_TRANSIENT)
                : sqlite3_bind_null(statement_, index));
  }
  void bind_one(int index, const std::optional<double>& value) {
    check(value ? sqlite3_bind_double(statement_, index, *value)
                : sqlite3_bind_null(statement_, index));
  }
  // Any failed bind throws through Store::fail, with the statement's SQL as context.
  void check(int code) {
    if (code != SQLITE_OK) store_.fail(code, sqlite3_sql(statement_));
  }

  Store& store_;
  sqlite3_stmt* statement_;
};

namespace {

// The order here must match the indexes class_of reads, 0 to 6.
constexpr const char* class_columns = "id, code, program, setup, opened, open, version";

ClassRecord class_of(Statement& row) {
  return {row.integer(0), row.text(1),         row.text(2),   row.text(3),
          row.integer(4), row.integer(5) != 0, row.integer(6)};
}

// A macro, unlike class_columns, so that it joins each query by string-literal concatenation at
// compile time.
#define STUDENT_COLUMNS "id, phone, nickname, joined, removed"

StudentRecord student_of(Statement& row) {
  return {row.integer(0), row.text(1), row.text(2), row.integer(3), row.integer(4) != 0};
}

// The order must match run_of's indexes 0 to 10.
#define RUN_COLUMNS \
  "id, student, sending, second, bytes, digest, arrived, state, verdict, value, flag"

RunRecord run_of(Statement& row) {
  return {row.integer(0),       row.integer(1),       row.text(2),          row.integer(3),
          row.text(4),          row.text(5),          row.integer(6),       row.text(7),
          row.optional_text(8), row.optional_real(9), row.optional_text(10)};
}

}  // namespace

std::optional<ClassRecord> Transaction::class_by_code(const std::string& code) {
  // Built once, so each call hands the statement cache the same text.
  static const std::string sql =
      std::string("SELECT ") + class_columns + " FROM classes WHERE code = ?";
  Statement row(store_, sql.c_str());
  if (!row.bind(code).step()) return std::nullopt;
  return class_of(row);
}

std::vector<ClassRecord> Transaction::classes() {
  static const std::string sql =
      std::string("SELECT ") + class_columns + " FROM classes ORDER BY opened DESC, id DESC";
  Statement rows(store_, sql.c_str());
  std::vector<ClassRecord> found;
  while (rows.step()) found.push_back(class_of(rows));
  return found;
}

std::int64_t Transaction::insert_class(const std::string& code, const std::string& program,
                                       const std::string& values, std::int64_t opened) {
  // The columns open and version take their defaults, 1 and 0. A code already used breaks UNIQUE,
  // and the failed step throws.
  Statement insert(store_,
                   "INSERT INTO classes(code, program, setup, opened) VALUES(?, ?, ?, ?) "
                   "RETURNING id");
  return insert.bind(code, program, values, opened).single();
}

std::int64_t Transaction::next_version(std::int64_t class_id) {
  // Raises the class's version and returns the new one. Callers pass it to writes as `changed`:
  // for example, version 4 becomes 5, a rename is written with 5, and students_since(id, 4) then
  // gives that student.
  Statement update(store_,
                   "UPDATE classes SET version = version + 1 WHERE id = ? RETURNING version");
  return update.bind(class_id).single();
}

void Transaction::close_class(std::int64_t class_id) {
  Statement(store_, "UPDATE classes SET open = 0 WHERE id = ?").bind(class_id).run();
}

void Transaction::delete_class(std::int64_t class_id) {
  // With foreign_keys on, as the constructor sets it, this deletion cascades to the class's
  // students and runs.
  Statement(store_, "DELETE FROM classes WHERE id = ?").bind(class_id).run();
}

std::optional<StudentRecord> Transaction::student_by_phone(std::int64_t class_id,
                                                           const std::string& phone) {
  Statement row(store_, "SELECT " STUDENT_COLUMNS " FROM students WHERE class = ? AND phone = ?");
  if (!row.bind(class_id, phone).step()) return std::nullopt;
  return student_of(row);
}

std::optional<StudentRecord> Transaction::student_by_id(std::int64_t class_id,
                                                        std::int64_t student_id) {
  Statement row(store_, "SELECT " STUDENT_COLUMNS " FROM students WHERE class = ? AND id = ?");
  if (!row.bind(class_id, student_id).step()) return std::nullopt;
  return student_of(row);
}

std::int64_t Transaction::count_students(std::int64_t class_id) {
  // Students the teacher removed are not counted.
  return Statement(store_, "SELECT count(*) FROM students WHERE class = ? AND removed = 0")
      .bind(class_id)
      .single();
}

std::int64_t Transaction::insert_student(std::int64_t class_id, const std::string& phone,
                                         const std::string& nickname, std::int64_t joined,
                                         std::int64_t version) {
  Statement insert(store_,
                   "INSERT INTO students(class, phone, nickname, joined, changed) "
                   "VALUES(?, ?, ?, ?, ?) RETURNING id");
  return insert.bind(class_id, phone, nickname, joined, version).single();
}

void Transaction::rename_student(std::int64_t student_id, const std::string& nickname,
                                 std::int64_t version) {
  Statement(store_, "UPDATE students SET nickname = ?, changed = ? WHERE id = ?")
      .bind(nickname, version, student_id)
      .run();
}

void Transaction::remove_student(std::int64_t student_id, std::int64_t version) {
  // The student's flag and the student's current runs take the same version, so a reader since an
  // earlier version sees both changes together.
  Statement(store_, "UPDATE students SET removed = 1, changed = ? WHERE id = ?")
      .bind(version, student_id)
      .run();
  Statement(
      store_,
      "UPDATE runs SET state = 'removed', changed = ? WHERE student = ? AND state = 'current'")
      .bind(version, student_id)
      .run();
}

std::vector<StudentRecord> Transaction::students_since(std::int64_t class_id,
                                                       std::int64_t version) {
  // Removed students come back too, with their flag set, so a reader learns of the removal.
  Statement rows(store_, "SELECT " STUDENT_COLUMNS
                         " FROM students "
                         "WHERE class = ? AND changed > ? ORDER BY id");
  rows.bind(class_id, version);
  std::vector<StudentRecord> found;
  while (rows.step()) found.push_back(student_of(rows));
  return found;
}

std::optional<RunRecord> Transaction::run_by_sending(std::int64_t student_id,
                                                     const std::string& sending) {
  Statement row(store_, "SELECT " RUN_COLUMNS " FROM runs WHERE student = ? AND sending = ?");
  if (!row.bind(student_id, sending).step()) return std::nullopt;
  return run_of(row);
}

std::optional<RunRecord> Transaction::run_by_id(std::int64_t class_id, std::int64_t run_id) {
  Statement row(store_, "SELECT " RUN_COLUMNS " FROM runs WHERE class = ? AND id = ?");
  if (!row.bind(class_id, run_id).step()) return std::nullopt;
  return run_of(row);
}

std::optional<RunRecord> Transaction::latest_run(std::int64_t student_id) {
  // The run with the highest id, whatever its state.
  Statement row(store_,
                "SELECT " RUN_COLUMNS " FROM runs WHERE student = ? ORDER BY id DESC LIMIT 1");
  if (!row.bind(student_id).step()) return std::nullopt;
  return run_of(row);
}

std::int64_t Transaction::count_sendings(std::int64_t student_id) {
  // Counts every run the student sent, including replaced and removed ones.
  return Statement(store_, "SELECT count(*) FROM runs WHERE student = ?").bind(student_id).single();
}

void Transaction::retire_runs(std::int64_t student_id, const std::string& state,
                              std::int64_t version) {
  // A replaced run is shown no more: its digest answers a sending again.
  Statement(store_,
            "UPDATE runs SET state = ?1, changed = ?2, "
            "bytes = CASE WHEN ?1 = 'replaced' THEN x'' ELSE bytes END "
            "WHERE student = ?3 AND state = 'current'")
      .bind(state, version, student_id)
      .run();
}

std::int64_t Transaction::insert_run(std::int64_t class_id, const RunRecord& run,
                                     std::int64_t version) {
  // The bytes are bound as text and cast to a blob. The digest is computed here from the bytes, so
  // the record's own digest, state, verdict and value are not written, and state starts as
  // 'current'. A second run with the same student and sending breaks UNIQUE and throws.
  Statement insert(store_,
                   "INSERT INTO runs(class, student, sending, second, bytes, digest, arrived, "
                   "flag, changed) VALUES(?, ?, ?, ?, CAST(? AS BLOB), ?, ?, ?, ?) RETURNING id");
  return insert
      .bind(class_id, run.student, run.sending, run.second, run.bytes, sha256_hex(run.bytes),
            run.arrived, run.flag, version)
      .single();
}

void Transaction::set_run_state(std::int64_t run_id, const std::string& state,
                                std::int64_t version) {
  Statement(store_, "UPDATE runs SET state = ?, changed = ? WHERE id = ?")
      .bind(state, version, run_id)
      .run();
}

void Transaction::set_verdict(std::int64_t run_id, const std::string& verdict,
                              std::optional<double> value, std::int64_t version) {
  Statement(store_, "UPDATE runs SET verdict = ?, value = ?, changed = ? WHERE id = ?")
      .bind(verdict, value, version, run_id)
      .run();
}

std::vector<RunRecord> Transaction::runs_since(std::int64_t class_id, std::int64_t version) {
  Statement rows(store_,
                 "SELECT " RUN_COLUMNS " FROM runs WHERE class = ? AND changed > ? ORDER BY id");
  rows.bind(class_id, version);
  std::vector<RunRecord> found;
  while (rows.step()) found.push_back(run_of(rows));
  return found;
}

bool Transaction::second_sent(std::int64_t class_id, std::int64_t second,
                              std::int64_t except_student) {
  // Counts runs of any state from every other student in the class.
  Statement query(store_,
                  "SELECT count(*) FROM runs WHERE class = ? AND second = ? AND student != ?");
  return query.bind(class_id, second, except_student).single() > 0;
}

std::int64_t Transaction::class_bytes(std::int64_t class_id) {
  // Replaced runs count as zero bytes because retire_runs emptied them; coalesce gives 0 when
  // there are no runs.
  return Statement(store_, "SELECT coalesce(sum(length(bytes)), 0) FROM runs WHERE class = ?")
      .bind(class_id)
      .single();
}

std::int64_t Transaction::student_bytes(std::int64_t student_id) {
  return Statement(store_, "SELECT coalesce(sum(length(bytes)), 0) FROM runs WHERE student = ?")
      .bind(student_id)
      .single();
}

std::vector<double> Transaction::genuine_values(std::int64_t class_id,
                                                std::int64_t except_student) {
  // Only current, genuine, unflagged runs of other students count; the IS NOT NULL filter gives
  // every row a value for the dereference below.
  Statement rows(store_,
                 "SELECT value FROM runs WHERE class = ? AND state = 'current' "
                 "AND verdict = 'genuine' AND value IS NOT NULL AND flag IS NULL AND student != ? "
                 "ORDER BY id");
  rows.bind(class_id, except_student);
  std::vector<double> found;
  while (rows.step()) found.push_back(*rows.optional_real(0));
  return found;
}

std::int64_t Transaction::count_senders(std::int64_t class_id) {
  // Counts the class's current runs.
  Statement query(store_, "SELECT count(*) FROM runs WHERE class = ? AND state = 'current'");
  return query.bind(class_id).single();
}

std::vector<BoardRecord> Transaction::boards() {
  Statement rows(store_, "SELECT id, digest, made FROM boards ORDER BY id");
  std::vector<BoardRecord> found;
  while (rows.step()) found.push_back({rows.integer(0), rows.text(1), rows.integer(2)});
  return found;
}

std::int64_t Transaction::insert_board(const std::string& digest, std::int64_t made) {
  Statement insert(store_, "INSERT INTO boards(digest, made) VALUES(?, ?) RETURNING id");
  return insert.bind(digest, made).single();
}

void Transaction::delete_boards_but(std::int64_t board_id) {
  // Leaves the one board whose id is given.
  Statement(store_, "DELETE FROM boards WHERE id != ?").bind(board_id).run();
}

std::optional<ServerClock::Mark> Transaction::clock_mark() {
  Statement row(store_, "SELECT milliseconds, boot, since_boot FROM clock");
  if (!row.step()) return std::nullopt;
  return ServerClock::Mark{row.integer(0), row.text(1), row.integer(2)};
}

void Transaction::set_clock_mark(const ServerClock::Mark& mark) {
  // CHECK(id = 1) allows just one row, so this insert overwrites the previous mark.
  Statement(store_,
            "INSERT OR REPLACE INTO clock(id, milliseconds, boot, since_boot) "
            "VALUES(1, ?, ?, ?)")
      .bind(mark.milliseconds, mark.boot, mark.since_boot)
      .run();
}

std::vector<std::string> Transaction::expire(std::int64_t time) {
  // Boards made before `time` go; classes opened before it go with their students and runs by
  // cascade. The codes of the deleted classes are collected as each row is stepped.
  Statement(store_, "DELETE FROM boards WHERE made < ?").bind(time).run();
  Statement classes(store_, "DELETE FROM classes WHERE opened < ? RETURNING code");
  classes.bind(time);
  std::vector<std::string> codes;
  while (classes.step()) codes.push_back(classes.text(0));
  return codes;
}

namespace {

// A file's identity: its device and inode, while it has a name.
bool identity_of(const std::string& path, std::uint64_t& device, std::uint64_t& inode) {
  struct stat status {};
  // No file by that name, or any other stat failure, gives false, and the outputs are left as they
  // were.
  if (stat(path.c_str(), &status) != 0) return false;
  device = status.st_dev;
  inode = status.st_ino;
  return true;
}

}  // namespace

Store::Store(const std::string& path) : path_(path) {
  // NOMUTEX leaves locking to Store's mutex_. EXRESCODE gives extended result codes, which fail
  // masks with 0xff.
  const int code = sqlite3_open_v2(
      path.c_str(), &db_,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
      nullptr);
  // A constructor that throws gets no destructor call, so statements prepared so far are finalized
  // and the handle is closed here before rethrowing.
  try {
    if (code != SQLITE_OK) fail(code, "opening " + path);
    // Exclusive before the log is first used: the log's index then lives in
    // the process's memory, and no other process can open the file.
    execute("PRAGMA locking_mode = EXCLUSIVE");
    {
      Statement mode(*this, "PRAGMA journal_mode = WAL");
      if (!mode.step() || mode.text(0) != "wal") fail(SQLITE_ERROR, "the write-ahead log");
    }
    execute("PRAGMA synchronous = FULL");
    execute("PRAGMA foreign_keys = ON");
    // What is deleted is overwritten, not left in free pages.
    execute("PRAGMA secure_delete = ON");
    migrate();
    // Identities are taken after the migration. The log may not exist yet; then it stays unknown
    // until a writing commit records it.
    file_.known = identity_of(path_, file_.device, file_.inode);
    log_.known = identity_of(path_ + "-wal", log_.device, log_.inode);
  } catch (...) {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
    throw;
  }
}

Store::~Store() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

// Everything runs inside one immediate transaction, so a failed step leaves the file at its old
// version. For example, a version 1 file runs migrations[1], then digests_of_version_1, then sets
// user_version to 2 and commits.
void Store::migrate() {
  const std::lock_guard lock(mutex_);
  execute("BEGIN IMMEDIATE");  // takes the file for this process
  try {
    const auto version = Statement(*this, "PRAGMA user_version").single();
    // A file with a higher version than this code knows is refused before anything is changed.
    if (version > schema_version) {
      throw StoreError("the data file was made by a newer gridmc-class (schema version " +
                           std::to_string(version) + ")",
                       StoreError::Kind::failed);
    }
    for (auto v = version; v < schema_version; ++v) {
      execute(migrations[v]);
      if (v == 1) digests_of_version_1();
    }
    // A file of this version is not written to: a server can start on a
    // full disk.
    if (version < schema_version)
      execute(("PRAGMA user_version = " + std::to_string(schema_version)).c_str());
    execute("COMMIT");
    // What a step dropped (the keys of version 1) leaves the file now.
    if (version > 0 && version < schema_version) execute("PRAGMA wal_checkpoint(TRUNCATE)");
  } catch (...) {
    // Undo every step, leaving the file as it was, then pass the error on.
    roll_back();
    throw;
  }
}

// Version 1 kept the teachers' keys themselves and the bytes of replaced
// runs: the keys become boards of their digests, each run gets its bytes'
// digest, and a replaced run's bytes go.
void Store::digests_of_version_1() {
  Transaction transaction(*this);
  {
    // All keys are read out first; each becomes a board row holding only its digest.
    Statement keys(*this, "SELECT key, made FROM teachers");
    std::vector<std::pair<std::string, std::int64_t>> found;
    while (keys.step()) found.emplace_back(keys.text(0), keys.integer(1));
    for (const auto& [key, made] : found) transaction.insert_board(sha256_hex(key), made);
  }
  // Dropped only after every key has been copied, so the file keeps no key.
  execute("DROP TABLE teachers");
  Statement runs(*this, "SELECT id, bytes FROM runs");
  std::vector<std::pair<std::int64_t, std::string>> found;
  while (runs.step()) found.emplace_back(runs.integer(0), runs.text(1));
  for (const auto& [id, bytes] : found) {
    Statement(*this, "UPDATE runs SET digest = ? WHERE id = ?").bind(sha256_hex(bytes), id).run();
  }
  // Runs after every digest is written, so replaced runs keep the digest of the bytes they lose.
  execute("UPDATE runs SET bytes = x'' WHERE state = 'replaced'");
}

void Store::forget_deleted() {
  const std::lock_guard lock(mutex_);
  // TRUNCATE copies the log into the file and empties the log, so deleted rows, which
  // secure_delete overwrites in the file, are not left behind in the log.
  execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

void Store::check_files() {
  // Only identities that were known are compared; a missing name, or another device or inode,
  // means the file or log is no longer the one opened, and the error is of kind lost.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  const auto same = [&](const Identity& identity, const std::string& path) {
    return identity_of(path, device, inode) && device == identity.device && inode == identity.inode;
  };
  if ((file_.known && !same(file_, path_)) || (log_.known && !same(log_, path_ + "-wal"))) {
    throw StoreError("the data file " + path_ +
                         " was deleted or replaced while the server ran: nothing more is "
                         "stored; start gridmc-class again",
                     StoreError::Kind::lost);
  }
}

void Store::commit(bool writes) {
  // Checked before COMMIT, so nothing is committed to a file that has been replaced. After the
  // first writing commit the log exists, so its identity is taken then.
  if (writes) check_files();
  execute("COMMIT");
  if (writes && !log_.known) log_.known = identity_of(path_ + "-wal", log_.device, log_.inode);
}

void Store::execute(const char* sql) {
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) fail(code, sql);
}

void Store::roll_back() noexcept {
  // A failed commit may have rolled back already.
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Always throws. Busy or locked means another program holds the file. The connection's own message
// is used only when its last error is this same code.
void Store::fail(int code, const std::string& doing) const {
  const int primary = code & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    throw StoreError("the data file is in use by another program", StoreError::Kind::failed);
  std::string what = sqlite3_errstr(code);
  if (db_ != nullptr && sqlite3_errcode(db_) == code) what = sqlite3_errmsg(db_);
  // SQLite calls a write short of space SQLITE_FULL, one that failed with
  // EDQUOT an I/O error: both are a full disk to the user.
  const bool full = primary == SQLITE_FULL || (primary == SQLITE_IOERR && out_of_room());
  const std::string_view statement(doing);
  // The statement is cut at its first newline after the first character, so SQL that begins with a
  // newline, as the migrations do, still shows its first line.
  throw StoreError(what + " (" + std::string(statement.substr(0, statement.find('\n', 1))) + ")",
                   full ? StoreError::Kind::full : StoreError::Kind::failed);
}

bool Store::out_of_room() const {
  if (db_ == nullptr) return false;
  // The errno SQLite takes for its error is the thread's when it asks, which
  // a later call may have reset; each of its files keeps the errno of its
  // own last failure: the data file's and the log's.
  std::vector<int> errors = {sqlite3_system_errno(db_)};
  int error = 0;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_LAST_ERRNO, &error) == SQLITE_OK)
    errors.push_back(error);
  sqlite3_file* log = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK &&
      log != nullptr && log->pMethods != nullptr &&
      log->pMethods->xFileControl(log, SQLITE_FCNTL_LAST_ERRNO, &error) == SQLITE_OK)
    errors.push_back(error);
  return std::any_of(errors.begin(), errors.end(),
                     [](int e) { return e == ENOSPC || e == EDQUOT; });
}

sqlite3_stmt* Store::prepared(const char* sql) {
  // The lookup makes an empty entry on a miss. If preparing fails, the entry is erased so a later
  // call tries again, then fail throws. PERSISTENT marks the statement as one that is kept and
  // reused.
  auto& statement = statements_[sql];
  if (statement == nullptr) {
    const int code =
        sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (code != SQLITE_OK) {
      statements_.erase(sql);
      fail(code, sql);
    }
  }
  return statement;
}

}  // namespace classroom
