// The packet layer: the Send-Init and its answer character by character,
// the data-field encoding and decoding, names and messages encoded like
// data, the three block checks, the reading of a packet with its
// time-outs, garbage, damage and a line's parity, and what is taken from
// the peer's parameters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/memory_port.h"
#include "kermit/kermit_packets.h"
#include "kermit_wire.h"
#include "port/port_operations.h"
#include "support/memory.h"
#include "support/status.h"

using KermitWire::Check;
using KermitWire::Packet;
using KermitWire::ToChar;

namespace {

// Each test has one engine on a port held in memory: Arrive queues what the peer would send, and
// Sent returns everything written so far, so a test that sends repeatedly looks only past the
// earlier length. PacketData serves both directions, measured by DataLength after encoding and by
// DecodedLength after decoding.
class KermitPacketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateKermit(Engine, Line.Port());
    ASSERT_NE(Engine, nullptr);
    // As during a transfer, so that the operations see the base codes.
    Line.Port()->ProtocolActive = true;
  }
  void TearDown() override { DestroyKermit(Engine); }

  // The data field the encoder makes of Bytes.
  std::string Encode(const std::string& bytes) {
    // Encoding starts at the front of PacketData again. EncodeSourceByte returns the index of the
    // next byte to encode, which is more than one further on after a run folded into a count.
    Engine->DataLength = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    uint16_t count = static_cast<uint16_t>(bytes.size());
    for (uint16_t i = 0; i < count;) i = EncodeSourceByte(Engine, data, i, count);
    return std::string(reinterpret_cast<const char*>(Engine->PacketData), Engine->DataLength);
  }
  // The bytes the decoder makes of Field; "<overflow>" when it refuses.
  std::string Decode(const std::string& field) {
    Engine->DecodedLength = 0;
    if (!DecodeDataField(Engine, reinterpret_cast<const uint8_t*>(field.data()), static_cast<uint16_t>(field.size())))
      return "<overflow>";
    return std::string(reinterpret_cast<const char*>(Engine->PacketData), Engine->DecodedLength);
  }
  // Sets by hand what a Send-Init exchange would have agreed. A qbin of 0 also clears the prefix,
  // so nothing of an earlier case remains.
  void Agree(bool repeats, char qbin = 0) {
    Engine->RepeatPrefixing = repeats;
    Engine->EightBitPrefixing = qbin != 0;
    Engine->EightBitPrefix = static_cast<uint8_t>(qbin);
  }
  void ReadOne() { ReceivePacket(Engine, Engine->PacketTimeout); }
  std::string Received() const {
    return std::string(reinterpret_cast<const char*>(Engine->PacketData), Engine->DecodedLength);
  }

  MemoryPort Line;
  KermitRecord* Engine = nullptr;
};

TEST_F(KermitPacketTest, SendInitOffersThisSidesParameters) {
  Engine->Common->BlockNumber = 0;
  SendInitPacket(Engine);
  // The 16-bit CRC is asked for, and long packets of 4000 (42 * 95 + 10)
  // and a window of 31; the Send-Init itself goes with type 1.
  const std::string body = std::string("0") + ' ' + "S" + "p% @-#Y3~&?J*";
  // The length '0' is 48 - 32 = 16 and counts all that follows up to and including the check:
  // sequence, type, 13 parameters and one check character.
  EXPECT_EQ(Line.Sent(), "\x01" + body + Check(body, '1') + "\r");
}

TEST_F(KermitPacketTest, SendInitAnswerCarriesTwelveFieldsWithThePeersCheckType) {
  // The peer's Send-Init asks for type 3; the answer agrees, and is itself
  // checked with type 1.
  Line.Arrive(Packet(0, 'S', KermitWire::InitFields('3')));
  ReadOne();
  ASSERT_EQ(Engine->PacketType, 'S');
  // The answer is built from what this call settles, so it comes between reading and answering.
  // The length '/' is 15: sequence, type, 12 parameters and one check character.
  ProcessRemoteParams(Engine);
  SendInitAck(Engine);
  const std::string body = std::string("/") + ' ' + "Y" + "p% @-#Y3~   ";
  EXPECT_EQ(Line.Sent(), "\x01" + body + Check(body, '1') + "\r");
  EXPECT_TRUE(Engine->Negotiated);
  // The CRC holds for what follows the answer. The peer learns the agreed type by reading that
  // answer, which therefore cannot depend on it.
  EXPECT_EQ(Engine->Common->BlockCheck, CrcKermit);
}

