#pragma once
// The Zmodem engine: its record, its creation and disposal, the settings
// the front end gives it, and the two transfers it runs.  The wire layer
// the two sides share is in zmodem/zmodem_wire.h.

#include <cstdint>

#include "protocol/control_characters.h"
#include "protocol/protocol_record.h"
#include "zmodem/zmodem_received_names.h"

struct PortRecord;

// Wire characters.
constexpr uint8_t ZPAD = '*';
constexpr uint8_t ZDLE = 0x18;  // also CAN, the cancel character
using ControlCharacters::CAN;
constexpr uint8_t ZBIN = 'A';
constexpr uint8_t ZHEX = 'B';
constexpr uint8_t ZBIN32 = 'C';
constexpr uint8_t ZCRCE = 'h';  // frame ends, a header follows
constexpr uint8_t ZCRCG = 'i';  // frame goes on, no reply expected
constexpr uint8_t ZCRCQ = 'j';  // frame goes on, ZACK expected
constexpr uint8_t ZCRCW = 'k';  // frame ends, ZACK expected
constexpr uint8_t ZRUB0 = 'l';  // escaped 0x7F
constexpr uint8_t ZRUB1 = 'm';  // escaped 0xFF
constexpr uint8_t XON = 0x11;
constexpr uint8_t XOFF = 0x13;

// Frame types, in the published numbering.
constexpr uint8_t ZRQINIT = 0;
constexpr uint8_t ZRINIT = 1;
constexpr uint8_t ZSINIT = 2;
constexpr uint8_t ZACK = 3;
constexpr uint8_t ZFILE = 4;
constexpr uint8_t ZSKIP = 5;
constexpr uint8_t ZNAK = 6;
constexpr uint8_t ZABORT = 7;
constexpr uint8_t ZFIN = 8;
constexpr uint8_t ZRPOS = 9;
constexpr uint8_t ZDATA = 10;
constexpr uint8_t ZEOF = 11;
constexpr uint8_t ZFERR = 12;
constexpr uint8_t ZCRC = 13;
constexpr uint8_t ZCHALLENGE = 14;
constexpr uint8_t ZCOMPL = 15;
constexpr uint8_t ZCAN = 16;
constexpr uint8_t ZFREECNT = 17;
constexpr uint8_t ZCOMMAND = 18;
constexpr uint8_t ZSTDERR = 19;

// Receiver capability flags (ZF0 of ZRINIT).
constexpr uint8_t CANFDX = 0x01;
constexpr uint8_t CANOVIO = 0x02;
constexpr uint8_t CANBRK = 0x04;
constexpr uint8_t CANFC32 = 0x20;
constexpr uint8_t ESCCTL = 0x40;  // every control character must be escaped
constexpr uint8_t ESC8 = 0x80;    // the 8th bit must be escaped

// Conversion option (ZF0 of ZFILE): continue an interrupted transfer.
constexpr uint8_t ZCRESUM = 3;

// Management options (bits 0 to 2 of MgmtOption) and the skip-if-absent
// flag (bit 7).
constexpr uint8_t ZMNEWL = 1;
constexpr uint8_t ZMCRC = 2;
constexpr uint8_t ZMAPND = 3;
constexpr uint8_t ZMCLOB = 4;
constexpr uint8_t ZMNEW = 5;
constexpr uint8_t ZMDIFF = 6;
constexpr uint8_t ZMPROT = 7;
constexpr uint8_t ZMSKNOLOC = 0x80;

// Header data bytes: a position is bytes 0..3, lowest first; as flags,
// byte 3 is ZF0, byte 2 ZF1, byte 1 ZF2 and byte 0 ZF3.
constexpr int ZP0 = 0;
constexpr int ZP1 = 1;
constexpr int ZP2 = 2;
constexpr int ZP3 = 3;
constexpr int ZF0 = 3;
constexpr int ZF1 = 2;
constexpr int ZF2 = 1;
constexpr int ZF3 = 0;

constexpr uint16_t ZmodemDataSize = 1024;    // one data subpacket
constexpr uint16_t ZmodemEscapeSize = 2048;  // the same, every byte escaped
constexpr uint16_t AttnStringSize = 32;

struct ZmodemRecord : EngineRecord {
  bool UseCrc32;      // the header or subpacket in hand uses CRC-32
  bool Crc32Allowed;  // what this side sends uses CRC-32
  int32_t LastHeaderPos;
  uint8_t AttnString[AttnStringSize];  // ended by a zero byte
  uint8_t ConvOption;                  // ZF0 of the file being received
  uint8_t MgmtOption;                  // bit 7 ZMSKNOLOC, bits 0-2 the management option
  uint8_t TransportOption;             // ZF2 of the file being received; kept, not used
  bool MgmtOverride;                   // the local MgmtOption wins over the sender's
  bool ResumeWanted;                   // crash recovery asked for locally
  uint8_t LastFrameType;               // type of the last header sent or received
  uint8_t* DataBuffer;                 // ZmodemDataSize bytes
  uint16_t DataCount;
  uint8_t* EscapeBuffer;  // ZmodemEscapeSize bytes
  uint8_t RxHeader[4];
  uint16_t CharTimeout;  // ticks to wait for each incoming character
  uint8_t RxType;
  uint8_t TxHeader[4];
  uint16_t RxBufferSize;        // the receiver's buffer from its ZRINIT; 0 = no limit
  uint8_t LastSent;             // the last byte the escaping sender put on the line
  bool EscapeControls;          // the receiver asked for every control character escaped
  uint32_t GarbageAllowed;      // characters other than ZPAD one pad search tolerates
  ReceivedName* ReceivedNames;  // the files this receive created, newest first
};

// Creates the engine over an open port.  On failure Engine is null and
// LastStatus is not 0.
void CreateZmodem(ZmodemRecord*& Engine, PortRecord* Port);
// Releases the buffers, the protocol record and the engine; null-safe.
void DestroyZmodem(ZmodemRecord*& Engine);

// What to do with a received file whose name exists (zmodem/zmodem_management.h):
// Override keeps this side's Option against the sender's; SkipIfAbsent
// refuses files that do not exist here.
void SetFileManagement(ZmodemRecord* Engine, bool Override, bool SkipIfAbsent, uint8_t Option);
// Crash recovery: a received file shorter than the incoming one is
// continued; a sent file asks the receiver to do so.
void SetResume(ZmodemRecord* Engine, bool On);

// Sends every file the NextFileHook yields; LastStatus 0 when all went and
// the exchange ended normally.
void ZmodemTransmit(ZmodemRecord* Engine);
// Receives files until the sender ends the exchange; LastStatus 0 when it
// ended normally.
void ZmodemReceive(ZmodemRecord* Engine);
