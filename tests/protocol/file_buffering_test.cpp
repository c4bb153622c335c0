/*
 * Drives the buffered reading and writing of a transfer's files against real files in a host
 * directory and compares positions, counts, contents and statuses. The tests talk to the engine
 * through one shared record: they put a DOS path or a position into it, call an open, read or
 * write routine, then look at the fields that call left behind. An open has to come before reads
 * and writes, and a close has to follow before another file can be opened. On the writing side the
 * close also puts out what is still buffered, so contents are compared after it. Outcomes arrive
 * in LastStatus and, where a status was reported, in the Reported list.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "protocol/file_buffering.h"
#include "protocol/file_selection.h"
#include "protocol_fixture.h"
#include "support/checksums.h"
#include "support/memory.h"

namespace {

class FileBuffering : public ProtocolTest {
 protected:
  // Asserts nothing about the outcome, so that tests of failing opens can use it too; the caller
  // checks LastStatus.
  void OpenToRead(const std::string& name) {
    engine_.Common->FilePath = DosPathIn(name);
    OpenForReading(&engine_);
  }

  // One ReadFileBlock at Position asking for Count bytes.
  struct Read {
    bool last;
    // Goes in as the number of bytes asked for and comes back as the number delivered, which is
    // smaller at the end of the file.
    uint16_t count;
    // Stays at the size asked for even when count shrinks, so the fill behind the data can be
    // inspected.
    std::vector<uint8_t> block;
  };
  Read ReadAt(int32_t Position, uint16_t Count) {
    // The block starts out as 0xEE, which differs from the Ctrl-Z fill, so a byte the read left
    // alone shows up as such.
    Read r{false, Count, std::vector<uint8_t>(Count, 0xEE)};
    engine_.Common->FilePosition = Position;
    r.last = ReadFileBlock(&engine_, r.block.data(), r.count);
    return r;
  }

  void OpenToWrite(const std::string& name, uint8_t action = RefuseExisting) {
    engine_.Common->FilePath = DosPathIn(name);
    engine_.Common->ExistingFileAction = action;
    OpenForWriting(&engine_);
    engine_.Common->FilePosition = 0;
  }

  // Returns what WriteFileBlock returns, which is true on failure; a successful store is therefore
  // an EXPECT_FALSE in the tests.
  bool WriteAt(int32_t Position, const std::vector<uint8_t>& Bytes) {
    engine_.Common->FilePosition = Position;
    bool failed = WriteFileBlock(&engine_, Bytes.data(), static_cast<uint16_t>(Bytes.size()));
    // The position moves on after a successful store and stays put after a refused one, so a
    // caller can retry a smaller block at the same offset.
    if (!failed) engine_.Common->FilePosition += static_cast<int32_t>(Bytes.size());
    return failed;
  }
};

// The range is not checked: from + n must not exceed the size of v.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, std::size_t from, std::size_t n) {
  return std::vector<uint8_t>(v.begin() + from, v.begin() + from + n);
}

TEST_F(FileBuffering, OpeningToSendSetsSizeAndDate) {
  WriteHostFile("a.txt", Pattern(300));
  OpenToRead("A.TXT");  // opened whatever the case
  const ProtocolRecord& p = *engine_.Common;
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_TRUE(p.FileIsOpen);
  EXPECT_NE(p.FileBuffer, nullptr);
  EXPECT_EQ(p.FileSize, 300);
  EXPECT_EQ(p.BytesLeft, 300);
  EXPECT_NE(p.FileDate, 0u);

  // A second open does nothing; closing twice is harmless.
  engine_.Common->FilePath = DosPathIn("other");
  // This test creates no file called "other", so an open that went as far as looking up the path
  // would report an error here instead of StatusOk.
  OpenForReading(&engine_);
  EXPECT_EQ(LastStatus, StatusOk);
  CloseAfterReading(&engine_);
  CloseAfterReading(&engine_);
  EXPECT_FALSE(p.FileIsOpen);
  EXPECT_EQ(p.FileBuffer, nullptr);
}

TEST_F(FileBuffering, AReadOnlyFileCanBeSent) {
  WriteHostFile("ro.txt", Pattern(10));
  ASSERT_EQ(chmod((dir_ / "ro.txt").c_str(), 0444), 0);
  // The file has no write permission, so the open must ask for read access alone.
  OpenToRead("RO.TXT");
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_TRUE(engine_.Common->FileIsOpen);
  Read r = ReadAt(0, 128);
  EXPECT_TRUE(r.last);
  EXPECT_EQ(Slice(r.block, 0, r.count), Pattern(10));
}

TEST_F(FileBuffering, AFileThatCannotBeOpenedReportsItsDosError) {
  std::filesystem::create_directory(dir_ / "adir");
  struct Case {
    std::string path;
    uint16_t status;
  };
  // An empty path, a missing file, a missing directory and a directory in place of a file: a
  // missing last component and a missing directory before it give different codes.
  const Case cases[] = {
      {"", StatusFileNotFound},
      {DosPathIn("MISSING.TXT"), StatusFileNotFound},
      {DosPathIn("NODIR\\A.TXT"), StatusPathNotFound},
      {DosPathIn("ADIR"), StatusAccessDenied},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so the comparison below proves that the error was reported exactly
    // once.
    Reported.clear();
    engine_.Common->FilePath = c.path;
    OpenForReading(&engine_);
    EXPECT_EQ(LastStatus, c.status) << c.path;
    EXPECT_EQ(Reported, std::vector<uint16_t>{c.status}) << c.path;
    EXPECT_FALSE(engine_.Common->FileIsOpen);
    EXPECT_EQ(engine_.Common->FileBuffer, nullptr);
  }
  // With 0 the open's buffer allocation fails, and -1 switches the simulation off again. The host
  // file is written while the failure is armed, so that helper must not use it up.
  SimulateAllocationFailure(0);
  WriteHostFile("a.txt", Pattern(10));
  OpenToRead("a.txt");
  SimulateAllocationFailure(-1);
  EXPECT_EQ(LastStatus, StatusOutOfMemory);
  EXPECT_FALSE(engine_.Common->FileIsOpen);
}

TEST_F(FileBuffering, TheLastBlockIsShortenedAndFilledWithCtrlZ) {
  struct Case {
    std::size_t size;
    uint16_t count;
  };
  // A short block, an empty file, a file that exactly fills the block, and a larger short block.
  // In the 128-byte case the full block is already the last one, because the file ends well inside
  // the buffer and the end is known after the fill.
  const Case cases[] = {{100, 128}, {0, 128}, {128, 128}, {1000, 1024}};
  for (const Case& c : cases) {
    WriteHostFile("f", Pattern(c.size));
    OpenToRead("f");
    Read r = ReadAt(0, c.count);
    EXPECT_TRUE(r.last) << c.size;
    ASSERT_EQ(r.count, c.size) << c.size;
    EXPECT_EQ(Slice(r.block, 0, c.size), Pattern(c.size));
    // For 100 bytes in a block of 128 this checks the 28 bytes behind the data; for the exact fit
    // the range is empty and the check holds trivially.
    EXPECT_TRUE(std::all_of(r.block.begin() + c.size, r.block.end(), [](uint8_t b) { return b == EndFillChar; }))
        << c.size;
    // Needed between cases: opening while a file is still open does nothing, and the next case
    // would read the previous file.
    CloseAfterReading(&engine_);
  }
}

TEST_F(FileBuffering, AFileOfExactlyOneBufferEndsOnAnEmptyNinthRead) {
  const std::vector<uint8_t> data = Pattern(8192);
  WriteHostFile("f", data);
  OpenToRead("f");
  // Eight blocks of 1024 use up the 8192-byte buffer. It was filled completely, so nothing yet
  // tells that the file ends there and even the eighth block is not marked as the last.
  for (int i = 0; i < 8; ++i) {
    Read r = ReadAt(i * 1024, 1024);
    EXPECT_FALSE(r.last) << i;
    EXPECT_EQ(r.count, 1024);
    EXPECT_EQ(r.block, Slice(data, i * 1024, 1024)) << i;
  }
  // The refill at 8192 finds no data, so the end is signalled by an empty block, and that is not
  // an error.
  Read r = ReadAt(8192, 1024);
  EXPECT_TRUE(r.last);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(LastStatus, StatusOk);
}

TEST_F(FileBuffering, MovingBackAndStartingInTheMiddleRefillFromThere) {
  const std::vector<uint8_t> data = Pattern(20000);
  WriteHostFile("f", data);
  OpenToRead("f");
  const ProtocolRecord& p = *engine_.Common;
  for (int32_t at : {0, 1024, 2048}) ReadAt(at, 1024);
  // Offset 1024 is still inside the buffer filled from 0, yet a step back makes the buffer start
  // anew at the requested position.
  Read back = ReadAt(1024, 1024);
  EXPECT_EQ(p.BufferStart, 1024);
  EXPECT_EQ(back.block, Slice(data, 1024, 1024));
  CloseAfterReading(&engine_);

  // Reopened so that the next read meets an empty buffer, as when a transfer resumes.
  OpenToRead("f");
  Read resume = ReadAt(100, 1024);
  EXPECT_EQ(p.BufferStart, 100);
  EXPECT_FALSE(resume.last);
  EXPECT_EQ(resume.block, Slice(data, 100, 1024));
  // A block across the end of the buffer keeps its buffered part.
  Read across = ReadAt(100 + 8192 - 24, 1024);
  // The buffer held offsets 100 to 8291, so a block at 8268 finds 24 bytes there and needs 1000
  // more from the file; afterwards the buffer starts at the block itself.
  EXPECT_EQ(p.BufferStart, 100 + 8192 - 24);
  EXPECT_EQ(across.block, Slice(data, 100 + 8192 - 24, 1024));
  // A jump past the buffer.
  Read jump = ReadAt(19000, 1024);
  EXPECT_TRUE(jump.last);
  // The file has 20000 bytes, so 1000 remain from 19000.
  EXPECT_EQ(jump.count, 1000);
  EXPECT_EQ(Slice(jump.block, 0, 1000), Slice(data, 19000, 1000));
}

TEST_F(FileBuffering, PositionsNearAndPastTheEndDeliverOnlyFileData) {
  // The buffer holds the end of an 8100-byte file; a request from 7500
  // crosses the buffer's end, and the fill behind the data must not be
  // taken for data.
  const std::vector<uint8_t> data = Pattern(8100);
  WriteHostFile("f", data);
  OpenToRead("f");
  // Fills the buffer with the 8100 bytes of the file, leaving 92 places behind them without file
  // data.
  ReadAt(0, 1024);
  Read cross = ReadAt(7500, 1024);
  EXPECT_TRUE(cross.last);
  // 8100 - 7500 = 600. Counting up to the buffer's end instead would give 8192 - 7500 = 692, with
  // 92 bytes of fill passed off as data.
  ASSERT_EQ(cross.count, 600);
  EXPECT_EQ(Slice(cross.block, 0, 600), Slice(data, 7500, 600));
  EXPECT_EQ(cross.block[600], EndFillChar);

  // A peer asking for a position past the end gets nothing, not a count
  // that wrapped around.
  Read past = ReadAt(8150, 128);
  EXPECT_TRUE(past.last);
  // 8100 - 8150 is -50, which would read as 65486 in the 16-bit count.
  EXPECT_EQ(past.count, 0);
}

TEST_F(FileBuffering, ReceivedDataReachesTheDiskABufferAtATime) {
  const std::vector<uint8_t> data = Pattern(10000);
  OpenToWrite("new.bin");
  ASSERT_EQ(LastStatus, StatusOk);
  ASSERT_TRUE(engine_.Common->FileIsOpen);
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(WriteAt(i * 1024, Slice(data, i * 1024, 1024)));
  // The eight blocks fill the buffer exactly, and a full buffer waits in memory until the next
  // block needs the room.
  EXPECT_EQ(std::filesystem::file_size(dir_ / "new.bin"), 0u);
  EXPECT_FALSE(WriteAt(8192, Slice(data, 8192, 1024)));
  EXPECT_EQ(std::filesystem::file_size(dir_ / "new.bin"), 8192u);
  EXPECT_FALSE(WriteAt(9216, Slice(data, 9216, 784)));
  // The last 10000 - 8192 = 1808 bytes are still in memory and reach the disk through this close.
  CloseAfterWriting(&engine_);
  EXPECT_FALSE(engine_.Common->FileIsOpen);
  EXPECT_EQ(engine_.Common->FileBuffer, nullptr);
  EXPECT_EQ(ReadHostFile("new.bin"), data);
  CloseAfterWriting(&engine_);  // a second close is harmless
}

TEST_F(FileBuffering, AfterMovingBackEachOffsetHoldsTheLastDataStoredForIt) {
  const std::vector<uint8_t> good = Pattern(12000);
  const std::vector<uint8_t> bad = Pattern(12000, 99);
  OpenToWrite("f");
  // Damaged data up to 5000, moved back to 3000 inside the buffer, then
  // damaged again up to 11000, moved back to 2000, below the part already
  // on the disk; the good data from there on.
  EXPECT_FALSE(WriteAt(0, Slice(good, 0, 3000)));
  EXPECT_FALSE(WriteAt(3000, Slice(bad, 3000, 2000)));
  EXPECT_FALSE(WriteAt(3000, Slice(good, 3000, 1000)));
  // Seven damaged blocks cover 4000 to 10999 and carry the position past 8192, so part of the file
  // has left the buffer.
  for (int32_t at = 4000; at < 11000; at += 1000) EXPECT_FALSE(WriteAt(at, Slice(bad, at, 1000)));
  // Ten good blocks cover 2000 to 11999, which takes in every offset that received damaged data;
  // what is already on the disk must be replaced as well as what is buffered.
  for (int32_t at = 2000; at < 12000; at += 1000) EXPECT_FALSE(WriteAt(at, Slice(good, at, 1000)));
  CloseAfterWriting(&engine_);
  EXPECT_EQ(ReadHostFile("f"), good);
}

// Files of nearly 2^31 - 1 bytes, the most the 32-bit offsets reach
// (sparse, so that no disk space goes): read to their end, and written to
// the last byte they can hold and refused past it as a full disk.
TEST_F(FileBuffering, TheLargestFilesToTheirLastByte) {
  constexpr int64_t largest = 2147483647;
  const std::filesystem::path host = dir_ / "BIG";
  {
    std::FILE* f = std::fopen(host.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The five characters written from here become the end of the file, whose size is then largest
    // - 2047; the space before them is a hole.
    ASSERT_EQ(fseeko(f, static_cast<off_t>(largest - 2047 - 5), SEEK_SET), 0);
    std::fputs("ENDED", f);
    std::fclose(f);
  }
  OpenToRead("BIG");
  ASSERT_EQ(LastStatus, StatusOk);
  // 3000 bytes before the end of the file, which the loop reads as 1024, 1024 and 952.
  int32_t at = static_cast<int32_t>(largest - 2047 - 3000);
  std::vector<uint8_t> tail;
  for (Read r = ReadAt(at, 1024);; r = ReadAt(at, 1024)) {
    tail.insert(tail.end(), r.block.begin(), r.block.begin() + r.count);
    at += r.count;
    // Tested after the data is appended, since the last block can carry data too.
    if (r.last) break;
  }
  CloseAfterReading(&engine_);
  ASSERT_EQ(tail.size(), 3000u);
  EXPECT_EQ(std::string(tail.end() - 5, tail.end()), "ENDED");

  // A resume 5000 bytes before the largest offset.
  OpenToWrite("HUGE");
  ProtocolRecord& p = *engine_.Common;
  const int32_t start = static_cast<int32_t>(largest - 5000);
  // The resume is set up by hand: the file pointer and the record's three positions must name the
  // same offset, or buffered data would land elsewhere in the file.
  ASSERT_EQ(DosSeek(p.DataFile, start, DosFromStart), DosOk);
  p.FilePosition = p.BufferStart = p.LastPosition = start;
  // Adding the 8192 bytes of a buffer to start would pass the largest 32-bit offset by 3192, so
  // the end comes from BufferEndFor and not from a plain sum.
  p.BufferEnd = BufferEndFor(start);
  // Stores 4096 of the 5000 bytes left and leaves room for 904.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(WriteAt(p.FilePosition, Pattern(1024)));
  // 1024 bytes do not fit into 904, and the block is refused whole; the position stays where it
  // was.
  EXPECT_TRUE(WriteAt(p.FilePosition, Pattern(1024)));
  EXPECT_EQ(LastStatus, StatusDiskFull);
  // Exactly the remaining room, which shows that the refusal did not spoil the open file.
  EXPECT_FALSE(WriteAt(p.FilePosition, Pattern(904)));
  EXPECT_EQ(p.FilePosition, largest);
  CloseAfterWriting(&engine_);
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(dir_ / "HUGE")), largest);
}

TEST_F(FileBuffering, StoringWithoutAnOpenFileGives103) {
  uint8_t block[4] = {};
  EXPECT_TRUE(WriteFileBlock(&engine_, block, 4));
  EXPECT_EQ(LastStatus, StatusFileNotOpen);
}

TEST_F(FileBuffering, ExistingFileActions) {
  struct Case {
    const char* existing;  // host name of the file already there
    const char* incoming;
    uint8_t action;
    uint16_t status;  // LastStatus after the open
    // Reported statuses can differ from the final one: a rename is reported although the open ends
    // with StatusOk.
    std::vector<uint16_t> reported;
    const char* created;  // host name of the new file, or null
  };
  // A rename puts '$' over the first character of the name and keeps the extension. The clash is
  // found whatever the case of the host name, and a long name is cut to eight and three
  // characters, so VERYLONGNAME.TEXT becomes $ERYLONG.TEX.
  const Case cases[] = {
      // clang-format off
      {"REPORT.TXT", "REPORT.TXT", RefuseExisting, StatusFileExists + NonFatalOffset,
       {StatusFileExists + NonFatalOffset}, nullptr},
      {"REPORT.TXT", "REPORT.TXT", RenameIncoming, StatusOk, {StatusFileRenamed + NonFatalOffset},
       "$EPORT.TXT"},
      {"report.txt", "REPORT.TXT", RenameIncoming, StatusOk, {StatusFileRenamed + NonFatalOffset},
       "$EPORT.TXT"},
      {"A.TXT", "A.TXT", RenameIncoming, StatusOk, {StatusFileRenamed + NonFatalOffset}, "$.TXT"},
      {"X", "X", RenameIncoming, StatusOk, {StatusFileRenamed + NonFatalOffset}, "$"},
      {"VERYLONGNAME.TEXT", "VERYLONGNAME.TEXT", RenameIncoming, StatusOk,
       {StatusFileRenamed + NonFatalOffset}, "$ERYLONG.TEX"},
      // clang-format on
      {"REPORT.TXT", "REPORT.TXT", OverwriteExisting, StatusOk, {}, "REPORT.TXT"},
      {"OTHER.TXT", "NEW.TXT", RefuseExisting, StatusOk, {}, "NEW.TXT"},
  };
  for (const Case& c : cases) {
    // The directory is made anew so that a file created by one case cannot clash with the names of
    // the next.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    WriteHostFile(c.existing, Pattern(50));
    Reported.clear();
    OpenToWrite(c.incoming, c.action);
    EXPECT_EQ(LastStatus, c.status) << c.existing << " " << int(c.action);
    EXPECT_EQ(Reported, c.reported) << c.existing << " " << int(c.action);
    EXPECT_EQ(engine_.Common->FileIsOpen, c.created != nullptr);
    if (c.created == nullptr) {
      EXPECT_EQ(engine_.Common->FileBuffer, nullptr);
    } else {
      // Three known bytes, read back under the expected host name, prove which file the open
      // really created.
      EXPECT_FALSE(WriteAt(0, {1, 2, 3}));
      CloseAfterWriting(&engine_);
      EXPECT_EQ(ReadHostFile(c.created), (std::vector<uint8_t>{1, 2, 3})) << c.created;
    }
    // The file that was there is untouched unless it was overwritten.
    if (std::string(c.existing) != (c.created ? c.created : "")) {
      EXPECT_EQ(ReadHostFile(c.existing), Pattern(50)) << c.existing;
    }
  }
}

// The same name received again and again: each file takes a name nothing
// has yet, and once all are taken the next one is refused; no file that
// was there changes.
TEST_F(FileBuffering, RenamesNeverLandOnAnExistingFile) {
  // Each further clash turns one more character into '$', from the left. README has six letters;
  // after those the name grows to the eight a DOS name allows, which gives eight names in all.
  const char* const chain[] = {"$EADME.TXT", "$$ADME.TXT", "$$$DME.TXT",  "$$$$ME.TXT",
                               "$$$$$E.TXT", "$$$$$$.TXT", "$$$$$$$.TXT", "$$$$$$$$.TXT"};
  WriteHostFile("README.TXT", Pattern(10));
  for (std::size_t i = 0; i < std::size(chain); ++i) {
    Reported.clear();
    OpenToWrite("README.TXT", RenameIncoming);
    EXPECT_EQ(LastStatus, StatusOk) << i;
    EXPECT_EQ(Reported, std::vector<uint16_t>{StatusFileRenamed + NonFatalOffset});
    // The index is the file's content, so a later rename landing on an earlier file would be
    // noticed in the final comparison.
    EXPECT_FALSE(WriteAt(0, {static_cast<uint8_t>(i)}));
    CloseAfterWriting(&engine_);
    EXPECT_EQ(ReadHostFile(chain[i]), std::vector<uint8_t>{static_cast<uint8_t>(i)}) << chain[i];
  }
  Reported.clear();
  // The ninth arrival finds all eight names taken and ends like a refused file.
  OpenToWrite("README.TXT", RenameIncoming);
  EXPECT_EQ(LastStatus, StatusFileExists + NonFatalOffset);
  EXPECT_EQ(Reported, std::vector<uint16_t>{StatusFileExists + NonFatalOffset});
  EXPECT_FALSE(engine_.Common->FileIsOpen);
  EXPECT_EQ(engine_.Common->FileBuffer, nullptr);
  EXPECT_EQ(ReadHostFile("README.TXT"), Pattern(10));
  for (std::size_t i = 0; i < std::size(chain); ++i)
    EXPECT_EQ(ReadHostFile(chain[i]), std::vector<uint8_t>{static_cast<uint8_t>(i)}) << chain[i];

  // A short name grows, and a directory in the way is taken, not entered.
  WriteHostFile("A.TXT", Pattern(3));
  std::filesystem::create_directory(dir_ / "$.TXT");
  OpenToWrite("A.TXT", RenameIncoming);
  // The open leaves the name it settled on in FilePath. Here $.TXT is taken by the directory, so
  // the one-letter name becomes two characters long.
  EXPECT_EQ(engine_.Common->FilePath, DosPathIn("$$.TXT"));
  CloseAfterWriting(&engine_);
}

TEST_F(FileBuffering, WhileAProtocolRunsTheRenameIsShownButDoesNotFail) {
  std::vector<uint16_t> shown;
  // The hook is a lambda without captures, so it cannot hold the local vector; it reaches it
  // through this static pointer, which must be set before the hook can run.
  static std::vector<uint16_t>* seen;
  seen = &shown;
  SetStatusHook(&engine_, [](EngineRecord*, bool, bool) { seen->push_back(LastStatus); });
  port_.ProtocolActive = true;
  WriteHostFile("REPORT.TXT", Pattern(5));
  OpenToWrite("REPORT.TXT", RenameIncoming);
  EXPECT_EQ(LastStatus, StatusOk);
  // With ProtocolActive set the code arrives without NonFatalOffset, unlike the renames in the
  // tests above.
  EXPECT_EQ(shown, std::vector<uint16_t>{StatusFileRenamed});
  EXPECT_EQ(engine_.Common->FilePath, DosPathIn("$EPORT.TXT"));
  CloseAfterWriting(&engine_);

  // The original REPORT.TXT is still there after the rename, so the same name is refused now,
  // again with the plain code.
  OpenToWrite("REPORT.TXT", RefuseExisting);
  EXPECT_EQ(LastStatus, StatusFileExists);
}

TEST_F(FileBuffering, AReadOnlyFileOfTheSameNameIsRenamedAround) {
  WriteHostFile("REPORT.TXT", Pattern(5));
  ASSERT_EQ(chmod((dir_ / "REPORT.TXT").c_str(), 0444), 0);
  OpenToWrite("REPORT.TXT", RenameIncoming);
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_TRUE(engine_.Common->FileIsOpen);
  CloseAfterWriting(&engine_);
  // Overwriting it is refused by the file services.
  OpenToWrite("REPORT.TXT", OverwriteExisting);
  EXPECT_EQ(LastStatus, StatusAccessDenied);
  EXPECT_FALSE(engine_.Common->FileIsOpen);
}

TEST_F(FileBuffering, ReceivingWithoutMemoryOrDirectory) {
  LastStatus = StatusOk;
  BeginStatus(&engine_);
  SimulateAllocationFailure(0);
  OpenToWrite("A.TXT");
  // Switched off before the next open, which must fail for its missing directory and not for lack
  // of memory.
  SimulateAllocationFailure(-1);
  EXPECT_EQ(LastStatus, StatusOutOfMemory);
  EXPECT_EQ(engine_.Common->StatusDepth, 0);  // the status level is closed
  EXPECT_FALSE(engine_.Common->FileIsOpen);

  OpenToWrite("NODIR\\A.TXT");
  EXPECT_EQ(LastStatus, StatusPathNotFound);
  EXPECT_FALSE(engine_.Common->FileIsOpen);
  // Memory was available this time, so a buffer obtained before the path error must not stay
  // behind.
  EXPECT_EQ(engine_.Common->FileBuffer, nullptr);
}

TEST_F(FileBuffering, FileCrc32IsTheRegisterWithoutTheFinalInversion) {
  const std::string abc = "abcdef";
  WriteHostFile("abc", std::vector<uint8_t>(abc.begin(), abc.begin() + 3));
  WriteHostFile("abcdef", std::vector<uint8_t>(abc.begin(), abc.end()));
  // A limit of 0 means the whole file. The value is the complement of the usual CRC-32 of "abc",
  // which the next check confirms by inverting it.
  EXPECT_EQ(FileCrc32(&engine_, DosPathIn("ABC"), 0), 0xCADBBE3Du);
  EXPECT_EQ(~FileCrc32(&engine_, DosPathIn("abc"), 0), 0x352441C2u);
  // A limit of 3 stops after "abc", so the longer file gives the same value.
  EXPECT_EQ(FileCrc32(&engine_, DosPathIn("abcdef"), 3), 0xCADBBE3Du);
  EXPECT_EQ(LastStatus, StatusOk);

  // Across buffers, whole and limited.
  const std::vector<uint8_t> data = Pattern(20000);
  WriteHostFile("big", data);
  EXPECT_EQ(FileCrc32(&engine_, DosPathIn("big"), 0), Crc32Block(data.data(), data.size(), 0xFFFFFFFF));
  // One byte more than 8192, so a limit that falls just into a second buffer of that size is
  // covered.
  EXPECT_EQ(FileCrc32(&engine_, DosPathIn("big"), 8193), Crc32Block(data.data(), 8193, 0xFFFFFFFF));
  // A limit beyond the 20000 bytes of the file gives the value of the whole file.
  EXPECT_EQ(FileCrc32(&engine_, DosPathIn("big"), 30000), Crc32Block(data.data(), data.size(), 0xFFFFFFFF));

  FileCrc32(&engine_, DosPathIn("missing"), 0);
  // Failures here carry NonFatalOffset, whereas the same causes give the plain codes when a file
  // is opened for sending.
  EXPECT_EQ(LastStatus, StatusFileNotFound + NonFatalOffset);
  SimulateAllocationFailure(0);
  FileCrc32(&engine_, DosPathIn("abc"), 0);
  SimulateAllocationFailure(-1);
  EXPECT_EQ(LastStatus, StatusOutOfMemory + NonFatalOffset);
}

}  // namespace
