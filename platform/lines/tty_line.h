#pragma once
// A serial device (or a pseudo-terminal slave) through termios.  The
// UART's rate and character format become the device's speed and format,
// DTR and RTS its modem-control lines, a break a real break.  Parity and
// framing errors and breaks come back marked in the data (PARMRK), told
// apart and joined by overruns through the device's error counters; CTS,
// DSR, RI and DCD come from the device's modem lines.  A pseudo-terminal
// has no rate of its own, so the model paces it.  The device's termios is
// put back when the line closes.

#include <termios.h>

#include <chrono>
#include <string>

#include "platform/lines/host_line.h"

class TtyLine : public HostLine {
 public:
  // Unpaced: a pseudo-terminal runs as fast as both ends take.
  TtyLine(std::string path, uint32_t clockBps, uint32_t startBps, bool unpaced);
  ~TtyLine() override { Close(); }

 protected:
  bool OpenHost(int& readFd, int& writeFd) override;
  void CloseHost() override;
  LineStart HostStart() override;
  void Decode(const uint8_t* data, std::size_t count) override;
  void HostSettings(const LineSettings& settings) override;
  void HostModemControl(bool dtr, bool rts, uint8_t* out, std::size_t& length) override;
  void HostBreak(bool on, uint8_t* out, std::size_t& length) override;
  void HostDiscardOutput() override;
  std::size_t HostOutputQueued() override;
  bool PollsModemStatus() const override { return hasModemLines_; }
  uint8_t HostModemStatus() override;

 private:
  uint8_t MarkedCondition(uint8_t ch);

  std::string path_;
  int fd_ = -1;
  bool unpaced_;
  bool isPty_ = false;
  bool hasModemLines_ = false;
  bool hasCounters_ = false;
  termios saved_{};
  int markState_ = 0;  // bytes of a PARMRK mark seen so far
  uint32_t frameErrors_ = 0, parityErrors_ = 0, breaks_ = 0, overruns_ = 0;
  uint32_t lineBps_ = 115200;
  std::chrono::steady_clock::time_point breakStart_;
};
