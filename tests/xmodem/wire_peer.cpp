/*
 * Builds Xmodem blocks and plays scripted partners for an engine on a MemoryPort. At each call a
 * peer first releases the delayed bytes that are due, then reads on from at_ in what the engine
 * has sent and puts its answers on the line. at_ only grows, so a peer object serves one line and
 * one transfer. A true result stands for the user's abort.
 */
#include "wire_peer.h"

namespace Wire {

uint16_t Crc16(std::string_view data) {
  uint16_t crc = 0;
  for (unsigned char c : data) {
    crc ^= static_cast<uint16_t>(c << 8);
    for (int i = 0; i < 8; ++i)
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

std::string Filled(std::string_view data, std::size_t length) {
  std::string s(data);
  // resize also cuts data that is longer than length.
  s.resize(length, '\x1a');
  return s;
}

std::string Block(uint8_t number, std::string_view data, bool crc) {
  std::string b;
  // Any size but 1024 gets SOH and nothing is padded here, so callers fill short data first.
  b += data.size() == 1024 ? STX : SOH;
  b += static_cast<char>(number);
  b += static_cast<char>(~number);
  b += data;
  if (crc) {
    uint16_t c = Crc16(data);
    b += static_cast<char>(c >> 8);
    b += static_cast<char>(c);
  } else {
    unsigned sum = 0;
    for (unsigned char c : data) sum += c;
    b += static_cast<char>(sum);
  }
  return b;
}

std::string Header(std::string_view fields) {
  std::string data(fields);
  data.resize(128, '\0');
  return Block(0, data);
}

}  // namespace Wire

void LaterArrivals::Poll(MemoryPort& line) {
  for (std::size_t i = 0; i < pending_.size();) {
    // A count of 1 is due at the next poll. After an erase the next entry moves to index i, so i
    // stays.
    if (--pending_[i].Polls <= 0) {
      line.Arrive(pending_[i].Bytes);
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

bool ScriptedReceiver::operator()(MemoryPort& line) {
  Delayed.Poll(line);
  if (!started_) {
    started_ = true;
    line.Arrive(Start);
  }
  const bool crc = Start != std::string(1, Wire::NAK);
  const std::string& s = line.Sent();
  while (at_ < s.size()) {
    char c = s[at_];
    if (c == Wire::SOH || c == Wire::STX) {
      std::size_t length = c == Wire::SOH ? 128 : 1024;
      std::size_t whole = 3 + length + (crc ? 2 : 1);
      // An incomplete block is left unread and tried again at the next poll; with a CRC it needs
      // 133 or 1029 bytes.
      if (s.size() - at_ < whole) break;
      SentBlock b;
      b.Start = c;
      b.Number = static_cast<uint8_t>(s[at_ + 1]);
      b.ComplementOk = static_cast<uint8_t>(s[at_ + 2]) == static_cast<uint8_t>(~b.Number);
      b.Data = s.substr(at_ + 3, length);
      // Rebuilding the block compares its complement too, so a wrong complement also clears
      // CheckOk.
      b.CheckOk = Wire::Block(b.Number, b.Data, crc) == s.substr(at_, whole);
      at_ += whole;
      Blocks.push_back(b);
      line.Arrive(OnBlock(b, static_cast<int>(Blocks.size()) - 1));
    } else if (c == Wire::EOT) {
      ++at_;
      line.Arrive(OnEot(Eots++));
    } else {
      Other += c;
      ++at_;
    }
  }
  return AbortAtPoll > 0 && line.Polls() >= AbortAtPoll;
}

bool ScriptedSender::operator()(MemoryPort& line) {
  Delayed.Poll(line);
  const std::string& s = line.Sent();
  while (at_ < s.size()) {
    int index = static_cast<int>(at_);
    line.Arrive(Answer(s[at_++], index));
  }
  return AbortAtPoll > 0 && line.Polls() >= AbortAtPoll;
}

ScriptedSender AnswerInOrder(std::vector<std::string> replies) {
  ScriptedSender sender;
  sender.Answer = [replies](char, int index) {
    return index < static_cast<int>(replies.size()) ? replies[index] : std::string();
  };
  return sender;
}
