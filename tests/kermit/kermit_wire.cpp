/*
 * Builds and reads Kermit packets for tests and plays the far end of a transfer on a memory line.
 * Packet frames data that is already in wire form, as Quote and InitFields give it; Packets undoes
 * the framing and Decode the quoting. On each poll ScriptPeer runs Packets over what the engine
 * has sent since the last good packet, then passes the results in order to its answer function and
 * puts the replies on the line.
 */
#include "kermit_wire.h"

#include "port/port_operations.h"

namespace KermitWire {

namespace {

int UnChar(char c) { return static_cast<unsigned char>(c) - 32; }

}  // namespace

// Type '1' folds bits 6 and 7 of the sum into the low six: a sum of 197 (0305) gives 197 + 3 =
// 200, and 200 & 077 is 8, sent as '('. Type '2' sends the low 12 bits, high half first.
std::string Check(std::string_view body, char type) {
  unsigned sum = 0;
  for (unsigned char c : body) sum += c;
  switch (type) {
    case '1':
      return {ToChar(static_cast<int>((sum + ((sum & 0300) >> 6)) & 077))};
    case '2':
      sum &= 07777;
      return {ToChar(static_cast<int>((sum >> 6) & 077)), ToChar(static_cast<int>(sum & 077))};
    // A 16-bit CRC, low bit first and starting from 0, is split into 4, 6 and 6 bits so that each
    // part fits a printable character.
    default: {
      unsigned crc = 0;
      for (unsigned char c : body) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
      }
      return {ToChar(static_cast<int>((crc >> 12) & 0x0F)), ToChar(static_cast<int>((crc >> 6) & 0x3F)),
              ToChar(static_cast<int>(crc & 0x3F))};
    }
  }
}

std::string Packet(int seq, char type, std::string_view data, char check) {
  int checkLength = check == '1' ? 1 : check == '2' ? 2 : 3;
  // LEN counts SEQ, TYPE, data and check, and 94 is the most one printable character holds: with
  // check '3', 89 data bytes stay short and 90 go long.
  if (static_cast<int>(data.size()) + 2 + checkLength > 94) {
    // The extended header: LEN 0, then the length in two base-95 digits
    // and a type-1 check of the header.
    int count = static_cast<int>(data.size()) + checkLength;
    std::string header{ToChar(0), ToChar(seq % 64), type, ToChar(count / 95), ToChar(count % 95)};
    std::string body = header + Check(header, '1') + std::string(data);
    return std::string(1, Soh) + body + Check(body, check) + "\r";
  }
  std::string body;
  body += ToChar(static_cast<int>(data.size()) + 2 + checkLength);
  body += ToChar(seq % 64);
  body += type;
  body += data;
  return std::string(1, Soh) + body + Check(body, check) + "\r";
}

std::string Quote(std::string_view bytes, bool repeats) {
  std::string out;
  for (char ch : bytes) {
    unsigned char b = static_cast<unsigned char>(ch);
    unsigned char low = b & 0x7F;
    // Testing seven bits lets a byte with the high bit set be prefixed too and keep that bit: 0x8D
    // becomes '#' and 0xCD.
    if (low < 32 || low == 127) {
      out += '#';
      out += static_cast<char>(b ^ 0x40);
    } else if (low == '#' || (repeats && low == '~')) {
      out += '#';
      out += ch;
    } else {
      out += ch;
    }
  }
  return out;
}

// Prefixes come off in the order repeat, 8-bit, control, so "~%&#M" with qbin '&' is five times
// 0x8D. A field that ends inside a prefix sequence yields only what came before it.
std::string Decode(std::string_view field, bool repeats, char qbin) {
  std::string out;
  std::size_t i = 0;
  auto next = [&](char& c) {
    if (i >= field.size()) return false;
    c = field[i++];
    return true;
  };
  char c;
  while (next(c)) {
    int times = 1;
    if (repeats && c == '~') {
      char n;
      if (!next(n) || !next(c)) break;
      times = UnChar(n);
    }
    unsigned char high = 0;
    if (qbin != 0 && c == qbin) {
      high = 0x80;
      if (!next(c)) break;
    }
    if (c == '#') {
      if (!next(c)) break;
      unsigned char low = static_cast<unsigned char>(c) & 0x7F;
      if (low >= 0x3F && low <= 0x5F) c = static_cast<char>(c ^ 0x40);
    }
    c = static_cast<char>(static_cast<unsigned char>(c) | high);
    out.append(static_cast<std::size_t>(times), c);
  }
  return out;
}

