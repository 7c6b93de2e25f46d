// The class server under a school's load, on this machine: students join
// and send a run each, spread over the first seconds, while a board for
// each class holds its stream open and asks what changed at each event.
// Every answer's time is measured; at the end every run must be on the
// board of its class, as sent. Bounded: it gives up after a minute.
//
//     class_load LINK [--students N] [--boards B] [--seconds S] [--p99-within MS]
//
// LINK is a one-time link to the board the server printed. The boards are
// B classes' boards, one each, on the board's server; the N students are
// spread over them, each from an address of its own (127.0.0.2 on, as
// phones on a network), and start evenly over the first 0.8 S seconds. Exit status 0 when every run
// was stored and is on its board (and, with --p99-within, the 99th
// percentile of the answers' times is within MS milliseconds).
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

struct Settings {
  std::string link;
  int students = 300, boards = 30;
  double seconds = 10, p99_within = 0;
};

// The answers' times in milliseconds, and what failed.
class Record {
 public:
  void time(double milliseconds) {
    const std::lock_guard lock(mutex_);
    times_.push_back(milliseconds);
  }
  void failed(const std::string& what) {
    const std::lock_guard lock(mutex_);
    if (failures_.size() < 20) failures_.push_back(what);
    ++failed_;
  }
  std::vector<double> times() {
    const std::lock_guard lock(mutex_);
    std::sort(times_.begin(), times_.end());
    return times_;
  }
  int failed_count() const { return failed_; }
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  std::mutex mutex_;
  std::vector<double> times_;
  std::vector<std::string> failures_;
  std::atomic<int> failed_ = 0;
};

