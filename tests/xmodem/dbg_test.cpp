/*
 * Runs engine pairs with settings taken from environment variables and prints one result line per
 * run to stderr. Sweep sends one random file per seed over a cable link, with drops, bit errors or
 * garbage when asked for, and counts the runs that break the delivery rules. Paced moves one file
 * through six kinds on a paced link and prints statuses and speed without judging them.
 */
#include <gtest/gtest.h>
#include "common/engine_pair.h"
#include "file_bytes.h"
#include "pair_sides.h"
#include "support/status.h"
// A variable set to an empty string counts as set and replaces the default.
static std::string Env(const char* n, const char* d) { return getenv(n) ? getenv(n) : d; }
TEST(Dbg, Sweep) {
  int kindNo = std::stoi(Env("DKIND", "1"));
  // DKIND 0 is Xmodem with 128-byte blocks, 1 has 1024-byte blocks, 2 adds streaming, 3 is Ymodem
  // and 4 is streaming Ymodem; 3, for example, gives {true, true, false, false}.
  EngineKind kind{kindNo >= 3, kindNo >= 1, kindNo == 2 || kindNo == 4, false};
  const Waits quick{9, 5, 9};
  int bad = 0, okcount = 0;
  for (int seed = std::stoi(Env("DSEED0", "1")); seed <= std::stoi(Env("DSEEDS", "10")); ++seed) {
    ScratchDir out, in;
    std::string data = RandomBytes(std::stoi(Env("DSIZE", "98304")), seed);
    WriteBytes(out / "data.bin", data);
    std::vector<std::string> opts = {"--bps", Env("DBPS", "max"), "--seed", std::to_string(seed)};
    if (getenv("DDROP")) { opts.push_back("--drop"); opts.push_back(Env("DDROP", "")); }
    if (getenv("DBER")) { opts.push_back("--ber"); opts.push_back(Env("DBER", "")); }
    if (getenv("DGARB")) { opts.push_back("--garbage"); opts.push_back(Env("DGARB", "")); }
    PairLink link{PairLink::Cable, false, opts};
    PairOutcome run = RunEnginePair(link, [&](PortRecord* p) { return SendSide(p, kind, DosPathOf(out / "data.bin"), quick); },
        [&](PortRecord* p) { return ReceiveSide(p, kind, DosPathOf(in.Path()), "DATA.BIN", quick); }, 120);
    std::string got = ReadBytes(in / "DATA.BIN");
    std::string exp = data;
    // Xmodem keeps the fill: 130 bytes in 128-byte blocks round up to 256, so 126 fill characters
    // are expected.
    if (!kind.Batch) { size_t b = kind.OneK ? 1024 : 128; exp += std::string((data.size() + b - 1) / b * b - data.size(), '\x1a'); }
    // A failed sender beside a good receiver is no violation, since the last ACK can be lost after
    // the file is complete.
    bool violated = (run.StatusB == 0 && got != exp) || (run.StatusA == 0 && run.StatusB != 0) || !run.InTime;
    if (violated) ++bad;
    if (run.StatusA == 0 && run.StatusB == 0) ++okcount;
    fprintf(stderr, "seed %d A=%u B=%u t=%.2f %s %s", seed, run.StatusA, run.StatusB, run.Seconds, violated ? "VIOLATION" : "", run.CableReport.c_str());
  }
  fprintf(stderr, "ok %d violations %d\n", okcount, bad);
  EXPECT_EQ(bad, 0);
}
TEST(Dbg, Paced) {
  struct V { const char* n; EngineKind k; } vs[] = {
    {"Xmodem", {false,false,false,true}}, {"XmodemCRC", {false,false,false,false}}, {"Xmodem1K", {false,true,false,false}},
    {"Xmodem1KG", {false,true,true,false}}, {"Ymodem", {true,true,false,false}}, {"YmodemG", {true,true,true,false}}};
  size_t size = std::stoul(Env("DSIZE", "262144"));
  for (auto& v : vs) {
    ScratchDir out, in;
    WriteBytes(out / "data.bin", RandomBytes(size, 5));
    PairLink link; link.Paced = true;
    PairOutcome run = RunEnginePair(link, [&](PortRecord* p) { return SendSide(p, v.k, DosPathOf(out / "data.bin")); },
        [&](PortRecord* p) { return ReceiveSide(p, v.k, DosPathOf(in.Path()), "DATA.BIN"); }, 600);
    fprintf(stderr, "%-10s %u/%u %.2f s  %.0f cps  %.1f%% of 11520\n", v.n, run.StatusA, run.StatusB, run.Seconds, size / run.Seconds, 100.0 * size / run.Seconds / 11520);
  }
}
