// Host lines behind the emulated UART: a pseudo-terminal through termios,
// TCP, standard input and output, and breaks across the in-process pair.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/lines/host_line.h"
#include "platform/lines/pair_line.h"
#include "platform/lines/tty_format.h"
#include "platform/pc/idle.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/machine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls Done for up to two seconds, letting the machine run meanwhile.
template <typename F>
bool WaitFor(F done) {
  const auto limit = Clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (Clock::now() > limit) return false;
    PcIdlePoll();
  }
  return true;
}

void SetRate(uint16_t base, uint16_t divisor, uint8_t lineControl) {
  PortOut(base + 3, 0x80);
  PortOut(base + 0, static_cast<uint8_t>(divisor));
  PortOut(base + 1, static_cast<uint8_t>(divisor >> 8));
  PortOut(base + 3, lineControl);
}

class PseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    PcResetMachine();
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slavePath = ptsname(master);
    // An observer on the slave sees its termios and keeps it open.
    observer = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(observer, 0);
    ASSERT_EQ(tcgetattr(observer, &original), 0);
  }
  void TearDown() override {
    PcResetMachine();
    close(observer);
    close(master);
  }
  termios Now() {
    termios t{};
    tcgetattr(observer, &t);
    return t;
  }
  std::vector<uint8_t> ReadMaster(std::size_t count) {
    std::vector<uint8_t> got;
    const auto limit = Clock::now() + std::chrono::seconds(2);
    while (got.size() < count && Clock::now() < limit) {
      uint8_t buffer[512];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) got.insert(got.end(), buffer, buffer + n);
      PcIdlePoll();
    }
    return got;
  }

  int master = -1, observer = -1;
  std::string slavePath;
  termios original{};
};

struct FormatCase {
  LineSettings settings;
  speed_t speed;
  tcflag_t flags;  // CSIZE, PARENB, PARODD, CMSPAR, CSTOPB
};

class TermiosFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TermiosFormats, MapBothWays) {
  const FormatCase& c = GetParam();
  termios t{};
  t.c_cflag = CREAD | CLOCAL | HUPCL;
  SetTermiosFormat(t, c.settings);
  EXPECT_EQ(cfgetospeed(&t), c.speed);
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.flags);
  EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL | HUPCL), static_cast<tcflag_t>(CREAD | CLOCAL | HUPCL));
  EXPECT_EQ(TermiosFormat(t), c.settings);
}

INSTANTIATE_TEST_SUITE_P(Formats, TermiosFormats,
                         ::testing::Values(FormatCase{{115200, 8, 0, 1}, B115200, CS8},
                                           FormatCase{{9600, 7, 2, 1}, B9600, CS7 | PARENB},
                                           FormatCase{{2400, 7, 1, 2}, B2400, CS7 | PARENB | PARODD | CSTOPB},
                                           FormatCase{{300, 8, 3, 1}, B300, CS8 | PARENB | CMSPAR | PARODD},
                                           FormatCase{{110, 5, 4, 2}, B110, CS5 | PARENB | CMSPAR | CSTOPB},
                                           FormatCase{{921600, 6, 0, 1}, B921600, CS6}));

TEST(TermiosSpeeds, RatesTermiosCannotNameGoToTheNearest) {
  termios t{};
  SetTermiosFormat(t, LineSettings{16457, 8, 0, 1});  // divisor 7
  EXPECT_EQ(cfgetospeed(&t), B19200);
  SetTermiosFormat(t, LineSettings{110, 8, 0, 1});  // divisor 1047 gives 110.03
  EXPECT_EQ(cfgetospeed(&t), B110);
}

