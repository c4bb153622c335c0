// A receiver that stops answering in the middle of a file: the sender
// must give up after its retries, whatever header it heard last.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/engine_pair.h"
#include "memory_line.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "zmodem/zmodem_record.h"

namespace {

// The receiver answers the ZRQINIT with a ZRINIT that asks for an
// acknowledgement every 1024 bytes, the ZFILE with one ZRPOS (the last
// header the sender hears), and then says nothing more.
TEST(ZmodemSilentReceiver, SenderGivesUpAfterItsRetries) {
  ScratchDir dir;
  std::ofstream(dir / "FILE.BIN", std::ios::binary) << std::string(3000, 'x');
  MemoryLine line;
  ZmodemRecord* engine = line.Engine();
  SetHandshake(engine, 20, 3);
  SetSearchMask(engine, DosPathOf(dir / "FILE.BIN"));
  bool offered = false, positioned = false, stuck = false;
  line.SetPeer([&](MemoryLine& l) {
    const std::string& sent = l.Sent();
    if (!offered && sent.find("**\x18" "B00") != std::string::npos) {
      offered = true;
      uint8_t init[4] = {0x00, 0x04, 0x00, 0x23};  // 1024-byte buffer, CRC-32
      l.Arrive(Wire::HexHeader(ZRINIT, init));
    }
    if (offered && !positioned) {
      for (const Wire::Header& h : Wire::Headers(sent)) {
        if (h.Type == ZFILE) {
          positioned = true;
          l.Arrive(Wire::HexHeader(ZRPOS, 0u));
        }
      }
    }
    // Far more polls than every retry's time-outs take together.
    stuck = l.Polls() > 2000000;
    return stuck;
  });
  ZmodemTransmit(engine);
  EXPECT_FALSE(stuck) << "the sender kept sending to a silent receiver";
  EXPECT_TRUE(positioned);
  EXPECT_NE(LastStatus, StatusOk);
}

}  // namespace
