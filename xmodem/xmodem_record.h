#pragma once
// The Xmodem engine: one file over the port in 128-byte blocks with an
// arithmetic checksum or CRC-16 (Xmodem, XmodemCRC), in 1024-byte blocks
// (Xmodem1K), or in 1024-byte blocks streamed without acknowledgements
// (Xmodem1KG, "G mode").  The Ymodem engine (xmodem/ymodem_record.h) is
// the same record and moves its blocks with the same operations.

#include <cstdint>

#include "protocol/protocol_record.h"

struct PortRecord;

struct XmodemRecord : EngineRecord {
  uint8_t StartChar;         // SOH (128 data bytes) or STX (1024)
  bool OneK;                 // 1024-byte blocks; a sender may fall back to 128
  bool TxHandshakePending;   // the sender waits for a start character first
  bool RxHandshakePending;   // the receiver resets and asks for the first block
  uint8_t ReplyWait;         // ticks: the reply to a block, each later byte of a block
  uint8_t MaxBlockErrors;    // errors allowed on one block; the next one ends it
  uint8_t FirstBlockNumber;  // the number of the first block after a handshake
  bool Streaming;            // G mode
  // A handshake opens a status level that stays open through the data it
  // starts; this says whether it is open, so that every way out of the
  // transfer closes it exactly once.
  bool HandshakeStatusOpen;
  // The receiver's next handshake first discards what is waiting: set when
  // a receive starts, cleared by that handshake.  A later one (for the
  // next file, or for a file's data after its header) keeps what arrived
  // since our last reply: it is the sender's answer, which a sender may
  // send without waiting to be asked again.
  bool FlushBeforeAsking;
  // Repeats of the block last stored, in a row: each is acknowledged, but a
  // sender that never moves on is not waited for without end.
  uint8_t RepeatedBlocks;
};

// Creates the engine over an open port: 1024-byte blocks with UseOneK,
// streaming with UseG (which implies UseOneK).  On failure Engine is null
// and LastStatus tells why.
void CreateXmodem(XmodemRecord*& Engine, PortRecord* Port, bool UseOneK, bool UseG);
// Frees the engine and its protocol record; null-safe.
void DestroyXmodem(XmodemRecord*& Engine);

// 1024-byte blocks (STX) or 128-byte blocks (SOH); an Xmodem engine's
// protocol type follows (Xmodem, Xmodem1K, Xmodem1KG), a Ymodem engine's
// stays Ymodem or YmodemG.
void SetOneK(XmodemRecord* Engine, bool OneK);
// Ticks to wait for the reply to a sent block, and for each byte of a
// received block after its first.
void SetReplyWait(XmodemRecord* Engine, uint8_t Ticks);

// Sends the first file NextFileHook finds for SearchMask.  LastStatus 0
// when the receiver acknowledged the end of the file.
void XmodemTransmit(XmodemRecord* Engine);
// Receives one file into FilePath.  LastStatus 0 when the whole file was
// stored (with the fill characters of its last block: Xmodem carries no
// size).
void XmodemReceive(XmodemRecord* Engine);
