#pragma once
// Where a receive puts its files, from the -F name: the directory part
// goes to SetReceiveDirectory, and a single-file engine takes the name
// part as the file's name.

#include <string_view>

#include "support/short_string.h"

struct ReceiveTarget {
  String255 Directory;  // "" or "C:" for the current directory
  String255 Name;       // empty for a directory: a batch receive into it
};

// "C:\IN\TEST.TXT" gives "C:\IN\" and "TEST.TXT"; "C:\IN\" gives "C:\IN\"
// and no name; "C:\IN" gives "C:\" and "IN".  A name without a directory
// ("REPORT.TXT", "C:REPORT.TXT") is received into the current directory,
// where the user who typed it is.
ReceiveTarget SplitReceiveTarget(std::string_view FileName);