// A request's answer, timed; a status other than `expected` is a failure.
httplib::Result timed(Record& record, const std::string& what, int expected,
                      const std::function<httplib::Result()>& request) {
  const auto start = Clock::now();
  httplib::Result result = request();
  record.time(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  if (!result) {
    record.failed(what + ": " + httplib::to_string(result.error()));
  } else if (result->status != expected) {
    record.failed(what + ": status " + std::to_string(result->status) + " " + result->body);
  }
  return result;
}

std::string hex_id(int kind, int n) {
  char text[33];
  std::snprintf(text, sizeof text, "%08x%024x", kind, n);
  return text;
}

// A run as disc_table prints it for the class's setup: 10 simulations at
// 100, 200, 500 and 1000 points.
std::string run_of(int student) {
  std::string bytes;
  for (int s = 1; s <= 10; ++s) {
    for (int m : {100, 200, 500, 1000}) {
      char line[64];
      std::snprintf(line, sizeof line, "%d\t%d\t0.%03d\n", s, m, (student * 37 + s * m) % 1000);
      bytes += line;
    }
  }
  return bytes;
}

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const auto at = static_cast<std::size_t>(p / 100 * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(at, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (argument == "--students") {
      settings.students = std::atoi(value), ++i;
    } else if (argument == "--boards") {
      settings.boards = std::atoi(value), ++i;
    } else if (argument == "--seconds") {
      settings.seconds = std::atof(value), ++i;
    } else if (argument == "--p99-within") {
      settings.p99_within = std::atof(value), ++i;
    } else {
      settings.link = argument;
    }
  }
  const std::size_t origin_end = settings.link.find('/', settings.link.find("//") + 2);
  if (settings.link.empty() || origin_end == std::string::npos || settings.boards < 1 ||
      settings.students < settings.boards) {
    std::fprintf(stderr,
                 "usage: class_load LINK [--students N] [--boards B] [--seconds S] "
                 "[--p99-within MS]\n");
    return 2;
  }
  const std::string origin = settings.link.substr(0, origin_end);
  const auto deadline = Clock::now() + std::chrono::minutes(1);
  Record record;

  // The teacher: a key from the link, and a class for each board.
  httplib::Client teacher(origin);
  auto entered = teacher.Get(settings.link.substr(origin_end));
  if (!entered || entered->status != 303) {
    std::fprintf(stderr, "class_load: the link did not give the teacher's key\n");
    return 1;
  }
  const std::string set_cookie = entered->get_header_value("Set-Cookie");
  const std::string cookie = set_cookie.substr(0, set_cookie.find(';'));
  const httplib::Headers as_teacher = {{"Cookie", cookie}};
  const json setup = {{"program", "disc_table"}, {"values", json::object()}};
  std::vector<std::string> codes;
  std::string students_origin;
  for (int b = 0; b < settings.boards; ++b) {
    auto opened = teacher.Post("/api/classes", as_teacher, setup.dump(), "application/json");
    if (!opened || opened->status != 201) {
      std::fprintf(stderr, "class_load: no class opened\n");
      return 1;
    }
    const json answer = json::parse(opened->body);
    codes.push_back(answer["code"]);
    const std::string address = answer["address"];
    students_origin = address.substr(0, address.find('/', address.find("//") + 2));
  }

  // The boards: a stream each, and at each version what changed since.
  std::atomic<bool> done = false;
  std::atomic<int> reconnections = 0;
  std::vector<std::thread> boards;
  // The runs each board has had, when each run was acknowledged and when
  // its board first had it (a run reaches the board within a second, in a
  // class), under one lock: the boards' threads write them while this one
  // counts them.
  std::mutex times_mutex;
  std::vector<std::set<std::int64_t>> seen(codes.size());
  std::map<std::int64_t, Clock::time_point> acknowledged, on_board;
  for (std::size_t b = 0; b < codes.size(); ++b) {
    boards.emplace_back([&, b] {
      httplib::Client stream(origin), asking(origin);
      stream.set_read_timeout(60, 0);  // the server's heartbeat comes every few seconds
      std::int64_t version = 0;
      std::string pending;
      const auto ask = [&](std::int64_t now) {
        auto changed = timed(record, "board", 200, [&] {
          return asking.Get("/api/classes/" + codes[b] + "?since=" + std::to_string(version),
                            as_teacher);
        });
        if (changed && changed->status == 200) {
          const json answer = json::parse(changed->body);
          const auto arrived = Clock::now();
          const std::lock_guard lock(times_mutex);
          for (const json& run : answer["runs"]) {
            seen[b].insert(run["id"].get<std::int64_t>());
            on_board.try_emplace(run["id"].get<std::int64_t>(), arrived);
          }
          version = now;
        }
      };
      while (!done && Clock::now() < deadline) {
        stream.Get(
            "/api/classes/" + codes[b] + "/events", as_teacher,
            [&](const char* data, std::size_t length) {
              pending.append(data, length);
              for (std::size_t end; (end = pending.find("\n\n")) != std::string::npos;) {
                const std::string event = pending.substr(0, end);
                pending.erase(0, end + 2);
                const std::size_t at = event.find("data: ");
                if (event.find("event: version") != std::string::npos && at != std::string::npos) {
                  const std::int64_t now = std::stoll(event.substr(at + 6));
                  if (now > version) ask(now);
                }
              }
              return !done;
            });
        pending.clear();
        if (!done) {  // as a browser's EventSource, again after a pause
          ++reconnections;
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
      }
    });
  }

  // The students, each at its time: join, then send a run.
  const auto start = Clock::now();
  std::atomic<int> next = 0, stored = 0;
  std::atomic<long> late_ms = 0;
  std::vector<std::thread> workers;
  for (int w = 0; w < 48; ++w) {
    workers.emplace_back([&] {
      for (int s; (s = next++) < settings.students;) {
        const auto due =
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                        0.8 * settings.seconds * s / settings.students));
        std::this_thread::sleep_until(due);
        late_ms = std::max<long>(
            late_ms,
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - due).count());
        httplib::Client phone(students_origin);
        // A phone's own address: the library binds to a name that is no
        // interface's as to an address.
        phone.set_interface("127.0." + std::to_string((s + 2) / 256) + "." +
                            std::to_string((s + 2) % 256));
        const std::string& code = codes[static_cast<std::size_t>(s) % codes.size()];
        std::string nickname = "Student ";
        nickname += std::to_string(s);
        const json join = {{"code", code}, {"student", hex_id(1, s)}, {"nickname", nickname}};
        if (!timed(record, "join", 200,
                   [&] { return phone.Post("/api/join", join.dump(), "application/json"); }))
          continue;
        const json run = {{"code", code},   {"student", hex_id(1, s)},  {"sending", hex_id(2, s)},
                          {"setup", setup}, {"second", 1765000000 + s}, {"bytes", run_of(s)}};
        auto sent = timed(record, "send", 201,
                          [&] { return phone.Post("/api/runs", run.dump(), "application/json"); });
        if (sent && sent->status == 201) {
          ++stored;
          const auto now = Clock::now();
          const std::lock_guard lock(times_mutex);
          acknowledged.try_emplace(json::parse(sent->body)["run"].get<std::int64_t>(), now);
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  const double sending_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The boards see the last runs within a second or so of their sending.
  while (Clock::now() < deadline) {
    std::size_t on_boards = 0;
    {
      const std::lock_guard lock(times_mutex);
      for (const auto& runs : seen) on_boards += runs.size();
    }
    if (static_cast<int>(on_boards) >= stored) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Closing the classes tells each board a last change, which ends its stream.
  done = true;
  for (const std::string& code : codes)
    teacher.Post("/api/classes/" + code + "/close", as_teacher, "{}", "application/json");
  for (std::thread& board : boards) board.join();

  // Every run on the board of its class, as it was sent.
  int checked = 0;
  for (std::size_t b = 0; b < codes.size(); ++b) {
    auto board = teacher.Get("/api/classes/" + codes[b] + "?since=0", as_teacher);
    if (!board || board->status != 200) {
      record.failed("the board of " + codes[b]);
      continue;
    }
    const json answer = json::parse(board->body);
    for (const json& run : answer["runs"]) {
      const auto s = static_cast<int>(run["second"].get<std::int64_t>() - 1765000000);
      if (run["state"] != "current" || run["bytes"] != run_of(s) ||
          static_cast<std::size_t>(s) % codes.size() != b) {
        record.failed("run " + std::to_string(run["id"].get<std::int64_t>()) + " is not as sent");
      }
      ++checked;
    }
  }
  std::size_t on_boards = 0;
  for (const auto& runs : seen) on_boards += runs.size();

  // From the answer to a sending to its board's having it: a board may ask
  // before the sender has its answer (then 0).
  std::vector<double> delays;
  for (const auto& [run, at] : acknowledged) {
    const auto found = on_board.find(run);
    if (found != on_board.end())
      delays.push_back(
          std::max(0.0, std::chrono::duration<double, std::milli>(found->second - at).count()));
  }
  std::sort(delays.begin(), delays.end());
  const std::vector<double> times = record.times();
  std::printf(
      "students %d, boards %d: %d runs stored in %.1f s, %d on the boards as sent, %zu seen "
      "by the boards' streams (%d reconnections)\n"
      "answers %zu: median %.1f ms, 90th percentile %.1f ms, 99th percentile %.1f ms, "
      "slowest %.1f ms; a student started at most %ld ms late\n"
      "a run on its board after its answer: median %.1f ms, 99th percentile %.1f ms, "
      "at most %.1f ms\n",
      settings.students, settings.boards, stored.load(), sending_seconds, checked, on_boards,
      reconnections.load(), times.size(), percentile(times, 50), percentile(times, 90),
      percentile(times, 99), times.empty() ? 0 : times.back(), late_ms.load(),
      percentile(delays, 50), percentile(delays, 99), delays.empty() ? 0 : delays.back());
  for (const std::string& failure : record.failures()) std::printf("failed: %s\n", failure.c_str());
  bool passed = record.failed_count() == 0 && stored == settings.students &&
                checked == settings.students && static_cast<int>(on_boards) == settings.students;
  if (settings.p99_within > 0 && percentile(times, 99) > settings.p99_within) {
    std::printf("the 99th percentile is beyond %.0f ms\n", settings.p99_within);
    passed = false;
  }
  return passed ? 0 : 1;
}
