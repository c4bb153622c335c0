// The wire forms: escaping, the three header forms, data subpackets and
// the readers, against byte strings built independently of the engine.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "memory_line.h"
#include "support/status.h"
#include "zmodem/zmodem_wire.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

void SetTx(ZmodemRecord* z, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  z->TxHeader[0] = b0;
  z->TxHeader[1] = b1;
  z->TxHeader[2] = b2;
  z->TxHeader[3] = b3;
}

TEST(ZmodemWire, ReceiverInitIsTheFixedHexHeader) {
  MemoryLine line;
  SetTx(line.Engine(), 0, 0, 0, 0x27);
  SendHexHeader(line.Engine(), ZRINIT);
  const std::string& sent = line.Sent();
  // clang-format off
  EXPECT_EQ(sent.substr(0, 14), std::string("**\x18" "B01000000") + "27");
  // clang-format on
  ASSERT_EQ(sent.size(), 21u);  // 20 characters and the XON
  EXPECT_EQ(sent.substr(18), "\r\x8a\x11");
  EXPECT_EQ(sent, Wire::HexHeader(ZRINIT, line.Engine()->TxHeader));
  EXPECT_EQ(line.Engine()->LastFrameType, ZRINIT);
}

TEST(ZmodemWire, HexHeadersEndWithXonExceptZfinAndZack) {
  for (uint8_t type : {ZRQINIT, ZRINIT, ZACK, ZNAK, ZFIN, ZRPOS, ZSKIP, ZCRC}) {
    MemoryLine line;
    SetTx(line.Engine(), 0x12, 0x34, 0x56, 0x78);
    SendHexHeader(line.Engine(), type);
    bool xon = type != ZFIN && type != ZACK;
    EXPECT_EQ(line.Sent().size(), xon ? 21u : 20u) << int(type);
    EXPECT_EQ(line.Sent(), Wire::HexHeader(type, 0x78563412u)) << int(type);
  }
}

TEST(ZmodemWire, EscapingTable) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {Bytes({0x10, 0x11, 0x13, 0x18}), Bytes({0x18, 0x50, 0x18, 0x51, 0x18, 0x53, 0x18, 0x58})},
      {Bytes({0x90, 0x91, 0x93}), Bytes({0x18, 0xD0, 0x18, 0xD1, 0x18, 0xD3})},
      // 0x7F, 0xFF and the other control characters go as they are.
      {Bytes({0x7F, 0xFF, 0x00, 0x01, 0x1B, 0x12, 0x92, 0x8D}),
       Bytes({0x7F, 0xFF, 0x00, 0x01, 0x1B, 0x12, 0x92, 0x8D})},
      // A CR (either form) after '@' or 0xC0 is escaped; after anything else not.
      {"@\r", Bytes({'@', 0x18, 0x4D})},
      {Bytes({0xC0, 0x0D}), Bytes({0xC0, 0x18, 0x4D})},
      {Bytes({'@', 0x8D}), Bytes({'@', 0x18, 0xCD})},
      {"A\r@", "A\r@"},
      {Bytes({'@', 0x0D, 0x0D}), Bytes({'@', 0x18, 0x4D, 0x0D})},
  };
  for (const Case& c : cases) {
    MemoryLine line;
    std::string text;
    for (unsigned char b : c.in) text += std::string(EscapeToText(line.Engine(), b).view());
    EXPECT_EQ(text, c.out);
    MemoryLine line2;
    for (unsigned char b : c.in) PutEscaped(line2.Engine(), b);
    EXPECT_EQ(line2.Sent(), c.out);
  }
}

