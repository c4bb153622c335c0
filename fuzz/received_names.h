#pragma once
// What a receiver may do with a name the sender chose: create a plain file
// directly inside the receive directory, and nothing else.  The checks
// trap (a finding for the fuzzer) when that does not hold.

#include <string_view>

struct ProtocolRecord;

// FilePath is empty (refused) or the receive directory, one separator and
// a single plain component: no separator, drive, control character or
// wildcard, not "." or "..", not beginning with a dot.
void CheckReceivedPath(const ProtocolRecord& Common);
// The same for a bare name as SafeReceivedName gives it.
void CheckPlainName(std::string_view Name);
// Every entry of the scratch directory is a regular file: no receive made
// a directory, a link or anything else there.
void CheckScratchHoldsOnlyFiles();
