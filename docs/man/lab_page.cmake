# Makes gridmc-lab's man page: TEMPLATE configured with the lab's synopsis
# and option list from OPTIONS (what `gridmc-lab --options-roff` writes, the
# two parted by a line `.\" OPTIONS`) as LAB_SYNOPSIS and LAB_OPTIONS, and
# MANUAL_DATE and PROJECT_VERSION as given, into PAGE.
file(READ ${OPTIONS} roff)
string(FIND "${roff}" ".\\\" OPTIONS\n" parting)
if(parting EQUAL -1)
  message(FATAL_ERROR "${OPTIONS} holds no options: gridmc-lab --options-roff failed")
endif()
string(SUBSTRING "${roff}" 0 ${parting} LAB_SYNOPSIS)
math(EXPR after "${parting} + 12")
string(SUBSTRING "${roff}" ${after} -1 LAB_OPTIONS)
string(STRIP "${LAB_SYNOPSIS}" LAB_SYNOPSIS)
string(STRIP "${LAB_OPTIONS}" LAB_OPTIONS)
configure_file(${TEMPLATE} ${PAGE} @ONLY)
