#ifndef CLASS_TEST_FOLDER_H
#define CLASS_TEST_FOLDER_H

#include <cstdlib>
#include <filesystem>
#include <string>

// A new folder for a test's files, removed with everything in it at the
// end of the test.
class TestFolder {
 public:
  TestFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "gridmc-class-XXXXXX").string();
    path_ = mkdtemp(name.data());
  }
  ~TestFolder() { std::filesystem::remove_all(path_); }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A clock that reads what the test set, as a system clock would read it.
#include "class/clock.h"
class SetClock : public classroom::Clock {
 public:
  std::int64_t now = 1765000000000;  // 2025-12-06, milliseconds
  std::int64_t milliseconds() override { return now; }
};

#endif
