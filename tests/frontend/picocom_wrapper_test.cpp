// Inside picocom, as its users set it up: tools/kestrix-batch as the send
// and receive commands, the files typed at picocom's prompt, rz and sz on
// the other end of the line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/tmux_pane.h"
#include "frontend/peer_fixture.h"

namespace {

bool HavePicocom() { return std::system("command -v picocom rz sz >/dev/null 2>&1") == 0; }

// The last row with text on it: where picocom's prompt stands.
std::string LastRow(const std::string& shown) {
  const std::size_t end = shown.find_last_not_of(" \n");
  if (end == std::string::npos) return "";
  const std::size_t start = shown.rfind('\n', end);
  return shown.substr(start == std::string::npos ? 0 : start + 1,
                      end + 1 - (start == std::string::npos ? 0 : start + 1));
}

// Whether After follows the last Command picocom ran on the screen.
bool AfterCommand(const std::string& shown, const std::string& command, const std::string& after) {
  const std::size_t at = shown.rfind(command);
  return at != std::string::npos && shown.find(after, at) != std::string::npos;
}

TEST(PicocomWrapper, SendsABatchToRzAndReceivesFromSz) {
  if (!HaveTmux() || !HavePicocom()) GTEST_SKIP() << "tmux, picocom or lrzsz is not installed";
  ScratchDir dir;
  const std::string here = MakeSubdir(dir.Path(), "here"), there = MakeSubdir(dir.Path(), "there");
  const std::string one = SampleBytes(20000, 1), two = "a text file\n", back = SampleBytes(15000, 2);
  WriteFile(here + "/ONE.BIN", one);
  WriteFile(here + "/two.txt", two);
  WriteFile(there + "/BACK.BIN", back);
  CableLinks cable = PeerCable(dir.Path(), "--bps 115200");
  ASSERT_TRUE(cable.Ready());

  const std::string batch = std::string(KESTRIX_SOURCE_DIR) + "/tools/kestrix-batch";
  // The pane's command line takes no quotes of its own: a script does.
  WriteFile(dir / "picocom.sh", "cd '" + here + "' && KESTRIX='" + KestrixPath() +
                                    "' exec picocom -b 115200 --send-cmd '" + batch + " -Z -T' --receive-cmd '" +
                                    batch + " -Z -R' '" + cable.A() + "'\n");
  TmuxPane terminal("kestrix-picocom", "sh " + (dir / "picocom.sh"), 100, 30);
  auto shown = [&] { return terminal.Shown(); };
  ASSERT_TRUE(Eventually([&] { return shown().find("Terminal ready") != std::string::npos; })) << shown();

  {
    ShellProcess receiver("exec rz -q <'" + cable.B() + "' >'" + cable.B() + "'", PeerRun(there, dir / "rz.log"));
    terminal.Keys("C-a C-s");
    ASSERT_TRUE(Eventually([&] { return LastRow(shown()).find("*** file:") != std::string::npos; })) << shown();
    terminal.Keys("'ONE.BIN two.txt' Enter");
    EXPECT_TRUE(Eventually([&] { return AfterCommand(shown(), "-Z -T ONE.BIN", "*** exit status: 0 ***"); }, 20))
        << shown();
    EXPECT_EQ(receiver.Wait(10), 0);
  }
  // rz keeps names sent in capitals in small letters.
  EXPECT_EQ(ReadFile(there + "/one.bin"), one);
  EXPECT_EQ(ReadFile(there + "/two.txt"), two);

  // picocom takes its command keys again a moment after the last
  // command's status line, a longer one on a busy machine: a key that came
  // too soon is asked for again.
  auto prompted = [&] { return LastRow(shown()).find("*** file:") != std::string::npos; };
  for (int tries = 0; tries < 15 && !prompted(); ++tries) {
    terminal.Keys("C-a C-r");
    Eventually(prompted, 2);
  }
  ASSERT_TRUE(prompted()) << shown();
  terminal.Keys("Enter");
  ShellProcess sender("exec sz -q BACK.BIN <'" + cable.B() + "' >'" + cable.B() + "'", PeerRun(there, dir / "sz.log"));
  EXPECT_TRUE(Eventually([&] { return AfterCommand(shown(), "-Z -R", "*** exit status: 0 ***"); }, 20)) << shown();
  EXPECT_EQ(sender.Wait(10), 0);
  EXPECT_EQ(ReadFile(here + "/BACK.BIN"), back);
}

}  // namespace
