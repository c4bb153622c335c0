// Throughput of the port layer between two ports of one program, COM1 and
// COM2 on the two ends of an in-process cable, moving data both ways at
// once through PutBlock and ReadCharWait; and the CPU a port costs while
// it waits on an idle line.
//
//   bench_port_throughput          unpaced cable, 115200 bps sample, idle wait
//   bench_port_throughput --full   also 1 MB each way at 115200 bps, on the
//                                  in-process cable and on build/nullmodem
//                                  (about 90 s each)

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/lines/pair_line.h"
#include "platform/pc/machine.h"
#include "port/device_layer.h"
#include "port/open_port_table.h"
#include "port/port_operations.h"
#include "port/uart_device.h"
#include "support/status.h"
#include "support/timers.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The cable behind COM1 and COM2: the in-process pair, or (Links) the two
// pseudo-terminal ends of build/nullmodem.
struct Cable {
  bool paced = false;
  const std::string* links = nullptr;  // the directory holding "a" and "b"
};

// The port layer has no flow control: a sender never runs further ahead of
// what its receiver has taken than the receiver's ring holds, or the
// receiver, busy with the other direction, may find its ring full.
constexpr uint16_t RingSize = 32768;

bool OpenCable(const Cable& cable, PortRecord*& com1, PortRecord*& com2) {
  PcResetMachine();
  if (cable.links != nullptr) {
    PcSetComLine(0, *cable.links + "/a");
    PcSetComLine(1, *cable.links + "/b");
  } else {
    auto [a, b] = MakeLinePair(cable.paced);
    PcSetComHostLine(0, std::move(a));
    PcSetComHostLine(1, std::move(b));
  }
  InitDeviceLayer();
  InitUartLayer();
  OpenPortKeepLine(com1, 0, RingSize, RingSize);
  if (LastStatus != StatusOk) return false;
  OpenPortKeepLine(com2, 1, RingSize, RingSize);
  return LastStatus == StatusOk;
}

struct Direction {
  PortRecord* from;
  PortRecord* to;
  std::vector<uint8_t> data;
  std::size_t queued = 0;
  std::size_t received = 0;
  bool intact = true;

  bool Done() const { return received == data.size(); }
  void Queue() {
    std::size_t left = std::min(data.size() - queued, received + RingSize - queued);
    uint16_t space = OutputSpace(from);
    uint16_t count = static_cast<uint16_t>(left < space ? left : space);
    if (count == 0) return;
    uint16_t written = 0;
    PutBlock(from, data.data() + queued, count, written);
    queued += written;
  }
  bool Take(bool wait) {
    uint8_t ch = 0;
    while ((wait || InputReady(to)) && !Done()) {
      ReadCharWait(to, ch, 182);
      if (LastStatus != StatusOk) return false;
      intact = intact && ch == data[received];
      ++received;
      wait = false;
    }
    return true;
  }
};

