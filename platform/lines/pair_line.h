#pragma once
// Two lines joined to each other in-process, over a socket pair, so that
// it survives fork() and each end may live in its own process.  The
// cable is a null modem: DTR drives the far DSR and DCD, RTS the far CTS,
// and a break reaches the far end as a break.  Those travel in-band: 0xFF
// starts a control byte, and a data 0xFF is sent twice.
//
// Paced: both ends move characters at their programmed rates; unpaced, as
// fast as both take them.

#include <memory>
#include <utility>

#include "platform/lines/host_line.h"

class PairLine : public HostLine {
 public:
  PairLine(int fd, bool paced, uint32_t clockBps);
  ~PairLine() override;

 protected:
  bool OpenHost(int& readFd, int& writeFd) override;
  void CloseHost() override;
  uint8_t HostModemStatus() override { return 0; }  // the far end starts with DTR and RTS off
  void Decode(const uint8_t* data, std::size_t count) override;
  std::size_t EncodeByte(uint8_t ch, uint8_t* out) override;
  void HostModemControl(bool dtr, bool rts, uint8_t* out, std::size_t& length) override;
  void HostBreak(bool on, uint8_t* out, std::size_t& length) override;

 private:
  int fd_;
  bool escape_ = false;
};

std::pair<std::unique_ptr<HostLine>, std::unique_ptr<HostLine>> MakeLinePair(bool paced, uint32_t clockBps = 115200);
