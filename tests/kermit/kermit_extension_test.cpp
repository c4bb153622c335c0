// Long packets and sliding windows against scripted peers: a peer that
// offers neither sees the basic protocol character for character, both
// ways; a packet lost inside a window is the only one sent again; and a
// receiving window acknowledges each packet, asks for the gap and writes
// the data in sequence.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kermit_engine_fixture.h"
#include "support/status.h"

using namespace KermitWire;

namespace {

using KermitExtensions = KermitEngineTest;

// File bytes without runs, so that their data fields are the quoted bytes
// alone: every control character, both prefixes and 8-bit bytes.
std::string Varied(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 7 + i / 256) % 256);
  return bytes;
}

// The data fields of a basic sender with MAXL 80 and check type 1: a
// source byte is taken while the field holds fewer than 74 characters.
std::vector<std::string> BasicFields(const std::string& bytes) {
  std::vector<std::string> fields(1);
  for (char b : bytes) {
    if (fields.back().size() >= 74) fields.emplace_back();
    fields.back() += Quote(std::string(1, b));
  }
  return fields;
}

TEST_F(KermitExtensions, APeerThatOffersNeitherSeesTheBasicProtocol) {
  const std::string data = Varied(600);
  {
    SCOPED_TRACE("receiving");
    std::vector<std::string> script = {Packet(1, 'F', "BASIC.BIN")};
    int seq = 2;
    for (const std::string& field : BasicFields(data)) script.push_back(Packet(seq++, 'D', field));
    script.push_back(Packet(seq++, 'Z', ""));
    script.push_back(Packet(seq, 'B', ""));
    ScriptedSender sender(*this, '1', script);
    ASSERT_EQ(Receive(), StatusOk);
    EXPECT_EQ(ReadFile("BASIC.BIN"), data);
    // The answer to the Send-Init offers nothing back, and every answer
    // is a short acknowledgement with a one-character check, in order.
    std::string expected = Packet(0, 'Y', "p% @-#Y1~   ");
    for (int i = 1; i <= seq; ++i) expected += Packet(i, 'Y', "");
    EXPECT_EQ(Line.Sent(), expected);
  }
  {
    SCOPED_TRACE("sending");
    WriteFile("basic.bin", data);
    ScriptedReceiver receiver(*this, '1');
    const std::size_t before = Line.Sent().size();
    ASSERT_EQ(Transmit("basic.bin"), StatusOk);
    // The Send-Init offers the extensions; after the basic answer every
    // packet is the basic one: short, check type 1, one for each answer.
    std::string expected = Packet(0, 'S', "p% @-#Y3~&?J*") + Packet(1, 'F', "BASIC.BIN");
    int seq = 2;
    for (const std::string& field : BasicFields(data)) expected += Packet(seq++, 'D', field);
    expected += Packet(seq, 'Z', "");
    expected += Packet(seq + 1, 'B', "");
    EXPECT_EQ(Line.Sent().substr(before), expected);
  }
}

TEST_F(KermitExtensions, APacketLostInsideTheWindowIsTheOnlyOneSentAgain) {
  const std::string data = SampleBytes(12000, 31);
  WriteFile("window.bin", data);
  const int lost = 5;
  std::map<int, int> sends;            // data packets by SEQ: times sent
  std::map<int, std::string> arrived;  // and their data, decoded
  bool dropped = false;
  Peer = std::make_unique<ScriptPeer>(Line, '3', "", [&](const WirePacket& packet, int) -> std::string {
    switch (packet.Type) {
      case 'S':
        return Packet(packet.Seq, 'Y', LongInitFields(8, 1000), '1');
      case 'D':
        ++sends[packet.Seq];
        if (packet.Seq == lost && !dropped) {
          dropped = true;  // lost on the line: no answer
          return {};
        }
        arrived[packet.Seq] = Decode(packet.Data);
        // The receiver asks for the gap when the packet after it comes.
        if (packet.Seq == lost + 1 && arrived.count(lost) == 0)
          return Packet(packet.Seq, 'Y', "", '3') + Packet(lost, 'N', "", '3');
        return Packet(packet.Seq, 'Y', "", '3');
      default:
        return Packet(packet.Seq, 'Y', "", '3');
    }
  });
  ASSERT_EQ(Transmit("window.bin"), StatusOk);
  ASSERT_TRUE(dropped);
  for (const auto& [seq, times] : sends) EXPECT_EQ(times, seq == lost ? 2 : 1) << seq;
  std::string received;
  for (const auto& [seq, bytes] : arrived) received += bytes;
  EXPECT_EQ(received, data);
  // Long packets, growing from a short packet's length to the agreed one.
  EXPECT_LT(sends.size(), 40u);
  EXPECT_EQ(Engine->Common->BlockLength, 1000);
}

TEST_F(KermitExtensions, TheReceivingWindowAnswersEachPacketAndWritesInSequence) {
  const std::string parts[] = {std::string(300, 'a') + "\x01\x02", Varied(500), "the end\r\n"};
  auto data = [&](int seq) { return Packet(seq, 'D', Quote(parts[seq - 2]), '3'); };
  // The sender's packets 2, 4 and 3, in that order: 3 was held up.
  Peer = std::make_unique<ScriptPeer>(
      Line, '3', Packet(0, 'S', LongInitFields(8, 2000)), [&](const WirePacket& packet, int) -> std::string {
        if (packet.Type != 'Y') return {};
        switch (packet.Seq) {
          case 0: return Packet(1, 'F', "ORDER.TXT", '3');
          case 1: return data(2) + data(4);
          case 4: return data(3);
          case 3: return Packet(5, 'Z', "", '3');
          case 5: return Packet(6, 'B', "", '3');
          default: return {};
        }
      });
  ASSERT_EQ(Receive(), StatusOk);
  EXPECT_EQ(ReadFile("ORDER.TXT"), parts[0] + parts[1] + parts[2]);
  std::string answers;
  for (const WirePacket& p : Peer->Received()) answers += std::string(1, p.Type) + std::to_string(p.Seq) + " ";
  // Each packet acknowledged as it came, the gap asked for once.
  EXPECT_EQ(answers, "Y0 Y1 Y2 Y4 N3 Y3 Y5 Y6 ");
  // The answer to the Send-Init agrees to the window and the long
  // packets, and gives this side's length.
  EXPECT_EQ(Peer->Received()[0].Data, "p% @-#Y3~&(J*");
}

}  // namespace
