// A Ymodem batch as the sender puts it on the wire, against a scripted
// receiver: a header block 0 per file, its data from block 1, EOT, and
// after the last file the empty header.

#include <gtest/gtest.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/engine_pair.h"
#include "common/memory_port.h"
#include "engine_probe.h"
#include "file_bytes.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"
#include "wire_peer.h"
#include "xmodem/ymodem_record.h"

namespace {

using namespace std::string_literals;

// The files of a batch, in the order the sender is to take them.
std::vector<std::string> Batch;
std::size_t BatchAt = 0;
// Stands in for the search for files: each call hands out the next name of Batch. When they run
// out it returns false with StatusNoMatchingFiles, which is how a batch ends normally, so Send
// still yields StatusOk after it.
bool NextInBatch(EngineRecord*, String255& name) {
  if (BatchAt == Batch.size()) {
    LastStatus = StatusNoMatchingFiles;
    return false;
  }
  name = Batch[BatchAt++];
  return true;
}

// One file as the receiver saw it: its header and the data blocks after.
struct SeenFile {
  SentBlock Header;
  std::vector<SentBlock> Data;
};

// Cuts the flat list of blocks at each number 0. This holds while no file is long enough for its
// numbers to come round to 0 again; the longest here, 1500 bytes, takes only blocks 1 and 2. Data
// seen before the first header is dropped.
std::vector<SeenFile> Split(const std::vector<SentBlock>& blocks) {
  std::vector<SeenFile> files;
  for (const SentBlock& b : blocks) {
    if (b.Number == 0)
      files.push_back({b, {}});
    else if (!files.empty())
      files.back().Data.push_back(b);
  }
  return files;
}

class YmodemSend : public ::testing::Test {
 protected:
  void SetUp() override {
    // The headers are compared with exact octal times, so the zone must not depend on the machine;
    // tzset makes the C library take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // May be called several times in one test. The old engine goes first, while the line it was
  // created on still exists. The receiver is replaced as well, which clears its records and its
  // script, so PlayYmodemReceiver has to come after Make.
  void Make(bool streaming) {
    DestroyYmodem(engine_);
    line_ = std::make_unique<MemoryPort>();
    receiver_ = ScriptedReceiver();
    CreateYmodem(engine_, line_->Port(), true, streaming);
    ASSERT_NE(engine_, nullptr);
    SetHandshake(engine_, 20, 5);
    SetReplyWait(engine_, 20);
    SetLogHook(engine_, EngineProbe::Log);
    SetStatusHook(engine_, EngineProbe::Show);
    engine_->Common->NextFileHook = NextInBatch;
    EngineProbe::Reset();
  }
  // A file in the scratch directory with its time set; its DOS path.
  std::string File(const std::string& name, const std::string& data, time_t mtime) {
    WriteFile(dir_ / name, data);
    // Set after the writing, which would otherwise leave the current time on the file.
    utimbuf times{mtime, mtime};
    utime((dir_ / name).c_str(), &times);
    return DosPathOf(dir_ / name);
  }
  uint16_t Send(std::vector<std::string> files) {
    Batch = std::move(files);
    BatchAt = 0;
    // Passed by reference: a copy would collect the blocks and leave receiver_, which the tests
    // look at, empty.
    line_->SetPeer(std::ref(receiver_));
    YmodemTransmit(engine_);
    // Taken at once, before the receiver runs again and anything else can change the global.
    const uint16_t status = LastStatus;
    receiver_(*line_);  // what was still queued at the end
    return status;
  }
  void TearDown() override { DestroyYmodem(engine_); }

  ScratchDir dir_;
  std::unique_ptr<MemoryPort> line_;
  ScriptedReceiver receiver_;
  XmodemRecord* engine_ = nullptr;
};

// A Ymodem receiver: 'C' for each header and for each file's data, ACK
// for blocks unless streaming, EOT NAKed once.
void PlayYmodemReceiver(ScriptedReceiver& r, bool streaming) {
  r.Start = "C";
  // After a header the reply also asks for the data: ACK and C, or a bare G when streaming. A data
  // block gets just ACK, or nothing at all when streaming.
  r.OnBlock = [streaming](const SentBlock& b, int) {
    std::string ack = streaming ? "" : std::string(1, Wire::ACK);
    if (b.Number == 0) return ack + (streaming ? "G" : "C");
    return ack;
  };
  // clang-format off
  r.OnEot = [](int index) { return index % 2 == 0 ? std::string(1, Wire::NAK) : "\x06"s "C"; };
  // clang-format on
}

TEST_F(YmodemSend, SendsHeaderAndDataPerFileThenTheEmptyHeader) {
  const std::string a = RandomBytes(1500, 1), c = RandomBytes(1025, 3);
  for (bool streaming : {false, true}) {
    SCOPED_TRACE(streaming ? "YmodemG" : "Ymodem");
    Make(streaming);
    PlayYmodemReceiver(receiver_, streaming);
    EXPECT_EQ(Send({File("A.TXT", a, 1577836800), File("B.TXT", "", 1577836802), File("C.TXT", c, 1577836804)}),
              StatusOk);
    std::vector<SeenFile> files = Split(receiver_.Blocks);
    ASSERT_EQ(files.size(), 4u);
    // Name in lower case, NUL, size in decimal, time in octal, NUL. The s suffix keeps the
    // embedded NULs, and the literal is split after the first one because "\01500" would be read
    // as the octal escape \015 followed by "00".
    const struct {
      std::string Fields, Data;
    } expected[] = {
        // clang-format off
        {"a.txt\0"s "1500 013602760400\0"s, a},
        {"b.txt\0"s "0 013602760402\0"s, ""},
        {"c.txt\0"s "1025 013602760404\0"s, c},
        // clang-format on
        {"", ""},
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE("file " + std::to_string(i));
      const SentBlock& h = files[i].Header;
      EXPECT_EQ(h.Start, Wire::SOH);
      EXPECT_TRUE(h.CheckOk);
      // The rest of the block is NUL, so the empty header is 128 NULs.
      EXPECT_EQ(h.Data, expected[i].Fields + std::string(128 - expected[i].Fields.size(), '\0'));
      std::string data;
      for (std::size_t k = 0; k < files[i].Data.size(); ++k) {
        EXPECT_EQ(files[i].Data[k].Start, Wire::STX);
        EXPECT_EQ(files[i].Data[k].Number, k + 1);
        data += files[i].Data[k].Data;
      }
      // Rounds up to whole 1024-byte blocks: 1500 gives 2523 / 1024 = 2 blocks, 1025 also gives 2,
      // and 0 gives none, so the empty file has a header and no data.
      EXPECT_EQ(data, Wire::Filled(expected[i].Data, (expected[i].Data.size() + 1023) / 1024 * 1024));
    }
    // Two for each of the three files: the even ones are NAKed, the odd ones get ACK and the C for
    // the next header.
    EXPECT_EQ(receiver_.Eots, 6);
    EXPECT_EQ(EngineProbe::Events,
              (std::vector<uint8_t>{EventSending, EventSent, EventSending, EventSent, EventSending, EventSent}));
    EXPECT_TRUE(EngineProbe::OpenedAndClosedOnce());
    EXPECT_FALSE(line_->Port()->ProtocolActive);
  }
}

TEST_F(YmodemSend, AFileThatCannotBeOpenedEndsTheBatch) {
  const std::string good = File("GOOD.TXT", "good", 1577836800);
  const std::string missing = DosPathOf(dir_ / "MISSING.TXT");
  struct Case {
    const char* Name;
    std::vector<std::string> Files;
    // Two in the first case, GOOD.TXT and the empty one. None in the second, where the good file
    // after the missing one is not tried either.
    std::size_t Headers;  // the empty header included
    std::vector<uint8_t> Events;
  } cases[] = {
      {"after a file: the empty header follows", {good, missing}, 2, {EventSending, EventSent, EventTransmitAborted}},
      {"the first file: nothing is sent", {missing, good}, 0, {EventTransmitAborted}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Make(false);
    PlayYmodemReceiver(receiver_, false);
    EXPECT_EQ(Send(c.Files), StatusFileNotFound);
    std::vector<SeenFile> files = Split(receiver_.Blocks);
    EXPECT_EQ(files.size(), c.Headers);
    // The second case sends no block, and back() on an empty vector is undefined.
    if (!files.empty()) {
      EXPECT_EQ(files.back().Header.Data, std::string(128, '\0'));
    }
    EXPECT_EQ(EngineProbe::Events, c.Events);
    EXPECT_TRUE(EngineProbe::OpenedAndClosedOnce());
  }
}

TEST_F(YmodemSend, AFailedHeaderEndsTheBatchWithoutTheEmptyHeader) {
  Make(false);
  PlayYmodemReceiver(receiver_, false);
  // Replaces only the block replies of the normal script, so the opening C still starts the sender
  // and the first header is what fails.
  receiver_.OnBlock = [](const SentBlock&, int) { return std::string(1, Wire::NAK); };
  EXPECT_EQ(Send({File("A.TXT", "a", 1577836800), File("B.TXT", "b", 1577836800)}), StatusTooManyErrors);
  // The same header over and over, under the limit of 5 that Make gives SetHandshake; no data
  // block and no closing header follow.
  EXPECT_EQ(receiver_.Blocks.size(), 6u);
  for (const SentBlock& b : receiver_.Blocks) EXPECT_EQ(b.Number, 0);
  EXPECT_EQ(receiver_.Other, std::string(3, Wire::CAN));
  EXPECT_FALSE(engine_->Common->FileIsOpen);
  EXPECT_EQ(EngineProbe::Events, (std::vector<uint8_t>{EventTransmitAborted}));
  EXPECT_TRUE(EngineProbe::OpenedAndClosedOnce());
}

TEST_F(YmodemSend, ALongNameGoesInA1024ByteHeader) {
  Make(false);
  PlayYmodemReceiver(receiver_, false);
  // The name and its NUL take 121 bytes, and "1 013602760400" with its NUL another 15. That makes
  // 136, more than a 128-byte block holds.
  const std::string name(120, 'L');
  EXPECT_EQ(Send({File(name, "x", 1577836800)}), StatusOk);
  ASSERT_FALSE(receiver_.Blocks.empty());
  EXPECT_EQ(receiver_.Blocks[0].Start, Wire::STX);
  EXPECT_EQ(receiver_.Blocks[0].Data.substr(0, 121), std::string(120, 'l') + '\0');
}

}  // namespace
