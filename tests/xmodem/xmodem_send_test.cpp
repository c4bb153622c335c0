// The sending side against a scripted receiver: what goes on the wire,
// block by block, and how each way of failing ends.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "common/engine_pair.h"
#include "common/memory_port.h"
#include "engine_probe.h"
#include "file_bytes.h"
#include "port/port_operations.h"
#include "protocol/file_buffering.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "wire_peer.h"
#include "xmodem/xmodem_record.h"

namespace {

// Runs XmodemTransmit against a scripted receiver on an in-memory line and checks the blocks it
// recorded, the EOTs, any other bytes, the logged events and LastStatus. Make comes first, since
// it replaces line, receiver and engine; a test then changes the receiver's script, and Send
// writes the file, attaches the receiver and transmits. The receiver stays readable after the
// transfer, which is where most checks get their data. Handshake and reply waits are set to 20,
// which keeps the cases that run into timeouts short.
class XmodemSend : public ::testing::Test {
 protected:
  // A new line, engine and receiver for each transfer.
  void Make(bool oneK, bool streaming) {
    // The old engine was created on the old line's port, so it goes before that line is replaced.
    // On the first call engine_ is null, which DestroyXmodem accepts.
    DestroyXmodem(engine_);
    line_ = std::make_unique<MemoryPort>();
    receiver_ = ScriptedReceiver();
    CreateXmodem(engine_, line_->Port(), oneK, streaming);
    ASSERT_NE(engine_, nullptr);
    SetHandshake(engine_, 20, 5);
    SetReplyWait(engine_, 20);
    SetLogHook(engine_, EngineProbe::Log);
    SetStatusHook(engine_, EngineProbe::Show);
    // The probe's events are static and outlive a transfer, so without this a second case in the
    // same test would see those of the first.
    EngineProbe::Reset();
  }
  uint16_t Send(const std::string& data) {
    WriteFile(dir_ / "FILE.BIN", data);
    SetSearchMask(engine_, DosPathOf(dir_ / "FILE.BIN"));
    // The line must talk to receiver_ itself: a copy would collect the blocks where the checks
    // cannot see them.
    line_->SetPeer(std::ref(receiver_));
    XmodemTransmit(engine_);
    return LastStatus;
  }
  // The data of the blocks seen, in order.
  std::string Carried() const {
    // Repeats are included: a block sent twice appears here twice.
    std::string all;
    for (const SentBlock& b : receiver_.Blocks) all += b.Data;
    return all;
  }
  void TearDown() override { DestroyXmodem(engine_); }

