// The status window on terminals of every size, during a real transfer
// in a tmux pane that the user resizes: at 80x25 or more the window as it
// is, in its place; below that a compact view of the same figures; never a
// row the terminal wrapped; the user's screen back at the end with the
// file's report line on it.  And with standard output a file, the report
// line on standard error.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/tmux_pane.h"
#include "peer_fixture.h"

namespace {

// getline drops the newline and adds no element for a trailing one, while blank rows inside the
// text stay as empty strings. An index into the result is therefore the screen row counted from 0.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The characters of a UTF-8 line (each takes one column here).
std::size_t Width(const std::string& line) {
  std::size_t width = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the three bytes E2 95 91
  // of a frame character add 1.
  for (unsigned char c : line) width += (c & 0xC0) != 0x80;
  return width;
}

bool StartsWith(const std::string& line, const std::string& start) { return line.rfind(start, 0) == 0; }

TEST(TerminalSizes, TheWindowFollowsTheTerminalsSizeWithoutAWrappedRow) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
  // The transfer must still be running when the last size has been checked and Escape is typed.
  WriteFile(from + "/BIG.DAT", SampleBytes(40000, 7));  // forty seconds at 9600 bps
  CableLinks cable = PeerCable(dir.Path());
  ASSERT_TRUE(cable.Ready());
  // The echo before the program leaves a line on the normal screen to look for afterwards, and the
  // sleep keeps the pane open so that the restored screen can still be read.
  TmuxPane terminal("kestrix-sizes", "cd " + from + "; echo earlier line; " + KestrixPath() + " -P1 -D" + cable.A() +
                                         "@9600 -X1K -T -FBIG.DAT; echo exit=\\$?; echo shell is back; exec sleep 60");
  // The receiver is started only once the sender is waiting on the line, since in Xmodem it is the
  // receiver's start character that sets the transfer going.
  ASSERT_TRUE(Eventually([&] { return terminal.Shown().find("Protocol handshake in progress") != std::string::npos; }))
      << terminal.Shown();
  ShellProcess receiver("exec '" + KestrixPath() + "' -P2 -D" + cable.B() + "@9600 -X1K -R -FBIG.DAT",
                        PeerRun(to, dir / "received"));

