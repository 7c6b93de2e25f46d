/*
 * Keeps classes, students, runs and teacher sign-ins in the Store and throws a Refusal, with a
 * status, a short key and a message, for each broken rule. Changes go through `change`, which runs
 * the work in one store write and only afterwards tells Events about each class code recorded in a
 * Change. Teacher boards live in memory, keyed by the SHA-256 of their keys, guarded by
 * boards_mutex_ and loaded from the store at construction. A single pending link, set by new_link,
 * lets use_link create a board once. Student calls pass the caller's address, so rate limiters can
 * slow wrong codes, joins and renames.
 */
#include "class/classes.h"

#include <nlohmann/json.hpp>

#include "class/class_setup.h"
#include "class/nickname.h"
#include "class/sha256.h"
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

// A code as a student may type it: small letters are the capitals.
std::string typed_code(std::string code) {
  for (char& c : code)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return code;
}

void refuse_removed(const StudentRecord& student) {
  if (student.removed) throw Refusal(403, "removed", "the teacher removed you from this class");
}

}  // namespace

// Each limiter takes the clock, a burst size and a per-second rate from `limits`.
Classes::Classes(Store& store, Events& events, Clock& clock, Limits limits)
    : store_(store),
      events_(events),
      clock_(clock),
      limits_(limits),
      guesses_(clock, limits.wrong_codes_at_once, limits.wrong_codes_per_second),
      joins_(clock, limits.joins_at_once, limits.joins_per_second),
      renames_(clock, limits.renames_at_once, limits.renames_per_second) {
  // Boards loaded from the store start with `seen` at 0 until a key finds them.
  for (const BoardRecord& board : store_.read([](Transaction& t) { return t.boards(); }))
    boards_[board.digest] = {board.id, board.made, 0};
}

// Takes the store's next version for the class and records it, so that Events hears of it after
// the write.
std::int64_t Classes::Change::next_version(Transaction& transaction, const ClassRecord& record) {
  const std::int64_t version = transaction.next_version(record.id);
  tell(record.code, version);
  return version;
}

// A missing version marks the code as deleted rather than changed.
void Classes::Change::tell(const std::string& code, std::optional<std::int64_t> version) {
  told.emplace_back(code, version);
}

// `told` runs only after store_.write returns, so work that throws sends no events. The if
// constexpr lets work that returns nothing and work that returns a value share this path.
template <typename Work>
auto Classes::change(Work&& work) {
  Change change;
  const auto told = [&] {
    for (const auto& [code, version] : change.told) {
      if (version) {
        events_.changed(code, *version);
      } else {
        events_.deleted(code);
      }
    }
  };
  if constexpr (std::is_void_v<decltype(work(std::declval<Transaction&>(), change))>) {
    store_.write([&](Transaction& t) { work(t, change); });
    told();
  } else {
    auto result = store_.write([&](Transaction& t) { return work(t, change); });
    told();
    return result;
  }
}

std::string Classes::new_link() {
  const std::lock_guard lock(boards_mutex_);
  // Each new link replaces the last, so only the newest one can be used.
  link_ = random_hex(32);
  return link_;
}

std::string Classes::use_link(const std::string& link) {
  const std::lock_guard lock(boards_mutex_);
  // An empty link_ means no link is pending, because none was made or it was used.
  if (link_.empty() || !same_secret(link, link_))
    throw Refusal(403, "link", "this link was used already or is wrong: open the newest one");
  // The link is cleared before the key is made, so it serves once even if a later step throws.
  link_.clear();
  std::string key = new_teacher_key();
  const std::string digest = sha256_hex(key);
  const std::int64_t now = clock_.seconds();
  const std::int64_t id = store_.write([&](Transaction& t) { return t.insert_board(digest, now); });
  boards_[digest] = {id, now, now};
  return key;
}

