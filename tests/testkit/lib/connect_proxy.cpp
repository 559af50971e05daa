/*
 * Runs a small HTTP CONNECT proxy on a loopback port, sending tunnels for chosen host names to
 * local ports. One acceptor thread starts a worker per connection, which reads the request head,
 * picks a port, answers 200 or 502 and then copies bytes both ways until a side ends. A mutex
 * guards the routes and the recorded targets, which workers and callers share. Shutdown goes
 * through a pipe that every poll watches, so blocked threads wake without a timeout.
 */
#include "testkit/lib/connect_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace qv::testkit {
namespace {

// send may take only part of the data, so this loops until all is written. MSG_NOSIGNAL turns a
// closed peer into a false return instead of a SIGPIPE that would end the process.
bool writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

int connectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

ConnectProxy::ConnectProxy() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("proxy: socket failed");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The zeroed address asks for port 0, so the kernel picks a free one and getsockname reads back
  // which.
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("proxy: cannot listen");
  port_ = ntohs(a.sin_port);
  if (::pipe2(wakeFds_, O_CLOEXEC) != 0) throw std::runtime_error("proxy: pipe failed");
  // Started last, because the thread uses the listening socket and the pipe at once.
  acceptor_ = std::thread([this] { acceptLoop(); });
}

ConnectProxy::~ConnectProxy() {
  // Nobody reads the byte written next, so the pipe stays readable and wakes every poll, not just
  // the first.
  stopping_ = true;
  (void)!::write(wakeFds_[1], "x", 1);
  // The acceptor goes first: it alone adds to workers_, so afterwards the list can be walked
  // without a lock.
  acceptor_.join();
  for (auto& w : workers_) w.join();
  ::close(listenFd_);
  ::close(wakeFds_[0]);
  ::close(wakeFds_[1]);
}

void ConnectProxy::route(const std::string& hostPort, int localPort) {
  std::lock_guard<std::mutex> lock(mu_);
  routes_[hostPort] = localPort;
}

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> ConnectProxy::connects() const {
  std::lock_guard<std::mutex> lock(mu_);
  return connects_;
}

void ConnectProxy::acceptLoop() {
  while (!stopping_) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) break;
    int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    workers_.emplace_back([this, c] { serve(c); });
  }
}

void ConnectProxy::serve(int client) {
  std::string head;
  char buf[16384];
  // The size is checked between reads, so head can pass the limit by one buffer: 8191 bytes plus a
  // full read gives 24575.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192) {
    pollfd fds[2] = {{client, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 || fds[1].revents) break;
    ssize_t k = ::recv(client, buf, sizeof buf, 0);
    if (k <= 0) break;
    head.append(buf, static_cast<size_t>(k));
  }
  size_t end = head.find("\r\n\r\n");
  std::string target;
  if (end != std::string::npos && head.starts_with("CONNECT ")) {
    // The method and its blank take 8 characters. In "CONNECT example.com:443 HTTP/1.1" the next
    // blank is at 23, so the target is the 15 characters from 8.
    size_t sp = head.find(' ', 8);
    target = head.substr(8, sp == std::string::npos ? std::string::npos : sp - 8);
  }
  int port = -1;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Recorded before a port is chosen, so refused targets are listed too.
    if (!target.empty()) connects_.push_back(target);
    size_t colon = target.rfind(':');
    std::string host = colon == std::string::npos ? target : target.substr(0, colon);
    // An exact host:port route wins, even for localhost. Otherwise "localhost:8080" goes to port
    // 8080 itself, and other names keep -1 and get the 502.
    if (auto it = routes_.find(target); it != routes_.end()) port = it->second;
    else if ((host == "localhost" || host == "127.0.0.1") && colon != std::string::npos)
      port = std::atoi(target.c_str() + colon + 1);
  }
  int upstream = port > 0 ? connectLoopback(port) : -1;
  if (upstream < 0) {
    static const char refused[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    writeAll(client, refused, sizeof refused - 1);
    ::close(client);
    return;
  }
  // Relayed pieces go on at once, as they came.
  int one = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::setsockopt(upstream, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  static const char ok[] = "HTTP/1.1 200 Connection established\r\n\r\n";
  bool alive = writeAll(client, ok, sizeof ok - 1);
  // Bytes the client sent after the request head belong to the tunnel.
  if (alive && head.size() > end + 4) alive = writeAll(upstream, head.data() + end + 4, head.size() - end - 4);
  while (alive && !stopping_) {
    pollfd fds[3] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) continue;
    if (fds[2].revents) break;
    for (int i = 0; i < 2 && alive; ++i) {
      if (!fds[i].revents) continue;
      ssize_t k = ::recv(fds[i].fd, buf, sizeof buf, 0);
      // End of stream or an error on either side ends both directions; the loop condition then
      // skips the other socket.
      if (k <= 0) alive = false;
      else alive = writeAll(i == 0 ? upstream : client, buf, static_cast<size_t>(k));
    }
  }
  ::close(upstream);
  ::close(client);
}

}  // namespace qv::testkit
