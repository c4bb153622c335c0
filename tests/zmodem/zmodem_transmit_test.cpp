// The sending side against a scripted receiver on the memory line.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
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
  uint8_t data[4] = {static_cast<uint8_t>(bufferSize), static_cast<uint8_t>(bufferSize >> 8), 0, 0x23};
  return Wire::HexHeader(ZRINIT, data);
}

// The usual receiver: ZRINIT, ZRPOS 0, ZRINIT after ZEOF, ZFIN at the end.
std::string Usual(const Wire::Header& h, uint16_t bufferSize = 0) {
  switch (h.Type) {
    // clang-format off
    case ZRQINIT: return ReceiverInit(bufferSize);
    case ZFILE: return Wire::HexHeader(ZRPOS, 0u);
    case ZEOF: return ReceiverInit(bufferSize);
    case ZFIN: return Wire::HexHeader(ZFIN, 0u);
    default: return "";
      // clang-format on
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
    SendRun run({{"a.bin", XorshiftBytes(c.size, 3)}});
    HeaderPeer rx(run.line, [](const Wire::Header& h, HeaderPeer&) { return Usual(h); });
    ZmodemTransmit(run.line.Engine());
    EXPECT_EQ(LastStatus, StatusOk);
    EXPECT_EQ(FrameEnds(run.line.Sent()), c.frames) << c.size;
    EXPECT_EQ(rx.Count(ZEOF), 1);
    EXPECT_EQ(run.line.Sent().substr(run.line.Sent().size() - 2), "OO");
  }
}

// A receiver that answers the sender's headers in order.  Answer sees a
// header with the subpackets sent after it so far and returns what arrives
// in reply; it clears Done to see the same header again at the next poll
// (a frame still being sent).
using FrameAnswer = std::function<std::string(const Wire::Header&, const std::vector<Wire::Packet>&, bool& Done)>;

void AnswerInOrder(MemoryLine& line, FrameAnswer answer) {
  auto next = std::make_shared<std::size_t>(0);
  line.SetPeer([next, answer](MemoryLine& l) {
    const std::string& s = l.Sent();
    std::vector<Wire::Header> all = Wire::Headers(s);
    while (*next < all.size()) {
      const Wire::Header& h = all[*next];
      bool done = true;
      l.Arrive(answer(h, Wire::PacketsAfter(s, h, true), done));
      if (!done) break;
      ++*next;
    }
    return false;
  });
}

bool FrameEnded(const std::vector<Wire::Packet>& p) {
  return !p.empty() && (p.back().FrameEnd == ZCRCW || p.back().FrameEnd == ZCRCE);
}

// The acknowledgement a frame ended by ZCRCW gets; none for ZCRCE.
std::string AckFrame(const Wire::Header& h, const std::vector<Wire::Packet>& packets, bool& done) {
  done = FrameEnded(packets);
  if (!done || packets.back().FrameEnd != ZCRCW) return "";
  uint32_t at = h.Position();
  for (const Wire::Packet& p : packets) at += static_cast<uint32_t>(p.Data.size());
  return Wire::HexHeader(ZACK, at);
}

// A receiver with a 2048-byte buffer gets a ZCRCW every second subpacket
// and a new frame after each acknowledgement.
TEST(ZmodemTransmit, ReceiverBufferGetsAWindow) {
  SendRun run({{"a.bin", XorshiftBytes(5000, 4)}});
  AnswerInOrder(run.line, [](const Wire::Header& h, const std::vector<Wire::Packet>& p, bool& done) {
    return h.Type == ZDATA ? AckFrame(h, p, done) : Usual(h, 2048);
  });
  ZmodemTransmit(run.line.Engine());
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(FrameEnds(run.line.Sent()), "D0:i1024 k1024 D2048:i1024 k1024 D4096:h904 ");
}

