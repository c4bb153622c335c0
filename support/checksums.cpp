#include "support/checksums.h"

namespace {

// The tables are computed by the compiler, so they are constant data in
// the program image and never built at run time.

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    table[i] = crc;
  }
  return table;
}

// The Kermit step taken a whole byte at a time, for the block form.
constexpr std::array<uint16_t, 256> MakeKermitTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1);
    table[i] = crc;
  }
  return table;
}

using Crc32Slices = std::array<std::array<uint32_t, 256>, 8>;

// Slice 0 is the byte-at-a-time table; slice k carries a byte through k
// more zero bytes, which lets the block form fold eight bytes per step.
constexpr Crc32Slices MakeCrc32Slices() {
  Crc32Slices slices{};
  for (unsigned i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    slices[0][i] = crc;
  }
  for (unsigned i = 0; i < 256; ++i)
    for (int k = 1; k < 8; ++k) slices[k][i] = (slices[k - 1][i] >> 8) ^ slices[0][slices[k - 1][i] & 0xFF];
  return slices;
}

constexpr std::array<uint16_t, 256> KermitTable = MakeKermitTable();
constexpr Crc32Slices Crc32Slice = MakeCrc32Slices();

}  // namespace

extern constinit const std::array<uint16_t, 256> Crc16Table = MakeCrc16Table();
extern constinit const std::array<uint32_t, 256> Crc32Table = Crc32Slice[0];

static_assert(MakeCrc16Table()[1] == 0x1021 && MakeCrc16Table()[255] == 0x1EF0);
static_assert(Crc32Slice[0][1] == 0x77073096u);

uint16_t ChecksumStep(uint8_t Ch, uint16_t Sum) { return static_cast<uint16_t>(Sum + Ch); }

uint16_t Crc16Step(uint8_t Ch, uint16_t Crc) { return static_cast<uint16_t>((Crc << 8) ^ Crc16Table[Crc >> 8] ^ Ch); }

uint16_t KermitCrcStep(uint8_t Ch, uint16_t Crc) {
  for (int bit = 0; bit < 8; ++bit) {
    const bool t = ((Ch ^ Crc) & 1) != 0;
    Crc >>= 1;
    if (t) Crc ^= 0x8408;
    Ch >>= 1;
  }
  return Crc;
}

uint32_t Crc32Step(uint8_t Ch, uint32_t Crc) { return Crc32Table[(Crc ^ Ch) & 0xFF] ^ (Crc >> 8); }

uint16_t ChecksumBlock(const uint8_t* Data, std::size_t Length, uint16_t Sum) {
  for (std::size_t i = 0; i < Length; ++i) Sum = static_cast<uint16_t>(Sum + Data[i]);
  return Sum;
}

uint16_t Crc16Block(const uint8_t* Data, std::size_t Length, uint16_t Crc) {
  for (std::size_t i = 0; i < Length; ++i) Crc = static_cast<uint16_t>((Crc << 8) ^ Crc16Table[Crc >> 8] ^ Data[i]);
  return Crc;
}

uint16_t KermitCrcBlock(const uint8_t* Data, std::size_t Length, uint16_t Crc) {
  for (std::size_t i = 0; i < Length; ++i)
    Crc = static_cast<uint16_t>((Crc >> 8) ^ KermitTable[(Crc ^ Data[i]) & 0xFF]);
  return Crc;
}

uint32_t Crc32Block(const uint8_t* Data, std::size_t Length, uint32_t Crc) {
  // Eight bytes per step while they last, read as two little-endian words;
  // the bytes left over go one at a time.
  while (Length >= 8) {
    const uint32_t low =
        Crc ^ (uint32_t(Data[0]) | uint32_t(Data[1]) << 8 | uint32_t(Data[2]) << 16 | uint32_t(Data[3]) << 24);
    const uint32_t high =
        uint32_t(Data[4]) | uint32_t(Data[5]) << 8 | uint32_t(Data[6]) << 16 | uint32_t(Data[7]) << 24;
    Crc = Crc32Slice[7][low & 0xFF] ^ Crc32Slice[6][(low >> 8) & 0xFF] ^ Crc32Slice[5][(low >> 16) & 0xFF] ^
          Crc32Slice[4][low >> 24] ^ Crc32Slice[3][high & 0xFF] ^ Crc32Slice[2][(high >> 8) & 0xFF] ^
          Crc32Slice[1][(high >> 16) & 0xFF] ^ Crc32Slice[0][high >> 24];
    Data += 8;
    Length -= 8;
  }
  for (std::size_t i = 0; i < Length; ++i) Crc = Crc32Table[(Crc ^ Data[i]) & 0xFF] ^ (Crc >> 8);
  return Crc;
}
