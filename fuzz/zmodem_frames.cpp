/*
 * Maps records onto the scripted peer's frame encoders and joins the results in record order, so a
 * header need not be followed by the data it announces.
 */
#include "zmodem_frames.h"

#include <string_view>

#include "fuzz_reader.h"
#include "zmodem/memory_line.h"

std::string ZmodemFramesFrom(const uint8_t* data, std::size_t size) {
  return WriteRecords(data, size, [](uint8_t kind, FuzzReader& in, std::string& out) {
    switch (kind) {
      case 0:
      case 1:
      case 2: {
        uint8_t type = in.Byte();
        uint8_t bytes[4];
        for (uint8_t& b : bytes) b = in.Byte();
        // Least significant byte first: 1, 2, 0, 0 gives 513. The last byte is widened before the
        // shift to keep it out of an int's sign bit.
        uint32_t position = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        out += kind == 0 ? Wire::HexHeader(type, bytes) : Wire::BinaryHeader(type, position, kind == 2);
        break;
      }
      case 3: {
        static const uint8_t FrameEnds[4] = {'h', 'i', 'j', 'k'};
        uint8_t how = in.Byte();
        std::size_t length = in.Byte() * 4u;
        // Length bytes 5 and 3 give 5 * 4 + 3 = 23; the largest length is 1023.
        length += in.Byte() & 3;
        out += Wire::Subpacket(in.Bytes(length), FrameEnds[how & 3], (how & 4) != 0);
        break;
      }
      case 4:
        out += in.Bytes(in.Byte());
        break;
      case 5: {
        std::string name(in.Bytes(in.Byte()));
        long length = in.Byte() * 256L;
        long date = in.Byte() * 100000L;
        out += Wire::Subpacket(Wire::FileInfo(name, length, date == 0 ? -1 : date), 'k', true);
        break;
      }
      default:
        return false;
    }
    return true;
  });
}