  enum View { Whole, Rows, OneLine };
  // 80x24 is wide enough but one row short, so it must already give the compact view. The last
  // entry goes back to 80x25 to check that the whole window returns after the smallest view.
  const struct {
    int Columns, Rows;
    View Shows;
  } sizes[] = {
      {80, 25, Whole}, {120, 40, Whole}, {80, 24, Rows}, {60, 20, Rows}, {40, 6, OneLine}, {80, 25, Whole},
  };
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.Columns) + "x" + std::to_string(size.Rows));
    terminal.Resize(size.Columns, size.Rows);
    // The program redraws some time after the resize, so this is polled until the expected view is
    // there.
    auto inPlace = [&] {
      const std::vector<std::string> rows = Lines(terminal.Shown());
      if (rows.size() < 6) return false;
      switch (size.Shows) {
        case Whole:
          return rows[3].find(" Kestrix Upload ") != std::string::npos &&
                 rows[4].find("\u2551 Protocol     : Xmodem1KG       Block check  : Crc16") != std::string::npos &&
                 rows[5].find("\u2551 File name    : BIG.DAT         File size    : 40000") != std::string::npos &&
                 rows[7].find("\u2551 Bytes sent   : ") != std::string::npos &&
                 rows[14].find("\u2551 Progress: \u2593") != std::string::npos;
        case Rows:
          // The compact view starts at the top row with the same labels but no border. A border
          // character anywhere would be a remnant of the larger window.
          return rows[0] == "Kestrix Upload" &&
                 StartsWith(rows[1], "Protocol     : Xmodem1KG       Block check  : Crc16") &&
                 StartsWith(rows[2], "File name    : BIG.DAT         File size    : 40000") &&
                 StartsWith(rows[4], "Bytes sent   : ") && terminal.Shown().find("\u2551") == std::string::npos;
        case OneLine:
          return std::regex_search(rows[0], std::regex("^Xmodem1KG BIG\\.DAT [0-9]+/40000 [0-9]+% [0-9]+ CPS")) &&
                 std::regex_search(rows[1], std::regex("^[0-9:]+ left - "));
      }
      return false;
    };
    EXPECT_TRUE(Eventually(inPlace, 5)) << terminal.Shown();
    // A wrapped row shows as two rows but joins into one: 70 characters on 60 columns would make
    // the joined text one line shorter than the shown text, and that line wider than the terminal.
    const std::vector<std::string> joined = Lines(terminal.ShownJoined());
    EXPECT_EQ(joined.size(), Lines(terminal.Shown()).size()) << terminal.ShownJoined();  // nothing wrapped
    for (const std::string& line : joined) EXPECT_LE(Width(line), static_cast<std::size_t>(size.Columns)) << line;
    EXPECT_TRUE(terminal.AlternateScreen());
  }

  terminal.Keys("Escape");
  // The shell prints this after the program has exited, so the checks below see the terminal as it
  // was handed back.
  ASSERT_TRUE(Eventually([&] { return terminal.Shown().find("shell is back") != std::string::npos; }))
      << terminal.Shown();
  const std::string after = terminal.Shown();
  EXPECT_FALSE(terminal.AlternateScreen());
  EXPECT_NE(after.find("earlier line\n"), std::string::npos) << after;
  // Without -E the exit code is 0 even for an aborted transfer. The report line comes first, then
  // a blank line and the failure line, with either of two status numbers accepted.
  EXPECT_TRUE(std::regex_search(
      after, std::regex("\nBIG\\.DAT: [0-9]+ bytes in [0-9]+\\.[0-9] s, [0-9]+ CPS, 0 errors, aborted\n\nTransfer "
                        "failed (9902|2926)\nexit=0\n")))
      << after;
  EXPECT_EQ(after.find("Kestrix Upload"), std::string::npos) << after;
  EXPECT_TRUE(terminal.CursorShown());
}

TEST(TerminalSizes, WithStandardOutputAFileEachFileIsReportedOnStandardError) {
  ScratchDir dir;
  const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
  WriteFile(from + "/ONE.DAT", SampleBytes(20000, 8));
  WriteFile(from + "/TWO.DAT", SampleBytes(3000, 9));
  CableLinks cable = PeerCable(dir.Path());
  ASSERT_TRUE(cable.Ready());
  ShellProcess receiver("exec '" + KestrixPath() + "' -P2 -D" + cable.B() + "@max -Z -R > ../rout 2> ../rerr",
                        PeerRun(to, ""));
  // The quotes keep the shell from treating the mask as a pattern, so the program itself finds
  // both files.
  ShellProcess sender("exec '" + KestrixPath() + "' -P1 -D" + cable.A() + "@max -Z -T '-F*.DAT' > ../out 2> ../err",
                      PeerRun(from, ""));
  // Both programs must have ended before their redirected output is read, or a report line could
  // still be missing.
  ASSERT_EQ(sender.Wait(60), 0);
  ASSERT_EQ(receiver.Wait(30), 0);
  const std::regex report("(ONE\\.DAT: 20000|TWO\\.DAT: 3000) bytes in [0-9]+\\.[0-9] s, [0-9]+ CPS, 0 errors\n");
  for (const char* side : {"err", "rerr"}) {
    SCOPED_TRACE(side);
    const std::string err = ReadFile(dir / side);
    // The default-constructed iterator marks the end, so the distance is the number of report
    // lines. A surplus line fails the test just as a missing one does.
    EXPECT_EQ(std::distance(std::sregex_iterator(err.begin(), err.end(), report), std::sregex_iterator()), 2) << err;
  }
  // Standard output keeps the console's text alone.
  EXPECT_NE(ReadFile(dir / "out").find("Zmodem transfer complete"), std::string::npos) << ReadFile(dir / "out");
  // These words are part of the report line, so finding none shows that no report went to standard
  // output.
  EXPECT_EQ(ReadFile(dir / "out").find("bytes in"), std::string::npos);
}

}  // namespace
