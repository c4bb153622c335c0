// The program in a real terminal (a tmux pane) during a transfer to a
// second run on the other end of the cable: the status window shows in
// the alternate screen, Escape and the stop signals end the transfer with
// the failure line, other keys (NUL among them) change nothing, and the
// terminal is given back in the modes it had.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>

#include "common/tmux_pane.h"
#include "peer_fixture.h"

namespace {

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

// The pane's script: in From, the modes saved before and after the run
// of the program with Arguments, its exit code, and a shell that is back.
std::string PaneScript(const std::string& from, const std::string& program, const std::string& arguments) {
  return "cd " + from + "; trap : INT; stty -g > ../before; " + program + " " + arguments +
         "; echo exit=\\$?; stty -g > ../after; echo shell is back; exec sleep 60";
}

TEST(TerminalTransfer, StatusWindowShowsAndEscapeEndsTheTransferGivingTheTerminalBack) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
  // About forty seconds at 9600 bps: Escape comes long before the end.
  WriteFile(from + "/BIG.DAT", SampleBytes(40000, 3));
  CableLinks cable = PeerCable(dir.Path());
  ASSERT_TRUE(cable.Ready());

  TmuxPane terminal("kestrix-transfer",
                    PaneScript(from, KestrixPath(), "-P1 -D" + cable.A() + "@9600 -X1K -T -FBIG.DAT -E"));
  auto pane = [&] { return terminal.Shown(); };

  // The receiver starts once the sender waits for it, so that its first
  // start character does not reach a line nobody has opened yet.
  ASSERT_TRUE(Eventually([&] { return pane().find("Protocol handshake in progress") != std::string::npos; })) << pane();
  ShellProcess receiver("exec '" + KestrixPath() + "' -P2 -D" + cable.B() + "@9600 -X1K -R -FBIG.DAT",
                        PeerRun(to, dir / "received"));

  // The window, with the transfer under way.
  EXPECT_TRUE(Eventually([&] {
    const std::string shown = pane();
    return shown.find(" Kestrix Upload ") != std::string::npos && NumberAfter(shown, "Bytes sent   : ") >= 1000;
  })) << pane();
  const std::string during = pane();
  EXPECT_TRUE(terminal.AlternateScreen());
  EXPECT_NE(during.find("\u2553\u2500"), std::string::npos) << during;  // the frame's top left
  EXPECT_NE(during.find("Protocol     : Xmodem1KG"), std::string::npos) << during;
  EXPECT_NE(during.find("File name    : BIG.DAT"), std::string::npos) << during;
  EXPECT_NE(during.find("File size    : 40000"), std::string::npos) << during;

  terminal.Keys("Escape");
  EXPECT_TRUE(Eventually([&] { return pane().find("shell is back") != std::string::npos; })) << pane();
  const std::string after = pane();
  // -E: the exit code says the transfer was cancelled here.
  EXPECT_TRUE(after.find("\nTransfer failed 9902\nexit=11\n") != std::string::npos ||
              after.find("\nTransfer failed 2926\nexit=11\n") != std::string::npos)
      << after;
  EXPECT_FALSE(terminal.AlternateScreen());
  EXPECT_EQ(after.find("Kestrix Upload"), std::string::npos) << after;
  EXPECT_FALSE(ReadFile(dir / "before").empty());
  EXPECT_EQ(ReadFile(dir / "after"), ReadFile(dir / "before"));
  EXPECT_TRUE(terminal.CursorShown());
}

