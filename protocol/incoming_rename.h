#pragma once
// The name an incoming file takes when its own name is already in use.

#include "support/short_string.h"

// Puts '$' in place of the first character of the name, then of the first
// two, and so on up to all eight ("C:\IN\REPORT.TXT" becomes
// "C:\IN\$EPORT.TXT", then "$$PORT.TXT", ..., "$$$$$$$$.TXT"; a shorter
// name grows: "A.TXT" gives "$.TXT", then "$$.TXT"), the name cut to 8
// characters and the extension to 4, until a name that nothing in the
// directory has.  False, with Path unchanged, when every one is taken: a
// received file never lands on an existing one.
bool RenameToFreeName(String255& Path);
