// A print scheduler that answers late: a proxy on a loopback port in front of a real one, which passes
// every request on at once, and holds back for a while every answer on a connection once a request on it
// has held the marker (a text of the job): the job reaches the scheduler, and the printer, at once, and
// lp hears only later that it was taken.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace korvala::testing {

class LateScheduler {
 public:
  LateScheduler(int schedulerPort, std::string marker, std::chrono::milliseconds delay)
      : schedulerPort_(schedulerPort), marker_(std::move(marker)), delay_(delay) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listen_, 16) == 0 &&
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      server_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { Run(); });
  }
  ~LateScheduler() {
    const uint64_t one = 1;
    if (::write(stop_, &one, sizeof one) == sizeof one) thread_.join();
    ::close(listen_);
    ::close(stop_);
  }
  LateScheduler(const LateScheduler&) = delete;
  LateScheduler& operator=(const LateScheduler&) = delete;
  // The address for CUPS_SERVER; empty when no port could be had.
  const std::string& Server() const { return server_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Connection {
    int client = -1;
    int scheduler = -1;
    std::deque<std::pair<Clock::time_point, std::string>> answers;  // held back until their time
    std::string requests;                                           // as far as the marker may still be in them
    bool late = false;                                              // the marker has come
    bool schedulerDone = false;
    bool over = false;
  };

  static sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
  }
  static void SendAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (sent <= 0) return;
      done += static_cast<size_t>(sent);
    }
  }
  void Accept(std::vector<Connection>& connections) const {
    Connection connection;
    connection.client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    connection.scheduler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(schedulerPort_);
    if (::connect(connection.scheduler, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      connection.over = true;
    connections.push_back(std::move(connection));
  }
  // Requests go on at once, answers after the delay; a connection ends when either side ends it (and the
  // answers held back for it are out).
  void Serve(Connection& connection, const pollfd& client, const pollfd& scheduler) const {
    char buffer[65536];
    if ((client.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t got = ::read(connection.client, buffer, sizeof buffer);
      if (got <= 0) connection.over = true;
      if (got > 0) {
        const std::string request(buffer, static_cast<size_t>(got));
        connection.requests += request;
        connection.late = connection.late || connection.requests.find(marker_) != std::string::npos;
        if (connection.requests.size() > marker_.size())
          connection.requests.erase(0, connection.requests.size() - marker_.size());
        SendAll(connection.scheduler, request);
      }
    }
    if ((scheduler.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t got = ::read(connection.scheduler, buffer, sizeof buffer);
      if (got <= 0) connection.schedulerDone = true;
      if (got > 0)
        connection.answers.emplace_back(Clock::now() + (connection.late ? delay_ : Clock::duration::zero()),
                                        std::string(buffer, static_cast<size_t>(got)));
    }
    while (!connection.answers.empty() && connection.answers.front().first <= Clock::now()) {
      SendAll(connection.client, connection.answers.front().second);
      connection.answers.pop_front();
    }
    if (connection.schedulerDone && connection.answers.empty()) connection.over = true;
  }
  void Run() {
    std::vector<Connection> connections;
    for (;;) {
      std::vector<pollfd> fds = {{stop_, POLLIN, 0}, {listen_, POLLIN, 0}};
      int timeout = -1;
      for (const Connection& connection : connections) {
        fds.push_back({connection.client, POLLIN, 0});
        fds.push_back({connection.scheduler, static_cast<short>(connection.schedulerDone ? 0 : POLLIN), 0});
        if (!connection.answers.empty()) {
          const auto wait =
              std::chrono::ceil<std::chrono::milliseconds>(connection.answers.front().first - Clock::now());
          const int milliseconds = static_cast<int>(std::max<int64_t>(0, wait.count()));
          timeout = timeout < 0 ? milliseconds : std::min(timeout, milliseconds);
        }
      }
      if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
      if (fds[0].revents != 0) break;
      for (size_t index = 0; index < connections.size(); ++index)
        Serve(connections[index], fds[2 + 2 * index], fds[3 + 2 * index]);
      if (fds[1].revents != 0) Accept(connections);
      for (Connection& connection : connections)
        if (connection.over) {
          ::close(connection.client);
          ::close(connection.scheduler);
        }
      std::erase_if(connections, [](const Connection& connection) { return connection.over; });
    }
    for (const Connection& connection : connections) {
      ::close(connection.client);
      ::close(connection.scheduler);
    }
  }

  int schedulerPort_;
  std::string marker_;
  std::chrono::milliseconds delay_;
  int listen_ = -1;
  int stop_ = -1;
  std::string server_;
  std::thread thread_;
};

}  // namespace korvala::testing
