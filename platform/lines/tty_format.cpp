/*
 * Translates between LineSettings and termios in both directions, with matching parity codes: 1
 * odd, 2 even, 3 mark, 4 space. SetTermiosFormat edits settings already read from a device, and
 * TermiosFormat reads them back.
 */
#include "platform/lines/tty_format.h"

#include "platform/lines/tty_speed.h"

namespace {

// Any size other than 5, 6 or 7 becomes 8 bits.
tcflag_t SizeFlag(uint8_t dataBits) {
  switch (dataBits) {
    // clang-format off
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
      // clang-format on
  }
}

}  // namespace

void SetTermiosFormat(termios& t, const LineSettings& settings) {
  // The old format must be cleared first: CSIZE is a field of several bits, and adding a new size
  // to an old one would mix the two.
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  t.c_cflag |= SizeFlag(settings.DataBits);
  switch (settings.Parity) {
    // clang-format off
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;  // mark
    case 4: t.c_cflag |= PARENB | CMSPAR; break;           // space
    default: break;
      // clang-format on
  }
  if (settings.StopBits == 2) t.c_cflag |= CSTOPB;
  cfsetispeed(&t, SpeedCode(settings.Bps));
  cfsetospeed(&t, SpeedCode(settings.Bps));
}

LineSettings TermiosFormat(const termios& t) {
  LineSettings settings;
  // Only the output speed is read, so a different input speed does not show.
  settings.Bps = SpeedBps(cfgetospeed(&t));
  if (settings.Bps == 0) settings.Bps = 115200;
  switch (t.c_cflag & CSIZE) {
    // clang-format off
    case CS5: settings.DataBits = 5; break;
    case CS6: settings.DataBits = 6; break;
    case CS7: settings.DataBits = 7; break;
    default: settings.DataBits = 8; break;
      // clang-format on
  }
  if (t.c_cflag & PARENB) {
    // With CMSPAR set, PARODD selects mark over space instead of odd over even.
    if (t.c_cflag & CMSPAR) {
      settings.Parity = (t.c_cflag & PARODD) ? 3 : 4;
    } else {
      settings.Parity = (t.c_cflag & PARODD) ? 1 : 2;
    }
  }
  settings.StopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
  return settings;
}
