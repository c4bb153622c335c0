#pragma once
// The ASCII engine: a text file without any protocol.  Sending copies the
// file's bytes to the port in blocks of 60, pausing after each end of line
// when asked to; receiving captures whatever arrives into one file until
// the sender's Ctrl-Z, a minute of silence or the user's abort key.  No
// headers, checks or acknowledgements, and no end-of-line translation.
//
// The engine leaves the port's ProtocolActive clear while it runs, so every
// error it meets reaches the port's error hook with its full code (the end
// of a capture by silence or abort key among them: 12923, 12926).

#include <cstdint>

#include "protocol/protocol_record.h"

struct PortRecord;

struct AsciiRecord : EngineRecord {
  uint16_t InterCharDelay;  // ms after each character sent that is not EolChar
  uint16_t InterLineDelay;  // ms after each EolChar sent
  uint8_t EolChar;          // CR: the character that ends a line
  bool AsciiDone;           // the capture has reached its end
  uint16_t AsciiRxTimeout;  // ticks of silence that end a capture
  bool TimerStarted;        // TransferTimer runs for this capture
};

// The end-of-line character and the silence that ends a capture (60 s).
constexpr uint8_t AsciiEolChar = 13;
constexpr uint16_t AsciiSilenceTicks = 1092;
// Bytes per block sent, and the most per block received.
constexpr uint16_t AsciiBlockLength = 60;

// Creates the engine over an open port, without pauses.  On failure Engine
// is null and LastStatus tells why (8 when memory ran out).
void CreateAscii(AsciiRecord*& Engine, PortRecord* Port);
// Frees the engine and its protocol record; null-safe.
void DestroyAscii(AsciiRecord*& Engine);

// Milliseconds to wait after each character sent, and after each CR
// instead.  The transfer driver sends with 0 and 100.
void SetAsciiPacing(AsciiRecord* Engine, uint16_t CharDelay, uint16_t LineDelay);

// Sends the first file NextFileHook yields, in 60-byte blocks: the last
// block is filled with Ctrl-Z to its full length.  LastStatus 0 when the
// whole file was queued and the transmit buffer has emptied.
void AsciiTransmit(AsciiRecord* Engine);
// Captures into FilePath until Ctrl-Z (kept in the file), AsciiRxTimeout
// ticks of silence or the abort key; each ends with LastStatus 0 and what
// arrived stored.  An engine serves one capture.
void AsciiReceive(AsciiRecord* Engine);
