#pragma once
// The Kermit packet layer: character encodings, block checks, the
// Send-Init parameters, and building, sending, reading and decoding one
// packet.  The transfer logic (kermit/kermit_machine.h) calls only these.

#include <cstdint>
#include <string_view>

#include "kermit/kermit_record.h"

// The published Kermit encodings.
constexpr uint8_t ToChar(uint8_t X) { return static_cast<uint8_t>(X + 32); }
constexpr uint8_t UnChar(uint8_t X) { return static_cast<uint8_t>(X - 32); }
constexpr uint8_t Ctl(uint8_t X) { return static_cast<uint8_t>(X ^ 0x40); }

// The Send-Init values this side starts with.
extern const uint8_t KermitStartParams[KermitParamCount];

// Block checks.  The type in force is CHKT of LocalParams once
// Negotiated, '1' before.
uint8_t CheckTypeInForce(const KermitRecord* Engine);
uint8_t CheckLength(uint8_t Type);  // 1, 2 or 3; 0 for a type without a check
// Clears CheckValue and KermitCrc for a new packet.
void StartKermitCheck(KermitRecord* Engine);
// Adds characters to the checks: both while the Send-Init exchange is
// open, afterwards only the one in force.
void UpdateKermitCheck(KermitRecord* Engine, const uint8_t* Chars, uint16_t Count);
// Adds characters to the check of Type only.
void UpdateKermitCheckFor(KermitRecord* Engine, uint8_t Type, const uint8_t* Chars, uint16_t Count);
// Appends the check characters of the type in force to the packet being
// put together.
void SendKermitCheck(KermitRecord* Engine);
// True when the Received check characters of Type match what was
// accumulated.
bool ReceiveKermitCheck(const KermitRecord* Engine, uint8_t Type, const uint8_t* Received);

// Encodes the source byte Data[Index] (0-based) onto the end of the data
// field in PacketData (DataLength characters); with repeat counts agreed a
// run of more than RepeatMinimum equal bytes, counted up to Count, goes
// with it.  Returns the index of the next byte to take.
uint16_t EncodeSourceByte(KermitRecord* Engine, const uint8_t* Data, uint16_t Index, uint16_t Count);
// The data-field length below which another source byte is taken, so
// that one more byte (at most 4 characters, 5 with the 8-bit prefix)
// keeps the packet's LEN within MAXL: 74 with MAXL 80 and check type '1'.
uint16_t DataFieldLimit(const KermitRecord* Engine);
// Puts Text into PacketData (DataLength characters) encoded as file data
// is, as much of it as fits in Room characters.  A name or a message may
// hold the prefix characters themselves ("PROGRA~1.TXT", "A#B.TXT"),
// which the peer would otherwise read as prefixes.
void EncodeText(KermitRecord* Engine, std::string_view Text, uint16_t Room);

// Decodes the Count wire characters at Chars into PacketData after
// DecodedLength bytes; false when the result would pass KermitPacketDataSize.
// DecodedWhole says which.
bool DecodeDataField(KermitRecord* Engine, const uint8_t* Chars, uint16_t Count);
// Decodes the Count wire characters at Chars into PacketData after
// DecodedLength bytes, as many whole bytes (or runs) as fit: the
// characters used; Full when it stopped for want of room.
uint16_t DecodeDataPiece(KermitRecord* Engine, const uint8_t* Chars, uint16_t Count, bool& Full);

// Sending.  Each puts its whole packet with one PutBlock.  SendPacket
// sends the DataLength characters of PacketData as a packet of Type with
// the current BlockNumber; SendPacketHeader starts the packet in Wire.
void SendPacket(KermitRecord* Engine, uint8_t Type);
void SendPacketHeader(KermitRecord* Engine, uint8_t Type, uint8_t Len);
// The check of a long packet's header: type '1' over the five characters
// LEN, SEQ, TYPE, LENX1 and LENX2 at Fields.
uint8_t HeaderCheck(const uint8_t* Fields);
// Puts the packet held in Wire: the one SendPacket put together, or the
// last one sent again, character for character (its data field may have
// been overwritten by the reply since).
void PutPacket(KermitRecord* Engine);
void SendInitPacket(KermitRecord* Engine);
void SendInitAck(KermitRecord* Engine);
void SendAck(KermitRecord* Engine);
void SendNak(KermitRecord* Engine);
void SendFilePacket(KermitRecord* Engine);
void SendErrorPacket(KermitRecord* Engine, std::string_view Text);

// Reads one packet, waiting Ticks for each of its characters: its type
// goes to PacketType (0 when nothing came in time, 'E' also for a packet
// that could not be read), its data to PacketData and DecodedLength.
void ReceivePacket(KermitRecord* Engine, uint16_t Ticks);

// Takes the peer's Send-Init values from the packet just read.
void ProcessRemoteParams(KermitRecord* Engine);
// The check type to use for the peer's CHKT: its own when this side
// computes it, '1' otherwise.
uint8_t AgreedCheckType(uint8_t Chkt);

// A user abort or a discard request: Kermit cancel and abort
// (kermit/kermit_cancel.cpp), used by both layers.
void KermitCancel(KermitRecord* Engine);
void KermitAbort(KermitRecord* Engine);
