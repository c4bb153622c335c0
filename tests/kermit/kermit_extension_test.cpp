// Long packets and sliding windows against scripted peers: a peer that
// offers neither sees the basic protocol character for character, both
// ways; a packet lost inside a window is the only one sent again; and a
// receiving window acknowledges each packet, asks for the gap and writes
// the data in sequence; and on a line that damages packets the sender's
// length falls and what it leaves unanswered stays within half a second
// of the line.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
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
  // Lost once the packets have grown to the agreed length.
  const int lost = 20;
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
  // Long packets, growing from a short packet's length to the agreed one,
  // and halved by the loss: on a line that has lost one they grow back
  // only after a long clean run, longer than the rest of this file.
  EXPECT_EQ(sends.size(), sends.rbegin()->first - 1u);
  EXPECT_LT(sends.size(), 64u);
  EXPECT_EQ(Engine->Common->BlockLength, 500);
}

// Two packets arrive damaged once the packets have grown to the agreed
// length; for each the receiver asks, as real receivers do, for the
// packet after the last it has, which has not been sent yet.  From then
// on it holds its acknowledgements back until 8000 characters of data
// are unanswered, or until the sender, out of room, sends an unanswered
// packet again.  (On a clean line the sender keeps up to a second of the
// line unanswered, 11520 characters.)
TEST_F(KermitExtensions, OnADamagedLineTheLengthFallsAndTheUnansweredDataIsBounded) {
  const std::string data = SampleBytes(43000, 17);
  WriteFile("noisy.bin", data);
  const std::set<int> damaged = {30, 31};  // by SEQ, which does not wrap
  std::map<int, std::string> arrived;      // decoded, by SEQ
  std::map<int, int> sends;
  std::map<int, std::size_t> lengths;  // of the data fields
  std::vector<int> held;               // unanswered
  std::size_t heldChars = 0, mostHeld = 0, longestBefore = 0, longestAfter = 0;
  int highest = 1;        // the latest packet had
  int firstAfter = 0;     // the first new packet after it
  bool informed = false;  // the sender has sent a damaged packet again
  Peer = std::make_unique<ScriptPeer>(Line, '3', "", [&](const WirePacket& packet, int) -> std::string {
    if (packet.Type == 'S') return Packet(packet.Seq, 'Y', LongInitFields(31, 4000), '1');
    if (packet.Type != 'D') return Packet(packet.Seq, 'Y', "", '3');
    const int n = packet.Seq;
    const bool again = sends[n]++ > 0;
    if (again && damaged.count(n) != 0) informed = true;
    std::size_t& longest = informed ? longestAfter : longestBefore;
    if (!again) longest = std::max(longest, packet.Data.size());
    if (!again && informed && firstAfter == 0) firstAfter = n;
    if (!again && damaged.count(n) != 0) return Packet(highest + 1, 'N', "", '3');
    highest = std::max(highest, n);
    std::string answer;
    if (arrived.count(n) == 0) {
      arrived[n] = Decode(packet.Data);
      lengths[n] = packet.Data.size();
      held.push_back(n);
      heldChars += packet.Data.size();
      // Measured over the new packets the sender put out knowing of the
      // damage (a packet sent again must go whatever is unanswered).
      if (informed && firstAfter != 0) {
        std::size_t fresh = 0;
        for (int k : held)
          if (k >= firstAfter) fresh += lengths[k];
        mostHeld = std::max(mostHeld, fresh);
      }
      // The gaps below it are asked for.
      for (int k = std::max(2, n - 30); k < n; ++k)
        if (arrived.count(k) == 0 && sends[k] > 0) answer += Packet(k, 'N', "", '3');
    } else if (std::find(held.begin(), held.end(), n) == held.end()) {
      answer += Packet(packet.Seq, 'Y', "", '3');  // answered before: again
    }
    if (!informed || heldChars >= 8000 || again) {
      for (int k : held) answer += Packet(k, 'Y', "", '3');
      held.clear();
      heldChars = 0;
    }
    return answer;
  });
  ASSERT_EQ(Transmit("noisy.bin"), StatusOk);
  std::string received;
  for (const auto& [n, bytes] : arrived) received += bytes;
  // The file fits in one round of the numbers.
  ASSERT_EQ(received.size(), data.size());
  EXPECT_TRUE(received == data);
  for (int n : damaged) EXPECT_EQ(sends[n], 2) << n;
  // Half a second of the line at 115200 bps, and the new packets at most
  // half the agreed length.
  EXPECT_GT(mostHeld, 0u);
  EXPECT_LE(mostHeld, 5760u);
  EXPECT_GT(longestBefore, 3900u);
  EXPECT_LE(longestAfter, 2000u);
}

TEST_F(KermitExtensions, TheReceivingWindowAnswersEachPacketAndWritesInSequence) {
  const std::string parts[] = {std::string(300, 'a') + "\x01\x02", Varied(500), "the end\r\n"};
  auto data = [&](int seq) { return Packet(seq, 'D', Quote(parts[seq - 2]), '3'); };
  // The sender's packets 2, 4 and 3, in that order: 3 was held up.
  // clang-format off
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
  // clang-format on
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
