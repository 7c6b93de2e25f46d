#ifndef CLASS_CONNECTIONS_H
#define CLASS_CONNECTIONS_H

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

// A server that holds each connection to bounds before the library parses
// a request from it. cpp-httplib (0.11) reads a request's head a byte at a
// time, each within its read timeout however slowly they come, takes any
// number of headers, and answers a Range of any number of parts with a
// copy of the answer for each; its thread pool gives each connection a
// thread. Here a connection first reads its request's head whole, within a
// time and a size, and its body within a time; an address holds a bounded
// number of connections at once; and ranges and the encodings a client
// takes are ignored, so that every answer is the whole answer, once, as it
// is (the library would compress each anew).
namespace classroom {

struct ConnectionLimits {
  std::size_t per_address = 64;                 // connections open at once
  std::size_t head_bytes = 16384;               // the request line and headers
  std::size_t head_lines = 100;                 // of them
  std::chrono::milliseconds head_time{10000};   // from the request's first byte
  std::chrono::milliseconds body_time{60000};   // from the head's end
  std::chrono::milliseconds body_pause{10000};  // of the body, with no byte
  std::chrono::milliseconds idle_time{2000};    // before the next request
  std::chrono::milliseconds write_time{5000};   // a write's wait for room
};

class BoundedServer : public httplib::Server {
 public:
  explicit BoundedServer(ConnectionLimits limits) : limits_(limits) {}

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool admit(const std::string& address);
  void release(const std::string& address);

  const ConnectionLimits limits_;
  std::mutex mutex_;
  std::map<std::string, std::size_t> open_;  // by address, while any is open
};

// The address of a connection's peer as text (an IPv4 address mapped into
// IPv6 as IPv4); empty when the socket has none.
std::string peer_address(socket_t sock);

}  // namespace classroom

#endif
