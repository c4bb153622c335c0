/*
 * Runs the DOS file services against real files in a fresh host directory and checks both the DOS
 * error codes and what the host then sees. Files are opened through DOS names in varying case,
 * while Put, Get and Tree look at the host side directly. The time tests pin the time zone so that
 * local and UTC times differ by a known amount. Tests that lower process limits do so in a child
 * process, which reports through its exit code.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "platform/dos/dos_files.h"
#include "tests/platform/dos_fixture.h"

namespace {

using DosFiles = DosDirectoryTest;

// A read shorter than the block marks the end, so a file of exactly 7 bytes, such as "keep me",
// takes a second read that returns 0.
std::string ReadAll(DosFile& file) {
  std::string text;
  char block[7];  // small blocks, so that reads meet the end mid-block
  std::size_t done = 0;
  do {
    EXPECT_EQ(DosRead(file, block, sizeof block, done), DosOk);
    text.append(block, done);
  } while (done == sizeof block);
  return text;
}

// Insists on all or nothing: the full count on success, 0 on an error. Tests that expect a short
// write call DosWrite themselves.
uint16_t Write(DosFile& file, const std::string& text) {
  std::size_t done = 0;
  uint16_t error = DosWrite(file, text.data(), text.size(), done);
  EXPECT_EQ(done, error == DosOk ? text.size() : 0u);
  return error;
}

TEST_F(DosFiles, CreateWriteSeekReadTruncateAppend) {
  DosFile file;
  ASSERT_EQ(DosCreate("Data.Bin", file), DosOk);
  ASSERT_EQ(Write(file, "0123456789"), DosOk);
  int32_t position = -1, size = -1;
  // Writing "ab" at 4 gives "0123ab6789" and leaves the position at 6. Going 3 back from the end
  // gives 7, one more back gives 6, and truncating there leaves "0123ab".
  ASSERT_EQ(DosSeek(file, 4, DosFromStart, position), DosOk);
  EXPECT_EQ(position, 4);
  ASSERT_EQ(Write(file, "ab"), DosOk);
  ASSERT_EQ(DosSeek(file, -3, DosFromEnd, position), DosOk);
  EXPECT_EQ(position, 7);
  ASSERT_EQ(DosSeek(file, -1, DosFromCurrent, position), DosOk);
  EXPECT_EQ(position, 6);
  ASSERT_EQ(DosTruncate(file), DosOk);
  ASSERT_EQ(DosFileSize(file, size), DosOk);
  EXPECT_EQ(size, 6);
  // From position 6 this would land at -1, before the start of the file.
  EXPECT_EQ(DosSeek(file, -7, DosFromCurrent, position), DosSeekError);
  ASSERT_EQ(DosSeek(file, 0), DosOk);
  EXPECT_EQ(ReadAll(file), "0123ab");
  ASSERT_EQ(DosClose(file), DosOk);
  EXPECT_EQ(DosClose(file), DosInvalidHandle);
  // The name is the one the program gave.
  EXPECT_EQ(Tree(), std::vector<std::string>{"Data.Bin"});

  ASSERT_EQ(DosOpenAppend("DATA.BIN", file), DosOk);
  ASSERT_EQ(Write(file, "+tail"), DosOk);
  ASSERT_EQ(DosClose(file), DosOk);
  EXPECT_EQ(Get("Data.Bin"), "0123ab+tail");

  // Creating over a file truncates it, whatever case the name is given in.
  ASSERT_EQ(DosCreate("data.BIN", file), DosOk);
  ASSERT_EQ(Write(file, "new"), DosOk);
  ASSERT_EQ(DosClose(file), DosOk);
  EXPECT_EQ(Tree(), std::vector<std::string>{"Data.Bin"});
  EXPECT_EQ(Get("Data.Bin"), "new");
}

TEST_F(DosFiles, HandlesRefuseWhatTheirAccessDoesNotAllow) {
  Put("f", "content");
  DosFile reader, writer, closed;
  ASSERT_EQ(DosOpen("F", DosReadOnly, reader), DosOk);
  ASSERT_EQ(DosOpen("F", DosWriteOnly, writer), DosOk);
  char byte;
  // Starts at a wrong value, so that the 0 checked below must have been stored by a refused call.
  std::size_t done = 99;
  EXPECT_EQ(DosWrite(reader, "x", 1, done), DosAccessDenied);
  EXPECT_EQ(DosTruncate(reader), DosAccessDenied);
  EXPECT_EQ(DosRead(writer, &byte, 1, done), DosAccessDenied);
  EXPECT_EQ(done, 0u);
  int32_t value = 0;
  uint32_t packed = 0;
  EXPECT_EQ(DosRead(closed, &byte, 1, done), DosInvalidHandle);
  EXPECT_EQ(DosWrite(closed, "x", 1, done), DosInvalidHandle);
  EXPECT_EQ(DosSeek(closed, 0), DosInvalidHandle);
  EXPECT_EQ(DosFileSize(closed, value), DosInvalidHandle);
  EXPECT_EQ(DosTruncate(closed), DosInvalidHandle);
  EXPECT_EQ(DosGetFileTime(closed, packed), DosInvalidHandle);
  EXPECT_EQ(DosSetFileTime(closed, packed), DosInvalidHandle);
  // Opening for writing alone must not have emptied the file.
  EXPECT_EQ(Get("f"), "content");
}

// CI runs as root, whom the host lets write anything; DOS still refuses a
// read-only file.
TEST_F(DosFiles, ReadOnlyFilesRefuseWritingEvenToRoot) {
  Put("locked.txt", "keep me");
  chmod("locked.txt", 0444);
  DosFile file;
  EXPECT_EQ(DosOpen("LOCKED.TXT", DosWriteOnly, file), DosAccessDenied);
  EXPECT_EQ(DosOpen("LOCKED.TXT", DosReadWrite, file), DosAccessDenied);
  EXPECT_EQ(DosOpenAppend("LOCKED.TXT", file), DosAccessDenied);
  EXPECT_EQ(DosCreate("LOCKED.TXT", file), DosAccessDenied);
  EXPECT_EQ(DosDelete("LOCKED.TXT"), DosAccessDenied);
  // The same file object went through all the refused opens, and none may leave it open.
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Get("locked.txt"), "keep me");

  ASSERT_EQ(DosOpen("LOCKED.TXT", DosReadOnly, file), DosOk);
  EXPECT_EQ(ReadAll(file), "keep me");
}

TEST_F(DosFiles, DeleteAndRename) {
  Put("old.txt", "1");
  Put("other.txt", "2");
  mkdir("dir", 0755);
  EXPECT_EQ(DosRename("OLD.TXT", "OTHER.TXT"), DosAccessDenied);  // never replaces
  EXPECT_EQ(DosRename("MISSING", "X"), DosFileNotFound);
  // A missing directory in the new name gives a different error from a missing source file.
  EXPECT_EQ(DosRename("OLD.TXT", "nodir\\X"), DosPathNotFound);
  EXPECT_EQ(DosRename("OLD.TXT", "DIR\\New.Txt"), DosOk);
  EXPECT_EQ(Get("dir/New.Txt"), "1");
  EXPECT_EQ(DosDelete("dir\\new.txt"), DosOk);
  EXPECT_EQ(DosDelete("dir\\new.txt"), DosFileNotFound);
  EXPECT_EQ(DosDelete("DIR"), DosAccessDenied);
  EXPECT_EQ(Tree(), (std::vector<std::string>{"dir", "other.txt"}));
}

// A pipe where a file was expected is refused at once, not waited on.
TEST_F(DosFiles, OnlyRegularFilesOpen) {
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  DosFile file;
  // On the host a plain open of a FIFO blocks until the other end is opened, so a service that did
  // not refuse it could hang the test.
  EXPECT_EQ(DosOpen("PIPE", DosReadOnly, file), DosAccessDenied);
  EXPECT_EQ(DosOpen("PIPE", DosWriteOnly, file), DosAccessDenied);
  EXPECT_EQ(DosCreate("PIPE", file), DosAccessDenied);
  EXPECT_EQ(DosDelete("PIPE"), DosAccessDenied);
}

// The date goes in the high word and the time in the low one, with seconds in units of two.
// 2020-06-15 12:34:56 gives 40, 6, 15 and 12, 34, 28, which is 0x50CF645C. Seven bits of year
// reach from 1980 to 2107.
uint32_t Pack(int year, int month, int day, int hour, int minute, int second) {
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return date << 16 | time;
}

// The time zone is set for the test, so that local time differs from UTC.
class DosFileTimes : public DosDirectoryTest {
 protected:
  void SetUp() override {
    DosDirectoryTest::SetUp();
    const char* zone = getenv("TZ");
    hadZone_ = zone != nullptr;
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (hadZone_) zone_ = zone;
    setenv("TZ", "XYZ-3", 1);  // three hours east of UTC, no summer time
    tzset();
  }
  void TearDown() override {
    // An unset TZ and an empty one are different settings, so the flag decides which to restore.
    if (hadZone_) {
      setenv("TZ", zone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    DosDirectoryTest::TearDown();
  }
  // timegm ignores TZ, so expected values do not depend on the zone under test.
  static time_t Utc(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
  }
  static void SetHostTime(const char* path, time_t when) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path, times, 0), 0);
  }
  static time_t HostTime(const char* path) {
    struct stat st;
    EXPECT_EQ(stat(path, &st), 0);
    return st.st_mtime;
  }
  bool hadZone_ = false;
  std::string zone_;
};

TEST_F(DosFileTimes, PackedLocalTimeBothWays) {
  Put("f", "x");
  DosFile file;
  ASSERT_EQ(DosOpen("F", DosReadOnly, file), DosOk);
  uint32_t packed = 0;

  // 12:34:56 local is 09:34:56 UTC.
  ASSERT_EQ(DosSetFileTime(file, Pack(2020, 6, 15, 12, 34, 56)), DosOk);
  // Checked before and after closing, since the close must not disturb the time either.
  EXPECT_EQ(HostTime("f"), Utc(2020, 6, 15, 9, 34, 56));
  ASSERT_EQ(DosClose(file), DosOk);
  EXPECT_EQ(HostTime("f"), Utc(2020, 6, 15, 9, 34, 56));

  // The rows sit on both edges of the DOS range and just outside them. In the second, 22:00:01 UTC
  // is 01:00:01 local on the next day, which crosses into March, and the odd second is lost.
  struct Case {
    time_t Host;
    uint32_t Packed;
  } cases[] = {
      {Utc(2020, 6, 15, 9, 34, 56), Pack(2020, 6, 15, 12, 34, 56)},
      {Utc(2001, 2, 28, 22, 0, 1), Pack(2001, 3, 1, 1, 0, 0)},  // odd second halved
      {Utc(1979, 12, 31, 21, 0, 0), Pack(1980, 1, 1, 0, 0, 0)},
      {Utc(1970, 1, 1, 0, 0, 0), Pack(1980, 1, 1, 0, 0, 0)},  // before DOS: its first day
      {Utc(2107, 12, 31, 20, 59, 59), Pack(2107, 12, 31, 23, 59, 58)},
      {Utc(2110, 1, 1, 0, 0, 0), Pack(2107, 12, 31, 23, 59, 58)},  // after DOS: its last moment
  };
  for (const Case& c : cases) {
    SetHostTime("f", c.Host);
    ASSERT_EQ(DosOpen("F", DosReadOnly, file), DosOk);
    ASSERT_EQ(DosGetFileTime(file, packed), DosOk);
    EXPECT_EQ(packed, c.Packed) << c.Host;
    ASSERT_EQ(DosClose(file), DosOk);
  }
}

// A date set before the last writes is the date the closed file keeps.
TEST_F(DosFileTimes, SetDateSurvivesLaterWrites) {
  DosFile file;
  ASSERT_EQ(DosCreate("F", file), DosOk);
  ASSERT_EQ(DosSetFileTime(file, Pack(1999, 12, 31, 23, 59, 58)), DosOk);
  // A write moves the host's modification time to now, so the date set above has to be in force
  // again once the file is closed.
  ASSERT_EQ(Write(file, "written after the date"), DosOk);
  ASSERT_EQ(DosClose(file), DosOk);
  EXPECT_EQ(HostTime("F"), Utc(1999, 12, 31, 20, 59, 58));
}

TEST_F(DosFiles, FreeSpaceOfTheCurrentDriveAndC) {
  uint32_t bytes = 0;
  // Drive 0 is the current one, and letters count from 1 for A, so 3 is C.
  EXPECT_EQ(DosDiskFree(0, bytes), DosOk);
  EXPECT_GT(bytes, 0u);
  EXPECT_EQ(DosDiskFree(3, bytes), DosOk);
  EXPECT_EQ(DosDiskFree(1, bytes), DosInvalidDrive);
  EXPECT_EQ(DosDiskFree(4, bytes), DosInvalidDrive);
}

// Files reach no further than signed 32-bit offsets: writes stop at the
// limit, as on a full disk, and a larger file does not open.  The files
// are sparse, so no disk space is used.
TEST_F(DosFiles, FilesStopAtTheLimitOfSigned32BitOffsets) {
  constexpr int32_t largest = std::numeric_limits<int32_t>::max();
  DosFile file;
  ASSERT_EQ(DosCreate("big", file), DosOk);
  // Only three bytes fit between offset 2147483644 and the limit 2147483647, so the ten-byte write
  // below stores three and still reports success.
  ASSERT_EQ(DosSeek(file, largest - 3), DosOk);
  std::size_t done = 0;
  ASSERT_EQ(DosWrite(file, "0123456789", 10, done), DosOk);
  EXPECT_EQ(done, 3u);
  int32_t size = 0;
  ASSERT_EQ(DosFileSize(file, size), DosOk);
  EXPECT_EQ(size, largest);
  EXPECT_EQ(DosSeek(file, 1, DosFromEnd), DosSeekError);
  ASSERT_EQ(DosClose(file), DosOk);

  // The sum is done in 64 bits because one more than the largest value does not fit in int32_t.
  ASSERT_EQ(truncate("big", int64_t{largest} + 1), 0);
  EXPECT_EQ(DosOpen("BIG", DosReadOnly, file), DosFileTooLarge);
}

// A full disk: the write comes back short with no error, so that the
// caller can tell the user the disk is full.  A child process has a small
// file size limit, which the host reports as a full disk does.
[[noreturn]] void WriteBeyondAFileSizeLimit() {
  // Without this the signal sent on passing the limit would kill the process before the write
  // could return.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = {1000, 1000};
  setrlimit(RLIMIT_FSIZE, &limit);
  DosFile file;
  if (DosCreate("full", file) != DosOk) _exit(1);
  static char block[4096];
  std::size_t done = 0;
  uint16_t error = DosWrite(file, block, sizeof block, done);
  // _exit ends the child without running exit handlers. Code 1 means the file could not be
  // created, 2 that the write gave the wrong result.
  _exit(error == DosOk && done == 1000 ? 0 : 2);
}

TEST_F(DosFiles, FullDiskGivesAShortWrite) {
  // In this style the child starts the test program afresh and runs this test again up to the
  // statement, so it has its own fixture directory and its limits do not touch the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WriteBeyondAFileSizeLimit(), ::testing::ExitedWithCode(0), "");
}

[[noreturn]] void OpenUntilRefused() {
  struct rlimit limit = {16, 16};
  setrlimit(RLIMIT_NOFILE, &limit);
  // Twice as many files as the limit allows descriptors, so a refusal must come before the loop
  // ends; reaching the last line is a failure.
  static DosFile files[32];
  for (DosFile& file : files) {
    uint16_t error = DosOpen("F", DosReadOnly, file);
    if (error != DosOk) _exit(error == DosTooManyOpenFiles ? 0 : 2);
  }
  _exit(1);
}

TEST_F(DosFiles, TooManyOpenFilesGives4) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Has to come before the death test, because the child repeats this step to get the file in its
  // own directory.
  Put("f", "x");
  EXPECT_EXIT(OpenUntilRefused(), ::testing::ExitedWithCode(0), "");
}

// Several host errors share one DOS number, so the mapping can't be reversed. The host number is
// printed on failure to tell which row was wrong.
TEST(DosErrors, HostErrorsMapToDosNumbers) {
  struct Case {
    int Errno;
    uint16_t Dos;
  } cases[] = {
      {0, DosOk},
      {ENOENT, DosFileNotFound},
      {ENOTDIR, DosPathNotFound},
      {ENAMETOOLONG, DosPathNotFound},
      {EMFILE, DosTooManyOpenFiles},
      {ENFILE, DosTooManyOpenFiles},
      {EACCES, DosAccessDenied},
      {EPERM, DosAccessDenied},
      {EISDIR, DosAccessDenied},
      {EBADF, DosInvalidHandle},
      {ENOMEM, DosInsufficientMemory},
      {EXDEV, DosNotSameDevice},
      {ENOSPC, DosDiskFull},
      {EROFS, DosWriteProtected},
      {EIO, DosGeneralFailure},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.Errno), c.Dos) << c.Errno;
}

}  // namespace
