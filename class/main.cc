// gridmc-class: the class server. It serves the page to the students' phones
// and the teacher's board, keeps the classes' runs in one SQLite file, and
// tells the boards of each run as it arrives.
#include <httplib.h>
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
#include <mutex>
#include <string>
#include <thread>

#include "class/address.h"
#include "class/class_setup.h"
#include "class/classes.h"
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
    "                    [--page FOLDER]\n"
    "Serves the gridmc page to a class: the students' phones send their runs, the\n"
    "teacher's board shows each as it arrives.\n"
    "  --address ADDRESS   the address to listen on (0.0.0.0: every address of this machine)\n"
    "  --port PORT         the port (8080; 0: any free one)\n"
    "  --data FILE         the data file (~/.local/share/gridmc/classes.sqlite)\n"
    "  --keep DAYS         how long a class is kept, 1 to 365 days (7)\n"
    "  --page FOLDER       the page's folder (the one installed with gridmc-class)\n");

// The page's folder beside the program: BIN/PAGE_FROM_BIN, installed and in
// the build tree alike.
std::string page_beside_program() {
  std::string executable(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", executable.data(), executable.size());
  if (length <= 0 || static_cast<std::size_t>(length) == executable.size()) return PAGE_FROM_BIN;
  executable.resize(static_cast<std::size_t>(length));
  return executable.substr(0, executable.rfind('/') + 1) + PAGE_FROM_BIN;
}

// Makes the data file's folder, and its parent, where missing.
void make_folder_of(const std::string& file) {
  const std::string folder = file.substr(0, file.rfind('/'));
  if (folder.empty() || folder == file) return;
  const std::size_t parent = folder.rfind('/');
  if (parent != std::string::npos && parent > 0) mkdir(folder.substr(0, parent).c_str(), 0700);
  mkdir(folder.c_str(), 0700);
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

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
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

// Ends what waits on it: the stop of the server, the expiry's pauses.
struct Stopping {
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false, stopped = false;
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

  if (options.page.empty()) options.page = page_beside_program();
  if (options.data.empty())
    options.data = default_data_file(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  Terminal terminal;
  try {
    const auto page = read_page(options.page);
    make_folder_of(options.data);
    Store store(options.data);
    Events events;
    SystemClock clock;
    Limits limits;
    limits.keep_seconds = static_cast<std::int64_t>(options.keep_days) * 24 * 3600;

    httplib::Server server;
    RouteSettings settings;
    settings.keep_seconds = limits.keep_seconds;
    // A board's stream holds a thread for as long as it is open, a phone's
    // connection one for its request and a short pause for the next: one
    // thread for each stream allowed, and 100 for the phones.
    const std::size_t threads = settings.board_streams + 100;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // Reusing the address lets a server start again at once after another
    // stopped on it; the library's default, reusing the port, would let two
    // servers listen on one port and share its requests.
    socket_t listening = -1;
    server.set_socket_options([&listening](socket_t socket) {
      const int yes = 1;
      setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      listening = socket;
    });
    server.set_keep_alive_timeout(2);
    server.set_payload_max_length(largest_body());
    int port = options.port;
    if (port == 0) {
      port = server.bind_to_any_port(options.address);
    } else if (!server.bind_to_port(options.address, port)) {
      port = -1;
    }
    if (port < 0) {
      throw std::runtime_error(
          lab::filled(lab::translated("cannot listen on {1} port {2}: {3}"),
                      {options.address, std::to_string(options.port), std::strerror(errno)}));
    }
    // The library listens with a queue of 5 connections: 30 phones at once
    // would find it full and try again a second later. A longer one.
    listen(listening, SOMAXCONN);
    settings.address = students_address(options.address, port);
    const std::string teacher_page = settings.address + "teacher?key=";
    Classes classes(store, events, clock, limits, [&](const std::string& link) {
      terminal.line(lab::translated("The teacher's link was used. A new one, for one use:"));
      terminal.line("    " + teacher_page + link);
    });
    classes.expire();
    add_routes(server, classes, events, page, settings);
    server.set_logger([&terminal](const httplib::Request& req, const httplib::Response& res) {
      // The path alone: a query may hold a student's id or the teacher's
      // link, a body a nickname.
      terminal.line(utc_now() + " " + logged(req.method) + " " + logged(req.path) + " " +
                    std::to_string(res.status));
    });

    terminal.line(
        lab::translated("gridmc-class: the students open this address, or scan the code:"));
    terminal.line("    " + settings.address);
    terminal.line(terminal_qr(settings.address, isatty(STDOUT_FILENO) == 1));
    terminal.line(
        lab::translated("The teacher's board: open this link, which works once, and keep "
                        "it to yourself:"));
    terminal.line("    " + teacher_page + classes.link());
    terminal.line(lab::filled(lab::translated("Classes are kept in {1} for {2} days. Ctrl+C stops "
                                              "the server."),
                              {options.data, std::to_string(options.keep_days)}));

    Stopping stopping;
    std::thread stopper([&] {
      int signal = 0;
      sigwait(&stop_signals, &signal);
      terminal.line(lab::filled(lab::translated("gridmc-class: stopping ({1})"),
                                {signal == SIGINT ? "SIGINT" : "SIGTERM"}));
      events.stop();
      std::unique_lock lock(stopping.mutex);
      stopping.stopping = true;
      stopping.changed.notify_all();
      // A stop before the server listens would be lost: stop until it ends.
      while (!stopping.stopped) {
        server.stop();
        stopping.changed.wait_for(lock, std::chrono::milliseconds(50));
      }
    });
    std::thread expiry([&] {
      std::unique_lock lock(stopping.mutex);
      while (!stopping.changed.wait_for(lock, std::chrono::minutes(10),
                                        [&] { return stopping.stopping; })) {
        lock.unlock();
        try {
          classes.expire();
        } catch (const StoreError& failure) {
          std::fprintf(stderr, "gridmc-class: %s\n", failure.what());
        }
        lock.lock();
      }
    });
    const bool listened = server.listen_after_bind();
    {
      const std::lock_guard lock(stopping.mutex);
      stopping.stopped = true;
      stopping.changed.notify_all();
    }
    if (!stopping.stopping) pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    expiry.join();
    if (!listened && !stopping.stopping) throw std::runtime_error("the server stopped listening");
    terminal.line(lab::translated("gridmc-class: stopped"));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "gridmc-class: %s\n", failure.what());
    return 1;
  }
  return 0;
}