// Four stray characters from the receiver during a frame make the next
// subpacket a ZCRCW.
TEST(ZmodemTransmit, StrayCharactersAskForAnAcknowledgement) {
  SendRun run({{"a.bin", XorshiftBytes(4096, 5)}});
  bool noiseSent = false;
  AnswerInOrder(run.line, [&](const Wire::Header& h, const std::vector<Wire::Packet>& p, bool& done) {
    if (h.Type != ZDATA) return Usual(h);
    if (!noiseSent && p.size() == 1) {
      noiseSent = true;
      done = false;
      return std::string("noise");
    }
    return AckFrame(h, p, done);
  });
  ZmodemTransmit(run.line.Engine());
  EXPECT_EQ(LastStatus, StatusOk);
  // The noise is taken after the second subpacket: the third ends the frame.
  EXPECT_EQ(FrameEnds(run.line.Sent()), "D0:i1024 i1024 k1024 D3072:h1024 ");
}

TEST(ZmodemTransmit, RepositionsOnZrposDuringTheStream) {
  SendRun run({{"a.bin", XorshiftBytes(20000, 5)}});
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

// The file offer, and the receiver's answers to it.
TEST(ZmodemTransmit, FileOfferAndItsAnswers) {
  // The information subpacket: name in lower case, length, octal date.
  {
    SendRun run({{std::string("Mixed.Txt"), std::string("hello")}});
    SetFileTime(run.dir / "Mixed.Txt", 1600000001);
    SetFileManagement(run.line.Engine(), false, true, ZMCLOB);
    SetResume(run.line.Engine(), true);
    HeaderPeer rx(run.line, [](const Wire::Header& h, HeaderPeer&) { return Usual(h); });
    ZmodemTransmit(run.line.Engine());
    EXPECT_EQ(LastStatus, StatusOk);
    const std::string& sent = run.line.Sent();
    for (const Wire::Header& h : Wire::Headers(sent)) {
      if (h.Type != ZFILE) continue;
      EXPECT_EQ(h.Data[ZF0], ZCRESUM);
      EXPECT_EQ(h.Data[ZF1], ZMSKNOLOC | ZMCLOB);
      std::vector<Wire::Packet> info = Wire::PacketsAfter(sent, h, true);
      ASSERT_EQ(info.size(), 1u);
      EXPECT_EQ(info[0].FrameEnd, ZCRCW);
      // DOS keeps even seconds: 1600000001 is stored as 1600000000.
      EXPECT_EQ(info[0].Data, Wire::FileInfo("mixed.txt", 5, 1600000000));
    }
  }
  // ZSKIP: the file counts as sent and the next one goes.  ZCRC: the
  // file's CRC in a hex header, then the offer again.  ZCHALLENGE: echoed.
  {
    SendRun run({{"a.bin", "first file"}, {"b.bin", "second file"}});
    HeaderPeer rx(run.line, [&](const Wire::Header& h, HeaderPeer& p) -> std::string {
      if (h.Type == ZRQINIT && p.Count(ZRQINIT) == 1) return Wire::HexHeader(ZCHALLENGE, 0x12345678u);
      if (h.Type == ZRQINIT) return "";
      if (h.Type == ZACK) return ReceiverInit();
      if (h.Type == ZFILE && p.Count(ZFILE) == 1) return Wire::HexHeader(ZSKIP, 0u);
      if (h.Type == ZFILE && p.Count(ZFILE) == 2) return Wire::HexHeader(ZCRC, 0u);
      return Usual(h);
    });
    ZmodemTransmit(run.line.Engine());
    EXPECT_EQ(LastStatus, StatusOk);
    ASSERT_EQ(rx.Count(ZACK), 1);
    for (const Wire::Header& h : rx.Seen()) {
      if (h.Type == ZACK) {
        EXPECT_EQ(h.Position(), 0x12345678u);
      }
      if (h.Type == ZCRC) {
        EXPECT_EQ(h.Position(), ~Wire::Crc32Of("second file"));
      }
    }
    EXPECT_EQ(rx.Count(ZFILE), 3);
    EXPECT_EQ(rx.Count(ZCRC), 1);
    EXPECT_EQ(FrameEnds(run.line.Sent()), "D0:h11 ");
  }
}

// A receiver checking its partial copy asks for the CRC of the first N
// bytes; after the answer it decides, and the file is not offered again
// across that decision.
TEST(ZmodemTransmit, AnswersACrcRequestForTheFirstBytes) {
  SendRun run({{"a.bin", "second file"}, {"b.bin", "another"}});
  HeaderPeer rx(run.line, [&](const Wire::Header& h, HeaderPeer& p) -> std::string {
    if (h.Type == ZFILE && p.Count(ZFILE) == 1) return Wire::HexHeader(ZCRC, 6u);
    if (h.Type == ZCRC) return Wire::HexHeader(ZRPOS, 6u);
    return Usual(h);
  });
  ZmodemTransmit(run.line.Engine());
  EXPECT_EQ(LastStatus, StatusOk);
  uint32_t answer = 0;
  for (const Wire::Header& h : rx.Seen())
    if (h.Type == ZCRC) answer = h.Position();
  EXPECT_EQ(answer, ~Wire::Crc32Of("second"));
  EXPECT_EQ(rx.Count(ZFILE), 2);  // one for each file
  EXPECT_EQ(FrameEnds(run.line.Sent()), "D6:h5 D0:h7 ");
}

// A receiver that gives up the session with ZABORT or ZCAN, before the
// data or during them, ends the transfer as cancelled at once: no offer
// again, no ZFIN.
TEST(ZmodemTransmit, ReceiverAbortEndsTheSession) {
  struct Case {
    uint8_t answered, with;
  } cases[] = {{ZRQINIT, ZABORT}, {ZFILE, ZABORT}, {ZFILE, ZCAN}, {ZDATA, ZCAN}, {ZDATA, ZABORT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.with) << " after " << int(c.answered));
    SendRun run({{"a.bin", XorshiftBytes(3000, 9)}, {"b.bin", "next"}});
    HeaderPeer rx(run.line, [&](const Wire::Header& h, HeaderPeer&) -> std::string {
      if (h.Type == c.answered) return Wire::HexHeader(c.with, 0u);
      return Usual(h);
    });
    ZmodemTransmit(run.line.Engine());
    EXPECT_EQ(LastStatus, StatusCancelRequested);
    EXPECT_LE(rx.Count(ZFILE), 1);
    EXPECT_EQ(rx.Count(ZFIN), 0);
  }
}

