/*
 * Checks which names a DOS mask picks and what a directory search reports about them. The mask
 * rules are tried first on plain strings, then whole searches run over real directories.
 * AllMatches drives a search from DosFindFirst through DosFindNext until an error ends it, and
 * HostOrder reads the same directory through the host for the expected order. One DosSearchRecord
 * carries the state between the calls, so the last test also covers reusing and closing it.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_search.h"
#include "tests/platform/dos_fixture.h"

namespace {

TEST(DosMask, WildcardsMatchAsDosMatchesThem) {
  struct Case {
    const char* Pattern;
    const char* Name;
    bool Matches;
  } cases[] = {
      {"*.*", "README", true},  // a name without a dot matches "*.*"
      {"*.*", "a.b.c", true},
      {"*", "anything.at.all", true},
      {"*.TXT", "notes.txt", true},
      {"*.TXT", "notes.txt.bak", false},
      {"*.TXT", "txt", false},
      {"README.*", "readme", true},
      {"README.*", "readme.me", true},
      {"*.", "README", true},  // "*." picks names without an extension
      {"*.", "README.TXT", false},
      {"A?C", "abc", true},
      {"A?C", "ac", false},
      {"A?C", "a.c", false},               // "?" never stands for the dot
      {"FILE????.TXT", "FILE.TXT", true},  // at the dot "?" may match nothing
      {"FILE????.TXT", "FILE12.TXT", true},
      {"FILE????.TXT", "FILE12345.TXT", false},
      {"DATA.???", "data", true},
      {"DATA.???", "data.z", true},
      {"DATA.???", "data.json", false},
      {"*A*B*", "xxAyyBzz", true},
      {"*A*B*", "xxByyAzz", false},
      {"TEST.TXT", "Test.Txt", true},
      {"TEST.TXT", "TEST.TXTX", false},
      {"TEST", "test", true},
  };
  for (const Case& c : cases) EXPECT_EQ(DosMaskMatches(c.Pattern, c.Name), c.Matches) << c.Pattern << " " << c.Name;
}

using DosSearch = DosDirectoryTest;

// The first error is handed back separately because an empty list alone cannot tell a missing
// directory from a mask that matched nothing.
std::vector<std::string> AllMatches(std::string_view mask, uint8_t attribute, uint16_t& firstError) {
  std::vector<std::string> names;
  DosSearchRecord search;
  firstError = DosFindFirst(mask, attribute, search);
  // If the first call fails the loop body never runs, and the check after it then also covers
  // asking for more from a search that found nothing.
  for (uint16_t error = firstError; error == DosOk; error = DosFindNext(search)) names.push_back(search.Name.c_str());
  // The end of the search stays the end.
  EXPECT_EQ(DosFindNext(search), DosNoMoreFiles);
  return names;
}

// The host's order of the entries of a directory, the order a search keeps.
std::vector<std::string> HostOrder(const char* directory) {
  // The list holds all that readdir gives, "." and ".." included, so callers filter it down to
  // what they expect.
  std::vector<std::string> names;
  DIR* dir = opendir(directory);
  while (dirent* entry = readdir(dir)) names.push_back(entry->d_name);
  closedir(dir);
  return names;
}

TEST_F(DosSearch, MatchesComeInDirectoryOrderWithoutDirectories) {
  mkdir("DL", 0755);
  for (const char* name : {"DL/b.txt", "DL/A.TXT", "DL/c.Txt", "DL/d.dat", "DL/e", "DL/.hidden.txt"}) Put(name, "x");
  mkdir("DL/sub.txt", 0755);
  // The pipe fits "*.txt" but is neither a regular file nor a directory, and both expected lists
  // leave it out.
  ASSERT_EQ(mkfifo("DL/pipe.txt", 0644), 0);

  // The expected names are filtered from the host's own listing, since a fixed order would hold
  // only on some file systems.
  std::vector<std::string> expected;
  for (const std::string& name : HostOrder("DL"))
    if (name == "b.txt" || name == "A.TXT" || name == "c.Txt" || name == ".hidden.txt") expected.push_back(name);

  uint16_t error = 0;
  EXPECT_EQ(AllMatches("dl\\*.txt", 0x2F, error), expected);
  EXPECT_EQ(error, DosOk);

  std::vector<std::string> withDirectories;
  for (const std::string& name : HostOrder("DL"))
    if (name != "." && name != ".." && name != "pipe.txt") withDirectories.push_back(name);
  // 0x3F differs from 0x2F only by the bit 0x10, which lets directories in: sub.txt is now
  // expected, but "." and ".." are not.
  EXPECT_EQ(AllMatches(DosRoot() + "\\DL\\*.*", 0x3F, error), withDirectories);

  // Without the hidden attribute, names beginning with a dot are left out.
  std::vector<std::string> plain = AllMatches("DL/*.TXT", 0, error);
  // The three are b.txt, A.TXT and c.Txt. Checking the count keeps the loop below from passing on
  // an empty list.
  EXPECT_EQ(plain.size(), 3u);
  for (const std::string& name : plain) EXPECT_NE(name, ".hidden.txt");
}

TEST_F(DosSearch, OneNamedFileMissingDirectoryAndNoMatch) {
  Put("test.txt", "hello");
  uint16_t error = 0;
  EXPECT_EQ(AllMatches("TEST.TXT", 0x2F, error), std::vector<std::string>{"test.txt"});
  EXPECT_EQ(AllMatches("C:TEST.TXT", 0x2F, error), std::vector<std::string>{"test.txt"});
  EXPECT_TRUE(AllMatches("NODIR\\*.*", 0x2F, error).empty());
  EXPECT_EQ(error, DosPathNotFound);
  // Here a file stands where the mask needs a directory, which gives the same error as a directory
  // that does not exist.
  EXPECT_TRUE(AllMatches("TEST.TXT\\*.*", 0x2F, error).empty());
  EXPECT_EQ(error, DosPathNotFound);
  // The directory exists but nothing in it fits, so the search answers as if it had run to its
  // end.
  EXPECT_TRUE(AllMatches("*.DAT", 0x2F, error).empty());
  EXPECT_EQ(error, DosNoMoreFiles);
  EXPECT_TRUE(AllMatches("E:*.*", 0x2F, error).empty());
  EXPECT_EQ(error, DosInvalidDrive);
}

TEST_F(DosSearch, RecordHoldsSizeDateAttributeAndTheWholeName) {
  std::string longName = std::string(200, 'L') + ".dat";
  Put(longName, "12345");
  // Taking away write permission is what should show as DosAttrReadOnly below. The file is
  // therefore opened read-only, and its time is set through that handle.
  chmod(longName.c_str(), 0444);
  DosFile file;
  ASSERT_EQ(DosOpen(longName, DosReadOnly, file), DosOk);
  // The high word is the date: 41 years after 1980, month 6, day 15. The low word, 0x6000, has 12
  // in its top five bits, the hour.
  ASSERT_EQ(DosSetFileTime(file, 0x52CF6000u), DosOk);  // 2021-06-15 12:00:00
  ASSERT_EQ(DosClose(file), DosOk);

  DosSearchRecord search;
  ASSERT_EQ(DosFindFirst("*.DAT", 0x2F, search), DosOk);
  EXPECT_EQ(search.Name.view(), longName);
  EXPECT_EQ(search.Size, 5);
  EXPECT_EQ(search.Time, 0x52CF6000u);
  EXPECT_EQ(search.Attr, DosAttrArchive | DosAttrReadOnly);

  // A new search starts over.
  ASSERT_EQ(DosFindFirst("*.DAT", 0x2F, search), DosOk);
  // Only one file matches, so a search that went on from the earlier position would have found
  // nothing here.
  EXPECT_EQ(search.Name.view(), longName);
  DosFindClose(search);
  // Closing ends the search for good: the record answers as one that ran out.
  EXPECT_EQ(DosFindNext(search), DosNoMoreFiles);
}

}  // namespace
