/*
 * Checks how DOS path text becomes a host path, and what the file calls make of it. The fixture's
 * tests build real files and directories, then either resolve a path directly through Resolved or
 * pass it to open, create, append, delete, rename and find, comparing the error codes. Files are
 * made through host calls and reached through DOS spellings, so a wrong match shows up as a wrong
 * name or wrong content. The splitting test at the end works on text alone and touches no file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_search.h"
#include "tests/platform/dos_fixture.h"

namespace {

using DosPath = DosDirectoryTest;

// The error check does not stop the test, so the text is returned even after a mismatch and the
// caller's own comparison still reports.
std::string Resolved(std::string_view dos, DosLookup lookup, uint16_t expectedError = DosOk) {
  HostPath host;
  EXPECT_EQ(ResolveDosPath(dos, lookup, host), expectedError) << dos;
  return host.Text;
}

TEST_F(DosPath, NamesMatchTheHostsIgnoringCaseExactFirst) {
  mkdir("Docs", 0755);
  mkdir("Docs/Sub", 0755);
  Put("Docs/Sub/readme.txt", "lower");
  Put("Docs/Sub/ReadMe.TXT", "mixed");
  Put("Docs/Sub/notes.txt", "notes");

  EXPECT_EQ(Resolved("DOCS\\SUB\\ReadMe.TXT", DosMustExist), "Docs/Sub/ReadMe.TXT");
  EXPECT_EQ(Resolved("docs/sub/readme.txt", DosMustExist), "Docs/Sub/readme.txt");
  // Neither directory nor file has this exact spelling, so each component falls back to a match
  // ignoring case and the result carries the host's spelling.
  EXPECT_EQ(Resolved("dOcS\\sUb\\NOTES.TXT", DosMustExist), "Docs/Sub/notes.txt");
  // A file to be created keeps its name when nothing matches, and takes
  // the existing one's when something does.
  EXPECT_EQ(Resolved("DOCS\\SUB\\New.Dat", DosMayBeNew), "Docs/Sub/New.Dat");
  // Creating under this spelling therefore reuses notes.txt instead of adding a second file that
  // differs only in case.
  EXPECT_EQ(Resolved("DOCS\\SUB\\Notes.Txt", DosMayBeNew), "Docs/Sub/notes.txt");
  // The closing separator is dropped from the host path, while "." and ".." below stay in it as
  // components and are not folded away.
  EXPECT_EQ(Resolved("docs\\SUB\\", DosDirectoryPath), "Docs/Sub");
  EXPECT_EQ(Resolved("docs\\..\\DOCS\\.\\sub", DosDirectoryPath), "Docs/../Docs/./Sub");

  DosFile file;
  ASSERT_EQ(DosOpen("DOCS\\SUB\\NOTES.TXT", DosReadOnly, file), DosOk);
  char text[8];
  std::size_t done = 0;
  ASSERT_EQ(DosRead(file, text, sizeof text, done), DosOk);
  EXPECT_EQ(std::string(text, done), "notes");
}

TEST_F(DosPath, DriveCIsTheHostRootAndOtherDrivesAreInvalid) {
  Put("a.txt", "a");
  EXPECT_EQ(Resolved(DosRoot() + "\\A.TXT", DosMustExist), root_ + "/a.txt");
  EXPECT_EQ(Resolved("c:" + root_ + "/a.txt", DosMustExist), root_ + "/a.txt");
  EXPECT_EQ(Resolved("C:\\", DosDirectoryPath), "/");
  EXPECT_EQ(Resolved("\\", DosDirectoryPath), "/");
  // A drive without a directory, and no drive, are the current directory.
  EXPECT_EQ(Resolved("C:A.TXT", DosMustExist), "a.txt");
  EXPECT_EQ(Resolved("C:", DosDirectoryPath), "");
  EXPECT_EQ(Resolved("", DosDirectoryPath), "");

  // A digit before the colon counts as a drive too, so "1:a.txt" is refused and not taken as a
  // file name.
  for (const char* path : {"A:X", "d:\\a.txt", "Z:", "1:a.txt"}) {
    DosFile file;
    EXPECT_EQ(DosOpen(path, DosReadOnly, file), DosInvalidDrive) << path;
    EXPECT_EQ(DosCreate(path, file), DosInvalidDrive) << path;
  }
}

TEST_F(DosPath, MissingPiecesGiveFileOrPathNotFound) {
  mkdir("dir", 0755);
  Put("dir/file", "x");
  struct Case {
    const char* Path;
    uint16_t Open, Create;
  } cases[] = {
      {"dir\\missing", DosFileNotFound, DosOk},
      {"nodir\\file", DosPathNotFound, DosPathNotFound},
      {"dir\\file\\below", DosPathNotFound, DosPathNotFound},
      {"dir\\", DosFileNotFound, DosFileNotFound},
      {"", DosFileNotFound, DosFileNotFound},
      {"dir", DosAccessDenied, DosAccessDenied},  // a directory is no file
  };
  // Open has to come before create: creating "dir\missing" succeeds and leaves a file that a later
  // open would find.
  for (const Case& c : cases) {
    DosFile file;
    EXPECT_EQ(DosOpen(c.Path, DosReadOnly, file), c.Open) << c.Path;
    EXPECT_EQ(DosCreate(c.Path, file), c.Create) << c.Path;
  }
  HostPath host;
  // The explicit length of 9 carries the NUL and the "le" after it. Cut at the NUL, the path would
  // be "dir\fi", a missing file in an existing directory, and the error would be DosFileNotFound
  // instead.
  EXPECT_EQ(ResolveDosPath(std::string_view("dir\\fi\0le", 9), DosMustExist, host), DosPathNotFound);
}

TEST_F(DosPath, PathsLongerThan255AreRefusedNotCut) {
  // The first 255 characters of the long path name a file that exists: a
  // cut path would open it.
  std::string name(255 - 4, 'n');
  mkdir("dir", 0755);
  Put("dir/" + name, "wrong file");
  std::string longPath = "dir\\" + name + std::string(45, 'n');
  ASSERT_EQ(longPath.size(), 300u);

  DosFile file;
  // This path is 4 + 251 = 255 characters, the longest one accepted; the long one adds 45 to make
  // 300.
  EXPECT_EQ(DosOpen("dir\\" + name, DosReadOnly, file), DosOk);
  EXPECT_EQ(DosOpen(longPath, DosReadOnly, file), DosPathNotFound);
  EXPECT_EQ(DosCreate(longPath, file), DosPathNotFound);
  EXPECT_EQ(DosOpenAppend(longPath, file), DosPathNotFound);
  EXPECT_EQ(DosDelete(longPath), DosPathNotFound);
  EXPECT_EQ(DosRename("dir\\" + name, longPath), DosPathNotFound);
  DosSearchRecord search;
  EXPECT_EQ(DosFindFirst(longPath, 0x2F, search), DosPathNotFound);
  // The content shows that no refused call fell back to the cut path, where create would have
  // emptied the file and delete removed it.
  EXPECT_EQ(Get("dir/" + name), "wrong file");
}

// The directory keeps its last separator or colon, and the extension keeps its dot, so the three
// parts put together give the path again. Only the last dot after the directory starts an
// extension: "archive.tar.gz" gives "archive.tar" and ".gz", and the dot in "DIR.X" does not
// count.
TEST(DosSplitPath, DirectoryNameAndExtensionJoinBack) {
  struct Case {
    const char *Path, *Directory, *Name, *Extension;
  } cases[] = {
      {"C:\\IN\\REPORT.TXT", "C:\\IN\\", "REPORT", ".TXT"},
      {"C:X", "C:", "X", ""},
      {"A.TXT", "", "A", ".TXT"},
      {"dir/sub/archive.tar.gz", "dir/sub/", "archive.tar", ".gz"},
      {"\\.profile", "\\", "", ".profile"},
      {"C:\\DIR.X\\NOEXT", "C:\\DIR.X\\", "NOEXT", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    String255 directory, name, extension;
    DosSplitPath(c.Path, directory, name, extension);
    EXPECT_EQ(directory, c.Directory) << c.Path;
    EXPECT_EQ(name, c.Name) << c.Path;
    EXPECT_EQ(extension, c.Extension) << c.Path;
  }
}

}  // namespace
