// The window unit and the keyboard in a real terminal: a tmux pane runs a
// small program that opens a window and reads keys.  The window must show
// in the alternate screen, keys must arrive, and every way out (Escape, a
// stop signal) must give the terminal back in the modes it had, on its
// main screen.

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "common/tmux_pane.h"

namespace {

class ScreenTmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/kestrix-tmux-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }

  void TearDown() override {
    if (dir_.empty()) return;
    pane_.reset();
    RunCommand("rm -rf " + dir_);
  }

  // Starts the demo in an 80x25 pane, between two snapshots of the
  // terminal's modes taken by the pane's shell.
  // Redirect, when given, takes the demo's standard input and output
  // away from the terminal, as a serial line on them would.
  void StartDemo(const std::string& redirect = "") {
    // A server of its own for each run: a server just told to end may
    // still hold its socket.
    pane_.reset();
    const std::string demo = std::string(KESTRIX_BINARY_DIR) + "/window_demo " + dir_ + "/pid" + redirect;
    // The shell outlives a Ctrl-C meant for the demo (a trap, unlike an
    // ignored signal, is not handed down to the demo).
    const std::string script = "trap : INT; stty -g > " + dir_ + "/before; " + demo + "; echo exit=\\$?; stty -g > " +
                               dir_ + "/after; echo shell is back; exec sleep 60";
    pane_ = std::make_unique<TmuxPane>("kestrix-test-" + std::to_string(++runs_), script);
  }

  std::string Pane() { return pane_->Shown(); }
  bool AlternateScreen() { return pane_->AlternateScreen(); }
  void Keys(const std::string& keys) { pane_->Keys(keys); }

  void ExpectWindowShown() {
    ASSERT_TRUE(Eventually([&] { return Pane().find("Press Escape to close") != std::string::npos; })) << Pane();
    EXPECT_TRUE(AlternateScreen());
    const std::string pane = Pane();
    EXPECT_NE(pane.find("\u2553\u2500"), std::string::npos) << pane;  // the frame's top left
    EXPECT_NE(pane.find(" Window demo "), std::string::npos);
  }

  void ExpectTerminalGivenBack(const std::string& exitLine) {
    ASSERT_TRUE(Eventually([&] { return Pane().find("shell is back") != std::string::npos; })) << Pane();
    const std::string pane = Pane();
    EXPECT_FALSE(AlternateScreen());
    EXPECT_NE(pane.find("window demo start"), std::string::npos) << pane;
    EXPECT_NE(pane.find(exitLine), std::string::npos) << pane;
    EXPECT_EQ(pane.find("Press Escape"), std::string::npos) << pane;
    EXPECT_FALSE(ReadFile(dir_ + "/before").empty());
    EXPECT_EQ(ReadFile(dir_ + "/after"), ReadFile(dir_ + "/before"));  // cooked again, as it was
    EXPECT_TRUE(pane_->CursorShown());
  }

  std::string dir_;
  std::unique_ptr<TmuxPane> pane_;
  static inline int runs_ = 0;  // across the tests of this process
};

TEST_F(ScreenTmuxTest, KeysReachTheWindowAndEscapeGivesTheTerminalBack) {
  StartDemo();
  ExpectWindowShown();
  Keys("Up");
  ASSERT_TRUE(Eventually([&] { return Pane().find("extended 72") != std::string::npos; })) << Pane();
  Keys("F5");
  ASSERT_TRUE(Eventually([&] { return Pane().find("extended 63") != std::string::npos; })) << Pane();
  Keys("x");
  ASSERT_TRUE(Eventually([&] { return Pane().find("key 120") != std::string::npos; })) << Pane();
  Keys("Escape");
  ExpectTerminalGivenBack("exit=0");
  EXPECT_NE(Pane().find("window demo end"), std::string::npos);
}

TEST_F(ScreenTmuxTest, AStopSignalGivesTheTerminalBackToo) {
  const struct {
    const char* key;  // typed, or else
    int signal;       // sent
    const char* exitLine;
  } ways[] = {
      {"C-c", 0, "exit=130"},
      {nullptr, SIGTERM, "exit=143"},
      {nullptr, SIGHUP, "exit=129"},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.key ? way.key : strsignal(way.signal));
    StartDemo();
    ExpectWindowShown();
    if (way.key) {
      Keys(way.key);
    } else {
      const std::string pid = ReadFile(dir_ + "/pid");
      ASSERT_FALSE(pid.empty());
      ASSERT_EQ(kill(std::stoi(pid), way.signal), 0);
    }
    ExpectTerminalGivenBack(way.exitLine);
    RunCommand("rm -f " + dir_ + "/*");
  }
}

TEST_F(ScreenTmuxTest, WithTheLineOnStandardInputAndOutputTheTerminalIsStillTheScreen) {
  StartDemo(" tty < /dev/null > " + dir_ + "/line");
  ExpectWindowShown();
  Keys("Escape");
  ExpectTerminalGivenBack("exit=0");
  EXPECT_NE(Pane().find("window demo end"), std::string::npos);
  EXPECT_EQ(ReadFile(dir_ + "/line"), "");  // nothing went to the line
}

