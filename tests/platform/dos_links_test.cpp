// Symbolic links under the DOS file services: a name that is a link is an
// entry of its own, never written through, and the file a program created
// is told from one that stood under its name before.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_path.h"
#include "tests/platform/dos_fixture.h"

namespace {

using DosLinks = DosDirectoryTest;

uint16_t Write(DosFile& file, const std::string& text) {
  std::size_t done = 0;
  return DosWrite(file, text.data(), text.size(), done);
}

// Every way of writing a file, on a link to a file outside the directory
// and on a dangling one: each is refused, and neither the link nor what it
// points to changes.
TEST_F(DosLinks, NoWriteGoesThroughALink) {
  mkdir("in", 0755);
  mkdir("out", 0755);
  Put("out/target", "outside");
  const std::string target = root_ + "/out/target";
  const std::string nowhere = root_ + "/out/nowhere";
  const struct {
    const char* Title;
    std::function<uint16_t(DosFile&)> Open;
  } writes[] = {
      {"create", [](DosFile& f) { return DosCreate("IN\\LINK.TXT", f); }},
      {"create, matched in another case", [](DosFile& f) { return DosCreate("in\\link.txt", f); }},
      {"open for writing", [](DosFile& f) { return DosOpen("IN\\LINK.TXT", DosWriteOnly, f); }},
      {"open for reading and writing", [](DosFile& f) { return DosOpen("IN\\LINK.TXT", DosReadWrite, f); }},
      {"append", [](DosFile& f) { return DosOpenAppend("IN\\LINK.TXT", f); }},
  };
  for (const std::string& pointsTo : {target, nowhere}) {
    for (const auto& w : writes) {
      SCOPED_TRACE(std::string(w.Title) + " on a link to " + pointsTo);
      unlink("in/LINK.TXT");
      ASSERT_EQ(symlink(pointsTo.c_str(), "in/LINK.TXT"), 0);
      DosFile file;
      EXPECT_EQ(w.Open(file), DosAccessDenied);
      EXPECT_FALSE(file.IsOpen());
      EXPECT_EQ(Get("out/target"), "outside");
      EXPECT_FALSE(Exists("out/nowhere"));
      char buffer[64] = {};
      ASSERT_GT(readlink("in/LINK.TXT", buffer, sizeof buffer - 1), 0);
      EXPECT_EQ(std::string(buffer), pointsTo);
    }
  }
}

// A link is an entry of its own for the existence test, and the deletion
// and renaming of one act on it; reading follows it.
TEST_F(DosLinks, ALinkIsAnEntryOfItsOwn) {
  Put("target", "pointed to");
  ASSERT_EQ(symlink((root_ + "/target").c_str(), "live"), 0);
  ASSERT_EQ(symlink((root_ + "/nowhere").c_str(), "dangling"), 0);
  EXPECT_EQ(DosEntryExists("LIVE"), DosOk);
  EXPECT_EQ(DosEntryExists("DANGLING"), DosOk);
  EXPECT_EQ(DosEntryExists("MISSING"), DosFileNotFound);
  EXPECT_EQ(DosEntryExists("MISSING\\X"), DosPathNotFound);

  DosFile file;
  ASSERT_EQ(DosOpen("LIVE", DosReadOnly, file), DosOk);
  char text[16] = {};
  std::size_t done = 0;
  EXPECT_EQ(DosRead(file, text, sizeof text, done), DosOk);
  EXPECT_EQ(std::string(text, done), "pointed to");
  EXPECT_EQ(DosOpen("DANGLING", DosReadOnly, file), DosFileNotFound);

  EXPECT_EQ(DosRename("DANGLING", "MOVED"), DosOk);
  EXPECT_EQ(DosDelete("LIVE"), DosOk);
  EXPECT_EQ(Tree(), (std::vector<std::string>{"MOVED", "target"}));
  EXPECT_EQ(Get("target"), "pointed to");
}

// Only the file a record created stays deletable as created: not one it
// truncated or opened, not one put under the name since.
TEST_F(DosLinks, DeleteCreatedRemovesOnlyTheFileTheRecordMade) {
  DosFile made;
  ASSERT_EQ(DosCreate("NEW.TXT", made), DosOk);
  ASSERT_EQ(Write(made, "partial"), DosOk);
  ASSERT_EQ(DosClose(made), DosOk);
  EXPECT_TRUE(made.Created);
  DosFile moved(std::move(made));
  EXPECT_EQ(DosDeleteCreated("new.txt", moved), DosOk);
  EXPECT_FALSE(Exists("NEW.TXT"));

  Put("OLD.TXT", "the user's");
  DosFile truncated;
  ASSERT_EQ(DosCreate("OLD.TXT", truncated), DosOk);
  EXPECT_FALSE(truncated.Created);
  DosClose(truncated);
  EXPECT_EQ(DosDeleteCreated("OLD.TXT", truncated), DosAccessDenied);

  DosFile replaced;
  ASSERT_EQ(DosCreate("GONE.TXT", replaced), DosOk);
  DosClose(replaced);
  ASSERT_EQ(std::rename("GONE.TXT", "KEPT.TXT"), 0);
  Put("GONE.TXT", "put there since");
  EXPECT_EQ(DosDeleteCreated("GONE.TXT", replaced), DosAccessDenied);
  EXPECT_EQ(DosDeleteCreated("MISSING.TXT", replaced), DosFileNotFound);

  DosFile opened;
  ASSERT_EQ(DosOpen("KEPT.TXT", DosReadWrite, opened), DosOk);
  EXPECT_EQ(DosDeleteCreated("KEPT.TXT", opened), DosAccessDenied);
  EXPECT_EQ(Tree(), (std::vector<std::string>{"GONE.TXT", "KEPT.TXT", "OLD.TXT"}));
}

TEST_F(DosLinks, SameDirectoryHoweverWritten) {
  mkdir("sub", 0755);
  ASSERT_EQ(symlink((root_ + "/sub").c_str(), "alias"), 0);
  EXPECT_TRUE(DosSameDirectory("", "C:"));
  EXPECT_TRUE(DosSameDirectory("", ".\\"));
  EXPECT_TRUE(DosSameDirectory("", DosRoot() + "\\"));
  EXPECT_TRUE(DosSameDirectory("SUB\\", DosRoot() + "\\sub"));
  EXPECT_TRUE(DosSameDirectory("ALIAS\\", "sub"));  // the directory a receive writes into
  EXPECT_FALSE(DosSameDirectory("", "SUB\\"));
  EXPECT_FALSE(DosSameDirectory("MISSING\\", "MISSING\\"));
}

}  // namespace
