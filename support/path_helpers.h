#pragma once
// Splitting DOS paths.  The delimiters are ':' and '\'.

#include <string_view>

#include "support/short_string.h"

// S with '\' appended, unless S is empty or already ends in ':' or '\'.
String255 SlashTerminated(std::string_view S);
// The directory of a path: "C:\DIR\FILE.TXT" gives "C:\DIR", "C:\FILE.TXT"
// gives "C:\", "C:FILE.TXT" gives "C:", "FILE.TXT" gives "".
String255 DirectoryPart(std::string_view S);
// What follows the last delimiter, at most 64 characters.
String255 NamePart(std::string_view S);
