/*
 * Checks how the protocol engine picks files to send, how it names files it receives, and how it
 * converts the octal numbers and dates that travel with them. The search tests set a mask and the
 * restart flag, then ask for names until the answer is false. The naming tests set the receive
 * directory first, because the incoming name is joined to it to form FilePath. Failures show up in
 * LastStatus and in the Reported list, which are shared state and keep what earlier calls left
 * there. The number and date tests need no engine, but the dates depend on the time zone of the
 * whole process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "protocol/file_buffering.h"
#include "protocol/file_selection.h"
#include "protocol_fixture.h"
#include "support/dates.h"

namespace {

using FileSelection = ProtocolTest;

// Every answer of the search until it says false.
std::vector<std::string> AllMatches(EngineRecord* Engine) {
  // Goes through the engine's hook, where later tests call NextMatchingFile directly. The call
  // that answers false ends the loop, so the status a caller reads afterwards comes from that last
  // call.
  std::vector<std::string> names;
  String255 name;
  while (Engine->Common->NextFileHook(Engine, name)) names.emplace_back(name.view());
  return names;
}

TEST_F(FileSelection, MaskMatchesComeInDirectoryOrderThen9906) {
  for (const char* name : {"A.TXT", "b.txt", "C.DAT", "D.Txt", "NOEXT"}) WriteHostFile(name, {1});
  std::filesystem::create_directory(dir_ / "SUB.TXT");  // directories never match
  // The expected list follows the host's own directory order, since matches are not sorted. It is
  // read only after every entry exists, because a new entry could change that order.
  std::vector<std::string> expected;
  for (const std::string& name : HostNamesInOrder())
    if (name != "C.DAT" && name != "NOEXT" && name != "SUB.TXT") expected.push_back(DosPathIn(name));

  SetSearchMask(&engine_, DosPathIn("*.TXT"));
  engine_.Common->RestartSearch = true;
  EXPECT_EQ(AllMatches(&engine_), expected);
  EXPECT_EQ(LastStatus, StatusNoMatchingFiles);
  // Comparing with a one-element list also proves that the successful matches reported nothing.
  EXPECT_EQ(Reported, std::vector<uint16_t>{StatusNoMatchingFiles});

  // "*.*" also matches a name without a dot; a new search starts over.
  SetSearchMask(&engine_, DosPathIn("*.*"));
  engine_.Common->RestartSearch = true;
  // The five plain files count, NOEXT among them; the directory SUB.TXT does not.
  EXPECT_EQ(AllMatches(&engine_).size(), 5u);
}

TEST_F(FileSelection, AMaskNamingOneFileAnswersItOnceInAnyCase) {
  WriteHostFile("test.txt", {1, 2, 3});
  SetSearchMask(&engine_, DosPathIn("TEST.TXT"));
  engine_.Common->RestartSearch = true;
  String255 name;
  ASSERT_TRUE(NextMatchingFile(&engine_, name));
  EXPECT_EQ(name, DosPathIn("test.txt"));  // the host's name
  // The second call finds nothing more and empties the name, so a caller must use or copy an
  // answer before asking again.
  EXPECT_FALSE(NextMatchingFile(&engine_, name));
  EXPECT_TRUE(name.empty());
  EXPECT_EQ(LastStatus, StatusNoMatchingFiles);
}

TEST_F(FileSelection, SearchFailures) {
  struct Case {
    std::string mask;
    uint16_t status;
    std::vector<uint16_t> reported;
  };
  const Case cases[] = {
      {DosPathIn("MISSING\\*.TXT"), StatusDirNotFound, {StatusDirNotFound}},
      {DosPathIn("*.XYZ"), StatusNoMatchingFiles, {StatusNoMatchingFiles}},
      // Not reported, but not a success either: an invalid drive.
      {"Q:\\*.*", StatusInvalidDrive, {}},
  };
  for (const Case& c : cases) {
    // Each case compares the whole list, so entries left by the case before would make it fail.
    Reported.clear();
    SetSearchMask(&engine_, c.mask);
    engine_.Common->RestartSearch = true;
    // Starting from a known text tells a name that was emptied from one that was never written.
    String255 name = "untouched";
    EXPECT_FALSE(NextMatchingFile(&engine_, name)) << c.mask;
    EXPECT_TRUE(name.empty()) << c.mask;
    EXPECT_EQ(LastStatus, c.status) << c.mask;
    EXPECT_EQ(Reported, c.reported) << c.mask;
  }

  // No mask: 9916, and Name is left as it was.
  engine_.Common->SearchMask.clear();
  engine_.Common->RestartSearch = true;
  String255 name = "untouched";
  EXPECT_FALSE(NextMatchingFile(&engine_, name));
  EXPECT_EQ(LastStatus, StatusNoSearchMask);
  EXPECT_EQ(name, "untouched");
}

TEST_F(FileSelection, TheAnswerIsTheMasksDirectoryAndTheMatch) {
  WriteHostFile("A.TXT", {7});
  const std::string cwd = std::filesystem::current_path();
  // The bare mask is looked up in the current directory, so the process has to stand where the
  // file is. The directory belongs to the whole process and is put back at the end.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  String255 name;
  // A bare mask answers a bare name; a mask written with '/' still
  // answers a path that names the match.
  const std::pair<std::string, std::string> cases[] = {
      {"*.TXT", "A.TXT"},
      {"C:" + dir_.string() + "/*.TXT", DosPathIn("A.TXT")},
  };
  // The order of the cases matters: the name left by the last one, a full path, is opened after
  // the loop.
  for (const auto& [mask, expected] : cases) {
    SetSearchMask(&engine_, mask);
    engine_.Common->RestartSearch = true;
    EXPECT_TRUE(NextMatchingFile(&engine_, name)) << mask;
    EXPECT_EQ(name, expected) << mask;
  }
  // The answer opens the file it names.
  engine_.Common->FilePath = name;
  OpenForReading(&engine_);
  EXPECT_EQ(LastStatus, StatusOk);
  EXPECT_EQ(engine_.Common->FileSize, 1);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST_F(FileSelection, ReceiveDirectoryAndIncomingName) {
  struct Case {
    const char *dir, *name, *stored, *path;
  };
  const Case cases[] = {
      {"c:\\in\\", "a.txt", "C:\\IN\\", "C:\\IN\\a.txt"},
      {"c:\\in", "a.txt", "C:\\IN", "C:\\IN\\a.txt"},
      {"C:", "A.TXT", "C:", "C:A.TXT"},
      {"", "A.TXT", "", "A.TXT"},
  };
  // A backslash is added only when the directory ends in neither a backslash nor a colon, and an
  // empty directory leaves the bare name. The directory is stored in upper case, while the name
  // keeps the case it came in.
  for (const Case& c : cases) {
    SetReceiveDirectory(&engine_, c.dir);
    SetIncomingName(&engine_, c.name);
    EXPECT_EQ(engine_.Common->ReceiveDirectory, c.stored) << c.dir;
    EXPECT_EQ(engine_.Common->FilePath, c.path) << c.dir;
  }
}

TEST_F(FileSelection, PathsHold255CharactersAndLongerOnesAreRefused) {
  const std::string full = "C:\\" + std::string(252, 'M');  // 255 characters
  SetSearchMask(&engine_, full);
  EXPECT_EQ(engine_.Common->SearchMask, full);
  SetSearchMask(&engine_, full + "X");
  EXPECT_EQ(LastStatus, StatusPathNotFound);
  EXPECT_EQ(engine_.Common->SearchMask, full);  // kept, not cut

  Reported.clear();
  SetReceiveDirectory(&engine_, full + "\\");
  EXPECT_EQ(Reported, std::vector<uint16_t>{StatusPathNotFound});
  EXPECT_TRUE(engine_.Common->ReceiveDirectory.empty());

  SetReceiveDirectory(&engine_, std::string(250, 'D'));
  SetIncomingName(&engine_, "ABCD");  // 250 + '\' + 4 = 255
  EXPECT_EQ(engine_.Common->FilePath.size(), 255u);
  // One more character makes 256. Here the path is emptied, unlike the search mask above, which
  // keeps its old value.
  SetIncomingName(&engine_, "ABCDE");
  EXPECT_EQ(LastStatus, StatusPathNotFound);
  EXPECT_TRUE(engine_.Common->FilePath.empty());
}

TEST_F(FileSelection, ReceivedNamesKeepOnlyTheirName8Dot3InUpperCase) {
  // Only the part after the last slash or backslash counts. The name is cut to eight characters
  // and the extension to three, so verylongname.text becomes VERYLONG.TEX; a second extension, as
  // in archive.tar.gz, is dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"readme.txt", "README.TXT"},
      {"dir/sub/readme.txt", "README.TXT"},
      {"verylongname.text", "VERYLONG.TEX"},
      {"archive.tar.gz", "ARCHIVE.TAR"},
      {"../../x", "X"},
      {"/etc/passwd", "PASSWD"},
      {"C:\\AUTOEXEC.BAT", "AUTOEXEC.BAT"},
  };
  SetReceiveDirectory(&engine_, "c:\\in");
  for (const auto& [sent, stored] : cases) {
    SetReceivedName(&engine_, sent);
    EXPECT_EQ(engine_.Common->FilePath, std::string("C:\\IN\\") + stored) << sent;
  }
}

TEST_F(FileSelection, HostileReceivedNamesNeverLeaveTheReceiveDirectory) {
  std::filesystem::create_directory(dir_ / "in");
  // clang-format off
  const std::string sent[] = {
      "../../x",  "/etc/passwd", "C:\\AUTOEXEC.BAT", "..",      ".",     "",
      "a\x01\x1b[2Jb", "x\\..\\..", "..\\..\\", "D:..",     "...",   " . ",
      std::string(300, 'a'), "ok/" + std::string(300, '.'), ".hidden", "a*?<>|b"};
  // clang-format on
  SetReceiveDirectory(&engine_, DosPath(dir_ / "in"));
  // Different sent names can shrink to the same stored name, so a file left by an earlier round
  // must not stop the open or change the path.
  SetExistingFileAction(&engine_, OverwriteExisting);
  for (const std::string& name : sent) {
    SetReceivedName(&engine_, name);
    const ProtocolRecord& p = *engine_.Common;
    // This has to be an ASSERT: the substr below throws if the path is shorter than the directory
    // and its backslash.
    ASSERT_EQ(p.FilePath.view().substr(0, p.ReceiveDirectory.size() + 1), std::string(p.ReceiveDirectory.view()) + "\\")
        << name;
    std::string last(p.FilePath.view().substr(p.ReceiveDirectory.size() + 1));
    EXPECT_FALSE(last.empty()) << name;
    EXPECT_NE(last, ".") << name;
    EXPECT_NE(last, "..") << name;
    EXPECT_EQ(last.find_first_of("\\/:"), std::string::npos) << name;
    // Where char is signed, bytes above 127 are negative; without the test for c >= 0 they would
    // pass for control characters.
    EXPECT_TRUE(std::none_of(last.begin(), last.end(), [](char c) { return c >= 0 && c < 32; })) << name;
    // Eight characters, a dot and three more make 12.
    EXPECT_LE(last.size(), 12u) << name;

    // Creating it puts a file in the receive directory and nowhere else.
    OpenForWriting(&engine_);
    ASSERT_EQ(LastStatus, StatusOk) << name;
    CloseAfterWriting(&engine_);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / "in" / last)) << name;
  }
  EXPECT_TRUE(HostNamesInOrder() == std::vector<std::string>{"in"});
}

TEST_F(FileSelection, TrimNumber) {
  // Outer blanks go first, then leading zeros, so a number of zeros alone comes out empty. A blank
  // between digits stays.
  const std::pair<const char*, const char*> cases[] = {{"  0017 ", "17"}, {"000", ""},         {"0", ""},
                                                       {"", ""},          {"\t 12\r\n", "12"}, {"1 0", "1 0"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(TrimNumber(in), out) << in;
}

TEST_F(FileSelection, OctalConversions) {
  EXPECT_EQ(LongToOctal(0), "000000000000");
  EXPECT_EQ(LongToOctal(8), "000000000010");
  // The value is written as 32 unsigned bits, which need eleven octal digits; a zero pads it to
  // twelve.
  EXPECT_EQ(LongToOctal(0xFFFFFFFF), "037777777777");
  // One bad digit voids the whole text: "1a" gives 0, not 1. A result of 0 therefore does not tell
  // a real zero from a refused text. The largest value accepted is 17777777777, or 2147483647.
  const std::pair<const char*, int32_t> cases[] = {
      {"  0777 ", 511},
      {"12345678", 0},  // the digit 8
      {"1a", 0},
      {"", 0},
      {"00000000000017", 15},  // leading zeros are trimmed first
      // The times senders put in their headers today have eleven digits.
      {"14524770400", 1700000000},
      {"17777777777", 2147483647},
      {"20000000000", 0},  // past a signed 32-bit value
      {"100000000000", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(OctalToLong(text), value) << text;
  EXPECT_EQ(OctalToLong(LongToOctal(1234567890)), 1234567890);
}

// Builds the packed DOS form: the date in the high 16 bits, the time in the low 16, with seconds
// halved to fit five bits. For 2000-02-29 the date is 20 * 512 + 2 * 32 + 29 = 10333.
uint32_t Packed(int year, int month, int day, int hour, int minute, int second) {
  uint32_t date = uint32_t(year - 1980) << 9 | uint32_t(month) << 5 | uint32_t(day);
  return date << 16 | uint32_t(hour) << 11 | uint32_t(minute) << 5 | uint32_t(second / 2);
}

// Sets the host's time zone for one test and puts the old one back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) {
      had_ = true;
      // The text is copied because setenv may invalidate the pointer that getenv returned.
      old_ = old;
    }
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      // A variable that was not set before is removed, since an empty TZ is not the same as none.
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST_F(FileSelection, DatesRoundTrip) {
  ScopedTimeZone utc("UTC0");
  InitProtocolCore();
  EXPECT_EQ(UnixEpochDay, 25567);
  struct Case {
    uint32_t packed;
    int32_t secs;
  };
  // The first case is 3652 days of 86400 seconds. The last is the highest even second below the
  // 32-bit limit, so adding 1 in the loop still does not overflow.
  const Case cases[] = {
      {Packed(1980, 1, 1, 0, 0, 0), 315532800},
      {Packed(2000, 2, 29, 12, 34, 56), 951827696},
      {Packed(1999, 12, 31, 23, 59, 58), 946684798},
      {Packed(2038, 1, 19, 3, 14, 6), 2147483646},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosTimeToUnix(c.packed), c.secs) << c.secs;
    EXPECT_EQ(UnixToDosTime(c.secs), c.packed) << c.secs;
    EXPECT_EQ(UnixToDosTime(c.secs + 1), c.packed) << c.secs;  // odd second: the even one below
  }
}

// A DOS date is the host's local time; the seconds since 1970 that the
// peers send and expect are UTC.
TEST_F(FileSelection, DatesFollowTheLocalTimeZone) {
  // In a POSIX zone text the number is what must be added to local time to reach UTC, so east is
  // negative: 14:34:56 here is 12:34:56 UTC.
  ScopedTimeZone twoHoursEast("EET-2");
  EXPECT_EQ(DosTimeToUnix(Packed(2000, 2, 29, 14, 34, 56)), 951827696);
  EXPECT_EQ(UnixToDosTime(951827696), Packed(2000, 2, 29, 14, 34, 56));
  // Both objects live to the end of the test. They are destroyed in reverse order, so this one
  // puts EET-2 back and the first then restores the original zone.
  ScopedTimeZone fiveHoursWest("EST5");
  EXPECT_EQ(DosTimeToUnix(Packed(2000, 2, 29, 7, 34, 56)), 951827696);
  EXPECT_EQ(UnixToDosTime(951827696), Packed(2000, 2, 29, 7, 34, 56));
}

TEST_F(FileSelection, DatesOutsideWhatBothSidesHold) {
  ScopedTimeZone utc("UTC0");
  // Before 1980 DOS holds the first moment it knows.
  EXPECT_EQ(UnixToDosTime(0), Packed(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(UnixToDosTime(-86400), Packed(1980, 1, 1, 0, 0, 0));
  // A packed date the calendar does not hold (month 0, or past 2078)
  // counts as no date; a moment past 2038 as the last one 32 bits hold.
  EXPECT_EQ(DosTimeToUnix(0), 0);
  // The seven-bit year field reaches 2107, so 2100 packs without loss and it is the conversion
  // that turns it down.
  EXPECT_EQ(DosTimeToUnix(Packed(2100, 1, 1, 0, 0, 0)), 0);
  EXPECT_EQ(DosTimeToUnix(Packed(2050, 6, 1, 0, 0, 0)), 2147483647);
}

}  // namespace