// With no data the length counts sequence, type and check, so it is 2 plus the size of the check:
// 3, 4 or 5.
TEST_F(KermitPacketTest, AcknowledgementsCarryTheCheckInForce) {
  struct Case {
    char Chkt;
    char Len;
  } cases[] = {{'1', ToChar(3)}, {'2', ToChar(4)}, {'3', ToChar(5)}};
  Engine->Negotiated = true;
  Engine->Common->BlockNumber = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Chkt);
    std::size_t before = Line.Sent().size();
    Engine->LocalParams[ParamChkt] = static_cast<uint8_t>(c.Chkt);
    SendAck(Engine);
    const std::string body = std::string(1, c.Len) + ToChar(5) + "Y";
    EXPECT_EQ(Line.Sent().substr(before), "\x01" + body + Check(body, c.Chkt) + "\r");
  }
}

// Prefixes come in the order repeat, 8-bit, control. A repeat prefix and its count take two
// characters; a run of four 'a' stays as it is and five are folded. The count is one printable
// character, at most 94 + 32 = 126, which splits 100 zeros into 94 and 6.
TEST_F(KermitPacketTest, EncodingOfFileData) {
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Repeats;
    char Qbin;
    // A control character is flipped by 64 behind '#': 0x0A becomes 0x4A, 'J'. A prefix character
    // is quoted unflipped, even with its 8th bit set, as 0xA3 is '#' plus 0x80. With '&' agreed,
    // 0x8A gives up its 8th bit first and becomes "&#J".
    std::string Field;
  } cases[] = {
      {"100 zeros", std::string(100, '\0'), true, 0, std::string("~") + ToChar(94) + "#@" + "~" + ToChar(6) + "#@"},
      {"line feed", "\x0A", true, 0, "#J"},
      {"line feed with the 8th bit", "\x8A", true, 0, "#\xCA"},
      {"the control prefix", "#", true, 0, "##"},
      {"a run of five", "aaaaa", true, 0, std::string("~") + ToChar(5) + "a"},
      {"a run of four", "aaaa", true, 0, "aaaa"},
      {"a run of five without repeats", "aaaaa", false, 0, "aaaaa"},
      {"five controls", std::string(5, '\x0A'), true, 0, std::string("~") + ToChar(5) + "#J"},
      {"the repeat prefix", "~", true, 0, "#~"},
      {"the repeat prefix, repeats not agreed", "~", false, 0, "~"},
      {"DEL and 0xFF", "\x7F\xFF", true, 0, "#?#\xBF"},
      {"the prefixes with the 8th bit", "\xA3\xFE", true, 0, "#\xA3#\xFE"},
      {"8-bit bytes without an 8-bit prefix", "\xC1\xE9", true, 0, "\xC1\xE9"},
      {"8-bit bytes behind the agreed prefix", "\xC1\xE9", true, '&', "&A&i"},
      {"the agreed 8-bit prefix itself", "&\xA6", true, '&', "#&&#&"},
      {"8-bit controls", "\x8A\xFF", true, '&', "&#J&#?"},
      {"8-bit prefixes", "\xA3\xFE", true, '&', "&##&#~"},
      {"a run of 8-bit bytes", "\xC1\xC1\xC1\xC1\xC1", true, '&', std::string("~") + ToChar(5) + "&A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Agree(c.Repeats, c.Qbin);
    EXPECT_EQ(Encode(c.Bytes), c.Field);
  }
}

