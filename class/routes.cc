/*
 * Connects the class server's HTTP routes to an httplib server: the page files, the teacher's
 * one-time sign-in link that sets a cookie, teacher-only JSON routes on classes and runs, a
 * server-sent event stream for each class, and the students' join, send and picture routes.
 * Handlers report a problem by throwing Refusal, StoreError or another exception, and the
 * exception handler turns each into one line of JSON. A pre-routing handler refuses bodies that
 * have no length or are compressed, and the error handler gives the library's own refusals the
 * same JSON form. Body checks a request's JSON against exactly the fields its route names.
 */
#include "class/routes.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

#include "class/class_setup.h"
#include "class/nickname.h"
#include "class/qr.h"

namespace classroom {
namespace {

using nlohmann::json;
constexpr char cookie_name[] = "gridmc_teacher";

// An error as the page reads it: one line of JSON.
void error(httplib::Response& res, int status, const std::string& code, std::string message) {
  // Bytes 0 to 31 become spaces, so the message stays on one line. The c >= 0 test keeps UTF-8
  // bytes whether char is signed or not.
  std::replace_if(
      message.begin(), message.end(), [](char c) { return c >= 0 && c < ' '; }, ' ');
  res.status = status;
  res.set_content(json{{"error", message}, {"code", code}}.dump(), "application/json");
}

void answer(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // no-store keeps a browser from reusing a stale answer from any JSON route.
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(), "application/json");
}

// The bytes of a run (ISO 8859-1) as JSON text, and back.
std::string utf8_of(const std::string& bytes) {
  // Each byte becomes the code point of the same value. For example, 0xE9 becomes 0xC3 (0xC0 |
  // 0xE9 >> 6) followed by 0xA9 (0x80 | 0xE9 & 0x3F).
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

// The inverse of utf8_of: each code point up to 0xFF becomes one byte, so "é" gives 0xE9. A
// character such as "€" is refused with a 400.
std::string bytes_of(const std::string& text) {
  const auto points = decoded_utf8(text);
  if (!points) throw Refusal(400, "bytes", "the run's bytes are not UTF-8 text");
  std::string bytes;
  for (const char32_t c : *points) {
    if (c > 0xFF) throw Refusal(400, "bytes", "the run holds a character that no program prints");
    bytes += static_cast<char>(c);
  }
  return bytes;
}

json setup_json(const SetupText& setup) {
  return {{"program", setup.program}, {"values", setup.values}};
}

json class_json(const ClassRecord& record, const RouteSettings& settings) {
  // The code is appended to the address as it stands; the same text is both sent to the board and
  // encoded as the QR rows.
  const std::string address = settings.address + "?class=" + record.code;
  return {{"code", record.code},       {"setup", setup_json(Classes::setup_of(record))},
          {"open", record.open},       {"opened", record.opened},
          {"version", record.version}, {"address", address},
          {"qr", qr_rows(address)}};
}

json optional_json(const std::optional<std::string>& value) {
  return value ? json(*value) : json(nullptr);
}

json optional_json(const std::optional<double>& value) {
  return value ? json(*value) : json(nullptr);
}

json run_json(const RunRecord& run) {
  return {{"id", run.id},
          {"student", run.student},
          {"state", run.state},
          {"second", run.second},
          {"bytes", run.state == "current" ? json(utf8_of(run.bytes)) : json(nullptr)},
          {"arrived", run.arrived},
          {"verdict", optional_json(run.verdict)},
          {"value", optional_json(run.value)}};
}

// A request's JSON body: an object of exactly the route's fields.
class Body {
 public:
  // Content-Type is matched as a prefix, so "application/json; charset=utf-8" passes. Parsing does
  // not throw; bad JSON comes back discarded. The two loops leave an object with exactly the named
  // fields, none missing and none extra.
  Body(const httplib::Request& req, std::initializer_list<const char*> fields) {
    if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0)
      throw Refusal(415, "type",
                    "the request's body must be JSON (Content-Type: application/json)");
    value_ = json::parse(req.body, nullptr, false);
    if (value_.is_discarded() || !value_.is_object())
      throw Refusal(400, "json", "the request's body is no JSON object");
    for (const auto& item : value_.items()) {
      const std::string& name = item.key();
      if (std::none_of(fields.begin(), fields.end(), [&](const char* f) { return name == f; }))
        throw Refusal(400, "field", "the route takes no field " + json(name).dump());
    }
    for (const char* field : fields) {
      if (!value_.contains(field))
        throw Refusal(400, "field", std::string("the request lacks the field \"") + field + "\"");
    }
  }

  // `name` must be one of the constructor's fields. For any other, at() throws, and that exception
  // reaches the exception handler as a 500.
  const json& operator[](const char* name) const { return value_.at(name); }

  std::string text(const char* name) const {
    if (!value_.at(name).is_string()) wrong(name, "text");
    return value_.at(name).get<std::string>();
  }

  long long integer(const char* name) const {
    const json& v = value_.at(name);
    // A float such as 3.0 is refused. So is an unsigned value above LLONG_MAX, such as
    // 18446744073709551615, which would otherwise wrap when converted.
    if (!v.is_number_integer() ||
        (v.is_number_unsigned() && v.get<std::uint64_t>() > std::numeric_limits<long long>::max()))
      wrong(name, "a whole number");
    return v.get<long long>();
  }

  bool boolean(const char* name) const {
    if (!value_.at(name).is_boolean()) wrong(name, "true or false");
    return value_.at(name).get<bool>();
  }

  std::optional<double> number_or_null(const char* name) const {
    const json& v = value_.at(name);
    if (v.is_null()) return std::nullopt;
    if (!v.is_number()) wrong(name, "a number or null");
    // Whole numbers are taken too, converted to double.
    return v.get<double>();
  }

  // A setup: {"program": text, "values": {name: text}}; `name` the field
  // that holds it, or none for the whole body.
  SetupText setup(const char* name = nullptr) const {
    const json& v = name ? value_.at(name) : value_;
    const char* what = name ? name : "the setup";
    // Two members, both "program" and "values", means no third key can be present.
    if (!v.is_object() || v.size() != 2 || !v.contains("program") || !v.contains("values") ||
        !v["program"].is_string() || !v["values"].is_object())
      wrong(what, "{\"program\": text, \"values\": {parameter: text}}");
    SetupText setup{v["program"].get<std::string>(), {}};
    for (const auto& [parameter, text] : v["values"].items()) {
      if (!text.is_string()) wrong(what, "parameters whose values are text");
      setup.values[parameter] = text.get<std::string>();
    }
    return setup;
  }

 private:
  [[noreturn]] static void wrong(const char* name, const std::string& takes) {
    throw Refusal(400, "field", std::string("\"") + name + "\" takes " + takes);
  }
  json value_;
};

// Looks through every Cookie header and every "; "-separated pair and returns the value of the
// first pair named cookie_name. With none, it returns empty text, which is_teacher is then asked
// about.
std::string teacher_cookie(const httplib::Request& req) {
  for (std::size_t i = 0; i < req.get_header_value_count("Cookie"); ++i) {
    const std::string header = req.get_header_value("Cookie", i);
    std::size_t at = 0;
    while (at < header.size()) {
      const std::size_t end = std::min(header.find(';', at), header.size());
      std::string pair = header.substr(at, end - at);
      pair.erase(0, pair.find_first_not_of(' '));
      if (pair.rfind(std::string(cookie_name) + "=", 0) == 0)
        return pair.substr(std::size(cookie_name));
      at = end + 1;
    }
  }
  return "";
}

std::int64_t whole(const std::string& text, const char* what) {
  std::int64_t value = -1;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts a minus sign, so negative values are caught by the value < 0 test. Digit
  // strings too long for int64 fail as out of range.
  if (text.empty() || failure != std::errc() || end != text.data() + text.size() || value < 0)
    throw Refusal(400, "number", std::string(what) + " takes a whole number");
  return value;
}

}  // namespace

