// Characters through the interrupt handler and the rings: two ports of
// one program on the two ends of a cable, a port on a pseudo-terminal
// talking to an outside program, and the exit handler giving ports back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "emulated_pc.h"
#include "platform/clock/bios_ticks.h"
#include "platform/lines/pair_line.h"
#include "platform/pc/idle.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/machine.h"
#include "platform/pc/vectors.h"
#include "platform/runtime/exit_chain.h"
#include "port/device_layer.h"
#include "port/open_port_table.h"
#include "port/port_operations.h"
#include "port/uart_device.h"
#include "ring_port.h"
#include "support/status.h"

extern char** environ;

namespace {

constexpr uint16_t Com1 = 0x3F8;
constexpr uint16_t Com2 = 0x2F8;
constexpr uint16_t TwoSeconds = 37;

class UartTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPcWithCables();
    UseRealClock();
  }
  void TearDown() override {
    for (uint8_t slot = 1; slot <= OpenPortSlots; ++slot) ClosePort(OpenPortSlot(slot));
  }
  static PortRecord* Open(uint8_t comIndex, uint16_t inSize = 4096, uint16_t outSize = 4096) {
    PortRecord* port = nullptr;
    OpenPortKeepLine(port, comIndex, inSize, outSize);
    EXPECT_EQ(LastStatus, StatusOk);
    return port;
  }
};