// Ctrl-Space sends a NUL, which is a key of its own: the Escape test
// drops it and the transfer goes on to its end.
TEST(TerminalTransfer, ANulKeyDuringATransferChangesNothing) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
  const std::string sent = SampleBytes(12000, 5);  // about three seconds at 38400 bps
  WriteFile(from + "/NUL.DAT", sent);
  CableLinks cable = PeerCable(dir.Path());
  ASSERT_TRUE(cable.Ready());
  TmuxPane terminal("kestrix-nul", PaneScript(from, KestrixPath(), "-P1 -D" + cable.A() + "@38400 -Z -T -FNUL.DAT"));
  auto pane = [&] { return terminal.Shown(); };
  ASSERT_TRUE(Eventually([&] { return pane().find("Protocol handshake in progress") != std::string::npos; })) << pane();
  ShellProcess receiver("exec '" + KestrixPath() + "' -P2 -D" + cable.B() + "@38400 -Z -R",
                        PeerRun(to, dir / "received"));
  ASSERT_TRUE(Eventually([&] { return NumberAfter(pane(), "Bytes sent   : ") >= 1000; })) << pane();

  terminal.Keys("C-Space");
  EXPECT_TRUE(Eventually([&] { return pane().find("shell is back") != std::string::npos; }, 30)) << pane();
  EXPECT_NE(pane().find("\nZmodem transfer complete\nexit=0\n"), std::string::npos) << pane();
  EXPECT_EQ(receiver.Wait(30), 0);
  EXPECT_EQ(ReadFile(to + "/NUL.DAT"), sent);
}

// A stop signal during a transfer, from the terminal's Ctrl-C or from
// kill, ends it as Escape does: the receiver is told, the file is logged
// as aborted and the failure line printed; then the program ends with 128
// plus the signal, the terminal given back.
TEST(TerminalTransfer, AStopSignalEndsTheTransferWithItsFailureLineAndLogLine) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    const char* Key;  // typed, or else the signal sent
    int Signal;
  } ways[] = {{"C-c", SIGINT}, {nullptr, SIGTERM}, {nullptr, SIGHUP}};
  for (const auto& way : ways) {
    SCOPED_TRACE(strsignal(way.Signal));
    ScratchDir dir;
    const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
    WriteFile(from + "/BIG.DAT", SampleBytes(40000, 4));  // forty seconds at 9600 bps
    // The program under a wrapper that leaves its process id behind.
    WriteFile(dir / "run", "echo $$ > " + (dir / "pid") + "\nexec " + KestrixPath() + " \"$@\"\n");
    CableLinks cable = PeerCable(dir.Path());
    ASSERT_TRUE(cable.Ready());
    TmuxPane terminal("kestrix-stop",
                      PaneScript(from, "sh ../run", "-P1 -D" + cable.A() + "@9600 -Z -T -FBIG.DAT LOG"));
    auto pane = [&] { return terminal.Shown(); };
    ASSERT_TRUE(Eventually([&] { return pane().find("Protocol handshake in progress") != std::string::npos; }))
        << pane();
    ShellProcess receiver("exec '" + KestrixPath() + "' -P2 -D" + cable.B() + "@9600 -Z -R LOG",
                          PeerRun(to, dir / "received"));
    ASSERT_TRUE(Eventually([&] { return NumberAfter(pane(), "Bytes sent   : ") >= 1000; })) << pane();

    if (way.Key != nullptr) {
      terminal.Keys(way.Key);
    } else {
      const std::string pid = ReadFile(dir / "pid");
      ASSERT_FALSE(pid.empty());
      ASSERT_EQ(kill(std::stoi(pid), way.Signal), 0);
    }
    EXPECT_TRUE(Eventually([&] { return pane().find("shell is back") != std::string::npos; })) << pane();
    const std::string after = pane();
    EXPECT_NE(after.find("\nZmodem transfer failed 9902\nexit=" + std::to_string(128 + way.Signal) + "\n"),
              std::string::npos)
        << after;
    EXPECT_EQ(ReadFile(from + "/Kestrix.LOG"), "Zmodem transmit aborted BIG.DAT\r\n");
    EXPECT_FALSE(terminal.AlternateScreen());
    EXPECT_FALSE(ReadFile(dir / "before").empty());
    EXPECT_EQ(ReadFile(dir / "after"), ReadFile(dir / "before"));
    EXPECT_TRUE(terminal.CursorShown());

    // The receiver got its cancel at once, well before its own waits for
    // data would have run out, and keeps its part of the file.
    EXPECT_EQ(receiver.Wait(5), 0);
    EXPECT_NE(ReadFile(dir / "received").find("Zmodem transfer failed"), std::string::npos)
        << ReadFile(dir / "received");
    EXPECT_EQ(ReadFile(to + "/Kestrix.LOG"), "Zmodem receive aborted BIG.DAT\r\n");
    EXPECT_TRUE(FileExists(to + "/BIG.DAT"));
  }
}

}  // namespace
