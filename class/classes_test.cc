#include "class/classes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "class/test_folder.h"

namespace classroom {
namespace {

const std::string anna(32, 'a'), ben(32, 'b'), cem(32, 'c');
const std::string here = "192.168.1.21", there = "192.168.1.22";
const SetupText small{"disc_table", {{"points", "100"}, {"simulations", "2"}}};
const std::string output = "1\t100\t0.78\n2\t100\t0.81\n";

std::string id(int n) {
  std::string text = std::to_string(n);
  return std::string(32 - text.size(), '0') + text;
}

std::string typed(std::string code) {
  for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return code;
}

// A service on a store in a folder of its own, at a clock the test sets.
class ClassesTest : public testing::Test {
 protected:
  explicit ClassesTest(Limits limits = {})
      : store_(folder_.file("classes.sqlite")), classes_(store_, events_, clock_, limits) {}

  Sending sending(const std::string& code, const std::string& student, int n,
                  const std::string& bytes = output) {
    return {code, student, id(n), small, 1765000015 + n, bytes};
  }

  // The refusal's status and word, or 0 and "" when `work` was not refused.
  template <typename Work>
  std::pair<int, std::string> refusal(Work&& work) {
    try {
      work();
    } catch (const Refusal& refused) {
      return {refused.status, refused.code};
    }
    return {0, ""};
  }