std::optional<std::int64_t> Classes::board_of(const std::string& key) {
  // The digest of a key is looked up, not compared: a key's time tells
  // nothing of another.
  const std::string digest = sha256_hex(key);
  const std::lock_guard lock(boards_mutex_);
  const auto found = boards_.find(digest);
  // An empty key is never accepted, whatever the map holds.
  if (key.empty() || found == boards_.end()) return std::nullopt;
  // Each successful lookup records the time as the board's last use.
  found->second.seen = clock_.seconds();
  return found->second.id;
}

std::vector<SignedIn> Classes::boards() {
  const std::lock_guard lock(boards_mutex_);
  std::vector<SignedIn> list;
  for (const auto& [digest, known] : boards_) list.push_back({known.id, known.made, known.seen});
  // The map is ordered by digest, so the list is sorted by id to keep a stable order.
  std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.id < b.id; });
  return list;
}

std::int64_t Classes::sign_out_others(std::int64_t board) {
  const std::lock_guard lock(boards_mutex_);
  // The mutex is held across the store write and the erase, so no lookup sees one updated without
  // the other.
  store_.write([&](Transaction& t) { t.delete_boards_but(board); });
  const auto before = static_cast<std::int64_t>(boards_.size());
  std::erase_if(boards_, [board](const auto& entry) { return entry.second.id != board; });
  const std::int64_t signed_out = before - static_cast<std::int64_t>(boards_.size());
  if (signed_out > 0) store_.forget_deleted();
  return signed_out;
}

SetupText Classes::setup_of(const ClassRecord& record) {
  // The values are stored as JSON text and read back into the same map of name to text.
  return {record.program,
          nlohmann::json::parse(record.values).get<std::map<std::string, std::string>>()};
}

