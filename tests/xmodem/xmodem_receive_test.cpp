// The receiving side against a scripted sender: what it answers to each
// block, EOT and CAN, and how each way of failing ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
#include "support/memory.h"
#include "support/status.h"
#include "wire_peer.h"
#include "xmodem/xmodem_record.h"

namespace {

using Wire::ACK;
using Wire::CAN;
using Wire::EOT;
using Wire::NAK;

const std::string Eot(1, EOT);
// Three CAN serve both ways: as the sender's request to cancel and as what the engine sends when
// it cancels.
const std::string Cans(3, CAN);

std::string Chars(std::initializer_list<char> chars) { return std::string(chars); }

class XmodemReceive : public ::testing::Test {
 protected:
  // A new line and engine for each transfer.
  void Make(bool streaming = false, uint16_t tries = 5) {
    // The old engine goes before line_ is replaced, because it was created on that line's port.
    DestroyXmodem(engine_);
    // Without this, Stored() could show the file of an earlier case.
    std::filesystem::remove(dir_ / "FILE.BIN");
    line_ = std::make_unique<MemoryPort>();
    // One flag sets both 1024-byte blocks and streaming; the other transfers start with neither.
    CreateXmodem(engine_, line_->Port(), streaming, streaming);
    ASSERT_NE(engine_, nullptr);
    SetHandshake(engine_, 20, tries);
    SetReplyWait(engine_, 20);
    SetLogHook(engine_, EngineProbe::Log);
    SetStatusHook(engine_, EngineProbe::Show);
    SetReceiveDirectory(engine_, DosPathOf(dir_.Path()));
    SetIncomingName(engine_, "FILE.BIN");
    EngineProbe::Reset();
  }
  // Runs one transfer and returns its final status. The script moves into sender_ because the line
  // gets only a reference to it, and because a script may add to sender_.Delayed while it runs.
  // The leading :: picks the engine's function over the fixture class of the same name.
  uint16_t Receive(ScriptedSender sender) {
    sender_ = std::move(sender);
    line_->SetPeer(std::ref(sender_));
    ::XmodemReceive(engine_);
    return LastStatus;
  }
  std::string Stored() const { return ReadBytes(dir_ / "FILE.BIN"); }
  bool Reported(uint16_t code) const {
    const auto& r = line_->Reported();
    return std::find(r.begin(), r.end(), code) != r.end();
  }
  // Runs before the members are destroyed, so the engine goes while its line still exists.
  void TearDown() override { DestroyXmodem(engine_); }

