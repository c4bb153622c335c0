#pragma once
// Standard input and standard output as a line (a program run with its
// standard streams on a connection, as a BBS runs a door), paced by the
// model.  A terminal on standard input is put in raw mode and given back
// as it was.

#include <termios.h>

#include "platform/lines/host_line.h"

class StdioLine : public HostLine {
 public:
  StdioLine(bool paced, uint32_t clockBps, uint32_t startBps);
  ~StdioLine() override { Close(); }

 protected:
  bool OpenHost(int& readFd, int& writeFd) override;
  void CloseHost() override;
  void HostDiscardOutput() override;
  std::size_t HostOutputQueued() override;
  ssize_t HostWrite(const uint8_t* data, std::size_t count) override;

 private:
  bool restoreTerminal_ = false;
  bool socketOutput_ = false;
  termios saved_{};
};
