// Hostile names end to end, against sz, sb, gkermit, rz and rb: links
// planted in the receive directory, the activity log's name sent by a
// peer, a user's file under the name a failed receive used, a receive
// directory too long for a path, and local names with ':' or control
// characters.  Nothing outside the receive directory ever changes, nothing
// in it but what the run created is ever removed, and the log shows every
// name on one line in a visible form.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "peer_fixture.h"

namespace {

bool HavePeers() { return std::system("command -v sz rz sb rb gkermit >/dev/null 2>&1") == 0; }

std::string Kestrix(const std::string& arguments, const std::string& result) {
  return "exec '" + KestrixPath() + "' -P1 -D-@max " + arguments + " 2>'" + result + "'";
}

struct Entry {
  std::string Name;
  std::string Bytes;
};

// A link in the receive directory to a name in the directory beside it.
struct Planted {
  std::string Name;
  std::string Target;
};

// What a directory holds: each file's bytes (a large one by its size), each
// link as "-> " and the name it points to.
std::map<std::string, std::string> Contents(const std::string& dir) {
  constexpr off_t LargeFile = 1 << 20;
  std::map<std::string, std::string> entries;
  for (const std::string& name : ListDir(dir)) {
    const std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      char target[512] = {};
      const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
      const std::string to(target, n > 0 ? static_cast<std::size_t>(n) : 0);
      entries[name] = "-> " + to.substr(to.rfind('/') + 1);
    } else if (st.st_size > LargeFile) {
      entries[name] = "<" + std::to_string(st.st_size) + " bytes>";
    } else {
      entries[name] = ReadFile(path);
    }
  }
  return entries;
}

std::string Lines(const char* word, int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += std::string(word) + " line " + std::to_string(i) + "\n";
  return text;
}

const std::string Notes = Lines("new", 1, 100);
const std::string Forged = "Zmodem receive FORGED.TXT\r\n\x1b[2J";
const std::string Image = SampleBytes(60000, 5);
const std::string Outside = Notes.substr(0, 400);  // the start of the incoming file
constexpr off_t TooLargeToOpen = off_t{1} << 31;

struct HostileCase {
  const char* Title;
  std::vector<Entry> Sent;
  std::vector<Entry> Existing;     // in the receive directory before the run
  std::vector<Planted> Links;      // in the receive directory, to "outside"
  std::vector<std::string> Large;  // files of 2 GiB (sparse) in the receive directory
  std::string Cable;
  std::string Sender, Receiver;  // the receiver is the program, in the receive directory
  std::map<std::string, std::string> After;
  const char* Result;  // the program's result line
};

const char* const Zcomplete = "\nZmodem transfer complete\n";
const char* const Ycomplete = "\nYmodem transfer complete\n";
const char* const Kcomplete = "\nKermit transfer complete\n";

