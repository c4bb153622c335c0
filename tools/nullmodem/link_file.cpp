#include "tools/nullmodem/link_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool PlaceLink(const std::string& path, const std::string& target, std::string& error) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) {
    if (!S_ISLNK(info.st_mode)) {
      error = "'" + path + "' exists and is not a symbolic link";
      return false;
    }
  } else if (errno != ENOENT) {
    error = "cannot look at '" + path + "': " + std::strerror(errno);
    return false;
  }
  // A new link under a temporary name, renamed over the old one, so that a
  // program opening the path never finds it missing or half made.
  std::string temporary = path + ".nullmodem-" + std::to_string(getpid());
  if (symlink(target.c_str(), temporary.c_str()) != 0) {
    error = "cannot create '" + path + "': " + std::strerror(errno);
    return false;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot create '" + path + "': " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

void RemoveLink(const std::string& path, const std::string& target) {
  char buffer[4096];
  ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
  if (length >= 0 && std::string(buffer, static_cast<std::size_t>(length)) == target) unlink(path.c_str());
}
