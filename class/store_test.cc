#include "class/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "class/test_folder.h"

namespace classroom {
namespace {

// A statement on the file through a connection of its own, as another
// program would read it.
std::string query(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  std::string value;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

TEST(Store, KeepsWhatWasCommittedAcrossOpeningsInAWriteAheadLog) {
  TestFolder folder;
  const std::string file = folder.file("classes.sqlite");
  {
    Store store(file);
    store.write([](Transaction& t) { t.insert_class("ABC234", "disc_table", "{}", 100); });
  }
  Store store(file);
  const auto found = store.read([](Transaction& t) { return t.class_by_code("ABC234"); });
  ASSERT_TRUE(found);
  EXPECT_EQ(found->program, "disc_table");
  EXPECT_TRUE(found->open);
  EXPECT_EQ(found->version, 0);
  EXPECT_FALSE(store.read([](Transaction& t) { return t.class_by_code("ABC235"); }));
}

TEST(Store, NamesTheSchemaVersionAndTheLogInTheFile) {
  TestFolder folder;
  const std::string file = folder.file("classes.sqlite");
  { Store store(file); }
  EXPECT_EQ(query(file, "PRAGMA user_version"), std::to_string(Store::schema_version));
  EXPECT_EQ(query(file, "PRAGMA journal_mode"), "wal");
}

TEST(Store, AWorkThatThrowsLeavesNothing) {
  TestFolder folder;
  Store store(folder.file("classes.sqlite"));
  EXPECT_THROW(store.write([](Transaction& t) {
    t.insert_class("ABC234", "disc_table", "{}", 100);
    throw std::runtime_error("refused");
  }),
               std::runtime_error);
  EXPECT_FALSE(store.read([](Transaction& t) { return t.class_by_code("ABC234"); }));
  // A constraint the schema holds fails the statement, and the store goes on.
  store.write([](Transaction& t) { t.insert_class("ABC234", "disc_table", "{}", 100); });
  EXPECT_THROW(
      store.write([](Transaction& t) { t.insert_class("ABC234", "markov_exp", "{}", 100); }),
      StoreError);
  EXPECT_EQ(store.read([](Transaction& t) { return t.classes(); }).size(), 1U);
}

TEST(Store, RefusesAFileInUseOfANewerVersionOrNoDatabase) {
  TestFolder folder;
  const std::string file = folder.file("classes.sqlite");
  {
    Store first(file);
    try {
      Store second(file);
      ADD_FAILURE() << "a second store opened the file";
    } catch (const StoreError& error) {
      EXPECT_NE(std::string(error.what()).find("in use"), std::string::npos) << error.what();
    }
  }
  {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  try {
    Store newer(file);
    ADD_FAILURE() << "a newer file opened";
  } catch (const StoreError& error) {
    EXPECT_NE(std::string(error.what()).find("newer"), std::string::npos) << error.what();
  }
  const std::string text = folder.file("notes.txt");
  std::ofstream(text) << "not a database, but long enough to be read as one's header\n";
  EXPECT_THROW(Store{text}, StoreError);
}

TEST(Store, ARunsBytesComeBackAsSentAndChangesByVersion) {
  TestFolder folder;
  Store store(folder.file("classes.sqlite"));
  const std::string bytes("Tobias W\xF6hrle\t\t0245817\n\0end", 28);
  store.write([&](Transaction& t) {
    const auto id = t.insert_class("ABC234", "disc_table", "{}", 100);
    const auto v1 = t.next_version(id);
    const auto student = t.insert_student(id, std::string(32, 'a'), "Anna", 100, v1);
    RunRecord run;
    run.student = student;
    run.sending = std::string(32, 'b');
    run.second = 18446744073;
    run.bytes = bytes;
    run.arrived = 101;
    t.insert_run(id, run, t.next_version(id));
  });
  const auto runs = store.read([](Transaction& t) { return t.runs_since(1, 1); });
  ASSERT_EQ(runs.size(), 1U);
  EXPECT_EQ(runs[0].bytes, bytes);
  EXPECT_EQ(runs[0].second, 18446744073);
  EXPECT_EQ(runs[0].state, "current");
  EXPECT_FALSE(runs[0].verdict);
  EXPECT_TRUE(store.read([](Transaction& t) { return t.runs_since(1, 2); }).empty());
  EXPECT_EQ(store.read([](Transaction& t) { return t.students_since(1, 0); }).size(), 1U);
  EXPECT_TRUE(store.read([](Transaction& t) { return t.students_since(1, 1); }).empty());
}

}  // namespace
}  // namespace classroom
