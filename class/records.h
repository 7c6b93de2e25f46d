#ifndef CLASS_RECORDS_H
#define CLASS_RECORDS_H

#include <cstdint>
#include <optional>
#include <string>

// What the store keeps, as the service reads it. Times are seconds since
// 1970 (UTC); `changed` is the class's version at a row's last change, by
// which a board asks for what changed since it last looked.
namespace classroom {

struct ClassRecord {
  std::int64_t id = 0;
  std::string code;
  std::string program;
  std::string values;  // the setup's parameters, a JSON object of texts
  std::int64_t opened = 0;
  bool open = true;
  std::int64_t version = 0;
};

struct StudentRecord {
  std::int64_t id = 0;
  std::string phone;  // the id the phone made, which only that phone knows
  std::string nickname;
  std::int64_t joined = 0;
  bool removed = false;  // by the teacher: the phone may not join the class again
};

// A teacher's board, signed in by a one-time link: what the store keeps
// of it is its key's digest, never the key.
struct BoardRecord {
  std::int64_t id = 0;
  std::string digest;
  std::int64_t made = 0;
};

// A run's state: the student's current one, replaced by a later one of the
// student's, or removed by the teacher.
struct RunRecord {
  std::int64_t id = 0;
  std::int64_t student = 0;
  std::string sending;
  std::int64_t second = 0;
  std::string bytes;   // as the program printed them, one char a byte; none once replaced
  std::string digest;  // the bytes' SHA-256, kept when they are not
  std::int64_t arrived = 0;
  std::string state = "current";
  std::optional<std::string> verdict;  // "genuine" or "forged", once the teacher's page checked
  std::optional<double> value;         // the figure the teacher's page read from it
  // Why the class's figures leave it out however it checks: "time", its
  // second lies outside the class's time; "copy", another student sent a
  // run of that second first.
  std::optional<std::string> flag;
};

}  // namespace classroom

#endif