// A receiver that asks for the same place for ever, never taking the data
// from there, ends the transfer after a bounded number of requests; one
// that moves on each time is no loop.
TEST(ZmodemTransmit, ARequestLoopEnds) {
  for (bool progress : {false, true}) {
    SCOPED_TRACE(progress ? "moving on" : "the same place");
    SendRun run({{"a.bin", XorshiftBytes(40 * 1024, 11)}});
    uint32_t next = 0;
    HeaderPeer rx(run.line, [&](const Wire::Header& h, HeaderPeer&) -> std::string {
      if (h.Type != ZDATA) return Usual(h);
      if (!progress) return Wire::HexHeader(ZRPOS, 0u);
      if (next == 39 * 1024) return "";  // the rest is taken
      next += 1024;
      return Wire::HexHeader(ZRPOS, next);
    });
    ZmodemTransmit(run.line.Engine());
    if (progress) {
      EXPECT_EQ(LastStatus, StatusOk);
    } else {
      EXPECT_EQ(LastStatus, StatusTooManyErrors);
      EXPECT_LE(rx.Count(ZDATA), 32);
    }
  }
}

// Crash recovery: the data start where the receiver's ZRPOS says.
TEST(ZmodemTransmit, ResumesWhereTheReceiverAsks) {
  std::string data = XorshiftBytes(3000, 6);
  SendRun run({{"a.bin", data}});
  HeaderPeer rx(run.line, [](const Wire::Header& h, HeaderPeer&) -> std::string {
    if (h.Type == ZFILE) return Wire::HexHeader(ZRPOS, 1000u);
    return Usual(h);
  });
  ZmodemTransmit(run.line.Engine());
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(GetInitialOffset(run.line.Engine()), 1000);
  const std::string& sent = run.line.Sent();
  for (const Wire::Header& h : Wire::Headers(sent)) {
    if (h.Type != ZDATA) continue;
    EXPECT_EQ(h.Position(), 1000u);
    std::string got;
    for (const Wire::Packet& p : Wire::PacketsAfter(sent, h, true)) got += p.Data;
    EXPECT_EQ(got, data.substr(1000));
  }
}

