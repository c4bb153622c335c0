/*
 * Gives protocol tests an engine whose protocol record sits on a plain port record and whose files
 * live in a fresh temporary directory. SetUp saves the global device layer before changing it and
 * TearDown puts it back, so one test's settings do not reach the next. Error codes travel from the
 * port layer through the port's hook into a shared list that tests compare.
 */
#include "protocol_fixture.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "protocol/file_buffering.h"

// Static because the hook is a free function that gets no fixture pointer; it therefore outlives a
// test, and SetUp must clear it.
std::vector<uint16_t> ProtocolTest::Reported;

namespace {

void RecordError(void*, uint16_t& Code) { ProtocolTest::Reported.push_back(Code); }

}  // namespace

void ProtocolTest::SetUp() {
  // The port layer's own error handling, so that reports reach the hook
  // and ProtocolActive strips the offset as on a real port.
  savedLayer_ = DeviceLayer;
  DeviceLayer.PortError = StandardPortError;
  port_.Baud = 2400;
  port_.OutSize = 4096;
  port_.ErrorHook = RecordError;
  port_.ErrorData = &port_;
  port_.AbortHook = NeverAbort;
  Reported.clear();
  LastStatus = StatusOk;

  ProtocolRecord* common = nullptr;
  CreateProtocolRecord(common, &port_, 0);
  // A failed assertion leaves SetUp here with engine_.Common still null, which is why TearDown
  // checks it.
  ASSERT_NE(common, nullptr);
  engine_.Common = common;

  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char templ[] = "/tmp/kestrix-protocol-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  dir_ = templ;
}

void ProtocolTest::TearDown() {
  if (engine_.Common != nullptr) {
    CloseAfterReading(&engine_);
    CloseAfterWriting(&engine_);
    DestroyProtocolRecord(engine_.Common);
  }
  // With an error_code, remove_all reports a failure there and does not throw.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
  DeviceLayer = savedLayer_;
}

std::string ProtocolTest::DosPath(const std::filesystem::path& host) {
  std::string text = std::filesystem::absolute(host).string();
  for (char& c : text)
    if (c == '/') c = '\\';
  return "C:" + text;
}

void ProtocolTest::WriteHostFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ProtocolTest::ReadHostFile(const std::string& name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ProtocolTest::HostNamesInOrder() const {
  std::vector<std::string> names;
  DIR* d = opendir(dir_.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

std::vector<uint8_t> Pattern(std::size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  // The cast wraps at 256: with seed 10, index 250 gives 260, stored as 4.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i % 251) + seed);
  return bytes;
}
