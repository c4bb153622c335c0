// Receivers that misbehave: one that stops answering in the middle of a
// file, one that asks for positions outside the file.  The sender must
// give up after its retries, and never read outside its file.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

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
TEST(ZmodemHostileReceiver, SenderGivesUpOnASilentReceiver) {
  ScratchDir dir;
  std::ofstream(dir / "FILE.BIN", std::ios::binary) << std::string(3000, 'x');
  MemoryLine line;
  ZmodemRecord* engine = line.Engine();
  SetHandshake(engine, 20, 3);
  SetSearchMask(engine, DosPathOf(dir / "FILE.BIN"));
  bool offered = false, positioned = false, stuck = false;
  line.SetPeer([&](MemoryLine& l) {
    const std::string& sent = l.Sent();
    // clang-format off
    if (!offered && sent.find("**\x18" "B00") != std::string::npos) {
      // clang-format on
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

// ZRPOS positions before the start and far past the end (as a 32-bit
// number: negative), then a good one: the data and the end of file that
// follow never name a position outside the file.
TEST(ZmodemHostileReceiver, PositionsOutsideTheFileSendNothingFromThere) {
  const std::string contents(2500, 'y');
  for (uint32_t bad : {0xB1000000u, 0x80000000u, 0x7FFFFFF0u, 2501u}) {
    SCOPED_TRACE(bad);
    ScratchDir dir;
    std::ofstream(dir / "FILE.BIN", std::ios::binary) << contents;
    MemoryLine line;
    ZmodemRecord* engine = line.Engine();
    SetHandshake(engine, 20, 3);
    SetSearchMask(engine, DosPathOf(dir / "FILE.BIN"));
    std::size_t files = 0, eofs = 0;
    line.SetPeer([&](MemoryLine& l) {
      const std::string& sent = l.Sent();
      std::vector<Wire::Header> headers = Wire::Headers(sent);
      if (headers.size() == 1 && files == 0 && headers[0].Type == ZRQINIT) {
        files = 1;
        uint8_t init[4] = {0, 0, 0, 0x23};
        l.Arrive(Wire::HexHeader(ZRINIT, init));
      }
      std::size_t fileCount = 0, eofCount = 0;
      for (const Wire::Header& h : headers) {
        fileCount += h.Type == ZFILE;
        eofCount += h.Type == ZEOF;
      }
      if (fileCount == 1 && files == 1) {
        files = 2;
        l.Arrive(Wire::HexHeader(ZRPOS, bad));
      }
      if (eofCount > eofs) {
        eofs = eofCount;
        // The first end of file is answered with the position really
        // wanted, the second with the end of the exchange.
        l.Arrive(eofs == 1 ? Wire::HexHeader(ZRPOS, 0u) : Wire::HexHeader(ZFIN, 0u));
      }
      return l.Polls() > 2000000;
    });
    ZmodemTransmit(engine);
    for (const Wire::Header& h : Wire::Headers(line.Sent())) {
      if (h.Type == ZDATA || h.Type == ZEOF) {
        EXPECT_LE(h.Position(), contents.size());
      }
    }
    EXPECT_GE(eofs, 1u);
  }
}

}  // namespace
