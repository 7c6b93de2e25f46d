#ifndef CLASS_ROUTES_H
#define CLASS_ROUTES_H

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <string>

#include "class/classes.h"
#include "class/events.h"
#include "class/page_files.h"

// The HTTP face of the classes (class/wire.json is the table of its
// routes): a handler a route reads and checks a request into values, asks
// the classes, and writes the answer as JSON. Every refusal is one line of
// JSON, {"error", "code"}, with a 4xx or 5xx status.
namespace classroom {

struct RouteSettings {
  std::string address;                        // the address students open, ending in "/"
  std::size_t board_streams = 60;             // open event streams at most
  std::chrono::milliseconds heartbeat{5000};  // a stream's comment when nothing changed
  std::int64_t keep_seconds = 7 * 24 * 3600;  // how long the teacher's cookie lasts
};

void add_routes(httplib::Server& server, Classes& classes, Events& events,
                const std::map<std::string, PageFile>& page, const RouteSettings& settings);

}  // namespace classroom

#endif
