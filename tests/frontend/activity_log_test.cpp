// The activity log in a scratch current directory: the line of each event,
// appending, and the removal of a partly received file.

#include "frontend/activity_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "peer_fixture.h"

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

  // A file of this engine, on the disk.
  void CurrentFile(uint8_t protocol, const std::string& name) {
    Common().ProtocolType = protocol;
    Common().FilePath = name;
    WriteFile(dir_ / name, "partial");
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

TEST_F(ActivityLogTest, ALogThatCannotBeOpenedRemovesNothing) {
  RunSettings.LogActivity = true;
  ASSERT_EQ(mkdir((dir_ / "Kestrix.LOG").c_str(), 0755), 0);
  CurrentFile(Xmodem, "PART.BIN");
  LogEvent(Engine(), EventReceiveAborted);
  EXPECT_TRUE(FileExists(dir_ / "PART.BIN"));
}

}  // namespace