// The user's stty settings stand: the speed found is the rate the line
// starts at, hardware flow control stays as set, and both are given back.
TEST_F(PseudoTerminal, RateAndFormatReachTheDevice) {
  termios found = original;
  cfsetispeed(&found, B9600);
  cfsetospeed(&found, B9600);
  found.c_cflag |= CRTSCTS;
  ASSERT_EQ(tcsetattr(observer, TCSANOW, &found), 0);
  ASSERT_EQ(tcgetattr(observer, &original), 0);
  ASSERT_TRUE(PcSetComLine(0, slavePath));
  ASSERT_EQ(PortIn(0x3FB), 0x03) << "8N1, as the pseudo-terminal has it";
  PortOut(0x3FB, 0x83);
  EXPECT_EQ(PortIn(0x3F8), 12) << "9600 bps, as found";
  PortOut(0x3FB, 0x03);
  termios t = Now();
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_TRUE(t.c_cflag & CRTSCTS) << "flow control as found";
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << "raw";
  EXPECT_TRUE(t.c_iflag & PARMRK);

  // The pseudo-terminal driver itself forces 8 bits without parity, so
  // only the speed and the stop bits show here.
  SetRate(0x3F8, 6, 0x07);  // 19200 8N2
  ASSERT_TRUE(WaitFor([&] { return cfgetospeed(&(t = Now())) == B19200; }));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  SetRate(0x3F8, 3, 0x03);  // 38400 8N1
  ASSERT_TRUE(WaitFor([&] { return cfgetospeed(&(t = Now())) == B38400; }));
  EXPECT_FALSE(t.c_cflag & CSTOPB);

  PcResetMachine();
  t = Now();
  EXPECT_EQ(t.c_lflag & ICANON, original.c_lflag & ICANON) << "the terminal is given back as found";
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_TRUE(t.c_cflag & CRTSCTS);
}

// A device another program holds (its flock, as picocom and tio take
// it) is refused, and the reason names it; a missing one says so too.
TEST_F(PseudoTerminal, AHeldOrMissingDeviceIsRefusedWithItsReason) {
  ASSERT_EQ(flock(observer, LOCK_EX | LOCK_NB), 0);
  ASSERT_TRUE(PcSetComLine(0, slavePath));
  EXPECT_EQ(PortIn(0x3FD), 0xFF) << "no UART without its line";
  EXPECT_EQ(PcComLineFailure(0), slavePath + ": locked by another program");
  flock(observer, LOCK_UN);
  ASSERT_TRUE(PcSetComLine(0, slavePath));
  EXPECT_NE(PortIn(0x3FD), 0xFF);
  EXPECT_EQ(PcComLineFailure(0), "");

  ASSERT_TRUE(PcSetComLine(1, "/dev/kestrix-no-such-line"));
  EXPECT_EQ(PortIn(0x2FD), 0xFF);
  EXPECT_EQ(PcComLineFailure(1), "/dev/kestrix-no-such-line: No such file or directory");
}

// The pseudo-terminal's other end closing is a hang-up: the line is gone
// once the characters that came before it are read.
TEST_F(PseudoTerminal, AClosedOtherEndIsALineGone) {
  ASSERT_TRUE(PcSetComLine(0, slavePath + "@max"));
  ASSERT_NE(PortIn(0x3FD), 0xFF);
  ASSERT_EQ(write(master, "ab", 2), 2);
  ASSERT_TRUE(WaitFor([&] { return (PortIn(0x3FD) & 0x01) != 0; }));
  close(master);
  master = -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(PcComLineGone(0)) << "characters still wait in the chip";
  EXPECT_EQ(PortIn(0x3F8), 'a');
  ASSERT_TRUE(WaitFor([&] { return (PortIn(0x3FD) & 0x01) != 0; }));
  EXPECT_EQ(PortIn(0x3F8), 'b');
  EXPECT_TRUE(WaitFor([&] { return PcComLineGone(0); }));
}

TEST_F(PseudoTerminal, StartSpeedComesFromTheAddress) {
  ASSERT_TRUE(PcSetComLine(0, slavePath + "@9600"));
  PortOut(0x3FB, 0x83);
  EXPECT_EQ(PortIn(0x3F8), 12);
  PortOut(0x3FB, 0x03);
  termios t = Now();
  EXPECT_EQ(cfgetospeed(&t), B9600);
}

