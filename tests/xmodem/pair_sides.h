#pragma once
// The two ends of an engine-to-engine transfer, as the program drives
// them: create, configure, transmit or receive, destroy.  Each returns the
// transfer's final LastStatus.

#include <cstdint>
#include <string>

#include "port/port_record.h"

struct EngineKind {
  bool Batch = false;  // Ymodem rather than Xmodem
  bool OneK = false;
  bool Streaming = false;
  bool ChecksumReceiver = false;  // the receiver asks with NAK, not 'C'
};

// A named kind, for the tables of parameterised tests.
struct Variant {
  const char* Name;
  EngineKind Kind;
};

// What the receiver keeps of Data: Xmodem carries no size, so the last
// block arrives whole, filled with Ctrl-Z; Ymodem cuts the fill off.
std::string ReceivedAs(const std::string& data, const EngineKind& kind);

// Short waits, so that damage costs seconds, not minutes.
struct Waits {
  uint16_t HandshakeTicks = 18;
  uint16_t HandshakeTries = 5;
  uint8_t ReplyTicks = 18;
};

// Sends the files matching the DOS mask.
uint16_t SendSide(PortRecord* port, const EngineKind& kind, const std::string& mask, const Waits& waits = {});
// Receives into the DOS directory (Xmodem: under the name given).
uint16_t ReceiveSide(PortRecord* port, const EngineKind& kind, const std::string& directory, const std::string& name,
                     const Waits& waits = {});
