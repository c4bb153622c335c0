// A line that goes away in the middle of a transfer (the TCP server or a
// relay killed, standard input closed, the pseudo-terminal's other end
// closed) ends the transfer at once with its failure status and log line,
// whichever way the files go, and -E makes the exit code say so.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "frontend/peer_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Way { TcpServerKilled, RelayKilled, StandardInputClosed, PtyClosed };

const char* WayName(Way way) {
  switch (way) {
    // clang-format off
    case Way::TcpServerKilled: return "TcpServerKilled";
    case Way::RelayKilled: return "RelayKilled";
    case Way::StandardInputClosed: return "StandardInputClosed";
    case Way::PtyClosed: return "PtyClosed";
      // clang-format on
  }
  return "";
}

// Starts Command with /bin/sh in Dir, its standard input and output on
// Line (or else /dev/null and OutputFile), standard error into
// OutputFile, in a session of its own so that it has no terminal to draw
// on.
pid_t Start(const std::string& command, const std::string& dir, int line, const std::string& outputFile) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setsid();
  if (chdir(dir.c_str()) != 0) _exit(126);
  const int nothing = open("/dev/null", O_RDWR);
  const int output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(line >= 0 ? line : nothing, STDIN_FILENO);
  dup2(line >= 0 ? line : output, STDOUT_FILENO);
  dup2(output, STDERR_FILENO);
  for (int fd = 3; fd < 256; ++fd) close(fd);
  setenv("TZ", "UTC", 1);
  execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

// Waits up to Seconds for Pid; its exit code, or -1 (it is then killed,
// with whatever it started).
int WaitFor(pid_t pid, double seconds) {
  const auto limit = Clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > limit) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Moves characters between the program's line and its peer's, faster than
// the program's line runs, until told to stop one or both directions.
class Relay {
 public:
  Relay(int program, int peer) : program_(program), peer_(peer), thread_([this] { Run(); }) {}
  ~Relay() {
    stop_ = true;
    thread_.join();
  }
  // Characters that reached the program or its peer so far.
  std::size_t Carried() const { return carried_.load(); }
  void StopToProgram() { toProgram_ = false; }
  void Stop() {
    stop_ = true;
    thread_.join();
    thread_ = std::thread([] {});
  }

 private:
  void Run() {
    char buffer[64];
    while (!stop_) {
      pollfd fds[2] = {{program_, POLLIN, 0}, {peer_, static_cast<short>(toProgram_ ? POLLIN : 0), 0}};
      poll(fds, 2, 16);
      if (fds[0].revents & POLLIN) Move(program_, peer_, buffer, sizeof buffer);
      if (toProgram_ && (fds[1].revents & POLLIN)) Move(peer_, program_, buffer, sizeof buffer);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void Move(int from, int to, char* buffer, std::size_t size) {
    const ssize_t n = read(from, buffer, size);
    if (n <= 0) return;
    if (write(to, buffer, static_cast<std::size_t>(n)) == n) carried_ += static_cast<std::size_t>(n);
  }

  int program_, peer_;
  std::atomic<bool> stop_{false}, toProgram_{true};
  std::atomic<std::size_t> carried_{0};
  std::thread thread_;
};

struct GoneCase {
  const char* Protocol;  // the program's switch
  const char* Name;      // as the log names it
  bool Sending;          // the program sends
  const char* PeerSend;  // the peer's command for the other way
  const char* PeerReceive;
};

const GoneCase Cases[] = {
    {"-Z", "Zmodem", true, "sz -q BIG.DAT", "rz -q"},
    {"-Z", "Zmodem", false, "sz -q BIG.DAT", "rz -q"},
    {"-Y", "Ymodem", true, "sb -q BIG.DAT", "rb -q"},
    {"-Y", "Ymodem", false, "sb -q BIG.DAT", "rb -q"},
    {"-K", "Kermit", true, "gkermit -q -s BIG.DAT", "gkermit -q -r"},
    {"-K", "Kermit", false, "gkermit -q -s BIG.DAT", "gkermit -q -r"},
};

class LineGone : public ::testing::TestWithParam<std::tuple<GoneCase, Way>> {};

TEST_P(LineGone, EndsTheTransferAtOnceWithTheFailureAndTheLogLine) {
  const auto& [c, way] = GetParam();
  // The peer may end, on the program's cancel, while the relay writes.
  signal(SIGPIPE, SIG_IGN);
  ScratchDir dir;
  const std::string here = MakeSubdir(dir.Path(), "here"), there = MakeSubdir(dir.Path(), "there");
  WriteFile((c.Sending ? here : there) + "/BIG.DAT", SampleBytes(60000, 7));

  // The peer on one end of a socket pair, the relay on the other.
  int peerPair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, peerPair), 0);
  const pid_t peer = Start(c.Sending ? c.PeerReceive : c.PeerSend, there, peerPair[1], dir / "peer.err");
  close(peerPair[1]);

