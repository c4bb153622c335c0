/*
 * Strips the receive directory and its separator from the path, then holds the rest to the
 * bare-name rules; the scratch check looks at the disk instead.
 */
#include "received_names.h"

#include <filesystem>

#include "fuzz_line.h"
#include "protocol/protocol_record.h"

void CheckPlainName(std::string_view Name) {
  if (Name.empty() || Name == "." || Name == ".." || Name[0] == '.') __builtin_trap();
  for (unsigned char c : Name) {
    if (c < 32 || c == 127) __builtin_trap();
    for (char bad : std::string_view("\\/:*?\"<>|"))
      if (c == static_cast<unsigned char>(bad)) __builtin_trap();
  }
}

void CheckReceivedPath(const ProtocolRecord& Common) {
  std::string_view path = Common.FilePath.view();
  if (path.empty()) return;
  std::string_view dir = Common.ReceiveDirectory.view();
  if (path.substr(0, dir.size()) != dir) __builtin_trap();
  std::string_view rest = path.substr(dir.size());
  // A directory ending in a backslash or colon needs no added separator, but C:\IN must be
  // followed by one.
  if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') {
    if (rest.empty() || rest[0] != '\\') __builtin_trap();
    rest.remove_prefix(1);
  }
  CheckPlainName(rest);
}

void CheckScratchHoldsOnlyFiles() {
  std::error_code ignored;
  // is_regular_file follows links, so a link to a plain file needs its own test.
  for (const auto& entry : std::filesystem::directory_iterator(FuzzScratch::Get().HostPath(), ignored))
    if (!entry.is_regular_file() || entry.is_symlink()) __builtin_trap();
}
