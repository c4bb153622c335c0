#pragma once
// Kermit packets as a test peer writes and reads them, built here from
// the published protocol rather than from the engine's code, and a peer
// that answers the engine packet by packet on a memory port.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/memory_port.h"

namespace KermitWire {

constexpr char Soh = 0x01;

inline char ToChar(int x) { return static_cast<char>(x + 32); }

// The block check of type '1', '2' or '3' over LEN to the end of the data.
std::string Check(std::string_view body, char type);
// A whole packet: SOH, LEN, SEQ, TYPE, Data as given, the check, CR; a
// long packet (the extended header) when Data does not fit a short one.
std::string Packet(int seq, char type, std::string_view data, char check = '1');
// Data with every control character, '#' and (with repeats) '~' behind
// the control prefix; no repeat counts.
std::string Quote(std::string_view bytes, bool repeats = true);
// The data field read back: control prefix '#', repeat prefix '~' when
// Repeats, 8-bit prefix Qbin when not 0.
std::string Decode(std::string_view field, bool repeats = true, char qbin = 0);

struct WirePacket {
  int Seq = 0;
  char Type = 0;
  std::string Data;  // the data field as it travelled
  char Check = '1';  // the block check it carried
};

// Every complete packet in Stream with a good check, of type Check or, as
// the Send-Init and its answer are, of type '1'.  Next is set past the
// last one found.
std::vector<WirePacket> Packets(std::string_view stream, char check, std::size_t* next = nullptr);
// The packets' types in order, one character each.
std::string Types(const std::vector<WirePacket>& packets);

// A Send-Init data field: this side's values in their wire forms.
std::string InitFields(char chkt = '1', char rept = '~', char qbin = 'Y');
// The same offering long packets of Length and, when Window is above 1,
// a sliding window of Window packets.
std::string LongInitFields(int window, int length, char chkt = '3');

}  // namespace KermitWire

// A peer on a MemoryPort that answers each packet the engine puts on the
// line: Answer gets the packet and its index among the packets sent so
// far and returns what arrives next (nothing when empty).  Opening arrives
// at the first poll.  Check is the block check the peer reads the
// engine's packets with once the Send-Init exchange is done.
class ScriptPeer {
 public:
  using Answer = std::function<std::string(const KermitWire::WirePacket& packet, int index)>;
  ScriptPeer(MemoryPort& line, char check, std::string opening, Answer answer);
  // What the engine sent, packet by packet.
  const std::vector<KermitWire::WirePacket>& Received() const { return received_; }
  // The user's abort key goes down at the first poll after packet Index
  // was sent (negative: never); it is read once, as the keyboard's is.
  void AbortAfter(int index) { abortAfter_ = index; }

 private:
  bool Poll(MemoryPort& line);

  char check_;
  std::string opening_;
  Answer answer_;
  std::size_t parsed_ = 0;
  std::vector<KermitWire::WirePacket> received_;
  int abortAfter_ = -1;
  bool aborted_ = false;
};
