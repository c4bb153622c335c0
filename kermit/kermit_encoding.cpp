// The data field of Kermit packets: file bytes made printable with the
// control prefix, runs shortened with repeat counts, and the way back.

#include "kermit/kermit_packets.h"

namespace {

constexpr uint8_t LongestRun = 94;  // the largest count tochar can carry

bool IsControl(uint8_t B) {
  uint8_t low = B & 0x7F;
  return low < 0x20 || low == 0x7F;
}

// B is Prefix, or Prefix with the 8th bit set.
bool IsPrefix(uint8_t B, uint8_t Prefix) { return (B & 0x7F) == Prefix; }

void Put(KermitRecord* Engine, uint8_t C) { Engine->PacketData[Engine->DataLength++] = C; }

}  // namespace

uint16_t DataFieldLimit(const KermitRecord* Engine) {
  // The length counts the check characters too, and SEQ and TYPE (and a
  // long packet's three further header characters).  One more byte may
  // add a repeat prefix and count, the 8-bit prefix, and a control prefix
  // with its character.
  uint8_t widest = Engine->EightBitPrefixing ? 5 : 4;
  uint8_t check = CheckLength(CheckTypeInForce(Engine));
  uint8_t header = Engine->SendLong ? KermitLongHeader - 1 : 2;
  return static_cast<uint16_t>(Engine->SendLength - header - check + 1 - widest);
}

uint16_t EncodeSourceByte(KermitRecord* Engine, const uint8_t* Data, uint16_t Index, uint16_t Count) {
  const uint8_t qctl = Engine->LocalParams[ParamQctl];
  const uint8_t rept = Engine->LocalParams[ParamRept];
  const uint8_t b = Data[Index];
  uint16_t next = static_cast<uint16_t>(Index + 1);
  if (Engine->RepeatPrefixing) {
    uint16_t run = 1;
    while (next + run - 1 < Count && run < LongestRun && Data[next + run - 1] == b) ++run;
    if (run > Engine->RepeatMinimum) {
      Put(Engine, rept);
      Put(Engine, ToChar(static_cast<uint8_t>(run)));
      next = static_cast<uint16_t>(Index + run);
    }
  }
  // With an 8-bit prefix agreed the line may not carry the 8th bit: the
  // prefix stands for it and the rest is encoded as a 7-bit byte.
  uint8_t c = b;
  if (Engine->EightBitPrefixing && (b & 0x80) != 0) {
    Put(Engine, Engine->EightBitPrefix);
    c = b & 0x7F;
  }
  if (IsControl(c)) {
    Put(Engine, qctl);
    Put(Engine, Ctl(c));
  } else if (IsPrefix(c, qctl) || (Engine->RepeatPrefixing && IsPrefix(c, rept)) ||
             (Engine->EightBitPrefixing && IsPrefix(c, Engine->EightBitPrefix))) {
    // The peer reads these characters as prefixes, so a data byte that
    // equals one travels behind the control prefix.
    Put(Engine, qctl);
    Put(Engine, c);
  } else {
    Put(Engine, c);
  }
  return next;
}

void EncodeText(KermitRecord* Engine, std::string_view Text, uint16_t Room) {
  const auto* data = reinterpret_cast<const uint8_t*>(Text.data());
  const uint16_t count = static_cast<uint16_t>(Text.size() < 0xFFFF ? Text.size() : 0xFFFF);
  Engine->DataLength = 0;
  for (uint16_t i = 0; i < count;) {
    uint16_t before = Engine->DataLength;
    uint16_t next = EncodeSourceByte(Engine, data, i, count);
    if (Engine->DataLength > Room) {
      // A byte goes with its prefixes or not at all: the text ends
      // before it.
      Engine->DataLength = before;
      break;
    }
    i = next;
  }
}

bool DecodeDataField(KermitRecord* Engine, const uint8_t* Chars, uint16_t Count) {
  bool full = false;
  DecodeDataPiece(Engine, Chars, Count, full);
  Engine->DecodedWhole = !full;
  return !full;
}

uint16_t DecodeDataPiece(KermitRecord* Engine, const uint8_t* Chars, uint16_t Count, bool& Full) {
  Full = false;
  const uint8_t qctl = Engine->LocalParams[ParamQctl];
  const uint8_t rept = Engine->LocalParams[ParamRept];
  const bool repeats = Engine->RepeatPrefixing;
  const bool eightBit = Engine->EightBitPrefixing;
  const uint8_t qbin = Engine->EightBitPrefix;
  uint16_t i = 0;
  while (i < Count) {
    // One output byte, or one run of it.
    const uint16_t start = i;
    bool quoted = false;
    bool counted = false;
    bool high = false;
    int times = 1;
    uint8_t c = 0;
    bool done = false;
    while (!done && i < Count) {
      c = Chars[i++];
      if (c == qctl) {
        if (quoted) {
          done = true;  // a quoted QCTL stands for itself
        } else {
          quoted = true;
        }
      } else if (repeats && c == rept && !counted && !quoted && !high) {
        if (i == Count) break;
        times = UnChar(Chars[i++]);
        counted = true;
      } else if (eightBit && c == qbin && !quoted && !high) {
        high = true;
      } else {
        // Behind QCTL a character is a control character made printable,
        // unless it is one of the prefixes, which stand for themselves.
        bool literal =
            c == (qctl | 0x80) || c == rept || (repeats && c == (rept | 0x80)) || (eightBit && IsPrefix(c, qbin));
        if (quoted && !literal) c = Ctl(c);
        done = true;
      }
    }
    if (!done) break;  // the field ended inside a prefix sequence
    if (high) c |= 0x80;
    if (Engine->DecodedLength + times > KermitPacketDataSize) {
      Full = true;
      return start;
    }
    for (int n = 0; n < times; ++n) Engine->PacketData[Engine->DecodedLength++] = c;
  }
  return i;
}
