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

#include "class/records.h"

// The classes in one SQLite file: the schema and its version, and every
// statement the server runs. Nothing else writes SQL. One connection, used
// by one thread at a time, holds the file for itself (no second server can
// open it); a change is acknowledged only after its transaction committed,
// and the write-ahead log is synced at every commit, so that a committed
// change survives the process's death and the machine's.
namespace classroom {

// The store failed; `full` when the disk (or the file system's quota) took
// no more bytes.
class StoreError : public std::runtime_error {
 public:
  StoreError(const std::string& what, bool full) : std::runtime_error(what), full(full) {}
  bool full;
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
  std::int64_t count_students(std::int64_t class_id);
  // Whether another student of the class than `phone` has this nickname,
  // ASCII letters compared without their case.
  bool nickname_taken(std::int64_t class_id, const std::string& nickname, const std::string& phone);
  std::int64_t insert_student(std::int64_t class_id, const std::string& phone,
                              const std::string& nickname, std::int64_t joined,
                              std::int64_t version);
  void rename_student(std::int64_t student_id, const std::string& nickname, std::int64_t version);
  std::vector<StudentRecord> students_since(std::int64_t class_id, std::int64_t version);

  std::optional<RunRecord> run_by_sending(std::int64_t student_id, const std::string& sending);
  std::optional<RunRecord> run_by_id(std::int64_t class_id, std::int64_t run_id);
  std::optional<RunRecord> latest_run(std::int64_t student_id);
  std::int64_t count_sendings(std::int64_t student_id);
  // The student's current run becomes `state` ("replaced" or "removed").
  void retire_runs(std::int64_t student_id, const std::string& state, std::int64_t version);
  std::int64_t insert_run(std::int64_t class_id, const RunRecord& run, std::int64_t version);
  void set_run_state(std::int64_t run_id, const std::string& state, std::int64_t version);
  void set_verdict(std::int64_t run_id, const std::string& verdict, std::optional<double> value,
                   std::int64_t version);
  std::vector<RunRecord> runs_since(std::int64_t class_id, std::int64_t version);
  // The values of the class's current runs that the teacher's page found
  // genuine, but the student's own.
  std::vector<double> genuine_values(std::int64_t class_id, std::int64_t except_student);
  // The students with a current run.
  std::int64_t count_senders(std::int64_t class_id);

  std::vector<std::string> teacher_keys();
  void insert_teacher(const std::string& key, std::int64_t made);

  // Deletes the classes opened and the teachers' keys made before `time`.
  void expire(std::int64_t time);

 private:
  Store& store_;
};

class Store {
 public:
  static constexpr int schema_version = 1;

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
    return in_transaction("BEGIN IMMEDIATE", std::forward<Work>(work));
  }
  template <typename Work>
  auto read(Work&& work) {
    return in_transaction("BEGIN", std::forward<Work>(work));
  }

 private:
  friend class Transaction;
  friend class Statement;

  template <typename Work>
  auto in_transaction(const char* begin, Work&& work) {
    const std::lock_guard lock(mutex_);
    execute(begin);
    try {
      Transaction transaction(*this);
      if constexpr (std::is_void_v<decltype(work(transaction))>) {
        work(transaction);
        execute("COMMIT");
      } else {
        auto result = work(transaction);
        execute("COMMIT");
        return result;
      }
    } catch (...) {
      roll_back();
      throw;
    }
  }

  void execute(const char* sql);
  void roll_back() noexcept;
  [[noreturn]] void fail(int code, const std::string& doing) const;
  sqlite3_stmt* prepared(const char* sql);
  void migrate();

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> statements_;  // by the address of their text
};

}  // namespace classroom

#endif