// The encoder's rules backwards: behind '#', 'J' and '?' are flipped by 64 to 0x0A and 0x7F, while
// '#' and '~' stand for themselves. Where a prefix is not agreed its character is plain data, as
// in "a~b" and "&A".
TEST_F(KermitPacketTest, DecodingOfDataFields) {
  struct Case {
    const char* Name;
    std::string Field;
    bool Repeats;
    char Qbin;
    std::string Bytes;
  } cases[] = {
      {"repeated zeros", std::string("~") + ToChar(94) + "#@~" + ToChar(6) + "#@", true, 0, std::string(100, '\0')},
      {"quoted controls", "#J#\xCA#?#\xBF", true, 0, "\x0A\x8A\x7F\xFF"},
      {"quoted prefixes", "###~#\xA3#\xFE", true, 0, "#~\xA3\xFE"},
      {"a plain '~' without repeats", "a~b", false, 0, "a~b"},
      {"a repeated control", std::string("~") + ToChar(5) + "#J", true, 0, std::string(5, '\x0A')},
      {"the 8-bit prefix", "&A&#J#&", true, '&', "\xC1\x8A&"},
      {"a run of 8-bit bytes", std::string("~") + ToChar(4) + "&B", true, '&', "\xC2\xC2\xC2\xC2"},
      {"the '&' without 8-bit prefixing", "&A", true, 0, "&A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Agree(c.Repeats, c.Qbin);
    EXPECT_EQ(Decode(c.Field), c.Bytes);
  }
}

// Splits the bytes into fields as a sender would and has each decoded twice, by the engine and by
// KermitWire, so that an error made alike in the engine's encoder and decoder still shows.
TEST_F(KermitPacketTest, EncodingThenDecodingGivesEveryByteBack) {
  std::string bytes;
  uint32_t seed = 7;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245 + 12345;
    // Runs of varied length among the noise.
    int run = (seed >> 24) % 7 == 0 ? static_cast<int>((seed >> 8) % 120) : 1;
    // About one draw in seven is a run of 0 to 119 bytes. A run above 94 needs more than one
    // count, and one of 0 adds nothing.
    bytes.append(static_cast<std::size_t>(run), static_cast<char>(seed >> 16));
  }
  for (bool repeats : {false, true}) {
    SCOPED_TRACE(repeats);
    Agree(repeats, '&');
    std::string back;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size(); at += 1024) {
      uint16_t count = static_cast<uint16_t>(std::min<std::size_t>(1024, bytes.size() - at));
      for (uint16_t i = 0; i < count;) {
        Engine->DataLength = 0;
        // The limit is looked at before each code, so the last code may go past it and still has
        // to end within the 77 characters checked below: 80 less sequence, type and check.
        while (i < count && Engine->DataLength < DataFieldLimit(Engine))
          i = EncodeSourceByte(Engine, data + at, i, count);
        EXPECT_LE(Engine->DataLength, 77);
        // A copy, since Decode writes its result over PacketData, where the encoder left the
        // field.
        std::string field(reinterpret_cast<const char*>(Engine->PacketData), Engine->DataLength);
        EXPECT_EQ(KermitWire::Decode(field, repeats, '&'), Decode(field));
        back += Decode(field);
      }
    }
    EXPECT_EQ(back, bytes);
  }
}

TEST_F(KermitPacketTest, NamesAndMessagesGoEncoded) {
  struct Case {
    const char* Name;
    bool Repeats;
    char Qbin;
    std::string Field;
  } cases[] = {
      {"PROGRA~1.TXT", true, 0, "PROGRA#~1.TXT"}, {"PROGRA~1.TXT", false, 0, "PROGRA~1.TXT"},
      {"A#B.TXT", true, 0, "A##B.TXT"},           {"A&B.TXT", true, 0, "A&B.TXT"},
      {"A&B.TXT", true, '&', "A#&B.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + (c.Repeats ? " with repeats" : "") + (c.Qbin ? " with QBIN" : ""));
    Agree(c.Repeats, c.Qbin);
    Engine->Common->FilePath = "C:\\DIR\\" + std::string(c.Name);
    std::size_t before = Line.Sent().size();
    SendFilePacket(Engine);
    const std::vector<KermitWire::WirePacket> sent = KermitWire::Packets(Line.Sent().substr(before), '1');
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Data, c.Field);
  }
  // A message is cut where it no longer fits, never inside a prefixed
  // character: 38 of 50 '#' fill 76 of the 77 characters a packet holds.
  Agree(false);
  // With repeats off the 50 '#' become 100 characters instead of one short count; a 39th would
  // need 78.
  std::size_t before = Line.Sent().size();
  SendErrorPacket(Engine, std::string(50, '#'));
  const std::vector<KermitWire::WirePacket> sent = KermitWire::Packets(Line.Sent().substr(before), '1');
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Data, std::string(76, '#'));
}

