#ifndef CLASS_CLASSES_H
#define CLASS_CLASSES_H

#include <cstdint>
#include <functional>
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

// The classes and their rules: who may do what, and how much. A teacher
// (a key the one-time link gave) opens, reads, closes and deletes classes
// and removes runs; a student (an id the phone made) joins a class under a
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
  std::int64_t keep_seconds = 7 * 24 * 3600;
  double wrong_codes_at_once = 20;
  double wrong_codes_per_second = 2;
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
  // told(link) hears each new one-time link for the teacher after the
  // first, which link() gives.
  Classes(Store& store, Events& events, Clock& clock, Limits limits,
          std::function<void(const std::string&)> told);

  // The teacher. The one-time link's key gives a teacher's key (and a new
  // link); a wrong or used link is refused.
  std::string use_link(const std::string& link);
  bool is_teacher(const std::string& key);
  std::string link();

  ClassRecord open_class(const SetupText& setup);
  std::vector<ClassRecord> classes();
  Board board(const std::string& code, std::int64_t since);
  ClassRecord close_class(const std::string& code);
  void delete_class(const std::string& code);
  void remove_run(const std::string& code, std::int64_t run);
  RunRecord judge(const std::string& code, std::int64_t run, bool genuine,
                  std::optional<double> value);

  // A student, at the address `from` (held only to slow the guessing of
  // codes).
  Joined join(const std::string& code, const std::string& student, const std::string& nickname,
              const std::string& from);
  Sent send(const Sending& sending, const std::string& from);
  Picture picture(const std::string& code, const std::string& student, const std::string& from);

  // Deletes the classes opened longer ago than the kept time.
  void expire();

  // The setup of a class.
  static SetupText setup_of(const ClassRecord& record);

 private:
  // The class `code` for a student at `from`: a wrong code is counted.
  ClassRecord student_class(Transaction& transaction, const std::string& code,
                            const std::string& from);
  static ClassRecord teacher_class(Transaction& transaction, const std::string& code);
  void new_link();

  Store& store_;
  Events& events_;
  Clock& clock_;
  const Limits limits_;
  Throttle throttle_;
  std::function<void(const std::string&)> told_;
  std::mutex keys_mutex_;
  std::string link_;
  std::vector<std::string> teacher_keys_;
};

}  // namespace classroom

#endif
