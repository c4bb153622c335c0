/*
 * Checks the protocol record's operations on the fixture's engine: creation, setters and getters,
 * progress figures, status nesting and the wait for transmit space. The tests write record and
 * port fields directly, call one operation and compare the result, so no characters need to move.
 * Hooks are plain functions, so what they record or answer is kept in file-level variables that
 * each test sets for itself. LastStatus is global too and is preset wherever an old value would
 * change the outcome.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/clock/bios_ticks.h"
#include "protocol/file_buffering.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "protocol_fixture.h"
#include "support/memory.h"

namespace {

using ProtocolOperations = ProtocolTest;

TEST_F(ProtocolOperations, CreateSetsTheInitialValues) {
  const ProtocolRecord& p = *engine_.Common;
  EXPECT_EQ(p.Port, &port_);
  EXPECT_EQ(p.FileSize, 0);
  EXPECT_EQ(p.FileDate, 0u);
  EXPECT_EQ(p.StatusHook, IgnoreStatus);
  EXPECT_EQ(p.BlockCheck, NoCheck);
  EXPECT_EQ(p.HandshakeTicks, 182);
  EXPECT_EQ(p.HandshakeTries, 10);
  EXPECT_EQ(p.BlockLength, 128);
  EXPECT_EQ(p.ProtocolOptions, 0);
  EXPECT_EQ(p.OutputWaitTicks, 1092);
  EXPECT_EQ(p.InitialOffset, 0);
  EXPECT_TRUE(p.FilePath.empty());
  EXPECT_EQ(p.NextFileHook, NextMatchingFile);
  EXPECT_TRUE(p.SearchMask.empty());
  EXPECT_TRUE(p.ReceiveDirectory.empty());
  EXPECT_EQ(p.LogHook, IgnoreLog);
  EXPECT_EQ(p.AcceptIncomingHook, AcceptAnyFile);
  EXPECT_EQ(p.BytesLeft, 0);
  EXPECT_EQ(p.BytesDone, 0);
  EXPECT_EQ(p.TransferElapsed, 0);
  EXPECT_EQ(p.StatusDepth, 0);
  // A tenth of the Baud that SetUp gives the port: 2400 / 10 = 240.
  EXPECT_EQ(p.LineCps, 240);  // 2400 baud
  EXPECT_EQ(p.BlockOverhead, 0);
  EXPECT_EQ(p.TurnaroundMs, 0);
  EXPECT_EQ(p.OpenReadingProc, OpenForReading);
  EXPECT_EQ(p.ReadBlockProc, ReadFileBlock);
  EXPECT_EQ(p.CloseReadingProc, CloseAfterReading);
  EXPECT_EQ(p.OpenWritingProc, OpenForWriting);
  EXPECT_EQ(p.WriteBlockProc, WriteFileBlock);
  EXPECT_EQ(p.CloseWritingProc, CloseAfterWriting);
  EXPECT_EQ(p.ExistingFileAction, RefuseExisting);
  EXPECT_FALSE(p.FileIsOpen);
  EXPECT_EQ(p.FileBuffer, nullptr);
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_TRUE(AcceptAnyFile(&engine_));
}

TEST_F(ProtocolOperations, CreateWithoutMemoryGivesNullAndStatus8) {
  // A copy of the pointer: clearing it leaves engine_.Common intact, so TearDown can still destroy
  // the fixture's own record.
  ProtocolRecord* common = engine_.Common;  // must be cleared
  // The count is the number of allocations that still succeed, so 0 fails the very next one and -1
  // switches the simulation off again. Without the second call the failure would last into later
  // tests.
  SimulateAllocationFailure(0);
  CreateProtocolRecord(common, &port_, 0);
  SimulateAllocationFailure(-1);
  EXPECT_EQ(common, nullptr);
  EXPECT_EQ(LastStatus, StatusOutOfMemory);
  // Exactly one report, carrying the same code as LastStatus with no offset added.
  EXPECT_EQ(Reported, std::vector<uint16_t>{StatusOutOfMemory});
  DestroyProtocolRecord(common);  // null-safe
  EXPECT_EQ(common, nullptr);
}

TEST_F(ProtocolOperations, NamesOfTypesAndChecks) {
  EXPECT_EQ(ProtocolNames[Xmodem], "Xmodem");
  EXPECT_EQ(ProtocolNames[Xmodem1KG], "Xmodem1KG");
  EXPECT_EQ(ProtocolNames[Ascii], "Ascii");
  EXPECT_EQ(ProtocolNames[UserProt3], "UserProt3");
  EXPECT_EQ(BlockCheckNames[NoCheck], "No check ");
  EXPECT_EQ(BlockCheckNames[Crc16], "Crc16    ");
  EXPECT_EQ(BlockCheckNames[CrcKermit], "Crckermit");
  // Names shorter than nine characters are padded with blanks, so the column width stays constant.
  for (const auto& name : BlockCheckNames) EXPECT_EQ(name.size(), 9u);
}

TEST_F(ProtocolOperations, SetHandshakeKeepsWhatIsGivenAsZero) {
  struct Case {
    uint16_t wait, retries, ticks, tries;
  };
  const Case cases[] = {{0, 0, 182, 10}, {91, 0, 91, 10}, {0, 3, 182, 3}, {364, 5, 364, 5}};
  for (const Case& c : cases) {
    // Both fields go back to their defaults in each round; otherwise a zero argument would keep
    // the previous case's value. With 91 and 0 the ticks become 91 and the tries stay 10.
    engine_.Common->HandshakeTicks = 182;
    engine_.Common->HandshakeTries = 10;
    SetHandshake(&engine_, c.wait, c.retries);
    EXPECT_EQ(engine_.Common->HandshakeTicks, c.ticks) << c.wait << "," << c.retries;
    EXPECT_EQ(engine_.Common->HandshakeTries, c.tries) << c.wait << "," << c.retries;
  }
}

TEST_F(ProtocolOperations, SettersAndGetters) {
  SetExistingFileAction(&engine_, RenameIncoming);
  EXPECT_EQ(engine_.Common->ExistingFileAction, RenameIncoming);
  AddProtocolOptions(&engine_, 0x0001);
  // The second call must leave the first call's bit set: 0x0001 and 0x0100 together give 0x0101.
  AddProtocolOptions(&engine_, 0x0100);
  EXPECT_EQ(engine_.Common->ProtocolOptions, 0x0101);

  ProtocolRecord& p = *engine_.Common;
  // The values differ from one another, so a getter that returns a neighbouring field shows up.
  p.ProtocolType = Zmodem;
  p.BlockCheck = Crc32;
  p.InitialOffset = 1000;
  p.TransferElapsed = 77;
  p.BlockErrors = 2;
  p.TotalErrors = 9;
  EXPECT_EQ(GetProtocolType(&engine_), Zmodem);
  EXPECT_EQ(GetBlockCheck(&engine_), Crc32);
  EXPECT_EQ(GetInitialOffset(&engine_), 1000);
  EXPECT_EQ(GetElapsedTicks(&engine_), 77);
  EXPECT_EQ(GetBlockErrors(&engine_), 2);
  EXPECT_EQ(GetTotalErrors(&engine_), 9);
  EXPECT_EQ(GetBlockLength(&engine_), 128);
}

TEST_F(ProtocolOperations, GetFileNameIsThePartAfterTheLastDelimiter) {
  const std::pair<const char*, std::string> cases[] = {
      {"C:\\IN\\REPORT.TXT", "REPORT.TXT"},
      {"C:REPORT.TXT", "REPORT.TXT"},
      {"REPORT.TXT", "REPORT.TXT"},
      {"C:\\IN\\", ""},
      {"", ""},
  };
  // The colon counts as a delimiter as well as the backslash, and a path that ends in a delimiter
  // has an empty name. GetFilePath returns the path unchanged in each case.
  for (const auto& [path, name] : cases) {
    engine_.Common->FilePath = path;
    EXPECT_EQ(GetFileName(&engine_), name) << path;
    EXPECT_EQ(GetFilePath(&engine_), path);
  }
  // A name of 70 characters is cut to its first 64, counted from the delimiter and not from the
  // start of the path.
  std::string longName(70, 'N');
  engine_.Common->FilePath = "C:\\" + longName;
  EXPECT_EQ(GetFileName(&engine_), longName.substr(0, 64));
}

TEST_F(ProtocolOperations, BytesDoneLeavesOutWhatWaitsInTheTransmitBuffer) {
  struct Case {
    uint16_t waiting;
    int32_t bytesDone, expected;
  };
  // BlockLength 128, BlockOverhead 5: 300 waiting bytes are two whole
  // blocks' framing (10) and 290 data bytes; up to one block is not
  // deducted; the result never falls below 0.
  const Case cases[] = {{300, 5000, 4710}, {100, 5000, 5000}, {128, 5000, 5000},
                        {129, 5000, 4876}, {300, 200, 0},     {0, 0, 0}};
  ProtocolRecord& p = *engine_.Common;
  p.BlockLength = 128;
  p.BlockOverhead = 5;
  p.FileSize = 5000;
  for (const Case& c : cases) {
    port_.OutCount = c.waiting;
    p.BytesDone = c.bytesDone;
    // 129 waiting bytes contain one whole block's framing, so 129 - 5 = 124 are deducted and 5000
    // - 124 = 4876 remain. At exactly 128 nothing is deducted yet.
    EXPECT_EQ(GetBytesDone(&engine_), c.expected) << c.waiting << "," << c.bytesDone;
    // Bytes left and blocks done follow the corrected figure, not the raw field: 4710 done leaves
    // 290 and makes 36 whole blocks.
    EXPECT_EQ(GetBytesLeft(&engine_), 5000 - c.expected);
    EXPECT_EQ(GetBlocksDone(&engine_), c.expected / 128);
  }
  p.BytesDone = 6000;  // more than the header announced
  // With nothing waiting, 6000 done of 5000 would leave -1000; the result stops at 0.
  port_.OutCount = 0;
  EXPECT_EQ(GetBytesLeft(&engine_), 0);
}

TEST_F(ProtocolOperations, EstimateSeconds) {
  struct Case {
    uint16_t lineCps, blockLength, overhead, turnaround;
    int32_t bytes, seconds;
  };
  const Case cases[] = {
      {240, 128, 5, 1000, 100000, 1234},  // allowance 240, efficiency 34, rate 81
      {240, 128, 5, 1000, 0, 0},
      {0, 128, 5, 1000, 100000, 0},
      {11520, 1024, 20, 0, 1048576, 92},  // efficiency 98, rate 11289
  };
  // The first case cuts off fractions at each step: one second of turnaround at 240 cps costs 240
  // characters, 128 of 128 + 5 + 240 is 34 percent, 34 percent of 240 is 81, and 100000 / 81 is
  // 1234. A line speed of 0 gives 0 seconds instead of a division by zero.
  for (const Case& c : cases) {
    ProtocolRecord& p = *engine_.Common;
    p.LineCps = c.lineCps;
    p.BlockLength = c.blockLength;
    p.BlockOverhead = c.overhead;
    p.TurnaroundMs = c.turnaround;
    EXPECT_EQ(EstimateSeconds(&engine_, c.bytes), c.seconds) << c.lineCps << " " << c.bytes;
  }
}

std::vector<std::pair<bool, bool>> statusCalls;
void RecordStatus(EngineRecord*, bool Starting, bool Ending) {
  statusCalls.emplace_back(Starting, Ending);
  LastStatus = 4242;  // a hook cannot change a transfer's result
}

TEST_F(ProtocolOperations, StatusNestingCallsStartingAndEndingOnceEach) {
  statusCalls.clear();
  SetStatusHook(&engine_, RecordStatus);

  EndStatus(&engine_);  // nothing open: no call
  EXPECT_TRUE(statusCalls.empty());

  // Any value other than the hook's 4242 and StatusOk serves here; finding it unchanged at the end
  // proves that the status calls put LastStatus back after the hook.
  LastStatus = StatusHandshakeInProgress;
  BeginStatus(&engine_);
  BeginStatus(&engine_);
  ReportStatus(&engine_, false, false);
  EndStatus(&engine_);
  EndStatus(&engine_);
  // One more end than begins: it must neither call the hook nor take the depth below 0.
  EndStatus(&engine_);
  EXPECT_EQ(LastStatus, StatusHandshakeInProgress);
  EXPECT_EQ(engine_.Common->StatusDepth, 0);
  const std::vector<std::pair<bool, bool>> expected = {
      {true, false}, {false, false}, {false, false}, {false, false}, {false, true}};
  // Only the outermost begin passes Starting and only the matching last end passes Ending; the
  // inner pair and the plain report arrive as false, false.
  EXPECT_EQ(statusCalls, expected);
}

TEST_F(ProtocolOperations, ClearCountersKeepsTheSizeInsideAStatusLevel) {
  ProtocolRecord& p = *engine_.Common;
  // Sets the counters to nonzero values, so each one that ClearCounters resets is seen to change.
  auto fill = [&p] {
    p.FileSize = 1000;
    p.BytesLeft = 600;
    p.BytesDone = 400;
    p.TransferElapsed = 33;
    p.BlockErrors = 1;
    p.TotalErrors = 4;
    p.BlockNumber = 7;
  };
  fill();
  ClearCounters(&engine_);
  EXPECT_EQ(p.FileSize, 0);
  EXPECT_EQ(p.BytesLeft, 0);
  EXPECT_EQ(p.BytesDone, 0);
  EXPECT_EQ(p.TransferElapsed, 0);
  EXPECT_EQ(p.BlockErrors, 0);
  EXPECT_EQ(p.TotalErrors, 0);
  EXPECT_EQ(p.BlockNumber, 0);

  fill();
  // With a status level open, FileSize and BytesLeft survive while the progress and error counters
  // still go to 0.
  BeginStatus(&engine_);
  ClearCounters(&engine_);
  EXPECT_EQ(p.FileSize, 1000);
  EXPECT_EQ(p.BytesLeft, 600);
  EXPECT_EQ(p.BytesDone, 0);
  EXPECT_EQ(p.TotalErrors, 0);
  EXPECT_EQ(p.BlockNumber, 0);
}

bool abortNow = false;
bool AbortWhenAsked() { return abortNow; }

TEST_F(ProtocolOperations, WaitForTransmitSpace) {
  // Since each read advances the clock, the time-out below arrives after a few polls without real
  // waiting.
  SetTestTickCount(1000, 1);  // the clock moves one tick per read
  port_.OutSize = 4096;

  // Leaves exactly 1029 bytes free, the smallest space that satisfies the request.
  port_.OutCount = 4096 - 1029;
  LastStatus = StatusOk;
  EXPECT_TRUE(WaitForTransmitSpace(&engine_, 1029, 5));
  EXPECT_EQ(LastStatus, StatusOk);

  // Leaves 1028 free, one byte short.
  port_.OutCount = 4096 - 1028;  // never drains: time-out
  EXPECT_FALSE(WaitForTransmitSpace(&engine_, 1029, 5));
  EXPECT_EQ(LastStatus, StatusTimeout);

  abortNow = true;
  port_.AbortHook = AbortWhenAsked;
  // The time-out from the step before must be cleared first, because an old error status alone
  // makes the wait fail. The limit of 1000 ticks is long enough for the abort to be what ends it.
  LastStatus = StatusOk;
  EXPECT_FALSE(WaitForTransmitSpace(&engine_, 1029, 1000));
  EXPECT_EQ(LastStatus, StatusUserAbort);
  abortNow = false;

  // A status left by an earlier operation is not cleared.
  port_.OutCount = 0;
  LastStatus = StatusBlockCheckError;
  // The whole buffer is free, yet the result is false because of the earlier status.
  EXPECT_FALSE(WaitForTransmitSpace(&engine_, 1029, 5));
  EXPECT_EQ(LastStatus, StatusBlockCheckError);
  UseRealClock();
}

}  // namespace