// Data subpackets are escaped a block at a time by a rule worked out per
// byte in advance: it must agree with the byte-at-a-time rule on every
// byte after every byte (the CR after '@' depends on the one before), and
// carry what was last sent from one block to the next.
TEST(ZmodemWire, BlockEscapingAgreesWithByteEscaping) {
  for (bool allControls : {false, true}) {
    // One line at a time: the two forms take turns on its engine, each
    // with what it last sent.
    MemoryLine line;
    ZmodemRecord* engine = line.Engine();
    engine->EscapeControls = allControls;
    uint8_t blockLast = engine->LastSent, byteLast = engine->LastSent;
    for (int before = 0; before < 256; ++before) {
      uint8_t in[512], out[1024];
      for (int b = 0; b < 256; ++b) {
        in[2 * b] = static_cast<uint8_t>(before);
        in[2 * b + 1] = static_cast<uint8_t>(b);
      }
      engine->LastSent = blockLast;
      uint16_t n = EscapeBlock(engine, in, sizeof in, out);
      blockLast = engine->LastSent;
      engine->LastSent = byteLast;
      const std::size_t sentBefore = line.Sent().size();
      for (uint8_t b : in) PutEscaped(engine, b);
      byteLast = engine->LastSent;
      ASSERT_EQ(std::string(reinterpret_cast<char*>(out), n), line.Sent().substr(sentBefore))
          << allControls << " " << before;
      ASSERT_EQ(blockLast, byteLast) << allControls << " " << before;
    }
  }
}

// A receiver that asks for every control character escaped gets them all
// so, in headers and subpackets alike; other bytes go as before.
TEST(ZmodemWire, EveryControlCharacterEscapedWhenAsked) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  MemoryLine line;
  line.Engine()->EscapeControls = true;
  uint8_t out[512];
  uint16_t n = EscapeBlock(line.Engine(), reinterpret_cast<const uint8_t*>(all.data()), 256, out);
  std::string expected;
  for (int b = 0; b < 256; ++b) {
    if ((b & 0x60) == 0)
      expected += Bytes({0x18, b ^ 0x40});
    else
      expected += static_cast<char>(b);
  }
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), expected);
  // What goes on the line holds no control character but the ZDLE.
  MemoryLine header;
  header.Engine()->EscapeControls = true;
  SetTx(header.Engine(), 0x01, 0x0D, 0x9B, 0x00);
  SendBinaryHeader(header.Engine(), ZDATA);
  for (std::size_t i = 3; i < header.Sent().size(); ++i) {
    unsigned char c = static_cast<unsigned char>(header.Sent()[i]);
    EXPECT_TRUE((c & 0x60) != 0 || c == 0x18) << i;
  }
}

TEST(ZmodemWire, BinaryHeadersInBothCheckForms) {
  for (bool crc32 : {true, false}) {
    MemoryLine line;
    line.Engine()->Crc32Allowed = crc32;
    // Position bytes that need escaping, and a CR after '@'.
    SetHeaderPosition(line.Engine()->TxHeader, 0x0D401811);
    SendBinaryHeader(line.Engine(), ZDATA);
    EXPECT_EQ(line.Sent(), Wire::BinaryHeader(ZDATA, 0x0D401811, crc32));
    EXPECT_EQ(line.Sent().substr(0, 3), std::string("*\x18") + (crc32 ? 'C' : 'A'));
  }
}

TEST(ZmodemWire, SubpacketsAreEscapedAndChecked) {
  std::string data;
  for (int i = 0; i < 1024; ++i) data += static_cast<char>(i * 7);
  for (bool crc32 : {true, false}) {
    for (uint8_t end : {ZCRCE, ZCRCG, ZCRCQ, ZCRCW}) {
      MemoryLine line;
      line.Engine()->Crc32Allowed = crc32;
      SendDataSubpacket(line.Engine(), reinterpret_cast<const uint8_t*>(data.data()),
                        static_cast<uint16_t>(data.size()), end);
      std::string expected = Wire::Subpacket(data, end, crc32);
      if (end == ZCRCW) expected += '\x11';
      EXPECT_EQ(line.Sent(), expected);
    }
  }
  MemoryLine empty;
  SendDataSubpacket(empty.Engine(), nullptr, 0, ZCRCE);
  EXPECT_EQ(empty.Sent(), Wire::Subpacket("", ZCRCE));
}

TEST(ZmodemWire, CancelSequenceAndAttention) {
  MemoryLine line;
  line.Arrive("left over");
  SendCancelSequence(line.Engine());
  EXPECT_EQ(LastStatus, StatusCancelRequested);
  EXPECT_EQ(line.Sent(), std::string(8, '\x18') + std::string(10, '\x08'));
  EXPECT_EQ(line.Port()->InCount, 0);  // what had arrived was dropped

  MemoryLine attn;
  // clang-format off
  std::memcpy(attn.Engine()->AttnString, "ab\xde" "c\0d", 6);
  // clang-format on
  SendAttention(attn.Engine());
  EXPECT_EQ(attn.Sent(), "abc");  // the pause sends nothing, the zero ends it
}

