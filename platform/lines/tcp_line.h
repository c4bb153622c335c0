#pragma once
// A TCP connection to HOST:PORT as a line, paced by the model.  It looks
// connected (CTS, DSR, DCD) until the far end closes.

#include <string>

#include "platform/lines/host_line.h"

class TcpLine : public HostLine {
 public:
  TcpLine(std::string host, std::string port, bool paced, uint32_t clockBps, uint32_t startBps);
  ~TcpLine() override { Close(); }

 protected:
  bool OpenHost(int& readFd, int& writeFd) override;
  void CloseHost() override;

 private:
  std::string host_, port_;
  int fd_ = -1;
};