  // The program's line, of the kind this way cuts.
  int relayEnd = -1, programLine = -1, listener = -1;
  std::string address;
  if (way == Way::TcpServerKilled) {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length), 0);
    address = "tcp:127.0.0.1:" + std::to_string(ntohs(at.sin_port)) + "@38400";
  } else if (way == Way::PtyClosed) {
    relayEnd = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(relayEnd, 0);
    ASSERT_EQ(grantpt(relayEnd), 0);
    ASSERT_EQ(unlockpt(relayEnd), 0);
    address = std::string(ptsname(relayEnd)) + "@38400";
  } else {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    relayEnd = pair[0];
    programLine = pair[1];
    address = "-@38400";
  }
  const std::string command =
      KestrixPath() + " -P1 '-D" + address + "' " + c.Protocol + (c.Sending ? " -T -FBIG.DAT" : " -R") + " LOG -E";
  const pid_t program = Start(command, here, programLine, dir / "program.err");
  if (programLine >= 0) close(programLine);
  if (listener >= 0) {
    pollfd wait{listener, POLLIN, 0};
    ASSERT_EQ(poll(&wait, 1, 5000), 1) << ReadFile(dir / "program.err");
    relayEnd = accept(listener, nullptr, nullptr);
    close(listener);
  }
  ASSERT_GE(relayEnd, 0);

  auto relay = std::make_unique<Relay>(relayEnd, peerPair[0]);
  const auto start = Clock::now();
  while (relay->Carried() < 6000 && Clock::now() - start < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(relay->Carried(), 6000u) << ReadFile(dir / "program.err") << ReadFile(dir / "peer.err");

  // The cut.  Closing standard input leaves the program its output, on
  // which its cancel reaches the peer.
  const auto cut = Clock::now();
  if (way == Way::StandardInputClosed) {
    relay->StopToProgram();
    shutdown(relayEnd, SHUT_WR);
  } else {
    relay->Stop();
    close(relayEnd);
    relayEnd = -1;
  }
  const int exitCode = WaitFor(program, 10);
  const double took = std::chrono::duration<double>(Clock::now() - cut).count();
  relay.reset();
  if (relayEnd >= 0) close(relayEnd);
  close(peerPair[0]);
  // The peer's own end is not under test (gkermit spins on a closed line).
  kill(-peer, SIGKILL);
  WaitFor(peer, 5);

  const std::string errors = ReadFile(dir / "program.err");
  EXPECT_LT(took, 2.0) << errors;
  EXPECT_EQ(exitCode, 14) << errors;
  EXPECT_NE(errors.find("transfer failed 9943"), std::string::npos) << errors;
  const std::string log = ReadFile(here + "/Kestrix.LOG");
  EXPECT_EQ(log.substr(0, log.find(' ', std::string(c.Name).size() + 1)),
            std::string(c.Name) + (c.Sending ? " transmit" : " receive"))
      << log;
  EXPECT_NE(log.find("aborted"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Ways, LineGone,
                         ::testing::Combine(::testing::ValuesIn(Cases),
                                            ::testing::Values(Way::TcpServerKilled, Way::RelayKilled,
                                                              Way::StandardInputClosed, Way::PtyClosed)),
                         [](const auto& gone) {
                           const GoneCase& c = std::get<0>(gone.param);
                           return std::string(c.Name) + (c.Sending ? "Sending" : "Receiving") +
                                  WayName(std::get<1>(gone.param));
                         });

}  // namespace
