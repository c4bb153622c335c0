#pragma once
// The Kermit engine: its record, its creation and disposal, and the two
// transfers it runs.  The packet layer the transfer logic is built on is in
// kermit/kermit_packets.h.
//
// The basic Kermit packet is spoken with every peer: short packets (one
// length character), one packet in flight, no attribute packets.  Long
// packets (an extended length in the header) and sliding windows are
// offered in the Send-Init and used only when the peer offers them too.
// Control prefixing and repeat counts are offered; bytes with the 8th bit
// set go out as they are unless the peer asks for an 8-bit prefix (a line
// with parity, which takes the 8th bit).

#include <cstdint>
#include <string_view>

#include "protocol/protocol_record.h"
#include "support/timers.h"

struct PortRecord;

constexpr uint8_t KermitMark = 0x01;  // SOH, starts every packet
// The file is read into packets 1024 bytes at a time.
constexpr uint16_t KermitFileDataSize = 1024;
// LEN counts SEQ, TYPE, the data field and the check, and tochar keeps
// it printable: at most 94, so a short data field holds at most 91
// characters.
constexpr uint16_t KermitLongestLen = 94;
constexpr uint16_t KermitLongestShortField = KermitLongestLen - 3;
// The longest packet this side offers to take and send once long packets
// are agreed, counted as the peer's MAXLX is: the extended header after
// LEN (SEQ, TYPE, two length characters and the header check), the data
// field and the check.  4000 is the best measured at 115200 bps: against
// 2000 it halves the round trips of a peer without windows on a long
// line, and against 9024 it loses a third as much to each damaged packet
// on a noisy line, while windowed peers fill a clean line with any of
// them.
constexpr uint16_t KermitLongPacketLength = 4000;
// The extended header: LEN, SEQ, TYPE, LENX1, LENX2, HCHECK.
constexpr uint16_t KermitLongHeader = 6;
constexpr uint16_t KermitLongestField = KermitLongPacketLength - (KermitLongHeader - 1);
// A peer may count its data field and check alone against this side's
// long length: the longest field that may arrive.
constexpr uint16_t KermitLongestIncomingField = KermitLongPacketLength;
// The window this side offers: the most the protocol's 64 sequence
// numbers allow, so that a packet sent again is never taken for a new one.
constexpr uint8_t KermitLargestWindow = 31;
// What a short field decodes to at most: 30 runs of 94 bytes, each a
// repeat prefix, its count and the byte, and one byte more.  Peers fill
// their packets with runs of a file's zeros, so this is reached in
// practice, far beyond 1024 bytes.  Long data fields are decoded into it
// piece by piece; a field being encoded for sending also lives there.
constexpr uint16_t KermitShortDecodedSize = (KermitLongestShortField / 3) * 94 + 1;
constexpr uint16_t KermitPacketDataSize =
    KermitShortDecodedSize > KermitLongestField ? KermitShortDecodedSize : KermitLongestField;

// Indexes of the Send-Init fields in LocalParams and RemoteParams.
constexpr int ParamMaxl = 0;     // longest packet the side accepts
constexpr int ParamTime = 1;     // seconds before the other side should time out
constexpr int ParamNpad = 2;     // padding characters wanted before a packet
constexpr int ParamPadc = 3;     // the padding character
constexpr int ParamEol = 4;      // the character that ends a packet
constexpr int ParamQctl = 5;     // control prefix
constexpr int ParamQbin = 6;     // 8-bit prefix, or 'Y' / 'N'
constexpr int ParamChkt = 7;     // block-check type '1', '2' or '3'
constexpr int ParamRept = 8;     // repeat prefix
constexpr int ParamCapas = 9;    // capability bits, tochar form
constexpr int ParamWindo = 10;   // window size
constexpr int ParamMaxlx1 = 11;  // long packet length div 95
constexpr int ParamMaxlx2 = 12;  // long packet length mod 95
constexpr int KermitParamCount = 16;

// Capability bits of CAPAS (before tochar).  The lowest bit says another
// capability byte follows.
constexpr uint8_t CapasMore = 0x01;
constexpr uint8_t CapasLongPackets = 0x02;
constexpr uint8_t CapasWindows = 0x04;

// The machine's states.
constexpr uint8_t ReceiveInit = 0;
constexpr uint8_t ReceiveFileHeader = 1;
constexpr uint8_t ReceiveData = 2;
constexpr uint8_t SendInit = 3;
constexpr uint8_t OpenNextFile = 4;
constexpr uint8_t SendFileHeader = 5;
constexpr uint8_t SendData = 6;
constexpr uint8_t SendEof = 7;
constexpr uint8_t SendEndOfBatch = 8;
constexpr uint8_t Complete = 9;
constexpr uint8_t Failed = 10;

// A packet as it goes on the wire: padding, MARK, the header, a data
// field, up to three check characters and EOL.
constexpr uint16_t KermitMaxPadding = 94;
constexpr uint16_t KermitWireSize = KermitMaxPadding + 1 + KermitLongHeader + KermitLongestField + 3 + 1;

constexpr uint16_t KermitIncomingSize = KermitLongHeader + KermitLongestIncomingField + 3;

