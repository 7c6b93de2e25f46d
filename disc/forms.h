#ifndef DISC_FORMS_H
#define DISC_FORMS_H

#include <string_view>

#include "disc/hit_ratio.h"

// The two forms of the disc programs' output.
namespace disc {

// disc_report: a block a simulation, after the banner and an empty line.
inline constexpr std::string_view report_after_banner = "\n";
extern const OutputSteps report_form;

// disc_table: a tab-separated row a result, nothing before.
extern const OutputSteps table_form;

}  // namespace disc

#endif
