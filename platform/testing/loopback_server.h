// An HTTP or HTTPS server on 127.0.0.1 with a port of its own, serving the
// routes a test registers, in a thread of its own.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace orn::testing {

class LoopbackServer {
 public:
  LoopbackServer();                                                       // HTTP
  LoopbackServer(const std::string& certificate_file, const std::string& key_file);  // HTTPS
  ~LoopbackServer();

  // Register routes here before Start.
  httplib::Server& routes() { return *server_; }
  void Start();

  std::string Url(std::string_view path) const;
  int port() const { return port_; }
  // Requests received so far.
  int requests() const { return requests_; }

  // For handlers that never answer: blocks until the server is shutting down.
  void HoldUntilShutdown();
  // For handlers that answer slowly: waits that long, or less when the
  // server is shutting down; false then.
  bool PauseUnlessStopping(std::chrono::milliseconds pause);

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::condition_variable shutdown_;
  bool stopping_ = false;
};

}  // namespace orn::testing
