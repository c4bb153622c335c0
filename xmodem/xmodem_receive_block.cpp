// The receiver's side of one block: asking for it, waiting for its start
// (or for the sender's EOT or CAN), reading and checking it.

#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "support/checksums.h"
#include "support/status.h"
#include "xmodem/xmodem_engine.h"

using namespace XmodemWire;

namespace {

// Unexpected characters one call puts up with while it waits for a block:
// 1000, besides the 1028 of a 1024-byte block whose start character was
// damaged, which alone must not end the transfer.
constexpr uint16_t GarbageLimit = 1000 + XmodemBufferSize + XmodemFraming - 1;
// Time-outs before a receiver that asked with 'C' asks with NAK.
constexpr uint16_t CrcAsks = 3;

uint16_t BaseStatus() { return LastStatus % NonFatalOffset; }

enum class ByteRead { Got, Missing, Aborted };

// One byte of a block, waiting ReplyWait.  A line error still delivers
// the byte; the block check judges it.
ByteRead ReadBlockByte(XmodemRecord* x, uint8_t& ch) {
  ReadCharWait(x->Common->Port, ch, x->ReplyWait);
  switch (BaseStatus()) {
    case StatusUserAbort:
      AbortXmodem(x);
      return ByteRead::Aborted;
    case StatusTimeout:
      return ByteRead::Missing;
    default:
      return ByteRead::Got;
  }
}

// Discards what arrives until the line has been quiet for a moment (at
// most HandshakeTicks), adding the characters to Discarded.  False after
// a user abort.
bool DiscardUntilQuiet(XmodemRecord* x, uint16_t& Discarded) {
  ProtocolRecord& p = *x->Common;
  PortRecord* port = p.Port;
  TickTimer quiet, limit;
  StartTimer(quiet, XmodemQuietTicks);
  StartTimer(limit, p.HandshakeTicks);
  for (;;) {
    const uint16_t waiting = InputCount(port);
    if (waiting > 0) {
      ClearInput(port);
      Discarded = static_cast<uint16_t>(Discarded + waiting);
      StartTimer(quiet, XmodemQuietTicks);
    }
    if (TimerDone(quiet) || WaitDone(port, limit)) break;
  }
  if (LastStatus == StatusUserAbort) {
    AbortXmodem(x);
    return false;
  }
  return true;
}

// After a bad block: its rest may still be on the way, and would be taken
// for garbage, or for the start of another block that fails again and is
// answered with another NAK, each NAK making the sender send once more.
// So the input goes until the line is quiet; not needed when the next
// attempt gives up.  False after a user abort.
bool DiscardRestOfBlock(XmodemRecord* x) {
  uint16_t discarded = 0;
  if (x->Common->BlockErrors > x->MaxBlockErrors) {
    ClearInput(x->Common->Port);
    return true;
  }
  return DiscardUntilQuiet(x, discarded);
}

void GiveUp(XmodemRecord* x, uint8_t& Reply, uint16_t Status) {
  CancelXmodem(x);
  Reply = CAN;
  PortError(x->Common->Port, Status);
  EndHandshakeStatus(x);
}

enum class Attempt { Stored, Failed, Ended };

// Reads the block whose start character has just arrived and sets Reply
// for the next call.  Failed: the attempt was bad, ask again.
Attempt ReadBlock(XmodemRecord* x, uint8_t* Block, uint16_t& Count, uint8_t& Reply) {
  ProtocolRecord& p = *x->Common;
  PortRecord* port = p.Port;
  Reply = NAK;
  auto bad = [&](uint16_t report = 0) {
    ++p.BlockErrors;
    ++p.TotalErrors;
    if (!DiscardRestOfBlock(x)) return Attempt::Ended;
    if (report != 0) PortError(port, report);
    ReportStatus(x, false, false);
    return Attempt::Failed;
  };

  uint8_t number = 0, complement = 0;
  for (uint8_t* ch : {&number, &complement}) {
    ByteRead r = ReadBlockByte(x, *ch);
    if (r == ByteRead::Aborted) return Attempt::Ended;
    if (r == ByteRead::Missing) return bad();
  }
  if (static_cast<uint8_t>(~number) != complement) return bad();

  for (uint16_t i = 0; i < p.BlockLength; ++i) {
    ByteRead r = ReadBlockByte(x, Block[i]);
    if (r == ByteRead::Aborted) return Attempt::Ended;
    if (r == ByteRead::Missing) return bad();
  }
  if (p.BlockCheck == Crc16) {
    uint16_t crc = Crc16Block(Block, p.BlockLength, 0);
    p.CheckValue = Crc16Step(0, Crc16Step(0, crc));
    uint8_t high = 0, low = 0;
    for (uint8_t* ch : {&high, &low}) {
      ByteRead r = ReadBlockByte(x, *ch);
      if (r == ByteRead::Aborted) return Attempt::Ended;
      if (r == ByteRead::Missing) return bad();
    }
    if ((static_cast<uint16_t>(high << 8) | low) != p.CheckValue) return bad();
  } else {
    p.CheckValue = ChecksumBlock(Block, p.BlockLength, 0);
    uint8_t sum = 0;
    ByteRead r = ReadBlockByte(x, sum);
    if (r == ByteRead::Aborted) return Attempt::Ended;
    if (r == ByteRead::Missing) return bad();
    if (sum != static_cast<uint8_t>(p.CheckValue)) return bad(StatusBlockCheckError + NonFatalOffset);
  }

  if (number == static_cast<uint8_t>(p.BlockNumber - 1)) {
    // The sender missed our ACK and sent the block again: acknowledge it,
    // store nothing.  A lost ACK explains a repeat or two, not a stream.
    if (++x->RepeatedBlocks > x->MaxBlockErrors) {
      CancelXmodem(x);
      PortError(port, StatusTooManyErrors);
      EndHandshakeStatus(x);
      return Attempt::Ended;
    }
    Reply = ACK;
    p.BlockErrors = 0;
    PortError(port, StatusDuplicateBlock + NonFatalOffset);
    ReportStatus(x, false, false);
    LastStatus = StatusOk;
    Count = 0;
    return Attempt::Stored;
  }
  if (number == static_cast<uint8_t>(p.BlockNumber)) {
    Reply = ACK;
    x->RepeatedBlocks = 0;
    LastStatus = StatusOk;
    ++p.BlockNumber;
    p.BytesDone += p.BlockLength;
    p.BytesLeft = p.BytesLeft > p.BlockLength ? p.BytesLeft - p.BlockLength : 0;
    p.TransferElapsed = ElapsedTicks(p.TransferTimer);
    p.BlockErrors = 0;
    Count = p.BlockLength;
    return Attempt::Stored;
  }
  CancelXmodem(x);
  PortError(port, StatusSequenceError);
  EndHandshakeStatus(x);
  return Attempt::Ended;
}

// What one call counts over all its attempts.
struct Waiting {
  uint16_t Tries = 0;    // time-outs waiting for a block
  uint16_t Garbage = 0;  // unexpected characters
  // Until the first block after the handshake starts, the sender may not
  // have chosen its block check yet.
  bool AwaitingFirst = false;
};

enum class Wait { Block, Bad, Ended };

// Runs of EOT and CAN: the sender ends or cancels with two or three in a
// row.  Time-outs inside a run are no tries, yet a run the sender leaves
// unanswered must not keep the receiver forever.
struct Runs {
  uint16_t Eots = 0, Cans = 0, Waits = 0;
};

// What the wait does after a character or a time-out: asks again, listens
// again without asking, checks its counts and asks, or ends.
enum class Then { Ask, Listen, Check, Block, Bad, Ended };

Then HeardEot(XmodemRecord* x, uint8_t& Reply, Runs& r) {
  r.Cans = 0;
  if (++r.Eots > 1) {
    // Acknowledged even in G mode: the sender waits for it.
    PutChar(x->Common->Port, ACK);
    LastStatus = StatusEndOfFile;
    EndHandshakeStatus(x);
    return Then::Ended;
  }
  Reply = NAK;
  return Then::Ask;
}

Then HeardCan(XmodemRecord* x, uint8_t& Reply, Runs& r) {
  r.Eots = 0;
  if (++r.Cans > 2) {
    Reply = CAN;
    PortError(x->Common->Port, StatusCancelRequested);
    EndHandshakeStatus(x);
    return Then::Ended;
  }
  // A cancel comes as a run; a lone CAN is noise, and an answer to it
  // would be one answer too many for the sender.
  return Then::Listen;
}

Then TimedOut(XmodemRecord* x, uint8_t& Reply, Waiting& w, Runs& r) {
  ProtocolRecord& p = *x->Common;
  if (r.Eots > 0) {
    ++r.Eots;
    ++r.Waits;
  } else if (r.Cans > 0) {
    ++r.Cans;
    ++r.Waits;
  } else {
    ++w.Tries;
    if (w.AwaitingFirst && w.Tries >= CrcAsks && p.BlockCheck == Crc16) {
      // No answer to 'C': the sender may know only the checksum.
      p.BlockCheck = Checksum;
      Reply = NAK;
      p.BlockErrors = 0;
      w.Tries = 0;
    } else {
      ++p.BlockErrors;
      ++p.TotalErrors;
    }
  }
  ReportStatus(x, false, false);
  return Then::Check;
}

// No block start: the rest of a block whose start was damaged, or noise.
// Looked at further, a byte of it could pass for EOT or CAN.
Then HeardNoise(XmodemRecord* x, Waiting& w, Runs& r) {
  ProtocolRecord& p = *x->Common;
  PortError(p.Port, StatusUnexpectedChar + NonFatalOffset);
  r = Runs();
  ++w.Garbage;
  if (x->Streaming && !w.AwaitingFirst) {
    // A stream has no gaps: a block of it was damaged.
    ++p.BlockErrors;
    ++p.TotalErrors;
    return Then::Bad;
  }
  // Answered, it would be one answer too many.  So it goes, with what
  // follows it until the line is quiet, and the receiver waits on: its
  // time-out asks again.
  if (!DiscardUntilQuiet(x, w.Garbage)) return Then::Ended;
  return w.Garbage <= GarbageLimit ? Then::Listen : Then::Check;
}

Then Heard(XmodemRecord* x, uint8_t& Reply, Waiting& w, Runs& r, uint8_t ch) {
  const uint16_t status = BaseStatus();
  if (status == StatusUserAbort) {
    AbortXmodem(x);
    return Then::Ended;
  }
  if (status == StatusOk && (ch == SOH || ch == STX)) {
    x->Common->BlockLength = ch == SOH ? 128 : 1024;
    return Then::Block;
  }
  if (status == StatusOk && ch == EOT) return HeardEot(x, Reply, r);
  if (status == StatusOk && ch == CAN) return HeardCan(x, Reply, r);
  if (status == StatusTimeout) return TimedOut(x, Reply, w, r);
  return HeardNoise(x, w, r);
}

// Asks with Reply and waits for the start of a block.  Block: one has
// begun (BlockLength set for it).  Bad: a streamed block was damaged, the
// attempt failed.  Ended: the call ends here, with StatusEndOfFile after
// the sender's EOT, or a failure.
Wait AwaitBlockStart(XmodemRecord* x, uint8_t& Reply, Waiting& w) {
  ProtocolRecord& p = *x->Common;
  Runs runs;
  bool ask = true;
  for (;;) {
    if (ask) {
      if (CheckXmodemAbort(x)) return Wait::Ended;
      SendReceiveChar(x, Reply);
      ReportStatus(x, false, false);
    }
    ask = true;
    uint8_t ch = 0;
    ReadCharWait(p.Port, ch, p.HandshakeTicks);
    switch (Heard(x, Reply, w, runs, ch)) {
      case Then::Block:
        return Wait::Block;
      case Then::Bad:
        return Wait::Bad;
      case Then::Ended:
        return Wait::Ended;
      case Then::Ask:
        continue;
      case Then::Listen:
        ask = false;
        continue;
      case Then::Check:
        break;
    }
    if (w.Tries >= p.HandshakeTries || runs.Waits >= p.HandshakeTries || w.Garbage > GarbageLimit) {
      GiveUp(x, Reply, StatusTimeout);
      return Wait::Ended;
    }
    // Asked again, an ACK would acknowledge whatever the sender sent since
    // (a block whose start was damaged, say), and one reply too many puts
    // the sender a block ahead.  A NAK is right either way: if it was our
    // ACK that was lost, the sender repeats the block, and the repeat is
    // acknowledged.
    if (Reply == ACK && !x->Streaming) Reply = NAK;
    ReportStatus(x, false, false);
  }
}

}  // namespace

