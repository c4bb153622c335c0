// The Zmodem data subpacket reader against any stream, with either check
// (the settings byte chooses), as after a ZDATA or ZFILE header.

#include <cstddef>
#include <cstdint>

#include "fuzz_line.h"
#include "support/status.h"
#include "zmodem/zmodem_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  bool crc32 = input.Settings & 1;
  FuzzLine line(input.Pace, input.Rest, input.RestSize);
  ZmodemRecord* engine = nullptr;
  CreateZmodem(engine, line.Port());
  if (engine == nullptr) return 0;
  for (std::size_t reads = 0; reads <= size; ++reads) {
    engine->UseCrc32 = crc32;
    ReceiveDataSubpacket(engine, engine->DataBuffer, ZmodemDataSize);
    if (engine->DataCount > ZmodemDataSize) __builtin_trap();
    if (LastStatus == StatusTimeout && line.Drained()) break;
  }
  DestroyZmodem(engine);
  return 0;
}
