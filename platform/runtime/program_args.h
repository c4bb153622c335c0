#pragma once
// The program's arguments as the run-time gives them: a count and each
// argument by its 1-based index (index 0 is the program's name).  main
// stores them once; tests store their own.

#include "support/short_string.h"

void SetProgramArguments(int Count, const char* const* Values);

int ProgramArgumentCount();            // arguments after the program's name
String255 ProgramArgument(int Index);  // empty outside 0..count
