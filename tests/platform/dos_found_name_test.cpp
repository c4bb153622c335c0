// A file a search finds is the file that opens: the transfer engines
// open each found name upper-cased, and on the host "a.txt" and "A.TXT"
// are two files, as are two directories that differ only in case.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_search.h"
#include "tests/platform/dos_fixture.h"

namespace {

class DosFoundName : public DosDirectoryTest {
 protected:
  void SetUp() override {
    DosDirectoryTest::SetUp();
    mkdir("case", 0755);
    Put("case/a.txt", "lower");
    Put("case/A.TXT", "UPPER");
    Put("case/A.txt", "mixed");
    mkdir("d", 0755);
    mkdir("D", 0755);
    Put("d/x.txt", "in d");
    Put("D/x.txt", "in D");
    // Names DOS cannot spell, and a real name equal to what one of them
    // is answered as.
    mkdir("odd", 0755);
    Put("odd/a\\b.txt", "backslash");
    Put("odd/c:d.txt", "colon");
    Put("odd/a_b.txt", "underscore");
  }
};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// What the file opened at dosPath holds, or "error N".
std::string Content(const std::string& dosPath) {
  DosFile file;
  uint16_t error = DosOpen(dosPath, DosReadOnly, file);
  if (error != DosOk) return "error " + std::to_string(error);
  char text[64];
  std::size_t done = 0;
  error = DosRead(file, text, sizeof text, done);
  if (error != DosOk) return "error " + std::to_string(error);
  return std::string(text, done);
}

// Every match of mask as "name=content", the content read as an engine
// reads it: through the mask's directory and the name, upper-cased,
// opened while the search stands at that match.  Sorted, as directory
// order is the host's.
std::vector<std::string> FoundAndOpened(const std::string& mask) {
  const std::size_t split = mask.find_last_of("\\/:");
  const std::string directory = split == std::string::npos ? "" : mask.substr(0, split + 1);
  std::vector<std::string> found;
  DosSearchRecord search;
  for (uint16_t error = DosFindFirst(mask, 0x2F, search); error == DosOk; error = DosFindNext(search)) {
    const std::string name = search.Name.c_str();
    found.push_back(name + "=" + Content(Upper(directory + name)));
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST_F(DosFoundName, EachMatchOpensTheEntryItWasFoundAt) {
  const struct {
    const char* Mask;
    std::vector<std::string> Expected;
  } cases[] = {
      // Wildcards match ignoring case: every case variant, each its own file.
      {"case\\*.TXT", {"A.TXT=UPPER", "A.txt=mixed", "a.txt=lower"}},
      {"CASE/*.t?t", {"A.TXT=UPPER", "A.txt=mixed", "a.txt=lower"}},
      // Without wildcards, the entry of exactly that name, once.
      {"case\\a.txt", {"a.txt=lower"}},
      {"case\\A.TXT", {"A.TXT=UPPER"}},
      {"case\\A.txt", {"A.txt=mixed"}},
      // Directories that differ only in case.
      {"d\\*.*", {"x.txt=in d"}},
      {"D\\*.*", {"x.txt=in D"}},
      {"d\\\\X.TXT", {"x.txt=in d"}},
      {"C:d/x.txt", {"x.txt=in d"}},
      // "\" and ":" are answered as "_"; a made name that equals a real
      // one still opens its own file.
      {"odd\\*", {"a_b.txt=backslash", "a_b.txt=underscore", "c_d.txt=colon"}},
      {"odd\\c_d.*", {"c_d.txt=colon"}},
      {"odd\\C_D.TXT", {"c_d.txt=colon"}},
      {"odd\\a_b.txt", {"a_b.txt=underscore"}},
  };
  for (const auto& c : cases) EXPECT_EQ(FoundAndOpened(c.Mask), c.Expected) << c.Mask;
}

TEST_F(DosFoundName, AMaskWithoutWildcardsAndNoExactEntryNamesTheFirstOneOnce) {
  // No entry is called "a.Txt": the first in directory order that matches
  // ignoring case is the one, as opening "case\a.Txt" would pick it.
  std::string first;
  DIR* dir = opendir("case");
  while (dirent* entry = readdir(dir))
    if (first.empty() && Upper(entry->d_name) == "A.TXT") first = entry->d_name;
  closedir(dir);
  EXPECT_EQ(FoundAndOpened("case\\a.Txt"), std::vector<std::string>{first + "=" + Get("case/" + first)});
  EXPECT_EQ(Content("case\\a.Txt"), Get("case/" + first));
}

TEST_F(DosFoundName, TheFoundEntryStandsForItsNameOnlyWhileTheSearchIsAtIt) {
  DosSearchRecord search;
  ASSERT_EQ(DosFindFirst("case\\a.txt", 0x2F, search), DosOk);
  EXPECT_EQ(Content("CASE\\A.TXT"), "lower");
  EXPECT_EQ(Content("case/a.txt"), "lower");
  // Another spelling in mixed case is that name, as a log file is.
  EXPECT_EQ(Content("case\\A.txt"), "mixed");
  // Ended, the search no longer speaks for the name: the path is walked.
  EXPECT_EQ(DosFindNext(search), DosNoMoreFiles);
  EXPECT_EQ(Content("CASE\\A.TXT"), "UPPER");

  ASSERT_EQ(DosFindFirst("case\\a.txt", 0x2F, search), DosOk);
  DosFindClose(search);
  EXPECT_EQ(Content("CASE\\A.TXT"), "UPPER");

  // A found file removed before it is opened is gone; another case
  // variant does not stand in for it.
  ASSERT_EQ(DosFindFirst("case\\a.txt", 0x2F, search), DosOk);
  ASSERT_EQ(unlink("case/a.txt"), 0);
  EXPECT_EQ(Content("CASE\\A.TXT"), "error 2");
}

}  // namespace