// The window on terminals and locales other than a UTF-8 terminal with an
// alternate screen: the bytes the demo writes are recorded as the pane
// gets them.
class ScreenTerminalKindsTest : public ScreenTmuxTest {
 protected:
  // Runs the demo under Environment, in a pane whose output is recorded
  // from the start, and waits for its window.
  void StartRecorded(const std::string& environment, const std::string& shown) {
    pane_.reset();
    const std::string script = "while [ ! -e " + dir_ + "/go ]; do sleep 0.02; done; echo earlier line; " +
                               environment + " " + KESTRIX_BINARY_DIR +
                               "/window_demo; echo shell is back; exec sleep 60";
    pane_ = std::make_unique<TmuxPane>("kestrix-kinds-" + std::to_string(++runs_), script);
    pane_->RecordOutput(dir_ + "/sent");
    RunCommand("touch " + dir_ + "/go");
    ASSERT_TRUE(Eventually([&] { return Pane().find(shown) != std::string::npos; })) << Pane();
  }

  void EndAndExpectEarlierLinesKept() {
    Keys("Escape");
    ASSERT_TRUE(Eventually([&] { return Pane().find("shell is back") != std::string::npos; })) << Pane();
    const std::string pane = Pane();
    EXPECT_NE(pane.find("earlier line\n"), std::string::npos) << pane;
    EXPECT_LT(pane.find("earlier line"), pane.find("window demo end")) << pane;
    EXPECT_EQ(pane.find("Press Escape"), std::string::npos) << pane;
    EXPECT_FALSE(AlternateScreen());
  }

  bool LatinLocale(std::string& locpath) {
    locpath = dir_ + "/locales";
    RunCommand("mkdir -p " + locpath + " && localedef -f ISO-8859-1 -i en_US " + locpath +
               "/en_US.ISO-8859-1 2>/dev/null");
    return RunCommand("LOCPATH=" + locpath + " LC_ALL=en_US.ISO-8859-1 locale charmap 2>/dev/null") == "ISO-8859-1\n";
  }
};

bool HasHighBytes(const std::string& bytes) {
  for (unsigned char c : bytes)
    if (c >= 0x80) return true;
  return false;
}

TEST_F(ScreenTerminalKindsTest, EachTerminalAndLocaleGetsOnlyWhatItCanShow) {
  std::string locpath;
  const bool haveLatin = LatinLocale(locpath);
  const struct {
    std::string Environment;
    bool Alternate;     // the alternate screen is used
    bool Escapes;       // any escape sequence at all
    const char* Frame;  // the window's top left as the pane shows it
  } kinds[] = {
      {"LC_ALL=C.UTF-8", true, true, "\u2553\u2500"},
      {"LC_ALL=C", true, true, "+-----"},
      {"LOCPATH=" + locpath + " LC_ALL=en_US.ISO-8859-1", true, true, "+-----"},
      {"TERM=vt100 LC_ALL=C.UTF-8", false, true, "\u2553\u2500"},
      {"TERM=dumb LC_ALL=C.UTF-8", false, false, "Window demo  Press Escape to close"},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.Environment);
    if (!haveLatin && kind.Environment.find("ISO-8859-1") != std::string::npos) continue;
    StartRecorded(kind.Environment, kind.Frame);
    EXPECT_EQ(AlternateScreen(), kind.Alternate);
    EndAndExpectEarlierLinesKept();
    const std::string sent = ReadFile(dir_ + "/sent");
    EXPECT_EQ(sent.find("\x1b[?1049h") != std::string::npos, kind.Alternate);
    EXPECT_EQ(sent.find('\x1b') != std::string::npos, kind.Escapes) << sent;
    if (kind.Environment.find("UTF-8") == std::string::npos) {
      EXPECT_FALSE(HasHighBytes(sent)) << sent;
    }
    RunCommand("rm -f " + dir_ + "/go " + dir_ + "/sent");
  }
}

// GNU screen passes on no alternate screen (its "altscreen" is off unless
// set): the window is drawn below the user's lines, and only its rows are
// cleared at the end.
TEST_F(ScreenTerminalKindsTest, InGnuScreenTheUsersEarlierLinesStay) {
  if (RunCommand("command -v screen").empty()) GTEST_SKIP() << "GNU screen is not installed";
  {
    std::ofstream(dir_ + "/screenrc") << "startup_message off\n";
    std::ofstream(dir_ + "/inner") << "echo earlier line 1; echo earlier line 2; " << KESTRIX_BINARY_DIR
                                   << "/window_demo; echo shell is back; exec sleep 60\n";
  }
  pane_ =
      std::make_unique<TmuxPane>("kestrix-gnu-screen", "exec screen -c " + dir_ + "/screenrc sh " + dir_ + "/inner");
  ASSERT_TRUE(Eventually([&] { return Pane().find("Press Escape to close") != std::string::npos; })) << Pane();
  const std::string during = Pane();
  EXPECT_NE(during.find("earlier line 1\nearlier line 2\n"), std::string::npos) << during;
  EXPECT_LT(during.find("earlier line 2"), during.find(" Window demo ")) << during;
  Keys("Escape");
  ASSERT_TRUE(Eventually([&] { return Pane().find("shell is back") != std::string::npos; })) << Pane();
  const std::string after = Pane();
  EXPECT_NE(after.find("earlier line 1\nearlier line 2\nwindow demo start\n"), std::string::npos) << after;
  EXPECT_NE(after.find("\nwindow demo end\n"), std::string::npos) << after;
  EXPECT_EQ(after.find("Window demo "), std::string::npos) << after;
  EXPECT_EQ(after.find("\u2551"), std::string::npos) << after;
}

}  // namespace
