// Sending against a scripted receiver: the packets of a batch, files of
// 0, 1, 1024 and 9000 bytes, a receiver that asks again, answers late,
// damaged or not at all, the block check and 8-bit prefix it agrees to,
// a receiver that stops a file or the batch, the receiver's error packet,
// and the abort key.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kermit_engine_fixture.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"

using namespace KermitWire;

namespace {

using KermitSending = KermitEngineTest;

int Count(const std::vector<WirePacket>& packets, char type) {
  int n = 0;
  for (const WirePacket& p : packets) n += p.Type == type;
  return n;
}

TEST_F(KermitSending, SendsABatchOfBareNamesWithEachBlockCheck) {
  const std::string text = "first line\r\nsecond line\r\n", binary = SampleBytes(3000, 5);
  WriteFile("a.txt", text);
  WriteFile("b.bin", binary);
  WriteFile("c.dat", "");
  for (char check : {'1', '3'}) {
    SCOPED_TRACE(check);
    Events.clear();
    ScriptedReceiver receiver(*this, check);
    ASSERT_EQ(Transmit("*.*"), StatusOk);
    std::map<std::string, std::string> files;
    for (const ScriptedReceiver::File& f : receiver.Files) files[f.Name] = f.Data;
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"A.TXT", text}, {"B.BIN", binary}, {"C.DAT", ""}}));
    const std::string types = Types(receiver.Sent());
    EXPECT_EQ(types.substr(0, 2), "SF");
    EXPECT_EQ(types.back(), 'B');
    // The empty file has its header and its end and nothing between.
    EXPECT_NE(types.find("FZ"), std::string::npos);
    EXPECT_EQ(Count(receiver.Sent(), 'Z'), 3);
    EXPECT_EQ(Events,
              (std::vector<uint8_t>{EventSending, EventSent, EventSending, EventSent, EventSending, EventSent}));
  }
  // One status level spans each run.
  EXPECT_EQ(Starts, 2);
  EXPECT_EQ(Ends, 2);
}

TEST_F(KermitSending, FilesOfEdgeSizesArriveWhole) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1024}, std::size_t{9000}}) {
    SCOPED_TRACE(size);
    const std::string name = "F" + std::to_string(size) + ".DAT";
    const std::string data = SampleBytes(size, 9);
    WriteFile(name, data);
    ScriptedReceiver receiver(*this, '1');
    ASSERT_EQ(Transmit(name), StatusOk);
    ASSERT_EQ(receiver.Files.size(), 1u);
    EXPECT_EQ(receiver.Files[0].Data, data);
    if (size == 0) {
      EXPECT_EQ(Types(receiver.Sent()), "SFZB");
    }
    if (size == 1) {
      EXPECT_EQ(Types(receiver.Sent()), "SFDZB");
      EXPECT_EQ(Decode(receiver.Sent()[2].Data), data);
    }
    for (const WirePacket& p : receiver.Sent()) EXPECT_LE(p.Data.size(), 77u) << p.Type;
  }
}

// What a receiver may do with its answer to the third data packet.
struct Twisting {
  const char* Name;
  // The text to arrive instead of the answer to a packet with SEQ Seq.
  std::function<std::string(int seq)> Reply;
  int DataPackets;  // data packets sent in all, for a file of 5 packets
};

TEST_F(KermitSending, AnswersThatAskForThePacketAgainOrCameLate) {
  // Five data packets of 74 letters each.
  std::string data;
  for (int i = 0; i < 5 * 74; ++i) data += static_cast<char>('a' + i % 26);
  const Twisting cases[] = {
      {"no answer", [](int) { return std::string(); }, 6},
      {"a damaged answer",
       [](int seq) {
         std::string ack = Packet(seq, 'Y', "");
         ack[4] ^= 1;
         return ack;
       },
       6},
      {"a NAK", [](int seq) { return Packet(seq, 'N', ""); }, 6},
      {"the answer to the packet before", [](int seq) { return Packet(seq - 1, 'Y', ""); }, 6},
      {"a NAK for the next packet", [](int seq) { return Packet(seq + 1, 'N', ""); }, 5},
      {"a late answer before the right one", [](int seq) { return Packet(seq - 2, 'Y', "") + Packet(seq, 'Y', ""); },
       5},
  };
  WriteFile("five.dat", data);
  for (const Twisting& c : cases) {
    SCOPED_TRACE(c.Name);
    int dataSeen = 0;
    ScriptedReceiver receiver(*this, '1', [&](const WirePacket& p, int, std::string& reply) {
      if (p.Type != 'D' || ++dataSeen != 3) return false;
      reply = c.Reply(p.Seq);
      return true;
    });
    ASSERT_EQ(Transmit("FIVE.DAT"), StatusOk);
    EXPECT_EQ(receiver.Files.at(0).Data, data);
    EXPECT_EQ(Count(receiver.Sent(), 'D'), c.DataPackets);
    // A packet sent again is the same packet.
    for (std::size_t i = 1; i < receiver.Sent().size(); ++i) {
      const WirePacket &a = receiver.Sent()[i - 1], &b = receiver.Sent()[i];
      if (a.Seq == b.Seq && a.Type == 'D') {
        EXPECT_EQ(a.Data, b.Data);
      }
    }
  }
}

