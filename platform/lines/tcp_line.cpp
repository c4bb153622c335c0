/*
 * Opens a TCP connection as a line's host descriptor, used for both reading and writing. OpenHost
 * resolves the host and port, and ConnectTo tries the addresses found in turn until one answers.
 */
#include "platform/lines/tcp_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// This limit holds for each address, so a host with three silent addresses can keep OpenHost
// waiting for 30 seconds.
constexpr int ConnectTimeoutMs = 10000;

// Leaves errno at the reason when it fails.
int ConnectTo(const addrinfo& address) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) return -1;
  // The error is passed in by value before close, which may change errno.
  auto fail = [fd](int error) {
    close(fd);
    errno = error;
    return -1;
  };
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return fail(errno);
    pollfd wait{fd, POLLOUT, 0};
    const int ready = poll(&wait, 1, ConnectTimeoutMs);
    if (ready == 0) return fail(ETIMEDOUT);
    int error = 0;
    socklen_t length = sizeof error;
    if (ready < 0) return fail(errno);
    // Becoming writable only says that the attempt has ended; SO_ERROR says whether it succeeded.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return fail(errno);
    if (error != 0) return fail(error);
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
  const int lookup = getaddrinfo(host_.c_str(), port_.c_str(), &hints, &found);
  if (lookup != 0) {
    // For EAI_SYSTEM the reason is in errno, not in the lookup code.
    SetFailure(lookup == EAI_SYSTEM ? "" : gai_strerror(lookup));
    return false;
  }
  for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) fd_ = ConnectTo(*a);
  // Keeps the last attempt's reason before freeaddrinfo can disturb errno; it means something only
  // if no address connected.
  const int error = errno;
  freeaddrinfo(found);
  if (fd_ < 0) {
    SetFailure(std::strerror(error));
    return false;
  }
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