std::vector<WirePacket> Packets(std::string_view stream, char check, std::size_t* next) {
  std::vector<WirePacket> packets;
  std::size_t pos = 0, end = 0;
  while ((pos = stream.find(Soh, pos)) != std::string_view::npos) {
    if (pos + 1 >= stream.size()) break;
    int len = UnChar(stream[pos + 1]);
    std::size_t header = 3;
    if (len == 0) {
      // A long packet: LEN counts as if the extended header were SEQ and
      // TYPE of a short one.
      if (pos + 7 >= stream.size()) break;
      if (Check(stream.substr(pos + 1, 5), '1')[0] != stream[pos + 6]) {
        ++pos;
        continue;
      }
      header = 6;
      len = UnChar(stream[pos + 4]) * 95 + UnChar(stream[pos + 5]) + 5;
    }
    // The byte after the check. Waiting for it leaves a half-sent packet to a later call, since
    // end has not moved past it.
    std::size_t eol = pos + 2 + static_cast<std::size_t>(len);
    if (eol >= stream.size()) break;  // not all there yet
    if (len < 3) {
      ++pos;
      continue;
    }
    bool found = false;
    for (char type : {check, '1'}) {
      int checkLength = type == '1' ? 1 : type == '2' ? 2 : 3;
      if (len < 2 + checkLength) continue;
      std::string_view body = stream.substr(pos + 1, static_cast<std::size_t>(len) + 1 - checkLength);
      std::string_view sum = stream.substr(pos + 2 + len - checkLength, checkLength);
      if (Check(body, type) != sum) continue;
      packets.push_back({UnChar(stream[pos + 2]), stream[pos + 3], std::string(body.substr(header)), type});
      found = true;
      break;
    }
    // After a bad check the scan resumes one byte on, as this SOH may be noise in front of a real
    // packet.
    pos = found ? eol + 1 : pos + 1;
    if (found) end = pos;
  }
  if (next != nullptr) *next = end;
  return packets;
}

std::string Types(const std::vector<WirePacket>& packets) {
  std::string types;
  for (const WirePacket& p : packets) types += p.Type;
  return types;
}

// Numbers go through ToChar, while prefix characters and the check type go as themselves. The
// protocol reads these values by position, so their order is fixed.
std::string InitFields(char chkt, char rept, char qbin) {
  return std::string{ToChar(80), ToChar(5), ToChar(0), '@', ToChar(13), '#', qbin, chkt, rept};
}

std::string LongInitFields(int window, int length, char chkt) {
  // CAPAS: long packets (2) and, with a window, sliding windows (4).
  return InitFields(chkt) + ToChar(window > 1 ? 6 : 2) + ToChar(window > 1 ? window : 0) + ToChar(length / 95) +
         ToChar(length % 95);
}

}  // namespace KermitWire

ScriptPeer::ScriptPeer(MemoryPort& line, char check, std::string opening, Answer answer)
    : check_(check), opening_(std::move(opening)), answer_(std::move(answer)) {
  // A peer starts on a quiet line: what earlier peers said or heard is
  // not its business.
  ClearInput(line.Port());
  parsed_ = line.Sent().size();
  // The callback holds this, so the peer must stay alive and in place while the line can poll it.
  line.SetPeer([this](MemoryPort& l) { return Poll(l); });
}

bool ScriptPeer::Poll(MemoryPort& line) {
  if (!opening_.empty()) {
    line.Arrive(opening_);
    opening_.clear();
  }
  const std::string& sent = line.Sent();
  std::size_t used = 0;
  std::vector<KermitWire::WirePacket> fresh =
      KermitWire::Packets(std::string_view(sent).substr(parsed_), check_, &used);
  parsed_ += used;
  for (const KermitWire::WirePacket& packet : fresh) {
    received_.push_back(packet);
    std::string reply = answer_(packet, static_cast<int>(received_.size()) - 1);
    if (!reply.empty()) line.Arrive(reply);
  }
  // Packet n is in once the size exceeds n, so AbortAfter(0) fires after the first packet has been
  // answered.
  if (abortAfter_ >= 0 && !aborted_ && static_cast<int>(received_.size()) > abortAfter_) {
    aborted_ = true;
    return true;
  }
  return false;
}
