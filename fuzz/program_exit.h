#pragma once
// Coming back from code that ends the program.

// Runs Body, which may end the program through std::exit, and answers
// whether it tried to; the exit is turned into a return.  Needs the target
// to be linked with -Wl,--wrap=exit.
bool EndsProgram(void (*Body)());
