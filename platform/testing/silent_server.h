// A server on 127.0.0.1 that accepts every connection, reads what arrives and
// never answers: the peer a client's time-outs are tested against. It runs
// no HTTP code, so nothing of it is shared between the connections.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orn::testing {

class SilentServer {
 public:
  SilentServer();  // throws std::runtime_error when it cannot listen
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::string Url(std::string_view path) const;
  // Connections accepted so far.
  int connections() const { return connections_; }

 private:
  void Serve();

  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::vector<int> accepted_;  // owned by the serving thread until it ends
  std::thread thread_;
};

}  // namespace orn::testing
