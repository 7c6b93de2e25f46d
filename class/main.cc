// gridmc-class: the class server. It serves the page to the students'
// phones on the network and, on this computer alone, to the teacher's
// board, keeps the classes' runs in one SQLite file, and tells the boards
// of each run as it arrives.
#include <httplib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "class/address.h"
#include "class/browser.h"
#include "class/class_setup.h"
#include "class/classes.h"
#include "class/connections.h"
#include "class/options.h"
#include "class/page_files.h"
#include "class/qr.h"
#include "class/routes.h"
#include "lab/setup.h"
#include "lab/translation.h"

namespace {

using namespace classroom;

const char* const usage = lab::marked(
    "usage: gridmc-class [--address ADDRESS] [--port PORT] [--data FILE] [--keep DAYS]\n"
    "                    [--page FOLDER] [--board-port PORT] [--no-browser]\n"
    "Serves the gridmc page to a class: the students' phones send their runs, the\n"
    "teacher's board, on this computer, shows each as it arrives.\n"
    "  --address ADDRESS   the address to listen on (0.0.0.0: every address of this machine)\n"
    "  --port PORT         the port (8080; 0: any free one)\n"
    "  --data FILE         the data file (~/.local/share/gridmc/classes.sqlite)\n"
    "  --keep DAYS         how long a class is kept, 1 to 365 days (7)\n"
    "  --page FOLDER       the page's folder (the one installed with gridmc-class)\n"
    "  --board-port PORT   the board's port, on this computer alone (0: any free one)\n"
    "  --no-browser        open no browser: Enter prints a link to the board\n");

// The page's folder beside the program: BIN/PAGE_FROM_BIN, installed and in
// the build tree alike.
std::string page_beside_program() {
  std::string executable(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", executable.data(), executable.size());
  if (length <= 0 || static_cast<std::size_t>(length) == executable.size()) return PAGE_FROM_BIN;
  executable.resize(static_cast<std::size_t>(length));
  return executable.substr(0, executable.rfind('/') + 1) + PAGE_FROM_BIN;
}

// Makes the data file's folder and the folders it lies in, where missing,
// for this user alone.
void make_folder_of(const std::string& file) {
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  if (folder.empty()) return;
  std::error_code ignored;  // opening the file says what is wrong
  std::filesystem::create_directories(folder, ignored);
}

// Whole lines on standard output, one thread at a time.
class Terminal {
 public:
  void line(const std::string& text) {
    const std::lock_guard lock(mutex_);
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

std::string utc_text(std::int64_t seconds, const char* format) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

// A request's method or path as the log shows it: as it is where it is
// plain text without spaces, else quoted with what a terminal would act on
// escaped (the library decodes %0a and %1b in a path), so that a request is
// one line that writes nothing but itself.
std::string logged(const std::string& text) {
  const std::string quoted = lab::quoted(text);
  const bool plain =
      quoted.size() == text.size() + 2 && text.find_first_of(" \"") == std::string::npos;
  return plain ? text : quoted;
}

// Ends what waits on it: the stop of the server, the expiry's pauses, the
// reading of the terminal.
struct Stopping {
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false, stopped = false;
};

// A server with what both have: a thread for each connection it serves at
// once, the address reused but not the port (the library's default,
// SO_REUSEPORT, would let a second server listen on the same port and
// share its requests), a longer queue of connections than the library's
// 5, short pauses between a client's requests.
struct Served {
  Served(ConnectionLimits limits, std::size_t threads) : server(limits) {
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_socket_options([this](socket_t socket) {
      const int yes = 1;
      setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      listening = socket;
    });
    server.set_keep_alive_timeout(2);
    server.set_payload_max_length(largest_body());
  }

  // Binds to `address` and `port` (0: any free one): the port, or -1.
  int bind(const std::string& address, int port) {
    if (port == 0) {
      port = server.bind_to_any_port(address);
    } else if (!server.bind_to_port(address, port)) {
      port = -1;
    }
    // 30 phones at once would find the library's queue of 5 full and try
    // again a second later.
    if (port >= 0) listen(listening, SOMAXCONN);
    return port;
  }

  BoundedServer server;
  socket_t listening = -1;
};

}  // namespace

int main(int argc, char** argv) {
  lab::use_locale_messages();
  Options options;
  std::string error;
  if (!read_options(argc, argv, options, error)) {
    std::fprintf(stderr, "gridmc-class: %s %s\n", error.c_str(),
                 lab::translated("(--help shows the usage)"));
    return 2;
  }
  if (options.help) {
    std::fputs(lab::translated(usage), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  // SIGINT and SIGTERM go to one thread that stops the server; every
  // thread started later inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // The data file and its folders are this user's alone: they hold
  // students' names.
  umask(077);

  if (options.page.empty()) options.page = page_beside_program();
  if (options.data.empty())
    options.data = default_data_file(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  // Static: a browser's end is told from a thread of its own, which may
  // outlive main.
  static Terminal terminal;
  try {
    const auto page = read_page(options.page);
    // The students' server: phones, on the network, each address bounded.
    // The board's: this computer alone, with threads of its own, so that
    // no phone can keep the board waiting. Both listen before the data file
    // is opened: a start that fails leaves no file behind.
    RouteSettings settings;
    ConnectionLimits phones;
    Served students(phones, 256);
    ConnectionLimits boards;
    boards.per_address = settings.board_streams + 64;
    Served board(boards, settings.board_streams + 64);
    const int port = students.bind(options.address, options.port);
    if (port < 0) {
      throw std::runtime_error(
          lab::filled(lab::translated("cannot listen on {1} port {2}: {3}"),
                      {options.address, std::to_string(options.port), std::strerror(errno)}));
    }
    const int board_port = board.bind("127.0.0.1", options.board_port);
    if (board_port < 0) {
      throw std::runtime_error(
          lab::filled(lab::translated("cannot listen on {1} port {2}: {3}"),
                      {"127.0.0.1", std::to_string(options.board_port), std::strerror(errno)}));
    }
    make_folder_of(options.data);
    Store store(options.data);
    // A file an earlier server made, or another program, is this user's
    // alone from now on too.
    for (const std::string& file : {options.data, options.data + "-wal"}) chmod(file.c_str(), 0600);
    ServerClock clock(system_clocks(), store.read([](Transaction& t) { return t.clock_mark(); }));
    // Where the server's own time stands, for the next start; a full disk
    // stops no lesson for it.
    const auto mark_clock = [&] {
      try {
        store.write([&](Transaction& t) { t.set_clock_mark(clock.mark()); });
      } catch (const StoreError& failure) {
        terminal.line(std::string("gridmc-class: ") + failure.what());
      }
    };
    mark_clock();
    Events events;
    Limits limits;
    limits.keep_seconds = static_cast<std::int64_t>(options.keep_days) * 24 * 3600;
    Classes classes(store, events, clock, limits);
    const auto expire = [&] {
      try {
        classes.expire();
      } catch (const StoreError& failure) {
        terminal.line(std::string("gridmc-class: ") + failure.what());
      }
    };
    expire();

    settings.keep_seconds = limits.keep_seconds;
    settings.address = students_address(options.address, port);
    std::once_flag lost_once;
    settings.lost = [&lost_once](const std::string& what) {
      std::call_once(lost_once, [&] { terminal.line("gridmc-class: " + what); });
    };
    add_routes(students.server, Side::students, classes, events, page, settings);
    add_routes(board.server, Side::board, classes, events, page, settings);
    const auto logger = [](const httplib::Request& req, const httplib::Response& res) {
      // The path alone: a query may hold a student's id or the board's
      // link, a body a nickname.
      terminal.line(utc_text(std::time(nullptr), "%Y-%m-%dT%H:%M:%SZ") + " " + logged(req.method) +
                    " " + logged(req.path) + " " + std::to_string(res.status));
    };
    students.server.set_logger(logger);
    board.server.set_logger(logger);

    const std::string board_address = "http://127.0.0.1:" + std::to_string(board_port) + "/";
    terminal.line(
        lab::translated("gridmc-class: the students open this address, or scan the code:"));
    terminal.line("    " + settings.address);
    terminal.line(terminal_qr(settings.address, isatty(STDOUT_FILENO) == 1));
    terminal.line(
        lab::filled(lab::translated("The teacher's board runs on this computer alone, at {1}"),
                    {board_address}));
    const std::int64_t ahead = clock.calendar_seconds() - clock.seconds();
    if (ahead > 120 || ahead < -120) {
      terminal.line(lab::filled(
          lab::translated("This computer's clock says {1}, the server's own time {2} (UTC): the "
                          "server keeps to its own, by which classes are kept."),
          {utc_text(clock.calendar_seconds(), "%Y-%m-%d %H:%M"),
           utc_text(clock.seconds(), "%Y-%m-%d %H:%M")}));
    }
    terminal.line(lab::filled(lab::translated("Classes are kept in {1} for {2} days. Ctrl+C stops "
                                              "the server."),
                              {options.data, std::to_string(options.keep_days)}));

    // The board opens in this computer's browser: no link stands on the
    // terminal, which the class may see. Enter opens it again, or, where
    // no browser opens, prints a link, which works once and on this
    // computer alone.
    std::atomic<bool> opens = options.browser && browser_available();
    const auto open_board = [&] {
      const std::string link = board_address + "teacher?key=" + classes.new_link();
      std::string why;
      if (opens && open_in_browser(link, why, [&opens](const std::string& ended) {
            opens = false;
            terminal.line(lab::filled(
                lab::translated("The browser did not open the board ({1}). Enter prints a link "
                                "to it."),
                {ended}));
          })) {
        terminal.line(
            lab::translated("The board opens in this computer's browser. Enter opens it "
                            "again."));
        return;
      }
      if (opens) {
        opens = false;
        terminal.line(
            lab::filled(lab::translated("The browser did not open the board ({1})."), {why}));
      }
      terminal.line(
          lab::translated("The board's link, for one use, in a browser on this computer alone:"));
      terminal.line("    " + link);
    };
    if (opens) {
      open_board();
    } else {
      terminal.line(lab::translated("Enter prints a link to the teacher's board."));
    }

    Stopping stopping;
    std::thread stopper([&] {
      int signal = 0;
      sigwait(&stop_signals, &signal);
      std::unique_lock lock(stopping.mutex);
      // Woken once the servers stopped of themselves: nothing to stop.
      if (stopping.stopped) return;
      terminal.line(lab::filled(lab::translated("gridmc-class: stopping ({1})"),
                                {signal == SIGINT ? "SIGINT" : "SIGTERM"}));
      events.stop();
      stopping.stopping = true;
      stopping.changed.notify_all();
      // A stop before the servers listen would be lost: stop until they end.
      while (!stopping.stopped) {
        students.server.stop();
        board.server.stop();
        stopping.changed.wait_for(lock, std::chrono::milliseconds(50));
      }
    });
    std::thread expiry([&] {
      std::unique_lock lock(stopping.mutex);
      while (!stopping.changed.wait_for(lock, std::chrono::minutes(10),
                                        [&] { return stopping.stopping; })) {
        lock.unlock();
        mark_clock();
        expire();
        lock.lock();
      }
    });
    // A line on the terminal (Enter) opens the board again.
    std::thread keys([&] {
      for (;;) {
        {
          const std::lock_guard lock(stopping.mutex);
          if (stopping.stopping || stopping.stopped) return;
        }
        pollfd terminal_in{STDIN_FILENO, POLLIN, 0};
        if (poll(&terminal_in, 1, 200) <= 0) continue;
        char typed[256];
        const ssize_t n = read(STDIN_FILENO, typed, sizeof typed);
        if (n <= 0) return;  // no terminal: nothing to wait for
        if (std::memchr(typed, '\n', static_cast<std::size_t>(n)) != nullptr) open_board();
      }
    });
    std::thread boards_served([&] { board.server.listen_after_bind(); });
    const bool listened = students.server.listen_after_bind();
    board.server.stop();
    boards_served.join();
    bool signalled = false;
    {
      const std::lock_guard lock(stopping.mutex);
      signalled = stopping.stopping;
      stopping.stopped = stopping.stopping = true;
      stopping.changed.notify_all();
    }
    // The stopper waits for a signal still: one that it takes for none.
    if (!signalled) pthread_kill(stopper.native_handle(), SIGINT);
    stopper.join();
    expiry.join();
    keys.join();
    mark_clock();
    if (!listened && !signalled) throw std::runtime_error("the server stopped listening");
    terminal.line(lab::translated("gridmc-class: stopped"));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "gridmc-class: %s\n", failure.what());
    return 1;
  }
  return 0;
}
