// The program in a real terminal (a tmux pane) during a transfer to a
// second run on the other end of the cable, both at 9600 bps: the status
// window shows in the alternate screen, Escape ends the transfer with the
// failure line, and the terminal is given back in the modes it had.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "peer_fixture.h"

namespace {

std::string RunCommand(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

// The number written after Label on the screen, or -1.
long NumberAfter(const std::string& screen, const std::string& label) {
  const std::size_t at = screen.find(label);
  if (at == std::string::npos) return -1;
  std::size_t end = at + label.size();
  long value = -1;
  while (end < screen.size() && screen[end] >= '0' && screen[end] <= '9')
    value = (value < 0 ? 0 : value * 10) + (screen[end++] - '0');
  return value;
}

bool Eventually(const std::function<bool()>& ready, int seconds = 10) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < limit) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ready();
}

TEST(TerminalTransfer, StatusWindowShowsAndEscapeEndsTheTransferGivingTheTerminalBack) {
  if (RunCommand("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
  // About forty seconds at 9600 bps: Escape comes long before the end.
  WriteFile(from + "/BIG.DAT", SampleBytes(40000, 3));
  CableLinks cable(dir.Path());
  ASSERT_TRUE(cable.Ready());

  const std::string tmux = "TERM=xterm tmux -u -L kestrix-transfer-" + std::to_string(getpid()) + " -f /dev/null ";
  const std::string script = "cd " + from + "; trap : INT; stty -g > ../before; " + KestrixPath() + " -P1 -D" +
                             cable.A + "@9600 -X1K -T -FBIG.DAT; echo exit=\\$?; stty -g > ../after; echo shell is back; " +
                             "exec sleep 60";
  RunCommand(tmux + "new-session -d -x 80 -y 25 -s run \"sh -c '" + script + "'\"");
  auto pane = [&] { return RunCommand(tmux + "capture-pane -p -t run 2>/dev/null"); };
  auto alternate = [&] { return RunCommand(tmux + "display -p -t run '#{alternate_on}' 2>/dev/null") == "1\n"; };

  // The receiver starts once the sender waits for it, so that its first
  // start character does not reach a line nobody has opened yet.
  ASSERT_TRUE(Eventually([&] { return pane().find("Protocol handshake in progress") != std::string::npos; }))
      << pane();
  ShellProcess receiver("exec '" + KestrixPath() + "' -P2 -D" + cable.B + "@9600 -X1K -R -FBIG.DAT", to,
                        dir / "received");

  // The window, with the transfer under way.
  EXPECT_TRUE(Eventually([&] {
    const std::string shown = pane();
    return shown.find(" Kestrix Upload ") != std::string::npos &&
           NumberAfter(shown, "Bytes sent   : ") >= 1000;
  })) << pane();
  const std::string during = pane();
  EXPECT_TRUE(alternate());
  EXPECT_NE(during.find("\u2553\u2500"), std::string::npos) << during;  // the frame's top left
  EXPECT_NE(during.find("Protocol     : Xmodem1KG"), std::string::npos) << during;
  EXPECT_NE(during.find("File name    : BIG.DAT"), std::string::npos) << during;
  EXPECT_NE(during.find("File size    : 40000"), std::string::npos) << during;

  RunCommand(tmux + "send-keys -t run Escape");
  EXPECT_TRUE(Eventually([&] { return pane().find("shell is back") != std::string::npos; })) << pane();
  const std::string after = pane();
  EXPECT_TRUE(after.find("\nTransfer failed 9902\nexit=0\n") != std::string::npos ||
              after.find("\nTransfer failed 2926\nexit=0\n") != std::string::npos)
      << after;
  EXPECT_FALSE(alternate());
  EXPECT_EQ(after.find("Kestrix Upload"), std::string::npos) << after;
  EXPECT_FALSE(ReadFile(dir / "before").empty());
  EXPECT_EQ(ReadFile(dir / "after"), ReadFile(dir / "before"));
  EXPECT_EQ(RunCommand(tmux + "display -p -t run '#{cursor_flag}'"), "1\n");
  RunCommand(tmux + "kill-server 2>/dev/null");
}

}  // namespace
