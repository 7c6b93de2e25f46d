#ifndef LAB_DESCRIBE_H
#define LAB_DESCRIBE_H

#include <string>

// gridmc-lab's options as its table of options has them, for people and for
// the builds: the usage, the man page's synopsis and option list, and JSON
// for the page's form.
namespace lab {

// The usage, lines of at most 79 characters.
std::string usage();

// The synopsis, then a line `.\" OPTIONS`, then the option list, in the
// man macros (groff_man).
std::string options_roff();

// {"last_second": ..., "options": [...]}, each option of the lab with what
// the page needs to take, check and explain its value.
std::string options_json();

}  // namespace lab

#endif
