#include "class/connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace classroom {
namespace {

using Moment = std::chrono::steady_clock::time_point;
using std::chrono::milliseconds;

// Milliseconds left until `deadline`, for poll: 0 when it has passed.
int left_until(Moment deadline) {
  const auto left =
      std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<milliseconds::rep>(left.count(), 0, 1 << 30));
}

// Whether `events` come on `sock` before `deadline`.
bool ready(socket_t sock, short events, Moment deadline) {
  pollfd watched{sock, events, 0};
  for (;;) {
    const int n = poll(&watched, 1, left_until(deadline));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

// An address as text, and its port; an IPv4 address mapped into IPv6 as
// IPv4, so that one peer is one address however the socket was made.
std::string address_text(const sockaddr_storage& address, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    port = ntohs(v4.sin_port);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    port = ntohs(v6.sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
      inet_ntop(AF_INET, v6.sin6_addr.s6_addr + 12, text, sizeof text);
    } else {
      inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    }
  }
  return text;
}

// A connection as the library reads and writes it: its requests' heads
// read whole first, then their bodies, each before its deadline.
class ConnectionStream : public httplib::Stream {
 public:
  enum class Head { read, closed, too_large, too_slow };

  ConnectionStream(socket_t sock, milliseconds write_time) : sock_(sock), write_time_(write_time) {}

  // Waits up to `idle` for the next request's first byte, then reads its
  // request line and headers, ending in an empty line, before `head_time`
  // has passed since that byte and within `head_bytes` and `head_lines`.
  Head next_head(const ConnectionLimits& limits, milliseconds idle) {
    // What the library left of the last head (it stops reading one it
    // refuses) is not the next request's.
    buffer_.erase(0, std::max(at_, head_end_));
    at_ = head_end_ = 0;
    if (buffer_.empty() && !ready(sock_, POLLIN, std::chrono::steady_clock::now() + idle))
      return Head::closed;
    const Moment deadline = std::chrono::steady_clock::now() + limits.head_time;
    std::size_t searched = 0;
    for (;;) {
      const std::size_t end = buffer_.find("\r\n\r\n", searched > 3 ? searched - 3 : 0);
      if (end != std::string::npos) {
        if (end + 4 > limits.head_bytes ||
            static_cast<std::size_t>(std::count(buffer_.data(), buffer_.data() + end, '\n')) >=
                limits.head_lines)
          return Head::too_large;
        head_end_ = end + 4;
        body_deadline_ = std::chrono::steady_clock::now() + limits.body_time;
        body_pause_ = limits.body_pause;
        return Head::read;
      }
      searched = buffer_.size();
      if (searched >= limits.head_bytes) return Head::too_large;
      if (!ready(sock_, POLLIN, deadline)) return Head::too_slow;
      char chunk[4096];
      const ssize_t n = recv(sock_, chunk, std::min(sizeof chunk, limits.head_bytes - searched), 0);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        return Head::closed;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  bool is_readable() const override {
    return at_ < buffer_.size() || ready(sock_, POLLIN, next_byte());
  }

  bool is_writable() const override {
    if (!ready(sock_, POLLOUT, std::chrono::steady_clock::now() + write_time_)) return false;
    // Gone when the peer closed it: readable, with nothing to read.
    pollfd watched{sock_, POLLIN, 0};
    if (poll(&watched, 1, 0) <= 0) return true;
    char byte = 0;
    return recv(sock_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
  }

  ssize_t read(char* ptr, size_t size) override {
    if (at_ < buffer_.size()) {
      const std::size_t n = std::min(size, buffer_.size() - at_);
      std::copy_n(buffer_.data() + at_, n, ptr);
      at_ += n;
      return static_cast<ssize_t>(n);
    }
    for (;;) {
      if (!ready(sock_, POLLIN, next_byte())) return -1;
      const ssize_t n = recv(sock_, ptr, size, 0);
      if (n >= 0 || errno != EINTR) return n;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!ready(sock_, POLLOUT, std::chrono::steady_clock::now() + write_time_)) return -1;
    for (;;) {
      const ssize_t n = send(sock_, ptr, size, MSG_NOSIGNAL);
      if (n >= 0 || errno != EINTR) return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    address_of(getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    address_of(getsockname, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  template <typename Ask>
  void address_of(Ask ask, std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (ask(sock_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    ip = address_text(address, port);
  }

  socket_t sock_;
  milliseconds write_time_;  // a write's wait for room
  std::string buffer_;       // what was read of the socket, from at_ on not yet the library's
  std::size_t at_ = 0, head_end_ = 0;
  // A body's next byte comes within a pause, and the whole within its time.
  Moment next_byte() const {
    return std::min(body_deadline_, std::chrono::steady_clock::now() + body_pause_);
  }
  Moment body_deadline_{};
  milliseconds body_pause_{};
};

// An answer written here, before the library has read a request: one line
// of JSON, as every refusal of the server (its texts hold nothing to escape).
void refuse(socket_t sock, int status, const char* reason, const char* code, const char* message) {
  const std::string body = std::string("{\"code\":\"") + code + "\",\"error\":\"" + message + "\"}";
  const std::string answer =
      "HTTP/1.1 " + std::to_string(status) + " " + reason +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nConnection: close\r\n\r\n" + body;
  send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  // What the peer sent and nobody read would make closing reset the
  // connection, and the answer with it: what comes on is read, for two
  // seconds at most, until a tenth of a second brings nothing.
  shutdown(sock, SHUT_WR);
  const Moment deadline = std::chrono::steady_clock::now() + milliseconds(2000);
  char chunk[65536];
  while (ready(sock, POLLIN,
               std::min(deadline, std::chrono::steady_clock::now() + milliseconds(100))) &&
         recv(sock, chunk, sizeof chunk, 0) > 0) {
  }
}

}  // namespace

std::string peer_address(socket_t sock) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "";
  int port = 0;
  return address_text(address, port);
}

bool BoundedServer::admit(const std::string& address) {
  const std::lock_guard lock(mutex_);
  std::size_t& open = open_[address];
  if (open >= limits_.per_address) return false;
  ++open;
  return true;
}

void BoundedServer::release(const std::string& address) {
  const std::lock_guard lock(mutex_);
  const auto found = open_.find(address);
  if (--found->second == 0) open_.erase(found);
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
  const std::string address = peer_address(sock);
  bool served = false;
  if (!admit(address)) {
    refuse(sock, 503, "Service Unavailable", "connections",
           "too many connections from your address at once: try again in a moment");
  } else {
    ConnectionStream stream(sock, limits_.write_time);
    // The first request may take as long to begin as a head may take.
    milliseconds wait = limits_.head_time;
    for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET;
         --left) {
      const auto head = stream.next_head(limits_, wait);
      if (head == ConnectionStream::Head::too_large) {
        refuse(sock, 431, "Request Header Fields Too Large", "head",
               "the request's headers are larger than any the server takes");
      } else if (head == ConnectionStream::Head::too_slow) {
        refuse(sock, 408, "Request Timeout", "slow", "the request came too slowly");
      }
      if (head != ConnectionStream::Head::read) break;
      bool closed = false;
      // The library compresses each answer anew, the page with brotli at
      // its best: three seconds of a core for each phone that opens it.
      // Answers go as they are, and whole.
      served = process_request(stream, left == 1, closed, [](httplib::Request& req) {
        req.ranges.clear();
        req.headers.erase("Accept-Encoding");
      });
      if (!served || closed) break;
      wait = limits_.idle_time;
    }
    release(address);
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return served;
}

}  // namespace classroom
