// The program in a real terminal (a tmux pane) during a transfer to a
// second run on the other end of the cable, both at 9600 bps: the status
// window shows in the alternate screen, Escape ends the transfer with the
// failure line, and the terminal is given back in the modes it had.

#include <gtest/gtest.h>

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

TEST(TerminalTransfer, StatusWindowShowsAndEscapeEndsTheTransferGivingTheTerminalBack) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
  // About forty seconds at 9600 bps: Escape comes long before the end.
  WriteFile(from + "/BIG.DAT", SampleBytes(40000, 3));
  CableLinks cable(dir.Path());
  ASSERT_TRUE(cable.Ready());

  const std::string script = "cd " + from + "; trap : INT; stty -g > ../before; " + KestrixPath() + " -P1 -D" +
                             cable.A + "@9600 -X1K -T -FBIG.DAT; echo exit=\\$?; stty -g > ../after; echo shell is back; " +
                             "exec sleep 60";
  TmuxPane terminal("kestrix-transfer", script);
  auto pane = [&] { return terminal.Shown(); };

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
  EXPECT_TRUE(terminal.AlternateScreen());
  EXPECT_NE(during.find("\u2553\u2500"), std::string::npos) << during;  // the frame's top left
  EXPECT_NE(during.find("Protocol     : Xmodem1KG"), std::string::npos) << during;
  EXPECT_NE(during.find("File name    : BIG.DAT"), std::string::npos) << during;
  EXPECT_NE(during.find("File size    : 40000"), std::string::npos) << during;

  terminal.Keys("Escape");
  EXPECT_TRUE(Eventually([&] { return pane().find("shell is back") != std::string::npos; })) << pane();
  const std::string after = pane();
  EXPECT_TRUE(after.find("\nTransfer failed 9902\nexit=0\n") != std::string::npos ||
              after.find("\nTransfer failed 2926\nexit=0\n") != std::string::npos)
      << after;
  EXPECT_FALSE(terminal.AlternateScreen());
  EXPECT_EQ(after.find("Kestrix Upload"), std::string::npos) << after;
  EXPECT_FALSE(ReadFile(dir / "before").empty());
  EXPECT_EQ(ReadFile(dir / "after"), ReadFile(dir / "before"));
  EXPECT_TRUE(terminal.CursorShown());
}

}  // namespace
