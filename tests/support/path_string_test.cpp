/*
 * Checks the splitting and joining of DOS paths and two small helpers, upper-casing and a range
 * test. The path functions work on text alone, so the paths need not exist.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/path_helpers.h"
#include "support/string_helpers.h"

namespace {

struct PathCase {
  const char* Path;
  const char* Directory;
  const char* Name;
};

TEST(PathHelpers, DirectoryAndNameParts) {
  const PathCase cases[] = {
      {"C:\\DIR\\FILE.TXT", "C:\\DIR", "FILE.TXT"},
      {"C:\\FILE.TXT", "C:\\", "FILE.TXT"},
      {"C:FILE.TXT", "C:", "FILE.TXT"},
      {"FILE.TXT", "", "FILE.TXT"},
      {"\\FILE.TXT", "\\", "FILE.TXT"},
      {"\\DIR\\SUB\\", "\\DIR\\SUB", ""},
      {"C:\\IN\\", "C:\\IN", ""},
      {"C:\\", "C:\\", ""},
      {"C:", "C:", ""},
      {"", "", ""},
  };
  // A backslash directly after the drive or at the start stays with the directory, because "C:"
  // and "C:\" are different places in DOS. Elsewhere the separating backslash belongs to neither
  // part.
  for (const PathCase& c : cases) {
    EXPECT_EQ(DirectoryPart(c.Path).view(), c.Directory) << c.Path;
    EXPECT_EQ(NamePart(c.Path).view(), c.Name) << c.Path;
  }
}

TEST(PathHelpers, NamePartIsCutAt64Characters) {
  const std::string name(70, 'N');
  EXPECT_EQ(NamePart(name).view(), name.substr(0, 64));
  EXPECT_EQ(NamePart("C:\\" + name).view(), name.substr(0, 64));
}

TEST(PathHelpers, SlashTerminated) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"C:", "C:"}, {"C:\\DIR\\", "C:\\DIR\\"}, {"C:\\DIR", "C:\\DIR\\"}, {"DIR", "DIR\\"},
  };
  // Empty text and a bare drive get no backslash, since adding one would turn the current
  // directory into the root.
  for (auto [in, out] : cases) EXPECT_EQ(SlashTerminated(in).view(), out) << in;
  // A full string cannot grow.
  const std::string full(255, 'A');
  EXPECT_EQ(SlashTerminated(full).view(), full);
}

TEST(StringHelpers, UpperCaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("c:\\in\\Test-1_z.txt{}`@[").view(), "C:\\IN\\TEST-1_Z.TXT{}`@[");
  // Bytes above 127 pass through unchanged.
  EXPECT_EQ(UpperCase("\xE4\xF6").view(), "\xE4\xF6");
  EXPECT_EQ(UpperCase("").view(), "");
}

TEST(StringHelpers, BetweenIncludesBothEnds) {
  EXPECT_TRUE(Between(1, 1, 4));
  EXPECT_TRUE(Between(4, 1, 4));
  EXPECT_FALSE(Between(0, 1, 4));
  EXPECT_FALSE(Between(5, 1, 4));
  EXPECT_TRUE(Between(65535, 0, 65535));
  // With the bounds reversed, nothing lies between them.
  EXPECT_FALSE(Between(3, 4, 1));
}

}  // namespace
