#pragma once
// Fuzz input read as a sequence of Zmodem frames, written out in their
// wire form with good checks (by the tests' scripted-peer encoder), so
// that mutations reach past the checks into the engines' state machines.
//
// Each record starts with a kind byte:
//   0..2  a header (hex, binary CRC-16, binary CRC-32): type, 4 data bytes
//   3     a subpacket: a byte whose low 2 bits pick the frame end
//         (ZCRCE, ZCRCG, ZCRCQ, ZCRCW) and bit 2 the CRC-32, a length
//         byte (times 4, plus the low 2 bits of the next), then the data
//   4     raw characters: a length byte, then that many bytes as they are
//   5     the file information of a ZFILE: length byte, name, a size
//         byte (times 256), and a date byte, sent as a CRC-32 ZCRCW
//         subpacket
//   other a single raw character, the kind byte itself
// A record cut short by the end of the input takes what is there.

#include <cstddef>
#include <cstdint>
#include <string>

std::string ZmodemFramesFrom(const uint8_t* data, std::size_t size);
