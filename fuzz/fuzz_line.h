#pragma once
// What every fuzz target shares: a line whose far end plays the fuzz
// input, and a scratch directory for received files.
//
// The line is the tests' memory port (tests/common/memory_port.h) with
// the test tick clock, so every time-out ends after a known number of
// polls and a run never waits in real time.  The pace byte of an input
// sets how the far end sends: characters arrive in chunks of
// 1 << (pace & 7) whenever the receiver waits, with (pace >> 3) * 4 idle
// polls between chunks, so short waits (a trailer peek of a few ticks) can
// run out in the middle of a stream.  After the stream the line is silent.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/memory_port.h"

// The leading bytes of an input that steer a target rather than feed the
// line: the pace, and one byte of settings for the engine under test.
struct FuzzInput {
  FuzzInput(const uint8_t* data, std::size_t size);
  uint8_t Pace = 0;
  uint8_t Settings = 0;
  const uint8_t* Rest;
  std::size_t RestSize;
};

// Reads the bytes of an input after its leading ones as a structured
// record stream (kermit_wire.h, xmodem_blocks.h, zmodem_frames.h).
using FuzzFramer = std::string (*)(const uint8_t* data, std::size_t size);

// What the far end sends: the rest of Input as it stands, or (settings
// bit 0) the frames with good checks that Framed reads out of it, so one
// target reaches both the decoders and what lies past their checks.
std::string FuzzStream(const FuzzInput& input, FuzzFramer framed);

class FuzzLine {
 public:
  FuzzLine(uint8_t pace, const uint8_t* stream, std::size_t size);
  FuzzLine(uint8_t pace, const std::string& stream)
      : FuzzLine(pace, reinterpret_cast<const uint8_t*>(stream.data()), stream.size()) {}
  FuzzLine(const FuzzLine&) = delete;
  FuzzLine& operator=(const FuzzLine&) = delete;

  PortRecord* Port() { return port_.Port(); }
  // Everything the engine under test has sent.
  const std::string& Sent() { return port_.Sent(); }
  // True once the whole input has arrived.
  bool Drained() const { return pos_ == size_; }

 private:
  bool Feed();

  MemoryPort port_;
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t chunk_ = 1;
  int pause_ = 0;
  int idle_ = 0;
};

// A directory of this process for the files an engine creates, emptied
// by Reset before every input.
class FuzzScratch {
 public:
  static FuzzScratch& Get();
  // Get, emptied for a new input.
  static FuzzScratch& Fresh();
  void Reset();
  const std::string& HostPath() const { return host_; }
  // The same directory as the DOS file services name it ("C:\..." with
  // backslashes).
  const std::string& DosPath() const { return dos_; }
  // Puts a file there, for the sending side to read.
  void Write(const std::string& name, const std::string& contents) const;

 private:
  FuzzScratch();
  std::string host_, dos_;
};

// Standard output is where the program's console text goes on a pipe; the
// fuzzer's own report goes to standard error.  Sends the former away.
void SilenceConsole();
