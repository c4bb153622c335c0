// A whole Zmodem send of one small file to a receiver that answers
// anything: raw characters, or (settings bit 0) frames with good checks,
// so that its ZRINIT, ZRPOS, ZACK and ZSKIP positions and flags are
// whatever the fuzzer makes them.  Settings bit 1 asks for crash recovery.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_line.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "zmodem/zmodem_record.h"
#include "zmodem_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const uint8_t s = input.Settings;
  const std::string stream = FuzzStream(input, ZmodemFramesFrom);
  FuzzScratch& scratch = FuzzScratch::Fresh();
  std::string contents;
  for (int i = 0; i < 2500; ++i) contents += static_cast<char>(i * 7 + i / 256);
  scratch.Write("FILE.BIN", contents);

  FuzzLine line(input.Pace, stream);
  ZmodemRecord* engine = nullptr;
  CreateZmodem(engine, line.Port());
  if (engine == nullptr) return 0;
  SetHandshake(engine, 20, 3);
  SetSearchMask(engine, scratch.DosPath() + "\\FILE.BIN");
  SetResume(engine, (s & 2) != 0);
  ZmodemTransmit(engine);
  DestroyZmodem(engine);
  return 0;
}
