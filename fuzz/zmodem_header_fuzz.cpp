// The Zmodem header reader against any stream: pad search, the three
// header forms, ZDLE decoding and the cancel and garbage limits.

#include <cstddef>
#include <cstdint>

#include "fuzz_line.h"
#include "support/status.h"
#include "zmodem/zmodem_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  FuzzLine line(input.Pace, input.Rest, input.RestSize);
  ZmodemRecord* engine = nullptr;
  CreateZmodem(engine, line.Port());
  if (engine == nullptr) return 0;
  // Every header read takes at least one character or ends on a time-out,
  // so the loop ends once the stream is used up.
  for (std::size_t reads = 0; reads <= size; ++reads) {
    GetHeader(engine);
    if (LastStatus == StatusTimeout && line.Drained()) break;
  }
  DestroyZmodem(engine);
  return 0;
}
