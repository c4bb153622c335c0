/*
 * Drives a Zmodem engine without a real line: each poll of the memory port calls a scripted peer,
 * which reads what the engine has sent and queues bytes for it to receive. HeaderPeer decodes the
 * sent bytes, answers each new header once and can raise the abort. The Wire functions build and
 * decode headers and subpackets with their own CRC and escaping code, so that an error in the
 * engine's code is not repeated in the check.
 */
#include "memory_line.h"

#include <cstring>

MemoryLine::MemoryLine() {
  // As during a transfer, so that the routines see the base codes.
  Port()->ProtocolActive = true;
  // Looks up peer_ at each poll, so it can be set or changed after construction; without one
  // nothing arrives and nothing aborts. The lambda holds this, one reason why the class cannot be
  // copied.
  port_.SetPeer([this](MemoryPort&) { return peer_ ? peer_(*this) : false; });
  CreateZmodem(engine_, Port());
}

// Runs before the members are destroyed, so the port still exists while the engine is taken down.
MemoryLine::~MemoryLine() { DestroyZmodem(engine_); }

// The line keeps a pointer to this object, which must therefore live as long as the line is
// polled.
HeaderPeer::HeaderPeer(MemoryLine& line, Answer answer) : answer_(std::move(answer)) {
  line.SetPeer([this](MemoryLine& l) {
    const std::string& sent = l.Sent();
    if (sent.size() != scanned_) {
      // Decodes from the start each time, because a header may have been cut off at the last poll.
      // Those already in seen_ are skipped, so none is answered twice.
      std::vector<Wire::Header> all = Wire::Headers(sent);
      for (std::size_t i = seen_.size(); i < all.size(); ++i) {
        // Recorded before the answer is asked for, so Count inside Answer includes the current
        // header: 1 means the first of its type.
        seen_.push_back(all[i]);
        l.Arrive(answer_(all[i], *this));
      }
      scanned_ = sent.size();
    }
    // Read after the answers, so an answer that sets Abort takes effect in the same poll.
    return Abort;
  });
}

int HeaderPeer::Count(uint8_t type) const {
  int n = 0;
  for (const Wire::Header& h : seen_) n += h.Type == type;
  return n;
}

