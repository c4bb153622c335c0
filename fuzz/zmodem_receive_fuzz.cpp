// A whole Zmodem receive against a sender that says anything: raw
// characters, or (settings bit 0) frames with good checks.  The other
// settings bits choose crash recovery, the management rule and whether a
// file of the offered name is already there.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_line.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "received_names.h"
#include "zmodem/zmodem_record.h"
#include "zmodem_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const uint8_t s = input.Settings;
  const std::string stream = FuzzStream(input, ZmodemFramesFrom);
  FuzzScratch& scratch = FuzzScratch::Fresh();
  if (s & 0x10) scratch.Write("FILE.BIN", std::string(300, 'Z'));

  FuzzLine line(input.Pace, stream);
  ZmodemRecord* engine = nullptr;
  CreateZmodem(engine, line.Port());
  if (engine == nullptr) return 0;
  SetHandshake(engine, 20, 3);
  SetReceiveDirectory(engine, scratch.DosPath());
  SetResume(engine, (s & 2) != 0);
  if (s & 4) SetFileManagement(engine, true, (s & 8) != 0, static_cast<uint8_t>(s >> 5));
  ZmodemReceive(engine);
  CheckReceivedPath(*engine->Common);
  DestroyZmodem(engine);
  CheckScratchHoldsOnlyFiles();
  return 0;
}
