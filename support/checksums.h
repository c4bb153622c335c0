#pragma once
// The block checks of the protocols.  Each step folds one byte into a
// running value; the engines choose the start value, feed the bytes and
// finish the value as their protocol prescribes.  The block forms give the
// very register that feeding the same bytes one step at a time gives.

#include <array>
#include <cstddef>
#include <cstdint>

// CCITT polynomial 0x1021, most significant bit first.
extern const std::array<uint16_t, 256> Crc16Table;
// IEEE 802.3 polynomial in its reflected form 0xEDB88320.
extern const std::array<uint32_t, 256> Crc32Table;

// Sum + Ch modulo 65536; an 8-bit checksum is the low byte.
uint16_t ChecksumStep(uint8_t Ch, uint16_t Sum);
// Xmodem CRC-16: the byte is folded in after the table step, so a block's
// CRC is its bytes followed by two zero bytes, fed from 0.
uint16_t Crc16Step(uint8_t Ch, uint16_t Crc);
// Kermit CRC-16 (reflected CCITT polynomial 0x8408), least significant bit
// first.
uint16_t KermitCrcStep(uint8_t Ch, uint16_t Crc);
// CRC-32 update; callers start from 0xFFFFFFFF and finish as their
// protocol says.
uint32_t Crc32Step(uint8_t Ch, uint32_t Crc);

uint16_t ChecksumBlock(const uint8_t* Data, std::size_t Length, uint16_t Sum);
uint16_t Crc16Block(const uint8_t* Data, std::size_t Length, uint16_t Crc);
uint16_t KermitCrcBlock(const uint8_t* Data, std::size_t Length, uint16_t Crc);
uint32_t Crc32Block(const uint8_t* Data, std::size_t Length, uint32_t Crc);
