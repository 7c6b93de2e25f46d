#ifndef CLASS_STORE_H
#define CLASS_STORE_H

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "class/clock.h"
#include "class/records.h"

// The classes in one SQLite file: the schema and its version, and every
// statement the server runs. Nothing else writes SQL. One connection, used
// by one thread at a time, holds the file for itself (no second server can
// open it); a change is acknowledged only after its transaction committed,
// and the write-ahead log is synced at every commit, so that a committed
// change survives the process's death and the machine's. A change is not
// committed once the file or its log is no longer the one opened (deleted
// or replaced while the server ran: what it committed would be lost), and
// what is deleted is overwritten, and leaves the log, at once.
namespace classroom {

// The store failed: `full`, the disk (or the file system's quota) took no
// more bytes; `lost`, the file or its log was deleted or replaced.
class StoreError : public std::runtime_error {
 public:
  enum class Kind { failed, full, lost };
  StoreError(const std::string& what, Kind kind) : std::runtime_error(what), kind(kind) {}
  Kind kind;
};

class Store;

// The statements of one transaction.
class Transaction {
 public:
  explicit Transaction(Store& store) : store_(store) {}

  std::optional<ClassRecord> class_by_code(const std::string& code);
  std::vector<ClassRecord> classes();
  std::int64_t insert_class(const std::string& code, const std::string& program,
                            const std::string& values, std::int64_t opened);
  // The class's version, one more than before: every change of a class
  // takes one.
  std::int64_t next_version(std::int64_t class_id);
  void close_class(std::int64_t class_id);
  void delete_class(std::int64_t class_id);

  std::optional<StudentRecord> student_by_phone(std::int64_t class_id, const std::string& phone);
  std::optional<StudentRecord> student_by_id(std::int64_t class_id, std::int64_t student_id);
  // The students the teacher did not remove.
  std::int64_t count_students(std::int64_t class_id);
  std::int64_t insert_student(std::int64_t class_id, const std::string& phone,
                              const std::string& nickname, std::int64_t joined,
                              std::int64_t version);
  void rename_student(std::int64_t student_id, const std::string& nickname, std::int64_t version);
  // The student is removed, and their runs with them.
  void remove_student(std::int64_t student_id, std::int64_t version);
  std::vector<StudentRecord> students_since(std::int64_t class_id, std::int64_t version);

  std::optional<RunRecord> run_by_sending(std::int64_t student_id, const std::string& sending);
  std::optional<RunRecord> run_by_id(std::int64_t class_id, std::int64_t run_id);
  std::optional<RunRecord> latest_run(std::int64_t student_id);
  std::int64_t count_sendings(std::int64_t student_id);
  // The student's current run becomes `state` ("replaced", its bytes
  // freed, or "removed").
  void retire_runs(std::int64_t student_id, const std::string& state, std::int64_t version);
  std::int64_t insert_run(std::int64_t class_id, const RunRecord& run, std::int64_t version);
  void set_run_state(std::int64_t run_id, const std::string& state, std::int64_t version);
  void set_verdict(std::int64_t run_id, const std::string& verdict, std::optional<double> value,
                   std::int64_t version);
  std::vector<RunRecord> runs_since(std::int64_t class_id, std::int64_t version);
  // Whether a student of the class other than `except_student` sent a run
  // of clock second `second`.
  bool second_sent(std::int64_t class_id, std::int64_t second, std::int64_t except_student);
  // The bytes the class's runs hold, and one student's.
  std::int64_t class_bytes(std::int64_t class_id);
  std::int64_t student_bytes(std::int64_t student_id);
  // The values of the class's current runs that the teacher's page found
  // genuine and that are not flagged, but the student's own.
  std::vector<double> genuine_values(std::int64_t class_id, std::int64_t except_student);
  // The students with a current run.
  std::int64_t count_senders(std::int64_t class_id);

  std::vector<BoardRecord> boards();
  std::int64_t insert_board(const std::string& digest, std::int64_t made);
  void delete_boards_but(std::int64_t board_id);

  // Where the server's own time stood when it last recorded it.
  std::optional<ServerClock::Mark> clock_mark();
  void set_clock_mark(const ServerClock::Mark& mark);

  // Deletes the classes opened and the boards signed in before `time`:
  // the codes of the classes.
  std::vector<std::string> expire(std::int64_t time);

 private:
  Store& store_;
};

class Store {
 public:
  static constexpr int schema_version = 2;

  // Opens the file at `path`, making it if it is missing, and brings its
  // schema to this version. Throws a StoreError when it cannot: the file
  // is no database, is in use by another server, or is of a newer version.
  explicit Store(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Runs work(Transaction&) in one transaction and commits it, or rolls
  // it back when work throws; returns work's result. A write takes the
  // lock for writing at once; the result is returned only when the commit
  // is on the disk.
  template <typename Work>
  auto write(Work&& work) {
    return in_transaction(true, std::forward<Work>(work));
  }
  template <typename Work>
  auto read(Work&& work) {
    return in_transaction(false, std::forward<Work>(work));
  }

  // Takes what was deleted out of the write-ahead log and leaves the log
  // empty (deleted pages are overwritten already).
  void forget_deleted();

 private:
  friend class Transaction;
  friend class Statement;

  template <typename Work>
  auto in_transaction(bool writes, Work&& work) {
    const std::lock_guard lock(mutex_);
    execute(writes ? "BEGIN IMMEDIATE" : "BEGIN");
    try {
      Transaction transaction(*this);
      if constexpr (std::is_void_v<decltype(work(transaction))>) {
        work(transaction);
        commit(writes);
      } else {
        auto result = work(transaction);
        commit(writes);
        return result;
      }
    } catch (...) {
      roll_back();
      throw;
    }
  }

  void execute(const char* sql);
  void commit(bool writes);
  void roll_back() noexcept;
  // Throws a StoreError (lost) where the file or its log is not the one
  // opened; learns the log's identity where it had none.
  void check_files();
  [[noreturn]] void fail(int code, const std::string& doing) const;
  // Whether the last I/O error was a write short of room (ENOSPC, EDQUOT).
  bool out_of_room() const;
  sqlite3_stmt* prepared(const char* sql);
  void migrate();
  void digests_of_version_1();

  struct Identity {
    std::uint64_t device = 0, inode = 0;
    bool known = false;
  };

  std::mutex mutex_;
  const std::string path_;
  Identity file_, log_;
  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> statements_;  // by the address of their text
};

}  // namespace classroom

#endif
