// Receiving a file: creating it, storing each good block before it is
// acknowledged, and closing it when the sender's EOT ends it.

#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "support/memory.h"
#include "support/status.h"
#include "support/string_helpers.h"
#include "xmodem/xmodem_engine.h"

namespace {

// Longest wait for the last ACK to leave.
constexpr uint16_t FinalReplyTicks = 36;

// Takes blocks until the sender's EOT (LastStatus StatusEndOfFile) or a
// failure.
void ReceiveFileData(XmodemRecord* x, uint8_t* block) {
  ProtocolRecord& p = *x->Common;
  uint8_t reply = InitialReceiveChar(x);
  p.FilePosition = 0;
  for (;;) {
    uint16_t count = 0;
    ReceiveBlock(x, block, count, reply);
    if (LastStatus != StatusOk) return;
    if (count == 0) continue;
    // A size the sender announced bounds the file: what comes past it is
    // the fill of the last block, or data of a sender whose size was wrong,
    // and none of it is stored.
    if (p.FileSize > 0 && p.FilePosition + count > p.FileSize)
      count = static_cast<uint16_t>(p.FilePosition < p.FileSize ? p.FileSize - p.FilePosition : 0);
    if (count > 0 && p.WriteBlockProc(x, block, count)) {
      KeepStatus keep;
      EndHandshakeStatus(x);
      CancelXmodem(x);
      return;
    }
    p.FilePosition += count;
  }
}

}  // namespace

void ReceiveOneFile(XmodemRecord* Engine) {
  XmodemRecord* x = Engine;
  ProtocolRecord& p = *x->Common;
  const uint8_t depth = p.StatusDepth;
  ClearCounters(x);
  bool rejected = false;
  ResetHandshake(x);
  LastStatus = StatusHandshakeInProgress;
  BeginStatus(x);

  uint8_t* block = nullptr;
  if (!TryAllocate(block, XmodemBufferSize)) {
    PortError(p.Port, StatusOutOfMemory);
    EndStatusTo(x, depth);
    return;
  }
  if (p.FilePath.empty()) {
    PortError(p.Port, StatusNoFileName);
    EndStatusTo(x, depth);
    ReleaseBlock(block, XmodemBufferSize);
    return;
  }
  p.FilePath = UpperCase(p.FilePath);
  p.LogHook(x, EventReceiving);

  if (!p.AcceptIncomingHook(x)) {
    rejected = true;
    CancelXmodem(x);
    PortError(p.Port, StatusFileRejected + NonFatalOffset);
  } else {
    p.OpenWritingProc(x);
    if (LastStatus == StatusOk) {
      ReceiveFileData(x, block);
    } else {
      // A file that cannot be created here ends the transfer: the sender
      // hears so at once instead of repeating itself until it gives up.
      // A name with no free rename left is a refusal, logged as a skip.
      {
        KeepStatus keep;
        LastStatus = StatusOk;
        CancelXmodem(x);
      }
      rejected = LastStatus == StatusFileExists;
    }
  }

  // The close writes what is still buffered: if that fails, the file on
  // disk is not the file received.
  uint16_t status = LastStatus;
  LastStatus = StatusOk;
  p.CloseWritingProc(x);
  if (LastStatus != StatusOk && status == StatusEndOfFile) status = LastStatus;
  LastStatus = status;
  if (LastStatus == StatusEndOfFile && p.FileSize > 0 && p.FilePosition < p.FileSize) {
    // Fewer bytes than announced: the file is not whole, and is logged
    // (and with the log, removed) as a failed receive.
    LastStatus = StatusOk;
    CancelXmodem(x);
    PortError(p.Port, StatusBadFileSize);
  }
  if (LastStatus == StatusEndOfFile) {
    LastStatus = StatusOk;
    p.LogHook(x, EventReceived);
  } else if (rejected) {
    p.LogHook(x, EventReceiveSkipped);
  } else {
    p.LogHook(x, EventReceiveAborted);
  }
  EndHandshakeStatus(x);
  EndStatusTo(x, depth);
  ReleaseBlock(block, XmodemBufferSize);
}

void XmodemReceive(XmodemRecord* Engine) {
  TransferScope transfer(Engine);
  Engine->FlushBeforeAsking = true;
  ReceiveOneFile(Engine);
  // The ACK of the EOT must reach the sender before the port is closed.
  FlushReplies(Engine, FinalReplyTicks);
}
