// Figures of the emulated PC: what an idle wait costs, how many bytes per
// second pass through the UART and interrupt models on an unpaced line,
// and how close a line paced at 115200 bps comes to 11520 characters per
// second.  Each figure is printed with its goal.
//
// bench_pc_models [idle-seconds]   (10 by default)

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/clock/bios_ticks.h"
#include "platform/lines/pair_line.h"
#include "platform/pc/idle.h"
#include "platform/pc/machine.h"
#include "platform/pc/tick_count.h"
#include "tests/platform/pc_uart_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void JoinPair(bool paced, TestPort& a, TestPort& b, bool fifo) {
  PcResetMachine();
  auto [one, two] = MakeLinePair(paced);
  PcSetComHostLine(0, std::move(one));
  PcSetComHostLine(1, std::move(two));
  OpenTestPort(a, 0, 0, 1, fifo);
  OpenTestPort(b, 1, 1, 1, fifo);
}

// A waiting loop as the port layer runs it: is there input, what is the
// time, does the user want out; nothing ever arrives.
void IdleWait(double seconds) {
  TestPort a, b;
  JoinPair(true, a, b, true);
  const double cpu0 = CpuSeconds();
  const auto start = Clock::now();
  uint64_t passes = 0;
  while (Since(start) < seconds) {
    if (a.inCount) break;
    BiosTickCount();
    passes++;
  }
  const double cpu = CpuSeconds() - cpu0;
  const double wall = Since(start);
  std::printf("idle wait: %.1f s waiting, %.3f s CPU = %.2f%% of a core (%llu passes; goal < 5%%)\n", wall, cpu,
              100 * cpu / wall, static_cast<unsigned long long>(passes));
}

// Moves Count bytes from -> to (and to -> from when BothWays); returns seconds.
double Move(TestPort& from, TestPort& to, std::size_t count, bool bothWays) {
  std::vector<uint8_t> chunk(4096, 0x5A);
  std::size_t sentAB = 0, gotAB = 0, sentBA = 0, gotBA = 0;
  const std::size_t countBA = bothWays ? count : 0;
  const auto start = Clock::now();
  while (gotAB < count || gotBA < countBA) {
    bool progress = false;
    if (sentAB < count) {
      const std::size_t n = TestPut(from, chunk.data(), std::min(chunk.size(), count - sentAB));
      sentAB += n;
      progress |= n > 0;
    }
    if (sentBA < countBA) {
      const std::size_t n = TestPut(to, chunk.data(), std::min(chunk.size(), countBA - sentBA));
      sentBA += n;
      progress |= n > 0;
    }
    std::size_t n = TestGet(to, chunk.data(), chunk.size());
    gotAB += n;
    progress |= n > 0;
    n = TestGet(from, chunk.data(), chunk.size());
    gotBA += n;
    progress |= n > 0;
    if (!progress) PcIdlePoll();
  }
  return Since(start);
}

void Throughput(bool fifo) {
  constexpr std::size_t Count = 16 << 20;
  TestPort a, b;
  JoinPair(false, a, b, fifo);
  const char* kind = fifo ? "16550A, FIFO on " : "16550A, FIFO off";
  double s = Move(a, b, Count, false);
  std::printf("unpaced %s: COM1 -> COM2 %.1f MB/s (goal >= 10 MB/s)\n", kind, Count / s / 1e6);
  s = Move(b, a, Count, false);
  std::printf("unpaced %s: COM2 -> COM1 %.1f MB/s (goal >= 10 MB/s)\n", kind, Count / s / 1e6);
  // Both ends are served by the one main thread, so this is about half
  // of the one-way rate.
  s = Move(a, b, Count, true);
  std::printf("unpaced %s: both ways at once %.1f MB/s each way\n", kind, Count / s / 1e6);
}

void PacedRate() {
  constexpr std::size_t Count = 11520 * 5;
  TestPort a, b;
  JoinPair(true, a, b, true);
  const double s = Move(a, b, Count, false);
  const double rate = Count / s;
  std::printf("paced 115200 bps 8N1: %.1f chars/s, %.3f%% from 11520 (goal within 1%%)\n", rate,
              100 * (rate - 11520) / 11520);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const double idleSeconds = argc > 1 ? std::atof(argv[1]) : 10;
  if (argc > 2 || idleSeconds <= 0) {
    std::fprintf(stderr, "usage: bench_pc_models [idle-seconds]\n");
    return 2;
  }
  IdleWait(idleSeconds);
  Throughput(true);
  Throughput(false);
  PacedRate();
  PcResetMachine();
  return 0;
}