  ScratchDir dir_;
  std::unique_ptr<MemoryPort> line_;
  ScriptedSender sender_;
  XmodemRecord* engine_ = nullptr;
};

TEST_F(XmodemReceive, AcknowledgesGoodBlocksAndKeepsTheFillOfTheLast) {
  const std::string data = RandomBytes(130, 4);
  // Two data bytes, 128 and 129, followed by 126 fill characters.
  const std::string second = Wire::Filled(data.substr(128), 128);
  // In the mixed case the first block holds all 130 bytes and 894 fill characters, and the second
  // brings the last two bytes again as a short block. The stored file is then 1024 + 128 = 1152
  // bytes, which shows that each block counts with its own length.
  struct Case {
    const char* Name;
    bool Checksum;
    std::string B1, B2, Start;
    std::string Stored;
  } cases[] = {
      {"CRC, 128-byte blocks", false, Wire::Block(1, data.substr(0, 128)), Wire::Block(2, second), "C",
       data.substr(0, 128) + second},
      {"checksum, asked with NAK", true, Wire::Block(1, data.substr(0, 128), false), Wire::Block(2, second, false),
       Chars({NAK}), data.substr(0, 128) + second},
      {"1024- and 128-byte blocks mixed", false, Wire::Block(1, Wire::Filled(data, 1024)), Wire::Block(2, second), "C",
       Wire::Filled(data, 1024) + second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Make();
    // Has to follow Make, which creates a new engine.
    if (c.Checksum) engine_->Common->BlockCheck = Checksum;
    EXPECT_EQ(Receive(AnswerInOrder({c.B1, c.B2, Eot, Eot})), StatusOk);
    // Each sent character draws the next answer: the request brings block 1, the two ACK bring
    // block 2 and the first EOT, and the NAK to that EOT brings the second, which alone is
    // acknowledged.
    EXPECT_EQ(line_->Sent(), c.Start + Chars({ACK, ACK, NAK, ACK}));
    EXPECT_EQ(Stored(), c.Stored);
    EXPECT_EQ(EngineProbe::Events, (std::vector<uint8_t>{EventReceiving, EventReceived}));
    EXPECT_TRUE(EngineProbe::OpenedAndClosedOnce());
    EXPECT_FALSE(line_->Port()->ProtocolActive);
  }
}

// The write procedure below is a free function, so it finds the line and leaves its counts through
// these globals. WatchedLine does not own the line and has to be set before the transfer starts.
MemoryPort* WatchedLine = nullptr;
std::vector<std::size_t> AcksBeforeWrite;
// Notes how many ACK the engine has sent by the time it stores a block, then writes the block as
// usual.
bool RecordAcksAndWrite(EngineRecord* engine, const uint8_t* block, uint16_t count) {
  const std::string& sent = WatchedLine->Sent();
  AcksBeforeWrite.push_back(static_cast<std::size_t>(std::count(sent.begin(), sent.end(), ACK)));
  return WriteFileBlock(engine, block, count);
}

TEST_F(XmodemReceive, AcknowledgesABlockOnlyAfterItIsStored) {
  Make();
  WatchedLine = line_.get();
  AcksBeforeWrite.clear();
  engine_->Common->WriteBlockProc = RecordAcksAndWrite;
  const std::string data = RandomBytes(3 * 128, 2);
  EXPECT_EQ(Receive(AnswerInOrder({Wire::Block(1, data.substr(0, 128)), Wire::Block(2, data.substr(128, 128)),
                                   Wire::Block(3, data.substr(256)), Eot, Eot})),
            StatusOk);
  // Block n must find n - 1 acknowledgements; an engine that answered before storing would give 1,
  // 2, 3.
  EXPECT_EQ(AcksBeforeWrite, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(Stored(), data);
}

TEST_F(XmodemReceive, RepeatedBlockIsAcknowledgedAndStoredOnce) {
  Make();
  const std::string data = RandomBytes(256, 8);
  const std::string b1 = Wire::Block(1, data.substr(0, 128));
  EXPECT_EQ(Receive(AnswerInOrder({b1, b1, Wire::Block(2, data.substr(128)), Eot, Eot})), StatusOk);
  // The second ACK answers the repeat. Without it the sender would go on repeating a block that
  // has already arrived.
  EXPECT_EQ(line_->Sent(), Chars({'C', ACK, ACK, ACK, NAK, ACK}));
  EXPECT_EQ(Stored(), data);
  EXPECT_TRUE(Reported(StatusDuplicateBlock + NonFatalOffset));
}

// A sender that repeats one block without end is not waited for without
// end: a few repeats, each acknowledged, then the transfer is cancelled.
TEST_F(XmodemReceive, EndlessRepeatsOfABlockEnd) {
  Make();
  const std::string b1 = Wire::Block(1, RandomBytes(128, 9));
  EXPECT_EQ(Receive(AnswerInOrder(std::vector<std::string>(50, b1))), StatusTooManyErrors);
  // One ACK belongs to the block itself, which leaves room for six repeats.
  EXPECT_LE(std::count(line_->Sent().begin(), line_->Sent().end(), ACK), 7);
  EXPECT_TRUE(line_->Sent().ends_with(std::string(3, CAN)));
}

TEST_F(XmodemReceive, UnansweredCrcRequestsTurnIntoChecksumRequests) {
  const std::string data = RandomBytes(128, 6);
  // An empty answer is silence, so the engine times out and asks again. In the first case three C
  // stay unanswered and the fourth character, a NAK, brings a block with a checksum. In the
  // second, the five NAK match the five tries that Make sets.
  struct Case {
    const char* Name;
    std::vector<std::string> Answers;
    uint16_t Status;
    std::string Sent;
  } cases[] = {
      // clang-format off
      {"a checksum sender answers the NAK", {"", "", "", Wire::Block(1, data, false), Eot, Eot}, StatusOk,
       Chars({'C', 'C', 'C', NAK, ACK, NAK, ACK})},
      {"nobody answers: three C, five NAK, cancel", {}, StatusTimeout,
       // clang-format on
       Chars({'C', 'C', 'C', NAK, NAK, NAK, NAK, NAK}) + Cans},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Make();
    EXPECT_EQ(Receive(AnswerInOrder(c.Answers)), c.Status);
    EXPECT_EQ(line_->Sent(), c.Sent);
  }
}

TEST_F(XmodemReceive, TimeOutsWithinAFileKeepTheCrc) {
  Make();
  const std::string data = RandomBytes(256, 3);
  // Three silences in a row are as many as turn C into NAK before the first block. Here block 2
  // still carries a CRC, so a switch to checksums would make the engine refuse it.
  EXPECT_EQ(Receive(AnswerInOrder(
                {Wire::Block(1, data.substr(0, 128)), "", "", "", Wire::Block(2, data.substr(128)), Eot, Eot})),
            StatusOk);
  EXPECT_EQ(line_->Sent(), Chars({'C', ACK, NAK, NAK, NAK, ACK, NAK, ACK}));
  EXPECT_EQ(Stored(), data);
}

TEST_F(XmodemReceive, NeedsThreeCanInARowToEnd) {
  Make();
  EXPECT_EQ(Receive(AnswerInOrder({Cans})), StatusCancelRequested);
  // The first and the second CAN are not answered.
  EXPECT_EQ(line_->Sent(), "C");
  // The engine sends no CAN of its own here, but the transfer still counts as aborted in the log.
  EXPECT_EQ(EngineProbe::Events, (std::vector<uint8_t>{EventReceiving, EventReceiveAborted}));
  EXPECT_TRUE(EngineProbe::OpenedAndClosedOnce());
}

TEST_F(XmodemReceive, EotRuns) {
  const std::string data = RandomBytes(128, 5);
  const std::string b1 = Wire::Block(1, data);
  // In the first case the ACK meets silence, so a NAK asks again and draws the first EOT. The NAK
  // to that EOT meets silence as well, and one more NAK draws the second EOT, which gets the ACK.
  // In the second case the first NAK answers the EOT, two more go unanswered, and the third try
  // ends the transfer.
  struct Case {
    const char* Name;
    uint16_t Tries;
    std::vector<std::string> Answers;
    uint16_t Status;
    std::string Sent;
  } cases[] = {
      // clang-format off
      {"a wait between the two EOT is no try", 2, {b1, "", Eot, "", Eot}, StatusOk,
       Chars({'C', ACK, NAK, NAK, NAK, ACK})},
      {"an EOT left unanswered ends after the tries", 3, {b1, Eot}, StatusTimeout,
       // clang-format on
       Chars({'C', ACK, NAK, NAK, NAK}) + Cans},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Make(false, c.Tries);
    EXPECT_EQ(Receive(AnswerInOrder(c.Answers)), c.Status);
    EXPECT_EQ(line_->Sent(), c.Sent);
    // This holds for the failed case too: a block once stored stays in the file.
    EXPECT_EQ(Stored(), data);
  }
}

TEST_F(XmodemReceive, BadBlocksAreAskedForAgain) {
  const std::string data = RandomBytes(128, 9);
  const std::string good = Wire::Block(1, data);
  std::string badCrc = good;
  // The last byte belongs to the check and byte 2 is the complement, so each copy has one flipped
  // bit and intact data.
  badCrc.back() ^= 1;
  std::string badComplement = good;
  badComplement[2] ^= 1;
  std::string badSum = Wire::Block(1, data, false);
  badSum.back() ^= 1;
  struct Case {
    const char* Name;
    bool Checksum;
    std::string Bad, Good;
    uint16_t Report;
  } cases[] = {
      {"wrong CRC", false, badCrc, good, 0},
      {"wrong complement of the block number", false, badComplement, good, 0},
      {"block cut short", false, good.substr(0, 60), good, 0},
      {"wrong checksum, reported", true, badSum, Wire::Block(1, data, false), StatusBlockCheckError + NonFatalOffset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Make();
    if (c.Checksum) engine_->Common->BlockCheck = Checksum;
    EXPECT_EQ(Receive(AnswerInOrder({c.Bad, c.Good, Eot, Eot})), StatusOk);
    // The first character is left out because it is C or NAK, depending on the check.
    EXPECT_EQ(line_->Sent().substr(1), Chars({NAK, ACK, NAK, ACK}));
    EXPECT_EQ(Stored(), data);
    // Zero means that the reports are not looked at, not that none may occur.
    if (c.Report != 0) {
      EXPECT_TRUE(Reported(c.Report));
    }
  }
}

TEST_F(XmodemReceive, TheRestOfABadBlockIsDiscardedBeforeTheOneNak) {
  Make();
  const std::string data = RandomBytes(128, 12);
  const std::string good = Wire::Block(1, data);
  // A damaged complement shows at the third byte; the rest of the block,
  // with block starts inside it, comes after it in pieces.
  std::string bad = good;
  bad[2] ^= 0x40;
  // The block has 133 bytes, so 123 remain after the first ten. With the 40 SOH that makes 163,
  // sent as pieces of 60 and 103.
  const std::string rest = bad.substr(10) + std::string(40, Wire::SOH);
  ScriptedSender sender;
  // Uses sender_ rather than the local sender, because Receive runs the copy held in the fixture.
  // The two pieces arrive one and two polls after the first ten bytes, while the engine is already
  // dealing with the damage.
  sender.Answer = [this, bad, rest, good](char ch, int index) -> std::string {
    if (index == 0) {
      sender_.Delayed.Later(rest.substr(0, 60), 1);
      sender_.Delayed.Later(rest.substr(60), 2);
      return bad.substr(0, 10);
    }
    // Only the second character sent can draw the good block. If the engine answered the leftovers
    // with a NAK of their own, the next answer would be an EOT and the expected sequence would
    // break.
    if (ch == NAK && index == 1) return good;
    if (ch == ACK) return Eot;
    if (ch == NAK) return Eot;
    return "";
  };
  EXPECT_EQ(Receive(sender), StatusOk);
  EXPECT_EQ(line_->Sent(), Chars({'C', NAK, ACK, NAK, ACK}));
  EXPECT_EQ(Stored(), data);
}

TEST_F(XmodemReceive, ABlockWhoseStartWasDamagedIsNeitherReadForControlsNorAnswered) {
  Make();
  const std::string first = RandomBytes(256, 13);
  std::string third(128, 'x');
  third.replace(40, 3, "\x04\x04\x18");  // EOT EOT CAN inside the data
  // An engine that searched this block for controls would take the two EOT at data offset 40 for
  // the end of the file and lose the third block.
  std::string damaged = Wire::Block(3, third);
  damaged[0] = '\0';  // SOH hit by noise
  // The sender answers the receiver's NAK with the block once more.
  EXPECT_EQ(Receive(AnswerInOrder({Wire::Block(1, first.substr(0, 128)), Wire::Block(2, first.substr(128)), damaged,
                                   Wire::Block(3, third), Eot, Eot})),
            StatusOk);
  // The single NAK between the ACK stands for the whole damaged block.
  EXPECT_EQ(line_->Sent(), Chars({'C', ACK, ACK, NAK, ACK, NAK, ACK}));
  EXPECT_EQ(Stored(), first + third);
}

TEST_F(XmodemReceive, EachWayOfFailingEndsWithItsStatus) {
  const std::string data = RandomBytes(128, 1);
  std::string bad = Wire::Block(1, data);
  bad.back() ^= 1;
  // Block 3 arrives where 1 is due, and only the block before, 0, would pass as a repeat. The 2029
  // characters are 1000 more than the 1029 of a 1024-byte block with its CRC.
  struct Case {
    const char* Name;
    std::vector<std::string> Answers;
    uint16_t Status;
  } cases[] = {
      {"six bad attempts at one block", std::vector<std::string>(6, bad), StatusTooManyErrors},
      {"a block number neither expected nor repeated", {Wire::Block(3, data)}, StatusSequenceError},
      {"more than 1000 unexpected characters besides a block's", {std::string(2029, 'x')}, StatusTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Make();
    EXPECT_EQ(Receive(AnswerInOrder(c.Answers)), c.Status);
    EXPECT_TRUE(line_->Sent().ends_with(Cans));
    EXPECT_EQ(EngineProbe::Events, (std::vector<uint8_t>{EventReceiving, EventReceiveAborted}));
    EXPECT_TRUE(EngineProbe::OpenedAndClosedOnce());
  }
}

TEST_F(XmodemReceive, StreamingAcknowledgesOnlyTheEndAndCancelsOnTheFirstBadBlock) {
  const std::string data = RandomBytes(2048, 2);
  const std::string b1 = Wire::Block(1, data.substr(0, 1024)), b2 = Wire::Block(2, data.substr(1024));
  std::string bad = b1;
  // Byte 100 lies in the data, after the three leading bytes, so only the CRC can show the damage.
  bad[100] ^= 1;
  // The whole stream is the answer to the single G, so no block can be asked for again and the
  // first damage ends the transfer. In a clean stream the first EOT still gets a NAK and the
  // second an ACK.
  struct Case {
    const char* Name;
    std::string Stream;
    uint16_t Status;
    std::string Sent;
    std::string Stored;
  } cases[] = {
      {"clean stream", b1 + b2 + Eot, StatusOk, Chars({'G', NAK, ACK}), data},
      {"bad first block", bad + b2 + Eot, StatusTooManyErrors, "G" + Cans, ""},
      {"damaged start of a later block", b1 + '\0' + b2.substr(1) + Eot, StatusTooManyErrors, "G" + Cans,
       data.substr(0, 1024)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Make(true);
    EXPECT_EQ(Receive(AnswerInOrder({c.Stream, Eot})), c.Status);
    EXPECT_EQ(line_->Sent(), c.Sent);
    // An empty string differs from a missing file, for which ReadBytes returns a marker; after a
    // bad first block the file exists with nothing in it.
    EXPECT_EQ(Stored(), c.Stored);
  }
}

bool Refuse(EngineRecord*) { return false; }
// Takes the place of the block writer: it stores nothing, reports the full disk on the engine's
// port and returns true.
bool DiskFull(EngineRecord* engine, const uint8_t*, uint16_t) {
  PortError(engine->Common->Port, StatusDiskFull);
  return true;
}

TEST_F(XmodemReceive, RefusedOrUnwritableFilesEndTheTransfer) {
  const std::string b1 = Wire::Block(1, RandomBytes(128, 3));
  // Sent shows how far each transfer got. A refusal comes before the first request, so there are
  // CAN but no C; a full disk shows only once a block has arrived. Without a name or memory
  // nothing is sent or logged, yet the status window must still open and close once.
  struct Case {
    const char* Name;
    std::function<void(XmodemRecord*)> Setup;
    uint16_t Status;
    std::string Sent;
    std::vector<uint8_t> Events;
  } cases[] = {
      // clang-format off
      {"refused by the accept hook", [](XmodemRecord* x) { x->Common->AcceptIncomingHook = Refuse; },
       StatusFileRejected, Cans, {EventReceiving, EventReceiveSkipped}},
      {"disk full", [](XmodemRecord* x) { x->Common->WriteBlockProc = DiskFull; }, StatusDiskFull,
       "C" + Cans, {EventReceiving, EventReceiveAborted}},
      // clang-format on
      {"no file name", [](XmodemRecord* x) { x->Common->FilePath.clear(); }, StatusNoFileName, "", {}},
      {"no memory for the block", [](XmodemRecord*) { SimulateAllocationFailure(0); }, StatusOutOfMemory, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Make();
    // Runs after Make, so the simulated allocation failure meets the transfer and not the creation
    // of the engine.
    c.Setup(engine_);
    EXPECT_EQ(Receive(AnswerInOrder({b1, Eot, Eot})), c.Status);
    // Set back before the checks, so that the simulated failure cannot reach later allocations.
    SimulateAllocationFailure(-1);
    EXPECT_EQ(line_->Sent(), c.Sent);
    EXPECT_EQ(EngineProbe::Events, c.Events);
    EXPECT_TRUE(EngineProbe::OpenedAndClosedOnce());
  }
}

TEST_F(XmodemReceive, UserAbortCancels) {
  Make();
  const std::string data = RandomBytes(256, 4);
  ScriptedSender sender = AnswerInOrder({Wire::Block(1, data.substr(0, 128))});
  // The script has only one block, so after its ACK the engine is left waiting until the abort
  // arrives at poll 30. The block already stored is kept.
  sender.AbortAtPoll = 30;
  EXPECT_EQ(Receive(sender), StatusCancelRequested);
  EXPECT_TRUE(line_->Sent().ends_with(Cans));
  EXPECT_EQ(Stored(), data.substr(0, 128));
}

}  // namespace
