// Sending a Ymodem batch: for each file a header block, then the file's
// data as an Xmodem transfer; after the last file the empty header.

#include <algorithm>

#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "support/memory.h"
#include "support/status.h"
#include "support/string_helpers.h"
#include "xmodem/xmodem_engine.h"
#include "xmodem/ymodem_header.h"
#include "xmodem/ymodem_record.h"

using namespace XmodemWire;

namespace {

// What follows the last separator or drive colon: the receiver is told
// the file's name, never where it lives here.
std::string_view BareName(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Sends Length bytes of Block as block 0, after the receiver's start
// character; a header has no 128-byte fall-back, it is one block.
void TransmitHeader(XmodemRecord* x, const uint8_t* block, uint16_t length) {
  ProtocolRecord& p = *x->Common;
  x->FirstBlockNumber = 0;
  x->OneK = false;
  p.BlockLength = length;
  x->StartChar = length == 128 ? SOH : STX;
  TransmitBlock(x, block);
  EndHandshakeStatus(x);
}

// The header of the file at Name, then its data.  False when the batch
// ends here: Finished is set when the file could not be opened (the
// empty header follows), clear when the transfer failed.
bool TransmitFile(XmodemRecord* x, uint8_t* header, const String255& name, bool& finished) {
  ProtocolRecord& p = *x->Common;
  p.FilePath = UpperCase(name);
  LastStatus = StatusOk;
  p.OpenReadingProc(x);
  if (LastStatus != StatusOk) {
    finished = true;
    p.LogHook(x, EventTransmitAborted);
    return false;
  }
  const int32_t size = p.FileSize;
  const uint16_t length = BuildYmodemHeader(header, BareName(p.FilePath), size, p.FileDate);

  // The status window shows the header as a transfer of its own.
  p.FileSize = length;
  p.BytesLeft = length;
  p.BytesDone = 0;
  p.TransferElapsed = 0;
  p.FilePath.clear();
  TransmitHeader(x, header, length);
  p.FilePath = UpperCase(name);
  if (LastStatus != StatusOk) {
    {
      KeepStatus keep;
      p.CloseReadingProc(x);
    }
    p.LogHook(x, EventTransmitAborted);
    return false;
  }

  p.BytesDone = 0;
  p.TransferElapsed = 0;
  p.FileSize = size;
  p.BytesLeft = size;
  // File data always goes in 1024-byte blocks numbered from 1.
  x->OneK = true;
  p.BlockLength = 1024;
  x->StartChar = STX;
  x->FirstBlockNumber = 1;
  TransmitOneFile(x);
  return LastStatus == StatusOk;
}

}  // namespace

void YmodemTransmit(XmodemRecord* Engine) {
  XmodemRecord* x = Engine;
  ProtocolRecord& p = *x->Common;
  PortRecord* port = p.Port;
  TransferScope transfer(x);
  p.RestartSearch = true;
  ClearCounters(x);
  LastStatus = StatusHandshakeInProgress;
  BeginStatus(x);
  ResetHandshake(x);

  String255 name;
  uint8_t* header = nullptr;
  if (!p.NextFileHook(x, name)) return;
  if (!TryAllocate(header, XmodemBufferSize)) {
    PortError(port, StatusOutOfMemory);
    return;
  }

  bool headerSent = false;
  bool finished = false;
  uint16_t unsent = StatusOk;  // the status of a file that could not be opened
  do {
    if (!TransmitFile(x, header, name, finished)) {
      if (!finished) break;
      unsent = LastStatus;
    } else {
      headerSent = true;
      if (!p.NextFileHook(x, name)) {
        finished = true;
        LastStatus = StatusOk;
      }
    }
  } while (!finished);

  if (finished && headerSent) {
    std::fill(header, header + 128, 0);
    p.FilePath.clear();
    TransmitHeader(x, header, 128);
    // Streamed, the empty header is not acknowledged: it must leave the
    // port before the port may close.
    if (LastStatus == StatusOk && x->Streaming) FlushReplies(x, p.OutputWaitTicks);
  }
  // A file that could not be opened was not sent, whatever the end of the
  // batch did.
  if (finished && unsent != StatusOk) LastStatus = unsent;

  ReleaseBlock(header, XmodemBufferSize);
}