std::vector<HostileCase> Cases() {
  // A peer left waiting after the program refused its file is hung up
  // soon.
  const std::string max = "--bps max --grace 2";
  const std::vector<Entry> notes = {{"notes.txt", Notes}};
  const std::vector<Planted> toOutside = {{"NOTES.TXT", "target"}};
  const std::vector<Planted> dangling = {{"NOTES.TXT", "nowhere"}};
  const std::vector<Entry> forged = {{"kestrix.log", Forged}};
  return {
      // A link is an existing file that must not be touched: renamed
      // around where the engine renames, else skipped.
      // clang-format off
      {"sz, a link to a file outside", notes, {}, toOutside, {}, max, "sz -q notes.txt", "-R",
       {{"NOTES.TXT", "-> target"}}, Zcomplete},
      {"sz -r, a link to the start of the incoming file", notes, {}, toOutside, {}, max, "sz -q -r notes.txt",
       "-R", {{"NOTES.TXT", "-> target"}}, Zcomplete},
      {"sz, AO", notes, {}, toOutside, {}, max, "sz -q notes.txt", "-R AO", {{"NOTES.TXT", "-> target"}},
       Zcomplete},
      {"sz -+, appending", notes, {}, toOutside, {}, max, "sz -q -+ notes.txt", "-R",
       {{"NOTES.TXT", "-> target"}}, Zcomplete},
      {"sz, a dangling link, LOG", notes, {}, dangling, {}, max, "sz -q notes.txt", "-R LOG",
       {{"NOTES.TXT", "-> nowhere"}, {"Kestrix.LOG", "Zmodem receive skipped NOTES.TXT\r\n"}}, Zcomplete},
      {"sb, a link to a file outside", notes, {}, toOutside, {}, max, "sb -q notes.txt", "-Y -R",
       {{"NOTES.TXT", "-> target"}, {"$OTES.TXT", Notes}}, Ycomplete},
      {"sb, a dangling link, LOG", notes, {}, dangling, {}, max, "sb -q notes.txt", "-Y -R LOG",
       {{"NOTES.TXT", "-> nowhere"}, {"$OTES.TXT", Notes}, {"Kestrix.LOG", "Ymodem receive $OTES.TXT\r\n"}},
       Ycomplete},
      {"gkermit, a link to a file outside", notes, {}, toOutside, {}, max, "gkermit -q -i -s notes.txt",
       "-K -R", {{"NOTES.TXT", "-> target"}, {"$OTES.TXT", Notes}}, Kcomplete},
      {"gkermit, a dangling link, LOG", notes, {}, dangling, {}, max, "gkermit -q -i -s notes.txt",
       // clang-format on
       "-K -R LOG",
       {{"NOTES.TXT", "-> nowhere"}, {"$OTES.TXT", Notes}, {"Kestrix.LOG", "Kermit receive $OTES.TXT\r\n"}},
       Kcomplete},
      // The activity log is never a receive target, whether it exists yet
      // or not, whatever the sender asks.
      // clang-format off
      {"sz kestrix.log, LOG", forged, {}, {}, {}, max, "sz -q kestrix.log", "-R LOG",
       {{"$ESTRIX.LOG", Forged}, {"Kestrix.LOG", "Zmodem receive $ESTRIX.LOG\r\n"}}, Zcomplete},
      {"sz -+ kestrix.log onto the log, AO LOG", forged,
       {{"Kestrix.LOG", "Zmodem receive EARLIER.TXT\r\n"}}, {}, {}, max, "sz -q -+ kestrix.log", "-R AO LOG",
       {{"$ESTRIX.LOG", Forged},
        {"Kestrix.LOG", "Zmodem receive EARLIER.TXT\r\nZmodem receive $ESTRIX.LOG\r\n"}},
       Zcomplete},
      {"sb KESTRIX.LOG, LOG", {{"KESTRIX.LOG", Forged}}, {}, {}, {}, max, "sb -q KESTRIX.LOG", "-Y -R LOG",
       {{"$ESTRIX.LOG", Forged}, {"Kestrix.LOG", "Ymodem receive $ESTRIX.LOG\r\n"}}, Ycomplete},
      {"gkermit kestrix.log, LOG", forged, {}, {}, {}, max, "gkermit -q -i -s kestrix.log", "-K -R LOG",
       {{"$ESTRIX.LOG", Forged}, {"Kestrix.LOG", "Kermit receive $ESTRIX.LOG\r\n"}}, Kcomplete},
      // A failed receive removes only the file it created: here the third
      // name, after two that were there; the damage ends Ymodem-G at once.
      {"sb to YmodemG, two names there, the line damaged, LOG", {{"readme.txt", Image}},
       {{"README.TXT", "the user's\n"}, {"$EADME.TXT", "the user's too\n"}}, {}, {},
       "--bps max --grace 2 --ber 0.00001 --seed 5", "sb -q readme.txt", "-YG -R LOG",
       // clang-format on
       {{"README.TXT", "the user's\n"},
        {"$EADME.TXT", "the user's too\n"},
        {"Kestrix.LOG", "YmodemG receive aborted $$ADME.TXT\r\n"}},
       "\nYmodem transfer failed 9920\n"},
      // A file too large to open under the name is renamed around, and
      // stays.
      // clang-format off
      {"sb, a file too large to open under the name, LOG", {{"big.iso", "small"}}, {}, {}, {"BIG.ISO"}, max,
       "sb -q big.iso", "-Y -R LOG",
       // clang-format on
       {{"BIG.ISO", "<" + std::to_string(TooLargeToOpen) + " bytes>"},
        {"$IG.ISO", "small"},
        {"Kestrix.LOG", "Ymodem receive $IG.ISO\r\n"}},
       Ycomplete},
      // A received name keeps its C1 byte on the disk; the log shows it.
      // clang-format off
      {"sz, a C1 byte in the name, LOG", {{"c1\x9bx.txt", "c1"}}, {}, {}, {}, max, "sz -q 'c1\x9bx.txt'",
       // clang-format on
       "-R LOG",
       {{"C1\x9bX.TXT", "c1"}, {"Kestrix.LOG", "Zmodem receive C1\\x9BX.TXT\r\n"}},
       Zcomplete},
  };
}

