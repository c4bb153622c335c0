#pragma once
// The one line the cable prints at the end: what it carried and damaged
// each way.

#include <string>

#include "tools/nullmodem/cable_options.h"
#include "tools/nullmodem/line_direction.h"

std::string FormatReport(const DirectionCounts& a_to_b, const DirectionCounts& b_to_a, const CableOptions& options);
