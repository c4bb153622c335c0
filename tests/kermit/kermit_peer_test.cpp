// The program against C-Kermit and G-Kermit over the null-modem cable:
// a batch of a text file, a binary file with every byte value and an
// empty file, both ways, byte for byte; a received file whose name exists
// (renamed by the program, refused by the engine when so set); a damaged
// line; names holding the prefix characters; a line with parity; a
// receiver that discards a file; the Escape key; and long packets and
// sliding windows agreed with each peer, on a clean and a damaged line.

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kermit/kermit_record.h"
#include "kermit_peer_fixture.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "support/status.h"

namespace {

// A Kermit program to test against. Receive and Send have to begin with Program itself: Configured
// and the engine tests cut that many characters off the front to put further switches directly
// behind the program's name.
struct Peer {
  const char* Name;
  const char* Program;
  const char* Receive;  // run in the directory that gets the files
  const char* Send;     // followed by the names, run where they are
  // The switches that put it on a line other than its standard input.
  std::string (*OnLine)(const std::string& line, const std::string& bps);
  const char* Debug;  // the switch that writes ./debug.log
};

// The order counts: AnyPeer and several tests take C-Kermit as Peers[0] and G-Kermit as Peers[1].
// C-Kermit opens the line itself and sets its speed; G-Kermit has the line as standard input and
// output, so its function ignores the speed.
const Peer Peers[] = {
    {"C-Kermit", "kermit", "kermit -Y -q -B -i -r", "kermit -Y -q -B -i -s",
     [](const std::string& line, const std::string& bps) { return " -l " + Quote(line) + " -b " + bps; }, "-d"},
    {"G-Kermit", "gkermit", "gkermit -q -i -r", "gkermit -q -i -s",
     [](const std::string& line, const std::string&) { return " <" + Quote(line) + " >" + Quote(line); },
     "-d debug.log"},
};

bool AnyPeer() { return HavePeer(Peers[0].Program) || HavePeer(Peers[1].Program); }

bool IsCKermit(const Peer& peer) { return std::string(peer.Program) == "kermit"; }

// A setting of the peers': a C-Kermit command and the G-Kermit switch for
// it (nullptr where G-Kermit has none).
struct PeerSetting {
  const char* CKermit;
  const char* GKermit;
};

const PeerSetting ParityEven = {"set parity even", "-p e"};
const PeerSetting LiteralNames = {"set file names literal", "-P"};
// With no switch on G-Kermit's side Configured gives "" for it, so this one is for C-Kermit alone.
const PeerSetting DiscardExisting = {"set file collision discard", nullptr};

// Command, one of the peer's, with Setting in force; "" when the peer has
// no such setting.  C-Kermit takes it from a command file named before
// its switches, which it runs before the transfer (its -C commands run
// after it); the file goes into Dir.
std::string Configured(const Peer& peer, const char* command, const PeerSetting& setting, const std::string& dir) {
  const std::string program = peer.Program;
  const char* value = IsCKermit(peer) ? setting.CKermit : setting.GKermit;
  if (value == nullptr) return "";
  std::string option = value;
  if (IsCKermit(peer)) {
    // Callers pass the directory above those of the files, so that the settings file is neither
    // sent nor counted by Names.
    const std::string file = dir + "/settings.ksc";
    WriteFile(file, option + "\n");
    option = Quote(file);
  }
  // Puts the setting behind the program's name: with ParityEven "gkermit -q -i -r" becomes
  // "gkermit -p e -q -i -r". For C-Kermit the command file's path stands in that place.
  return program + " " + option + std::string(command).substr(program.size());
}

std::string Lower(std::string s) {
  // Through unsigned char, because tolower is undefined for a negative char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Entries starting with a dot are left out, "." and ".." among them, so the size is that of the
// visible files; a directory that cannot be opened gives an empty set.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

std::string Sub(const ScratchDir& dir, const std::string& name) {
  const std::string path = dir / name;
  std::system(("mkdir -p " + Quote(path)).c_str());
  return path;
}

// The three files differ in what they try: text with CR LF ends, a blank line and two prefix
// characters; bytes of every value; and no data at all. WriteTo and ExpectIn share the contents,
// so a receiver that changes line ends or drops the empty file fails.
struct Batch {
  std::string Text = "The first line.\r\nThe second line, with a # and a ~.\r\n\r\nThe end.\r\n";
  std::string Binary = SampleBytes(6000, 13);
  void WriteTo(const std::string& dir) const {
    WriteFile(dir + "/TEXT.TXT", Text);
    WriteFile(dir + "/EVERY.BIN", Binary);
    WriteFile(dir + "/EMPTY.DAT", "");
  }
  // The files in Dir, under names in the case the receiver chose.
  void ExpectIn(const std::string& dir, bool lowerCase) const {
    auto name = [&](const std::string& n) { return dir + "/" + (lowerCase ? Lower(n) : n); };
    EXPECT_EQ(ReadFile(name("TEXT.TXT"), MissingFile), Text);
    EXPECT_EQ(ReadFile(name("EVERY.BIN"), MissingFile), Binary);
    EXPECT_EQ(ReadFile(name("EMPTY.DAT"), MissingFile), "");
    // Exactly three: a second copy under another name or a leftover would be counted.
    EXPECT_EQ(Names(dir).size(), 3u);
  }
};

TEST(KermitPeers, BatchesBothWays) {
  if (!AnyPeer()) GTEST_SKIP() << "neither C-Kermit nor G-Kermit is installed";
  for (const Peer& peer : Peers) {
    if (!HavePeer(peer.Program)) continue;
    for (bool kestrixSends : {true, false}) {
      SCOPED_TRACE(std::string(peer.Name) + (kestrixSends ? ", the program sends" : ", the program receives"));
      ScratchDir dir;
      const std::string from = Sub(dir, "from"), to = Sub(dir, "to"), screen = dir / "screen";
      Batch batch;
      batch.WriteTo(from);
      // As sender the program runs where the files are and takes a mask; as receiver it gets a
      // directory, marked by the closing backslash and quoted because the shell would take that
      // backslash as an escape.
      const std::string kestrix = kestrixSends ? KestrixOnLine(from, "-T -F*.*", screen)
                                               : KestrixOnLine(to, "-R " + Quote("-F" + DosPathOf(to) + "\\"), screen);
      const std::string other = kestrixSends
                                    ? "cd " + Quote(to) + " && exec " + peer.Receive
                                    : "cd " + Quote(from) + " && exec " + peer.Send + " TEXT.TXT EVERY.BIN EMPTY.DAT";
      EXPECT_EQ(RunOnCable("--bps max", kestrix, other), 0);
      EXPECT_NE(ReadFile(screen, MissingFile).find("Kermit transfer complete"), std::string::npos)
          << ReadFile(screen, MissingFile);
      // The peers write received names in lower case, the program keeps them as they were sent,
      // hence the flag follows the direction.
      batch.ExpectIn(to, kestrixSends);
    }
  }
}

TEST(KermitPeers, AReceivedFileWhoseNameExistsIsRenamed) {
  if (!AnyPeer()) GTEST_SKIP() << "neither C-Kermit nor G-Kermit is installed";
  for (const Peer& peer : Peers) {
    if (!HavePeer(peer.Program)) continue;
    SCOPED_TRACE(peer.Name);
    ScratchDir dir;
    const std::string from = Sub(dir, "from"), to = Sub(dir, "to"), screen = dir / "screen";
    WriteFile(from + "/REPORT.TXT", "the new report\n");
    WriteFile(to + "/REPORT.TXT", "the old report\n");
    EXPECT_EQ(RunOnCable("--bps max", KestrixOnLine(to, "-R " + Quote("-F" + DosPathOf(to) + "\\"), screen),
                         "cd " + Quote(from) + " && exec " + peer.Send + " REPORT.TXT"),
              0);
    EXPECT_EQ(ReadFile(to + "/REPORT.TXT", MissingFile), "the old report\n");
    // The new file gets '$' in place of its first letter, and the old one stays untouched.
    EXPECT_EQ(ReadFile(to + "/$EPORT.TXT", MissingFile), "the new report\n");
  }
}

TEST(KermitPeers, AReceivedFileWhoseNameExistsIsRefusedWhenSoSet) {
  if (!AnyPeer()) GTEST_SKIP() << "neither C-Kermit nor G-Kermit is installed";
  for (const Peer& peer : Peers) {
    if (!HavePeer(peer.Program)) continue;
    SCOPED_TRACE(peer.Name);
    ScratchDir dir;
    const std::string from = Sub(dir, "from"), to = Sub(dir, "to");
    WriteFile(from + "/REPORT.TXT", "the new report\n");
    WriteFile(to + "/REPORT.TXT", "the old report\n");
    const std::string target = DosPathOf(to) + "\\";
    EngineRun run = RunEngineAgainst(
        "--bps max",
        [target](PortRecord* port) {
          KermitRecord* engine = nullptr;
          CreateKermit(engine, port);
          // The settings must be made before KermitReceive, which runs the whole transfer before
          // it returns.
          SetExistingFileAction(engine, RefuseExisting);
          SetReceiveDirectory(engine, target);
          KermitReceive(engine);
          uint16_t status = LastStatus;
          DestroyKermit(engine);
          return status;
        },
        [&peer](const std::string& line) {
          const std::string program = peer.Program;
          // For G-Kermit this gives "gkermit -d debug.log -q -i -s REPORT.TXT" and the line's
          // redirections. The peer runs in the sending directory, so its debug.log lands there,
          // where the test looks for the error text.
          return program + " " + peer.Debug + std::string(peer.Send).substr(program.size()) + " REPORT.TXT" +
                 peer.OnLine(line, "115200");
        },
        from, 30);
    EXPECT_EQ(run.Status, StatusFileExists);
    // The peer got the error packet with its text and gave up.
    EXPECT_NE(run.Peer, 0);
    EXPECT_NE(ReadFile(from + "/debug.log", MissingFile).find("Not allowed to overwrite existing file"),
              std::string::npos)
        << ReadFile(from + "/debug.log", MissingFile) << " " << run.Peer;
    EXPECT_EQ(ReadFile(to + "/REPORT.TXT", MissingFile), "the old report\n");
    // Still one file: the refused one must leave nothing, neither under a new name nor in part.
    EXPECT_EQ(Names(to).size(), 1u);
  }
}

TEST(KermitPeers, ADamagedLineGivesTheFilesWholeOrAFailure) {
  if (!AnyPeer()) GTEST_SKIP() << "neither C-Kermit nor G-Kermit is installed";
  struct Line {
    const char* Name;
    const char* Cable;  // the cable's options
    std::size_t Size;
    // False leaves out the runs in which the program receives.
    bool BothWays;
  };
  const Line lines[] = {
      {"bit errors and lost characters", "--bps 115200 --ber 1e-5 --drop 3e-5 --seed 9", 20000, true},
      // Damage that a one-character check let through to both peers.
      {"bit errors at 1e-4", "--bps max --ber 1e-4 --seed 15", 30720, false},
  };
  for (const Line& line : lines) {
    const std::string data = SampleBytes(line.Size, 23);
    for (const Peer& peer : Peers) {
      if (!HavePeer(peer.Program)) continue;
      for (bool kestrixSends : {true, false}) {
        if (!kestrixSends && !line.BothWays) continue;
        SCOPED_TRACE(std::string(line.Name) + ", " + peer.Name +
                     (kestrixSends ? ", the program sends" : ", the program receives"));
        ScratchDir dir;
        const std::string from = Sub(dir, "from"), to = Sub(dir, "to"), screen = dir / "screen";
        WriteFile(from + "/DATA.BIN", data);
        const std::string kestrix = kestrixSends
                                        ? KestrixOnLine(from, "-T -FDATA.BIN", screen)
                                        : KestrixOnLine(to, "-R " + Quote("-F" + DosPathOf(to) + "\\"), screen);
        const std::string other = kestrixSends ? "cd " + Quote(to) + " && exec " + peer.Receive
                                               : "cd " + Quote(from) + " && exec " + peer.Send + " DATA.BIN";
        // The exit status is left aside, since on a damaged line either end may rightly give up;
        // the program's screen decides instead.
        RunOnCable(line.Cable, kestrix, other, 90);
        const std::string result = ReadFile(screen, MissingFile);
        const bool complete = result.find("Kermit transfer complete") != std::string::npos;
        // A run must end in one of the two messages: with neither, the program was killed at the
        // limit or stopped without a result.
        EXPECT_TRUE(complete || result.find("Kermit transfer failed") != std::string::npos) << result;
        // A failure is accepted, but a success obliges the copy to be identical.
        if (complete) {
          const std::string copy = ReadFile(to + (kestrixSends ? "/data.bin" : "/DATA.BIN"), MissingFile);
          EXPECT_EQ(copy, data);
        }
      }
    }
  }
}

TEST(KermitPeers, NamesWithThePrefixCharactersArriveAsTheyAre) {
  if (!AnyPeer()) GTEST_SKIP() << "neither C-Kermit nor G-Kermit is installed";
  // Each name holds a character that can be a prefix: '~' for repeats, '#' for controls, '&' for
  // the 8th bit. Sent unquoted, or left quoted by the reader, it could give another name on disk.
  const std::vector<std::string> names = {"PROGRA~1.TXT", "A#B.TXT", "A&B.TXT"};
  for (const Peer& peer : Peers) {
    if (!HavePeer(peer.Program)) continue;
    for (bool kestrixSends : {true, false}) {
      SCOPED_TRACE(std::string(peer.Name) + (kestrixSends ? ", the program sends" : ", the program receives"));
      ScratchDir dir;
      const std::string from = Sub(dir, "from"), to = Sub(dir, "to"), screen = dir / "screen";
      std::string listed;
      for (const std::string& name : names) {
        // Each file's text names it, so contents landing under the wrong name are noticed.
        WriteFile(from + "/" + name, "the file " + name + "\r\n");
        // Quoted, since the shell would otherwise take '&' as the end of a command.
        listed += " " + Quote(name);
      }
      // The peers send names as they are only when told to: by default
      // they make them plainer, '~' and '#' included.
      const std::string kestrix = kestrixSends ? KestrixOnLine(from, "-T -F*.TXT", screen)
                                               : KestrixOnLine(to, "-R " + Quote("-F" + DosPathOf(to) + "\\"), screen);
      const std::string other = kestrixSends ? "cd " + Quote(to) + " && exec " + peer.Receive
                                             : "cd " + Quote(from) + " && exec " +
                                                   Configured(peer, peer.Send, LiteralNames, dir.Path()) + listed;
      EXPECT_EQ(RunOnCable("--bps max", kestrix, other), 0);
      EXPECT_NE(ReadFile(screen, MissingFile).find("Kermit transfer complete"), std::string::npos)
          << ReadFile(screen, MissingFile);
      for (const std::string& name : names)
        EXPECT_EQ(ReadFile(to + "/" + (kestrixSends ? Lower(name) : name), MissingFile), "the file " + name + "\r\n")
            << name;
      EXPECT_EQ(Names(to).size(), names.size());
    }
  }
}

TEST(KermitPeers, ALineWithParityCarriesEveryByteBehindTheEighthBitPrefix) {
  if (!AnyPeer()) GTEST_SKIP() << "neither C-Kermit nor G-Kermit is installed";
  // The prefix character in the name as well.
  const std::string data = SampleBytes(6000, 17);
  for (const Peer& peer : Peers) {
    if (!HavePeer(peer.Program)) continue;
    for (bool kestrixSends : {true, false}) {
      SCOPED_TRACE(std::string(peer.Name) + (kestrixSends ? ", the program sends" : ", the program receives"));
      ScratchDir dir;
      const std::string from = Sub(dir, "from"), to = Sub(dir, "to"), screen = dir / "screen";
      WriteFile(from + "/A&B.BIN", data);
      // The program is started as for a line without parity; only the peer is told of it. That the
      // 8-bit prefix is needed has to come out of the peer's packets.
      const std::string kestrix = kestrixSends ? KestrixOnLine(from, "-T " + Quote("-FA&B.BIN"), screen)
                                               : KestrixOnLine(to, "-R " + Quote("-F" + DosPathOf(to) + "\\"), screen);
      const std::string other =
          kestrixSends ? "cd " + Quote(to) + " && exec " + Configured(peer, peer.Receive, ParityEven, dir.Path())
                       : "cd " + Quote(from) + " && exec " + Configured(peer, peer.Send, ParityEven, dir.Path()) + " " +
                             Quote("A&B.BIN");
      EXPECT_EQ(RunOnCable("--bps max", kestrix, other), 0);
      EXPECT_NE(ReadFile(screen, MissingFile).find("Kermit transfer complete"), std::string::npos)
          << ReadFile(screen, MissingFile);
      const std::string copy = ReadFile(to + (kestrixSends ? "/a&b.bin" : "/A&B.BIN"), MissingFile);
      // EXPECT_TRUE, so that a mismatch prints the size and the first 80 bytes rather than both
      // files in full.
      EXPECT_TRUE(copy == data) << copy.size() << " bytes: " << copy.substr(0, 80);
    }
  }
}

TEST(KermitPeers, AFileTheReceiverDiscardsIsSkippedAndTheBatchGoesOn) {
  const Peer& peer = Peers[0];
  if (!HavePeer(peer.Program)) GTEST_SKIP() << "C-Kermit is not installed";
  ScratchDir dir;
  const std::string from = Sub(dir, "from"), to = Sub(dir, "to"), screen = dir / "screen";
  const std::string added = "a file the receiver lacks\r\n";
  WriteFile(from + "/REPORT.TXT", SampleBytes(3000, 2));
  WriteFile(from + "/ADDED.TXT", added);
  // In lower case, the name C-Kermit gives to REPORT.TXT when it arrives, so that the two collide.
  WriteFile(to + "/report.txt", "the old report\n");
  EXPECT_EQ(RunOnCable("--bps max", KestrixOnLine(from, "LOG -T -F*.TXT", screen),
                       "cd " + Quote(to) + " && " + Configured(peer, peer.Receive, DiscardExisting, dir.Path())),
            // C-Kermit counts the file it discarded as not received.
            4);
  EXPECT_EQ(ReadFile(to + "/report.txt", MissingFile), "the old report\n");
  EXPECT_EQ(ReadFile(to + "/added.txt", MissingFile), added);
  // For the sender a skipped file does not make the batch a failure.
  EXPECT_NE(ReadFile(screen, MissingFile).find("Kermit transfer complete"), std::string::npos)
      << ReadFile(screen, MissingFile);
  const std::string log = ReadFile(from + "/Kestrix.LOG", MissingFile);
  // The two outcomes differ in the log by the word "skipped" before the name, so the next search
  // cannot match this line and would find only a report that the file was sent.
  EXPECT_NE(log.find("Kermit transmit skipped REPORT.TXT"), std::string::npos) << log;
  EXPECT_EQ(log.find("Kermit transmit REPORT.TXT"), std::string::npos) << log;
  EXPECT_NE(log.find("Kermit transmit ADDED.TXT"), std::string::npos) << log;
}

// What a run against a peer agreed, beside how it ended.
struct Agreed {
  bool LongPackets;
  // The packets that may be in flight at once; 1 means waiting for each answer.
  uint8_t Window;
};

// The engine sending Name from, or receiving into, Dir; its final status,
// or NoReport when the Send-Init exchange did not agree on Expected.
PairSide AgreeingEngine(bool sends, const std::string& dir, const std::string& name, Agreed expected) {
  // Everything is captured by copy for the child process that runs the side.
  return [=](PortRecord* port) {
    KermitRecord* engine = nullptr;
    CreateKermit(engine, port);
    if (sends) {
      SetSearchMask(engine, dir + name);
      KermitTransmit(engine);
    } else {
      SetReceiveDirectory(engine, dir);
      KermitReceive(engine);
    }
    uint16_t status = LastStatus;
    // The child process cannot fail the test itself, so a wrong agreement is passed back as
    // NoReport in place of the status. The engine's fields must be read before DestroyKermit.
    if (engine->LongPackets != expected.LongPackets || engine->WindowSize != expected.Window) status = NoReport;
    DestroyKermit(engine);
    return status;
  };
}

TEST(KermitPeers, LongPacketsAndWindowsAreAgreedAndCarryFilesBothWays) {
  if (!AnyPeer()) GTEST_SKIP() << "neither C-Kermit nor G-Kermit is installed";
  struct Case {
    const char* Name;
    const Peer& With;
    const char* Settings;  // C-Kermit's commands before the transfer
    const char* Cable;
    Agreed Expected;
    // On a damaged line the transfer may end in a failure; then only the agreement is checked.
    bool MustDeliver;
  } cases[] = {
      {"G-Kermit: long packets, one in flight", Peers[1], "", "--bps max", {true, 1}, true},
      // clang-format off
      {"C-Kermit: long packets and a window of 31", Peers[0],
       "set window 31\nset receive packet-length 4000\n", "--bps max", {true, 31}, true},
      {"C-Kermit with a window on a damaged line", Peers[0], "set window 31\nset receive packet-length 4000\n",
       "--bps 115200 --ber 1e-5 --drop 3e-5 --seed 5", {true, 31}, false},
      // clang-format on
  };
  const std::string data = SampleBytes(20000, 41);
  for (const Case& c : cases) {
    if (!HavePeer(c.With.Program)) continue;
    for (bool kestrixSends : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (kestrixSends ? ", the program sends" : ", the program receives"));
      ScratchDir dir;
      const std::string from = Sub(dir, "from"), to = Sub(dir, "to");
      WriteFile(from + "/DATA.BIN", data);
      const std::string program = c.With.Program;
      std::string settings;
      // Without settings no command file is made and the peer runs with its defaults.
      if (*c.Settings != '\0') {
        WriteFile(dir / "settings.ksc", c.Settings);
        settings = " " + Quote(dir / "settings.ksc");
      }
      const Peer& peer = c.With;
      const std::string command = kestrixSends ? peer.Receive : std::string(peer.Send) + " DATA.BIN";
      EngineRun run = RunEngineAgainst(
          c.Cable, AgreeingEngine(kestrixSends, DosPathOf(kestrixSends ? from : to) + "\\", "DATA.BIN", c.Expected),
          [&](const std::string& line) {
            // For C-Kermit receiving this is "kermit", the path of settings.ksc, "-Y -q -B -i -r"
            // and then the line and speed. The captures by reference hold because RunEngineAgainst
            // calls this before it returns.
            return program + settings + command.substr(program.size()) + peer.OnLine(line, "115200");
          },
          kestrixSends ? to : from, 60);
      // NoReport is also what RunEngineAgainst returns when the cable did not come up, so this
      // stops the test for that as well.
      ASSERT_NE(run.Status, NoReport) << "not agreed";
      if (c.MustDeliver) {
        EXPECT_EQ(run.Status, StatusOk);
        EXPECT_EQ(run.Peer, 0);
      }
      if (run.Status == StatusOk) {
        EXPECT_EQ(ReadFile(to + (kestrixSends ? "/data.bin" : "/DATA.BIN"), MissingFile), data);
      }
    }
  }
}

TEST(KermitPeers, EscapeEndsTheTransferWithTheDiscardRequest) {
  if (!HavePeer("gkermit")) GTEST_SKIP() << "G-Kermit is not installed";
  ScratchDir dir;
  const std::string from = Sub(dir, "from"), to = Sub(dir, "to");
  // About thirty seconds at 9600 bps: Escape comes long before the end.
  WriteFile(from + "/BIG.DAT", SampleBytes(25000, 5));
  // Links instead of the command form, since the program needs a terminal for its screen and keys
  // and so cannot have the line as standard input.
  CableLinks cable = KermitCable("--bps 9600");
  ASSERT_TRUE(cable.Ready());
  // Started first, so that a receiver is there when the program begins to send.
  ShellProcess receiver("exec " + std::string(Peers[1].Receive) + Peers[1].OnLine(cable.B(), "9600"), PeerRun(to));
  // Escape goes a few seconds after the status window came up.
  std::chrono::steady_clock::time_point windowSeen{};
  const std::string shown = RunOnTerminal(
      "exec " + Quote(KestrixPath()) + " -P1 " + Quote("-D" + cable.A() + "@9600") + " -K -T -FBIG.DAT", from, "\x1b",
      [&](const std::string& text) {
        const auto now = std::chrono::steady_clock::now();
        // A time point of zero means the window has not been seen. The first call that finds it
        // only notes the time; later calls answer true once more than three seconds have passed,
        // and Escape is then typed.
        if (windowSeen == std::chrono::steady_clock::time_point{}) {
          if (text.find("Kestrix Upload") != std::string::npos) windowSeen = now;
          return false;
        }
        return now - windowSeen > std::chrono::seconds(3);
      },
      60);
  // On a failure only the last 600 characters are printed; the comparison keeps the start from
  // going below zero when less was shown.
  EXPECT_NE(shown.find("Kermit transfer failed 9902"), std::string::npos)
      << shown.substr(shown.size() > 600 ? shown.size() - 600 : 0);
  // The receiver was asked to discard what it had of the file, and did so
  // at once rather than after its own time-outs.
  for (int i = 0; i < 100 && ReadFile(to + "/big.dat", MissingFile) != "<missing>"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The wait above is bounded at 100 * 20 ms = 2 seconds, and gives way as soon as the file is
  // gone, which ReadFile reports as "<missing>".
  EXPECT_EQ(ReadFile(to + "/big.dat", MissingFile), "<missing>");
}

}  // namespace
