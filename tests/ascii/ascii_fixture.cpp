/*
 * Builds an ASCII engine on the memory port for each test and taps its log, status and write
 * hooks. The hooks are plain functions without a test argument, so they reach the running test
 * through Current, which SetUp sets before it creates the engine and TearDown clears after
 * destroying it.
 */
#include "ascii_fixture.h"

#include <fstream>
#include <iterator>

#include "common/test_files.h"
#include "protocol/file_buffering.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"

AsciiTest* AsciiTest::Current = nullptr;

namespace {

void RecordLog(EngineRecord*, uint8_t Event) { AsciiTest::Current->Events.push_back(Event); }

void RecordStatus(EngineRecord*, bool Starting, bool Ending) {
  AsciiTest* t = AsciiTest::Current;
  t->StatusSeen.push_back(LastStatus);
  if (Starting) ++t->Starts;
  if (Ending) ++t->Ends;
}

// The count is noted before the real write, so a block whose write fails is recorded too.
bool RecordWrite(EngineRecord* Engine, const uint8_t* Block, uint16_t Count) {
  AsciiTest::Current->WrittenBlocks.push_back(Count);
  return WriteFileBlock(Engine, Block, Count);
}

}  // namespace

void AsciiTest::SetUp() {
  Current = this;
  CreateAscii(Engine, Line.Port());
  ASSERT_EQ(LastStatus, StatusOk);
  ASSERT_NE(Engine, nullptr);
  SetLogHook(Engine, RecordLog);
  SetStatusHook(Engine, RecordStatus);
  Engine->Common->WriteBlockProc = RecordWrite;
}

// Line and Dir are kept, so bytes already sent or waiting and files already written carry over
// into the next case.
void AsciiTest::Renew() {
  DestroyAscii(Engine);
  Events.clear();
  StatusSeen.clear();
  Starts = Ends = 0;
  WrittenBlocks.clear();
  SetUp();
}

void AsciiTest::TearDown() {
  DestroyAscii(Engine);
  Current = nullptr;
}

void AsciiTest::WriteFile(const std::string& name, const std::string& bytes) const {
  ::WriteFile(HostPath(name), bytes);
}

std::string AsciiTest::ReadFile(const std::string& name) const { return ::ReadFile(HostPath(name), MissingFile); }

void AsciiTest::Send(const std::string& name) {
  SetSearchMask(Engine, DosPath(name));
  AsciiTransmit(Engine);
}

void AsciiTest::Capture(const std::string& name) {
  SetReceiveDirectory(Engine, DosPathOf(Dir.Path()));
  SetIncomingName(Engine, name);
  AsciiReceive(Engine);
}
