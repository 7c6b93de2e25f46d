/*
 * Tests the Store against real SQLite files, each test in a fresh temporary folder. A test opens a
 * Store on a path, drives it through write and read with lambdas that take a Transaction, and
 * checks the outcome in one of three ways: through the Store itself, through a separate read-only
 * connection (query), or through the raw bytes of the file and its "-wal" log (contents). The
 * cases cover data kept across reopenings, rollback when work throws, refusal of files that are in
 * use, newer or no database, binary run bytes and version-based change queries, opening without a
 * write, erasure of deleted data, the lost-file error, and migration from schema version 1.
 */
#include "class/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "class/test_folder.h"

namespace classroom {
namespace {

// A statement on the file through a connection of its own, as another
// program would read it.
std::string query(const std::string& file, const char* sql) {
  // The connection is read-only, so inspecting the file cannot change it. When prepare fails or no
  // row comes back, value stays empty, and a test expecting a nonempty string fails on the
  // comparison.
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
    // This Store is destroyed at the end of the block before the second one opens. While it lived,
    // a second Store on the file would be refused as in use.
    Store store(file);
    store.write([](Transaction& t) { t.insert_class("ABC234", "disc_table", "{}", 100); });
  }
  Store store(file);
  const auto found = store.read([](Transaction& t) { return t.class_by_code("ABC234"); });
  ASSERT_TRUE(found);
  EXPECT_EQ(found->program, "disc_table");
  EXPECT_TRUE(found->open);
  // A new class starts at version 0, and the first next_version of it gives 1.
  EXPECT_EQ(found->version, 0);
  // An unknown code gives an empty optional, not an error.
  EXPECT_FALSE(store.read([](Transaction& t) { return t.class_by_code("ABC235"); }));
}

TEST(Store, NamesTheSchemaVersionAndTheLogInTheFile) {
  TestFolder folder;
  const std::string file = folder.file("classes.sqlite");
  { Store store(file); }
  // The Store is already closed, so a connection of its own reads what the file itself records:
  // user_version equal to schema_version and WAL as the journal mode.
  EXPECT_EQ(query(file, "PRAGMA user_version"), std::to_string(Store::schema_version));
  EXPECT_EQ(query(file, "PRAGMA journal_mode"), "wal");
}

TEST(Store, AWorkThatThrowsLeavesNothing) {
  TestFolder folder;
  Store store(folder.file("classes.sqlite"));
  // The work's own exception passes through write after the rollback, still a runtime_error and
  // not a StoreError.
  EXPECT_THROW(store.write([](Transaction& t) {
    t.insert_class("ABC234", "disc_table", "{}", 100);
    throw std::runtime_error("refused");
  }),
               std::runtime_error);
  EXPECT_FALSE(store.read([](Transaction& t) { return t.class_by_code("ABC234"); }));
  // A constraint the schema holds fails the statement, and the store goes on.
  store.write([](Transaction& t) { t.insert_class("ABC234", "disc_table", "{}", 100); });
  // Reusing the code ABC234 is refused with a StoreError, and the count below shows the earlier
  // class is still the only one.
  EXPECT_THROW(
      store.write([](Transaction& t) { t.insert_class("ABC234", "markov_exp", "{}", 100); }),
      StoreError);
  EXPECT_EQ(store.read([](Transaction& t) { return t.classes(); }).size(), 1U);
}

TEST(Store, RefusesAFileInUseOfANewerVersionOrNoDatabase) {
  TestFolder folder;
  const std::string file = folder.file("classes.sqlite");
  {
    // While first holds the file, constructing second must throw a StoreError whose message
    // contains "in use". If it returns instead, ADD_FAILURE records that.
    Store first(file);
    try {
      Store second(file);
      ADD_FAILURE() << "a second store opened the file";
    } catch (const StoreError& error) {
      EXPECT_NE(std::string(error.what()).find("in use"), std::string::npos) << error.what();
    }
  }
  {
    // With every Store closed, a raw connection sets user_version to 3, one above schema_version
    // 2, so the next Store must refuse the file as newer.
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "PRAGMA user_version = 3", nullptr, nullptr, nullptr);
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
  // Any StoreError thrown by the constructor passes here, whatever its message.
  EXPECT_THROW(Store{text}, StoreError);
}

TEST(Store, ARunsBytesComeBackAsSentAndChangesByVersion) {
  TestFolder folder;
  Store store(folder.file("classes.sqlite"));
  // The length 28 is given explicitly so that the zero byte in the middle, and what follows it,
  // are kept. Built from the literal alone, the string would stop at that zero.
  const std::string bytes("Tobias W\xF6hrle\t\t0245817\n\0end", 28);
  store.write([&](Transaction& t) {
    const auto id = t.insert_class("ABC234", "disc_table", "{}", 100);
    // Version trace: the class starts at 0, this call gives 1 (stamped on the student), and the
    // next gives 2 (stamped on the run). The class id is 1 because it is the first row of a new
    // file.
    const auto v1 = t.next_version(id);
    const auto student = t.insert_student(id, std::string(32, 'a'), "Anna", 100, v1);
    RunRecord run;
    run.student = student;
    run.sending = std::string(32, 'b');
    // The value is past the 32-bit range and must come back unchanged.
    run.second = 18446744073;
    run.bytes = bytes;
    run.arrived = 101;
    t.insert_run(id, run, t.next_version(id));
  });
  const auto runs = store.read([](Transaction& t) { return t.runs_since(1, 1); });
  ASSERT_EQ(runs.size(), 1U);
  EXPECT_EQ(runs[0].bytes, bytes);
  EXPECT_EQ(runs[0].second, 18446744073);
  // A new run is "current" and has no verdict.
  EXPECT_EQ(runs[0].state, "current");
  EXPECT_FALSE(runs[0].verdict);
  // runs_since(1, 1) found the run at version 2 while runs_since(1, 2) finds nothing, so "since"
  // means a version strictly greater. The same holds for students at version 1 below.
  EXPECT_TRUE(store.read([](Transaction& t) { return t.runs_since(1, 2); }).empty());
  EXPECT_EQ(store.read([](Transaction& t) { return t.students_since(1, 0); }).size(), 1U);
  EXPECT_TRUE(store.read([](Transaction& t) { return t.students_since(1, 1); }).empty());
}

// Reads the file as raw bytes, so a test can search for text that must, or must not, remain on
// disk.
std::string contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Store, AFileOfThisVersionIsOpenedWithoutAWrite) {
  TestFolder folder;
  const std::string file = folder.file("classes.sqlite");
  { Store store(file); }
  // Nothing in the log: a full disk would not stop the start.
  Store store(file);
  // file_size throws if the log is missing, so this checks both that the log exists and that
  // reopening wrote nothing to it.
  EXPECT_EQ(std::filesystem::file_size(file + "-wal"), 0U);
}