void add_routes(httplib::Server& server, Classes& classes, Events& events,
                const std::map<std::string, PageFile>& page, const RouteSettings& settings) {
  // Each teacher route calls this before reading its body or parameters, so a request without the
  // teacher's cookie is refused with 403 before anything else.
  const auto teacher = [&classes](const httplib::Request& req) {
    if (!classes.is_teacher(teacher_cookie(req))) {
      throw Refusal(403, "teacher",
                    "only the teacher's board may do this: open the link gridmc-class printed");
    }
  };

  for (const auto& [path, file] : page) {
    // The handler holds a reference into `page`, so the map must outlive the server.
    server.Get(path, [&file = file](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "no-cache");
      res.set_header("X-Content-Type-Options", "nosniff");
      res.set_header("Referrer-Policy", "no-referrer");
      // The page's own policy is in it; this one, which only a header can
      // give, keeps the board out of another site's frame.
      res.set_header("Content-Security-Policy", "frame-ancestors 'none'");
      res.set_content(file.content, file.type);
    });
  }

  // Refusals here are answered as plain text, not through the JSON error form. no-referrer keeps
  // this address and its key out of the Referer of the page the 303 redirect leads to.
  server.Get("/teacher", [&classes, settings](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Referrer-Policy", "no-referrer");
    try {
      const std::string key = classes.use_link(req.get_param_value("key"));
      res.set_header("Set-Cookie", std::string(cookie_name) + "=" + key +
                                       "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
                                       std::to_string(settings.keep_seconds));
      res.set_redirect("/?board", 303);
    } catch (const Refusal& refusal) {
      res.status = refusal.status;
      res.set_content(std::string(refusal.what()) + "\n", "text/plain; charset=utf-8");
    }
  });

  server.Post("/api/classes",
              [&classes, teacher, settings](const httplib::Request& req, httplib::Response& res) {
                teacher(req);
                const Body body(req, {"program", "values"});
                answer(res, 201, class_json(classes.open_class(body.setup()), settings));
              });

  server.Get("/api/classes",
             [&classes, teacher, settings](const httplib::Request& req, httplib::Response& res) {
               teacher(req);
               json list = json::array();
               for (const ClassRecord& record : classes.classes())
                 list.push_back(class_json(record, settings));
               answer(res, 200, {{"classes", list}});
             });

  server.Get(R"(/api/classes/([^/]+))", [&classes, teacher, settings](const httplib::Request& req,
                                                                      httplib::Response& res) {
    teacher(req);
    const std::int64_t since =
        req.has_param("since") ? whole(req.get_param_value("since"), "since") : 0;
    const Board board = classes.board(req.matches[1].str(), since);
    json students = json::array(), runs = json::array();
    for (const StudentRecord& student : board.students) {
      students.push_back(
          {{"id", student.id}, {"nickname", student.nickname}, {"joined", student.joined}});
    }
    for (const RunRecord& run : board.runs) runs.push_back(run_json(run));
    answer(res, 200,
           {{"class", class_json(board.record, settings)}, {"students", students}, {"runs", runs}});
  });

  server.Get(R"(/api/classes/([^/]+)/events)", [&classes, &events, teacher, settings](
                                                   const httplib::Request& req,
                                                   httplib::Response& res) {
    teacher(req);
    const std::string code = req.matches[1].str();
    // The class is looked up first, so an unknown code is refused before a stream slot is taken,
    // and nothing then needs a leave().
    const std::int64_t version =
        classes.board(code, std::numeric_limits<std::int64_t>::max()).record.version;
    if (!events.enter(settings.board_streams))
      throw Refusal(503, "busy", "the server holds as many boards as it can");
    res.set_header("Cache-Control", "no-store");
    // Shared across calls of the provider. -1 marks the first call, which sends the current
    // version and asks the browser to reconnect after 2000 ms.
    auto seen = std::make_shared<std::int64_t>(-1);
    res.set_chunked_content_provider(
        "text/event-stream",
        [&events, code, version, seen, heartbeat = settings.heartbeat](std::size_t,
                                                                       httplib::DataSink& sink) {
          const auto send = [&sink](const std::string& text) {
            return sink.write(text.data(), text.size());
          };
          if (*seen < 0) {
            *seen = version;
            return send("retry: 2000\nevent: version\ndata: " + std::to_string(version) + "\n\n");
          }
          std::int64_t now = 0;
          // Waits until the class changes past `seen` or `heartbeat` runs out. Returning false
          // ends the stream; a deleted class is told, then closed with done().
          switch (events.wait(code, *seen, heartbeat, now)) {
            case Events::Outcome::changed:
              *seen = now;
              return send("event: version\ndata: " + std::to_string(now) + "\n\n");
            case Events::Outcome::deleted:
              if (!send("event: deleted\ndata: 0\n\n")) return false;
              sink.done();
              return true;
            case Events::Outcome::timeout:
              // A comment line that the event stream ignores, sent so the connection shows
              // activity between changes.
              return send(": still here\n\n");
            case Events::Outcome::stopped:
              break;
          }
          return false;
        },
        [&events](bool) { events.leave(); });
  });

  server.Post(R"(/api/classes/([^/]+)/close)",
              [&classes, teacher, settings](const httplib::Request& req, httplib::Response& res) {
                teacher(req);
                // No fields means the body must be exactly the JSON object {}.
                const Body body(req, {});
                answer(res, 200, class_json(classes.close_class(req.matches[1].str()), settings));
              });

  server.Delete(R"(/api/classes/([^/]+))",
                [&classes, teacher](const httplib::Request& req, httplib::Response& res) {
                  teacher(req);
                  classes.delete_class(req.matches[1].str());
                  answer(res, 200, {{"deleted", req.matches[1].str()}});
                });

  server.Delete(R"(/api/classes/([^/]+)/runs/(\d+))",
                [&classes, teacher](const httplib::Request& req, httplib::Response& res) {
                  teacher(req);
                  // The route's \d+ allows any number of digits, and whole refuses one beyond
                  // int64.
                  const std::int64_t run = whole(req.matches[2].str(), "a run");
                  classes.remove_run(req.matches[1].str(), run);
                  answer(res, 200, {{"removed", run}});
                });

  server.Post(R"(/api/classes/([^/]+)/runs/(\d+)/verdict)",
              [&classes, teacher](const httplib::Request& req, httplib::Response& res) {
                teacher(req);
                // Both fields are required; "value" may be null but not absent.
                const Body body(req, {"genuine", "value"});
                const RunRecord run =
                    classes.judge(req.matches[1].str(), whole(req.matches[2].str(), "a run"),
                                  body.boolean("genuine"), body.number_or_null("value"));
                answer(res, 200, run_json(run));
              });

  // No teacher check: any phone may join, and its remote address goes to join.
  server.Post("/api/join", [&classes](const httplib::Request& req, httplib::Response& res) {
    const Body body(req, {"code", "student", "nickname"});
    const Joined joined = classes.join(body.text("code"), body.text("student"),
                                       body.text("nickname"), req.remote_addr);
    answer(res, 200,
           {{"code", joined.record.code},
            {"setup", setup_json(Classes::setup_of(joined.record))},
            {"open", joined.record.open},
            {"nickname", joined.nickname}});
  });

  server.Post("/api/runs", [&classes](const httplib::Request& req, httplib::Response& res) {
    const Body body(req, {"code", "student", "sending", "setup", "second", "bytes"});
    // A braced list is evaluated left to right, so fields are checked in this order, and any bad
    // field is refused before send runs.
    Sending sending{body.text("code"),   body.text("student"),   body.text("sending"),
                    body.setup("setup"), body.integer("second"), bytes_of(body.text("bytes"))};
    const Sent sent = classes.send(sending, req.remote_addr);
    // 200 when sent.again is set, 201 otherwise.
    answer(res, sent.again ? 200 : 201, {{"sending", sending.sending}, {"run", sent.run}});
  });

  server.Get("/api/picture", [&classes](const httplib::Request& req, httplib::Response& res) {
    // A missing query parameter reads as empty text.
    const Picture picture = classes.picture(req.get_param_value("code"),
                                            req.get_param_value("student"), req.remote_addr);
    json own = nullptr;
    if (picture.own) {
      own = {{"sending", picture.own->sending},
             {"state", picture.own->state},
             {"second", picture.own->second},
             {"verdict", optional_json(picture.own->verdict)},
             {"value", optional_json(picture.own->value)}};
    }
    answer(res, 200,
           {{"code", picture.record.code},
            {"setup", setup_json(Classes::setup_of(picture.record))},
            {"open", picture.record.open},
            {"joined", picture.joined},
            {"sent", picture.sent},
            {"marks", picture.marks},
            {"own", own}});
  });

  server.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                  std::exception_ptr thrown) {
    try {
      std::rethrow_exception(thrown);
    } catch (const Refusal& refusal) {
      error(res, refusal.status, refusal.code, refusal.what());
    } catch (const StoreError& failure) {
      // A full disk gets its own status, 507, and its own code.
      if (failure.full) {
        error(res, 507, "disk_full", "the server's disk is full: nothing was stored");
      } else {
        error(res, 500, "store", std::string("the server's data file failed: ") + failure.what());
      }
    } catch (const std::exception& failure) {
      error(res, 500, "server", failure.what());
    }
  });

  // The library holds a body to the largest it takes only by its
  // Content-Length: one sent in chunks, one that runs until the connection
  // closes, and one it would decompress it reads whole, however large. No
  // browser sends them; each is refused before its body is read.
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    // For example, a POST with "Transfer-Encoding: chunked", or with no Content-Length, gets a
    // 411. A GET without Content-Length passes.
    const std::string encoding = req.get_header_value("Content-Encoding");
    // The methods whose body the library reads without a length (DELETE
    // only with one).
    const bool has_body =
        req.method == "POST" || req.method == "PUT" || req.method == "PATCH" || req.method == "PRI";
    if (!encoding.empty() && encoding != "identity") {
      error(res, 415, "encoding", "the request's body must not be compressed");
    } else if (req.has_header("Transfer-Encoding") ||
               (has_body && !req.has_header("Content-Length"))) {
      error(res, 411, "length", "the request must give its body's length (Content-Length)");
    } else {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    // What follows on the connection is the body refused, no request.
    res.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  });

  // What the library refuses itself (a malformed request, a body too large,
  // an unknown path) in the same form.
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&,
                                                                   httplib::Response& res) {
    // A body already set means a route or error() has answered; it is left as it is.
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    const int status = res.status;
    // 404 and 413 get their own codes and messages. Any other status becomes "request" with its
    // number in the message.
    const std::string code = status == 404 ? "not_found" : status == 413 ? "too_large" : "request";
    const std::string message =
        status == 404   ? "no such page or route"
        : status == 413 ? "the request is larger than any the server takes"
                        : "the request was refused (HTTP status " + std::to_string(status) + ")";
    error(res, status, code, message);
    return httplib::Server::HandlerResponse::Handled;
  }));
}

}  // namespace classroom
