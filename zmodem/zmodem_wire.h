#pragma once
// The wire layer both Zmodem sides share: check values, ZDLE escaping,
// the three header forms, data subpackets, the attention string, the
// cancel sequence, the user-abort poll, and the readers that find headers
// and subpackets in the incoming stream.  Every routine blocks until its
// characters are queued or received, and reports in LastStatus.

#include <cstdint>

#include "support/short_string.h"
#include "zmodem/zmodem_record.h"

// The eight CANs and ten backspaces that make any Zmodem peer give up.
constexpr uint8_t CancelString[18] = {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x08,
                                      0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08};
// Characters other than a ZPAD that one pad search tolerates.
constexpr uint16_t GarbageLimit = 1400;
// Attention-string codes.
constexpr uint8_t AttnBreak = 0xDD;
constexpr uint8_t AttnPause = 0xDE;
// The magic register a good CRC-32 leaves when its own bytes are fed in.
constexpr uint32_t Crc32Residue = 0xDEBB20E3;

// Check values: UseCrc32 chooses CRC-32 (kept in CheckValue as is) or
// CRC-16 (in its low half).
void UpdateCheckValue(ZmodemRecord* Engine, uint8_t B);
void SendCrc(ZmodemRecord* Engine);
// After the received check bytes went through UpdateCheckValue.
bool CrcIsGood(ZmodemRecord* Engine);

// Escaping.  Only the flow-control and ZDLE characters, their high-bit
// forms and a CR after '@' are escaped, or every control character when
// EscapeControls; both forms track LastSent.
void PutEscaped(ZmodemRecord* Engine, uint8_t B);
ShortString<2> EscapeToText(ZmodemRecord* Engine, uint8_t B);
// EscapeToText over Count bytes into Out (room for 2 * Count); the
// escaped length.
uint16_t EscapeBlock(ZmodemRecord* Engine, const uint8_t* In, uint16_t Count, uint8_t* Out);

// Headers whose data bytes are TxHeader.  A hex header is always CRC-16;
// a binary one uses CRC-32 when Crc32Allowed.
void SendHexHeader(ZmodemRecord* Engine, uint8_t Type);
void SendBinaryHeader(ZmodemRecord* Engine, uint8_t Type);
// Escapes Count (at most 1024) bytes into EscapeBuffer and queues them with
// one PutBlock, then the frame end and the check.
void SendDataSubpacket(ZmodemRecord* Engine, const uint8_t* Buffer, uint16_t Count, uint8_t FrameEnd);

void SendAttention(ZmodemRecord* Engine);
// Sends the cancel sequence, drops what arrives for a moment, and leaves
// StatusCancelRequested.
void SendCancelSequence(ZmodemRecord* Engine);
// Cancels the transfer; a user abort ends as StatusCancelRequested, any
// other cause keeps its own status.
void AbortTransfer(ZmodemRecord* Engine);
// Polls the port's abort hook; on true cancels the transfer.
bool CheckUserAbort(ZmodemRecord* Engine);

// Reads the next header of any form into RxType and RxHeader.
void GetHeader(ZmodemRecord* Engine);
// Reads one subpacket into Buffer and DataCount.  A good one leaves
// StatusGotCrcE, StatusGotCrcG, StatusGotCrcQ or StatusGotCrcW: how the
// sender ended it.
void ReceiveDataSubpacket(ZmodemRecord* Engine, uint8_t* Buffer, uint16_t MaxLen);

// The four header data bytes as a file position, byte 0 lowest.
int32_t HeaderPosition(const uint8_t Header[4]);
void SetHeaderPosition(uint8_t Header[4], int32_t Position);
