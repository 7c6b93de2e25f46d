#include "class/classes.h"

#include <nlohmann/json.hpp>

#include "class/class_setup.h"
#include "class/nickname.h"
#include "class/tokens.h"

namespace classroom {
namespace {

void check_student(const std::string& student) {
  if (!is_phone_id(student))
    throw Refusal(400, "student", "the student's id is not 32 hexadecimal digits");
}

ClassSetup checked_setup(const SetupText& text) {
  ClassSetup setup;
  std::string error;
  if (!read_class_setup(text.program, text.values, setup, error))
    throw Refusal(400, "setup", error);
  return setup;
}

}  // namespace

Classes::Classes(Store& store, Events& events, Clock& clock, Limits limits,
                 std::function<void(const std::string&)> told)
    : store_(store),
      events_(events),
      clock_(clock),
      limits_(limits),
      throttle_(clock, limits.wrong_codes_at_once, limits.wrong_codes_per_second),
      told_(std::move(told)) {
  teacher_keys_ = store_.read([](Transaction& t) { return t.teacher_keys(); });
  link_ = random_hex(32);
}

std::string Classes::link() {
  const std::lock_guard lock(keys_mutex_);
  return link_;
}

void Classes::new_link() {
  link_ = random_hex(32);
  if (told_) told_(link_);
}

std::string Classes::use_link(const std::string& link) {
  const std::lock_guard lock(keys_mutex_);
  if (link_.empty() || !same_secret(link, link_))
    throw Refusal(403, "link", "this link was used already or is wrong: open the newest one");
  std::string key = new_teacher_key();
  store_.write([&](Transaction& t) { t.insert_teacher(key, clock_.seconds()); });
  teacher_keys_.push_back(key);
  new_link();
  return key;
}

bool Classes::is_teacher(const std::string& key) {
  const std::lock_guard lock(keys_mutex_);
  bool found = false;
  for (const std::string& known : teacher_keys_) found = same_secret(key, known) || found;
  return found;
}

SetupText Classes::setup_of(const ClassRecord& record) {
  return {record.program,
          nlohmann::json::parse(record.values).get<std::map<std::string, std::string>>()};
}

ClassRecord Classes::open_class(const SetupText& setup) {
  checked_setup(setup);
  const std::string values = nlohmann::json(setup.values).dump();
  const ClassRecord record = store_.write([&](Transaction& t) {
    std::string code = new_class_code();
    while (t.class_by_code(code)) code = new_class_code();
    t.insert_class(code, setup.program, values, clock_.seconds());
    return *t.class_by_code(code);
  });
  events_.changed(record.code, record.version);
  return record;
}

std::vector<ClassRecord> Classes::classes() {
  return store_.read([](Transaction& t) { return t.classes(); });
}

ClassRecord Classes::teacher_class(Transaction& transaction, const std::string& code) {
  auto record = transaction.class_by_code(code);
  if (!record) throw Refusal(404, "class", "no class has the code " + code);
  return *record;
}

ClassRecord Classes::student_class(Transaction& transaction, const std::string& code,
                                   const std::string& from) {
  if (!throttle_.allows(from))
    throw Refusal(429, "guesses", "too many wrong class codes: wait a moment");
  auto record = is_class_code(code) ? transaction.class_by_code(code) : std::nullopt;
  if (!record) {
    throttle_.wrong(from);
    throw Refusal(404, "class", "no class has this code");
  }
  return *record;
}

Board Classes::board(const std::string& code, std::int64_t since) {
  return store_.read([&](Transaction& t) {
    Board board{teacher_class(t, code), {}, {}};
    board.students = t.students_since(board.record.id, since);
    board.runs = t.runs_since(board.record.id, since);
    return board;
  });
}

ClassRecord Classes::close_class(const std::string& code) {
  const ClassRecord record = store_.write([&](Transaction& t) {
    ClassRecord record = teacher_class(t, code);
    if (record.open) {
      t.close_class(record.id);
      record.open = false;
      record.version = t.next_version(record.id);
    }
    return record;
  });
  events_.changed(code, record.version);
  return record;
}

void Classes::delete_class(const std::string& code) {
  store_.write([&](Transaction& t) { t.delete_class(teacher_class(t, code).id); });
  events_.deleted(code);
}

void Classes::remove_run(const std::string& code, std::int64_t run) {
  const std::int64_t version = store_.write([&](Transaction& t) {
    const ClassRecord record = teacher_class(t, code);
    const auto found = t.run_by_id(record.id, run);
    if (!found) throw Refusal(404, "run", "the class has no such run");
    if (found->state != "current") return record.version;  // removed already, or replaced
    const std::int64_t version = t.next_version(record.id);
    t.set_run_state(run, "removed", version);
    return version;
  });
  events_.changed(code, version);
}

RunRecord Classes::judge(const std::string& code, std::int64_t run, bool genuine,
                         std::optional<double> value) {
  std::int64_t version = 0;
  RunRecord judged = store_.write([&](Transaction& t) {
    const ClassRecord record = teacher_class(t, code);
    if (!t.run_by_id(record.id, run)) throw Refusal(404, "run", "the class has no such run");
    version = t.next_version(record.id);
    t.set_verdict(run, genuine ? "genuine" : "forged", value, version);
    return *t.run_by_id(record.id, run);
  });
  events_.changed(code, version);
  return judged;
}

Joined Classes::join(const std::string& code, const std::string& student,
                     const std::string& nickname, const std::string& from) {
  check_student(student);
  std::string reason;
  const auto name = checked_nickname(nickname, reason);
  if (!name) throw Refusal(400, "nickname", reason);
  std::int64_t version = -1;
  Joined joined = store_.write([&](Transaction& t) {
    ClassRecord record = student_class(t, code, from);
    const auto known = t.student_by_phone(record.id, student);
    if (known && known->nickname == *name) return Joined{record, *name};
    if (!known && !record.open)
      throw Refusal(409, "closed", "the class is closed: it takes no one new");
    if (!known && t.count_students(record.id) >= limits_.students_per_class)
      throw Refusal(409, "full", "the class has as many students as it takes");
    if (t.nickname_taken(record.id, *name, student))
      throw Refusal(409, "nickname_taken", "another student of the class has this name");
    version = t.next_version(record.id);
    if (known) {
      t.rename_student(known->id, *name, version);
    } else {
      t.insert_student(record.id, student, *name, clock_.seconds(), version);
    }
    record.version = version;
    return Joined{record, *name};
  });
  if (version >= 0) events_.changed(code, version);
  return joined;
}

Sent Classes::send(const Sending& sending, const std::string& from) {
  check_student(sending.student);
  if (!is_phone_id(sending.sending))
    throw Refusal(400, "sending", "the sending's id is not 32 hexadecimal digits");
  const ClassSetup setup = checked_setup(sending.setup);
  if (!is_clock_second(sending.second))
    throw Refusal(400, "second", "the second is not one from 0 to 18446744073");
  if (sending.bytes.empty()) throw Refusal(400, "bytes", "the run printed nothing");
  if (sending.bytes.size() > longest_output(setup.lab))
    throw Refusal(400, "bytes", "the run is longer than its setup can print");
  std::int64_t version = -1;
  const Sent sent = store_.write([&](Transaction& t) {
    const ClassRecord record = student_class(t, sending.code, from);
    const auto student = t.student_by_phone(record.id, sending.student);
    if (!student) throw Refusal(403, "student", "join the class before sending a run");
    if (!(sending.setup == setup_of(record)))
      throw Refusal(409, "setup", "the run's setup is not the class's");
    // Sent before: stored once, answered again, whatever happened since.
    if (const auto stored = t.run_by_sending(student->id, sending.sending)) {
      if (stored->second != sending.second || stored->bytes != sending.bytes)
        throw Refusal(409, "sending", "this sending's id came with another run before");
      return Sent{stored->id, true};
    }
    if (!record.open) throw Refusal(409, "closed", "the class is closed: it takes no runs");
    if (t.count_sendings(student->id) >= limits_.sendings_per_student)
      throw Refusal(429, "runs", "you sent as many runs as a class takes from one student");
    version = t.next_version(record.id);
    t.retire_runs(student->id, "replaced", version);
    RunRecord run;
    run.student = student->id;
    run.sending = sending.sending;
    run.second = sending.second;
    run.bytes = sending.bytes;
    run.arrived = clock_.seconds();
    return Sent{t.insert_run(record.id, run, version), false};
  });
  if (version >= 0) events_.changed(sending.code, version);
  return sent;
}

Picture Classes::picture(const std::string& code, const std::string& student,
                         const std::string& from) {
  check_student(student);
  return store_.read([&](Transaction& t) {
    Picture picture{student_class(t, code, from), 0, 0, {}, std::nullopt};
    const auto known = t.student_by_phone(picture.record.id, student);
    if (!known) throw Refusal(403, "student", "join the class first");
    picture.joined = t.count_students(picture.record.id);
    picture.sent = t.count_senders(picture.record.id);
    picture.marks = t.genuine_values(picture.record.id, known->id);
    picture.own = t.latest_run(known->id);
    return picture;
  });
}

void Classes::expire() {
  const std::int64_t before = clock_.seconds() - limits_.keep_seconds;
  store_.write([&](Transaction& t) { t.expire(before); });
  const std::lock_guard lock(keys_mutex_);
  teacher_keys_ = store_.read([](Transaction& t) { return t.teacher_keys(); });
}

}  // namespace classroom