// Reads one header from Input and returns the status.
uint16_t ReadHeader(MemoryLine& line, const std::string& input) {
  line.Engine()->CharTimeout = 5;
  line.Arrive(input);
  GetHeader(line.Engine());
  return LastStatus;
}

TEST(ZmodemWire, HeaderReaderTakesEveryForm) {
  struct Case {
    std::string input;
    uint16_t status;
    uint8_t type;
    uint32_t position;
  } cases[] = {
      {Wire::HexHeader(ZRPOS, 0x01020304), StatusOk, ZRPOS, 0x01020304},
      {Wire::BinaryHeader(ZDATA, 0x11131890), StatusOk, ZDATA, 0x11131890},
      {Wire::BinaryHeader(ZEOF, 4096, false), StatusOk, ZEOF, 4096},
      // Noise, XON and XOFF before a header, parity on its lead-in.
      {"rz\r\x11\x13" + Wire::HexHeader(ZRQINIT, 0u), StatusOk, ZRQINIT, 0},
      // clang-format off
      {std::string("*\x11\x98" "C") + Wire::BinaryHeader(ZFIN, 7).substr(3), StatusOk, ZFIN, 7},
      // A hex header whose trailer never comes is good all the same.
      {Wire::HexHeader(ZACK, 9).substr(0, 18), StatusOk, ZACK, 9},
      // Upper-case hex digits, or anything else that is not one, are damage.
      {"**\x18" "B0900000A0000000\r\x8a", StatusBlockCheckError, ZRPOS, 0},
      // Read as zeros, this would pass its check as a ZRQINIT at 0.
      {"**\x18" "B\x8a\x8a\x8a\x8a\x8a\x8a\x8a\x8a\x8a\x8a\x8a\x8a\x8a\x8a\r\x8a", StatusBlockCheckError, ZRQINIT, 0},
      // clang-format on
      {Wire::BinaryHeader(ZDATA, 5).replace(4, 1, "\x77"), StatusBlockCheckError, ZDATA, 5},
      {"", StatusTimeout, ZRQINIT, 0},
  };
  for (const Case& c : cases) {
    MemoryLine line;
    EXPECT_EQ(ReadHeader(line, c.input), c.status) << testing::PrintToString(c.input);
    if (c.status == StatusOk) {
      EXPECT_EQ(line.Engine()->RxType, c.type);
      EXPECT_EQ(static_cast<uint32_t>(HeaderPosition(line.Engine()->RxHeader)), c.position);
    }
  }
}

TEST(ZmodemWire, HexTrailerIsTakenButNotWhatFollows) {
  MemoryLine line;
  ReadHeader(line, Wire::HexHeader(ZRPOS, 1u) + "next");
  EXPECT_EQ(LastStatus, StatusOk);
  ASSERT_EQ(line.Port()->InCount, 4);
  EXPECT_EQ(*line.Port()->InTail, 'n');
}

TEST(ZmodemWire, FrameEndInsideBinaryHeaderEndsTheRead) {
  struct Case {
    char letter;
    uint16_t status;
  } cases[] = {{'h', StatusGotCrcE}, {'i', StatusGotCrcG}, {'j', StatusGotCrcQ}, {'k', StatusGotCrcW}};
  for (const Case& c : cases) {
    MemoryLine line;
    // clang-format off
    EXPECT_EQ(ReadHeader(line, std::string("*\x18" "C\x0a\x18") + c.letter + "abcdefgh"), c.status);
    // clang-format on
  }
}

