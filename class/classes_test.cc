/*
 * Exercises the classroom rules end to end, on a real store in a folder of its own and a clock the
 * test moves by hand. The tests cover teacher links and keys, joining and renaming, sendings
 * stored once, later runs replacing earlier ones, the bounds on students, runs and wrong codes,
 * closed classes, what a student's picture shows, the events boards hear, and expiry. The fixture
 * builds a fresh service for each test. Refusals are compared by their HTTP status and word
 * together, through a helper that turns a caught Refusal into a pair.
 */
#include "class/classes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "class/test_folder.h"

namespace classroom {
namespace {

// Student ids are 32 characters long. The two addresses let the wrong-code test tell one address's
// budget apart from another's.
const std::string anna(32, 'a'), ben(32, 'b'), cem(32, 'c');
const std::string here = "192.168.1.21", there = "192.168.1.22";
const SetupText small{"disc_table", {{"points", "100"}, {"simulations", "2"}}};
// One line for each of the setup's two simulations, in the shape the length test counts on: the
// simulation, a tab, 100, a tab, a figure.
const std::string output = "1\t100\t0.78\n2\t100\t0.81\n";

// Pads a number with zeros on the left to 32 characters, the length of a student or sending id:
// id(7) is 31 zeros followed by "7".
std::string id(int n) {
  std::string text = std::to_string(n);
  return std::string(32 - text.size(), '0') + text;
}

// A service on a store in a folder of its own, at a clock the test sets.
class ClassesTest : public testing::Test {
 protected:
  // SmallClassesTest passes smaller limits. The last argument collects each link the service hands
  // on, so a test can see the new link made after one is used.
  explicit ClassesTest(Limits limits = {})
      : store_(folder_.file("classes.sqlite")),
        classes_(store_, events_, clock_, limits,
                 [this](const std::string& link) { links_.push_back(link); }) {}

  Sending sending(const std::string& code, const std::string& student, int n,
                  const std::string& bytes = output) {
    // Sending n gets id(n) as its id and 1765000015 + n as its second, so sendings with different
    // n never share an id. Its bytes default to the two-line output.
    return {code, student, id(n), small, 1765000015 + n, bytes};
  }

  // The refusal's status and word, or 0 and "" when `work` was not refused.
  template <typename Work>
  std::pair<int, std::string> refusal(Work&& work) {
    // Only a Refusal is caught here; any other exception still fails the test.
    try {
      work();
    } catch (const Refusal& refused) {
      return {refused.status, refused.code};
    }
    return {0, ""};
  }