TEST_F(KermitSending, TheEndOfFileAndOfTheBatchAreSentAgainWhenAskedFor) {
  WriteFile("end.dat", "some data");
  int asked = 0;
  ScriptedReceiver receiver(*this, '1', [&](const WirePacket& p, int, std::string& reply) {
    if ((p.Type != 'Z' && p.Type != 'B') || asked++ % 2 == 1) return false;
    reply = Packet(p.Seq, 'N', "");
    return true;
  });
  ASSERT_EQ(Transmit("END.DAT"), StatusOk);
  EXPECT_EQ(Types(receiver.Sent()), "SFDZZBB");
}

TEST_F(KermitSending, APeerThatStopsAnsweringEndsTheTransferWithATimeout) {
  WriteFile("stop.dat", SampleBytes(2000, 1));
  SetHandshake(Engine, 0, 4);
  ScriptedReceiver receiver(*this, '1', [](const WirePacket& p, int, std::string& reply) {
    if (p.Type != 'D') return false;
    reply.clear();
    return true;
  });
  EXPECT_EQ(Transmit("STOP.DAT"), StatusTimeout);
  // The first data packet and four retries.
  EXPECT_EQ(Types(receiver.Sent()), "SFDDDDD");
  EXPECT_EQ(Events, (std::vector<uint8_t>{EventSending, EventTransmitAborted}));
}

TEST_F(KermitSending, TheReceiversErrorPacketEndsTheTransfer) {
  WriteFile("err.dat", SampleBytes(500, 2));
  ScriptedReceiver receiver(*this, '1', [](const WirePacket& p, int, std::string& reply) {
    if (p.Type != 'D') return false;
    reply = Packet(p.Seq, 'E', "Disk full");
    return true;
  });
  EXPECT_EQ(Transmit("ERR.DAT"), StatusCancelRequested);
  EXPECT_EQ(Types(receiver.Sent()), "SFD");
  EXPECT_EQ(Events, (std::vector<uint8_t>{EventSending, EventTransmitAborted}));
}

TEST_F(KermitSending, TheAbortKeyAsksTheReceiverToDiscardTheFile) {
  WriteFile("abort.dat", SampleBytes(5000, 3));
  ScriptedReceiver receiver(*this, '1');
  receiver.AbortAfter(4);
  EXPECT_EQ(Transmit("ABORT.DAT"), StatusCancelRequested);
  ASSERT_FALSE(receiver.Sent().empty());
  EXPECT_EQ(receiver.Sent().back().Type, 'Z');
  EXPECT_EQ(receiver.Sent().back().Data, "D");
  EXPECT_EQ(Events, (std::vector<uint8_t>{EventSending, EventTransmitAborted}));
}

