#pragma once
// Turns the bytes a terminal sends for keys into the PC's key codes: an
// ordinary key as its character, an extended key (arrows, Home, End,
// Page Up and Down, Insert, Delete, F1 to F12, Shift-Tab, Ctrl-@) as two
// codes, 0 and the key's scan code, given together.  A terminal sends
// most of those keys as escape sequences and the Escape key as a lone
// ESC, so an ESC followed by nothing within EscapeWaitMs is the Escape
// key.  Modifiers (Shift-F1, Ctrl-Left) give the plain key.  Sequences of
// other keys are dropped.

#include <cstdint>

// Scan codes of the extended keys.  Ctrl-@ (Ctrl-2) is the NUL byte that
// a terminal sends for Ctrl-Space and script(1) at the end of its input;
// the PC gives that key no character, only its scan code, so that a code 0
// is always the first of a pair.
constexpr std::uint8_t ScanCtrlAt = 3;
constexpr std::uint8_t ScanShiftTab = 15;
constexpr std::uint8_t ScanF1 = 59;  // F1 to F10 are 59 to 68
constexpr std::uint8_t ScanHome = 71;
constexpr std::uint8_t ScanUp = 72;
constexpr std::uint8_t ScanPageUp = 73;
constexpr std::uint8_t ScanLeft = 75;
constexpr std::uint8_t ScanRight = 77;
constexpr std::uint8_t ScanEnd = 79;
constexpr std::uint8_t ScanDown = 80;
constexpr std::uint8_t ScanPageDown = 81;
constexpr std::uint8_t ScanInsert = 82;
constexpr std::uint8_t ScanDelete = 83;
constexpr std::uint8_t ScanF11 = 133;
constexpr std::uint8_t ScanF12 = 134;

constexpr std::uint8_t EscapeKey = 27;

// The codes one step of decoding gives.
struct KeyCodes {
  std::uint8_t Code[32];
  int Count = 0;
  void Add(std::uint8_t code) {
    if (Count < static_cast<int>(sizeof Code)) Code[Count++] = code;
  }
};

class KeyDecoder {
 public:
  static constexpr int EscapeWaitMs = 80;

  // Takes one byte that arrived at NowMs (any steady millisecond count).
  void Feed(std::uint8_t byte, std::int64_t nowMs, KeyCodes& out);

  // Gives what a sequence left waiting since EscapeWaitMs means: the lone
  // ESC is the Escape key, and what followed it counts as typed keys.
  void Expire(std::int64_t nowMs, KeyCodes& out);

  // Milliseconds until Expire has something to do; -1 when nothing waits.
  int WaitMs(std::int64_t nowMs) const;

 private:
  void Decode(KeyCodes& out);
  void Start(std::uint8_t byte, KeyCodes& out);

  std::uint8_t sequence_[16];
  int length_ = 0;
  std::int64_t lastByteMs_ = 0;
};
