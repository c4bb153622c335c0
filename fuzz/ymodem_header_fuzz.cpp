// The Ymodem header block (block 0) as any bytes: the name, size and date
// the receiver reads from it, and the name it would create.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_line.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "received_names.h"
#include "xmodem/ymodem_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // The block is read in place, as the receiver holds it: 128 or 1024
  // bytes, whatever part of it the input fills.
  uint8_t block[1024] = {};
  uint16_t length = size > 128 ? 1024 : 128;
  std::memcpy(block, data, size < sizeof block ? size : sizeof block);
  YmodemHeaderFields fields = ReadYmodemHeader(block, length);
  IsEmptyHeader(block, length);
  if (fields.Size < 0) __builtin_trap();

  FuzzLine line(0, nullptr, 0);
  ProtocolRecord* common = nullptr;
  CreateProtocolRecord(common, line.Port(), 0);
  if (common == nullptr) return 0;
  EngineRecord engine{common};
  SetReceiveDirectory(&engine, FuzzScratch::Get().DosPath());
  SetReceivedName(&engine, fields.Name.view());
  CheckReceivedPath(*common);
  DestroyProtocolRecord(common);
  return 0;
}
