/*
 * Starts the browser on a link without waiting for it. open_in_browser makes a list of candidate
 * commands, either $BROWSER's colon-separated entries or xdg-open when only a display is set. It
 * splits each command into words with words_of and spawns them in order through started until one
 * starts. A detached thread then waits for that process and passes any end other than exit status
 * 0 to the `ended` callback. browser_available applies the same environment test without starting
 * anything.
 */
#include "class/browser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "lab/translation.h"

namespace classroom {
namespace {

// A variable counts only when present and non-empty, so an empty $DISPLAY is treated like an
// absent one.
const char* set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The words of one of $BROWSER's commands, split at spaces, %s the link.
std::vector<std::string> words_of(const std::string& command, const std::string& link) {
  std::vector<std::string> words;
  bool linked = false;
  // Runs of spaces give empty words, which are dropped, and only the first %s in a word is
  // replaced. Example: "firefox --new-window %s" with link L gives {"firefox", "--new-window", L},
  // and "w3m" gives {"w3m", L}.
  for (std::size_t at = 0; at < command.size();) {
    const std::size_t end = std::min(command.find(' ', at), command.size());
    std::string word = command.substr(at, end - at);
    if (const auto mark = word.find("%s"); mark != std::string::npos) {
      word.replace(mark, 2, link);
      linked = true;
    }
    if (!word.empty()) words.push_back(word);
    at = end + 1;
  }
  if (!linked) words.push_back(link);
  return words;
}

// Starts `words` with its standard streams on /dev/null (a browser's
// messages are not the teacher's terminal's); its process, or -1.
pid_t started(const std::vector<std::string>& words) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input opens read-only, and output and error open write-only.
  for (int stream : {0, 1, 2})
    posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream ? O_WRONLY : O_RDONLY,
                                     0);
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t process = -1;
  // posix_spawnp searches PATH for the first word. The argv pointers point into `words`, which
  // outlives the call.
  const int failed = posix_spawnp(&process, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? process : -1;
}

}  // namespace

bool browser_available() { return set("BROWSER") || set("DISPLAY") || set("WAYLAND_DISPLAY"); }

bool open_in_browser(const std::string& link, std::string& why,
                     std::function<void(const std::string&)> ended) {
  std::vector<std::string> commands;
  if (const char* browsers = set("BROWSER")) {
    const std::string list = browsers;
    // Clamping `end` to the size lets the last entry be taken, and empty entries are skipped.
    // Example: "a::b:" gives {"a", "b"}.
    for (std::size_t at = 0; at <= list.size();) {
      const std::size_t end = std::min(list.find(':', at), list.size());
      if (end > at) commands.push_back(list.substr(at, end - at));
      at = end + 1;
    }
  } else if (set("DISPLAY") || set("WAYLAND_DISPLAY")) {
    commands.emplace_back("xdg-open");
  }
  if (commands.empty()) {
    why = lab::translated("no browser here: no desktop session, and $BROWSER is not set");
    return false;
  }
  for (const std::string& command : commands) {
    const auto words = words_of(command, link);
    const pid_t process = started(words);
    // A command that cannot be spawned is skipped, and the next one is tried.
    if (process < 0) continue;
    // A browser may run until it is closed: its end is waited for aside.
    std::thread([process, name = words[0], ended = std::move(ended)] {
      int status = 0;
      // waitpid is retried when a signal interrupts it.
      while (waitpid(process, &status, 0) < 0 && errno == EINTR) {
      }
      if (ended && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        ended(WIFEXITED(status)
                  ? lab::filled(lab::translated("{1} ended with status {2}"),
                                {name, std::to_string(WEXITSTATUS(status))})
                  : lab::filled(lab::translated("{1} was stopped by a signal"), {name}));
      }
    }).detach();
    return true;
  }
  // The message names only the first command, even when several were tried.
  why = lab::filled(lab::translated("{1} could not be started"), {commands.front()});
  return false;
}

}  // namespace classroom
