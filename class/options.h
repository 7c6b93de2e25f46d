#ifndef CLASS_OPTIONS_H
#define CLASS_OPTIONS_H

#include <string>

// gridmc-class's command line.
namespace classroom {

struct Options {
  std::string address = "0.0.0.0";  // every address of the machine
  int port = 8080;                  // 0: any free port
  std::string data;                 // the data file; empty: the user's data folder
  int keep_days = 7;
  std::string page;     // the page's folder; empty: the one beside the program
  int board_port = 0;   // the board's, on this computer alone; 0: any free port
  bool browser = true;  // the board opens in this computer's browser
  bool help = false;
};

// Reads the arguments after the program's name; false, with `error` in one
// line, for one that is wrong.
bool read_options(int argc, const char* const* argv, Options& options, std::string& error);

// The data file when none is given: $XDG_DATA_HOME/gridmc/classes.sqlite,
// else ~/.local/share/gridmc/classes.sqlite.
std::string default_data_file(const char* xdg_data_home, const char* home);

}  // namespace classroom

#endif
