// The file information that follows a ZFILE header: any bytes, and the
// name, length and date the receiver takes from them.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_line.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_record.h"
#include "received_names.h"
#include "zmodem/zmodem_file_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzLine line(0, nullptr, 0);
  ZmodemRecord* engine = nullptr;
  CreateZmodem(engine, line.Port());
  if (engine == nullptr) return 0;
  SetReceiveDirectory(engine, FuzzScratch::Get().DosPath());
  std::size_t count = size < ZmodemDataSize ? size : ZmodemDataSize;
  if (count > 0) std::memcpy(engine->DataBuffer, data, count);
  engine->DataCount = static_cast<uint16_t>(count);
  ParseFileInfo(engine);
  const ProtocolRecord& p = *engine->Common;
  CheckReceivedPath(p);
  if (p.FileSize < 0 || p.BytesLeft != p.FileSize) __builtin_trap();
  DestroyZmodem(engine);
  return 0;
}
