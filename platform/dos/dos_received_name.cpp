#include "platform/dos/dos_received_name.h"

#include <cstring>

#include "platform/dos/dos_path.h"

namespace {

bool IsUnsafe(unsigned char c) { return c < 32 || c == 127 || std::strchr("*?\"<>|", c) != nullptr; }

bool OnlyDotsAndBlanks(const String255& name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '.' && name[i] != ' ') return false;
  }
  return true;
}

}  // namespace

String255 SafeReceivedName(std::string_view receiveDirectory, std::string_view sentName) {
  std::size_t start = sentName.find_last_of("/\\:");
  std::string_view last = (start == std::string_view::npos) ? sentName : sentName.substr(start + 1);

  // The directory is joined with a "\" unless it ends in one or in a
  // drive's colon; the name gets what is left of the longest path.
  std::size_t used = receiveDirectory.size();
  if (!receiveDirectory.empty() && std::strchr("\\:", receiveDirectory.back()) == nullptr) ++used;
  std::size_t room = used < DosMaxPath ? DosMaxPath - used : 0;
  if (last.size() > room) last = last.substr(0, room);

  String255 name;
  for (char c : last) name += IsUnsafe(static_cast<unsigned char>(c)) ? '_' : c;
  if (OnlyDotsAndBlanks(name)) name = "NONAME";
  if (name[0] == '.') name[0] = '_';
  return name;
}
