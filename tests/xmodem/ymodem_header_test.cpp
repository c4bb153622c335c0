// The Ymodem header block as built for a file and as read from a sender.

#include <gtest/gtest.h>

#include <string>

#include "xmodem/ymodem_header.h"

namespace {

// 1 January 2020 00:00:00: seconds 1577836800, octal 13602760400.
constexpr uint32_t NewYear2020 = (40u << 25) | (1u << 21) | (1u << 16);

// Returns the whole 1024-byte buffer, whatever length was chosen. The buffer is not initialised,
// so the zeros expected after the fields have to be written by BuildYmodemHeader, up to the end of
// the buffer and not just up to the length it returns.
std::string Built(std::string_view name, int32_t size, uint32_t date, uint16_t& length) {
  uint8_t block[1024];
  length = BuildYmodemHeader(block, name, size, date);
  return std::string(reinterpret_cast<char*>(block), 1024);
}

TEST(YmodemHeader, CarriesNameSizeAndOctalTimeInTheSmallestBlockThatHoldsThem) {
  using namespace std::string_literals;
  struct Case {
    const char* Name;
    std::string FileName;
    int32_t Size;
    uint32_t Date;
    // Contains NULs, so the cases need the s suffix: a plain literal would end at the first one.
    std::string Fields;
    uint16_t Length;
  } cases[] = {
      {"name in lower case, size, time", "README.TXT", 1500, NewYear2020,
       // clang-format off
       "readme.txt\0"s "1500 013602760400\0"s, 128},
      {"no time: the size ends the fields", "A.B", 7, 0, "a.b\0"s "7\0"s, 128},
      {"empty file", "E", 0, 0, "e\0"s "0\0"s, 128},
      {"fields and their NUL fill 128 bytes", std::string(121, 'n'), 12345, 0,
       std::string(121, 'n') + "\0"s "12345\0"s, 128},
      {"one byte more needs 1024", std::string(122, 'n'), 12345, 0,
       std::string(122, 'n') + "\0"s "12345\0"s, 1024},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    uint16_t length = 0;
    std::string block = Built(c.FileName, c.Size, c.Date, length);
    // The NULs count towards the limit: 121 + 1 + 5 + 1 = 128 still fits the small block, and a
    // name of 122 makes 129 and takes the large one.
    EXPECT_EQ(length, c.Length);
    EXPECT_EQ(block.substr(0, c.Fields.size()), c.Fields);
    EXPECT_EQ(block.find_first_not_of('\0', c.Fields.size()), std::string::npos);
  }
}

TEST(YmodemHeader, ReadsWhatSendersWrite) {
  using namespace std::string_literals;
  struct Case {
    const char* Name;
    std::string Block;
    std::string FileName;
    int32_t Size;
    // Tells a missing time from a bad one: both are false when there is none, while 1234567890,
    // with its 8 and 9, sets BadDate.
    bool HasDate, BadDate;
    // In seconds, unlike the packed date that BuildYmodemHeader takes, so a date read here cannot
    // be passed straight back to it.
    int32_t Date;
  } cases[] = {
      // clang-format off
      {"name, size, time", "a.txt\0"s "1500 013602760400\0"s, "a.txt", 1500, true, false, 1577836800},
      {"mode and serial number after the time", "x\0"s "10 13602760400 100644 0 1 10\0"s, "x", 10, true,
       false, 1577836800},
      {"no time", "x\0"s "10\0"s, "x", 10, false, false, 0},
      {"time that is not octal", "x\0"s "10 1234567890\0"s, "x", 10, false, true, 0},
      {"size that is not a number", "x\0"s "1e3\0"s, "x", 0, false, false, 0},
      {"size past 31 bits", "x\0"s "2147483648\0"s, "x", 0, false, false, 0},
      {"no size", "x\0"s, "x", 0, false, false, 0},
      {"a directory stays in the name read", "dir/sub/readme.txt\0"s "5\0"s, "dir/sub/readme.txt", 5, false,
       false, 0},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string block = c.Block;
    // Zeros after the fields bring the block to the 128 bytes the reader is told of.
    block.resize(128, '\0');
    YmodemHeaderFields f = ReadYmodemHeader(reinterpret_cast<const uint8_t*>(block.data()), 128);
    EXPECT_EQ(f.Name.view(), c.FileName);
    // An unusable size reads as 0, never as a part of it: "1e3" does not give 1, and 2147483648,
    // one more than an int32_t holds, does not turn negative.
    EXPECT_EQ(f.Size, c.Size);
    EXPECT_EQ(f.HasDate, c.HasDate);
    EXPECT_EQ(f.BadDate, c.BadDate);
    EXPECT_EQ(f.Date, c.Date);
  }
}

TEST(YmodemHeader, ANameRunningToTheEndOfTheBlockIsCut) {
  // With no NUL in the block the name has no end and no size can follow it, so the name is cut at
  // 254 characters and the size stays 0.
  std::string block(1024, 'n');
  YmodemHeaderFields f = ReadYmodemHeader(reinterpret_cast<const uint8_t*>(block.data()), 1024);
  EXPECT_EQ(f.Name.size(), 254u);
  EXPECT_EQ(f.Size, 0);
}

TEST(YmodemHeader, AHeaderWithoutANameEndsTheBatch) {
  std::string block(128, '\0');
  EXPECT_TRUE(IsEmptyHeader(reinterpret_cast<const uint8_t*>(block.data()), 128));
  block[126] = '\xc6';  // as lrzsz's sb leaves them
  block[127] = '\xcb';
  EXPECT_TRUE(IsEmptyHeader(reinterpret_cast<const uint8_t*>(block.data()), 128));
  // A first byte other than NUL makes it a real header. The bytes set at the end did not, so the
  // test for the end of a batch must not require the whole block to be zero.
  block[0] = 'a';
  EXPECT_FALSE(IsEmptyHeader(reinterpret_cast<const uint8_t*>(block.data()), 128));
}

}  // namespace
