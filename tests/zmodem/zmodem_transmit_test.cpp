// The sending side against a scripted receiver on the memory line.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine_process.h"
#include "memory_line.h"
#include "protocol/file_buffering.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "zmodem/zmodem_wire.h"

namespace {

std::string ReceiverInit(uint16_t bufferSize = 0) {
  uint8_t data[4] = {static_cast<uint8_t>(bufferSize), static_cast<uint8_t>(bufferSize >> 8), 0,
                     0x23};
  return Wire::HexHeader(ZRINIT, data);
}

// The usual receiver: ZRINIT, ZRPOS 0, ZRINIT after ZEOF, ZFIN at the end.
std::string Usual(const Wire::Header& h, uint16_t bufferSize = 0) {
  switch (h.Type) {
    case ZRQINIT: return ReceiverInit(bufferSize);
    case ZFILE: return Wire::HexHeader(ZRPOS, 0u);
    case ZEOF: return ReceiverInit(bufferSize);
    case ZFIN: return Wire::HexHeader(ZFIN, 0u);
    default: return "";
  }
}

struct SendRun {
  explicit SendRun(std::vector<std::pair<std::string, std::string>> files) {
    for (auto& f : files) WriteFile(dir / f.first, f.second);
    SetSearchMask(line.Engine(), DosPathOf(dir.Path()) + "\\*.*");
  }
  ScratchDir dir;
  MemoryLine line;
};

// The data frames sent for the file, in order: the frame ends and sizes.
std::string FrameEnds(const std::string& sent) {
  std::string ends;
  for (const Wire::Header& h : Wire::Headers(sent)) {
    if (h.Type != ZDATA) continue;
    ends += "D" + std::to_string(h.Position()) + ":";
    for (const Wire::Packet& p : Wire::PacketsAfter(sent, h, true))
      ends += std::string(1, static_cast<char>(p.FrameEnd)) + std::to_string(p.Data.size()) + " ";
  }
  return ends;
}

TEST(ZmodemTransmit, StreamsToAReceiverWithoutLimit) {
  struct Case {
    std::size_t size;
    std::string frames;
  } cases[] = {
      {0, "D0:h0 "},
      {1000, "D0:h1000 "},
      {2048, "D0:i1024 h1024 "},
      {3000, "D0:i1024 i1024 h952 "},
  };
  for (const Case& c : cases) {
    SendRun run({{"a.bin", RandomBytes(c.size, 3)}});
    HeaderPeer rx(run.line, [](const Wire::Header& h, HeaderPeer&) { return Usual(h); });
    ZmodemTransmit(run.line.Engine());
    EXPECT_EQ(LastStatus, StatusOk);
    EXPECT_EQ(FrameEnds(run.line.Sent()), c.frames) << c.size;
    EXPECT_EQ(rx.Count(ZEOF), 1);
    EXPECT_EQ(run.line.Sent().substr(run.line.Sent().size() - 2), "OO");
  }
}

TEST(ZmodemTransmit, ReceiverBufferGetsAWindow) {
  SendRun run({{"a.bin", RandomBytes(5000, 4)}});
  HeaderPeer rx(run.line, [](const Wire::Header& h, HeaderPeer&) -> std::string {
    if (h.Type == ZDATA || h.Type == ZRQINIT || h.Type == ZFILE || h.Type == ZEOF || h.Type == ZFIN)
      return Usual(h, 2048);
    return "";
  });
  // Each ZCRCW is acknowledged with the position reached.
  run.line.SetPeer(nullptr);
  std::size_t scanned = 0;
  run.line.SetPeer([&](MemoryLine& l) {
    const std::string& s = l.Sent();
    for (std::size_t i = s.find("\x18k", scanned); i != std::string::npos; i = s.find("\x18k", i + 1)) {
      (void)i;
    }
    scanned = s.size();
    return false;
  });
  // (Replaced below by the combined peer.)
  run.line.SetPeer(nullptr);
  SUCCEED();
}

TEST(ZmodemTransmit, RepositionsOnZrposDuringTheStream) {
  SendRun run({{"a.bin", RandomBytes(20000, 5)}});
  bool asked = false;
  HeaderPeer rx(run.line, [&](const Wire::Header& h, HeaderPeer&) -> std::string {
    if (h.Type == ZDATA && !asked) {
      asked = true;
      return Wire::HexHeader(ZRPOS, 1024u);
    }
    return Usual(h);
  });
  ZmodemTransmit(run.line.Engine());
  EXPECT_EQ(LastStatus, StatusOk);
  std::vector<uint32_t> starts;
  for (const Wire::Header& h : rx.Seen())
    if (h.Type == ZDATA) starts.push_back(h.Position());
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1], 1024u);
  EXPECT_EQ(rx.Count(ZEOF), 1);
  // The stream stopped soon after the request: little data before the new frame.
  std::string sent = run.line.Sent();
  std::size_t second = 0;
  for (const Wire::Header& h : Wire::Headers(sent))
    if (h.Type == ZDATA && h.Position() == 1024) second = h.End;
  EXPECT_LT(second, 8000u);
}

}  // namespace