TEST_F(PseudoTerminal, EveryByteValueCrossesBothWays) {
  ASSERT_TRUE(PcSetComLine(0, slavePath + "@max"));
  ASSERT_EQ(PortIn(0x3FD) & 0x01, 0);
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; i++) all[i] = static_cast<uint8_t>(i);
  // 0xFF comes back doubled from the terminal's error marking and must be
  // undone; 0xFF 0x00 must not be taken for a mark.
  all.push_back(0xFF);
  all.push_back(0x00);
  ASSERT_EQ(write(master, all.data(), all.size()), static_cast<ssize_t>(all.size()));
  std::vector<uint8_t> got;
  ASSERT_TRUE(WaitFor([&] {
    while (PortIn(0x3FD) & 0x01) got.push_back(PortIn(0x3F8));
    return got.size() >= all.size();
  }));
  EXPECT_EQ(got, all);
  EXPECT_EQ(PortIn(0x3FD) & 0x1E, 0) << "no line errors";

  for (uint8_t ch : all) {
    ASSERT_TRUE(WaitFor([] { return (PortIn(0x3FD) & 0x20) != 0; }));
    PortOut(0x3F8, ch);
  }
  EXPECT_EQ(ReadMaster(all.size()), all);
}

// On a paced line, as on the wire, the break covers the NUL being shifted
// out; an unpaced line has already sent the NUL by the time the break bit
// is set.
// A line of known speed over a pipe, the pipe's unread bytes standing for
// a serial driver's queue.
class SerialLikeLine : public HostLine {
 public:
  SerialLikeLine(int readFd, int writeFd, int queueFd)
      : HostLine(false, 115200, 115200), readFd_(readFd), writeFd_(writeFd), queueFd_(queueFd) {}
  ~SerialLikeLine() override { Close(); }

 protected:
  bool OpenHost(int& readFd, int& writeFd) override {
    readFd = readFd_;
    writeFd = writeFd_;
    BoundOutput(115200);
    return true;
  }
  void CloseHost() override {}
  std::size_t HostOutputQueued() override {
    int queued = 0;
    ioctl(queueFd_, FIONREAD, &queued);
    return static_cast<std::size_t>(queued);
  }

 private:
  int readFd_, writeFd_, queueFd_;
};

std::size_t Unread(int fd) {
  int queued = 0;
  ioctl(fd, FIONREAD, &queued);
  return static_cast<std::size_t>(queued);
}

