#include <gtest/gtest.h>
#include "common/engine_pair.h"
#include "file_bytes.h"
#include "pair_sides.h"
#include "support/status.h"
TEST(Dbg, CleanCable) {
  const EngineKind kind{false, getenv("D128") == nullptr, false, false};
  const Waits quick{9, 5, 9};
  for (int i = 0; i < 1; ++i) {
  ScratchDir out, in;
  std::string data = RandomBytes(std::stoi(getenv("DSIZE") ? getenv("DSIZE") : "20000"), 3);
  WriteBytes(out / "data.bin", data);
  PairLink link{PairLink::Cable, false, {"--bps", getenv("DBPS") ? getenv("DBPS") : "max", "--drop", getenv("DDROP") ? getenv("DDROP") : "0", "--seed", "1"}};
  PairOutcome run = RunEnginePair(link, [&](PortRecord* p) { return SendSide(p, kind, DosPathOf(out / "data.bin"), quick); },
      [&](PortRecord* p) { return ReceiveSide(p, kind, DosPathOf(in.Path()), "DATA.BIN", quick); }, 60);
  fprintf(stderr, "A=%u B=%u t=%.2f %s\n", run.StatusA, run.StatusB, run.Seconds, run.CableReport.c_str());
  }
}
