/*
 * Checks the arithmetic sum and three CRCs against known values, then the block forms against the
 * byte-wise steps. The steps are verified first on a fixed text and so can serve as the reference
 * for random data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "support/checksums.h"

namespace {

// Nine digits without a terminating zero, the customary CRC check input.
const uint8_t Check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

// Runs a step over the bytes, passing the register from one to the next; a length of 0 returns the
// start value.
template <typename Value, typename Step>
Value Fold(const uint8_t* data, std::size_t length, Value start, Step step) {
  for (std::size_t i = 0; i < length; ++i) start = step(data[i], start);
  return start;
}

TEST(Checksums, TablesHoldTheStandardEntries) {
  EXPECT_EQ(Crc16Table[0], 0x0000);
  EXPECT_EQ(Crc16Table[1], 0x1021);
  EXPECT_EQ(Crc16Table[128], 0x9188);
  EXPECT_EQ(Crc16Table[255], 0x1EF0);
  EXPECT_EQ(Crc32Table[0], 0x00000000u);
  EXPECT_EQ(Crc32Table[1], 0x77073096u);
  EXPECT_EQ(Crc32Table[128], 0xEDB88320u);
  EXPECT_EQ(Crc32Table[255], 0x2D02EF8Du);
}

TEST(Checksums, ArithmeticSumWrapsAt16Bits) {
  EXPECT_EQ(ChecksumStep(0xFF, 0xFFFF), 0x00FE);
  // The digits 0x31 to 0x39 add up to 477, which is 0x01DD.
  EXPECT_EQ(Fold(Check, 9, uint16_t(0), ChecksumStep), 0x01DD);
}

TEST(Checksums, XmodemCrcOfTheCheckTextAndItsResidue) {
  uint16_t crc = Fold(Check, 9, uint16_t(0), Crc16Step);
  // This step yields the CRC only after two zero bytes have followed the text.
  crc = Crc16Step(0, Crc16Step(0, crc));
  EXPECT_EQ(crc, 0x31C3);
  // The receiver feeds the two CRC bytes, high first, and sees 0.
  uint16_t check = Fold(Check, 9, uint16_t(0), Crc16Step);
  check = Crc16Step(0xC3, Crc16Step(0x31, check));
  EXPECT_EQ(check, 0);
}

TEST(Checksums, KermitCrcOfTheCheckText) { EXPECT_EQ(Fold(Check, 9, uint16_t(0), KermitCrcStep), 0x2189); }

TEST(Checksums, Crc32OfTheCheckText) {
  const uint32_t crc = Fold(Check, 9, 0xFFFFFFFFu, Crc32Step);
  EXPECT_EQ(crc, 0x340BC6D9u);
  // The step leaves the register uninverted; the published CRC-32 is its complement.
  EXPECT_EQ(~crc, 0xCBF43926u);
}

// The block forms must give the very register of the steps for any start
// value and length, including the lengths around the eight-byte strides.
TEST(Checksums, BlockFormsMatchTheSteps) {
  std::mt19937 random(12345);
  // Room for the longest case, 1099 bytes from offset 3, which needs 1102.
  std::vector<uint8_t> data(1104);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 128u, 1024u, 1099u}) {
    // Odd offsets make the block forms start at unaligned addresses.
    for (std::size_t offset : {0u, 1u, 3u}) {
      const uint8_t* p = data.data() + offset;
      const uint16_t start16 = static_cast<uint16_t>(random());
      const uint32_t start32 = static_cast<uint32_t>(random());
      EXPECT_EQ(ChecksumBlock(p, length, start16), Fold(p, length, start16, ChecksumStep));
      EXPECT_EQ(Crc16Block(p, length, start16), Fold(p, length, start16, Crc16Step));
      EXPECT_EQ(KermitCrcBlock(p, length, start16), Fold(p, length, start16, KermitCrcStep));
      EXPECT_EQ(Crc32Block(p, length, start32), Fold(p, length, start32, Crc32Step))
          << "length " << length << " offset " << offset;
    }
  }
}

}  // namespace
