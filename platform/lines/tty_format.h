#pragma once
// A UART's line settings in termios terms: speed, character size, parity
// (mark and space through CMSPAR) and stop bits.

#include <termios.h>

#include "platform/pc/uart_wire.h"

// Sets speed and format in T, leaving its other flags alone.
void SetTermiosFormat(termios& t, const LineSettings& settings);
// The settings T stands for; a speed termios cannot name reads 115200.
LineSettings TermiosFormat(const termios& t);
