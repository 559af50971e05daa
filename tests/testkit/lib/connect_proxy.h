#pragma once
// A tiny HTTP CONNECT proxy on 127.0.0.1 for tests. It only ever connects to
// the loopback address: "localhost" and "127.0.0.1" targets go to the port
// they name, and other host names only where a route says so.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::testkit {

class ConnectProxy {
 public:
  ConnectProxy();  // starts listening; throws on failure
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  // CONNECT requests for "host:port" are sent to 127.0.0.1:localPort.
  void route(const std::string& hostPort, int localPort);
  int port() const { return port_; }
  // "http://127.0.0.1:<port>", the value for HTTPS_PROXY.
  std::string url() const;
  // The "host:port" targets asked for, in order.
  std::vector<std::string> connects() const;

 private:
  void acceptLoop();
  void serve(int client);

  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::map<std::string, int> routes_;
  std::vector<std::string> connects_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace qv::testkit
