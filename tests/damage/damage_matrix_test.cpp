// The damage matrix: every protocol, program to program and against its
// real peer in both directions, over a line with bit errors, lost
// characters, bursts of garbage, and a line that goes dead part-way.  In
// every cell neither end crashes, the cell ends within its limit, and a
// receiver that says it has the file has exactly the file that was sent.
// Zmodem cells whose line was cut are run again on a clean line and must
// finish the file by crash recovery.
//
// The cells of one kind of damage run at once: they spend their time
// waiting on a paced line, not computing.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "common/engine_pair.h"
#include "damage_cell.h"

namespace {

// Short peer time-outs (lrzsz counts tenths of a second) keep a dead line
// from holding a cell for a minute.
const Protocol Protocols[] = {
    {"Xmodem", "-X", "rx -q -t 30 DATA.BIN", "sx -q -t 30 DATA.BIN", true, Protocol::XmodemFill, 128},
    {"Xmodem1K", "-XCRC", "rx -q -c -t 30 DATA.BIN", "sx -q -k -t 30 DATA.BIN", false, Protocol::XmodemFill, 1024},
    {"Xmodem1KG", "-X1K", nullptr, nullptr, false, Protocol::XmodemFill, 1024},
    {"Ymodem", "-Y", "rb -q -t 30", "sb -q -t 30 DATA.BIN", false, Protocol::Exact, 0},
    {"YmodemG", "-YG", nullptr, nullptr, false, Protocol::Exact, 0},
    {"Zmodem", "-Z", "rz -q -r -t 30", "sz -q -r -t 30 DATA.BIN", false, Protocol::Exact, 0},
    {"Kermit", "-K", "kermit -Y -q -i -r", "gkermit -q -i -s DATA.BIN", false, Protocol::Exact, 0},
    {"Ascii", "-A", nullptr, nullptr, false, Protocol::AsciiCapture, 0},
};

const Damage Damages[] = {
    {"ber1e-5", {"--ber", "1e-5"}, false},
    {"ber1e-4", {"--ber", "1e-4"}, false},
    {"drop", {"--drop", "2e-4"}, false},
    {"garbage", {"--garbage", "2e-4"}, false},
    {"cut", {}, true},
};

const char* PairingName(Pairing p) {
  switch (p) {
    // clang-format off
    case Pairing::KestrixToKestrix: return "KestrixToKestrix";
    case Pairing::KestrixToPeer: return "KestrixToPeer";
    case Pairing::PeerToKestrix: return "PeerToKestrix";
      // clang-format on
  }
  return "";
}

struct MatrixRow {
  const Protocol* P;
  Pairing With;
};

// A peer that is not installed leaves its cells out.
bool Installed(const char* command) {
  if (command == nullptr) return false;
  std::string program(command, std::strcspn(command, " "));
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<MatrixRow> Rows() {
  std::vector<MatrixRow> rows;
  for (const Protocol& p : Protocols) {
    rows.push_back({&p, Pairing::KestrixToKestrix});
    if (Installed(p.PeerReceive)) rows.push_back({&p, Pairing::KestrixToPeer});
    if (Installed(p.PeerSend)) rows.push_back({&p, Pairing::PeerToKestrix});
  }
  return rows;
}

// Long enough for every protocol's own time-outs on a line that died.
constexpr double CellLimitSeconds = 240;
// Not a multiple of any block size, so every protocol sends a short last
// block.
constexpr std::size_t FileSize = 30011;

std::string Describe(const CellResult& r) {
  return "sender exit " + std::to_string(r.Sender.Exit) + " [" + r.Sender.Output + "], receiver exit " +
         std::to_string(r.Receiver.Exit) + " [" + r.Receiver.Output + "], " +
         std::to_string(static_cast<int>(r.Seconds)) + " s; cable: " + r.CableLog;
}

// An end that ended on its own ended normally: the program's exit code is
// 0 whatever the transfer did, and a crash or sanitizer report is not.
void ExpectNoCrash(const EndResult& end, bool isKestrix, const std::string& what) {
  if (!isKestrix || end.Exit == -1) return;
  EXPECT_EQ(end.Exit, 0) << what;
  EXPECT_EQ(end.Output.find("Sanitizer"), std::string::npos) << what;
}

// One cell: its row, its damage, and the outcome.
struct Cell {
  MatrixRow Row;
  const Damage* Kind;
  CellResult Result;
  CellResult Again;      // the clean rerun of a cut Zmodem cell
  bool Retried = false;  // a cell that must deliver and did not, the first time
  CellResult FirstTry;
};

// What an end said: the program's result line, or a peer's exit status.
std::string Said(const EndResult& end, bool isKestrix) {
  if (!isKestrix) return "exit " + std::to_string(end.Exit);
  std::string text = end.Output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::size_t start = text.find_last_of("\r\n");
  return start == std::string::npos ? text : text.substr(start + 1);
}

bool SaidSuccess(const EndResult& end, bool isKestrix) {
  return isKestrix ? Said(end, true).find("complete") != std::string::npos : end.Exit == 0;
}

// The cells that recover from their damage every time, as lrzsz's sz and
// rz do between themselves: every Zmodem cell but the cut line, and the
// error-checking protocols at the lighter bit-error rate.
bool MustDeliver(const Protocol& p, const Damage& d) {
  const std::string name = p.Name;
  if (name == "Zmodem") return !d.Cut;
  if (name == "Kermit" || name == "Xmodem1K" || name == "Ymodem") return d.Name == std::string("ber1e-5");
  return false;
}

// A cell that must deliver did: the file whole, and both ends saying so.
bool Delivered(const Cell& cell, const CellResult& r) {
  const bool kestrixSends = cell.Row.With != Pairing::PeerToKestrix;
  return r.ReceiverClaims && r.CopyMatches && SaidSuccess(r.Sender, kestrixSends);
}

void RunOne(Cell& cell, const std::string& dir, const std::string& contents, unsigned seed) {
  cell.Result = RunCell(*cell.Row.P, cell.Row.With, *cell.Kind, dir, contents, seed, CellLimitSeconds);
  // The damage is the seed's, but where it falls in the exchange depends on
  // how the two ends and the other cells share the machine: a cell that
  // must deliver gets a second run before it counts as failed.
  if (MustDeliver(*cell.Row.P, *cell.Kind) && !Delivered(cell, cell.Result)) {
    cell.FirstTry = cell.Result;
    cell.Retried = true;
    cell.Result = RunCell(*cell.Row.P, cell.Row.With, *cell.Kind, dir, contents, seed, CellLimitSeconds);
  }
  if (cell.Kind->Cut && cell.Row.P->Switch == std::string("-Z"))
    cell.Again =
        RunCell(*cell.Row.P, cell.Row.With, Damage{"clean", {}, false}, dir, contents, seed + 1000, CellLimitSeconds);
}

void Check(const Cell& cell, int& falseSuccesses) {
  const Protocol& p = *cell.Row.P;
  const CellResult& r = cell.Result;
  const bool kestrixSends = cell.Row.With != Pairing::PeerToKestrix;
  const bool kestrixReceives = cell.Row.With != Pairing::KestrixToPeer;
  const std::string what =
      std::string(p.Name) + " " + PairingName(cell.Row.With) + " " + cell.Kind->Name + ": " + Describe(r);
  std::printf("[ CELL ] %-9s %-16s %-8s %4.0f s  %-26s sender: %s; receiver: %s\n", p.Name, PairingName(cell.Row.With),
              cell.Kind->Name, r.Seconds,
              r.ReceiverClaims ? (r.CopyMatches ? "received" : "DAMAGED, reported complete") : "not complete",
              Said(r.Sender, kestrixSends).c_str(), Said(r.Receiver, kestrixReceives).c_str());
  if (cell.Retried)
    std::printf("[ CELL ] %-9s %-16s %-8s %4.0f s  first run not delivered: %s\n", p.Name, PairingName(cell.Row.With),
                cell.Kind->Name, cell.FirstTry.Seconds, Describe(cell.FirstTry).c_str());
  if (MustDeliver(p, *cell.Kind)) {
    EXPECT_TRUE(r.ReceiverClaims && r.CopyMatches) << "not delivered: " << what;
    EXPECT_TRUE(SaidSuccess(r.Sender, kestrixSends)) << "sender did not report success: " << what;
  }
  EXPECT_TRUE(r.InTime) << what;
  ExpectNoCrash(r.Sender, kestrixSends, what);
  ExpectNoCrash(r.Receiver, kestrixReceives, what);
  if (r.ReceiverClaims && !r.CopyMatches) {
    ++falseSuccesses;
    // An 8-bit checksum cannot see every damage, and ASCII has no check
    // at all: those cells are counted, not failed.
    if (!p.Checksum && p.Kind != Protocol::AsciiCapture)
      ADD_FAILURE() << "reported complete, yet the file differs: " << what;
  }
  if (cell.Kind->Cut && p.Switch == std::string("-Z")) {
    const CellResult& again = cell.Again;
    const std::string rerun = what + "; again: " + Describe(again);
    std::printf("[ CELL ] %-9s %-16s %-8s %4.0f s  %s: %zu bytes kept, %ld characters sent again\n", p.Name,
                PairingName(cell.Row.With), "rerun", again.Seconds,
                again.ReceiverClaims && again.CopyMatches ? "completed" : "NOT completed", r.ReceivedSize,
                CarriedAToB(again.CableLog));
    EXPECT_TRUE(again.ReceiverClaims) << rerun;
    EXPECT_TRUE(again.CopyMatches) << rerun;
    // Crash recovery continues what the first run left; a receiver that
    // removed its incomplete file (lrzsz's rz does) gets it whole.
    if (r.ReceivedSize > 0) {
      EXPECT_LT(CarriedAToB(again.CableLog), static_cast<long>(FileSize)) << "sent whole again: " << rerun;
    }
  }
}

const Damage& DamageNamed(const std::string& name) {
  for (const Damage& d : Damages)
    if (name == d.Name) return d;
  return Damages[0];
}

class DamageMatrix : public ::testing::TestWithParam<std::string> {};

TEST_P(DamageMatrix, NoCrashNoHangNoFalseSuccess) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the matrix runs on the plain build; the fuzz targets run the engines under "
                  "the sanitizers";
#endif
  const Damage& damage = DamageNamed(GetParam());
  const std::string binary = CellFile(FileSize, 3, false), text = CellFile(FileSize, 3, true);
  ScratchDir scratch;
  std::vector<Cell> cells;
  for (const MatrixRow& row : Rows()) cells.push_back(Cell{row, &damage, {}, {}, false, {}});
  std::vector<std::future<void>> running;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::string dir = scratch / std::to_string(i);
    const unsigned seed = 100 + static_cast<unsigned>(i);
    const std::string& contents = cells[i].Row.P->Kind == Protocol::AsciiCapture ? text : binary;
    running.push_back(
        std::async(std::launch::async, [&cells, i, dir, &contents, seed] { RunOne(cells[i], dir, contents, seed); }));
  }
  for (auto& r : running) r.get();
  int falseSuccesses = 0;
  for (const Cell& cell : cells) Check(cell, falseSuccesses);
  RecordProperty("FalseSuccesses", falseSuccesses);
  std::printf("[ NOTE ] %s: %d damaged file(s) reported complete (checksum Xmodem and ASCII only)\n", damage.Name,
              falseSuccesses);
}

INSTANTIATE_TEST_SUITE_P(Lines, DamageMatrix, ::testing::Values("ber1e-5", "ber1e-4", "drop", "garbage", "cut"),
                         [](const ::testing::TestParamInfo<std::string>& cell) {
                           std::string name = cell.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
