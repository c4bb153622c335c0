#include "platform/lines/tcp_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int ConnectTimeoutMs = 10000;

int ConnectTo(const addrinfo& address) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return -1;
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      close(fd);
      return -1;
    }
    pollfd wait{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    if (poll(&wait, 1, ConnectTimeoutMs) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
        error != 0) {
      close(fd);
      return -1;
    }
  }
  return fd;
}

}  // namespace

TcpLine::TcpLine(std::string host, std::string port, bool paced, uint32_t clockBps, uint32_t startBps)
    : HostLine(paced, clockBps, startBps), host_(std::move(host)), port_(std::move(port)) {}

bool TcpLine::OpenHost(int& readFd, int& writeFd) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host_.c_str(), port_.c_str(), &hints, &found) != 0) return false;
  for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) fd_ = ConnectTo(*a);
  freeaddrinfo(found);
  if (fd_ < 0) return false;
  // Protocol replies are small and late ones cost whole round trips.
  const int on = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  readFd = writeFd = fd_;
  return true;
}

void TcpLine::CloseHost() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}
