// Capturing: what arrives is stored as it came, in blocks of at most 60,
// until Ctrl-Z (kept), a minute of silence (on the test clock, one tick
// per poll) or the abort key; the refusals and failures of a capture.

#include <cstdio>
#include <string>
#include <vector>

#include "ascii_fixture.h"
#include "port/port_operations.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/memory.h"
#include "support/status.h"

namespace {

using AsciiReceiveTest = AsciiTest;

TEST_F(AsciiReceiveTest, CtrlZEndsTheCaptureAndIsKept) {
  Line.Arrive("HELLO\r\n\x1amore");
  Capture("CAPTURE.TXT");
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(ReadFile("CAPTURE.TXT"), std::string("HELLO\r\n\x1a"));
  EXPECT_EQ(Events, (std::vector<uint8_t>{EventReceiving, EventReceived}));
  EXPECT_EQ(Engine->Common->BlockNumber, 1);  // lines
  EXPECT_EQ(Engine->Common->BytesDone, 8);
  EXPECT_EQ(Starts, 1);
  EXPECT_EQ(Ends, 1);
  // What followed the Ctrl-Z is left for whoever reads the port next.
  EXPECT_EQ(InputCount(Line.Port()), 4);
}

TEST_F(AsciiReceiveTest, SilenceOfAMinuteEndsWithAnEmptyFile) {
  Capture("CAPTURE.TXT");
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(ReadFile("CAPTURE.TXT"), "");
  EXPECT_EQ(Events, (std::vector<uint8_t>{EventReceiving, EventReceived}));
  // The port is not held by a protocol: the error hook hears the time-out
  // with its full code.
  EXPECT_EQ(Line.Reported(), (std::vector<uint16_t>{StatusTimeout + NonFatalOffset}));
  // One tick per poll: the wait lasted the 1092 ticks of a minute.
  EXPECT_GE(Line.Polls(), 1092);
  EXPECT_LT(Line.Polls(), 1100);
}

TEST_F(AsciiReceiveTest, ShorterSilenceDoesNotEndTheCapture) {
  Line.Arrive("AB");
  Line.SetPeer([](MemoryPort& m) {
    if (m.Polls() == 1000) m.Arrive("CD\x1a");
    return false;
  });
  Capture("CAPTURE.TXT");
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(ReadFile("CAPTURE.TXT"), std::string("ABCD\x1a"));
  EXPECT_TRUE(Line.Reported().empty());
}

TEST_F(AsciiReceiveTest, BurstIsStoredInBlocksOfAtMost60) {
  std::string burst;
  for (int i = 0; i < 150; ++i) burst += static_cast<char>(i == 26 ? 'z' : i);
  Line.Arrive(burst);
  Capture("CAPTURE.TXT");
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(WrittenBlocks, (std::vector<uint16_t>{60, 60, 30}));
  EXPECT_TRUE(ReadFile("CAPTURE.TXT") == burst);
  // After every block the status line says how to end the capture.
  int escNotes = 0;
  for (uint16_t s : StatusSeen) escNotes += s == StatusAsciiReceiveEsc;
  EXPECT_EQ(escNotes, 3);
}

TEST_F(AsciiReceiveTest, AbortKeyKeepsWhatWasCaptured) {
  const std::string received(70, 'x');
  Line.Arrive(received);
  Line.SetPeer([](MemoryPort& m) { return m.Polls() >= 5; });
  Capture("CAPTURE.TXT");
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(ReadFile("CAPTURE.TXT"), received);
  EXPECT_EQ(WrittenBlocks, (std::vector<uint16_t>{60, 10}));
  EXPECT_EQ(Events, (std::vector<uint8_t>{EventReceiving, EventReceived}));
  EXPECT_EQ(Line.Reported(), (std::vector<uint16_t>{StatusUserAbort + NonFatalOffset}));
}

TEST_F(AsciiReceiveTest, CharacterWithALineErrorIsStillStored) {
  Line.Port()->LineStatus |= 0x02;  // an overrun seen before these arrived
  Line.Arrive("AB\x1a");
  Capture("CAPTURE.TXT");
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(ReadFile("CAPTURE.TXT"), std::string("AB\x1a"));
  EXPECT_EQ(Line.Reported(), (std::vector<uint16_t>{StatusOverrun + NonFatalOffset}));
}

bool RejectAll(EngineRecord*) { return false; }

TEST_F(AsciiReceiveTest, RefusalsAndFailures) {
  struct Case {
    const char* Name;
    bool ExistingFile;
    uint8_t Action;
    bool Reject;
    bool NoName;
    uint16_t Status;
    std::vector<uint8_t> Events;
    const char* Stored;  // in CAPTURE.TXT
  };
  const std::vector<Case> cases = {
      {"no name", false, RenameIncoming, false, true, StatusNoFileName, {}, "<missing>"},
      // clang-format off
      {"rejected", false, RenameIncoming, true, false, StatusFileRejected + NonFatalOffset,
       {EventReceiving, EventReceiveSkipped}, "<missing>"},
      {"existing refused", true, RefuseExisting, false, false, StatusFileExists + NonFatalOffset,
       {EventReceiving, EventReceiveAborted}, "old"},
      {"existing renamed", true, RenameIncoming, false, false, StatusOk,
       {EventReceiving, EventReceived}, "old"},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Renew();
    std::remove(HostPath("CAPTURE.TXT").c_str());
    std::remove(HostPath("$APTURE.TXT").c_str());
    if (c.ExistingFile) WriteFile("CAPTURE.TXT", "old");
    SetExistingFileAction(Engine, c.Action);
    if (c.Reject) Engine->Common->AcceptIncomingHook = RejectAll;
    ClearInput(Line.Port());
    Line.Arrive("new\x1a");
    if (c.NoName) {
      AsciiReceive(Engine);
    } else {
      Capture("CAPTURE.TXT");
    }
    EXPECT_EQ(LastStatus, c.Status);
    EXPECT_EQ(Events, c.Events);
    EXPECT_EQ(ReadFile("CAPTURE.TXT"), c.Stored);
    EXPECT_EQ(Ends, 1);
  }
  EXPECT_EQ(ReadFile("$APTURE.TXT"), std::string("new\x1a"));
}

TEST_F(AsciiReceiveTest, NoMemoryForTheBlockBuffer) {
  SimulateAllocationFailure(0);
  Capture("CAPTURE.TXT");
  SimulateAllocationFailure(-1);
  EXPECT_EQ(LastStatus, StatusOutOfMemory);
  EXPECT_EQ(ReadFile("CAPTURE.TXT"), "<missing>");
  EXPECT_EQ(Ends, 1);
}

TEST(AsciiCreate, SettingsAndAllocationFailures) {
  MemoryPort line;
  AsciiRecord* engine = nullptr;
  CreateAscii(engine, line.Port());
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->Common->ProtocolType, Ascii);
  EXPECT_EQ(engine->Common->BlockLength, 60);
  EXPECT_EQ(engine->EolChar, 13);
  EXPECT_EQ(engine->AsciiRxTimeout, 1092);
  EXPECT_EQ(engine->InterCharDelay, 0);
  EXPECT_EQ(engine->InterLineDelay, 0);
  SetAsciiPacing(engine, 3, 100);
  EXPECT_EQ(engine->InterCharDelay, 3);
  EXPECT_EQ(engine->InterLineDelay, 100);
  DestroyAscii(engine);
  EXPECT_EQ(engine, nullptr);
  DestroyAscii(engine);

  // The protocol record, then the engine record, cannot be had.
  for (int32_t successes : {0, 1}) {
    SimulateAllocationFailure(successes);
    CreateAscii(engine, line.Port());
    SimulateAllocationFailure(-1);
    EXPECT_EQ(LastStatus, StatusOutOfMemory);
    EXPECT_EQ(engine, nullptr);
  }
}

}  // namespace