namespace Wire {

namespace {

// Starts at 0 and takes the high bit first. Run over data followed by its own CRC, high byte
// first, it ends at 0, which is what the decoders test for.
uint16_t Crc16(std::string_view data) {
  uint16_t crc = 0;
  for (unsigned char c : data) {
    crc ^= static_cast<uint16_t>(c << 8);
    for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// The register before the final inversion. Run over data and the inverted CRC, low byte first, it
// ends at 0xDEBB20E3 whatever the data, so the decoders compare with that constant.
uint32_t Crc32Register(std::string_view data) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : data) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return crc;
}

std::string HexByte(uint8_t b) {
  const char* digits = "0123456789abcdef";
  return {digits[b >> 4], digits[b & 15]};
}

std::string Le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// The escaped check of Body (and, for a subpacket, its frame end).
std::string Check(std::string_view body, bool crc32) {
  // Computed over the plain bytes and escaped afterwards. CRC-32 goes low byte first, CRC-16 high
  // byte first.
  if (crc32) return Escape(Le32(~Crc32Register(body)));
  uint16_t crc = Crc16(body);
  return Escape(std::string{static_cast<char>(crc >> 8), static_cast<char>(crc)});
}

// Decodes escaped bytes from Stream at Pos; a frame end comes back as
// 0x100 + its letter, the end of the stream as -1.
int Unescape(std::string_view s, std::size_t& pos) {
  if (pos >= s.size()) return -1;
  uint8_t c = static_cast<uint8_t>(s[pos++]);
  if (c != 0x18) return c;
  if (pos >= s.size()) return -1;
  uint8_t n = static_cast<uint8_t>(s[pos++]);
  // The offset keeps frame ends apart from data: 0x18 'h' gives 0x168, while 0x18 0x58 gives the
  // data byte 0x18.
  if (n >= 'h' && n <= 'k') return 0x100 + n;
  if (n == 'l') return 0x7F;
  if (n == 'm') return 0xFF;
  return n ^ 0x40;
}

int HexValue(char c) {
  // Takes lower-case digits only, the form HexHeader writes; a capital makes the header invalid.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

uint32_t Crc32Of(std::string_view data) { return ~Crc32Register(data); }

std::string Escape(std::string_view data) {
  std::string out;
  uint8_t last = 0;
  for (unsigned char b : data) {
    // Besides the control codes, a CR is escaped when it follows '@', with or without the high bit
    // on either: 40 0D goes out as 40 18 4D. For this, last holds the byte as sent, not as given.
    bool escape = b == 0x10 || b == 0x11 || b == 0x13 || b == 0x18 || b == 0x90 || b == 0x91 || b == 0x93 ||
                  ((b & 0x7F) == 0x0D && (last & 0x7F) == 0x40);
    if (escape) {
      out += '\x18';
      last = b ^ 0x40;
    } else {
      last = b;
    }
    out += static_cast<char>(last);
  }
  return out;
}

std::string HexHeader(uint8_t type, const uint8_t data[4]) {
  std::string body{static_cast<char>(type)};
  for (int i = 0; i < 4; ++i) body += static_cast<char>(data[i]);
  // clang-format off
  std::string out = "**\x18" "B";
  // clang-format on
  for (unsigned char c : body) out += HexByte(c);
  // Over the five raw bytes, not over their hex digits.
  uint16_t crc = Crc16(body);
  out += HexByte(static_cast<uint8_t>(crc >> 8));
  out += HexByte(static_cast<uint8_t>(crc));
  out += "\r\x8a";
  if (type != ZFIN && type != ZACK) out += '\x11';
  return out;
}

std::string HexHeader(uint8_t type, uint32_t position) {
  uint8_t data[4] = {static_cast<uint8_t>(position), static_cast<uint8_t>(position >> 8),
                     static_cast<uint8_t>(position >> 16), static_cast<uint8_t>(position >> 24)};
  return HexHeader(type, data);
}

std::string BinaryHeader(uint8_t type, uint32_t position, bool crc32) {
  // The position goes low byte first: 0x12345 becomes 45 23 01 00.
  std::string body = std::string{static_cast<char>(type)} + Le32(position);
  return std::string("*\x18") + (crc32 ? 'C' : 'A') + Escape(body) + Check(body, crc32);
}

std::string Subpacket(std::string_view data, uint8_t frameEnd, bool crc32) {
  // The check covers the plain data and the frame end, but not the ZDLE between them.
  std::string body = std::string(data) + static_cast<char>(frameEnd);
  return Escape(data) + '\x18' + static_cast<char>(frameEnd) + Check(body, crc32);
}

std::string FileInfo(std::string_view name, long size, long mtime) {
  std::string s(name);
  s += '\0';
  s += std::to_string(size);
  // A negative time leaves out the field and its closing NUL, so the text ends with the size. Name
  // "a", size 5 and time 0 give "a", NUL, "5 000000000000", NUL.
  if (mtime >= 0) {
    char octal[32];
    std::snprintf(octal, sizeof octal, " %012lo", mtime);
    s += octal;
    s += '\0';
  }
  return s;
}

uint32_t Header::Position() const {
  return static_cast<uint32_t>(Data[0]) | static_cast<uint32_t>(Data[1]) << 8 | static_cast<uint32_t>(Data[2]) << 16 |
         static_cast<uint32_t>(Data[3]) << 24;
}

std::vector<Header> Headers(std::string_view s) {
  std::vector<Header> found;
  for (std::size_t i = 0; i + 3 < s.size(); ++i) {
    // In a run of stars only the last one, right before the ZDLE, can start a header.
    if (s[i] != '*' || s[i + 1] == '*' || i + 2 >= s.size()) continue;
    if (s[i + 1] != '\x18') continue;
    char form = s[i + 2];
    Header h{};
    h.Form = form;
    if (form == 'B') {
      // Hex: "**" ZDLE 'B' then 14 digits.
      if (i == 0 || s[i - 1] != '*' || i + 3 + 14 > s.size()) continue;
      std::string body;
      bool ok = true;
      for (int k = 0; k < 7; ++k) {
        int hi = HexValue(s[i + 3 + 2 * k]), lo = HexValue(s[i + 4 + 2 * k]);
        if (hi < 0 || lo < 0) ok = false;
        body += static_cast<char>(hi * 16 + lo);
      }
      // Seven bytes: the type, four of data and two of CRC, which bring the register to 0 if
      // undamaged.
      if (!ok || Crc16(body) != 0) continue;
      h.Type = static_cast<uint8_t>(body[0]);
      std::memcpy(h.Data, body.data() + 1, 4);
      h.End = i + 3 + 14;
      found.push_back(h);
    } else if (form == 'A' || form == 'C') {
      bool crc32 = form == 'C';
      std::size_t pos = i + 3;
      std::string body;
      bool ok = true;
      // Five bytes and a check of four or two. A frame end or the end of the stream inside them
      // rejects the header, so one sent only in part is found by a later scan.
      for (int k = 0; k < (crc32 ? 9 : 7); ++k) {
        int v = Unescape(s, pos);
        if (v < 0 || v > 0xFF) {
          ok = false;
          break;
        }
        body += static_cast<char>(v);
      }
      if (!ok) continue;
      if (crc32 ? Crc32Register(body) != 0xDEBB20E3 : Crc16(body) != 0) continue;
      h.Type = static_cast<uint8_t>(body[0]);
      std::memcpy(h.Data, body.data() + 1, 4);
      // Taken from the decoder's position, as escapes make the length on the wire vary.
      h.End = pos;
      found.push_back(h);
    }
  }
  return found;
}

std::vector<Packet> PacketsAfter(std::string_view s, const Header& h, bool crc32) {
  std::vector<Packet> packets;
  std::size_t pos = h.End;
  for (;;) {
    Packet p;
    int v;
    while ((v = Unescape(s, pos)) >= 0 && v <= 0xFF) p.Data += static_cast<char>(v);
    // The stream ended before a frame end; the unfinished packet is left out.
    if (v < 0) return packets;
    p.FrameEnd = static_cast<uint8_t>(v - 0x100);
    std::string body = p.Data + static_cast<char>(p.FrameEnd);
    for (int k = 0; k < (crc32 ? 4 : 2); ++k) body += static_cast<char>(Unescape(s, pos));
    // A damaged packet ends the list, and the good ones before it are kept.
    if (crc32 ? Crc32Register(body) != 0xDEBB20E3 : Crc16(body) != 0) return packets;
    packets.push_back(p);
    // 'h' and 'k' close the frame; after 'i' or 'j' another subpacket follows.
    if (p.FrameEnd == 'h' || p.FrameEnd == 'k') return packets;
    // XON after ZCRCW aside, the next subpacket follows at once.
  }
}

}  // namespace Wire
