// A whole Kermit send of one small file to a receiver that answers
// anything: raw characters, or (settings bit 0) packets with good checks,
// so that its Send-Init answer, ACKs (with their data), NAKs and errors
// are whatever the fuzzer makes them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_line.h"
#include "kermit/kermit_record.h"
#include "kermit_wire.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::string stream = FuzzStream(input, KermitPacketsFrom);
  FuzzScratch& scratch = FuzzScratch::Fresh();
  std::string contents;
  for (int i = 0; i < 700; ++i) contents += static_cast<char>(i % 3 ? i * 7 : 0x80 + i % 32);
  scratch.Write("FILE.BIN", contents);

  FuzzLine line(input.Pace, stream);
  KermitRecord* engine = nullptr;
  CreateKermit(engine, line.Port());
  if (engine == nullptr) return 0;
  SetHandshake(engine, 20, 3);
  SetSearchMask(engine, scratch.DosPath() + "\\FILE.BIN");
  KermitTransmit(engine);
  DestroyKermit(engine);
  return 0;
}
