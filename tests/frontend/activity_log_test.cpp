// The activity log in a scratch current directory: the line of each event,
// appending, the names as the log shows them, and the removal of a partly
// received file, which only ever removes the file the receive created.

#include "frontend/activity_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine_fixture.h"
#include "peer_fixture.h"
#include "platform/dos/dos_files.h"

namespace {

class ActivityLogTest : public HookTest {
 protected:
  void SetUp() override {
    HookTest::SetUp();
    char* cwd = getcwd(nullptr, 0);
    saved_ = cwd;
    free(cwd);
    ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
  }
  void TearDown() override {
    if (chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << saved_;
    HookTest::TearDown();
  }

  // A file the engine's open procedure created, partly written and closed.
  void CurrentFile(uint8_t protocol, const std::string& name) {
    Common().ProtocolType = protocol;
    Common().FilePath = name;
    ASSERT_EQ(DosCreate(name, Common().DataFile), DosOk);
    std::size_t done = 0;
    DosWrite(Common().DataFile, "partial", 7, done);
    DosClose(Common().DataFile);
  }
  std::string Log() { return ReadFile(dir_ / "Kestrix.LOG"); }

  ScratchDir dir_;
  std::string saved_;
};

TEST_F(ActivityLogTest, OffItWritesNothingAndKeepsAPartialFile) {
  CurrentFile(Xmodem, "PART.BIN");
  LogEvent(Engine(), EventReceiveAborted);
  EXPECT_TRUE(FileExists(dir_ / "PART.BIN"));
  EXPECT_FALSE(FileExists(dir_ / "Kestrix.LOG"));
}

TEST_F(ActivityLogTest, EachEventsLineAppended) {
  RunSettings.LogActivity = true;
  const struct {
    uint8_t Protocol;
    uint8_t Event;
    const char* Line;  // empty: no line
  } events[] = {
      {Xmodem, EventReceiving, ""},
      {Zmodem, EventReceived, "Zmodem receive C:\\IN\\DATA.ZIP\r\n"},
      {Kermit, EventReceiveSkipped, "Kermit receive skipped C:\\IN\\DATA.ZIP\r\n"},
      {Ymodem, EventSending, ""},
      {Ymodem, EventSent, "Ymodem transmit C:\\IN\\DATA.ZIP\r\n"},
      {YmodemG, EventTransmitAborted, "YmodemG transmit aborted C:\\IN\\DATA.ZIP\r\n"},
      {Zmodem, EventTransmitSkipped, "Zmodem transmit skipped C:\\IN\\DATA.ZIP\r\n"},
      {Ascii, 8, ""},
  };
  std::string expected;
  for (const auto& e : events) {
    Common().ProtocolType = e.Protocol;
    Common().FilePath = "C:\\IN\\DATA.ZIP";
    LogEvent(Engine(), e.Event);
    expected += e.Line;
    EXPECT_EQ(Log(), expected) << "after event " << int(e.Event);
  }
}

TEST_F(ActivityLogTest, AnAbortedReceiveIsRemovedExceptZmodems) {
  RunSettings.LogActivity = true;
  CurrentFile(Xmodem, "PART.BIN");
  LogEvent(Engine(), EventReceiveAborted);
  EXPECT_FALSE(FileExists(dir_ / "PART.BIN"));
  EXPECT_EQ(Log(), "Xmodem receive aborted PART.BIN\r\n");

  // A Zmodem file stays for a later transfer to resume.
  CurrentFile(Zmodem, "RESUME.BIN");
  LogEvent(Engine(), EventReceiveAborted);
  EXPECT_TRUE(FileExists(dir_ / "RESUME.BIN"));
  EXPECT_EQ(Log(), "Xmodem receive aborted PART.BIN\r\nZmodem receive aborted RESUME.BIN\r\n");

  // Only an aborted receive removes the file.
  CurrentFile(Xmodem, "SENT.BIN");
  LogEvent(Engine(), EventTransmitAborted);
  EXPECT_TRUE(FileExists(dir_ / "SENT.BIN"));
}

// What stands under the name when an aborted receive is logged: only the
// file the engine's open created goes.  Everything else, inside the
// directory or outside it, is left as it was.
TEST_F(ActivityLogTest, OnlyTheFileTheReceiveCreatedIsRemoved) {
  RunSettings.LogActivity = true;
  ScratchDir outside;
  WriteFile(outside / "target", "outside");
  const struct Case {
    const char* Title;
    std::function<void()> Arrange;
    bool Removed;
  } cases[] = {
      {"created by the receive", [this] { CurrentFile(Xmodem, "PART.BIN"); }, true},
      {"there before: the open only found it",
       [this] {
         WriteFile(dir_ / "PART.BIN", "the user's");
         ASSERT_EQ(DosOpen("PART.BIN", DosReadOnly, Common().DataFile), DosOk);
         DosClose(Common().DataFile);
       },
       false},
      {"created, then another file put in its place",
       [this] {
         CurrentFile(Xmodem, "PART.BIN");
         ASSERT_EQ(rename((dir_ / "PART.BIN").c_str(), (dir_ / "MOVED.BIN").c_str()), 0);
         WriteFile(dir_ / "PART.BIN", "the user's");
       },
       false},
      {"an earlier file of the batch created, this name there before",
       [this] {
         CurrentFile(Ymodem, "FIRST.BIN");
         WriteFile(dir_ / "PART.BIN", "the user's");
       },
       false},
      {"a link to a file outside, which the create refused",
       [this, &outside] {
         ASSERT_EQ(symlink((outside / "target").c_str(), (dir_ / "PART.BIN").c_str()), 0);
         EXPECT_EQ(DosCreate("PART.BIN", Common().DataFile), DosAccessDenied);
       },
       false},
      {"a dangling link, which the create refused",
       [this, &outside] {
         ASSERT_EQ(symlink((outside / "nowhere").c_str(), (dir_ / "PART.BIN").c_str()), 0);
         EXPECT_EQ(DosCreate("PART.BIN", Common().DataFile), DosAccessDenied);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Title);
    for (const std::string& name : ListDir(dir_.Path())) unlink((dir_ / name).c_str());
    Common().DataFile = DosFile();
    c.Arrange();
    Common().ProtocolType = Xmodem;
    Common().FilePath = "PART.BIN";
    struct stat before;
    ASSERT_EQ(lstat((dir_ / "PART.BIN").c_str(), &before), 0);
    LogEvent(Engine(), EventReceiveAborted);
    struct stat after;
    EXPECT_EQ(lstat((dir_ / "PART.BIN").c_str(), &after) != 0, c.Removed);
    if (!c.Removed) {
      EXPECT_EQ(after.st_ino, before.st_ino);
    }
    EXPECT_EQ(Log(), "Xmodem receive aborted PART.BIN\r\n");
    EXPECT_EQ(ReadFile(outside / "target"), "outside");
  }
}

// Names come from the disk and from peers: control characters in them are
// shown as \xNN, so they neither act on a terminal nor split a line, and
// every other byte is written as it is.
TEST_F(ActivityLogTest, ControlCharactersInNamesAreShownAsHex) {
  RunSettings.LogActivity = true;
  const std::pair<std::string, std::string> names[] = {
      {"C:\\IN\\PLAIN-NAME_1~.TXT", "C:\\IN\\PLAIN-NAME_1~.TXT"},
      {"ESC\x1B[2JRED.TXT", "ESC\\x1B[2JRED.TXT"},
      {"BEL\a.TXT", "BEL\\x07.TXT"},
      {"LF\nZmodem receive FORGED", "LF\\x0AZmodem receive FORGED"},
      {"CR\rDEL\x7F.TXT", "CR\\x0DDEL\\x7F.TXT"},
      // clang-format off
      {"CSI\x9B" "31M.TXT", "CSI\\x9B" "31M.TXT"},          // a C1 byte alone
      {"CSI\xC2\x9B" "31M.TXT", "CSI\\xC2\\x9B" "31M.TXT"},  // the same C1 character in UTF-8
      {"GR\xC3\xB6\xC3\x9F" "E.TXT", "GR\xC3\xB6\xC3\x9F" "E.TXT"},  // UTF-8 text: kept
      // clang-format on
      {"\xC4\x9B.TXT", "\xC4\x9B.TXT"},
      {"CAF\xE9.TXT", "CAF\xE9.TXT"},              // a Latin-1 letter alone: kept
      {"\xE0\x80\x9B.TXT", "\xE0\\x80\\x9B.TXT"},  // no UTF-8: the C1 bytes shown
  };
  std::string expected;
  for (const auto& [name, shown] : names) {
    Common().ProtocolType = Zmodem;
    Common().FilePath = name;
    LogEvent(Engine(), EventSent);
    expected += "Zmodem transmit " + shown + "\r\n";
  }
  EXPECT_EQ(Log(), expected);
}

TEST_F(ActivityLogTest, ALogThatCannotBeOpenedRemovesNothing) {
  RunSettings.LogActivity = true;
  ASSERT_EQ(mkdir((dir_ / "Kestrix.LOG").c_str(), 0755), 0);
  CurrentFile(Xmodem, "PART.BIN");
  LogEvent(Engine(), EventReceiveAborted);
  EXPECT_TRUE(FileExists(dir_ / "PART.BIN"));
}

}  // namespace
