// Sending: the file's bytes unchanged in 60-byte blocks, the last one
// filled with Ctrl-Z; the pause after each CR; the ends of a send by the
// abort key, the receiver's cancel, a stuck line and a failed read.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ascii_fixture.h"
#include "port/port_operations.h"
#include "protocol/protocol_operations.h"
#include "support/memory.h"
#include "support/status.h"

namespace {

std::string Text(std::size_t size) {
  std::string s;
  for (std::size_t i = 0; i < size; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

std::string FilledTo60(const std::string& data) {
  const std::size_t whole = (data.size() + 59) / 60 * 60;
  return data + std::string(whole - data.size(), '\x1a');
}

using AsciiTransmitTest = AsciiTest;

TEST_F(AsciiTransmitTest, SendsTheFileFilledWithCtrlZToWholeBlocks) {
  // 100 bytes go out as 120 (20 Ctrl-Z), 120 unchanged, an empty file as
  // nothing; 9000 bytes pass the end of the file buffer.
  for (std::size_t size : {0, 1, 59, 60, 61, 100, 120, 9000}) {
    SCOPED_TRACE("size " + std::to_string(size));
    Renew();
    // Every byte value, CR and Ctrl-Z among them, goes out as it is.
    std::string data;
    for (std::size_t i = 0; i < size; ++i) data += static_cast<char>((i * 7 + 3) % 256);
    WriteFile("data.txt", data);
    const std::size_t before = Line.Sent().size();
    Send("data.txt");
    EXPECT_EQ(LastStatus, StatusOk);
    const std::string sent = Line.Sent().substr(before);
    EXPECT_EQ(sent.size(), FilledTo60(data).size());
    EXPECT_TRUE(sent == FilledTo60(data));
    EXPECT_EQ(Events, (std::vector<uint8_t>{EventSending, EventSent}));
    EXPECT_EQ(Starts, 1);
    EXPECT_EQ(Ends, 1);
  }
}

TEST_F(AsciiTransmitTest, PausesAfterEachCrButNotAfterLf) {
  WriteFile("lines.txt", "A\rB\nC\r\n");
  SetAsciiPacing(Engine, 0, 100);
  // Each byte is preceded by an abort poll, which sees the bytes before it
  // sent: the time from the poll that sees N bytes to the one that sees
  // N + 1 holds the pause after byte N.
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::time_point> firstSeen;
  Line.SetPeer([&](MemoryPort& m) {
    const std::size_t n = m.Sent().size();
    if (n == firstSeen.size()) firstSeen.push_back(Clock::now());
    return false;
  });
  Send("lines.txt");
  ASSERT_EQ(LastStatus, StatusOk);
  ASSERT_GE(firstSeen.size(), 8u);
  const auto after = [&](std::size_t byte) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(firstSeen[byte + 1] - firstSeen[byte]).count();
  };
  EXPECT_GE(after(1), 100);  // CR
  EXPECT_LT(after(3), 100);  // LF
  EXPECT_GE(after(5), 100);  // CR
  EXPECT_LT(after(6), 100);  // LF after CR
  // The block counter counts lines.
  EXPECT_EQ(Engine->Common->BlockNumber, 2);
  EXPECT_EQ(Line.Sent(), FilledTo60("A\rB\nC\r\n"));
}

TEST_F(AsciiTransmitTest, SendsOnlyTheFirstMatchOfAMask) {
  WriteFile("one.txt", "first");
  WriteFile("two.txt", "second");
  Send("*.TXT");
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(Line.Sent().size(), 60u);
  EXPECT_EQ(Events, (std::vector<uint8_t>{EventSending, EventSent}));
}

TEST_F(AsciiTransmitTest, NoMatchingFileSendsNothing) {
  Send("*.TXT");
  EXPECT_EQ(LastStatus, StatusNoMatchingFiles);
  EXPECT_EQ(Line.Sent(), "");
  EXPECT_TRUE(Events.empty());
  EXPECT_EQ(Ends, 1);
}

TEST_F(AsciiTransmitTest, AbortKeyStopsBetweenBytes) {
  WriteFile("data.txt", Text(500));
  Line.SetPeer([](MemoryPort& m) { return m.Sent().size() >= 130; });
  Send("data.txt");
  EXPECT_EQ(LastStatus, StatusCancelRequested);
  EXPECT_EQ(Line.Sent(), Text(130));
  EXPECT_EQ(Events, (std::vector<uint8_t>{EventSending, EventTransmitAborted}));
  EXPECT_EQ(Ends, 1);
}

bool FailingRead(EngineRecord* Engine, uint8_t*, uint16_t& Count) {
  PortError(Engine->Common->Port, StatusReadFault);
  Count = 0;
  return true;
}

TEST_F(AsciiTransmitTest, ReadErrorFailsTheFile) {
  WriteFile("data.txt", Text(100));
  Engine->Common->ReadBlockProc = FailingRead;
  Send("data.txt");
  EXPECT_EQ(LastStatus, StatusReadFault);
  EXPECT_EQ(Events, (std::vector<uint8_t>{EventSending, EventTransmitAborted}));
}

TEST_F(AsciiTransmitTest, NoMemoryForTheBlockBuffer) {
  WriteFile("data.txt", Text(100));
  SimulateAllocationFailure(0);
  Send("data.txt");
  SimulateAllocationFailure(-1);
  EXPECT_EQ(LastStatus, StatusOutOfMemory);
  EXPECT_EQ(Line.Sent(), "");
  EXPECT_EQ(Ends, 1);
}

// A line that takes nothing from the transmit buffer: the abort poll does
// not move the queued bytes out, and Decide says whether the abort key is
// down (it may also make characters arrive).
std::function<bool()> StuckDecide;
bool StuckPoll() { return StuckDecide(); }

struct StuckCase {
  const char* Name;
  std::size_t FileSize;
  std::function<bool(MemoryPort&)> Decide;
  uint16_t Status;
  uint8_t Event;
  bool OutputCleared;
};

TEST_F(AsciiTransmitTest, EndsOfTheWaitForOutput) {
  const std::vector<StuckCase> cases = {
      // The whole file is queued; the line never takes it.
      {"stall after the last block", 60, [](MemoryPort&) { return false; }, StatusTimeout, EventTransmitAborted, true},
      // The abort key while the last block waits to leave: the rest of
      // the file is lost with the port, so the file was not sent.
      {"abort key while emptying", 60, [](MemoryPort& m) { return OutputCount(m.Port()) == 60; }, StatusCancelRequested,
       EventTransmitAborted, false},
      // The receiver's cancel while the last block waits to leave.
      {"two CAN while emptying", 60,
       [](MemoryPort& m) {
         if (OutputCount(m.Port()) == 59) m.Arrive("\x18\x18");
         return false;
       },
       StatusCancelRequested, EventTransmitAborted, true},
      // One CAN is no cancel: the wait goes on to the stall.
      {"one CAN while emptying", 60,
       [](MemoryPort& m) {
         if (OutputCount(m.Port()) == 59) m.Arrive("\x18x");
         return false;
       },
       StatusTimeout, EventTransmitAborted, true},
      // 52 blocks fill the buffer past the 1024 bytes of room a block
      // waits for.
      {"no room for the next block", 6000, [](MemoryPort&) { return false; }, StatusBufferFull, EventTransmitAborted,
       false},
      {"abort key waiting for room", 6000, [](MemoryPort& m) { return OutputCount(m.Port()) >= 52 * 60; },
       StatusCancelRequested, EventTransmitAborted, false},
  };
  for (const StuckCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Renew();
    WriteFile("data.txt", Text(c.FileSize));
    StuckDecide = [&] { return c.Decide(Line); };
    Line.Port()->AbortHook = StuckPoll;
    Send("data.txt");
    EXPECT_EQ(LastStatus, c.Status);
    EXPECT_EQ(Events, (std::vector<uint8_t>{EventSending, c.Event}));
    EXPECT_EQ(OutputCount(Line.Port()) == 0, c.OutputCleared);
    EXPECT_EQ(Ends, 1);
    ClearOutput(Line.Port());
    ClearInput(Line.Port());
  }
}

}  // namespace
