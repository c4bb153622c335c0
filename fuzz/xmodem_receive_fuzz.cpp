// A whole Xmodem receive of one file against a sender that says anything:
// raw characters, or (settings bit 0) blocks with good checks.  Settings
// bits 1 and 2 choose the variant: checksum (with bit 3 clear) or CRC,
// 1024-byte blocks, streaming.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_line.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "received_names.h"
#include "xmodem/xmodem_record.h"
#include "xmodem_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const uint8_t s = input.Settings;
  const std::string stream = FuzzStream(input, XmodemBlocksFrom);
  FuzzScratch& scratch = FuzzScratch::Fresh();

  FuzzLine line(input.Pace, stream);
  XmodemRecord* engine = nullptr;
  CreateXmodem(engine, line.Port(), (s & 2) != 0, (s & 4) != 0);
  if (engine == nullptr) return 0;
  if (!(s & 8)) engine->Common->BlockCheck = Checksum;
  SetHandshake(engine, 20, 3);
  SetReplyWait(engine, 20);
  SetReceiveDirectory(engine, scratch.DosPath());
  SetIncomingName(engine, "FILE.BIN");
  XmodemReceive(engine);
  DestroyXmodem(engine);
  CheckScratchHoldsOnlyFiles();
  return 0;
}
