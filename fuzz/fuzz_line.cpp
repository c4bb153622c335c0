/*
 * Gives the fuzz targets their surroundings: input split into control bytes and stream, a
 * simulated line that plays the stream to the port, a scratch directory and a silenced console.
 * The port calls Feed as its peer, and each call either waits or delivers one chunk.
 */
#include "fuzz_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/memory.h"
#include "support/status.h"

// Five bytes give Pace, Settings and a Rest of three; a single byte fills Pace only. Rest points
// into the caller's data.
FuzzInput::FuzzInput(const uint8_t* data, std::size_t size) : Rest(data), RestSize(size) {
  for (uint8_t* field : {&Pace, &Settings}) {
    if (RestSize == 0) break;
    *field = *Rest++;
    --RestSize;
  }
}

std::string FuzzStream(const FuzzInput& input, FuzzFramer framed) {
  if (input.Settings & 1) return framed(input.Rest, input.RestSize);
  return std::string(reinterpret_cast<const char*>(input.Rest), input.RestSize);
}

// Pace 29 gives chunks of 32 bytes (29 & 7 is 5) and 12 idle calls between them (29 >> 3 is 3).
FuzzLine::FuzzLine(uint8_t pace, const uint8_t* stream, std::size_t size)
    : data_(stream), size_(size), chunk_(std::size_t{1} << (pace & 7)), pause_((pace >> 3) * 4) {
  // Whatever the last input left behind must not steer this one.
  LastStatus = StatusOk;
  SimulateAllocationFailure(-1);
  Port()->ProtocolActive = true;
  // The callback captures this, so the line must stay at its address.
  port_.SetPeer([this](MemoryPort&) { return Feed(); });
}

bool FuzzLine::Feed() {
  if (idle_ > 0) {
    --idle_;
    return false;
  }
  PortRecord* port = Port();
  std::size_t room = port->InSize - port->InCount;
  // Bounded by the room in the input buffer; when that is full, nothing is lost and the next call
  // tries again.
  std::size_t n = std::min({chunk_, room, size_ - pos_});
  if (n == 0) return false;
  port_.Arrive(std::string_view(reinterpret_cast<const char*>(data_ + pos_), n));
  pos_ += n;
  idle_ = pause_;
  return false;
}

FuzzScratch& FuzzScratch::Get() {
  // Never destroyed: the exit handler below still needs its path.
  static FuzzScratch* scratch = new FuzzScratch;
  return *scratch;
}

FuzzScratch& FuzzScratch::Fresh() {
  FuzzScratch& scratch = Get();
  scratch.Reset();
  return scratch;
}

FuzzScratch::FuzzScratch() {
  std::string base = std::filesystem::temp_directory_path().string();
  std::string pattern = base + "/kestrix-fuzz-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  host_ = pattern;
  dos_ = "C:" + host_;
  for (char& c : dos_)
    if (c == '/') c = '\\';
  // A fuzzing process ends by signal or exit as often as by return.
  std::atexit([] { std::filesystem::remove_all(Get().host_); });
}

// Empties the directory but keeps it, so both stored paths stay valid.
void FuzzScratch::Reset() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(host_, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

void FuzzScratch::Write(const std::string& name, const std::string& contents) const {
  std::ofstream(host_ + "/" + name, std::ios::binary) << contents;
}

void SilenceConsole() {
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
}
