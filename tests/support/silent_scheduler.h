// A print scheduler that takes connections on a loopback port and never answers them: a print system
// that hangs, for the tests of the print waits' deadline.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace korvala::testing {

class SilentScheduler {
 public:
  SilentScheduler() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 16) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      server_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  ~SilentScheduler() { ::close(fd_); }
  SilentScheduler(const SilentScheduler&) = delete;
  SilentScheduler& operator=(const SilentScheduler&) = delete;
  // The address for CUPS_SERVER; empty when no port could be had.
  const std::string& Server() const { return server_; }

 private:
  int fd_ = -1;
  std::string server_;
};

}  // namespace korvala::testing
