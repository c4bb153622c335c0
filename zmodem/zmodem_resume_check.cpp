#include "zmodem/zmodem_resume_check.h"

#include "protocol/file_buffering.h"
#include "support/status.h"
#include "zmodem/zmodem_wire.h"

namespace {

// How often the request goes out, and how long each answer may take: the
// sender reads LocalSize bytes of its file before it answers.
constexpr int CheckTries = 3;
constexpr uint16_t AnswerTicks = 182;

// Senders differ in the form of the value: the CRC-32 register as it
// stands, or its one's complement (the published CRC-32).  Either names
// the same bytes.
bool SameCheck(uint32_t Theirs, uint32_t Ours) { return Theirs == Ours || Theirs == ~Ours; }

bool Cancelled() { return LastStatus == StatusCancelRequested || LastStatus == StatusUserAbort; }

}  // namespace

bool SenderHasLocalStart(ZmodemRecord* Engine, int32_t LocalSize) {
  ProtocolRecord& p = *Engine->Common;
  uint32_t ours = FileCrc32(Engine, p.FilePath.view(), LocalSize);
  if (LastStatus != StatusOk) {
    // A local file that cannot be read through cannot be vouched for.
    LastStatus = StatusOk;
    return false;
  }
  uint16_t charTimeout = Engine->CharTimeout;
  bool same = false;
  for (int attempt = 0; attempt < CheckTries; ++attempt) {
    SetHeaderPosition(Engine->TxHeader, LocalSize);
    SendHexHeader(Engine, ZCRC);
    if (LastStatus != StatusOk) break;
    Engine->CharTimeout = AnswerTicks;
    GetHeader(Engine);
    Engine->CharTimeout = charTimeout;
    if (Cancelled()) return false;
    if (LastStatus != StatusOk) continue;
    if (Engine->RxType == ZCRC) {
      same = SameCheck(static_cast<uint32_t>(HeaderPosition(Engine->RxHeader)), ours);
      break;
    }
    if (Engine->RxType == ZFILE) {
      // The offer again, from a sender that missed the request: its
      // information is already taken, its subpacket is passed over.
      ReceiveDataSubpacket(Engine, Engine->DataBuffer, ZmodemDataSize);
      if (Cancelled()) return false;
    }
  }
  Engine->CharTimeout = charTimeout;
  LastStatus = StatusOk;
  return same;
}
