// A whole Kermit batch receive against a sender that says anything: raw
// characters, or (settings bit 0) packets with good checks, the Send-Init
// among them.  Settings bit 4 puts a file of a name the sender may offer
// in the receive directory first.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_line.h"
#include "kermit/kermit_record.h"
#include "kermit_wire.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "received_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const uint8_t s = input.Settings;
  const std::string stream = FuzzStream(input, KermitPacketsFrom);
  FuzzScratch& scratch = FuzzScratch::Fresh();
  if (s & 0x10) scratch.Write("FILE.BIN", std::string(300, 'Z'));

  FuzzLine line(input.Pace, stream);
  KermitRecord* engine = nullptr;
  CreateKermit(engine, line.Port());
  if (engine == nullptr) return 0;
  SetHandshake(engine, 20, 3);
  SetReceiveDirectory(engine, scratch.DosPath());
  KermitReceive(engine);
  CheckReceivedPath(*engine->Common);
  DestroyKermit(engine);
  CheckScratchHoldsOnlyFiles();
  return 0;
}
