// A whole Xmodem or Ymodem send of one small file to a receiver that
// answers anything: its start character, ACK, NAK, CAN and whatever else.
// Settings bit 0 sends by Ymodem, bit 1 in 1024-byte blocks, bit 2
// streams.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_line.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "xmodem/xmodem_record.h"
#include "xmodem/ymodem_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const uint8_t s = input.Settings;
  FuzzScratch& scratch = FuzzScratch::Fresh();
  std::string contents;
  for (int i = 0; i < 2500; ++i) contents += static_cast<char>(i * 7 + i / 256);
  scratch.Write("FILE.BIN", contents);

  FuzzLine line(input.Pace, input.Rest, input.RestSize);
  XmodemRecord* engine = nullptr;
  const bool ymodem = s & 1;
  if (ymodem)
    CreateYmodem(engine, line.Port(), (s & 2) != 0, (s & 4) != 0);
  else
    CreateXmodem(engine, line.Port(), (s & 2) != 0, (s & 4) != 0);
  if (engine == nullptr) return 0;
  SetHandshake(engine, 20, 3);
  SetReplyWait(engine, 20);
  SetSearchMask(engine, scratch.DosPath() + "\\FILE.BIN");
  if (ymodem) {
    YmodemTransmit(engine);
    DestroyYmodem(engine);
  } else {
    XmodemTransmit(engine);
    DestroyXmodem(engine);
  }
  return 0;
}
