// Receiving a Ymodem batch: for each header block the file it announces,
// cut to the announced size and given the announced time, until the empty
// header that ends the batch.

#include <cstring>

#include "platform/dos/dos_files.h"
#include "port/port_operations.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/memory.h"
#include "support/status.h"
#include "xmodem/xmodem_engine.h"
#include "xmodem/ymodem_header.h"
#include "xmodem/ymodem_record.h"

using namespace XmodemWire;

namespace {

// Longest wait for the last ACK to leave.
constexpr uint16_t FinalReplyTicks = 36;

// Takes the next header into Block; Count is its length.  The sender may
// repeat the EOT of the file before (our ACK of it was lost): that is
// acknowledged again and the header asked for anew.
void ReceiveHeader(XmodemRecord* x, uint8_t* block, uint16_t& count, bool afterFile) {
  ProtocolRecord& p = *x->Common;
  for (;;) {
    p.FileSize = 0;
    p.BytesLeft = 0;
    p.BytesDone = 0;
    p.TransferElapsed = 0;
    p.BlockNumber = 0;
    p.FilePath.clear();
    ResetHandshake(x);
    std::memset(block, 0, XmodemBufferSize);
    // In G mode the header is not acknowledged either, so it is asked for
    // with 'G': a sender asked with 'C' waits for the ACK of the header.
    uint8_t reply = x->Streaming ? StartStreaming : StartCrc;
    p.BlockCheck = Crc16;
    x->OneK = false;
    count = 128;
    x->FirstBlockNumber = 0;
    do {
      ReceiveBlock(x, block, count, reply);
    } while (LastStatus == StatusOk && count == 0);
    EndHandshakeStatus(x);
    if (LastStatus != StatusEndOfFile || !afterFile) return;
  }
}

// Cuts the file just received to the size its header announced (the fill
// of its last block goes) and gives it the announced time.  The status of
// a failure; 0 also when the file cannot be opened again, which leaves it
// as received.
uint16_t FinishReceivedFile(XmodemRecord* x, const YmodemHeaderFields& fields) {
  ProtocolRecord& p = *x->Common;
  DosFile file;
  if (DosOpen(p.FilePath, DosReadWrite, file) != DosOk) return StatusOk;
  int32_t length = 0;
  uint16_t error = DosFileSize(file, length);
  if (error == DosOk && fields.Size != 0) {
    // Less data than announced: the file is not whole, however the
    // transfer ended.
    if (length < fields.Size) return StatusBadFileSize;
    if (length > fields.Size && length - fields.Size < XmodemBufferSize) {
      error = DosSeek(file, fields.Size, DosFromStart);
      if (error == DosOk) error = DosTruncate(file);
    }
  }
  if (error == DosOk && fields.HasDate) error = DosSetFileTime(file, UnixToDosTime(fields.Date));
  DosClose(file);
  return error;
}

}  // namespace

void YmodemReceive(XmodemRecord* Engine) {
  XmodemRecord* x = Engine;
  ProtocolRecord& p = *x->Common;
  PortRecord* port = p.Port;
  TransferScope transfer(x);
  x->FlushBeforeAsking = true;
  ClearCounters(x);
  LastStatus = StatusHandshakeInProgress;
  BeginStatus(x);

  uint8_t* block = nullptr;
  if (!TryAllocate(block, XmodemBufferSize)) {
    PortError(port, StatusOutOfMemory);
    return;
  }

  bool afterFile = false;
  for (;;) {
    uint16_t count = 128;
    ReceiveHeader(x, block, count, afterFile);
    if (LastStatus != StatusOk) break;
    if (IsEmptyHeader(block, count)) {
      SendReceiveChar(x, ACK);
      LastStatus = StatusOk;
      break;
    }

    YmodemHeaderFields fields = ReadYmodemHeader(block, count);
    SetReceivedName(x, fields.Name);
    SendReceiveChar(x, ACK);
    p.FileSize = fields.Size;
    p.BytesLeft = p.FileSize;
    if (fields.BadDate) {
      PortError(port, StatusBadDateTime + NonFatalOffset);
      ReportStatus(x, false, false);
      LastStatus = StatusOk;
    }
    p.BytesDone = 0;
    p.TransferElapsed = 0;
    p.BlockCheck = Crc16;
    x->OneK = true;
    p.BlockLength = 1024;
    x->FirstBlockNumber = 1;
    ReceiveOneFile(x);
    if (LastStatus != StatusOk) break;
    afterFile = true;

    const uint16_t failure = FinishReceivedFile(x, fields);
    if (failure != StatusOk) {
      CancelXmodem(x);
      PortError(port, failure);
      break;
    }
  }

  ReleaseBlock(block, XmodemBufferSize);
  // The ACK of the empty header must reach the sender before the port is
  // closed.
  FlushReplies(x, FinalReplyTicks);
}
