// The Kermit packet reader and decoder against any stream, and the peer's
// Send-Init values taken from whatever packet it read.  Settings bit 0
// reads raw characters as packets with good checks (see kermit_wire.h);
// bits 1 and 2 set the check in force and bit 3 agrees on prefixing, as a
// finished Send-Init exchange would.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_line.h"
#include "kermit/kermit_packets.h"
#include "kermit_wire.h"
#include "support/status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const uint8_t s = input.Settings;
  const std::string stream = FuzzStream(input, KermitPacketsFrom);
  FuzzLine line(input.Pace, stream);
  KermitRecord* engine = nullptr;
  CreateKermit(engine, line.Port());
  if (engine == nullptr) return 0;
  static const uint8_t CheckTypes[4] = {'1', '1', '2', '3'};
  engine->LocalParams[ParamChkt] = CheckTypes[(s >> 1) & 3];
  engine->Negotiated = (s & 6) != 0;
  if (s & 8) {
    engine->EightBitPrefixing = true;
    engine->EightBitPrefix = '&';
    engine->RepeatPrefixing = true;
  }
  for (std::size_t reads = 0; reads <= stream.size(); ++reads) {
    ReceivePacket(engine, 20);
    if (engine->DecodedLength > KermitPacketDataSize) __builtin_trap();
    if (engine->PacketType == 'S' || engine->PacketType == 'Y') ProcessRemoteParams(engine);
    if (LastStatus == StatusTimeout && line.Drained()) break;
  }
  DestroyKermit(engine);
  return 0;
}
