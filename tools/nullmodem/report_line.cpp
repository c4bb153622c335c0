/*
 * Builds the closing report as one string without a newline, giving both directions the same
 * wording through one helper.
 */
#include "tools/nullmodem/report_line.h"

namespace {

std::string Direction(const char* name, const DirectionCounts& counts) {
  return std::string(name) + " " + std::to_string(counts.Chars) + " chars, " + std::to_string(counts.BitsFlipped) +
         " bits flipped, " + std::to_string(counts.Dropped) + " dropped, " + std::to_string(counts.Bursts) +
         " bursts (" + std::to_string(counts.BurstChars) + " chars), " + std::to_string(counts.LostAfterCut) +
         " lost after cut";
}

}  // namespace

// With all three rates at 0 the seed changes nothing and is left out, even when a cut was asked
// for, since a cut goes by count and not by chance.
std::string FormatReport(const DirectionCounts& a_to_b, const DirectionCounts& b_to_a, const CableOptions& options) {
  std::string line = "nullmodem: " + Direction("A->B", a_to_b) + "; " + Direction("B->A", b_to_a);
  // The seed is what it takes to see the same damage again.
  if (options.BitErrorRate > 0 || options.DropRate > 0 || options.GarbageRate > 0)
    line += "; seed " + std::to_string(options.Seed);
  return line;
}
