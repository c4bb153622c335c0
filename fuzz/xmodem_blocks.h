#pragma once
// Fuzz input read as a sequence of Xmodem and Ymodem blocks, written out
// with good checks (by the tests' scripted-peer encoder), so that
// mutations reach past the checks into the receivers.
//
// Each record starts with a kind byte:
//   0..3  a block of 128 or 1024 bytes (bit 0), with CRC-16 or the
//         checksum (bit 1): its number, a length byte and that many data
//         bytes, filled with Ctrl-Z to the block's size
//   4     EOT
//   5     CAN
//   6     raw characters: a length byte, then that many bytes as they are
//   7     a Ymodem header block: a name of a length byte, a size byte
//         (times 256) and a date byte (0: none)
//   other a single raw character, the kind byte itself
// A record cut short by the end of the input takes what is there.

#include <cstddef>
#include <cstdint>
#include <string>

std::string XmodemBlocksFrom(const uint8_t* data, std::size_t size);
