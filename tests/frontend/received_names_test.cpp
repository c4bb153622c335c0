// Where received files land, against the real peers and between two runs
// of the program: a resume only onto the start of the same file, a rename
// that never overwrites, and names that the 8.3 cut makes one.  (Names
// that differ only in case: case_variants_test.cpp.)  Every file in the receiving directory is
// compared byte for byte afterwards, with every result line the program
// printed.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "peer_fixture.h"

namespace {

bool HavePeers() { return std::system("command -v sz rz sb rb gkermit >/dev/null 2>&1") == 0; }

struct Entry {
  std::string Name;
  std::string Bytes;
  int64_t Modified = 1600000000;
};

// The program on its end of the cable, its result line into the file
// Result (its screen goes to standard error when it has no terminal).
std::string Kestrix(const std::string& arguments, const std::string& result) {
  return "exec '" + KestrixPath() + "' -P1 -D-@max " + arguments + " 2>'" + result + "'";
}

std::string Lines(const char* word, int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += std::string(word) + " line " + std::to_string(i) + "\n";
  return text;
}

const std::string OldNotes = Lines("old", 1, 10);
const std::string NewNotes = Lines("new", 1, 100);
const std::string Image = SampleBytes(60000, 7);

struct NamesCase {
  const char* Title;
  std::vector<Entry> Sent;      // in the sender's directory
  std::vector<Entry> Existing;  // in the receiver's directory before the run
  // %S and %R are the program on the sending and the receiving end, with
  // the arguments that follow up to the end of the command.
  std::string Sender, Receiver;
  std::map<std::string, std::string> Received;  // the receiving directory afterwards
  const char* Result;                           // what the program prints on each end it runs on
};

const char* const Zcomplete = "\nZmodem transfer complete\n";
const char* const Ycomplete = "\nYmodem transfer complete\n";
const char* const Kcomplete = "\nKermit transfer complete\n";

std::vector<NamesCase> Cases() {
  const int64_t older = 1500000000, newer = 1700000000;
  const Entry oldHere{"NOTES.TXT", OldNotes, 1600000000};
  return {
      // A shorter file of the same name is not a partial copy unless its
      // bytes are the start of the incoming one.
      // clang-format off
      {"sz, no option: protected", {{"notes.txt", NewNotes, newer}}, {oldHere}, "sz -q notes.txt", "%R -R",
       {{"NOTES.TXT", OldNotes}}, Zcomplete},
      {"sz -r: not the same start, protected", {{"notes.txt", NewNotes, newer}}, {oldHere}, "sz -q -r notes.txt",
       "%R -R", {{"NOTES.TXT", OldNotes}}, Zcomplete},
      {"sz -p: protected", {{"notes.txt", NewNotes, newer}}, {oldHere}, "sz -q -p notes.txt", "%R -R",
       {{"NOTES.TXT", OldNotes}}, Zcomplete},
      {"sz -y: replaced", {{"notes.txt", NewNotes, older}}, {oldHere}, "sz -q -y notes.txt", "%R -R",
       {{"NOTES.TXT", NewNotes}}, Zcomplete},
      {"sz -+: appended, as asked", {{"notes.txt", NewNotes, older}}, {oldHere}, "sz -q -+ notes.txt", "%R -R",
       {{"NOTES.TXT", OldNotes + NewNotes}}, Zcomplete},
      {"AO: replaced", {{"notes.txt", NewNotes, older}}, {oldHere}, "sz -q notes.txt", "%R -R AO",
       {{"NOTES.TXT", NewNotes}}, Zcomplete},
      {"ON: replaced by a longer one", {{"notes.txt", NewNotes, older}}, {oldHere}, "sz -q notes.txt", "%R -R ON",
       {{"NOTES.TXT", NewNotes}}, Zcomplete},
      {"kestrix, older: protected", {{"notes.txt", NewNotes, older}}, {oldHere}, "%S -T -Fnotes.txt", "%R -R",
       {{"NOTES.TXT", OldNotes}}, Zcomplete},
      {"kestrix, newer: replaced", {{"notes.txt", NewNotes, newer}}, {oldHere}, "%S -T -Fnotes.txt", "%R -R",
       {{"NOTES.TXT", NewNotes}}, Zcomplete},
      // clang-format on
      // What a cut line leaves is resumed.
      {"sz -r, the start of it: resumed",
       {{"image.bin", Image, older}},
       {{"IMAGE.BIN", Image.substr(0, 25000), newer}},
       "sz -q -r image.bin",
       "%R -R",
       {{"IMAGE.BIN", Image}},
       Zcomplete},
      {"kestrix, the start of it: resumed",
       {{"image.bin", Image, older}},
       {{"IMAGE.BIN", Image.substr(0, 25000), newer}},
       "%S -T -Fimage.bin",
       "%R -R",
       {{"IMAGE.BIN", Image}},
       Zcomplete},
      {"rz -r, the start of it: resumed",
       {{"image.bin", Image, older}},
       {{"image.bin", Image.substr(0, 25000), newer}},
       "%S -T -Fimage.bin",
       "rz -q -r",
       {{"image.bin", Image}},
       Zcomplete},
      // A longer local file is never resumed: the rules decide.
      // clang-format off
      {"sz, longer here: protected", {{"notes.txt", OldNotes, newer}}, {{"NOTES.TXT", NewNotes, older}},
       "sz -q notes.txt", "%R -R", {{"NOTES.TXT", NewNotes}}, Zcomplete},
      {"kestrix, longer here, the incoming newer: replaced", {{"notes.txt", OldNotes, newer}},
       {{"NOTES.TXT", NewNotes, older}}, "%S -T -Fnotes.txt", "%R -R", {{"NOTES.TXT", OldNotes}}, Zcomplete},
      // clang-format on
      // Two names that the 8.3 cut makes one are two files, the shorter
      // one first, so that a resume would have been tried.
      {"sz, two names cut to one",
       {{"longname_aaa.txt", "aaa"}, {"longname_bbb.txt", "bbb bbb"}},
       {},
       "sz -q longname_aaa.txt longname_bbb.txt",
       "%R -R",
       {{"LONGNAME.TXT", "aaa"}, {"$ONGNAME.TXT", "bbb bbb"}},
       Zcomplete},
      {"sb, two names cut to one",
       {{"longname_aaa.txt", "aaa"}, {"longname_bbb.txt", "bbb bbb"}},
       {},
       "sb -q longname_aaa.txt longname_bbb.txt",
       "%R -Y -R",
       {{"LONGNAME.TXT", "aaa"}, {"$ONGNAME.TXT", "bbb bbb"}},
       Ycomplete},
      {"gkermit, two names cut to one",
       {{"longname_aaa.txt", "aaa"}, {"longname_bbb.txt", "bbb bbb"}},
       {},
       "gkermit -q -i -s longname_aaa.txt longname_bbb.txt",
       "%R -K -R",
       {{"LONGNAME.TXT", "aaa"}, {"$ONGNAME.TXT", "bbb bbb"}},
       Kcomplete},
  };
}

std::string Expand(const std::string& command, const std::string& result) {
  for (const char* mark : {"%S ", "%R "}) {
    if (command.rfind(mark, 0) == 0) return Kestrix(command.substr(3), result);
  }
  return "exec " + command;
}

std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : ListDir(dir)) files[name] = ReadFile(dir + "/" + name);
  return files;
}

