// The cable in its link form: what goes in one end comes out of the other,
// byte for byte, both ways at once; the ends outlive the programs that open
// and close them; the links are made, replaced and removed with care.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "tools/cable_process.h"

namespace {

std::string AllByteValues() {
  std::string bytes;
  for (int round = 0; round < 4; ++round)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

TEST(NullmodemCarry, CarriesEveryByteBothWaysAtOnce) {
  LinkedCable cable({"--bps", "max"});
  ASSERT_TRUE(cable.Ready());
  int a = OpenEnd(cable.LinkA());
  int b = OpenEnd(cable.LinkB());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Every byte value first (no echo, CR/LF mapping or flow-control
  // characters may touch them), then enough to fill every buffer on the way.
  std::string to_b = AllByteValues() + XorshiftBytes(400'000, 1);
  std::string to_a = AllByteValues() + XorshiftBytes(400'000, 2);
  std::string at_a, at_b;
  std::thread write_a([&] { WriteAll(a, to_b); });
  std::thread write_b([&] { WriteAll(b, to_a); });
  std::thread read_a([&] { at_a = ReadUntil(a, to_a.size(), 5); });
  at_b = ReadUntil(b, to_b.size(), 5);
  read_a.join();
  write_a.join();
  write_b.join();
  EXPECT_TRUE(at_b == to_b) << "A->B delivered " << at_b.size() << " of " << to_b.size();
  EXPECT_TRUE(at_a == to_a) << "B->A delivered " << at_a.size() << " of " << to_a.size();
  close(a);
  close(b);

  CableRun run = cable.Stop();
  EXPECT_EQ(run.ExitStatus, 0);
  CableReport report = ParseCableReport(run.Errors);
  ASSERT_TRUE(report.Found) << run.Errors;
  EXPECT_EQ(report.AToB.Chars, to_b.size());
  EXPECT_EQ(report.BToA.Chars, to_a.size());
  EXPECT_EQ(report.AToB.Dropped + report.AToB.BitsFlipped + report.AToB.Bursts, 0u);
}

TEST(NullmodemCarry, HoldsTheSenderBackWhileTheReceiverDoesNotReadAndLosesNothing) {
  LinkedCable cable({"--bps", "max"});
  ASSERT_TRUE(cable.Ready());
  int a = OpenEnd(cable.LinkA());
  int b = OpenEnd(cable.LinkB());
  fcntl(a, F_SETFL, fcntl(a, F_GETFL) | O_NONBLOCK);
  // Nobody reads B: the sender must come to a stop (its writes block)
  // rather than the cable queueing without end or throwing characters away.
  std::string pattern = XorshiftBytes(16 * 1024 * 1024, 12);
  std::size_t sent = 0;
  double last_progress = MonotonicSeconds();
  while (MonotonicSeconds() - last_progress < 0.3 && sent < pattern.size()) {
    ssize_t n = write(a, pattern.data() + sent, std::min<std::size_t>(65536, pattern.size() - sent));
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      last_progress = MonotonicSeconds();
    } else {
      usleep(1'000);
    }
  }
  EXPECT_LT(sent, 8u * 1024 * 1024) << "the sender was never held back";
  std::string got = ReadUntil(b, pattern.size(), 1);
  EXPECT_EQ(got.size(), sent);
  EXPECT_TRUE(got == pattern.substr(0, sent));
  close(a);
  close(b);
}

TEST(NullmodemCarry, EndsOutliveTheProgramsThatCloseThemAndAnIdleCableSleeps) {
  LinkedCable cable({"--bps", "max"});
  ASSERT_TRUE(cable.Ready());
  int a = OpenEnd(cable.LinkA());
  int b = OpenEnd(cable.LinkB());
  ASSERT_TRUE(WriteAll(a, "first"));
  EXPECT_EQ(ReadUntil(b, 5, 2), "first");
  close(b);

  // Sent while nobody has B open: it waits in B's terminal.
  const long long written = BytesWritten(cable.Pid());
  ASSERT_TRUE(WriteAll(a, "while away"));
  // B opens only after the cable has passed it all on.
  const double deadline = MonotonicSeconds() + 2;
  while (BytesWritten(cable.Pid()) < written + 10 && MonotonicSeconds() < deadline) usleep(1'000);
  EXPECT_GE(BytesWritten(cable.Pid()), written + 10);
  b = OpenEnd(cable.LinkB());
  ASSERT_GE(b, 0);
  EXPECT_EQ(ReadUntil(b, 10, 2), "while away");
  close(a);
  a = OpenEnd(cable.LinkA());
  ASSERT_TRUE(WriteAll(b, "back"));
  EXPECT_EQ(ReadUntil(a, 4, 2), "back");
  close(a);
  close(b);

  // With both ends closed, a cable that spun on a hung-up end would burn a
  // whole core; a sleeping one uses next to nothing.
  double before = ProcessCpuSeconds(cable.Pid());
  usleep(1'000'000);
  EXPECT_LT(ProcessCpuSeconds(cable.Pid()) - before, 0.1);
  EXPECT_EQ(cable.Stop().ExitStatus, 0);
}

TEST(NullmodemCarry, MakesReplacesAndRemovesItsLinks) {
  ScratchDir scratch;
  std::string a = scratch / "a", b = scratch / "b";
  ASSERT_EQ(symlink("/nonexistent/pts", a.c_str()), 0);  // left by a killed cable
  ASSERT_EQ(symlink("/dev/null", b.c_str()), 0);

  pid_t pid = fork();
  if (pid == 0) {
    execl(KESTRIX_BINARY_DIR "/nullmodem", "nullmodem", a.c_str(), b.c_str(), nullptr);
    _exit(127);
  }
  char target[256] = {};
  bool replaced = false;
  for (int i = 0; i < 400 && !replaced; ++i) {
    usleep(5'000);
    ssize_t n_a = readlink(a.c_str(), target, sizeof target - 1);
    std::string to_a(target, n_a > 0 ? static_cast<std::size_t>(n_a) : 0);
    ssize_t n_b = readlink(b.c_str(), target, sizeof target - 1);
    std::string to_b(target, n_b > 0 ? static_cast<std::size_t>(n_b) : 0);
    replaced = to_a.rfind("/dev/pts/", 0) == 0 && to_b.rfind("/dev/pts/", 0) == 0;
  }
  EXPECT_TRUE(replaced);
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  struct stat info {};
  EXPECT_NE(lstat(a.c_str(), &info), 0) << "link A left behind";
  EXPECT_NE(lstat(b.c_str(), &info), 0) << "link B left behind";
}

TEST(NullmodemCarry, LeavesAFileThatIsNotALinkAlone) {
  ScratchDir scratch;
  WriteFile(scratch / "b", "precious");
  CableRun run = RunCable({"a", "b"}, scratch.Path(), 10);
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_NE(run.Errors.find("not a symbolic link"), std::string::npos) << run.Errors;
  EXPECT_EQ(ReadFile(scratch / "b"), "precious");
  struct stat info {};
  EXPECT_NE(lstat((scratch / "a").c_str(), &info), 0) << "link A left behind";
}

}  // namespace