  TestFolder folder_;
  Store store_;
  Events events_;
  SetClock clock_;
  Classes classes_;
};

TEST_F(ClassesTest, AOneTimeLinkGivesABoardsKeyOnceAndTheStoreKeepsNoKey) {
  const std::string link = classes_.new_link();
  EXPECT_EQ(refusal([&] { classes_.use_link(link.substr(1) + "0"); }),
            std::make_pair(403, std::string("link")));
  const std::string key = classes_.use_link(link);
  EXPECT_TRUE(classes_.board_of(key));
  EXPECT_FALSE(classes_.board_of(""));
  EXPECT_FALSE(classes_.board_of(link));
  EXPECT_EQ(refusal([&] { classes_.use_link(link); }).first, 403);
  // A newer link takes the place of one not used.
  const std::string unused = classes_.new_link();
  const std::string newer = classes_.new_link();
  EXPECT_EQ(refusal([&] { classes_.use_link(unused); }).first, 403);
  const std::string second = classes_.use_link(newer);
  EXPECT_NE(classes_.board_of(second), classes_.board_of(key));
  // The keys outlive the service, in the store, which holds their digests
  // alone.
  Events events;
  Classes again(store_, events, clock_, {});
  EXPECT_TRUE(again.board_of(key));
  const auto boards = store_.read([](Transaction& t) { return t.boards(); });
  ASSERT_EQ(boards.size(), 2U);
  for (const BoardRecord& board : boards) {
    EXPECT_NE(board.digest, key);
    EXPECT_NE(board.digest, second);
  }
}

TEST_F(ClassesTest, ABoardSignsOutEveryOtherBoard) {
  const std::string first = classes_.use_link(classes_.new_link());
  clock_.now += 60000;
  const std::string second = classes_.use_link(classes_.new_link());
  const std::string third = classes_.use_link(classes_.new_link());
  const std::int64_t mine = *classes_.board_of(second);
  const auto listed = classes_.boards();
  ASSERT_EQ(listed.size(), 3U);
  EXPECT_EQ(listed[0].made, clock_.seconds() - 60);
  EXPECT_EQ(classes_.sign_out_others(mine), 2);
  EXPECT_FALSE(classes_.board_of(first));
  EXPECT_FALSE(classes_.board_of(third));
  EXPECT_EQ(classes_.board_of(second), mine);
  Events events;
  Classes again(store_, events, clock_, {});
  EXPECT_FALSE(again.board_of(first));
  EXPECT_EQ(again.boards().size(), 1U);
}

TEST_F(ClassesTest, StudentsJoinUnderAnyNameAndRenameThemselves) {
  const auto record = classes_.open_class(small);
  EXPECT_EQ(classes_.join(record.code, anna, " Anna ", here).nickname, "Anna");
  // A name a classmate has is taken too: a refusal would tell it.
  EXPECT_EQ(classes_.join(record.code, ben, "ANNA", here).nickname, "ANNA");
  classes_.join(record.code, anna, "Anni", here);  // a new name, the same student
  classes_.join(record.code, anna, "anni", here);  // and the same in small letters
  const Board board = classes_.board(record.code, 0);
  ASSERT_EQ(board.students.size(), 2U);
  EXPECT_EQ(board.students[0].nickname, "anni");
  EXPECT_EQ(board.students[1].nickname, "ANNA");
  EXPECT_EQ(refusal([&] { classes_.join(record.code, cem, "Cem<", here); }).first, 400);
  EXPECT_EQ(refusal([&] { classes_.join(record.code, "C3M", "Cem", here); }).first, 400);
  // A code typed in small letters is the class's.
  EXPECT_EQ(classes_.join(typed(record.code), cem, "Cem", here).record.code, record.code);
}

TEST_F(ClassesTest, NewNamesAndNewStudentsAreBoundedInTime) {
  const auto record = classes_.open_class(small);
  // 60 new students from one address at once, then one every 2 seconds.
  const std::string school = "10.0.0.1";
  for (int n = 1; n <= 60; ++n) classes_.join(record.code, id(n), "S", school);
  EXPECT_EQ(refusal([&] { classes_.join(record.code, id(61), "S", school); }),
            std::make_pair(429, std::string("joins")));
  classes_.join(record.code, id(61), "S", there);
  classes_.join(record.code, id(1), "S", school);  // the joined are not slowed
  clock_.now += 2000;
  classes_.join(record.code, id(62), "S", school);
  // Three new names at once, then one every 20 seconds.
  classes_.join(record.code, anna, "Anna", here);
  for (const char* name : {"A1", "A2", "A3"}) classes_.join(record.code, anna, name, here);
  EXPECT_EQ(refusal([&] { classes_.join(record.code, anna, "A4", here); }),
            std::make_pair(429, std::string("renames")));
  classes_.join(record.code, anna, "A3", here);      // no new name: no change
  classes_.join(record.code, id(1), "Sam", school);  // another student's own bound
  clock_.now += 20000;
  classes_.join(record.code, anna, "A4", here);
  // A closed class keeps its names.
  classes_.close_class(record.code);
  clock_.now += 60000;
  EXPECT_EQ(refusal([&] { classes_.join(record.code, anna, "Anna", here); }),
            std::make_pair(409, std::string("closed")));
}

TEST_F(ClassesTest, AStudentTheTeacherRemovedIsGoneWithTheirRuns) {
  const auto record = classes_.open_class(small);
  classes_.join(record.code, anna, "Anna", here);
  classes_.join(record.code, ben, "Ben", here);
  classes_.send(sending(record.code, anna, 1), here);
  const auto students = classes_.board(record.code, 0).students;
  const std::int64_t seen = classes_.board(record.code, 0).record.version;
  classes_.remove_student(record.code, students[0].id);
  const Board board = classes_.board(record.code, seen);
  ASSERT_EQ(board.students.size(), 1U);
  EXPECT_TRUE(board.students[0].removed);
  ASSERT_EQ(board.runs.size(), 1U);
  EXPECT_EQ(board.runs[0].state, "removed");
  for (const auto& refused : std::vector<std::function<void()>>{
           [&] { classes_.join(record.code, anna, "Anna", here); },
           [&] { classes_.send(sending(record.code, anna, 2), here); },
           [&] { classes_.picture(record.code, anna, here); }}) {
    EXPECT_EQ(refusal(refused), std::make_pair(403, std::string("removed")));
  }
  EXPECT_EQ(classes_.picture(record.code, ben, here).joined, 1);
  EXPECT_EQ(refusal([&] { classes_.remove_student(record.code, students[1].id + 9); }).first, 404);
}

TEST_F(ClassesTest, ASendingIsStoredOnceHoweverOftenItComes) {
  const auto record = classes_.open_class(small);
  classes_.join(record.code, anna, "Anna", here);
  const Sent first = classes_.send(sending(record.code, anna, 1), here);
  EXPECT_FALSE(first.again);
  const Sent again = classes_.send(sending(record.code, anna, 1), here);
  EXPECT_TRUE(again.again);
  EXPECT_EQ(again.run, first.run);
  EXPECT_EQ(classes_.board(record.code, 0).runs.size(), 1U);
  // The same id with another run is no resending.
  EXPECT_EQ(refusal([&] { classes_.send(sending(record.code, anna, 1, "1\t100\t0.5\n"), here); }),
            std::make_pair(409, std::string("sending")));
  // Even after the class closed, a sending stored is answered as stored.
  classes_.close_class(record.code);
  EXPECT_TRUE(classes_.send(sending(record.code, anna, 1), here).again);
}

TEST_F(ClassesTest, ALaterRunReplacesTheStudentsOwnAndNoOneElses) {
  const auto record = classes_.open_class(small);
  classes_.join(record.code, anna, "Anna", here);
  classes_.join(record.code, ben, "Ben", here);
  const Sent bens = classes_.send(sending(record.code, ben, 1), here);
  const Sent first = classes_.send(sending(record.code, anna, 2), here);
  const std::int64_t seen = classes_.board(record.code, 0).record.version;
  const Sent second = classes_.send(sending(record.code, anna, 3), here);
  // Since `seen`: Anna's first run replaced, her second current; Ben's unchanged.
  const Board board = classes_.board(record.code, seen);
  ASSERT_EQ(board.runs.size(), 2U);
  EXPECT_EQ(board.runs[0].id, first.run);
  EXPECT_EQ(board.runs[0].state, "replaced");
  EXPECT_EQ(board.runs[1].id, second.run);
  EXPECT_EQ(board.runs[1].state, "current");
  const auto all = classes_.board(record.code, 0).runs;
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto& r) { return r.state == "current"; }), 2);
  EXPECT_EQ(all[0].id, bens.run);
  EXPECT_EQ(all[0].state, "current");
}

