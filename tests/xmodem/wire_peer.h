#pragma once
// Xmodem wire forms for scripted peers, written from the block format
// alone (not from the engine): building blocks, and a receiver that reads
// the blocks an engine sends and answers them as a script says.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/memory_port.h"

namespace Wire {
constexpr char SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18;

// CRC-16/XMODEM, bit by bit.
uint16_t Crc16(std::string_view data);
// Data filled with Ctrl-Z to Length.
std::string Filled(std::string_view data, std::size_t length);
// One block: SOH for 128 bytes of data, STX for 1024.
std::string Block(uint8_t number, std::string_view data, bool crc = true);
// A Ymodem header block: name NUL size [space date] NUL..., 128 bytes.
std::string Header(std::string_view fields);
}  // namespace Wire

// Characters a peer makes arrive a number of polls from now.
class LaterArrivals {
 public:
  void Later(std::string bytes, int polls) { pending_.push_back({std::move(bytes), polls}); }
  // Counts one poll and lets arrive what is due.
  void Poll(MemoryPort& line);

 private:
  struct Pending {
    std::string Bytes;
    int Polls;
  };
  std::vector<Pending> pending_;
};

struct SentBlock {
  char Start;  // SOH or STX
  uint8_t Number;
  bool ComplementOk;
  std::string Data;
  bool CheckOk;  // by the check the receiver asked for
};

// Plays the receiver against an engine that sends.  It sends Start at the
// first poll, then answers every complete block with OnBlock and every
// EOT with OnEot; other characters go to Other.
class ScriptedReceiver {
 public:
  std::string Start = "C";
  // Answer to block Index (counting every block seen, from 0).
  std::function<std::string(const SentBlock& block, int index)> OnBlock = [](const SentBlock&, int) {
    return std::string(1, Wire::ACK);
  };
  // Answer to EOT number Index (from 0): NAK, then ACK.
  std::function<std::string(int index)> OnEot = [](int index) {
    return std::string(1, index == 0 ? Wire::NAK : Wire::ACK);
  };
  // True from the given poll on: the user's abort key.
  int AbortAtPoll = 0;
  LaterArrivals Delayed;

  std::vector<SentBlock> Blocks;
  int Eots = 0;
  std::string Other;

  bool operator()(MemoryPort& line);

 private:
  bool started_ = false;
  std::size_t at_ = 0;
};

// Plays the sender against an engine that receives: every character the
// engine sends is answered with Answer(ch, index) (index counts the
// characters from 0).
class ScriptedSender {
 public:
  std::function<std::string(char ch, int index)> Answer;
  int AbortAtPoll = 0;
  LaterArrivals Delayed;
  bool operator()(MemoryPort& line);

 private:
  std::size_t at_ = 0;
};

// Answers in order: the i-th character the engine sends gets Replies[i];
// later characters get nothing.
ScriptedSender AnswerInOrder(std::vector<std::string> replies);