TEST(Store, WhatIsDeletedLeavesTheFileAndTheLog) {
  TestFolder folder;
  const std::string file = folder.file("classes.sqlite");
  Store store(file);
  store.write([&](Transaction& t) {
    const auto id = t.insert_class("ABC234", "disc_table", "{}", 100);
    t.insert_student(id, std::string(32, 'a'), "Zyxwvuts Qponm", 100, t.next_version(id));
  });
  // The nickname must first be found in the raw bytes, so its absence later shows it was erased
  // and not that it was never stored as plain text.
  ASSERT_NE((contents(file) + contents(file + "-wal")).find("Zyxwvuts Qponm"), std::string::npos);
  // Class id 1 is the only class, and deleting it takes its student with it. forget_deleted then
  // empties the log.
  store.write([](Transaction& t) { t.delete_class(1); });
  store.forget_deleted();
  // Only the first word is searched for, so even a partial remnant of the nickname fails the test.
  EXPECT_EQ((contents(file) + contents(file + "-wal")).find("Zyxwvuts"), std::string::npos);
}

TEST(Store, NoChangeIsCommittedOnceTheFileOrItsLogIsGone) {
  // The first pass removes the database file itself and the second only its log. In both, the next
  // write must fail with kind lost.
  for (const char* gone : {"", "-wal"}) {
    TestFolder folder;
    const std::string file = folder.file("classes.sqlite");
    Store store(file);
    store.write([](Transaction& t) { t.insert_class("ABC234", "disc_table", "{}", 100); });
    // The earlier write makes sure there is committed data, and a log, before the removal.
    std::filesystem::remove(file + gone);
    try {
      store.write([](Transaction& t) { t.insert_class("ABC235", "disc_table", "{}", 100); });
      ADD_FAILURE() << "a change was committed with " << file << gone << " deleted";
    } catch (const StoreError& error) {
      EXPECT_EQ(error.kind, StoreError::Kind::lost) << error.what();
    }
    // What it holds can still be read.
    EXPECT_TRUE(store.read([](Transaction& t) { return t.class_by_code("ABC234"); }));
    EXPECT_FALSE(store.read([](Transaction& t) { return t.class_by_code("ABC235"); }));
  }
  // A file replaced by another of the same name is no more the one opened.
  TestFolder folder;
  const std::string file = folder.file("classes.sqlite");
  Store store(file);
  // The opened file is moved aside and an empty file takes its name. The path now leads to a
  // different file than the one the Store opened.
  std::filesystem::rename(file, file + ".old");
  std::ofstream(file) << "";
  // Only the error type is checked here, not its kind.
  EXPECT_THROW(store.write([](Transaction& t) { t.insert_class("ABC235", "x", "{}", 1); }),
               StoreError);
}