// At 115200 bps the line keeps 10 ms (115 characters) in the host's queue
// and as much in its ring, where an unbounded one fills the pipe (64 KiB)
// and its ring (16 KiB) at once.  Nothing is lost or reordered, while the
// far end stops reading and after it starts again.
TEST(SerialLikeLine, KeepsLittleQueuedBeyondTheChip) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe2(out, O_NONBLOCK), 0);
  constexpr std::size_t Bound = 115;
  std::vector<uint8_t> got;
  std::size_t sent = 0, mostQueued = 0;
  {
    SerialLikeLine line(in[0], out[1], out[0]);
    ASSERT_TRUE(line.Open());
    auto feed = [&](std::chrono::milliseconds span, bool reading) {
      const auto end = Clock::now() + span;
      while (Clock::now() < end) {
        while (line.CanSend()) line.Send(static_cast<uint8_t>(sent++));
        line.Flush();
        mostQueued = std::max(mostQueued, Unread(out[0]));
        if (reading) {
          uint8_t buffer[64];
          const ssize_t n = read(out[0], buffer, sizeof buffer);
          if (n > 0) got.insert(got.end(), buffer, buffer + n);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    };
    feed(std::chrono::milliseconds(200), false);
    EXPECT_LE(mostQueued, Bound) << "the host's queue outran the lead";
    // The chip still gives out a character each character time, which the
    // line keeps: bounded, not blocked.
    EXPECT_GT(sent, 2 * Bound + 50);
    feed(std::chrono::milliseconds(200), true);
    EXPECT_LE(mostQueued, Bound);
    const auto limit = Clock::now() + std::chrono::seconds(5);
    while (got.size() < sent && Clock::now() < limit) {
      line.Flush();
      uint8_t buffer[4096];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0) got.insert(got.end(), buffer, buffer + n);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_EQ(got.size(), sent);
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<uint8_t>(i)) << "at " << i;
  for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}

TEST(PairLine, BreakReachesTheFarEnd) {
  PcResetMachine();
  auto [one, two] = MakeLinePair(true);
  PcSetComHostLine(0, std::move(one));
  PcSetComHostLine(1, std::move(two));
  PortIn(0x2FD);
  // At 300 bps the NUL takes 33 ms, ample time to set the break over it.
  SetRate(0x3F8, 384, 0x03);
  // The port layer's break: a NUL, then the break bit until it has gone.
  PortOut(0x3F8, 0x00);
  PortOut(0x3FB, 0x43);
  ASSERT_TRUE(WaitFor([] { return (PortIn(0x3FD) & 0x40) != 0; }));
  PortOut(0x3FB, 0x03);
  uint8_t lsr = 0;
  ASSERT_TRUE(WaitFor([&] { return ((lsr = PortIn(0x2FD)) & 0x01) != 0; }));
  EXPECT_EQ(lsr & 0x18, 0x18) << "break with its framing error";
  EXPECT_EQ(PortIn(0x2F8), 0x00);
  EXPECT_EQ(PortIn(0x2FD) & 0x01, 0) << "the NUL under the break is not a character of its own";
  PcResetMachine();
}

TEST(PairLine, DtrAndRtsDriveTheFarModemInputs) {
  PcResetMachine();
  auto [one, two] = MakeLinePair(false);
  PcSetComHostLine(0, std::move(one));
  PcSetComHostLine(1, std::move(two));
  EXPECT_EQ(PortIn(0x2FE) & 0xF0, 0x00);
  PortOut(0x3FC, 0x01);
  ASSERT_TRUE(WaitFor([] { return (PortIn(0x2FE) & 0xF0) == 0xA0; })) << "DTR to DSR and DCD";
  PortOut(0x3FC, 0x03);
  ASSERT_TRUE(WaitFor([] { return (PortIn(0x2FE) & 0xF0) == 0xB0; })) << "RTS to CTS";
  PcResetMachine();
}

// Each end may live in its own process: made before fork(), each side
// opens its own end afterwards (no helper thread crosses the fork).
TEST(PairLine, SurvivesFork) {
  PcResetMachine();
  auto [one, two] = MakeLinePair(false);
  PcSetComHostLine(0, std::move(one));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PcSetComHostLine(1, std::move(two));
    const auto limit = Clock::now() + std::chrono::seconds(5);
    while (!(PortIn(0x2FD) & 0x01) && Clock::now() < limit) PcIdlePoll();
    PortOut(0x2F8, static_cast<uint8_t>(PortIn(0x2F8) + 1));
    PcResetMachine();
    _exit(0);
  }
  two.reset();
  PortOut(0x3F8, 'x');
  uint8_t reply = 0;
  ASSERT_TRUE(WaitFor([&] {
    if (!(PortIn(0x3FD) & 0x01)) return false;
    reply = PortIn(0x3F8);
    return true;
  }));
  EXPECT_EQ(reply, 'y');
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  PcResetMachine();
}

