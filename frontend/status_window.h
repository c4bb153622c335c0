#pragma once
// The status window: the StatusHook the front end installs on every
// engine.  It opens a framed window on the engine's first status call,
// fills in the transfer's figures on every call, and removes the window,
// restoring the screen beneath, on the last one.  It only reads the
// engine, through the protocol core's getters and LastStatus.

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/protocol_record.h"

// Screen attributes (background * 16 + foreground).
constexpr uint8_t LabelAttr = 0x1B;          // light cyan on blue: labels
constexpr uint8_t ValueAttr = 0x1F;          // bright white on blue: values, titles, the empty bar
constexpr uint8_t BarAttr = 0x1E;            // yellow on blue: the filled part of the bar
constexpr uint8_t WindowAttr = 1 * 16 + 14;  // yellow on blue: frame, interior, status line

// Opens a framed, shadowed window from column X1 to X2 and row Y1 to Y2
// in WindowAttr and writes Title centred on its top border in ValueAttr.
// Answers whether the window was opened.
bool OpenFramedWindow(int X1, int Y1, int X2, int Y2, std::string_view Title);

// Draws (Starting), updates, and removes (Ending) the status window.
// Stops the program with "Insufficient memory " when the window cannot
// be opened.
void ShowStatusWindow(EngineRecord* Engine, bool Starting, bool Ending);

// The PC's clock ticks, about 18.2 a second.
constexpr double TicksPerSecond = 18.2;

// The throughput of a file: the bytes moved since it began at
// InitialOffset, per second of ElapsedTicks; 0 before any tick.
double CharactersPerSecond(int32_t BytesDone, int32_t InitialOffset, int32_t ElapsedTicks);

// Secs as minutes and seconds, at least five characters: 0 gives "00:00",
// 125 "02:05", 6000 "100:00".
std::string FormatMinSec(int32_t Secs);