// A file of the first version: the teachers' keys themselves, and a
// replaced run's bytes.
TEST(Store, AFileOfVersionOneKeepsItsClassesAndLosesItsKeys) {
  // Builds a version 1 file by hand with raw SQL: one teacher key, a replaced run and a current
  // run, and user_version 1. Opening it with a Store must migrate it.
  TestFolder folder;
  const std::string file = folder.file("classes.sqlite");
  {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    const char* v1 = R"sql(
CREATE TABLE teachers(key TEXT PRIMARY KEY, made INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE classes(id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE, program TEXT NOT NULL,
  setup TEXT NOT NULL, opened INTEGER NOT NULL, open INTEGER NOT NULL DEFAULT 1,
  version INTEGER NOT NULL DEFAULT 0);
CREATE TABLE students(id INTEGER PRIMARY KEY,
  class INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE, phone TEXT NOT NULL,
  nickname TEXT NOT NULL, joined INTEGER NOT NULL, changed INTEGER NOT NULL, UNIQUE(class, phone));
CREATE TABLE runs(id INTEGER PRIMARY KEY,
  class INTEGER NOT NULL REFERENCES classes(id) ON DELETE CASCADE,
  student INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE, sending TEXT NOT NULL,
  second INTEGER NOT NULL, bytes BLOB NOT NULL, arrived INTEGER NOT NULL,
  state TEXT NOT NULL DEFAULT 'current' CHECK(state IN ('current', 'replaced', 'removed')),
  verdict TEXT CHECK(verdict IN ('genuine', 'forged')), value REAL, changed INTEGER NOT NULL,
  UNIQUE(student, sending));
INSERT INTO teachers VALUES('4a4b', 100);
INSERT INTO classes(code, program, setup, opened) VALUES('ABC234', 'disc_table', '{}', 100);
INSERT INTO students VALUES(1, 1, 'aa', 'Anna', 100, 1);
INSERT INTO runs(class, student, sending, second, bytes, arrived, state, changed)
  VALUES(1, 1, 's1', 5, CAST('abc' AS BLOB), 101, 'replaced', 2),
        (1, 1, 's2', 6, CAST('1	100	0.78' AS BLOB), 102, 'current', 3);
PRAGMA user_version = 1;
)sql";
    // ASSERT stops the test when the setup SQL fails, and prints SQLite's message.
    ASSERT_EQ(sqlite3_exec(db, v1, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  {
    // The migration turns each teacher key into a board that holds its digest and keeps the key's
    // made time of 100.
    Store store(file);
    const auto boards = store.read([](Transaction& t) { return t.boards(); });
    ASSERT_EQ(boards.size(), 1U);
    // SHA-256 of "4a4b", as sha256sum gives it.
    EXPECT_EQ(boards[0].digest, "b768527da900d4809901221a430d39328c181e46afb6b7c26d327a524a43b9ad");
    EXPECT_EQ(boards[0].made, 100);
    const auto runs = store.read([](Transaction& t) { return t.runs_since(1, 0); });
    ASSERT_EQ(runs.size(), 2U);
    // The replaced run loses its bytes but gains a digest, while the current run keeps its bytes,
    // including the tabs from the SQL literal.
    EXPECT_EQ(runs[0].bytes, "");
    EXPECT_EQ(runs[0].digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(runs[1].bytes, "1\t100\t0.78");
    // The keys left the file at once.
    EXPECT_EQ((contents(file) + contents(file + "-wal")).find("4a4b"), std::string::npos);
  }
  // After the Store closes, a separate connection finds no table named teachers in sqlite_schema.
  EXPECT_EQ(query(file, "SELECT count(*) FROM sqlite_schema WHERE name = 'teachers'"), "0");
}

}  // namespace
}  // namespace classroom