// A ZRPOS while the last subpacket goes: the data from there are sent again
// before the ZEOF.
TEST(ZmodemTransmit, RepositionAtTheEndOfTheFile) {
  std::string data = XorshiftBytes(2500, 7);
  SendRun run({{"a.bin", data}});
  bool asked = false;
  AnswerInOrder(run.line, [&](const Wire::Header& h, const std::vector<Wire::Packet>& p, bool& done) {
    if (h.Type != ZDATA || asked) return Usual(h);
    // Once the frame's last subpacket is out.
    done = FrameEnded(p);
    if (!done) return std::string();
    asked = true;
    return Wire::HexHeader(ZRPOS, 2048u);
  });
  ZmodemTransmit(run.line.Engine());
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(FrameEnds(run.line.Sent()), "D0:i1024 i1024 h452 D2048:h452 ");
  int eofs = 0;
  for (const Wire::Header& h : Wire::Headers(run.line.Sent())) eofs += h.Type == ZEOF;
  EXPECT_EQ(eofs, 1);
}

// A receiver that sent its ZRINIT by itself and again for the ZRQINIT:
// the second one, on its way when the ZFILE went, does not make the sender
// offer the file again (which would have it sent twice).
TEST(ZmodemTransmit, SecondReceiverInitIsNotARequestToOfferAgain) {
  std::string data = XorshiftBytes(3000, 9);
  SendRun run({{"a.bin", data}});
  HeaderPeer rx(run.line, [](const Wire::Header& h, HeaderPeer&) -> std::string {
    if (h.Type == ZRQINIT) return ReceiverInit() + ReceiverInit();
    return Usual(h);
  });
  ZmodemTransmit(run.line.Engine());
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(rx.Count(ZFILE), 1);
  EXPECT_EQ(FrameEnds(run.line.Sent()), "D0:i1024 i1024 h952 ");
}

// The receiver cancels: no ZFIN after it.  A receiver that never takes the
// offer: the cancel sequence, StatusNoHandshake, and still a ZFIN.
TEST(ZmodemTransmit, CancelAndNoAnswer) {
  {
    SendRun run({{"a.bin", XorshiftBytes(8000, 8)}});
    HeaderPeer rx(run.line, [](const Wire::Header& h, HeaderPeer&) -> std::string {
      if (h.Type == ZDATA) return std::string(10, '\x18') + std::string(10, '\x08');
      return Usual(h);
    });
    ZmodemTransmit(run.line.Engine());
    EXPECT_EQ(LastStatus, StatusCancelRequested);
    EXPECT_EQ(rx.Count(ZFIN), 0);
  }
  {
    SendRun run({{std::string("a.bin"), std::string("data")}});
    SetHandshake(run.line.Engine(), 0, 5);  // as the program's driver sets it
    HeaderPeer rx(run.line, [](const Wire::Header& h, HeaderPeer&) -> std::string {
      if (h.Type == ZFILE) return ReceiverInit();
      return Usual(h);
    });
    ZmodemTransmit(run.line.Engine());
    EXPECT_EQ(LastStatus, StatusNoHandshake);
    EXPECT_EQ(rx.Count(ZFILE), 5);
    EXPECT_EQ(rx.Count(ZFIN), 1);
    EXPECT_NE(run.line.Sent().find(std::string(8, '\x18') + std::string(10, '\x08')), std::string::npos);
  }
  // No receiver at all.
  {
    SendRun run({{std::string("a.bin"), std::string("data")}});
    ZmodemTransmit(run.line.Engine());
    EXPECT_EQ(LastStatus, StatusNoHandshake);
  }
}

}  // namespace