TEST(TcpLine, CarriesBytesBothWays) {
  PcResetMachine();
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  ASSERT_TRUE(PcSetComLine(1, "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "@max"));
  PortIn(0x2FD);  // connects
  const int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  ASSERT_EQ(write(peer, "ping", 4), 4);
  std::string got;
  ASSERT_TRUE(WaitFor([&] {
    while (PortIn(0x2FD) & 0x01) got += static_cast<char>(PortIn(0x2F8));
    return got.size() >= 4;
  }));
  EXPECT_EQ(got, "ping");
  for (char ch : std::string("pong")) {
    ASSERT_TRUE(WaitFor([] { return (PortIn(0x2FD) & 0x20) != 0; }));
    PortOut(0x2F8, static_cast<uint8_t>(ch));
  }
  PcResetMachine();  // closing flushes what was sent
  char reply[8] = {};
  std::size_t n = 0;
  while (n < 4) {
    const ssize_t r = read(peer, reply + n, sizeof reply - n);
    if (r <= 0) break;
    n += static_cast<std::size_t>(r);
  }
  EXPECT_EQ(std::string(reply, n), "pong");
  close(peer);
  close(listener);
}

// Forks a child whose standard input and output are In and Out, with COM1
// on its "-" line; the child closes the parent's ends, Spare, runs Body
// and exits with what it returns.
template <typename F>
pid_t ForkOnStdioLine(int in, int out, std::initializer_list<int> spare, F body) {
  const pid_t child = fork();
  if (child == 0) {
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    for (int fd : spare) close(fd);
    PcResetMachine();
    if (!PcSetComLine(0, "-@max")) _exit(2);
    _exit(body());
  }
  return child;
}

// In a child whose standard input and output are pipes: echoes three
// characters back through the UART on the "-" line.
TEST(StdioLine, UsesStandardInputAndOutput) {
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  const pid_t child = ForkOnStdioLine(toChild[0], fromChild[1], {toChild[1], fromChild[0]}, [] {
    for (int echoed = 0; echoed < 3;) {
      if (PortIn(0x3FD) & 0x01) {
        const uint8_t ch = PortIn(0x3F8);
        while (!(PortIn(0x3FD) & 0x20)) PcIdlePoll();
        PortOut(0x3F8, static_cast<uint8_t>(ch + 1));
        echoed++;
      } else {
        PcIdlePoll();
      }
    }
    PcResetMachine();
    return 0;
  });
  ASSERT_GE(child, 0);
  close(toChild[0]);
  close(fromChild[1]);
  ASSERT_EQ(write(toChild[1], "abc", 3), 3);
  char reply[4] = {};
  std::size_t n = 0;
  while (n < 3) {
    pollfd wait{fromChild[0], POLLIN, 0};
    if (poll(&wait, 1, 5000) != 1) break;
    const ssize_t r = read(fromChild[0], reply + n, 3 - n);
    if (r <= 0) break;
    n += static_cast<std::size_t>(r);
  }
  EXPECT_EQ(std::string(reply, n), "bcd");
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(toChild[1]);
  close(fromChild[0]);
}

// Standard output on a socket that the far end reads only once: the
// helper writes it without blocking, so a character that comes in on
// standard input still reaches the chip while output waits.  A blocking
// write of a large chunk would hold the helper, and its reads, until the
// far end read again.
TEST(StdioLine, AFullSocketOnOutputHoldsNoInputBack) {
  int toChild[2], out[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, out), 0);
  const int small = 4096;  // the socket says it has room with little of it
  ASSERT_EQ(setsockopt(out[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  const pid_t child = ForkOnStdioLine(toChild[0], out[0], {toChild[1], out[1]}, [] {
    const auto limit = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < limit) {
      if ((PortIn(0x3FD) & 0x01) && PortIn(0x3F8) == 'x') return 0;
      if (PortIn(0x3FD) & 0x20) PortOut(0x3F8, 'a');
    }
    return 3;
  });
  ASSERT_GE(child, 0);
  close(toChild[0]);
  close(out[0]);
  // The child's output fills the socket and the line's queue; then the
  // socket is emptied once, so that the helper's next write is far larger
  // than the room the socket has.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  char sink[4096];
  while (recv(out[1], sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(write(toChild[1], "x", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  close(toChild[1]);
  close(out[1]);
}

}  // namespace
