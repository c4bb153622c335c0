// Names and numbers from outside: the DOS path mapping over the host file
// system, the split of a path, the safe name of a received file, and the
// octal times of the batch headers.  The input is split at its first zero
// byte into two texts; the first byte chooses the lookup.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "fuzz_line.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_received_name.h"
#include "protocol/file_selection.h"
#include "protocol/protocol_operations.h"
#include "received_names.h"
#include "support/short_string.h"

namespace {

void CheckSplit(std::string_view path) {
  String255 directory, name, extension;
  DosSplitPath(path, directory, name, extension);
  std::string joined = std::string(directory.view()) + std::string(name.view()) + std::string(extension.view());
  if (path.size() <= 255 && joined != path) __builtin_trap();
}

void CheckOctal(std::string_view text) {
  int32_t value = OctalToLong(text);
  if (value < 0) __builtin_trap();
  if (OctalToLong(LongToOctal(static_cast<uint32_t>(value)).view()) != value) __builtin_trap();
  TrimNumber(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Relative DOS paths resolve in a directory with a few entries of mixed
  // case, so the case-insensitive walk has something to match.
  FuzzScratch& scratch = FuzzScratch::Get();
  if (chdir(scratch.HostPath().c_str()) != 0) return 0;
  scratch.Write("Read.Me", "x");
  std::string sub = scratch.HostPath() + "/Sub";
  mkdir(sub.c_str(), 0700);
  scratch.Write("Sub/data.BIN", "y");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const DosLookup lookup = static_cast<DosLookup>(data[0] % 3);
  std::string_view all(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t zero = all.find('\0');
  std::string_view first = all.substr(0, zero);
  std::string_view second = zero == std::string_view::npos ? "" : all.substr(zero + 1);

  HostPath host;
  ResolveDosPath(all, lookup, host);
  if (std::strlen(host.Text) > all.size()) __builtin_trap();
  ResolveDosPath(first, lookup, host);
  if (std::strlen(host.Text) > first.size()) __builtin_trap();

  CheckSplit(first);
  CheckOctal(first);

  // A sender's name, received into a directory of any name.
  CheckPlainName(SafeReceivedName(first, second).view());
  FuzzLine line(0, nullptr, 0);
  ProtocolRecord* common = nullptr;
  CreateProtocolRecord(common, line.Port(), 0);
  if (common == nullptr) return 0;
  EngineRecord engine{common};
  SetReceiveDirectory(&engine, first);
  SetReceivedName(&engine, second);
  CheckReceivedPath(*common);
  DestroyProtocolRecord(common);
  return 0;
}
