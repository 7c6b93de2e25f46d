#ifndef CLASS_CLASSES_H
#define CLASS_CLASSES_H

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "class/clock.h"
#include "class/events.h"
#include "class/records.h"
#include "class/store.h"
#include "class/throttle.h"

// The classes and their rules: who may do what, and how much. A teacher's
// board (signed in by a one-time link, then known by its key) opens, reads,
// closes and deletes classes, removes runs and students, and signs other
// boards out; a student (an id the phone made) joins a class under a
// nickname and sends runs, each once, however often it is sent. Nothing
// here knows HTTP or SQL.
namespace classroom {

// A request the rules refuse: an HTTP status, a word for the page to say
// it in its reader's language, and a line of English.
class Refusal : public std::runtime_error {
 public:
  Refusal(int status, std::string code, const std::string& message)
      : std::runtime_error(message), status(status), code(std::move(code)) {}
  int status;
  std::string code;
};

struct Limits {
  std::int64_t students_per_class = 200;
  std::int64_t sendings_per_student = 20;
  std::int64_t keep_seconds = std::int64_t{7} * 24 * 3600;
  double wrong_codes_at_once = 20;
  double wrong_codes_per_second = 2;
  // New students from one address: a class behind one address joins at
  // once; a script that makes up students fills no class.
  double joins_at_once = 60;
  double joins_per_second = 0.5;
  // New nicknames of one student.
  double renames_at_once = 3;
  double renames_per_second = 0.05;
  // The bytes the runs of a class, and of a student, hold at most (a
  // replaced run's bytes are freed).
  std::int64_t class_bytes = std::int64_t{128} << 20;
  std::int64_t student_bytes = std::int64_t{8} << 20;
  // How far before its class opened, and after it arrived, a run's second
  // may lie (a phone's clock may be a little off).
  std::int64_t second_slack = 300;
};

// A setup as the page gives it: a program and its parameters' texts.
struct SetupText {
  std::string program;
  std::map<std::string, std::string> values;
  bool operator==(const SetupText&) const = default;
};

struct Board {
  ClassRecord record;
  std::vector<StudentRecord> students;
  std::vector<RunRecord> runs;
};

// A board signed in, as the boards see the list: when it signed in and when
// it last asked the server (since the server started; 0: not yet).
struct SignedIn {
  std::int64_t id = 0, made = 0, seen = 0;
};

struct Joined {
  ClassRecord record;
  std::string nickname;
};

struct Sending {
  std::string code, student, sending;
  SetupText setup;
  long long second = 0;
  std::string bytes;  // one char a byte
};

struct Sent {
  std::int64_t run = 0;
  bool again = false;  // the same sending, stored before
};

struct Picture {
  ClassRecord record;
  std::int64_t joined = 0, sent = 0;
  std::vector<double> marks;  // the others' runs found genuine
  std::optional<RunRecord> own;
};

class Classes {
 public:
  Classes(Store& store, Events& events, Clock& clock, Limits limits);

  // The teacher's boards. A new one-time link (the one before it no longer
  // works); the link's key gives a board's key, once; a key's board.
  std::string new_link();
  std::string use_link(const std::string& link);
  std::optional<std::int64_t> board_of(const std::string& key);
  std::vector<SignedIn> boards();
  // Signs out every board but `board`: how many.
  std::int64_t sign_out_others(std::int64_t board);

  ClassRecord open_class(const SetupText& setup);
  std::vector<ClassRecord> classes();
  Board board(const std::string& code, std::int64_t since);
  ClassRecord close_class(const std::string& code);
  void delete_class(const std::string& code);
  void remove_run(const std::string& code, std::int64_t run);
  void remove_student(const std::string& code, std::int64_t student);
  RunRecord judge(const std::string& code, std::int64_t run, bool genuine,
                  std::optional<double> value);

  // A student, at the address `from` (held only to bound guesses of codes
  // and new students).
  Joined join(const std::string& code, const std::string& student, const std::string& nickname,
              const std::string& from);
  Sent send(const Sending& sending, const std::string& from);
  Picture picture(const std::string& code, const std::string& student, const std::string& from);

  // Deletes the classes opened longer ago than the kept time (by the
  // clock's time): how many.
  std::int64_t expire();

  // The setup of a class.
  static SetupText setup_of(const ClassRecord& record);

 private:
  // What a change tells the boards once it committed: a class's version,
  // or its deletion (no version).
  struct Change {
    // The class takes its next version.
    std::int64_t next_version(Transaction& transaction, const ClassRecord& record);
    void tell(const std::string& code, std::optional<std::int64_t> version);
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> told;
  };
  // work(Transaction&, Change&) in one write transaction; what it told is
  // told the boards after the commit, and only then. Every change of a
  // class is one.
  template <typename Work>
  auto change(Work&& work);

  // The class `code` for `student` at `from`: a wrong code is counted.
  ClassRecord student_class(Transaction& transaction, const std::string& code,
                            const std::string& student, const std::string& from);
  static ClassRecord teacher_class(Transaction& transaction, const std::string& code);

  Store& store_;
  Events& events_;
  Clock& clock_;
  const Limits limits_;
  Throttle guesses_, joins_, renames_;
  std::mutex boards_mutex_;
  std::string link_;
  struct Known {
    std::int64_t id, made, seen;
  };
  std::map<std::string, Known> boards_;  // by the digest of their key
};

}  // namespace classroom

#endif
