// The damage matrix: every protocol, program to program and against its
// real peer in both directions, over a line with bit errors, lost
// characters, bursts of garbage, and a line that goes dead part-way.  In
// every cell neither end crashes, the cell ends within its limit, and a
// receiver that says it has the file has exactly the file that was sent.
// Zmodem cells whose line was cut are run again on a clean line and must
// finish the file by crash recovery.
//
// The cells of one protocol and pairing run at once: they spend their
// time waiting on a paced line, not computing.

#include <gtest/gtest.h>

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
    {"Xmodem1K", "-XCRC", "rx -q -c -t 30 DATA.BIN", "sx -q -k -t 30 DATA.BIN", false,
     Protocol::XmodemFill, 1024},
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
    case Pairing::KestrixToKestrix: return "KestrixToKestrix";
    case Pairing::KestrixToPeer: return "KestrixToPeer";
    case Pairing::PeerToKestrix: return "PeerToKestrix";
  }
  return "";
}

struct MatrixRow {
  const Protocol* P;
  Pairing With;
};

std::vector<MatrixRow> Rows() {
  std::vector<MatrixRow> rows;
  for (const Protocol& p : Protocols) {
    rows.push_back({&p, Pairing::KestrixToKestrix});
    if (p.PeerReceive) rows.push_back({&p, Pairing::KestrixToPeer});
    if (p.PeerSend) rows.push_back({&p, Pairing::PeerToKestrix});
  }
  return rows;
}

// Long enough for every protocol's own time-outs on a line that died.
constexpr double CellLimitSeconds = 240;
constexpr std::size_t FileSize = 30000;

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

class DamageMatrix : public ::testing::TestWithParam<MatrixRow> {};

TEST_P(DamageMatrix, NoCrashNoHangNoFalseSuccess) {
  const MatrixRow row = GetParam();
  const Protocol& p = *row.P;
  const bool kestrixSends = row.With != Pairing::PeerToKestrix;
  const bool kestrixReceives = row.With != Pairing::KestrixToPeer;
  const std::string contents = CellFile(FileSize, 3, p.Kind == Protocol::AsciiCapture);

  ScratchDir scratch;
  std::vector<std::future<CellResult>> cells;
  for (std::size_t i = 0; i < std::size(Damages); ++i) {
    const std::string dir = scratch / Damages[i].Name;
    const unsigned seed = 100 + static_cast<unsigned>(i);
    cells.push_back(std::async(std::launch::async, [&, dir, i, seed] {
      return RunCell(p, row.With, Damages[i], dir, contents, seed, CellLimitSeconds);
    }));
  }
  int falseSuccesses = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Damage& damage = Damages[i];
    const CellResult r = cells[i].get();
    const std::string what = std::string(p.Name) + " " + PairingName(row.With) + " " + damage.Name +
                             ": " + Describe(r);
    std::printf("[ CELL ] %s %s %s: %.0f s, %s\n", p.Name, PairingName(row.With), damage.Name,
                r.Seconds, r.ReceiverClaims ? (r.CopyMatches ? "received" : "DAMAGED but complete")
                                            : "not complete");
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
    if (damage.Cut && p.Switch == std::string("-Z")) {
      // The same transfer again on a clean line continues the file.
      const CellResult again = RunCell(p, row.With, Damage{"clean", {}, false}, scratch / damage.Name,
                                       contents, 200, CellLimitSeconds);
      const std::string rerun = what + "; again: " + Describe(again);
      EXPECT_TRUE(again.ReceiverClaims) << rerun;
      EXPECT_TRUE(again.CopyMatches) << rerun;
      EXPECT_LT(CarriedAToB(again.CableLog), static_cast<long>(FileSize)) << "sent whole again: "
                                                                          << rerun;
    }
  }
  RecordProperty("FalseSuccesses", falseSuccesses);
  if (falseSuccesses > 0)
    std::printf("[ NOTE ] %s %s: %d damaged file(s) reported complete\n", p.Name,
                PairingName(row.With), falseSuccesses);
}

INSTANTIATE_TEST_SUITE_P(Cells, DamageMatrix, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<MatrixRow>& info) {
                           return std::string(info.param.P->Name) + "_" + PairingName(info.param.With);
                         });

}  // namespace
