#pragma once
// The host entry behind the latest match of a directory search.
//
// A search with wildcards matches host names without regard to case, and
// the programs above the file layer spell a found name as they please (the
// transfer engines upper-case it).  Where the host holds names that differ
// only in case, the path walk would take such a spelling to the entry of
// exactly that case, which may be another file than the one found.  So the
// match's DOS path is kept with the host path it was found at, and the walk
// gives that host path back for the spelling answered and its upper case.
// A spelling in other cases is left to the walk: "Kestrix.LOG" is the log
// even while a search stands at "kestrix.log".
//
// Only the latest match is kept: a program opens each file it finds before
// it asks for the next one, so no earlier match is looked up again.  The
// match belongs to its search and is forgotten when the search ends or
// starts over, so that it never stands for a file the search no longer
// describes.

#include <string_view>

#include "platform/dos/dos_path.h"

struct DosSearchRecord;

// Keeps dosDirectory (the mask's directory part as the caller wrote it)
// joined with dosName as the name of hostName in hostDirectory (the host
// directory the search reads, "" for the current one), in place of any
// earlier match.  A DOS path too long for the file services is not kept:
// no path the services take can name it.
void RememberFoundName(const DosSearchRecord& search, std::string_view dosDirectory, std::string_view dosName,
                       const char* hostDirectory, std::string_view hostName);
// Forgets the latest match if search made it.
void ForgetFoundName(const DosSearchRecord& search);
// True, with the match's host path in host, when dosPath names the latest
// match: spelt as it was answered or in upper case, with "/" read as "\"
// and each run of separators as one.
bool FoundNameHost(std::string_view dosPath, HostPath& host);