TEST_F(KermitSending, TheCrcIsAskedForAndTheReceiversAnswerDecides) {
  // Two data packets; the receiver asks for the first one again, which
  // must go with the check agreed, not the one the Send-Init went with.
  const std::string data = SampleBytes(100, 6);
  WriteFile("crc.dat", data);
  struct Case {
    const char* Name;
    std::string Answer;  // the fields of the receiver's answer to the Send-Init
    char Check;          // what the packets after the Send-Init carry
    bool LoseFirstAnswer;
  } cases[] = {
      {"the CRC agreed", InitFields('3'), '3', false},
      {"the CRC agreed after the first answer was lost", InitFields('3'), '3', true},
      {"the one-character sum", InitFields('1'), '1', false},
      {"the two-character sum", InitFields('2'), '2', false},
      {"a type this side does not compute", InitFields('B'), '1', false},
      {"an answer without the check field", InitFields().substr(0, 6), '1', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    int sendInits = 0, dataPackets = 0;
    ScriptedReceiver receiver(*this, c.Check, [&](const WirePacket& p, int, std::string& reply) {
      if (p.Type == 'S') {
        reply = ++sendInits == 1 && c.LoseFirstAnswer ? "" : Packet(p.Seq, 'Y', c.Answer, '1');
        return true;
      }
      if (p.Type != 'D' || ++dataPackets != 1) return false;
      reply = Packet(p.Seq, 'N', "", c.Check);
      return true;
    });
    ASSERT_EQ(Transmit("CRC.DAT"), StatusOk);
    EXPECT_EQ(receiver.Files.at(0).Data, data);
    const std::vector<WirePacket>& sent = receiver.Sent();
    EXPECT_EQ(Types(sent), std::string(c.LoseFirstAnswer ? "SS" : "S") + "FDDDZB");
    for (const WirePacket& p : sent) {
      if (p.Type == 'S') {
        EXPECT_EQ(p.Data[7], '3');
        EXPECT_EQ(p.Check, '1');
      } else {
        EXPECT_EQ(p.Check, c.Check) << p.Type << p.Seq;
      }
    }
  }
}

TEST_F(KermitSending, EightBitBytesGoBehindThePrefixTheReceiverAsksFor) {
  const std::string data = SampleBytes(3000, 11);
  WriteFile("A&B.BIN", data);
  for (char qbin : {'&', 'Y', 'N'}) {
    SCOPED_TRACE(qbin);
    ScriptedReceiver receiver(*this, '3', nullptr, qbin);
    ASSERT_EQ(Transmit("A&B.BIN"), StatusOk);
    ASSERT_EQ(receiver.Files.size(), 1u);
    EXPECT_EQ(receiver.Files[0].Name, "A&B.BIN");
    EXPECT_EQ(receiver.Files[0].Data, data);
    bool eighthBit = false;
    for (const WirePacket& p : receiver.Sent()) {
      for (char c : p.Data) eighthBit = eighthBit || (static_cast<unsigned char>(c) & 0x80) != 0;
      // LEN never passes the MAXL of 80 with the longer check and prefix.
      EXPECT_LE(p.Data.size() + 2 + 3, 80u);
    }
    EXPECT_EQ(eighthBit, qbin != '&');
  }
}

TEST_F(KermitSending, AReceiverThatStopsAFileOrTheBatchIsObeyedAtOnce) {
  // Two files of five data packets each; the receiver answers one data
  // packet of the first file sent with "X" (skip it) or "Z" (skip the
  // rest of the batch).
  std::string one, two;
  for (int i = 0; i < 5 * 60; ++i) {
    one += static_cast<char>('a' + i % 26);
    two += static_cast<char>('A' + i % 26);
  }
  WriteFile("one.dat", one);
  WriteFile("two.dat", two);
  struct Case {
    const char* Name;
    char Request;
    int AtPacket;  // of the first file's data packets, from 1
    std::vector<uint8_t> Events;
    const char* Types;
  } cases[] = {
      // clang-format off
      {"skip the file", 'X', 2, {EventSending, EventTransmitSkipped, EventSending, EventSent},
       "SFDDZFDDDDDZB"},
      {"skip the file at its last packet", 'X', 5,
       {EventSending, EventTransmitSkipped, EventSending, EventSent}, "SFDDDDDZFDDDDDZB"},
      // clang-format on
      {"end the batch", 'Z', 1, {EventSending, EventTransmitSkipped}, "SFDZB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Events.clear();
    int files = 0, dataPackets = 0;
    ScriptedReceiver receiver(*this, '3', [&](const WirePacket& p, int, std::string& reply) {
      files += p.Type == 'F';
      if (p.Type != 'D' || files != 1 || ++dataPackets != c.AtPacket) return false;
      reply = Packet(p.Seq, 'Y', std::string(1, c.Request), '3');
      return true;
    });
    ASSERT_EQ(Transmit("*.DAT"), StatusOk);
    const std::vector<WirePacket>& sent = receiver.Sent();
    EXPECT_EQ(Types(sent), c.Types);
    // The file stopped ends with the discard request, the other normally.
    std::vector<std::string> ends;
    for (const WirePacket& p : sent)
      if (p.Type == 'Z') ends.push_back(p.Data);
    EXPECT_EQ(ends.front(), "D");
    if (ends.size() > 1) {
      EXPECT_EQ(ends.back(), "");
      EXPECT_EQ(receiver.Files.at(1).Data, receiver.Files.at(1).Name == "ONE.DAT" ? one : two);
    }
    EXPECT_EQ(Events, c.Events);
  }
}

TEST_F(KermitSending, NoMatchingFileEndsAfterTheSendInit) {
  ScriptedReceiver receiver(*this, '1');
  EXPECT_EQ(Transmit("NONE*.DAT"), StatusNoMatchingFiles);
  EXPECT_EQ(Types(receiver.Sent()), "S");
}

}  // namespace