TEST_F(ClassesTest, RefusesARunTheClassCannotTake) {
  const auto record = classes_.open_class(small);
  const auto other = classes_.open_class({"markov_exp", {}});
  classes_.join(record.code, anna, "Anna", here);
  classes_.join(other.code, anna, "Anna", here);
  auto longest = sending(record.code, anna, 1);
  // 2 simulations at one checkpoint: "s\t100\t" and 11 characters, a line each.
  longest.bytes = std::string(2 * (6 + 11 + 1), '0');
  EXPECT_FALSE(classes_.send(longest, here).again);
  auto longer = sending(record.code, anna, 2);
  longer.bytes = longest.bytes + "0";
  auto other_setup = sending(record.code, anna, 3);
  other_setup.setup.values["points"] = "200";
  auto bad_second = sending(record.code, anna, 4);
  bad_second.second = 18446744074;
  auto bad_sending = sending(record.code, anna, 5);
  bad_sending.sending = "5";
  auto empty = sending(record.code, anna, 6, "");
  const std::pair<Sending, std::pair<int, std::string>> refused[] = {
      {longer, {400, "bytes"}},
      {empty, {400, "bytes"}},
      {other_setup, {409, "setup"}},
      {bad_second, {400, "second"}},
      {bad_sending, {400, "sending"}},
      {sending(other.code, anna, 7), {409, "setup"}},
      {sending(record.code, ben, 8), {403, "student"}},
  };
  for (const auto& [sent, why] : refused) {
    EXPECT_EQ(refusal([&, &sent = sent] { classes_.send(sent, here); }), why) << sent.sending;
  }
  EXPECT_EQ(classes_.board(record.code, 0).runs.size(), 1U);
}

class SmallClassesTest : public ClassesTest {
 protected:
  SmallClassesTest() : ClassesTest(small_limits()) {}
  static Limits small_limits() {
    Limits limits;
    limits.students_per_class = 2;
    limits.sendings_per_student = 3;
    limits.keep_seconds = 3600;
    limits.student_bytes = 60;
    limits.class_bytes = 70;
    return limits;
  }
};

