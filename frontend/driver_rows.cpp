/*
 * Maps a protocol type to its engine's row; variants of one engine share a row, and an unlisted
 * type gives null.
 */
#include "frontend/driver_rows.h"

const DriverRow* FindDriverRow(uint8_t Protocol) {
  switch (Protocol) {
    case Xmodem:
    case Xmodem1K:
    case Xmodem1KG:
      return &XmodemRow;
    case Ymodem:
    case YmodemG:
      return &YmodemRow;
    case Zmodem:
      return &ZmodemRow;
    case Kermit:
      return &KermitRow;
    case Ascii:
      return &AsciiRow;
    default:
      return nullptr;
  }
}
