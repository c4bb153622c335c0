// Creating the engines: the values each variant starts with, SetOneK's
// protocol types, and running out of memory on the way.

#include <gtest/gtest.h>

#include "common/memory_port.h"
#include "protocol/protocol_record.h"
#include "support/memory.h"
#include "support/status.h"
#include "xmodem/xmodem_record.h"
#include "xmodem/ymodem_record.h"

namespace {

// Creates engines over an in-memory port with CreateXmodem and CreateYmodem and checks the records
// that come back, without running a transfer. Creation answers in two places, the pointer argument
// and LastStatus, so the tests look at both. SetOneK and SetReplyWait are then applied to live
// records, and a failed allocation is simulated at each of the two steps of creation. Every engine
// is destroyed before the MemoryPort it was given goes out of scope.
TEST(XmodemRecordTest, EachVariantStartsWithItsValues) {
  MemoryPort line;
  struct Case {
    const char* Name;
    bool Batch, OneK, G;
    uint8_t Type;
    uint16_t BlockLength;
    uint8_t StartChar, MaxBlockErrors;
    uint16_t TurnaroundMs;
    uint8_t ExistingFileAction;
  } cases[] = {
      {"Xmodem", false, false, false, Xmodem, 128, 0x01, 5, 1000, RefuseExisting},
      {"Xmodem1K", false, true, false, Xmodem1K, 1024, 0x02, 5, 1000, RefuseExisting},
      {"Xmodem1KG", false, false, true, Xmodem1KG, 1024, 0x02, 0, 0, RefuseExisting},
      {"Ymodem", true, true, false, Ymodem, 1024, 0x02, 5, 1000, RenameIncoming},
      {"YmodemG", true, true, true, YmodemG, 1024, 0x02, 0, 0, RenameIncoming},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    XmodemRecord* x = nullptr;
    if (c.Batch)
      CreateYmodem(x, line.Port(), c.OneK, c.G);
    else
      CreateXmodem(x, line.Port(), c.OneK, c.G);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(LastStatus, StatusOk);
    const ProtocolRecord& p = *x->Common;
    EXPECT_EQ(p.ProtocolType, c.Type);
    EXPECT_EQ(p.BlockLength, c.BlockLength);
    EXPECT_EQ(x->StartChar, c.StartChar);
    EXPECT_EQ(x->MaxBlockErrors, c.MaxBlockErrors);
    EXPECT_EQ(p.TurnaroundMs, c.TurnaroundMs);
    EXPECT_EQ(p.ExistingFileAction, c.ExistingFileAction);
    EXPECT_EQ(p.BlockCheck, Crc16);
    EXPECT_EQ(p.BlockOverhead, 5);
    EXPECT_EQ(x->ReplyWait, 91);
    EXPECT_EQ(x->FirstBlockNumber, 1);
    // G brings 1K blocks with it: Xmodem1KG is created with OneK false and G true, yet its record
    // must say OneK.
    EXPECT_EQ(x->OneK, c.OneK || c.G);
    EXPECT_EQ(x->Streaming, c.G);
    EXPECT_TRUE(x->TxHandshakePending && x->RxHandshakePending);
    DestroyXmodem(x);
    // Destroying also clears the caller's pointer, and DestroyXmodem does so for the engines made
    // by CreateYmodem too.
    EXPECT_EQ(x, nullptr);
  }
}

TEST(XmodemRecordTest, SetOneKKeepsTheFamilyOfTheProtocolType) {
  MemoryPort line;
  XmodemRecord *x = nullptr, *y = nullptr;
  CreateXmodem(x, line.Port(), false, false);
  CreateYmodem(y, line.Port(), true, false);
  SetOneK(x, true);
  EXPECT_EQ(x->Common->ProtocolType, Xmodem1K);
  EXPECT_EQ(x->Common->BlockLength, 1024);
  SetOneK(x, false);
  EXPECT_EQ(x->Common->ProtocolType, Xmodem);
  EXPECT_EQ(x->StartChar, 0x01);
  SetOneK(y, false);
  EXPECT_EQ(y->Common->ProtocolType, Ymodem);
  // The flag is set directly in the record, so SetOneK has to work out the type from the current
  // state: batch, 1K and streaming together give YmodemG, although the engine was created without
  // G.
  y->Streaming = true;
  SetOneK(y, true);
  EXPECT_EQ(y->Common->ProtocolType, YmodemG);
  SetReplyWait(x, 182);
  EXPECT_EQ(x->ReplyWait, 182);
  DestroyXmodem(x);
  DestroyYmodem(y);
}

TEST(XmodemRecordTest, NoMemoryLeavesNoEngine) {
  MemoryPort line;
  for (int successes : {0, 1}) {  // the protocol record, then the engine record
    SCOPED_TRACE(successes);
    // The argument is how many allocations succeed before one fails: 0 fails the first, 1 lets it
    // through and fails the second.
    SimulateAllocationFailure(successes);
    XmodemRecord* x = nullptr;
    CreateXmodem(x, line.Port(), false, false);
    SimulateAllocationFailure(-1);
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(LastStatus, StatusOutOfMemory);
    DestroyXmodem(x);  // null-safe
  }
}

}  // namespace
