/*
 * Maps records onto the scripted peer's block encoders, taking the fields from one reader in
 * order, so a short input leaves the later ones zero or empty.
 */
#include "xmodem_blocks.h"

#include <cstdio>
#include <string_view>

#include "fuzz_reader.h"
#include "xmodem/wire_peer.h"

std::string XmodemBlocksFrom(const uint8_t* data, std::size_t size) {
  return WriteRecords(data, size, [](uint8_t kind, FuzzReader& in, std::string& out) {
    switch (kind) {
      case 0:
      case 1:
      case 2:
      case 3: {
        uint8_t number = in.Byte();
        std::string_view body = in.Bytes(in.Byte());
        out += Wire::Block(number, Wire::Filled(body, (kind & 1) ? 1024 : 128), (kind & 2) == 0);
        break;
      }
      case 4:
        out += Wire::EOT;
        break;
      case 5:
        out += Wire::CAN;
        break;
      case 6:
        out += in.Bytes(in.Byte());
        break;
      case 7: {
        std::string fields(in.Bytes(in.Byte()));
        // The NUL ends the name and the size follows in decimal: a size byte of 3 gives 768.
        fields += '\0';
        fields += std::to_string(in.Byte() * 256);
        if (uint8_t date = in.Byte()) {
          char octal[16];
          // The largest date, 255000000, takes ten octal digits, which fit with the space and NUL.
          std::snprintf(octal, sizeof octal, " %lo", date * 1000000UL);
          fields += octal;
        }
        out += Wire::Header(fields);
        break;
      }
      default:
        return false;
    }
    return true;
  });
}