// One packet of a sliding window: sent and not yet acknowledged (the
// sender's, in wire form, to be sent again as it went), or arrived ahead
// of one missing (the receiver's, its data field as it came).
struct KermitSlot {
  uint8_t* Chars;  // KermitWireSize bytes
  uint16_t Length;
  uint8_t Seq;
  uint8_t Type;
  uint8_t Retries;  // times the sender has sent it again
  int32_t SentAt;   // the sender's Clock when it last went
  bool Used;
  bool Acknowledged;
};

// Shows the text of a peer's 'X' packet, control characters already made
// harmless; the program writes it to its standard output.
using KermitTextHookProc = void (*)(std::string_view Text);

struct KermitRecord : EngineRecord {
  KermitTextHookProc TextHook;  // nothing is shown until one is set
  uint8_t RetryCount;           // retries of the exchange in hand
  uint16_t TextPackets;         // 'X' packets in a row while a file header is awaited
  bool Resending;               // the state's next pass repeats its packet
  uint8_t* PacketData;          // KermitPacketDataSize bytes: wire form to send, decoded when received
  uint16_t DataLength;          // data-field characters of the packet to send or just read
  uint16_t DecodedLength;       // bytes in PacketData after decoding a received packet
  bool DecodedWhole;            // the last field decoded fitted PacketData whole
  uint8_t State;
  uint8_t PacketType;                      // of the last packet read; 0 none in time, 'E' also a failed read
  uint8_t LocalParams[KermitParamCount];   // what this side offers, as values
  uint8_t RemoteParams[KermitParamCount];  // the peer's, as received (wire form)
  bool EightBitPrefixing;
  bool RepeatPrefixing;
  uint8_t RepeatMinimum;  // a run must be longer than this to get a repeat count
  bool DecodePrefixes;    // the packet being read carries prefixes (not S or Y)
  uint16_t ReceivedSeq;
  uint16_t SentSeq;
  uint16_t KermitCrc;      // running CRC of block-check type 3
  bool Negotiated;         // the Send-Init exchange is done: CHKT is in force
  uint16_t PacketTimeout;  // ticks to wait for each character of a packet
  // What the Send-Init exchange agreed beyond the basic protocol.
  bool LongPackets;       // extended headers may arrive (and, with CRC, go out)
  uint8_t ShortLength;    // longest short packet to send: the peer's MAXL
  uint16_t SendLength;    // longest packet to send: ShortLength, or the
                          // peer's long length when long packets are sent
  bool SendLong;          // SendLength is a long length
  uint16_t AgreedLength;  // the long length agreed, which SendLength
                          // returns to after errors
  uint8_t CleanAnswers;   // data packets acknowledged at the first try in a row
  bool LineDamaged;       // a data packet has had to go again this transfer
  // The sender's measure of the line: ticks since the transfer began, the
  // tick the last packet was put out, and the time from a packet's
  // sending to its answer, smoothed over the answers to first tries.
  TickTimer Clock;
  int32_t PutAt;
  int32_t RoundTrip;
  uint8_t WindowSize;      // 1 when one packet is in flight at a time
  uint8_t* Incoming;       // KermitIncomingSize bytes: the packet being read,
                           // after its MARK
  uint8_t* ReceivedField;  // the data field of the packet just read, in Incoming
  uint8_t* FileData;       // KermitFileDataSize bytes of the file being sent
  uint16_t FileDataCount;  // bytes in FileData from the last read
  uint16_t FileDataIndex;  // 1-based index of the next byte to send
  bool FileDataLast;       // the last read reached the end of the file
  bool NoMoreData;         // every byte of the file is in a packet

  // The machine's own flags.
  bool ReceivingFile;  // a received file is open and logged as started
  bool SendingFile;    // a file being sent is open and logged as started
  bool Cancelling;     // a discard end-of-file packet is being sent
  bool Aborted;        // the user stopped the transfer: every state now fails
  bool DiscardFile;    // the sender asked for the file in hand to be dropped
  // The 8-bit prefix, used both ways once EightBitPrefixing is agreed:
  // the peer's QBIN.
  uint8_t EightBitPrefix;
  // What the receiver asked for in its acknowledgement of a data packet:
  // 'X' to skip the file, 'Z' to end the batch; 0 for nothing.
  uint8_t StopRequest;

  // The packet being put together, queued whole when the transmit
  // buffer has room for it.
  uint8_t Wire[KermitWireSize];
  uint16_t WireLength;

  // The sliding window.  The sender's runs from WindowBase for InFlight
  // packets; the receiver's holds what came ahead of BlockNumber.
  KermitSlot Slots[KermitLargestWindow];
  uint8_t WindowBase;
  uint8_t InFlight;
  bool LastDataSent;  // the sender has put the file's last data packet out
  uint64_t Nakked;    // the receiver's NAKs of gaps not yet filled, by SEQ
};

// Creates the engine over an open port.  On failure Engine is null and
// LastStatus is not 0.
void CreateKermit(KermitRecord*& Engine, PortRecord* Port);
// Releases the buffers, the protocol record and the engine; null-safe.
void DestroyKermit(KermitRecord*& Engine);
void SetKermitTextHook(KermitRecord* Engine, KermitTextHookProc Hook);

// Sends every file the NextFileHook yields; LastStatus 0 when all went and
// the peer acknowledged the end of the batch.
void KermitTransmit(KermitRecord* Engine);
// Receives files until the sender ends the batch; LastStatus 0 when it
// ended normally.
void KermitReceive(KermitRecord* Engine);
