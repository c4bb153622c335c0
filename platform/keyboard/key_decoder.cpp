#include "platform/keyboard/key_decoder.h"

namespace {

constexpr std::uint8_t Esc = 0x1B;

void Extended(KeyCodes& out, std::uint8_t scan) {
  out.Add(0);
  out.Add(scan);
}

// ESC [ n ~ : the editing keys and the function keys by number.
std::uint8_t TildeKey(int n) {
  switch (n) {
    // clang-format off
    case 1: case 7: return ScanHome;
    case 2: return ScanInsert;
    case 3: return ScanDelete;
    case 4: case 8: return ScanEnd;
    case 5: return ScanPageUp;
    case 6: return ScanPageDown;
    case 11: case 12: case 13: case 14: case 15: return static_cast<std::uint8_t>(ScanF1 + n - 11);
    case 17: case 18: case 19: case 20: case 21: return static_cast<std::uint8_t>(ScanF1 + 5 + n - 17);
    case 23: return ScanF11;
    case 24: return ScanF12;
    default: return 0;
      // clang-format on
  }
}

// The final letter of ESC [ ... or ESC O ...
std::uint8_t LetterKey(std::uint8_t final) {
  switch (final) {
    // clang-format off
    case 'A': return ScanUp;
    case 'B': return ScanDown;
    case 'C': return ScanRight;
    case 'D': return ScanLeft;
    case 'H': return ScanHome;
    case 'F': return ScanEnd;
    case 'Z': return ScanShiftTab;
    case 'P': case 'Q': case 'R': case 'S': return static_cast<std::uint8_t>(ScanF1 + final - 'P');
    default: return 0;
      // clang-format on
  }
}

bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool IsParameterOrIntermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }

// A terminal sends DEL for the Backspace key; the PC's code is 8.
std::uint8_t PlainKey(std::uint8_t byte) { return byte == 0x7F ? 8 : byte; }

}  // namespace

void KeyDecoder::Start(std::uint8_t byte, KeyCodes& out) {
  if (byte == Esc) {
    sequence_[0] = Esc;
    length_ = 1;
  } else if (byte == 0) {
    Extended(out, ScanCtrlAt);
  } else {
    out.Add(PlainKey(byte));
  }
}

void KeyDecoder::Feed(std::uint8_t byte, std::int64_t nowMs, KeyCodes& out) {
  lastByteMs_ = nowMs;
  if (length_ == 0) {
    Start(byte, out);
    return;
  }
  if (length_ == 1) {
    if (byte == '[' || byte == 'O') {
      sequence_[length_++] = byte;
    } else {
      // ESC and another key: the Escape key, then that key.
      length_ = 0;
      out.Add(EscapeKey);
      Start(byte, out);
    }
    return;
  }
  if (sequence_[1] == '[') {
    // ESC [ [ A to E: the Linux console's F1 to F5.
    const bool consoleFunction = length_ >= 3 && sequence_[2] == '[';
    if (length_ == 2 && byte == '[') {
      sequence_[length_++] = byte;
      return;
    }
    if (!consoleFunction && IsParameterOrIntermediate(byte)) {
      if (length_ == static_cast<int>(sizeof sequence_) - 1) {
        length_ = 0;  // longer than any key sends: noise
        return;
      }
      sequence_[length_++] = byte;
      return;
    }
  }
  if (IsFinal(byte)) {
    sequence_[length_++] = byte;
    Decode(out);
    length_ = 0;
    return;
  }
  // Broken off by something that cannot be part of it: the sequence is
  // dropped and the byte starts afresh.
  length_ = 0;
  Start(byte, out);
}

void KeyDecoder::Decode(KeyCodes& out) {
  const std::uint8_t final = sequence_[length_ - 1];
  if (sequence_[1] == 'O') {
    if (std::uint8_t scan = LetterKey(final)) Extended(out, scan);
    return;
  }
  if (length_ == 4 && sequence_[2] == '[') {
    if (final >= 'A' && final <= 'E') Extended(out, static_cast<std::uint8_t>(ScanF1 + final - 'A'));
    return;
  }
  // The first parameter; the ones after it are modifiers.
  int n = 0;
  for (int i = 2; i < length_ - 1 && sequence_[i] >= '0' && sequence_[i] <= '9'; ++i) {
    n = n * 10 + (sequence_[i] - '0');
  }
  std::uint8_t scan = final == '~' ? TildeKey(n) : LetterKey(final);
  if (scan != 0) Extended(out, scan);
}

void KeyDecoder::Expire(std::int64_t nowMs, KeyCodes& out) {
  if (length_ == 0 || nowMs - lastByteMs_ < EscapeWaitMs) return;
  out.Add(EscapeKey);
  for (int i = 1; i < length_; ++i) out.Add(PlainKey(sequence_[i]));
  length_ = 0;
}

int KeyDecoder::WaitMs(std::int64_t nowMs) const {
  if (length_ == 0) return -1;
  std::int64_t left = lastByteMs_ + EscapeWaitMs - nowMs;
  return left > 0 ? static_cast<int>(left) : 0;
}
