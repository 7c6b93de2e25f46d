#ifndef COMMON_BANNER_H
#define COMMON_BANNER_H

#include <string_view>

// The two name lines that open the reports, each ended by a newline. The
// text is ISO 8859-1: each \xF6 is one byte, an o with diaeresis.
inline constexpr std::string_view banner =
    "Tobias W\xF6" "hrle\t\t0245817\n"
    "Theresa P\xF6" "llauer\t0246952\n";

#endif
