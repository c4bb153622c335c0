#pragma once
// Fuzz input read as a sequence of Kermit packets, written in the
// published short-packet form with good checks, so that mutations reach
// past the checks into the packet decoder and the transfer machine.
//
// Each record starts with a kind byte:
//   0..3  a packet checked with type '1', '2', '3' and '1' again: its
//         type letter, its sequence number (mod 64), a length byte and
//         that many data characters as they are (cut to what one short
//         packet holds), then CR
//   4     raw characters: a length byte, then that many bytes
//   other a single raw character, the kind byte itself
// A record cut short by the end of the input takes what is there.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One packet: MARK, LEN, SEQ, TYPE, Data, the check of CheckType, CR.
std::string KermitPacket(char Type, uint8_t Seq, std::string_view Data, char CheckType);

std::string KermitPacketsFrom(const uint8_t* data, std::size_t size);