TEST_F(SmallClassesTest, BoundsTheStudentsOfAClassAndTheRunsOfAStudent) {
  const auto record = classes_.open_class(small);
  classes_.join(record.code, anna, "Anna", here);
  classes_.join(record.code, ben, "Ben", here);
  EXPECT_EQ(refusal([&] { classes_.join(record.code, cem, "Cem", here); }),
            std::make_pair(409, std::string("full")));
  for (int n = 1; n <= 3; ++n) classes_.send(sending(record.code, anna, n), here);
  EXPECT_EQ(refusal([&] { classes_.send(sending(record.code, anna, 4), here); }),
            std::make_pair(429, std::string("runs")));
  EXPECT_TRUE(classes_.send(sending(record.code, anna, 3), here).again);
  classes_.send(sending(record.code, ben, 5), here);  // Ben's own bound
}

TEST_F(SmallClassesTest, BoundsTheBytesAClassAndAStudentHold) {
  const auto record = classes_.open_class(small);
  classes_.join(record.code, anna, "Anna", here);
  classes_.join(record.code, ben, "Ben", here);
  const std::string run = "1\t100\t0.7\n2\t100\t0.000123457\n";              // 28 bytes
  const std::string longest = "1\t100\t0.000123457\n2\t100\t0.000123457\n";  // 36
  const auto annas = classes_.send(sending(record.code, anna, 1, run), here);
  // A replaced run frees its bytes: Anna holds 28 of her 60 again.
  classes_.send(sending(record.code, anna, 2, run), here);
  classes_.remove_run(record.code, classes_.board(record.code, 0).runs.back().id);
  classes_.send(sending(record.code, ben, 3, run), here);
  // Anna's removed run still holds its bytes (the teacher may want it
  // back): 36 more are 64 of her 60.
  EXPECT_EQ(refusal([&] { classes_.send(sending(record.code, anna, 4, longest), here); }),
            std::make_pair(409, std::string("student_bytes")));
  classes_.send(sending(record.code, anna, 4, run.substr(0, 10)), here);
  // The class holds 28 + 28 + 10; Ben's 36 for his 28 would be 74 of 70.
  EXPECT_EQ(refusal([&] { classes_.send(sending(record.code, ben, 5, longest), here); }),
            std::make_pair(409, std::string("class_bytes")));
  classes_.send(sending(record.code, ben, 5, run.substr(0, 24)), here);
  // A replaced run answers its sending again by its digest.
  EXPECT_TRUE(classes_.send(sending(record.code, anna, 1, run), here).again);
  EXPECT_EQ(classes_.send(sending(record.code, anna, 1, run), here).run, annas.run);
  EXPECT_EQ(refusal([&] { classes_.send(sending(record.code, anna, 1, longest), here); }).second,
            "sending");
}

TEST_F(ClassesTest, AClosedClassTakesNoOneNewAndNoRunButShowsItsPicture) {
  const auto record = classes_.open_class(small);
  classes_.join(record.code, anna, "Anna", here);
  const std::int64_t version = classes_.close_class(record.code).version;
  EXPECT_EQ(classes_.close_class(record.code).version, version);  // closed once
  EXPECT_EQ(refusal([&] { classes_.join(record.code, ben, "Ben", here); }),
            std::make_pair(409, std::string("closed")));
  EXPECT_EQ(refusal([&] { classes_.send(sending(record.code, anna, 1), here); }),
            std::make_pair(409, std::string("closed")));
  EXPECT_EQ(classes_.join(record.code, anna, "Anna", here).record.open, false);
  EXPECT_FALSE(classes_.picture(record.code, anna, here).record.open);
}

