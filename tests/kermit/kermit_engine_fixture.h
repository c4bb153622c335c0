#pragma once
// A Kermit engine on a memory port (tests/common/memory_port.h) with a
// scratch directory, recording its log events, and the scripted peers of
// the engine tests: a sender that plays a list of packets, one after each
// answer, and a receiver that acknowledges what the engine sends.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/engine_pair.h"
#include "common/memory_port.h"
#include "kermit/kermit_record.h"
#include "kermit_files.h"
#include "kermit_wire.h"

class KermitEngineTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  std::string HostPath(const std::string& name) const { return Dir / name; }
  std::string DosDir() const { return DosPathOf(Dir.Path()) + "\\"; }
  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string ReadFile(const std::string& name) const;  // "<missing>" when absent

  // Runs the engine's receive into the scratch directory, or its transmit
  // of Mask (a DOS mask in the scratch directory); the final status.
  uint16_t Receive();
  uint16_t Transmit(const std::string& mask);
  void QuietLine();

  MemoryPort Line;
  ScratchDir Dir;
  KermitRecord* Engine = nullptr;
  std::vector<uint8_t> Events;  // log events, in order
  int Starts = 0, Ends = 0;     // status calls that open and close the window
  std::unique_ptr<ScriptPeer> Peer;

  static KermitEngineTest* Current;
};

// A sender on the line: Opening (its Send-Init) at once, then each packet
// of Script after the engine's 'Y' for the one before; a 'N', or no answer
// at all, gets the last packet again.  Packets sent after the Send-Init
// carry Check.
class ScriptedSender {
 public:
  ScriptedSender(KermitEngineTest& test, char check, std::vector<std::string> script, std::string opening = "");
  // What the engine answered, packet by packet.
  const std::vector<KermitWire::WirePacket>& Answers() const { return peer_->Received(); }

 private:
  ScriptPeer* peer_;
};

// A receiver on the line: answers the engine's Send-Init with its own
// (asking for Check and for 8-bit prefixing with Qbin), and acknowledges
// each packet, collecting the files (a data packet sent again is stored
// once).  Twist, when set, may replace the answer to packet Index (the
// text to arrive instead, possibly empty for none); it returns false to
// keep the normal answer.
class ScriptedReceiver {
 public:
  using Twist = std::function<bool(const KermitWire::WirePacket& packet, int index, std::string& reply)>;
  ScriptedReceiver(KermitEngineTest& test, char check, Twist twist = nullptr, char qbin = 'Y');

  struct File {
    std::string Name;
    std::string Data;
  };
  std::vector<File> Files;  // by their 'F' packets, name and data decoded
  const std::vector<KermitWire::WirePacket>& Sent() const { return peer_->Received(); }
  void AbortAfter(int index) { peer_->AbortAfter(index); }

 private:
  std::string Answer(const KermitWire::WirePacket& packet, int index);
  ScriptPeer* peer_;
  char check_;
  Twist twist_;
  char qbin_;
  int lastData_ = -1;  // SEQ of the last data packet stored
};
