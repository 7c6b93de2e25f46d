#ifndef CLASS_CLASS_SETUP_H
#define CLASS_CLASS_SETUP_H

#include <cstddef>
#include <map>
#include <string>

#include "lab/setup.h"

// A class's experiment: a program and the parameters the page's form sets
// (web/setup.js), read as gridmc-lab reads them, so that the server takes
// exactly the ranges the lab takes.
namespace classroom {

struct ClassSetup {
  std::string program;
  std::map<std::string, std::string> values;  // a parameter's name: its text, as the page gives it
  lab::Setup lab;
};

// The setup of `program` with `values` ({"p01": "0.3", ...}; a parameter
// left out keeps the program's own); false, with `error` in one line, for
// an unknown program or parameter or a value out of the lab's range.
bool read_class_setup(const std::string& program, const std::map<std::string, std::string>& values,
                      ClassSetup& setup, std::string& error);

// The most bytes a run of `setup` can print: each number printed at its
// widest (a float from 0 to 1 in six significant digits is at most 11
// characters, "0.000123457" or "1.23457e-05").
std::size_t longest_output(const lab::Setup& setup);

// The largest request body the server takes: a run of the longest output
// the lab can print, each byte written as two in JSON, and room for the rest.
std::size_t largest_body();

// Whether `second` is one the programs' clock can give.
bool is_clock_second(long long second);

}  // namespace classroom

#endif