void SendReceiveChar(XmodemRecord* Engine, uint8_t Ch) {
  if (Engine->Streaming && Ch == ACK) return;
  PutChar(Engine->Common->Port, Ch);
}

uint8_t InitialReceiveChar(XmodemRecord* Engine) {
  if (Engine->Streaming) return StartStreaming;
  return Engine->Common->BlockCheck == Crc16 ? StartCrc : NAK;
}

void ReceiveBlock(XmodemRecord* Engine, uint8_t* Block, uint16_t& Count, uint8_t& Reply) {
  XmodemRecord* x = Engine;
  ProtocolRecord& p = *x->Common;
  LastStatus = StatusOk;
  Waiting w;
  if (x->RxHandshakePending) {
    ClearCounters(x);
    BeginHandshakeStatus(x);
    LastStatus = StatusHandshakeInProgress;
    p.BlockNumber = x->FirstBlockNumber;
    ReportStatus(x, false, false);
    if (x->FlushBeforeAsking) ClearInput(p.Port);
    x->FlushBeforeAsking = false;
    x->RxHandshakePending = false;
    w.AwaitingFirst = true;
  }

  p.BlockErrors = 0;
  for (;;) {
    if (p.BlockErrors > x->MaxBlockErrors) {
      GiveUp(x, Reply, StatusTooManyErrors);
      return;
    }
    const Wait wait = AwaitBlockStart(x, Reply, w);
    if (wait == Wait::Ended) return;
    if (wait == Wait::Bad) continue;
    if (w.AwaitingFirst) {
      StartTimer(p.TransferTimer, 1);
      w.AwaitingFirst = false;
    }
    if (ReadBlock(x, Block, Count, Reply) != Attempt::Failed) return;
  }
}
