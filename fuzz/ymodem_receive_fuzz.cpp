// A whole Ymodem batch receive against a sender that says anything: raw
// characters, or (settings bit 0) header and data blocks with good
// checks; settings bit 2 streams (Ymodem-G), bit 4 puts a file of a name
// the sender may offer in the receive directory first.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_line.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "received_names.h"
#include "xmodem/ymodem_record.h"
#include "xmodem_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const uint8_t s = input.Settings;
  const std::string stream = FuzzStream(input, XmodemBlocksFrom);
  FuzzScratch& scratch = FuzzScratch::Fresh();
  if (s & 0x10) scratch.Write("FILE.BIN", std::string(300, 'Z'));

  FuzzLine line(input.Pace, stream);
  XmodemRecord* engine = nullptr;
  CreateYmodem(engine, line.Port(), true, (s & 4) != 0);
  if (engine == nullptr) return 0;
  SetHandshake(engine, 20, 3);
  SetReplyWait(engine, 20);
  SetReceiveDirectory(engine, scratch.DosPath());
  YmodemReceive(engine);
  CheckReceivedPath(*engine->Common);
  DestroyYmodem(engine);
  CheckScratchHoldsOnlyFiles();
  return 0;
}