  std::unique_ptr<MemoryPort> line_;
  ScratchDir dir_;
  ScriptedReceiver receiver_;
  XmodemRecord* engine_ = nullptr;
};

TEST_F(XmodemSend, PutsEachBlockOnTheWireWithItsNumberFillAndCheck) {
  struct Case {
    const char* Name;
    std::size_t Size;
    bool OneK;
    std::string Start;
    std::size_t Blocks;
    uint8_t Type;
    uint8_t Check;
  } cases[] = {
      {"empty file: only the EOT exchange", 0, false, "C", 0, XmodemCRC, Crc16},
      {"130 bytes: 2 data bytes and 126 fill in block 2", 130, false, "\x15", 2, Xmodem, Checksum},
      {"256 bytes: no block of fill", 256, false, "C", 2, XmodemCRC, Crc16},
      {"1025 bytes in 1K blocks", 1025, true, "C", 2, Xmodem1K, Crc16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Make(c.OneK, false);
    // The start character picks the check: 'C' gives Crc16, NAK (0x15) the checksum. With 128-byte
    // blocks ProtocolType follows it, XmodemCRC or Xmodem; with 1K blocks it stays Xmodem1K.
    receiver_.Start = c.Start;
    const std::string data = RandomBytes(c.Size, 7);
    EXPECT_EQ(Send(data), StatusOk);
    ASSERT_EQ(receiver_.Blocks.size(), c.Blocks);
    for (std::size_t i = 0; i < c.Blocks; ++i) {
      const SentBlock& b = receiver_.Blocks[i];
      EXPECT_EQ(b.Start, c.OneK ? Wire::STX : Wire::SOH);
      EXPECT_EQ(b.Number, i + 1);
      EXPECT_TRUE(b.ComplementOk);
      EXPECT_TRUE(b.CheckOk);
    }
    // The last block is filled up to its full size: 1025 bytes in 1K blocks make 2048, with 1 data
    // byte and 1023 of fill in block 2.
    EXPECT_EQ(Carried(), Wire::Filled(data, c.Blocks * (c.OneK ? 1024 : 128)));
    EXPECT_EQ(receiver_.Eots, 2);  // NAKed once, then acknowledged
    EXPECT_EQ(receiver_.Other, "");
    EXPECT_EQ(engine_->Common->ProtocolType, c.Type);
    EXPECT_EQ(engine_->Common->BlockCheck, c.Check);
    EXPECT_EQ(EngineProbe::Events, (std::vector<uint8_t>{EventSending, EventSent}));
    EXPECT_TRUE(EngineProbe::OpenedAndClosedOnce());
    EXPECT_FALSE(line_->Port()->ProtocolActive);
  }
}

TEST_F(XmodemSend, Block256GoesOutNumberedZero) {
  Make(false, false);
  // 256 full blocks and one byte more make 257 blocks, enough to see the 8-bit number go 0xFF,
  // 0x00, 0x01. It wraps to 0, not back to the 1 it started from.
  const std::string data = RandomBytes(256 * 128 + 1, 3);
  EXPECT_EQ(Send(data), StatusOk);
  ASSERT_EQ(receiver_.Blocks.size(), 257u);
  EXPECT_EQ(receiver_.Blocks[254].Number, 0xFF);
  EXPECT_EQ(receiver_.Blocks[255].Number, 0x00);
  EXPECT_TRUE(receiver_.Blocks[255].ComplementOk);  // 0xFF
  EXPECT_EQ(receiver_.Blocks[256].Number, 0x01);
  EXPECT_EQ(Carried(), Wire::Filled(data, 257 * 128));
}

TEST_F(XmodemSend, OneKBlockFailingSixTimesGoesAsEight128ByteBlocksAndSoDoesTheRest) {
  Make(true, false);
  // Indexes 0 to 5 are NAKed: the first sending and five repeats. A 1K engine starts with
  // MaxBlockErrors 5, so the sixth error is the one past the limit, and it leads to smaller blocks
  // instead of ending the transfer.
  receiver_.OnBlock = [](const SentBlock&, int index) { return std::string(1, index < 6 ? Wire::NAK : Wire::ACK); };
  // The first 1024 bytes become eight small blocks, and the remaining 200 need two more, the last
  // with 56 bytes of fill.
  const std::string data = RandomBytes(1024 + 200, 5);
  EXPECT_EQ(Send(data), StatusOk);
  ASSERT_EQ(receiver_.Blocks.size(), 6u + 8u + 2u);
  std::string small;
  for (std::size_t i = 0; i < receiver_.Blocks.size(); ++i) {
    const SentBlock& b = receiver_.Blocks[i];
    if (i < 6) {
      EXPECT_EQ(b.Start, Wire::STX);
      EXPECT_EQ(b.Number, 1);
      EXPECT_EQ(b.Data, data.substr(0, 1024));
    } else {
      EXPECT_EQ(b.Start, Wire::SOH);
      // The failed 1K block was never accepted, so its data goes out again from number 1: i = 6
      // gives 1 and i = 15 gives 10.
      EXPECT_EQ(b.Number, i - 5);
      small += b.Data;
    }
  }
  EXPECT_EQ(small, Wire::Filled(data, 10 * 128));
  EXPECT_EQ(engine_->Common->TotalErrors, 6);
}

TEST_F(XmodemSend, StreamsWithoutWaitingForAcknowledgements) {
  struct Case {
    const char* Name;
    bool CreatedStreaming;
    std::string Start;
  } cases[] = {
      {"a 1K sender asked with G streams", false, "G"},
      {"a G sender asked with C keeps streaming", true, "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Make(true, c.CreatedStreaming);
    receiver_.Start = c.Start;
    // An empty string is no answer at all. A sender that waited for ACKs would time out and repeat
    // blocks, so exactly three blocks for 3000 bytes show that it did not wait.
    receiver_.OnBlock = [](const SentBlock&, int) { return std::string(); };
    const std::string data = RandomBytes(3000, 9);
    EXPECT_EQ(Send(data), StatusOk);
    EXPECT_EQ(receiver_.Blocks.size(), 3u);
    EXPECT_EQ(Carried(), Wire::Filled(data, 3 * 1024));
    // In the first case the engine was created with this flag off; the receiver's 'G' turned it
    // on.
    EXPECT_TRUE(engine_->Streaming);
  }
}

TEST_F(XmodemSend, StreamingToAReceiverThatAcknowledgesTakesNoLateAckForTheEnd) {
  // Asked with 'C', a G sender streams all the same; the receiver's ACKs
  // come in late, and the last of them must not pass for the EOT's answer.
  Make(true, true);
  // Each ACK is queued with a delay instead of being returned, so ACKs for blocks can still be on
  // their way when the EOT goes out.
  receiver_.OnBlock = [this](const SentBlock&, int) {
    receiver_.Delayed.Later(std::string(1, Wire::ACK), 3);
    return std::string();
  };
  EXPECT_EQ(Send(RandomBytes(3000, 6)), StatusOk);
  EXPECT_EQ(receiver_.Blocks.size(), 3u);
  EXPECT_EQ(receiver_.Eots, 2);  // answered by the receiver: NAK, then ACK
}

// Keeps its value between transfers, so a script that installs FailSecondRead has to set it to 0
// first.
int ReadCalls = 0;
// Takes the place of the engine's block reader and passes each call on to ReadFileBlock, except
// the second. That one reports StatusDataError on the port and hands back no data.
bool FailSecondRead(EngineRecord* engine, uint8_t* block, uint16_t& count) {
  if (++ReadCalls == 2) {
    PortError(engine->Common->Port, StatusDataError);
    count = 0;
    return true;
  }
  return ReadFileBlock(engine, block, count);
}

TEST_F(XmodemSend, EachWayOfFailingEndsWithItsStatusAndCancelsOnlyWhereItShould) {
  // The sender puts three CAN on the line when it gives up on a transfer already under way. Where
  // the receiver cancelled or never gave a usable start, nothing more is sent.
  const std::string cans(3, Wire::CAN);
  struct Case {
    const char* Name;
    bool Streaming;
    std::function<void(ScriptedReceiver&, XmodemRecord*)> Script;
    uint16_t Status;
    std::string OtherEnd;  // how the wire ends after the last block or EOT
    std::size_t Blocks;
    // 300 bytes make three 128-byte blocks, so a case that expects fewer shows that the sender
    // stopped early.
    std::size_t Size = 300;
  } cases[] = {
      {"receiver starts with CAN", false, [](ScriptedReceiver& r, XmodemRecord*) { r.Start = "\x18"; },
       StatusInitCancelled, "", 0},
      {"no start character", false, [](ScriptedReceiver& r, XmodemRecord*) { r.Start = ""; }, StatusTimeout, "", 0},
      {"only unusable start characters", false, [](ScriptedReceiver& r, XmodemRecord*) { r.Start = "xxxxxxxx"; },
       StatusUnexpectedChar, "", 0},
      {"one CAN after a block", false,
       [](ScriptedReceiver& r, XmodemRecord*) {
         r.OnBlock = [](const SentBlock&, int) { return std::string(1, Wire::CAN); };
       },
       StatusCancelRequested, "", 1},
      {"every block NAKed", false,
       [](ScriptedReceiver& r, XmodemRecord*) {
         // Six blocks are the first sending and five repeats. These are 128-byte blocks already,
         // so there is no smaller size to fall back to and the transfer fails.
         r.OnBlock = [](const SentBlock&, int) { return std::string(1, Wire::NAK); };
       },
       StatusTooManyErrors, cans, 6},
      {"EOT never acknowledged", false,
       [](ScriptedReceiver& r, XmodemRecord*) { r.OnEot = [](int) { return std::string(1, Wire::NAK); }; },
       StatusTimeout, cans, 3},
      {"user abort", false,
       [](ScriptedReceiver& r, XmodemRecord*) {
         // The second block is still acknowledged, so only the abort can keep the third from going
         // out.
         r.OnBlock = [&r](const SentBlock&, int index) {
           if (index == 1) r.AbortAtPoll = 1;
           return std::string(1, Wire::ACK);
         };
       },
       StatusCancelRequested, cans, 2},
      {"read error in the second block", false,
       [](ScriptedReceiver&, XmodemRecord* x) {
         ReadCalls = 0;
         // The first read supplies block 1, which goes out; the failure comes with the next read,
         // hence one block on the wire.
         x->Common->ReadBlockProc = FailSecondRead;
       },
       StatusDataError, cans, 1},
      {"two CAN while streaming", true,
       [](ScriptedReceiver& r, XmodemRecord*) {
         r.Start = "G";
         // Both CAN answer block 1 of three, and block 2 must not follow: a streaming sender does
         // not wait for answers, but it still has to notice a cancel between blocks.
         r.OnBlock = [](const SentBlock&, int index) { return index == 0 ? std::string(2, Wire::CAN) : ""; };
       },
       StatusCancelRequested, "", 1, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Make(c.Streaming, c.Streaming);
    // Belongs between Make, which would replace the scripted receiver and the engine's hooks, and
    // Send, which starts the transfer.
    c.Script(receiver_, engine_);
    EXPECT_EQ(Send(RandomBytes(c.Size, 1)), c.Status);
    EXPECT_EQ(receiver_.Blocks.size(), c.Blocks);
    EXPECT_EQ(receiver_.Other, c.OtherEnd);
    EXPECT_EQ(EngineProbe::Events, (std::vector<uint8_t>{EventSending, EventTransmitAborted}));
    EXPECT_TRUE(EngineProbe::OpenedAndClosedOnce());
    EXPECT_FALSE(line_->Port()->ProtocolActive);
  }
}

TEST_F(XmodemSend, EotNakedBeyondTheFirstTwoCountsErrors) {
  Make(false, false);
  // Indexes 0 to 6 are NAKed and index 7 is acknowledged, which makes 8 EOTs. Of the seven NAKs
  // the first two are free, leaving 5 errors.
  receiver_.OnEot = [](int index) { return std::string(1, index < 7 ? Wire::NAK : Wire::ACK); };
  EXPECT_EQ(Send("x"), StatusOk);
  EXPECT_EQ(receiver_.Eots, 8);
  EXPECT_EQ(engine_->Common->TotalErrors, 5);
}

TEST_F(XmodemSend, AnAnswerArrivingJustAfterTheReplyWaitIsTakenNotCrossed) {
  // The receiver answers only after the sender's reply wait has run out,
  // as a receiver does that waited as long itself before answering.
  struct Case {
    const char* Name;
    char Late;
    std::size_t Blocks;
  } cases[] = {
      {"late ACK: the next block follows", Wire::ACK, 2},
      {"late NAK: the block once more", Wire::NAK, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Make(false, false);
    receiver_.OnBlock = [this, c](const SentBlock&, int index) {
      if (index > 0) return std::string(1, Wire::ACK);
      receiver_.Delayed.Later(std::string(1, c.Late), 30);  // the reply wait is 20
      return std::string();
    };
    const std::string data = RandomBytes(256, 4);
    EXPECT_EQ(Send(data), StatusOk);
    ASSERT_EQ(receiver_.Blocks.size(), c.Blocks);
    // After a late ACK the blocks are 1, 2 with no error; after a late NAK they are 1, 1, 2 with
    // one error. A sender that repeated on the timeout alone would send block 1 twice in the first
    // case as well.
    EXPECT_EQ(receiver_.Blocks[1].Number, c.Late == Wire::ACK ? 2 : 1);
    EXPECT_EQ(engine_->Common->TotalErrors, c.Late == Wire::ACK ? 0 : 1);
  }
}

TEST_F(XmodemSend, NoMatchingFileSendsNothing) {
  Make(false, false);
  // Send is not used here, as it would write a file that matches. The search fails before anything
  // is sent or logged, yet the status display must still be opened and closed as a pair.
  SetSearchMask(engine_, DosPathOf(dir_ / "*.NONE"));
  line_->SetPeer(std::ref(receiver_));
  XmodemTransmit(engine_);
  EXPECT_EQ(LastStatus, StatusNoMatchingFiles);
  EXPECT_EQ(line_->Sent(), "");
  EXPECT_TRUE(EngineProbe::Events.empty());
  EXPECT_TRUE(EngineProbe::OpenedAndClosedOnce());
}

}  // namespace