// Moves Bytes from COM1 to COM2 and BackBytes the other way at once;
// prints the figures and returns the megabytes per second of the busier
// way, or a negative number when the data did not arrive intact.
double Exchange(const Cable& cable, std::size_t bytes, std::size_t backBytes, const char* label) {
  PortRecord* com1 = nullptr;
  PortRecord* com2 = nullptr;
  if (!OpenCable(cable, com1, com2)) {
    std::printf("%s: cannot open the ports (status %u)\n", label, LastStatus);
    return -1;
  }
  std::mt19937 random(7);
  Direction forward{com1, com2, std::vector<uint8_t>(bytes)};
  Direction back{com2, com1, std::vector<uint8_t>(backBytes)};
  for (uint8_t& b : forward.data) b = static_cast<uint8_t>(random());
  for (uint8_t& b : back.data) b = static_cast<uint8_t>(random());

  double cpuStart = CpuSeconds();
  auto start = Clock::now();
  bool ok = true;
  while (ok && (!forward.Done() || !back.Done())) {
    forward.Queue();
    back.Queue();
    bool idle = !InputReady(com1) && !InputReady(com2);
    ok = forward.Take(idle && !forward.Done()) && back.Take(idle && forward.Done());
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  double cpu = CpuSeconds() - cpuStart;
  const uint16_t failure = LastStatus;
  CloseAllOpenPorts();
  if (!ok) {
    std::printf("%s: stopped with status %u after %zu and %zu bytes\n", label, failure, forward.received,
                back.received);
    return -1;
  }
  const std::size_t moved = std::max(bytes, backBytes);
  const char* way = bytes && backBytes ? "each way" : "one way";
  const double rate = double(moved) / seconds;
  std::printf("%s: %zu bytes %s in %.2f s: %.2f MB/s %s (%.0f chars/s), CPU %.0f%% of a core, %s\n", label, moved, way,
              seconds, rate / 1e6, way, rate, 100.0 * cpu / seconds,
              forward.intact && back.intact ? "byte for byte" : "DATA DIFFERS");
  return forward.intact && back.intact ? rate / 1e6 : -1;
}

// The unpaced figures move with the host's scheduling of the line
// threads: each is measured three times and the median is the figure.
bool Unpaced(std::size_t bytes, std::size_t backBytes, const char* label) {
  double runs[3];
  for (double& run : runs) {
    run = Exchange(Cable{false}, bytes, backBytes, label);
    if (run < 0) return false;
  }
  std::sort(runs, runs + 3);
  if (bytes && backBytes) {
    // Both ports are served by the one main thread: about half the
    // one-way rate.
    std::printf("%s: median %.2f MB/s each way\n", label, runs[1]);
  } else {
    std::printf("%s: median %.2f MB/s (goal >= 10 MB/s)\n", label, runs[1]);
  }
  return true;
}

// Waits Seconds for a character that never comes.
void IdleWait(int seconds) {
  PortRecord* com1 = nullptr;
  PortRecord* com2 = nullptr;
  if (!OpenCable(Cable{true}, com1, com2)) return;
  double cpuStart = CpuSeconds();
  auto start = Clock::now();
  uint8_t ch = 0;
  ReadCharWait(com1, ch, static_cast<uint16_t>(SecondsToTicks(seconds)));
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  double cpu = CpuSeconds() - cpuStart;
  std::printf("idle wait: %.1f s waiting on an idle line (status %u) used %.2f s of CPU: %.2f%% of a core\n", wall,
              LastStatus, cpu, 100.0 * cpu / wall);
  CloseAllOpenPorts();
}

// 1 MB each way through the null-modem cable at its default 115200 bps.
bool ExchangeOverNullModem(const std::string& nullmodem) {
  char dir[] = "/tmp/kestrix-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return false;
  std::string links = dir;
  std::string a = links + "/a", b = links + "/b";
  const char* argv[] = {nullmodem.c_str(), a.c_str(), b.c_str(), nullptr};
  pid_t cable = 0;
  if (posix_spawn(&cable, nullmodem.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::printf("null-modem cable: cannot run %s\n", nullmodem.c_str());
    return false;
  }
  struct stat st;
  for (int i = 0; i < 500 && (lstat(a.c_str(), &st) != 0 || lstat(b.c_str(), &st) != 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  bool ok = Exchange(Cable{false, &links}, 1u << 20, 1u << 20, "null-modem cable at 115200 bps, 1 MB") >= 0;
  PcResetMachine();
  kill(cable, SIGTERM);
  waitpid(cable, nullptr, 0);
  rmdir(dir);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  bool full = argc > 1 && std::strcmp(argv[1], "--full") == 0;
  bool ok = Unpaced(16u << 20, 0, "fastest line (unpaced), COM1 -> COM2");
  ok = Unpaced(0, 16u << 20, "fastest line (unpaced), COM2 -> COM1") && ok;
  ok = Unpaced(16u << 20, 16u << 20, "fastest line (unpaced), both ways at once") && ok;
  ok = Exchange(Cable{true}, 32u << 10, 32u << 10, "115200 bps sample") >= 0 && ok;
  if (full) {
    ok = Exchange(Cable{true}, 1u << 20, 1u << 20, "115200 bps, 1 MB") >= 0 && ok;
    std::string self = argv[0];
    std::string folder = self.find('/') == std::string::npos ? "." : self.substr(0, self.rfind('/'));
    ok = ExchangeOverNullModem(folder + "/nullmodem") && ok;
  }
  IdleWait(10);
  return ok ? 0 : 1;
}
