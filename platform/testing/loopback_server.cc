#include "platform/testing/loopback_server.h"

#include <stdexcept>

namespace orn::testing {

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()), scheme_("http") {}

LoopbackServer::LoopbackServer(const std::string& certificate_file, const std::string& key_file)
    : server_(std::make_unique<httplib::SSLServer>(certificate_file.c_str(), key_file.c_str())), scheme_("https") {}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mutex_);
    // Setting the flag under the mutex means a waiter cannot check it and then miss the
    // notification.
    stopping_ = true;
  }
  shutdown_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void LoopbackServer::Start() {
  // An HTTPS server whose certificate or key could not be loaded reports itself invalid.
  if (!server_->is_valid()) throw std::runtime_error("loopback server: invalid certificate or key");
  server_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    ++requests_;
    // Unhandled lets the request go on to the registered routes.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("loopback server: cannot bind");
  // After the thread starts, Start polls every millisecond until the server runs, so a client can
  // connect as soon as Start returns.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LoopbackServer::Url(std::string_view path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackServer::HoldUntilShutdown() {
  std::unique_lock lock(mutex_);
  shutdown_.wait(lock, [this] { return stopping_; });
}

bool LoopbackServer::PauseUnlessStopping(std::chrono::milliseconds pause) {
  std::unique_lock lock(mutex_);
  // wait_for with a predicate answers the predicate's value, true once stopping. Negated, the
  // result is true only when the whole pause elapsed.
  return !shutdown_.wait_for(lock, pause, [this] { return stopping_; });
}

}  // namespace orn::testing
