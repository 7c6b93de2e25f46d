#ifndef COMMON_BANNER_H
#define COMMON_BANNER_H

#include <string_view>

// The two name lines that open the reports, each ended by a newline. The
// text is ISO 8859-1: each \xF6 is one byte, an o with diaeresis (a hex
// escape runs on over hex digits, so only non-hex letters may follow it).
inline constexpr std::string_view banner =
    "Tobias W\xF6hrle\t\t0245817\n"
    "Theresa P\xF6llauer\t0246952\n";

#endif
