#ifndef CLASS_ADDRESS_H
#define CLASS_ADDRESS_H

#include <string>

// The address students open: the one the server listens on, or, where it
// listens on every address (0.0.0.0), the machine's first IPv4 address in
// a network (not the loopback's), else 127.0.0.1.
namespace classroom {

std::string students_address(const std::string& listening, int port);

}  // namespace classroom

#endif