TEST_F(ClassesTest, AStudentSeesTheOthersGenuineFiguresWithoutNamesAndTheirOwnRun) {
  const auto record = classes_.open_class(small);
  for (const auto& [student, name] : {std::pair{anna, "Anna"}, {ben, "Ben"}, {cem, "Cem"}})
    classes_.join(record.code, student, name, here);
  const Sent annas = classes_.send(sending(record.code, anna, 1), here);
  const Sent bens = classes_.send(sending(record.code, ben, 2), here);
  const Sent cems = classes_.send(sending(record.code, cem, 3), here);
  classes_.judge(record.code, annas.run, true, 0.795);
  classes_.judge(record.code, bens.run, true, 0.8);
  classes_.judge(record.code, cems.run, false, 0.9);
  Picture picture = classes_.picture(record.code, anna, here);
  EXPECT_EQ(picture.joined, 3);
  EXPECT_EQ(picture.sent, 3);
  EXPECT_EQ(picture.marks, std::vector<double>{0.8});
  ASSERT_TRUE(picture.own);
  EXPECT_EQ(picture.own->verdict, "genuine");
  EXPECT_EQ(picture.own->value, 0.795);
  classes_.remove_run(record.code, bens.run);
  picture = classes_.picture(record.code, anna, here);
  EXPECT_TRUE(picture.marks.empty());
  EXPECT_EQ(picture.sent, 2);
  EXPECT_EQ(classes_.picture(record.code, ben, here).own->state, "removed");
  EXPECT_EQ(refusal([&] { classes_.picture(record.code, std::string(32, 'd'), here); }).first, 403);
  EXPECT_EQ(refusal([&] { classes_.remove_run(record.code, cems.run + 100); }).first, 404);
}

TEST_F(ClassesTest, WrongCodesFromOneAddressAreSlowedButNotTheClassesStudents) {
  const auto record = classes_.open_class(small);
  classes_.join(record.code, cem, "Cem", here);
  for (int n = 0; n < 20; ++n) {
    ASSERT_EQ(
        refusal([&] { classes_.join("ZZZZZ" + std::to_string(n % 8 + 2), anna, "A", here); }).first,
        404);
  }
  // Spent: even the right code is refused, or the answer would tell it.
  EXPECT_EQ(refusal([&] { classes_.join(record.code, anna, "Anna", here); }),
            std::make_pair(429, std::string("guesses")));
  classes_.join(record.code, ben, "Ben", there);
  // A student of the class, behind the same address, goes on.
  classes_.send(sending(record.code, cem, 1), here);
  classes_.picture(record.code, cem, here);
  classes_.join(record.code, cem, "Cem", here);
  EXPECT_EQ(refusal([&] { classes_.join("WRONG2", cem, "Cem", here); }).first, 429);
  clock_.now += 500;  // a try back, at 2 a second
  classes_.join(record.code, anna, "Anna", here);
  EXPECT_EQ(refusal([&] { classes_.join("WRONG2", ben, "Ben", here); }).first, 404);
  EXPECT_EQ(refusal([&] { classes_.join(record.code, std::string(32, 'd'), "Dana", here); }).first,
            429);
}

TEST_F(ClassesTest, ARunOfASecondOutsideTheClassOrAnothersIsFlagged) {
  clock_.now = 1765000000000;
  const auto record = classes_.open_class(small);
  for (const auto& student : {anna, ben, cem}) classes_.join(record.code, student, "S", here);
  clock_.now += 600000;  // ten minutes after the class opened
  const auto at = [&](const std::string& student, int n, long long second) {
    auto sent = sending(record.code, student, n);
    sent.second = second;
    classes_.send(sent, here);
    return classes_.board(record.code, 0).runs.back().flag;
  };
  const std::int64_t opened = 1765000000;
  EXPECT_EQ(at(anna, 1, opened + 300), std::nullopt);
  EXPECT_EQ(at(anna, 2, opened - 299), std::nullopt);  // a phone's clock a little off
  EXPECT_EQ(at(anna, 3, opened - 301), "time");
  EXPECT_EQ(at(anna, 4, opened + 600 + 301), "time");
  EXPECT_EQ(at(anna, 5, 18446744073), "time");
  EXPECT_EQ(at(ben, 6, opened + 300), "copy");         // Anna sent that second first
  EXPECT_EQ(at(anna, 7, opened + 400), std::nullopt);  // her own again is none
  EXPECT_EQ(at(anna, 8, opened + 400), std::nullopt);
  // The flagged are left out of the figures the phones see.
  const auto runs = classes_.board(record.code, 0).runs;
  for (const RunRecord& run : runs)
    if (run.state == "current") classes_.judge(record.code, run.id, true, 0.78);
  EXPECT_EQ(classes_.picture(record.code, cem, here).marks, std::vector<double>{0.78});
}

