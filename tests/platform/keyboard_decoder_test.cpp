// Decoding the bytes of a terminal's keys into the PC's key codes.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/keyboard/key_decoder.h"

namespace {

using namespace std::string_literals;
using Codes = std::vector<int>;

// Feeds Bytes all at once at time 0, then lets any waiting sequence expire.
Codes Decode(const std::string& bytes) {
  KeyDecoder decoder;
  KeyCodes out;
  for (char c : bytes) decoder.Feed(static_cast<std::uint8_t>(c), 0, out);
  decoder.Expire(1000, out);
  return Codes(out.Code, out.Code + out.Count);
}

TEST(KeyboardDecoderTest, SequencesOfTheKeys) {
  const struct {
    std::string bytes;
    Codes codes;
  } cases[] = {
      {"a", {'a'}},
      {"\r", {13}},
      {"\x7f", {8}},        // Backspace
      {"\x1b[A", {0, 72}},  // arrows, both forms
      {"\x1b[B", {0, 80}},
      {"\x1b[C", {0, 77}},
      {"\x1b[D", {0, 75}},
      {"\x1bOA", {0, 72}},
      {"\x1bOD", {0, 75}},
      {"\x1b[H", {0, 71}},  // Home and End, in their four spellings
      {"\x1bOH", {0, 71}},
      {"\x1b[1~", {0, 71}},
      {"\x1b[7~", {0, 71}},
      {"\x1b[F", {0, 79}},
      {"\x1bOF", {0, 79}},
      {"\x1b[4~", {0, 79}},
      {"\x1b[8~", {0, 79}},
      {"\x1b[2~", {0, 82}},  // Insert, Delete, Page Up, Page Down
      {"\x1b[3~", {0, 83}},
      {"\x1b[5~", {0, 73}},
      {"\x1b[6~", {0, 81}},
      {"\x1bOP", {0, 59}},  // F1 to F4
      {"\x1bOS", {0, 62}},
      {"\x1b[11~", {0, 59}},
      {"\x1b[15~", {0, 63}},  // F5
      {"\x1b[17~", {0, 64}},  // F6 to F10
      {"\x1b[21~", {0, 68}},
      {"\x1b[23~", {0, 133}},  // F11, F12
      {"\x1b[24~", {0, 134}},
      {"\x1b[[A", {0, 59}},  // the Linux console's F1 and F5
      {"\x1b[[E", {0, 63}},
      {"\x1b[Z", {0, 15}},     // Shift-Tab
      {"\x1b[1;5A", {0, 72}},  // modifiers give the plain key
      {"\x1b[1;2P", {0, 59}},
      {"\x1b[15;2~", {0, 63}},
      {"\x1b[200~", {}},  // sequences of no key are dropped
      {"\x1b[?1;2c", {}},
      {"\x1b", {27}},  // a lone Escape, once its wait is over
      {"\x1b\x1b", {27, 27}},
      {"\x1bx", {27, 'x'}},  // Escape and then a key
      {"\x1b\x1b[A", {27, 0, 72}},
      {"\x1b[", {27, '['}},  // a sequence left unfinished was typed
      {"\x1b[Aq\x1b[6~", {0, 72, 'q', 0, 81}},
      {"\x1b[1\x1bOB", {0, 80}},  // broken off by the start of another
      {"\0"s, {0, 3}},            // NUL (Ctrl-@, Ctrl-Space): a key of its own, never half of one
      {"a\0\0b"s, {'a', 0, 3, 0, 3, 'b'}},
      {"\x1b\0"s, {27, 0, 3}},
      {"\x1b[1\0"s, {0, 3}},  // a sequence broken off by it
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.codes) << testing::PrintToString(c.bytes);
}

TEST(KeyboardDecoderTest, ALoneEscapeWaitsOnlyItsTime) {
  KeyDecoder decoder;
  KeyCodes out;
  EXPECT_EQ(decoder.WaitMs(0), -1);
  decoder.Feed(0x1b, 1000, out);
  EXPECT_EQ(decoder.WaitMs(1000), KeyDecoder::EscapeWaitMs);
  decoder.Expire(1000 + KeyDecoder::EscapeWaitMs - 1, out);
  EXPECT_EQ(out.Count, 0);
  EXPECT_EQ(decoder.WaitMs(1000 + KeyDecoder::EscapeWaitMs - 1), 1);
  decoder.Expire(1000 + KeyDecoder::EscapeWaitMs, out);
  ASSERT_EQ(out.Count, 1);
  EXPECT_EQ(out.Code[0], 27);
  EXPECT_EQ(decoder.WaitMs(2000), -1);

  // The rest of a sequence arriving late, but within the wait of the byte
  // before it, still makes the key.
  KeyCodes arrow;
  decoder.Feed(0x1b, 3000, arrow);
  decoder.Feed('[', 3060, arrow);
  decoder.Expire(3100, arrow);
  decoder.Feed('A', 3120, arrow);
  EXPECT_EQ(Codes(arrow.Code, arrow.Code + arrow.Count), (Codes{0, 72}));
}

TEST(KeyboardDecoderTest, AnOverlongSequenceDoesNotHoldUpTheKeysAfterIt) {
  const Codes codes = Decode("\x1b[" + std::string(40, '1') + "~\x1b[A");
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(Codes(codes.end() - 2, codes.end()), (Codes{0, 72}));
  for (std::size_t i = 0; i + 2 < codes.size(); ++i) EXPECT_NE(codes[i], 27);
}

}  // namespace
