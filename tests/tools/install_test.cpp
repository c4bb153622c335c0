// What `cmake --install` puts under a prefix: the program, the null-modem
// cable as kestrix-nullmodem, the terminal programs' transfer command and
// the manual page, each usable where it lands.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/tmux_pane.h"

namespace {

bool Executable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

TEST(Install, PutsTheProgramItsToolsAndItsManualUnderThePrefix) {
  const std::filesystem::path prefix =
      std::filesystem::temp_directory_path() / ("kestrix-install-" + std::to_string(getpid()));
  std::filesystem::remove_all(prefix);
  const std::string log =
      RunCommand("cmake --install '" + std::string(KESTRIX_BINARY_DIR) + "' --prefix '" + prefix.string() + "' 2>&1");
  for (const char* program : {"kestrix", "kestrix-nullmodem", "kestrix-batch"})
    EXPECT_TRUE(Executable(prefix / "bin" / program)) << program << "\n" << log;
  const std::filesystem::path page = prefix / "share/man/man1/kestrix.1";
  ASSERT_TRUE(std::filesystem::exists(page)) << log;

  EXPECT_EQ(RunCommand("'" + (prefix / "bin/kestrix").string() + "' --version").substr(0, 8), "kestrix ");
  EXPECT_NE(RunCommand("'" + (prefix / "bin/kestrix-nullmodem").string() + "' --help 2>&1").find("nullmodem"),
            std::string::npos);
  if (std::system("command -v man >/dev/null 2>&1") == 0) {
    // The page renders, and renders without a warning.
    EXPECT_NE(RunCommand("MANWIDTH=80 man -l '" + page.string() + "' 2>/dev/null").find("EXIT STATUS"),
              std::string::npos);
    EXPECT_EQ(RunCommand("MANWIDTH=80 man --warnings -l '" + page.string() + "' 2>&1 >/dev/null"), "");
  }
  std::filesystem::remove_all(prefix);
}

}  // namespace
