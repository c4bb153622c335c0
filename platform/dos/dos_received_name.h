#pragma once
// Names of received files.  A batch receiver gets each file's name from
// the sender, so the name is outside input: it must create its file inside
// the receive directory whatever the sender put in it.

#include <string_view>

#include "support/short_string.h"

// The name to create, in receiveDirectory, for a file the sender called
// sentName: a single path component that names a file and nothing else.
//  1. Only the last component is kept: what follows the last "/", "\" or
//     ":" (so directories and drives are dropped).
//  2. Control characters (0-31, 127) and * ? " < > | become "_".
//  3. The name is cut so that the receive directory, a separator and the
//     name fit in 255 characters.
//  4. A name that is empty or only dots and blanks becomes "NONAME".
//  5. A leading dot becomes "_", so no hidden file is made.
// The result never holds a separator or a drive, never is "." or "..",
// and never begins with a dot, so cutting its name to 8 characters before
// the first dot and its extension to 4 keeps it a non-empty plain name.
String255 SafeReceivedName(std::string_view receiveDirectory, std::string_view sentName);
