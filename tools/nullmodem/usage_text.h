#pragma once

// The text `nullmodem --help` prints: how the cable is used, man-page style.
extern const char* const CableUsageText;
