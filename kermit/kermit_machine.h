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

// The type of the packet just read as the waiting states act on it: a
// packet that arrived damaged (a bad check, garbage, an overlong field)
// counts as none at all, so that the exchange is tried again, as Kermit
// peers expect, instead of the transfer ending on one damaged character.
// A peer's error packet, and the user's abort, remain 'E'.
uint8_t UsableType(const KermitRecord* Engine);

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