TEST_F(KermitPacketTest, ReadingAPacket) {
  const std::string good = Packet(3, 'D', "ab#Jc");
  std::string damaged = good;
  damaged[5] = 'x';
  struct Case {
    const char* Name;
    std::string Arriving;
    // 'E' stands both for the peer's error packet and for a packet that could not be used, so
    // Status is needed to tell them apart: the peer's own reads as StatusOk. A time-out leaves
    // type 0.
    uint8_t Type;
    uint16_t Status;
    std::string Data;
  } cases[] = {
      {"a data packet", good, 'D', StatusOk, "ab\nc"},
      {"noise before it", "xyz\r\n" + good, 'D', StatusOk, "ab\nc"},
      {"a packet cut short by the next", good.substr(0, 5) + good, 'D', StatusOk, "ab\nc"},
      {"nothing", "", 0, StatusTimeout, ""},
      {"half a packet", good.substr(0, 5), 0, StatusTimeout, ""},
      {"a damaged packet", damaged, 'E', StatusBlockCheckError, ""},
      {"a length too short for the check", std::string("\x01") + ToChar(1) + " Y\r", 'E', StatusBlockCheckError, ""},
      {"1024 characters of garbage", std::string(1024, 'g') + good, 'E', StatusGarbage, ""},
      {"the peer's error packet", Packet(4, 'E', "Disk full"), 'E', StatusOk, "Disk full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A case can leave characters unread, such as the good packet behind the 1024 of garbage,
    // which would otherwise arrive in the next one.
    ClearInput(Line.Port());
    Line.Arrive(c.Arriving);
    ReadOne();
    EXPECT_EQ(Engine->PacketType, c.Type);
    EXPECT_EQ(LastStatus, c.Status);
    if (c.Status == StatusOk) {
      EXPECT_EQ(Received(), c.Data);
    }
  }
}

// The packet as a line with even parity delivers it: the 8th bit of
// each character makes its count of one bits even.
std::string EvenParity(std::string packet) {
  for (char& c : packet) {
    // The 8th bit is replaced, so this suits 7-bit packets only: 'C' (0x43, three one bits)
    // becomes 0xC3, 'A' (0x41, two) stays.
    unsigned char b = static_cast<unsigned char>(c) & 0x7F;
    if (__builtin_popcount(b) % 2 != 0) b |= 0x80;
    c = static_cast<char>(b);
  }
  return packet;
}

// The engine is told nothing of the parity. The Send-Init and the acknowledgement lose the 8th bit
// even with no prefix agreed, while a data packet loses it only where the 8-bit prefix carries
// that bit instead.
TEST_F(KermitPacketTest, ALineWithParity) {
  struct Case {
    const char* Name;
    std::string Arriving;
    char Qbin;  // the 8-bit prefix agreed, 0 for none
    uint8_t Type;
    std::string Data;
  } cases[] = {
      {"a Send-Init", EvenParity(Packet(0, 'S', KermitWire::InitFields('1', '~', '&'))), 0, 'S',
       KermitWire::InitFields('1', '~', '&')},
      {"an acknowledgement asking to skip the file", EvenParity(Packet(3, 'Y', "X")), 0, 'Y', "X"},
      {"data behind the 8-bit prefix", EvenParity(Packet(4, 'D', "a&a&#J#&")), '&', 'D', "a\xE1\x8A&"},
      // Without an 8-bit prefix the 8th bit is data; the packet's framing
      // is still read.
      {"8-bit data on a line without parity", Packet(5, 'D', "\xC1\xE9"), 0, 'D', "\xC1\xE9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Agree(true, c.Qbin);
    ClearInput(Line.Port());
    Line.Arrive(c.Arriving);
    ReadOne();
    EXPECT_EQ(LastStatus, StatusOk);
    EXPECT_EQ(Engine->PacketType, c.Type);
    EXPECT_EQ(Received(), c.Data);
  }
}

// A peer that missed the answer sends its Send-Init again, still with type 1, so an 'S' has to be
// readable after type 3 was agreed. The data packet behind it shows that type 3 stays in force.
TEST_F(KermitPacketTest, ARepeatedSendInitIsReadWithTypeOneAfterTheExchange) {
  Engine->Negotiated = true;
  Engine->LocalParams[ParamChkt] = '3';
  Line.Arrive(Packet(0, 'S', KermitWire::InitFields('3')));
  ReadOne();
  EXPECT_EQ(Engine->PacketType, 'S');
  Line.Arrive(Packet(7, 'D', "xyz", '3'));
  ReadOne();
  EXPECT_EQ(Engine->PacketType, 'D');
  EXPECT_EQ(Received(), "xyz");
}

TEST_F(KermitPacketTest, ADataFieldOfLongRunsDecodesBeyond1024Bytes) {
  // What the peers send for a file of zeros: 22 runs of 94 in one packet.
  std::string field;
  for (int i = 0; i < 22; ++i) field += std::string("~") + ToChar(94) + "#@";
  Engine->RepeatPrefixing = true;
  // LocalParams is left as CreateKermit made it, asking for type 3, so the packet below carries
  // that check. Its field is 22 * 4 = 88 characters, which decode to 22 * 94 = 2068 bytes.
  Engine->Negotiated = true;
  Line.Arrive(Packet(0, 'D', field, '3'));
  ReadOne();
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(Received(), std::string(22 * 94, '\0'));
}

// One engine serves all cases, so each must replace what the one before agreed: the five fields of
// the last case turn repeats off again. 'Y' only allows 8-bit prefixing, so with neither side
// asking it stays off; '&' asks for it.
TEST_F(KermitPacketTest, PeerParameters) {
  struct Case {
    const char* Name;
    std::string Fields;
    bool Repeats;
    bool EightBit;
    uint8_t Chkt;
  } cases[] = {
      {"all offered", KermitWire::InitFields('3', '~', 'Y'), true, false, '3'},
      {"no repeat counts", KermitWire::InitFields('2', ' ', 'Y'), false, false, '2'},
      {"an 8-bit prefix asked for", KermitWire::InitFields('1', '~', '&'), true, true, '1'},
      {"8-bit prefixing refused", KermitWire::InitFields('3', '~', 'N'), true, false, '3'},
      {"a check type not computed here", KermitWire::InitFields('B', '~', 'Y'), true, false, '1'},
      {"only the first five fields", KermitWire::InitFields().substr(0, 5), false, false, '1'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Line.Arrive(Packet(0, 'S', c.Fields));
    ReadOne();
    ASSERT_EQ(Engine->PacketType, 'S');
    ProcessRemoteParams(Engine);
    EXPECT_EQ(Engine->RepeatPrefixing, c.Repeats);
    EXPECT_EQ(Engine->EightBitPrefixing, c.EightBit);
    EXPECT_EQ(Engine->LocalParams[ParamChkt], c.Chkt);
    EXPECT_EQ(Engine->Common->BlockLength, 80);
    EXPECT_EQ(Engine->PacketTimeout, 90);
  }
}

TEST(KermitCreate, AnAllocationFailureLeavesNoEngine) {
  MemoryPort line;
  // The protocol record, the engine record and its two buffers.
  for (int successes = 0; successes < 4; ++successes) {
    SCOPED_TRACE(successes);
    KermitRecord* engine = nullptr;
    SimulateAllocationFailure(successes);
    CreateKermit(engine, line.Port());
    // Ends the simulation before the checks, which may allocate themselves.
    SimulateAllocationFailure(-1);
    EXPECT_EQ(engine, nullptr);
    EXPECT_EQ(LastStatus, StatusOutOfMemory);
  }
}

}  // namespace
