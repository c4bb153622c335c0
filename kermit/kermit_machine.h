#pragma once
// The Kermit transfer's state machine: one state per pass until the
// transfer is Complete or Failed.  The receiving states are in
// kermit/kermit_receive.cpp, the sending ones in kermit/kermit_transmit.cpp.

#include <cstdint>

#include "kermit/kermit_record.h"

// FileSize, BytesDone, TransferElapsed and the error counts := 0; with no
// status level open also BytesLeft and BlockNumber.
void KermitResetStatus(KermitRecord* Engine);
// True when the exchange in hand should be given up: after a cancel, or
// once RetryCount passes HandshakeTries.  Otherwise counts the error.
bool CountRetry(KermitRecord* Engine);
// The next packet of the exchange: BlockNumber moves on modulo 64, and the
// retries and errors of the one before are forgotten.
void NextSequence(KermitRecord* Engine);
// Acknowledges the packet numbered Seq (a packet the peer sent again) and
// goes back to the number expected.
void AcknowledgeAgain(KermitRecord* Engine, uint16_t Seq);
// Long packets on a noisy line: each data packet sent again halves the
// length of the packets that follow, down to a short packet's, and a run
// of packets acknowledged at their first try doubles it, up to what was
// agreed: a run of 4 on a line that has damaged nothing yet, of 16 once
// it has.  A long packet is the more likely to be damaged the longer it
// is, and each damaged one costs its whole length again, so the length
// falls at once and comes back only as the line shows it clean.
void AdaptPacketLength(KermitRecord* Engine, bool SentAgain);
// The sender's clock (Clock), in ticks.
int32_t KermitNow(const KermitRecord* Engine);
// Ticks the line takes to carry Chars characters at the port's rate.
int32_t LineTicks(const KermitRecord* Engine, uint32_t Chars);
// How long to wait for the answer to a packet that has Chars characters
// (itself and those queued before it) still to reach the peer: their
// line time, a round trip and a margin, the round trip and margin never
// beyond the peer's TIME.  The round trip measured already holds the
// time answers queue behind, so one is enough.  Waiting the peer's TIME alone (often 15
// s) for every lost packet would stall a noisy line.
uint16_t AnswerWait(const KermitRecord* Engine, uint32_t Chars);
// Takes the time since SentAt, the sending of a packet answered at its
// first try, into RoundTrip.
void NoteRoundTrip(KermitRecord* Engine, int32_t SentAt);
// Asks for the packet numbered Seq and goes back to the number expected.
void AskFor(KermitRecord* Engine, uint16_t Seq);

// The type of the packet just read as the waiting states act on it: a
// packet that arrived damaged (a bad check, garbage, an overlong field)
// counts as none at all, so that the exchange is tried again, as Kermit
// peers expect, instead of the transfer ending on one damaged character.
// A peer's error packet, and the user's abort, remain 'E'.
uint8_t UsableType(const KermitRecord* Engine);

// Writes the data field of a received data packet (Count wire
// characters) to the file, decoding it piece by piece; false with the
// status set when the file could not take it.
bool StoreReceivedData(KermitRecord* Engine, const uint8_t* Field, uint16_t Count);

// The sender's data packets, one file buffer at a time
// (kermit/kermit_transmit.cpp): BuildDataPacket fills the next data field
// (StatusEndOfFile when every byte has gone); CancelFile ends the
// transfer after a failure, asking the receiver to discard the file.
void BuildDataPacket(KermitRecord* Engine);
void CancelFile(KermitRecord* Engine);

// Sliding windows (kermit/kermit_window_send.cpp and
// kermit/kermit_window_receive.cpp), used when the Send-Init exchange
// agreed a window of more than one packet.
//
// The sender's window starts empty after the file header.
void StartSendWindow(KermitRecord* Engine);
// One pass of the sender's data: a new packet while the window has room,
// and the answers, which move the window or have packets sent again.
void RunSendWindow(KermitRecord* Engine);
// The receiver's window starts empty with each file.
void ClearReceiveWindow(KermitRecord* Engine);
// Takes the held packet that is next in sequence as if it had just been
// read; false when there is none.
bool TakeHeldPacket(KermitRecord* Engine);
// A data or end-of-file packet other than the one expected: one ahead
// within the window is kept (a data packet acknowledged) and the packets
// missing before it asked for; one of the window before, sent again
// because its acknowledgement was lost, is acknowledged again.  False
// for a packet outside both.
bool HoldOutOfOrder(KermitRecord* Engine);

// The passes of each state.
void RunReceiveInit(KermitRecord* Engine);
void RunReceiveFileHeader(KermitRecord* Engine);
void RunReceiveData(KermitRecord* Engine);
void RunSendInit(KermitRecord* Engine);
void RunOpenNextFile(KermitRecord* Engine);
void RunSendFileHeader(KermitRecord* Engine);
void RunSendData(KermitRecord* Engine);
void RunSendEof(KermitRecord* Engine);
void RunSendEndOfBatch(KermitRecord* Engine);

// Ends the machine with a failure: a status of 0 becomes
// StatusCancelRequested, and the file in hand is closed and logged.
void FailTransfer(KermitRecord* Engine);

// Closes a received file (the engine's CloseWritingProc): what is buffered
// is written, and the file is deleted when the sender asked for it to be
// discarded.
void KermitCloseWriting(EngineRecord* Engine);
