/*
 * One table pairs rates with termios codes for both directions: a rate takes its nearest entry, a
 * code only an equal one.
 */
#include "platform/lines/tty_speed.h"

namespace {

struct Speed {
  uint32_t Bps;
  speed_t Code;
};

// B0, which means hang up in termios, has no entry, so a rate of 0 gives B50.
constexpr Speed Speeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// Unsigned, so the smaller is taken from the larger to avoid wrapping.
uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

}  // namespace

speed_t SpeedCode(uint32_t bps) {
  const Speed* best = &Speeds[0];
  for (const Speed& speed : Speeds) {
    // A tie keeps the earlier, lower speed: 175 is 25 from both 150 and 200 and gives B150.
    if (Distance(speed.Bps, bps) < Distance(best->Bps, bps)) best = &speed;
  }
  return best->Code;
}

uint32_t SpeedBps(speed_t code) {
  for (const Speed& speed : Speeds) {
    if (speed.Code == code) return speed.Bps;
  }
  return 0;
}