std::vector<uint8_t> Pattern(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// One direction of an exchange: what is left to queue and what came in.
struct Stream {
  Stream(PortRecord* f, PortRecord* t, const std::vector<uint8_t>* d) : from(f), to(t), data(d) {}
  PortRecord* from;
  PortRecord* to;
  const std::vector<uint8_t>* data;
  std::size_t queued = 0;
  std::vector<uint8_t> received;

  bool Done() const { return received.size() == data->size(); }
  // The port layer has no flow control: a sender kept no further ahead of
  // what its receiver took than the receiver's ring holds cannot overflow
  // it while the test waits on the other direction.
  void Queue() {
    std::size_t left = std::min(data->size() - queued, received.size() + to->InSize - queued);
    uint16_t space = OutputSpace(from);
    uint16_t count = static_cast<uint16_t>(std::min<std::size_t>(left, std::min<uint16_t>(space, 1024)));
    if (count == 0) return;
    uint16_t written = 0;
    PutBlock(from, data->data() + queued, count, written);
    ASSERT_EQ(LastStatus, StatusOk);
    queued += written;
  }
  // Takes what has arrived; waits for one character when nothing has.
  void Take(bool wait) {
    uint8_t ch = 0;
    if (wait && !Done()) {
      ReadCharWait(to, ch, TwoSeconds);
      ASSERT_EQ(LastStatus, StatusOk) << "after " << received.size() << " bytes";
      received.push_back(ch);
    }
    while (InputReady(to) && !Done()) {
      ReadCharWait(to, ch, TwoSeconds);
      ASSERT_EQ(LastStatus, StatusOk);
      received.push_back(ch);
    }
  }
};

// Moves Bytes each way at once between COM1 and COM2, byte for byte.
void ExchangeBothWays(std::size_t bytes) {
  PortRecord* com1 = nullptr;
  PortRecord* com2 = nullptr;
  OpenPortKeepLine(com1, 0, 4096, 4096);
  OpenPortKeepLine(com2, 1, 4096, 4096);
  ASSERT_NE(com1, nullptr);
  ASSERT_NE(com2, nullptr);
  const std::vector<uint8_t> oneWay = Pattern(bytes, 1);
  const std::vector<uint8_t> otherWay = Pattern(bytes, 2);
  Stream forward(com1, com2, &oneWay);
  Stream back(com2, com1, &otherWay);
  while (!forward.Done() || !back.Done()) {
    forward.Queue();
    back.Queue();
    bool idle = !InputReady(com1) && !InputReady(com2);
    forward.Take(idle && !forward.Done());
    back.Take(idle && forward.Done());
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_TRUE(forward.received == oneWay);
  EXPECT_TRUE(back.received == otherWay);
  EXPECT_EQ(com1->Overflows + com2->Overflows, 0);
  DrainOutput(com1, TwoSeconds);
  EXPECT_EQ(LastStatus, StatusOk);
  ClosePort(com1);
  ClosePort(com2);
}

TEST_F(UartTransfer, TwoPortsExchangeAMegabyteEachWayAtOnce) { ExchangeBothWays(1 << 20); }

TEST_F(UartTransfer, EveryUartKindCarriesDataBothWays) {
  // With and without FIFOs, and the 8250B that is not re-armed.
  for (UartKind kind : {UartKind::Uart8250B, UartKind::Uart16450, UartKind::Uart16550, UartKind::Uart16550A}) {
    SCOPED_TRACE(static_cast<int>(kind));
    ResetPcWithCables();
    UseRealClock();
    PcSetUartKind(0, kind);
    PcSetUartKind(1, kind);
    ExchangeBothWays(16 << 10);
    if (HasFatalFailure()) return;
  }
}

TEST_F(UartTransfer, AFullInputRingDropsAndCountsAndReportsOnce) {
  for (bool protocolActive : {false, true}) {
    SCOPED_TRACE(protocolActive);
    ResetPcWithCables();
    UseRealClock();
    PortRecord* com1 = Open(0, 10);
    ASSERT_NE(com1, nullptr);
    com1->ProtocolActive = protocolActive;
    SetErrorHook(com1, ErrorLog::Hook);
    SendPolled(Com2, "abcdefghijklmnopqrstuvwxyz0123");
    ASSERT_TRUE(ServeUntil([&] { return com1->InCount + com1->Overflows == 30; }));
    EXPECT_EQ(InputCount(com1), 10);
    EXPECT_EQ(com1->Overflows, 20);
    uint8_t ch = 0;
    GetChar(com1, ch);
    EXPECT_EQ(ch, 'a') << "the oldest character";
    EXPECT_EQ(LastStatus, protocolActive ? 2921 : 12921);
    EXPECT_EQ(com1->Overflows, 0);
    GetChar(com1, ch);
    EXPECT_EQ(ch, 'b');
    EXPECT_EQ(LastStatus, StatusOk) << "reported once";
    EXPECT_EQ(ErrorLog::Codes, std::vector<uint16_t>{12921});
    ClosePort(com1);
  }
}

TEST_F(UartTransfer, TheTransmitterStopsWhenTheRingEmptiesAndPutCharRestartsIt) {
  PortRecord* com1 = Open(0);
  PortRecord* com2 = Open(1);
  KickTransmitter(com1);
  EXPECT_EQ(OutputCount(com1), 0) << "nothing queued, nothing sent";
  PutString(com1, "first");
  ASSERT_TRUE(ServeUntil([&] { return InputCount(com2) == 5 && com1->TxIdle; }));
  EXPECT_FALSE(com1->TxIntArmed);
  EXPECT_EQ(PortIn(Com1 + 1), 0x0D) << "transmitter-empty interrupt off when idle";
  PutChar(com1, '!');
  ASSERT_TRUE(ServeUntil([&] { return InputCount(com2) == 6; }));
  std::string got;
  uint8_t ch;
  while (InputReady(com2)) {
    GetChar(com2, ch);
    got += static_cast<char>(ch);
  }
  EXPECT_EQ(got, "first!");
}

TEST_F(UartTransfer, ClosingOnePortLeavesAnotherReceiving) {
  PortRecord* com1 = Open(0);
  PortRecord* com2 = Open(1);
  ASSERT_NE(com2, nullptr);
  ClosePort(com1);  // its saved mask predates COM2's line
  SendPolled(Com1, "z");
  uint8_t ch = 0;
  ReadCharWait(com2, ch, TwoSeconds);
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(ch, 'z');
}

// The exit handler closes the ports still open when the program ends: in
// a process of its own, a handler that runs after it checks what it left.
void CheckPortsGivenBack() {
  bool given = true;
  for (uint8_t slot = 1; slot <= OpenPortSlots; ++slot) given = given && OpenPortSlot(slot) == nullptr;
  given = given && GetIntVec(0x0C) == nullptr && GetIntVec(0x0B) == nullptr;
  given = given && PortIn(Com1 + 1) == 0 && PortIn(Com2 + 1) == 0;
  given = given && (PortIn(0x21) & 0x18) == 0x18;
  _exit(given ? 0 : 3);
}

TEST(PortExitHandler, ClosesEveryPortStillOpenWhenTheProgramEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AddExitHandler(CheckPortsGivenBack);  // before the port layer's: runs after it
        ResetPcWithCables();
        PortRecord* com1 = nullptr;
        PortRecord* com2 = nullptr;
        OpenPortKeepLine(com1, 0, 100, 100);
        OpenPortKeepLine(com2, 1, 100, 100);
        if (com1 == nullptr || com2 == nullptr) _exit(4);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// What closing a port at the end writes (here the DTR and RTS drop) must
// reach the line: the lines are closed only after the ports.  The far end
// of the cable is a bare socket, read once everything else has run.
int FarEnd = -1;

void CheckTheLineSawTheClose() {
  std::string seen;
  uint8_t buffer[256];
  ssize_t n;
  while ((n = read(FarEnd, buffer, sizeof buffer)) > 0) seen.append(reinterpret_cast<char*>(buffer), n);
  const std::string raised = "\xFF\x13", dropped = "\xFF\x10";  // the cable's modem-line messages
  const bool ok =
      seen.find(raised) != std::string::npos && seen.size() >= 2 && seen.compare(seen.size() - 2, 2, dropped) == 0;
  _exit(ok ? 0 : 3);
}

TEST(PortExitHandler, WhatClosingAPortWritesReachesTheLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AddExitHandler(CheckTheLineSawTheClose);  // the oldest: runs last
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0) _exit(5);
        FarEnd = fds[1];
        PcResetMachine();
        PcSetComHostLine(0, std::make_unique<PairLine>(fds[0], false, 115200));
        InitDeviceLayer();
        InitUartLayer();
        PortRecord* com1 = nullptr;
        OpenPort(com1, 0, 115200, 0, 8, 1, 100, 100, DefaultOptions);  // raises DTR and RTS
        if (com1 == nullptr) _exit(4);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// DrainOutput returns only once the UART has sent everything: at 1200 bps
// the last characters are still shifting out long after the ring is empty,
// and the transmitter was seen empty when the port opened.
// A line whose far end takes nothing more never hangs the handler: the
// chip still empties its holding register within a character time, so
// the modem status interrupts that the far end's DTR changes raise, each
// sending the next character, return; the line keeps every character it
// was given, and delivers them in order once the far end reads again.
TEST_F(UartTransfer, AStalledLineNeverHangsTheHandlerAndLosesNothing) {
  PortRecord* com1 = Open(0);
  PortRecord* com2 = Open(1);
  ASSERT_NE(com1, nullptr);
  ASSERT_NE(com2, nullptr);
  // COM2's interrupt masked: what arrives stays in its chip, so its line,
  // the cable and COM1's line fill.  Queue until COM1's line has refused
  // output for a while.
  constexpr uint16_t MasterMask = 0x21;
  constexpr uint8_t Irq3 = 0x08;
  const uint8_t mask = PortIn(MasterMask);
  PortOut(MasterMask, mask | Irq3);
  const std::vector<uint8_t> data = Pattern(1 << 20, 7);
  std::size_t queued = 0;
  auto roomSeen = std::chrono::steady_clock::now();
  while (queued < data.size() && std::chrono::steady_clock::now() - roomSeen < std::chrono::milliseconds(100)) {
    const uint16_t space = OutputSpace(com1);
    if (space < 2048) {
      PcIdlePoll();
      continue;
    }
    roomSeen = std::chrono::steady_clock::now();
    uint16_t written = 0;
    PutBlock(com1, data.data() + queued, static_cast<uint16_t>(std::min<std::size_t>(space, data.size() - queued)),
             written);
    queued += written;
  }
  ASSERT_LT(queued, data.size()) << "the line never refused output";
  // The cable is full: every DTR change of COM2 reaches COM1 as a modem
  // status interrupt while its holding register has no room.
  for (int i = 0; i < 40; ++i) {
    SetDtr(com2, i % 2 == 0);
    for (int j = 0; j < 20; ++j) PcIdlePoll();
  }
  // Nothing was lost or reordered on the way.
  PortOut(MasterMask, mask);
  std::vector<uint8_t> received;
  uint8_t ch = 0;
  while (received.size() < queued) {
    while (queued < data.size() && OutputSpace(com1) > 0) {
      uint16_t written = 0;
      const std::size_t count = std::min<std::size_t>(OutputSpace(com1), data.size() - queued);
      PutBlock(com1, data.data() + queued, static_cast<uint16_t>(count), written);
      queued += written;
    }
    ReadCharWait(com2, ch, TwoSeconds);
    ASSERT_EQ(LastStatus, StatusOk) << "after " << received.size() << " of " << queued;
    received.push_back(ch);
  }
  EXPECT_TRUE(std::equal(received.begin(), received.end(), data.begin()));
}

TEST_F(UartTransfer, DrainOutputWaitsForTheTransmitterToEmpty) {
  auto [a, b] = MakeLinePair(true);
  PcSetComHostLine(0, std::move(a));
  PcSetComHostLine(1, std::move(b));
  ResetPortLayer();
  UseRealClock();
  PortRecord* com1 = nullptr;
  OpenPort(com1, 0, 1200, 0, 8, 1, 100, 100, DefaultOptions);
  ASSERT_EQ(LastStatus, StatusOk);
  ASSERT_TRUE(TransmitterEmpty(com1));
  uint16_t written = 0;
  PutBlock(com1, "abcd", 4, written);
  DrainOutput(com1, TwoSeconds);
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(OutputCount(com1), 0);
  EXPECT_NE(PortIn(Com1 + 5) & 0x40, 0) << "the UART still holds characters";
  ClosePort(com1);
}

// A purge of the port's output reaches past the chip: what the line
// queued and the pseudo-terminal holds beyond what its reader has room
// for goes too, and what is written next follows at once.  Without it the
// far end would read tens of kilobytes of stale output first.
TEST_F(UartTransfer, ClearOutputDropsWhatTheLineStillHolds) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  ASSERT_TRUE(PcSetComLine(0, std::string(ptsname(master)) + "@max"));
  PortRecord* port = Open(0);
  ASSERT_NE(port, nullptr);
  // Nobody reads: queue until the line has refused output for a while.
  const std::vector<uint8_t> data = Pattern(1 << 20, 3);
  std::size_t queued = 0;
  auto roomSeen = std::chrono::steady_clock::now();
  while (queued < data.size() && std::chrono::steady_clock::now() - roomSeen < std::chrono::milliseconds(100)) {
    if (OutputSpace(port) < 1024) {
      PcIdlePoll();
      continue;
    }
    roomSeen = std::chrono::steady_clock::now();
    uint16_t written = 0;
    PutBlock(port, data.data() + queued, 1024, written);
    queued += written;
  }
  ASSERT_GT(queued, 30000u) << "the pseudo-terminal took less than it holds";
  ClearOutput(port);
  const std::string marker = "after the purge";
  uint16_t written = 0;
  PutBlock(port, marker.data(), static_cast<uint16_t>(marker.size()), written);
  std::string got;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (got.find(marker) == std::string::npos && std::chrono::steady_clock::now() < limit) {
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    PcIdlePoll();
  }
  const std::size_t stale = got.find(marker);
  ASSERT_NE(stale, std::string::npos) << "the output after the purge never came";
  // What came first: the start of what was queued, as much as the
  // reader's own buffer holds (4095 characters, twice when the kernel was
  // just handing the next ones over), then what the chip had in hand.
  constexpr std::size_t ReaderBuffer = 4095, Chip = 17;
  EXPECT_LE(stale, 2 * ReaderBuffer + 1 + Chip);
  const auto prefix = static_cast<std::ptrdiff_t>(std::min(stale, ReaderBuffer));
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + prefix, data.begin(),
                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
  ClosePort(port);
  PcSetComLine(0, "");
  close(master);
}

// The handler sends one character for each transmitter-empty interrupt:
// on a paced line the chip holds the shift register's and the holding
// register's (a few more should the handler run slower than the line),
// never a FIFO of them, and the rest wait in the ring, whatever the kind;
// everything arrives in order.
TEST_F(UartTransfer, APacedTransmitterHoldsNoMoreThanTwoCharactersAndKeepsTheOrder) {
  for (UartKind kind : {UartKind::Uart8250B, UartKind::Uart16450, UartKind::Uart16550, UartKind::Uart16550A}) {
    SCOPED_TRACE(static_cast<int>(kind));
    ResetPcWithCables();
    auto [a, b] = MakeLinePair(true);
    PcSetComHostLine(0, std::move(a));
    PcSetComHostLine(1, std::move(b));
    PcSetUartKind(0, kind);
    PcSetUartKind(1, kind);
    ResetPortLayer();
    UseRealClock();
    PortRecord* com1 = nullptr;
    PortRecord* com2 = nullptr;
    OpenPort(com1, 0, 115200, 0, 8, 1, 1024, 1024, DefaultOptions);
    OpenPort(com2, 1, 115200, 0, 8, 1, 1024, 1024, DefaultOptions);
    ASSERT_NE(com1, nullptr);
    ASSERT_NE(com2, nullptr);
    const std::vector<uint8_t> data = Pattern(300, 3);
    uint16_t written = 0;
    PutBlock(com1, data.data(), static_cast<uint16_t>(data.size()), written);
    ASSERT_EQ(written, data.size());
    EXPECT_GE(OutputCount(com1), data.size() - 4);
    std::vector<uint8_t> received;
    ASSERT_TRUE(ServeUntil([&] {
      uint8_t ch;
      while (InputReady(com2)) {
        GetChar(com2, ch);
        received.push_back(ch);
      }
      return received.size() >= data.size();
    }));
    EXPECT_TRUE(received == data);
    EXPECT_EQ(com2->Overflows, 0);
    DrainOutput(com1, TwoSeconds);
    EXPECT_EQ(LastStatus, StatusOk);
    ClosePort(com1);
    ClosePort(com2);
  }
}

// A port on a pseudo-terminal, with socat echoing everything back.
TEST_F(UartTransfer, APortOnAPseudoTerminalTalksToAnOutsideProgram) {
  std::string dir = ::testing::TempDir() + "kestrix-pty-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::string link = dir + "/line";
  std::string ptyArg = "PTY,raw,echo=0,link=" + link;
  const char* argv[] = {"socat", ptyArg.c_str(), "EXEC:cat", nullptr};
  pid_t socat = 0;
  if (posix_spawnp(&socat, "socat", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    GTEST_SKIP() << "socat is not installed";
  struct StopSocat {
    pid_t pid;
    ~StopSocat() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } stopSocat{socat};
  struct stat st;
  for (int i = 0; i < 500 && lstat(link.c_str(), &st) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  ASSERT_TRUE(PcSetComLine(0, link + "@max"));
  PortRecord* port = Open(0);
  ASSERT_NE(port, nullptr);
  std::string sent = "Hello from Kestrix\r\n";
  for (int i = 0; i < 256; ++i) sent += static_cast<char>(i);
  std::string got;
  std::size_t queued = 0;
  while (got.size() < sent.size()) {
    if (queued < sent.size() && OutputSpace(port) > 0) {
      uint16_t written = 0;
      uint16_t count = static_cast<uint16_t>(std::min<std::size_t>(sent.size() - queued, OutputSpace(port)));
      PutBlock(port, sent.data() + queued, count, written);
      queued += written;
    }
    uint8_t ch = 0;
    ReadCharWait(port, ch, 5 * 18);
    if (LastStatus != StatusOk) break;
    got += static_cast<char>(ch);
  }
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(got, sent);
  ClosePort(port);
  PcSetComLine(0, "");
  unlink(link.c_str());
  rmdir(dir.c_str());
}

}  // namespace