  // Members are initialized in declaration order. The folder must come before the store, which
  // opens a file in it. The service comes last because it holds references to the store, events
  // and clock, and its lambda refers to links_.
  TestFolder folder_;
  Store store_;
  Events events_;
  SetClock clock_;
  std::vector<std::string> links_;
  Classes classes_;
};

TEST_F(ClassesTest, TheOneTimeLinkGivesATeachersKeyOnceAndANewLink) {
  const std::string link = classes_.link();
  // This has the link's length but is not the link: its first character is dropped and a 0 added.
  EXPECT_EQ(refusal([&] { classes_.use_link(link.substr(1) + "0"); }),
            std::make_pair(403, std::string("link")));
  const std::string key = classes_.use_link(link);
  EXPECT_TRUE(classes_.is_teacher(key));
  EXPECT_FALSE(classes_.is_teacher(""));
  EXPECT_FALSE(classes_.is_teacher(link));
  // A used link is refused a second time.
  EXPECT_EQ(refusal([&] { classes_.use_link(link); }).first, 403);
  // Using the link made exactly one new link. It went to the callback and is now the service's
  // link.
  ASSERT_EQ(links_.size(), 1U);
  EXPECT_EQ(links_[0], classes_.link());
  EXPECT_NE(links_[0], link);
  // The key outlives the service, in the store.
  Events events;
  // A second service on the same store, with its own events and no callback, still knows the key.
  Classes again(store_, events, clock_, {}, nullptr);
  EXPECT_TRUE(again.is_teacher(key));
}

TEST_F(ClassesTest, AStudentJoinsUnderANameNoOtherStudentOfTheClassHas) {
  const auto record = classes_.open_class(small);
  // Spaces around a nickname are dropped.
  EXPECT_EQ(classes_.join(record.code, anna, " Anna ", here).nickname, "Anna");
  // "ANNA" clashes with "Anna", so nicknames compare without case.
  EXPECT_EQ(refusal([&] { classes_.join(record.code, ben, "ANNA", here); }),
            std::make_pair(409, std::string("nickname_taken")));
  classes_.join(record.code, ben, "Ben", here);
  classes_.join(record.code, anna, "Anni", here);  // a new name, the same student
  const Board board = classes_.board(record.code, 0);
  ASSERT_EQ(board.students.size(), 2U);
  // Students are listed in join order, and a rename keeps the student's place.
  EXPECT_EQ(board.students[0].nickname, "Anni");
  EXPECT_EQ(board.students[1].nickname, "Ben");
  // A nickname with a character the service does not take is refused, as is a student id that is
  // not 32 characters.
  EXPECT_EQ(refusal([&] { classes_.join(record.code, cem, "Cem<", here); }).first, 400);
  EXPECT_EQ(refusal([&] { classes_.join(record.code, "C3M", "Cem", here); }).first, 400);
}

TEST_F(ClassesTest, ASendingIsStoredOnceHoweverOftenItComes) {
  const auto record = classes_.open_class(small);
  classes_.join(record.code, anna, "Anna", here);
  const Sent first = classes_.send(sending(record.code, anna, 1), here);
  EXPECT_FALSE(first.again);
  // The same id with the same bytes is answered as a resending, with the run stored the first
  // time.
  const Sent again = classes_.send(sending(record.code, anna, 1), here);
  EXPECT_TRUE(again.again);
  EXPECT_EQ(again.run, first.run);
  EXPECT_EQ(classes_.board(record.code, 0).runs.size(), 1U);
  // The same id with another run is no resending.
  EXPECT_EQ(refusal([&] { classes_.send(sending(record.code, anna, 1, "1\t100\t0.5\n"), here); }),
            std::make_pair(409, std::string("sending")));
  // Even after the class closed, a sending stored is answered as stored.
  classes_.close_class(record.code);
  // The check for a stored sending comes before the check for a closed class.
  EXPECT_TRUE(classes_.send(sending(record.code, anna, 1), here).again);
}

TEST_F(ClassesTest, ALaterRunReplacesTheStudentsOwnAndNoOneElses) {
  const auto record = classes_.open_class(small);
  classes_.join(record.code, anna, "Anna", here);
  classes_.join(record.code, ben, "Ben", here);
  const Sent bens = classes_.send(sending(record.code, ben, 1), here);
  const Sent first = classes_.send(sending(record.code, anna, 2), here);
  // The version after Anna's first run. A board asked for changes since this version gets only the
  // runs changed after it.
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
  // Ben's run, sent first, leads the full list and stays current.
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
  // Exactly the longest run the setup allows: 2 × 18 = 36 bytes.
  EXPECT_FALSE(classes_.send(longest, here).again);
  auto longer = sending(record.code, anna, 2);
  // One byte more than that is refused.
  longer.bytes = longest.bytes + "0";
  auto other_setup = sending(record.code, anna, 3);
  other_setup.setup.values["points"] = "200";
  auto bad_second = sending(record.code, anna, 4);
  // A second outside the range the class takes is refused with 400 "second".
  bad_second.second = 18446744074;
  auto bad_sending = sending(record.code, anna, 5);
  // A sending id that is not 32 characters long.
  bad_sending.sending = "5";
  auto empty = sending(record.code, anna, 6, "");
  // Each case is sent on its own. The other class has another setup, so a small setup sent there
  // is refused as "setup". Ben never joined the first class.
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
    // A failing case is labelled with its sending id.
    EXPECT_EQ(refusal([&, &sent = sent] { classes_.send(sent, here); }), why) << sent.sending;
  }
  // Only the longest run was stored; none of the refused ones left anything behind.
  EXPECT_EQ(classes_.board(record.code, 0).runs.size(), 1U);
}

class SmallClassesTest : public ClassesTest {
 protected:
  // In field order: 2 students a class, 3 sendings a student, an hour kept, 20 wrong codes at once
  // and 2 a second. Every other limit keeps its default.
  SmallClassesTest() : ClassesTest(Limits{2, 3, 3600, 20, 2}) {}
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
  // Resending a stored sending is still answered as stored, even though Anna has reached her
  // bound.
  EXPECT_TRUE(classes_.send(sending(record.code, anna, 3), here).again);
  // The bound counts each student's runs separately.
  classes_.send(sending(record.code, ben, 5), here);  // Ben's own bound
}

TEST_F(ClassesTest, AClosedClassTakesNoOneNewAndNoRunButShowsItsPicture) {
  const auto record = classes_.open_class(small);
  classes_.join(record.code, anna, "Anna", here);
  const std::int64_t version = classes_.close_class(record.code).version;
  // Closing a closed class changes nothing, so its version stays the same.
  EXPECT_EQ(classes_.close_class(record.code).version, version);  // closed once
  EXPECT_EQ(refusal([&] { classes_.join(record.code, ben, "Ben", here); }),
            std::make_pair(409, std::string("closed")));
  EXPECT_EQ(refusal([&] { classes_.send(sending(record.code, anna, 1), here); }),
            std::make_pair(409, std::string("closed")));
  // A student who already joined may join again and learns the class is closed. Only a new student
  // is refused.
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
  // Only Ben's figure appears: Anna's own run is shown apart, and Cem's was judged not genuine.
  EXPECT_EQ(picture.marks, std::vector<double>{0.8});
  ASSERT_TRUE(picture.own);
  EXPECT_EQ(picture.own->verdict, "genuine");
  EXPECT_EQ(picture.own->value, 0.795);
  classes_.remove_run(record.code, bens.run);
  picture = classes_.picture(record.code, anna, here);
  // Removing Ben's run takes away the only mark and lowers the sent count from 3 to 2. Ben still
  // sees his run, marked removed.
  EXPECT_TRUE(picture.marks.empty());
  EXPECT_EQ(picture.sent, 2);
  EXPECT_EQ(classes_.picture(record.code, ben, here).own->state, "removed");
  // An unknown student gets 403; an unknown run id gets 404.
  EXPECT_EQ(refusal([&] { classes_.picture(record.code, std::string(32, 'd'), here); }).first, 403);
  EXPECT_EQ(refusal([&] { classes_.remove_run(record.code, cems.run + 100); }).first, 404);
}

TEST_F(ClassesTest, WrongCodesFromOneAddressAreSlowedAndOthersAreNot) {
  const auto record = classes_.open_class(small);
  // Twenty wrong codes, the whole at-once budget, spread over eight codes, so repeated wrong codes
  // count as well.
  for (int n = 0; n < 20; ++n) {
    ASSERT_EQ(
        refusal([&] { classes_.join("ZZZZZ" + std::to_string(n % 8 + 2), anna, "A", here); }).first,
        404);
  }
  // Spent: even the right code is refused, or the answer would tell it.
  EXPECT_EQ(refusal([&] { classes_.join(record.code, anna, "Anna", here); }),
            std::make_pair(429, std::string("guesses")));
  // Another address has a budget of its own.
  classes_.join(record.code, ben, "Ben", there);
  // The clock counts in milliseconds: half a second at 2 a second brings back one try.
  clock_.now += 500;  // a try back, at 2 a second
  classes_.join(record.code, anna, "Anna", here);
  // This wrong code still gets 404, not 429. The right code before it needed a try left but did
  // not spend it.
  EXPECT_EQ(refusal([&] { classes_.join("WRONG2", anna, "Anna", here); }).first, 404);
  // The wrong code spent that try, so the right code is refused again.
  EXPECT_EQ(refusal([&] { classes_.join(record.code, anna, "Anna", here); }).first, 429);
}

TEST_F(ClassesTest, BoardsHearEachChangeAfterItIsStored) {
  const auto record = classes_.open_class(small);
  std::int64_t version = 0;
  classes_.join(record.code, anna, "Anna", here);
  // With no wait, the event is already there when the join returns.
  ASSERT_EQ(events_.wait(record.code, record.version, std::chrono::milliseconds(0), version),
            Events::Outcome::changed);
  // The version told to the boards is the one the board reports.
  EXPECT_EQ(version, classes_.board(record.code, 0).record.version);
  const Sent sent = classes_.send(sending(record.code, anna, 1), here);
  EXPECT_EQ(events_.wait(record.code, version, std::chrono::milliseconds(0), version),
            Events::Outcome::changed);
  // What a board asks for after the event is there.
  const Board board = classes_.board(record.code, version - 1);
  // A board that asks since the version just before the event sees the new run.
  ASSERT_EQ(board.runs.size(), 1U);
  EXPECT_EQ(board.runs[0].id, sent.run);
  // A refused change tells nothing.
  EXPECT_THROW(classes_.join(record.code, ben, "Anna", here), Refusal);
  // The refused join told the boards nothing, so the wait times out.
  EXPECT_EQ(events_.wait(record.code, version, std::chrono::milliseconds(0), version),
            Events::Outcome::timeout);
  classes_.delete_class(record.code);
  // A deletion is heard as deleted, with no version.
  EXPECT_EQ(events_.wait(record.code, version, std::chrono::milliseconds(0), version),
            Events::Outcome::deleted);
  EXPECT_EQ(refusal([&] { classes_.board(record.code, 0); }).first, 404);
}

TEST_F(ClassesTest, ClassesAndKeysExpireAfterTheKeptTime) {
  // The key is made at the clock's start, together with the old class.
  const std::string key = classes_.use_link(classes_.link());
  const auto old = classes_.open_class(small);
  classes_.join(old.code, anna, "Anna", here);
  classes_.send(sending(old.code, anna, 1), here);
  clock_.now += 3 * 24 * 3600 * 1000LL;
  const auto recent = classes_.open_class(small);
  clock_.now += 4 * 24 * 3600 * 1000LL + 1000;  // the first is a week and a second old
  // The default keeps classes for a week.
  classes_.expire();
  EXPECT_EQ(refusal([&] { classes_.board(old.code, 0); }).first, 404);
  // The recent class is four days and a second old, so it stays.
  EXPECT_EQ(classes_.board(recent.code, 0).record.code, recent.code);
  // The key is older than a week, and it expires with the old class.
  EXPECT_FALSE(classes_.is_teacher(key));
}

}  // namespace
}  // namespace classroom