TEST(ReceivedNames, NoFileIsMergedOverwrittenOrSwapped) {
  if (!HavePeers()) GTEST_SKIP() << "lrzsz or G-Kermit is not installed";
  for (const NamesCase& c : Cases()) {
    SCOPED_TRACE(c.Title);
    ScratchDir dir;
    const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
    for (const Entry& e : c.Sent) {
      WriteFile(from + "/" + e.Name, e.Bytes);
      SetModified(from + "/" + e.Name, e.Modified);
    }
    for (const Entry& e : c.Existing) {
      WriteFile(to + "/" + e.Name, e.Bytes);
      SetModified(to + "/" + e.Name, e.Modified);
    }
    const std::string sent = dir / "sent", received = dir / "received";
    const int rc = RunOnCable("--bps max", "cd '" + from + "' && " + Expand(c.Sender, sent),
                              "cd '" + to + "' && " + Expand(c.Receiver, received), dir.Path());
    EXPECT_EQ(rc, 0) << ReadFile(dir / "cable.log");
    for (const auto& [command, result] : {std::pair{c.Sender, sent}, std::pair{c.Receiver, received}}) {
      if (command[0] == '%') {
        EXPECT_EQ(ReadFile(result), c.Result) << command;
      }
    }
    EXPECT_EQ(Contents(to), c.Received);
  }
}

// The same name received again and again: the first arrival keeps the
// name, each later one takes a name no file has yet, by every protocol that
// renames.
TEST(ReceivedNames, TheRenameNeverLandsOnAnExistingFile) {
  if (!HavePeers()) GTEST_SKIP() << "lrzsz or G-Kermit is not installed";
  struct Repeat {
    const char* Title;
    std::string Sender, Receiver;
    const char* Result;
  } repeats[] = {
      {"sb to -Y", "sb -q README.TXT", "%R -Y -R", Ycomplete},
      {"gkermit to -K", "gkermit -q -i -s README.TXT", "%R -K -R", Kcomplete},
      {"kestrix -Y to -Y", "%S -Y -T -FREADME.TXT", "%R -Y -R", Ycomplete},
      {"sx to -X", "sx -q README.TXT", "%R -X -R -FREADME.TXT", "\nTransfer complete\n"},
  };
  const char* const words[] = {"one", "two", "three"};
  for (const Repeat& r : repeats) {
    SCOPED_TRACE(r.Title);
    ScratchDir dir;
    const std::string from = MakeSubdir(dir.Path(), "from"), to = MakeSubdir(dir.Path(), "to");
    for (const char* word : words) {
      WriteFile(from + "/README.TXT", std::string(word) + "\n");
      const std::string result = dir / "result";
      EXPECT_EQ(RunOnCable("--bps max", "cd '" + from + "' && " + Expand(r.Sender, dir / "sent"),
                           "cd '" + to + "' && " + Expand(r.Receiver, result), dir.Path()),
                0);
      EXPECT_EQ(ReadFile(result), r.Result);
    }
    std::map<std::string, std::string> got = Contents(to);
    // Xmodem fills its last block with Ctrl-Z.
    for (auto& [name, bytes] : got) bytes = bytes.substr(0, bytes.find('\x1a'));
    EXPECT_EQ(got, (std::map<std::string, std::string>{
                       {"README.TXT", "one\n"}, {"$EADME.TXT", "two\n"}, {"$$ADME.TXT", "three\n"}}));
  }
}

}  // namespace
