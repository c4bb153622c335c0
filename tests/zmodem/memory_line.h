#pragma once
// A Zmodem engine on the shared memory port (tests/common/memory_port.h),
// whose scripted peer answers at every poll of the abort hook, and the
// wire forms such a peer speaks, built independently of the engine.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/memory_port.h"
#include "port/port_record.h"
#include "zmodem/zmodem_record.h"

class MemoryLine {
 public:
  // Peer: called at every poll with the line; it may look at Sent() and
  // call Arrive.  Returning true stands for the abort key.
  using Peer = std::function<bool(MemoryLine&)>;

  MemoryLine();
  ~MemoryLine();
  MemoryLine(const MemoryLine&) = delete;
  MemoryLine& operator=(const MemoryLine&) = delete;

  PortRecord* Port() { return port_.Port(); }
  ZmodemRecord* Engine() { return engine_; }

  void SetPeer(Peer peer) { peer_ = std::move(peer); }
  void Arrive(std::string_view bytes) { port_.Arrive(bytes); }
  const std::string& Sent() { return port_.Sent(); }
  int Polls() const { return port_.Polls(); }

 private:
  MemoryPort port_;
  ZmodemRecord* engine_ = nullptr;
  Peer peer_;
};

namespace Wire {
struct Header;
}

// A scripted peer that answers each header the engine sends, once, in
// order: Answer gives the characters that arrive in reply (empty: none).
class HeaderPeer {
 public:
  using Answer = std::function<std::string(const Wire::Header&, HeaderPeer&)>;
  HeaderPeer(MemoryLine& line, Answer answer);
  const std::vector<Wire::Header>& Seen() const { return seen_; }
  int Count(uint8_t type) const;
  // The abort key is pressed from now on.
  bool Abort = false;

 private:
  Answer answer_;
  std::vector<Wire::Header> seen_;
  std::size_t scanned_ = 0;
};

// Wire forms a scripted peer speaks, built independently of the engine.
namespace Wire {
// A hex header: "**" ZDLE 'B', type and four bytes as lower-case hex,
// the CRC-16, CR, 0x8A and, except for ZFIN and ZACK, XON.
std::string HexHeader(uint8_t type, const uint8_t data[4]);
std::string HexHeader(uint8_t type, uint32_t position);
// A binary header with CRC-32 ('C') or CRC-16 ('A').
std::string BinaryHeader(uint8_t type, uint32_t position, bool crc32 = true);
// A data subpacket: escaped data, ZDLE, the frame end and the check.
std::string Subpacket(std::string_view data, uint8_t frameEnd, bool crc32 = true);
// The ZDLE escaping of the system's sender.
std::string Escape(std::string_view data);
// The file information subpacket contents.
std::string FileInfo(std::string_view name, long size, long mtime = -1);
uint32_t Crc32Of(std::string_view data);  // the published CRC-32

// A header found in a captured stream.
struct Header {
  char Form;  // 'A', 'B' or 'C'
  uint8_t Type;
  uint8_t Data[4];
  uint32_t Position() const;
  std::size_t End;  // offset just past its check bytes
};
// Every header in Stream, in order, with a good check (damaged ones are
// left out).
std::vector<Header> Headers(std::string_view Stream);
// The data subpackets that follow the header at Index (binary ZDATA or
// ZFILE), with their frame ends, up to the next header.
struct Packet {
  std::string Data;
  uint8_t FrameEnd;
};
std::vector<Packet> PacketsAfter(std::string_view Stream, const Header& h, bool crc32);
}  // namespace Wire
