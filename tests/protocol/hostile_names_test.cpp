// Names a receive must not land on, and local names a send must get past:
// links planted in the receive directory, the activity log's name from a
// peer, and a host name too long for any path.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "protocol/file_buffering.h"
#include "protocol/file_selection.h"
#include "protocol/incoming_rename.h"
#include "protocol_fixture.h"
#include "support/string_helpers.h"

namespace {

class HostileNames : public ProtocolTest {
 protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    outside_ = dir_ / "outside";
    std::filesystem::create_directory(outside_);
    std::filesystem::create_directory(dir_ / "in");
    WriteHostFile("outside/target", {'o', 'u', 't'});
  }

  void Link(const std::string& name, const std::filesystem::path& to) const {
    ASSERT_EQ(symlink(to.c_str(), (dir_ / "in" / name).c_str()), 0);
  }
  bool IsLink(const std::string& name) const {
    struct stat st;
    return lstat((dir_ / "in" / name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  std::filesystem::path outside_;
};

// A dangling link holds its name as much as a file does: the rename passes
// over it.
TEST_F(HostileNames, TheRenamePassesOverLinks) {
  WriteHostFile("in/A.TXT", {1});
  Link("$.TXT", outside_ / "nowhere");
  Link("$$.TXT", outside_ / "target");
  String255 path(DosPathIn("in\\A.TXT"));
  ASSERT_TRUE(RenameToFreeName(path));
  EXPECT_EQ(path, DosPathIn("in\\$$$.TXT"));
}

// A received name that is a link is renamed around or refused; either way
// nothing is written through it.
TEST_F(HostileNames, AReceivedFileNeverOpensThroughALink) {
  for (const auto& [title, to] :
       {std::pair{"to a file outside", outside_ / "target"}, std::pair{"dangling", outside_ / "nowhere"}}) {
    SCOPED_TRACE(title);
    std::filesystem::remove_all(dir_ / "in");
    std::filesystem::create_directory(dir_ / "in");
    Link("A.TXT", to);
    ProtocolRecord& p = *engine_.Common;
    p.ExistingFileAction = RenameIncoming;
    p.FilePath = DosPathIn("in\\A.TXT");
    OpenForWriting(&engine_);
    if (p.FileIsOpen) {
      EXPECT_EQ(p.FilePath, DosPathIn("in\\$.TXT"));
      const uint8_t block[] = {'n', 'e', 'w'};
      p.FilePosition = 0;
      EXPECT_FALSE(WriteFileBlock(&engine_, block, sizeof block));
      p.FilePosition = sizeof block;
      CloseAfterWriting(&engine_);
    } else {
      EXPECT_EQ(LastStatus, StatusAccessDenied);
    }
    EXPECT_TRUE(IsLink("A.TXT"));
    EXPECT_EQ(std::filesystem::read_symlink(dir_ / "in" / "A.TXT"), to);
    EXPECT_EQ(ReadHostFile("outside/target"), (std::vector<uint8_t>{'o', 'u', 't'}));
    EXPECT_FALSE(std::filesystem::exists(outside_ / "nowhere"));
  }
}

// The activity log lives in the current directory: a sent name that comes
// out as its name there, in any case and however the directory is written,
// takes a free name instead, whether the log exists yet or not.  In any
// other directory the name is kept.
TEST_F(HostileNames, AReceivedNameNeverTakesTheActivityLogs) {
  const std::string cwd = std::filesystem::current_path();
  ASSERT_EQ(chdir((dir_ / "in").c_str()), 0);
  const std::string here = DosPathIn("in");
  const struct {
    std::string Directory;
    const char* Sent;
    std::string Path;
  } cases[] = {
      {"", "kestrix.log", "$ESTRIX.LOG"},
      {"", "Kestrix.LOG", "$ESTRIX.LOG"},
      {"", "dir/KESTRIX.LOG", "$ESTRIX.LOG"},
      {"", "kestrix.logs", "$ESTRIX.LOG"},  // cut to 8.3, it is the log's
      {"c:", "kestrix.log", "C:$ESTRIX.LOG"},
      {here + "\\", "kestrix.log", here + "\\$ESTRIX.LOG"},
      {".\\", "kestrix.log", ".\\$ESTRIX.LOG"},
      {"", "kestrix.lo", "KESTRIX.LO"},
      {DosPathIn("outside"), "kestrix.log", DosPathIn("outside") + "\\KESTRIX.LOG"},
  };
  for (bool logExists : {false, true}) {
    if (logExists) WriteHostFile("in/Kestrix.LOG", {'l', 'o', 'g'});
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Directory + " " + c.Sent + (logExists ? ", the log there" : ""));
      Reported.clear();
      SetReceiveDirectory(&engine_, c.Directory);
      SetReceivedName(&engine_, c.Sent);
      EXPECT_EQ(std::string(engine_.Common->FilePath.view()), std::string(UpperCase(c.Path).view()));
      EXPECT_EQ(LastStatus, StatusOk);
    }
  }
  // With the first free names taken, the next one.
  WriteHostFile("in/$ESTRIX.LOG", {1});
  SetReceiveDirectory(&engine_, "");
  SetReceivedName(&engine_, "kestrix.log");
  EXPECT_EQ(engine_.Common->FilePath, "$$STRIX.LOG");
  EXPECT_EQ(Reported, std::vector<uint16_t>{StatusFileRenamed + NonFatalOffset});
  ASSERT_EQ(chdir(cwd.c_str()), 0);
}

std::vector<std::pair<uint8_t, std::string>> Logged;

void RecordLog(EngineRecord* Engine, uint8_t Event) {
  Logged.emplace_back(Event, std::string(Engine->Common->FilePath.view()));
}

// A host name too long for a path after the mask's directory cannot be
// opened: it is logged as skipped and the search goes on to the files
// after it.
TEST_F(HostileNames, AMatchNoPathHoldsIsSkippedAndTheSearchGoesOn) {
  const std::string longName = std::string(240, 'l') + ".txt";
  for (const std::string& name : {std::string("a.txt"), longName, std::string("b.txt")}) WriteHostFile(name, {1});
  std::vector<std::string> expected;
  for (const std::string& name : HostNamesInOrder())
    if (name != longName && name != "outside" && name != "in") expected.push_back(DosPathIn(name));

  ProtocolRecord& p = *engine_.Common;
  Logged.clear();
  p.LogHook = RecordLog;
  p.FilePath = "CURRENT.TXT";
  SetSearchMask(&engine_, DosPathIn("*.TXT"));
  p.RestartSearch = true;
  std::vector<std::string> answered;
  String255 name;
  while (NextMatchingFile(&engine_, name)) answered.emplace_back(name.view());
  EXPECT_EQ(answered, expected);
  EXPECT_EQ(LastStatus, StatusNoMatchingFiles);
  ASSERT_EQ(Logged.size(), 1u);
  EXPECT_EQ(Logged[0].first, EventTransmitSkipped);
  EXPECT_EQ(Logged[0].second, std::string(UpperCase(DosPathIn(longName)).view()).substr(0, 255));
  EXPECT_EQ(p.FilePath, "CURRENT.TXT");  // the engine's own, untouched
  EXPECT_EQ(Reported, (std::vector<uint16_t>{StatusPathNotFound + NonFatalOffset, StatusNoMatchingFiles}));
}

}  // namespace