TEST(ZmodemWire, RemoteCancelAndGarbage) {
  MemoryLine cans;
  EXPECT_EQ(ReadHeader(cans, std::string(5, '\x18')), StatusCancelRequested);
  MemoryLine four;
  EXPECT_EQ(ReadHeader(four, std::string(4, '\x18')), StatusTimeout);
  MemoryLine garbage;
  EXPECT_EQ(ReadHeader(garbage, std::string(1401, 'x')), StatusGarbage);
  MemoryLine enough;
  EXPECT_EQ(ReadHeader(enough, std::string(1400, 'x') + Wire::HexHeader(ZFIN, 0u)), StatusOk);
  // Escaped data is CANs (ZDLEs) each followed by something: none of that
  // is a pad, and all of it counts as garbage.
  std::string escaped;
  for (int i = 0; i < 1500; ++i) escaped += "\x18x";
  MemoryLine stale;
  EXPECT_EQ(ReadHeader(stale, escaped), StatusGarbage);
  MemoryLine interrupted;
  EXPECT_EQ(ReadHeader(interrupted, "\x18\x18\x18\x18x\x18" + Wire::HexHeader(ZFIN, 0u)), StatusOk);
  EXPECT_EQ(interrupted.Engine()->RxType, ZFIN);
}

TEST(ZmodemWire, HeaderPositionFollowsTheFrameBeforeIt) {
  MemoryLine line;
  ZmodemRecord* z = line.Engine();
  z->LastFrameType = ZRINIT;  // a ZRINIT sent: the header after it carries flags
  ReadHeader(line, Wire::BinaryHeader(ZFILE, 0x03000000));
  EXPECT_EQ(z->LastHeaderPos, 0);
  z->LastFrameType = ZRPOS;  // a ZRPOS sent: the ZDATA after it carries a position
  ReadHeader(line, Wire::BinaryHeader(ZDATA, 2048));
  EXPECT_EQ(z->LastHeaderPos, 2048);
  EXPECT_EQ(z->LastFrameType, ZDATA);
}

// Reads one subpacket (after a CRC-32 header) and returns the status.
uint16_t ReadSubpacket(MemoryLine& line, const std::string& input) {
  line.Engine()->CharTimeout = 5;
  line.Engine()->UseCrc32 = true;
  line.Arrive(input);
  ReceiveDataSubpacket(line.Engine(), line.Engine()->DataBuffer, 1024);
  return LastStatus;
}

TEST(ZmodemWire, SubpacketReaderOutcomes) {
  std::string full(1024, 'z');
  struct Case {
    std::string input;
    uint16_t status;
    uint16_t count;
  } cases[] = {
      {Wire::Subpacket("abc", ZCRCE), StatusGotCrcE, 3},
      {Wire::Subpacket("abc", ZCRCG), StatusGotCrcG, 3},
      {Wire::Subpacket("abc", ZCRCQ), StatusGotCrcQ, 3},
      {Wire::Subpacket(full, ZCRCW), StatusGotCrcW, 1024},
      {Wire::Subpacket(full + "z", ZCRCW), StatusLongPacket, 1024},
      {Wire::Subpacket("", ZCRCE), StatusGotCrcE, 0},
      {Wire::Subpacket("abcd", ZCRCG).replace(1, 1, "x"), StatusBlockCheckError, 4},
      // Four CANs in a row cancel, whatever comes after them.
      {std::string("ab\x18\x18\x18\x18") + "k", StatusCancelRequested, 2},
      // A frame end among the check bytes is damage.
      {std::string("abc\x18h\x01\x18i\x02\x03"), StatusBlockCheckError, 3},
      {"abc", StatusTimeout, 3},
  };
  for (const Case& c : cases) {
    MemoryLine line;
    EXPECT_EQ(ReadSubpacket(line, c.input), c.status) << testing::PrintToString(c.input);
    EXPECT_EQ(line.Engine()->DataCount, c.count);
  }
  // ZDLE 'l' and ZDLE 'm' stand for 0x7F and 0xFF.
  MemoryLine rub;
  ReadSubpacket(rub, std::string("\x18l\x18m") + "\x18k" + Wire::Subpacket("\x7f\xff", ZCRCW).substr(4));
  EXPECT_EQ(LastStatus, StatusGotCrcW);
  EXPECT_EQ(rub.Engine()->DataBuffer[0], 0x7F);
  EXPECT_EQ(rub.Engine()->DataBuffer[1], 0xFF);
}

TEST(ZmodemWire, UserAbortCancelsAtTheNextRead) {
  MemoryLine line;
  line.SetPeer([](MemoryLine&) { return true; });
  GetHeader(line.Engine());
  EXPECT_EQ(LastStatus, StatusCancelRequested);
  EXPECT_EQ(line.Sent().substr(0, 8), std::string(8, '\x18'));
}

}  // namespace
