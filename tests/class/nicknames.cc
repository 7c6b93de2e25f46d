// The class server's reading of nicknames, for nickname_test.py's oracle:
// each line of standard input (UTF-8, without its newline) as
// checked_nickname takes it, "+" and the nickname or "-" and the reason,
// then the line's nickname_key, tab-separated, a line each.

#include <iostream>
#include <string>

#include "class/nickname.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string reason;
    const auto name = classroom::checked_nickname(line, reason);
    std::cout << (name ? "+\t" + *name : "-\t" + reason) << '\t' << classroom::nickname_key(line)
              << '\n';
  }
  return std::cout ? 0 : 1;
}
