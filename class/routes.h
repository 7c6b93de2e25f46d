#ifndef CLASS_ROUTES_H
#define CLASS_ROUTES_H

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "class/classes.h"
#include "class/events.h"
#include "class/page_files.h"

// The HTTP face of the classes. class/wire.json, built into the server, is
// the table of its routes: each route's method and path, and who may ask
// it, which decides the server it is on and whether it asks for a key. The
// students' server (on the network) has the students' routes; the board's
// server, which listens on this computer alone, the teacher's: a request
// from a phone reaches no teacher's route, with a key or without. A
// handler reads and checks a request into values, asks the classes, and
// writes the answer as JSON. Every refusal is one line of JSON, {"error",
// "code"}, with a 4xx or 5xx status.
namespace classroom {

enum class Side { students, board };

struct RouteSettings {
  std::string address;                        // the address students open, ending in "/"
  std::size_t board_streams = 60;             // open event streams at most
  std::chrono::milliseconds heartbeat{5000};  // a stream's comment when nothing changed
  std::int64_t keep_seconds = std::int64_t{7} * 24 * 3600;  // how long the teacher's cookie lasts
  // Hears, once, that the data file was lost (deleted or replaced).
  std::function<void(const std::string&)> lost;
};

void add_routes(httplib::Server& server, Side side, Classes& classes, Events& events,
                const std::map<std::string, PageFile>& page, const RouteSettings& settings);

// The routes of the table: name, method, path (a pattern of the library's,
// its parameters caught in order) and side; for the tests, which hold every
// handler to a route and every route to a handler.
struct TableRoute {
  std::string name, method, pattern;
  Side side;
  bool teacher;  // asks for a board's key
};
std::vector<TableRoute> table_routes();
std::vector<std::string> handled_routes();

// The wire table as the server was built with it.
extern const char* const wire_json;

}  // namespace classroom

#endif