ClassRecord Classes::open_class(const SetupText& setup) {
  // The result is discarded: only whether the check throws matters here.
  checked_setup(setup);
  const std::string values = nlohmann::json(setup.values).dump();
  return change([&](Transaction& t, Change& change) {
    std::string code = new_class_code();
    while (t.class_by_code(code)) code = new_class_code();
    t.insert_class(code, setup.program, values, clock_.seconds());
    // The class is read back to get the id and version the store assigned.
    ClassRecord record = *t.class_by_code(code);
    change.tell(code, record.version);
    return record;
  });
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
                                   const std::string& student, const std::string& from) {
  // Codes that are not well-formed never reach the store, yet still count as a wrong guess below.
  const std::string typed = typed_code(code);
  auto record = is_class_code(typed) ? transaction.class_by_code(typed) : std::nullopt;
  // A student of the class is never slowed: another's guessing behind the
  // same address (a school's network) must not shut the class out.
  if (record && transaction.student_by_phone(record->id, student)) return *record;
  // The limiter is checked before the miss, so a blocked address is refused even with a right
  // code. Only misses are spent.
  if (!guesses_.allows(from))
    throw Refusal(429, "guesses", "too many wrong class codes: wait a moment");
  if (!record) {
    guesses_.spend(from);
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
  return change([&](Transaction& t, Change& change) {
    ClassRecord record = teacher_class(t, code);
    // Closing a closed class changes nothing and takes no new version.
    if (record.open) {
      t.close_class(record.id);
      record.open = false;
      record.version = change.next_version(t, record);
    }
    return record;
  });
}

void Classes::delete_class(const std::string& code) {
  change([&](Transaction& t, Change& change) {
    t.delete_class(teacher_class(t, code).id);
    change.tell(code, std::nullopt);
  });
  // Deleted rows are forgotten only after the write and its events are done.
  store_.forget_deleted();
}

void Classes::remove_run(const std::string& code, std::int64_t run) {
  change([&](Transaction& t, Change& change) {
    const ClassRecord record = teacher_class(t, code);
    const auto found = t.run_by_id(record.id, run);
    if (!found) throw Refusal(404, "run", "the class has no such run");
    if (found->state != "current") return;  // removed already, or replaced
    // Removal takes a new class version, so boards that ask for changes since an earlier version
    // see it.
    t.set_run_state(run, "removed", change.next_version(t, record));
  });
}

void Classes::remove_student(const std::string& code, std::int64_t student) {
  change([&](Transaction& t, Change& change) {
    const ClassRecord record = teacher_class(t, code);
    const auto found = t.student_by_id(record.id, student);
    if (!found) throw Refusal(404, "student", "the class has no such student");
    if (found->removed) return;
    t.remove_student(student, change.next_version(t, record));
  });
}

RunRecord Classes::judge(const std::string& code, std::int64_t run, bool genuine,
                         std::optional<double> value) {
  return change([&](Transaction& t, Change& change) {
    const ClassRecord record = teacher_class(t, code);
    if (!t.run_by_id(record.id, run)) throw Refusal(404, "run", "the class has no such run");
    // A verdict may be set again, and each call takes a new version; the run is then read back
    // with its verdict.
    t.set_verdict(run, genuine ? "genuine" : "forged", value, change.next_version(t, record));
    return *t.run_by_id(record.id, run);
  });
}

Joined Classes::join(const std::string& code, const std::string& student,
                     const std::string& nickname, const std::string& from) {
  check_student(student);
  std::string reason;
  const auto name = checked_nickname(nickname, reason);
  if (!name) throw Refusal(400, "nickname", reason);
  // Two students may give one name: the board tells them apart, and a
  // refusal would tell a student the names of the class.
  return change([&](Transaction& t, Change& change) {
    ClassRecord record = student_class(t, code, student, from);
    const auto known = t.student_by_phone(record.id, student);
    // A removed student is refused first, even when giving the same name.
    if (known) refuse_removed(*known);
    // Joining again with the same name changes nothing, takes no version and spends no limit.
    if (known && known->nickname == *name) return Joined{record, *name};
    if (!record.open) {
      throw Refusal(409, "closed",
                    known ? "the class is closed: names stay as they are"
                          : "the class is closed: it takes no one new");
    }
    // Renames are limited per student id; new joins are limited per address.
    if (known && !renames_.take(std::to_string(known->id)))
      throw Refusal(429, "renames", "too many new names at once: wait a moment");
    // The capacity check comes before joins_.take, so a full class is refused before the join
    // limiter is asked.
    if (!known && t.count_students(record.id) >= limits_.students_per_class)
      throw Refusal(409, "full", "the class has as many students as it takes");
    if (!known && !joins_.take(from))
      throw Refusal(429, "joins", "too many new students from one address: wait a moment");
    // One version covers either the rename or the new student.
    record.version = change.next_version(t, record);
    if (known) {
      t.rename_student(known->id, *name, record.version);
    } else {
      t.insert_student(record.id, student, *name, clock_.seconds(), record.version);
    }
    return Joined{record, *name};
  });
}

Sent Classes::send(const Sending& sending, const std::string& from) {
  check_student(sending.student);
  if (!is_phone_id(sending.sending))
    throw Refusal(400, "sending", "the sending's id is not 32 hexadecimal digits");
  const ClassSetup setup = checked_setup(sending.setup);
  if (!is_clock_second(sending.second))
    throw Refusal(400, "second", "the second is not one from 0 to 18446744073");
  if (sending.bytes.empty()) throw Refusal(400, "bytes", "the run printed nothing");
  // The bound comes from the setup the run claims, and the bytes are checked before any
  // transaction starts.
  if (sending.bytes.size() > longest_output(setup.lab))
    throw Refusal(400, "bytes", "the run is longer than its setup can print");
  return change([&](Transaction& t, Change& change) {
    const ClassRecord record = student_class(t, sending.code, sending.student, from);
    const auto student = t.student_by_phone(record.id, sending.student);
    if (!student) throw Refusal(403, "student", "join the class before sending a run");
    refuse_removed(*student);
    // A run made with other parameters is refused, even when those parameters are valid.
    if (!(sending.setup == setup_of(record)))
      throw Refusal(409, "setup", "the run's setup is not the class's");
    // Sent before: stored once, answered again, whatever happened since.
    if (const auto stored = t.run_by_sending(student->id, sending.sending)) {
      if (stored->second != sending.second || stored->digest != sha256_hex(sending.bytes))
        throw Refusal(409, "sending", "this sending's id came with another run before");
      return Sent{stored->id, true};
    }
    if (!record.open) throw Refusal(409, "closed", "the class is closed: it takes no runs");
    if (t.count_sendings(student->id) >= limits_.sendings_per_student)
      throw Refusal(429, "runs", "you sent as many runs as a class takes from one student");
    // The version is taken first; the student's earlier runs are marked replaced under it before
    // the byte limits are counted.
    const std::int64_t version = change.next_version(t, record);
    t.retire_runs(student->id, "replaced", version);
    const auto size = static_cast<std::int64_t>(sending.bytes.size());
    if (t.student_bytes(student->id) + size > limits_.student_bytes)
      throw Refusal(409, "student_bytes", "your runs hold as many bytes as a class keeps of one");
    if (t.class_bytes(record.id) + size > limits_.class_bytes)
      throw Refusal(409, "class_bytes", "the class holds as many bytes as it keeps");
    RunRecord run;
    run.student = student->id;
    run.sending = sending.sending;
    run.second = sending.second;
    run.bytes = sending.bytes;
    run.arrived = clock_.seconds();
    // A run of a second outside the class's time, by the server's time or
    // by the calendar clock, was not made in the class; one of a second
    // another sent first is theirs, or the same run again.
    const auto outside = [&](std::int64_t opened, std::int64_t now) {
      return sending.second < opened - limits_.second_slack ||
             sending.second > now + limits_.second_slack;
    };
    // The calendar clock's lead over the server's clock shifts the second window. A run is flagged
    // "time" only when it falls outside both windows.
    const std::int64_t calendar_ahead = clock_.calendar_seconds() - run.arrived;
    if (outside(record.opened, run.arrived) &&
        outside(record.opened + calendar_ahead, run.arrived + calendar_ahead)) {
      run.flag = "time";
    } else if (t.second_sent(record.id, sending.second, student->id)) {
      run.flag = "copy";
    }
    // Flagged runs are still stored; `false` marks a run that was not sent before.
    return Sent{t.insert_run(record.id, run, version), false};
  });
}

Picture Classes::picture(const std::string& code, const std::string& student,
                         const std::string& from) {
  check_student(student);
  return store_.read([&](Transaction& t) {
    // Reading the picture goes through student_class, so it uses the same guess limit as joining
    // and sending.
    Picture picture{student_class(t, code, student, from), 0, 0, {}, std::nullopt};
    const auto known = t.student_by_phone(picture.record.id, student);
    if (!known) throw Refusal(403, "student", "join the class first");
    refuse_removed(*known);
    // Joined and sent count the whole class; marks and the latest run are the student's own.
    picture.joined = t.count_students(picture.record.id);
    picture.sent = t.count_senders(picture.record.id);
    picture.marks = t.genuine_values(picture.record.id, known->id);
    picture.own = t.latest_run(known->id);
    return picture;
  });
}

std::int64_t Classes::expire() {
  // Example: now at 100000 with keep_seconds 86400 gives a cutoff of 13600.
  const std::int64_t before = clock_.seconds() - limits_.keep_seconds;
  const auto deleted = change([&](Transaction& t, Change& change) {
    const std::vector<std::string> codes = t.expire(before);
    for (const std::string& code : codes) change.tell(code, std::nullopt);
    return static_cast<std::int64_t>(codes.size());
  });
  {
    const std::lock_guard lock(boards_mutex_);
    // Boards made before the same cutoff are dropped from memory after the store write, under the
    // mutex.
    std::erase_if(boards_, [before](const auto& entry) { return entry.second.made < before; });
  }
  // Deleted rows are forgotten only when some class was deleted.
  if (deleted > 0) store_.forget_deleted();
  return deleted;
}

}  // namespace classroom
