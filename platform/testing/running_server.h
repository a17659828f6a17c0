// Test support: the built message server (msgserver) on a loopback port.
#pragma once

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/testing/sandbox.h"

namespace orn::testing {

class RunningServer {
 public:
  ~RunningServer() { Stop(); }

  // Starts msgserver with the arguments; answers false when it did not
  // report that it listens. Standard error goes to stderr_path.
  bool Start(const std::string& arguments, const std::string& stderr_path) {
    std::string command = "echo $$; exec '" + BinDir() + "/msgserver' --port 0 " + arguments + " 2>'" +
                          stderr_path + "'";
    pipe_ = popen(command.c_str(), "re");  // later servers must not hold this one's pipe
    if (!pipe_) return false;
    char line[1024];
    if (!fgets(line, sizeof line, pipe_)) return false;
    pid_ = std::atoi(line);
    while (fgets(line, sizeof line, pipe_)) {
      std::string text = line;
      if (text.rfind("Listening on ", 0) == 0) {
        url_ = text.substr(13, text.find_last_not_of('\n') - 12);
        return true;
      }
    }
    return false;
  }

  void Stop() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (pipe_) pclose(pipe_);
    pipe_ = nullptr;
    pid_ = 0;
  }

  // The server's address, ending in "/".
  const std::string& url() const { return url_; }

 private:
  FILE* pipe_ = nullptr;
  int pid_ = 0;
  std::string url_;
};

}  // namespace orn::testing
