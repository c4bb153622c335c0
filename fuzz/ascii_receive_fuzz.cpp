// The ASCII capture against any stream: everything up to the sender's
// Ctrl-Z is stored, and the capture ends on the Ctrl-Z or the silence
// after the stream.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "ascii/ascii_record.h"
#include "fuzz_line.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  FuzzScratch& scratch = FuzzScratch::Fresh();

  FuzzLine line(input.Pace, input.Rest, input.RestSize);
  // The capture reports its errors with their full codes, as the driver
  // runs it.
  line.Port()->ProtocolActive = false;
  AsciiRecord* engine = nullptr;
  CreateAscii(engine, line.Port());
  if (engine == nullptr) return 0;
  // Longer than the longest pause between chunks, so only the end of the
  // stream is silence.
  engine->AsciiRxTimeout = 200;
  SetReceiveDirectory(engine, scratch.DosPath());
  SetIncomingName(engine, "CAPTURE.TXT");
  AsciiReceive(engine);
  const uint16_t status = LastStatus;
  DestroyAscii(engine);

  // A capture that ended normally holds what was sent, up to and with the
  // first Ctrl-Z.
  if (status == StatusOk) {
    std::string_view sent(reinterpret_cast<const char*>(input.Rest), input.RestSize);
    std::size_t end = sent.find('\x1a');
    std::string_view expected = end == std::string_view::npos ? sent : sent.substr(0, end + 1);
    std::ifstream file(scratch.HostPath() + "/CAPTURE.TXT", std::ios::binary);
    std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (stored != expected) __builtin_trap();
  }
  return 0;
}
