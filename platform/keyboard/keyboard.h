#pragma once
// The PC keyboard, from the user's terminal.  A thread of the keyboard
// reads the terminal in raw mode, decodes the keys
// (platform/keyboard/key_decoder.h) and keeps them in a type-ahead buffer
// until the main line reads them.
//
// The keyboard is chosen when it is first needed: standard input when it
// is a terminal in whose foreground this process runs, otherwise none,
// and with no keyboard no key is ever waiting.  A choice made before that,
// or later, replaces it.  The terminal gets its modes back on every way
// out (the exit handlers call KeyboardRelease).

#include <cstdint>

// Answers whether a key is waiting.
bool KeyPressed();

// Reads the next key, waiting for one: its character, or for an extended
// key 0 and then, at the next call, its scan code, which is waiting by
// then (the two are queued together).  With no keyboard, once the
// terminal has gone, or when a deferred stop signal has arrived (the run
// is ending), there is no key to wait for, and it answers 13 (Enter) at
// once, so that a prompt for any key goes on.
std::uint8_t ReadKey();

// For runs whose standard input and output are the serial line: keys come
// from the controlling terminal, never from the line.  Answers false when
// there is none (or it is the line itself); there is no keyboard then.
bool KeyboardUseControllingTerminal();

// Keys come from Fd (the caller keeps it open): a terminal is put into
// raw mode; anything else, such as a pipe, is read as it is.
void KeyboardUseInput(int fd);

// No keyboard.
void KeyboardUseNone();

// Stops reading and gives the terminal its modes back; keys not yet read
// are dropped.  Harmless when called again.
void KeyboardRelease();
