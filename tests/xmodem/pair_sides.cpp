/*
 * Takes one engine through a whole transfer for one end of a line. Create builds it and sets the
 * waits, SendSide or ReceiveSide adds the file settings and runs it, and Finish picks up the
 * result and destroys it. The result travels in LastStatus, so nothing that may change it belongs
 * between the transfer and Finish.
 */
#include "pair_sides.h"

#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "xmodem/xmodem_record.h"
#include "xmodem/ymodem_record.h"

namespace {

XmodemRecord* Create(PortRecord* port, const EngineKind& kind, const Waits& waits) {
  XmodemRecord* engine = nullptr;
  if (kind.Batch)
    CreateYmodem(engine, port, true, kind.Streaming);
  else
    CreateXmodem(engine, port, kind.OneK, kind.Streaming);
  // Both callers return LastStatus on null, without calling Finish.
  if (engine == nullptr) return nullptr;
  SetReplyWait(engine, waits.ReplyTicks);
  SetHandshake(engine, waits.HandshakeTicks, waits.HandshakeTries);
  SetExistingFileAction(engine, RenameIncoming);
  return engine;
}

uint16_t Finish(XmodemRecord*& engine, bool batch) {
  // Copied first, because destroying the engine could change LastStatus.
  uint16_t status = LastStatus;
  if (batch)
    DestroyYmodem(engine);
  else
    DestroyXmodem(engine);
  return status;
}

}  // namespace

uint16_t SendSide(PortRecord* port, const EngineKind& kind, const std::string& mask, const Waits& waits) {
  XmodemRecord* engine = Create(port, kind, waits);
  if (engine == nullptr) return LastStatus;
  SetSearchMask(engine, mask);
  if (kind.Batch)
    YmodemTransmit(engine);
  else
    XmodemTransmit(engine);
  return Finish(engine, kind.Batch);
}

uint16_t ReceiveSide(PortRecord* port, const EngineKind& kind, const std::string& directory, const std::string& name,
                     const Waits& waits) {
  XmodemRecord* engine = Create(port, kind, waits);
  if (engine == nullptr) return LastStatus;
  SetReceiveDirectory(engine, directory);
  // Only the receiver is told; SendSide leaves its engine's check alone.
  if (kind.ChecksumReceiver) engine->Common->BlockCheck = Checksum;
  if (kind.Batch) {
    YmodemReceive(engine);
  } else {
    SetIncomingName(engine, name);
    XmodemReceive(engine);
  }
  return Finish(engine, kind.Batch);
}

std::string ReceivedAs(const std::string& data, const EngineKind& kind) {
  if (kind.Batch || data.empty()) return data;
  std::size_t block = kind.OneK ? 1024 : 128;
  // With 1024-byte blocks, 1025 bytes round up to 2048, which adds 1023 fill characters.
  std::size_t whole = (data.size() + block - 1) / block * block;
  return data + std::string(whole - data.size(), '\x1a');
}