TEST_F(ClassesTest, EveryChangeReachesEveryBoardAfterItIsStored) {
  const auto record = classes_.open_class(small);
  classes_.join(record.code, anna, "Anna", here);
  const std::uint64_t boards[] = {events_.enter(10), events_.enter(10)};
  std::int64_t seen = classes_.board(record.code, 0).record.version;
  std::int64_t run = 0, student = 0;
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"join", [&] { classes_.join(record.code, ben, "Ben", here); }},
      {"rename", [&] { classes_.join(record.code, ben, "Benno", here); }},
      {"send", [&] { run = classes_.send(sending(record.code, anna, 1), here).run; }},
      {"judge", [&] { classes_.judge(record.code, run, true, 0.78); }},
      {"remove a run", [&] { classes_.remove_run(record.code, run); }},
      {"remove a student",
       [&] {
         student = classes_.board(record.code, 0).students.back().id;
         classes_.remove_student(record.code, student);
       }},
      {"close", [&] { classes_.close_class(record.code); }},
  };
  for (const auto& [what, change] : changes) {
    change();
    const Board board = classes_.board(record.code, seen);
    EXPECT_GT(board.record.version, seen) << what;
    for (const std::uint64_t stream : boards) {
      std::int64_t heard = 0;
      // What the boards ask for once they heard is there.
      ASSERT_EQ(events_.wait(record.code, seen, std::chrono::milliseconds(0), heard, stream),
                Events::Outcome::changed)
          << what;
      EXPECT_EQ(heard, board.record.version) << what;
    }
    EXPECT_TRUE(!board.students.empty() || !board.runs.empty() || !board.record.open) << what;
    seen = board.record.version;
  }
  // A refused change tells nothing.
  EXPECT_THROW(classes_.join(record.code, cem, "Cem", here), Refusal);
  std::int64_t heard = 0;
  EXPECT_EQ(events_.wait(record.code, seen, std::chrono::milliseconds(0), heard, boards[0]),
            Events::Outcome::timeout);
  classes_.delete_class(record.code);
  for (const std::uint64_t stream : boards) {
    EXPECT_EQ(events_.wait(record.code, seen, std::chrono::milliseconds(0), heard, stream),
              Events::Outcome::deleted);
  }
  EXPECT_EQ(refusal([&] { classes_.board(record.code, 0); }).first, 404);
  // Nothing of it is left: its students' and runs' rows went with it.
  EXPECT_EQ(store_.read([](Transaction& t) { return t.class_bytes(1); }), 0);
  EXPECT_FALSE(store_.read([&](Transaction& t) { return t.student_by_id(1, student); }));
}

TEST_F(ClassesTest, ClassesAndKeysExpireAfterTheKeptTime) {
  const std::string key = classes_.use_link(classes_.new_link());
  const auto old = classes_.open_class(small);
  classes_.join(old.code, anna, "Anna", here);
  classes_.send(sending(old.code, anna, 1), here);
  clock_.now += 3 * 24 * 3600 * 1000LL;
  const auto recent = classes_.open_class(small);
  clock_.now += 4 * 24 * 3600 * 1000LL + 1000;  // the first is a week and a second old
  std::int64_t version = 0;
  const std::uint64_t stream = events_.enter(10);
  EXPECT_EQ(classes_.expire(), 1);
  EXPECT_EQ(refusal([&] { classes_.board(old.code, 0); }).first, 404);
  EXPECT_EQ(classes_.board(recent.code, 0).record.code, recent.code);
  EXPECT_FALSE(classes_.board_of(key));
  // Its boards hear it, and nothing of it is left in the store.
  EXPECT_EQ(events_.wait(old.code, 0, std::chrono::milliseconds(0), version, stream),
            Events::Outcome::deleted);
  EXPECT_EQ(store_.read([](Transaction& t) { return t.student_bytes(1); }), 0);
}

}  // namespace
}  // namespace classroom
