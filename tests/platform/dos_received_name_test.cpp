#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_received_name.h"
#include "tests/platform/dos_fixture.h"

namespace {

struct NameCase {
  std::string Sent;
  std::string Safe;
};

const std::string LongSent(300, 'y');

// Hostile and odd names a sender may give, and what the receiver makes of
// them in the receive directory "IN".
const NameCase NameCases[] = {
    {"readme.txt", "readme.txt"},
    {"../../x", "x"},
    {"/etc/passwd", "passwd"},
    {"C:\\AUTOEXEC.BAT", "AUTOEXEC.BAT"},
    {"..\\..\\WIN.INI", "WIN.INI"},
    {"D:evil.txt", "evil.txt"},
    {"dir/sub/", "NONAME"},
    {"C:", "NONAME"},
    {"..", "NONAME"},
    {".", "NONAME"},
    {"", "NONAME"},
    {". . .", "NONAME"},
    {".bashrc", "_bashrc"},
    {"...x", "_..x"},
    // clang-format off
    {std::string("a\x01" "b\x1b[2Jc.txt"), "a_b_[2Jc.txt"},
    // clang-format on
    {std::string("nul\0byte", 8), "nul_byte"},
    {"del\x7f", "del_"},
    {"\n", "_"},
    {"*.*", "_._"},
    {"a<b>c|d\"e?", "a_b_c_d_e_"},
    {"na\xc3\xafve.txt", "na\xc3\xafve.txt"},
    // "IN" and its separator leave 252 characters for the name.
    {LongSent, std::string(252, 'y')},
};

TEST(DosReceivedName, HostileNamesBecomePlainNames) {
  for (const NameCase& c : NameCases) EXPECT_EQ(SafeReceivedName("IN", c.Sent).view(), c.Safe) << c.Sent;
  // The name's room depends on the directory it goes into.
  EXPECT_EQ(SafeReceivedName("C:\\", LongSent).size(), 252u);
  EXPECT_EQ(SafeReceivedName(std::string(250, 'd'), LongSent).size(), 4u);
  EXPECT_EQ(SafeReceivedName("", LongSent).size(), 255u);
}

using DosReceivedFiles = DosDirectoryTest;

std::string UpperCase(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The batch receivers cut a name to 8 characters and its extension, from
// the first dot, to 4; the cut name must still be a plain one.
std::string CutTo8Dot3(const std::string& name) {
  std::size_t dot = name.find('.');
  if (dot == std::string::npos) return name.substr(0, 8);
  return name.substr(0, std::min<std::size_t>(dot, 8)) + name.substr(dot, 4);
}

// Whatever the sender says, the file lands in the receive directory, both
// with the whole name and with the name cut to 8.3.
TEST_F(DosReceivedFiles, EveryNameIsCreatedInsideTheReceiveDirectory) {
  mkdir("in", 0755);
  for (const NameCase& c : NameCases) {
    std::string safe = SafeReceivedName("IN", c.Sent).c_str();
    for (const std::string& name : {safe, CutTo8Dot3(UpperCase(safe))}) {
      ASSERT_FALSE(name.empty()) << c.Sent;
      DosFile file;
      ASSERT_EQ(DosCreate("IN\\" + name, file), DosOk) << c.Sent;
      ASSERT_EQ(DosClose(file), DosOk);
      std::vector<std::string> tree = Tree();
      ASSERT_EQ(tree.size(), 2u) << c.Sent;
      EXPECT_EQ(tree[0], "in");
      EXPECT_EQ(tree[1].rfind("in/", 0), 0u) << c.Sent;
      EXPECT_EQ(tree[1].find('/', 3), std::string::npos) << c.Sent;
      ASSERT_EQ(DosDelete("IN\\" + name), DosOk);
    }
  }
}

}  // namespace
