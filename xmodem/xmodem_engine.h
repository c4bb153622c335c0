#pragma once
// What the Xmodem and Ymodem engines share below their public operations:
// the wire characters, the handshake, cancel and abort, sending and
// receiving one block, and moving one file.

#include <cstdint>

#include "protocol/control_characters.h"
#include "xmodem/xmodem_record.h"

namespace XmodemWire {
using namespace ControlCharacters;
constexpr uint8_t StartCrc = 'C';
constexpr uint8_t StartStreaming = 'G';
}  // namespace XmodemWire

// The heap buffer a file transfer holds for one block of either size.
constexpr uint16_t XmodemBufferSize = 1024;
// Start character, block number, its complement and two check bytes.
constexpr uint16_t XmodemFraming = 5;
// A line quiet this long (ticks) has brought the rest of a bad block.
constexpr int32_t XmodemQuietTicks = 2;

// Both handshake flags set: the next block in either direction begins with
// a handshake.
void ResetHandshake(XmodemRecord* Engine);

// Empties the output, sends three CAN, lets them leave, and discards what
// arrives for about one block's time.  LastStatus ends as
// StatusCancelRequested.
void CancelXmodem(XmodemRecord* Engine);
// CancelXmodem, reported as StatusCancelRequested, handshake level closed.
void AbortXmodem(XmodemRecord* Engine);
// True (after AbortXmodem) when the port's abort hook asks to stop.
bool CheckXmodemAbort(XmodemRecord* Engine);

// Status levels.  A handshake opens one that lasts through the data it
// starts and ends with the end-of-file exchange or a failure; the Begin
// call does nothing when one is open, the End call nothing when none is,
// and End also marks both directions as needing a new handshake.
void BeginHandshakeStatus(XmodemRecord* Engine);
void EndHandshakeStatus(XmodemRecord* Engine);
// Closes status levels until Depth of them are open.
void EndStatusTo(XmodemRecord* Engine, uint8_t Depth);
// One more error on the block in hand and in the file, shown.
void CountBlockError(XmodemRecord* Engine);
// Gives the characters queued last (a final ACK, an end-of-batch header)
// up to Ticks to leave the port before the caller may close it;
// LastStatus is kept.
void FlushReplies(XmodemRecord* Engine, uint16_t Ticks);

// Waits up to HandshakeTries times for the receiver's start character,
// which sets the block check (NAK: checksum; 'C': CRC-16; 'G': CRC-16 and
// streaming), and opens the handshake's status level.  LastStatus 0 once
// the receiver has asked for the first block.
void TransmitHandshake(XmodemRecord* Engine);
// The receiver's answer to the block or EOT just sent, waiting Ticks.
// When none comes in that time the receiver, which has been waiting too,
// is about to answer on its own (NAK for a block that came short, or
// its last answer again): sending again now would cross that answer, which
// would then be taken for the answer to the block sent again and leave the
// sender one answer ahead for the rest of the file.  So the sender waits
// up to HandshakeTicks more for a late answer, and takes it as the answer.
// False, with one error counted, when both waits ended in vain; otherwise
// LastStatus is what the read left (0 with Ch, a line error, a user abort).
bool ReadAnswer(XmodemRecord* Engine, uint8_t& Ch, uint16_t Ticks);
// Sends Block (BlockLength bytes) as one block, or as eight 128-byte
// blocks after the fall-back, retrying each up to MaxBlockErrors times.
// Runs the sender's handshake first while TxHandshakePending.
void TransmitBlock(XmodemRecord* Engine, const uint8_t* Block);
// Sends the file at FilePath and ends it with EOT.  LastStatus 0 when the
// receiver acknowledged the EOT.
void TransmitOneFile(XmodemRecord* Engine);

// Takes one block into Block.  Reply is sent first (the start character,
// ACK for the block the caller has just stored, NAK after a bad one), so a
// block is acknowledged only once the caller has written it.  On return
// Count is the bytes to store (0 for a repeated block) and LastStatus 0,
// or LastStatus is StatusEndOfFile after the sender's EOT, or a failure.
void ReceiveBlock(XmodemRecord* Engine, uint8_t* Block, uint16_t& Count, uint8_t& Reply);
// Receives the file into FilePath until the sender's EOT.  LastStatus 0
// when the whole file was stored.
void ReceiveOneFile(XmodemRecord* Engine);

// Puts Ch on the line, except an ACK in G mode, where no block is
// acknowledged.
void SendReceiveChar(XmodemRecord* Engine, uint8_t Ch);
// The receiver's start character: 'G' when streaming, 'C' for CRC-16,
// otherwise NAK.
uint8_t InitialReceiveChar(XmodemRecord* Engine);