TEST(HostileNames, NothingOutsideTheReceiveDirectoryChanges) {
  if (!HavePeers()) GTEST_SKIP() << "lrzsz or G-Kermit is not installed";
  for (const HostileCase& c : Cases()) {
    SCOPED_TRACE(c.Title);
    ScratchDir dir;
    const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
    const std::string outside = MakeSubdir(dir.Path(), "outside");
    WriteFile(outside + "/target", Outside);
    for (const Entry& e : c.Sent) WriteFile(from + "/" + e.Name, e.Bytes);
    for (const Entry& e : c.Existing) WriteFile(to + "/" + e.Name, e.Bytes);
    for (const Planted& l : c.Links)
      ASSERT_EQ(symlink((outside + "/" + l.Target).c_str(), (to + "/" + l.Name).c_str()), 0);
    for (const std::string& name : c.Large) {
      WriteFile(to + "/" + name, "");
      ASSERT_EQ(truncate((to + "/" + name).c_str(), TooLargeToOpen), 0);
    }
    const std::map<std::string, std::string> before = Contents(outside);

    const std::string result = dir / "result";
    RunOnCable(c.Cable, "cd '" + from + "' && exec " + c.Sender, "cd '" + to + "' && " + Kestrix(c.Receiver, result),
               dir.Path());
    EXPECT_EQ(ReadFile(result), c.Result);
    EXPECT_EQ(Contents(to), c.After);
    EXPECT_EQ(Contents(outside), before);
  }
}

// A receive directory longer than a path holds is refused before the
// port opens; cut, it would have named a parent directory.
TEST(HostileNames, AReceiveDirectoryTooLongForAPathIsRefused) {
  ScratchDir dir;
  std::string deep = dir.Path();
  for (int i = 0; i < 3; ++i) deep = MakeSubdir(deep, std::string(100, 'd'));
  const std::string output = dir / "output", errors = dir / "errors";
  ShellProcess run("exec '" + KestrixPath() + "' -P1 -D-@max -Z -R -F" + deep + "/ 2>'" + errors + "'",
                   PeerRun(dir.Path(), output));
  EXPECT_EQ(run.Wait(20), 3);
  // Standard output is the line: the message goes to standard error.
  EXPECT_EQ(ReadFile(output), "");
  EXPECT_EQ(ReadFile(errors), "Path too long: 3\n");
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
    entries.push_back(entry.path().filename());
  std::sort(entries.begin(), entries.end());
  const std::string level(100, 'd');
  EXPECT_EQ(entries, (std::vector<std::string>{level, level, level, "errors", "output"}));
}

// Local names a DOS name cannot hold as they are: each is sent and the
// batch goes on, a name no path can hold is skipped with a log line, and
// the log shows control characters as \xNN, one line per file.  (The
// Ymodem receiver is the program: rb dawdles between files.)
TEST(HostileNames, LocalNamesAreSentAndLoggedVisibly) {
  if (!HavePeers()) GTEST_SKIP() << "lrzsz or G-Kermit is not installed";
  const std::string tooLong = std::string(252, 'l');  // "SUB\" and it pass 255 characters
  const std::vector<Entry> names = {
      {"a:b.txt", "colon"},  {"esc\x1b[31mred.txt", "escape"}, {"lf\nname.txt", "line feed"}, {"c1\x9bx.txt", "csi"},
      {"bel\a.txt", "bell"}, {"plain.txt", "plain"},           {tooLong, "never sent"},
  };
  std::vector<std::string> logged = {
      "A_B.TXT", "ESC\\x1B[31MRED.TXT", "LF\\x0ANAME.TXT", "C1\\x9BX.TXT", "BEL\\x07.TXT", "PLAIN.TXT",
  };
  struct Protocol {
    const char* Switch;
    const char* Name;
    std::string Receiver;
    const char* Result;
  } protocols[] = {
      {"-Z", "Zmodem", "exec rz -q", Zcomplete},
      {"-Y", "Ymodem", "exec '" + KestrixPath() + "' -P1 -D-@max -Y -R 2>/dev/null", Ycomplete},
      {"-K", "Kermit", "exec gkermit -q -r", Kcomplete},
  };
  for (const Protocol& p : protocols) {
    SCOPED_TRACE(p.Name);
    ScratchDir dir;
    const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
    const std::string sub = MakeSubdir(from, "sub");
    for (const Entry& e : names) WriteFile(sub + "/" + e.Name, e.Bytes);
    const std::string result = dir / "result";
    const std::string sender = Kestrix(std::string(p.Switch) + " -T LOG '-Fsub/*.*'", result);
    RunOnCable("--bps max", "cd '" + from + "' && " + sender, "cd '" + to + "' && " + p.Receiver, dir.Path());
    EXPECT_EQ(ReadFile(result), p.Result);

    std::vector<std::string> received;
    for (const auto& [name, bytes] : Contents(to)) received.push_back(bytes);
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (std::vector<std::string>{"bell", "colon", "csi", "escape", "line feed", "plain"}));

    std::vector<std::string> expected;
    for (const std::string& name : logged) expected.push_back(std::string(p.Name) + " transmit SUB\\" + name);
    std::string skipped = std::string(p.Name) + " transmit skipped SUB\\" + std::string(tooLong.size(), 'L');
    expected.push_back(skipped.substr(0, skipped.size() - 1));  // the path cut to 255 characters
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> lines;
    const std::string log = ReadFile(from + "/Kestrix.LOG");
    for (std::size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(log.substr(at, end - at));
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, expected);
  }
}

}  // namespace
