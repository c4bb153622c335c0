// A file sent block by block through ReadFileBlock and stored through
// WriteFileBlock arrives as an identical copy: on a clean run, when the
// receiver stores damaged blocks and both sides move back to resend them,
// and when the sender's file is opened again and resumed in the middle.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "protocol/file_buffering.h"
#include "protocol_fixture.h"

namespace {

enum class Course { Straight, MovingBack, Resumed };

class FileCopy : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    ProtocolRecord* common = nullptr;
    CreateProtocolRecord(common, &port_, 0);
    ASSERT_NE(common, nullptr);
    receiver_.Common = common;
  }
  void TearDown() override {
    CloseAfterWriting(&receiver_);
    DestroyProtocolRecord(receiver_.Common);
    ProtocolTest::TearDown();
  }

  void Copy(std::size_t size, uint16_t blockLength, Course run) {
    const std::vector<uint8_t> source = Pattern(size, 7);
    WriteHostFile("source.bin", source);
    std::filesystem::remove(dir_ / "copy.bin");
    ProtocolRecord& sender = *engine_.Common;
    ProtocolRecord& receiver = *receiver_.Common;
    sender.FilePath = DosPathIn("SOURCE.BIN");
    sender.OpenReadingProc(&engine_);
    ASSERT_EQ(LastStatus, StatusOk);
    ASSERT_EQ(sender.FileSize, static_cast<int32_t>(size));
    receiver.FilePath = DosPathIn("copy.bin");
    receiver.OpenWritingProc(&receiver_);
    ASSERT_EQ(LastStatus, StatusOk);

    std::vector<uint8_t> block(blockLength);
    int32_t position = 0;
    bool resumed = false;
    for (unsigned pass = 1;; ++pass) {
      sender.FilePosition = position;
      uint16_t count = blockLength;
      bool last = sender.ReadBlockProc(&engine_, block.data(), count);
      ASSERT_EQ(LastStatus, StatusOk);
      ASSERT_LE(position + count, static_cast<int32_t>(size));
      ASSERT_TRUE(std::equal(block.begin(), block.begin() + count, source.begin() + position))
          << "block at " << position;
      receiver.FilePosition = position;
      if (run == Course::MovingBack && pass % 5 == 0 && count > 0) {
        // A block damaged on the line is stored, then both sides move
        // back past it, to an offset inside an earlier block.
        std::vector<uint8_t> damaged(block.begin(), block.begin() + count);
        for (uint8_t& b : damaged) b ^= 0xFF;
        ASSERT_FALSE(receiver.WriteBlockProc(&receiver_, damaged.data(), count));
        position = std::max<int32_t>(0, position - 2 * blockLength - 37);
        continue;
      }
      if (count > 0) {
        ASSERT_FALSE(receiver.WriteBlockProc(&receiver_, block.data(), count));
      }
      position += count;
      if (last) break;
      if (run == Course::Resumed && !resumed && position >= static_cast<int32_t>(size / 2)) {
        // The sender's file is closed and opened again; the transfer goes
        // on from where the copy stands.
        sender.CloseReadingProc(&engine_);
        sender.OpenReadingProc(&engine_);
        ASSERT_EQ(LastStatus, StatusOk);
        resumed = true;
      }
    }
    sender.CloseReadingProc(&engine_);
    receiver.FilePosition = position;
    receiver.CloseWritingProc(&receiver_);
    ASSERT_EQ(LastStatus, StatusOk);
    EXPECT_TRUE(ReadHostFile("copy.bin") == source);
  }

  TestEngine receiver_{};
};

TEST_F(FileCopy, EverySizeArrivesIdentical) {
  const std::size_t sizes[] = {0, 1, 127, 128, 8191, 8192, 8193, 1 << 20};
  const uint16_t blockLengths[] = {128, 1024};
  const Course runs[] = {Course::Straight, Course::MovingBack, Course::Resumed};
  for (Course run : runs)
    for (uint16_t blockLength : blockLengths)
      for (std::size_t size : sizes) {
        SCOPED_TRACE("run " + std::to_string(static_cast<int>(run)) + ", blocks of " + std::to_string(blockLength) +
                     ", " + std::to_string(size) + " bytes");
        Copy(size, blockLength, run);
        if (HasFatalFailure()) return;
      }
}

}  // namespace
