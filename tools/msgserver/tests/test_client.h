// A bare HTTP client connection on loopback for the server's tests, load
// test and benchmark: sends exactly the bytes it is given, when it is told,
// so tests can be idle, slow or malformed on purpose.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace orn::msgserver::testing {

struct Answer {
  int status = 0;       // 0: no whole answer arrived
  std::string headers;  // the header block, status line included
  std::string body;
  std::string Header(std::string_view name) const;  // empty when absent
};

class TestConnection {
 public:
  TestConnection() = default;
  ~TestConnection();
  TestConnection(TestConnection&& other) noexcept;
  TestConnection& operator=(TestConnection&& other) noexcept;
  TestConnection(const TestConnection&) = delete;
  TestConnection& operator=(const TestConnection&) = delete;

  // Connects to 127.0.0.1:port; false when it cannot.
  bool Connect(int port);
  bool IsOpen() const { return fd_ >= 0; }
  // False when the bytes could not all be sent (the server closed).
  bool Send(std::string_view bytes);
  // Reads one answer (its body by Content-Length) within the time.
  Answer Read(std::chrono::milliseconds within = std::chrono::seconds(10));
  // True when the server closes the connection within the time (bytes it
  // sends meanwhile are read and dropped).
  bool ClosedWithin(std::chrono::milliseconds within);
  void Close();

 private:
  // Waits for bytes until the deadline; false on time-out, end or error.
  bool Receive(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  std::string pending_;  // bytes read past the last answer
};

// A request of the method to the path with the body (Content-Length set),
// HTTP/1.1 with Host; keep_alive false adds "Connection: close".
std::string Request(std::string_view method, std::string_view path, std::string_view body = {},
                    bool keep_alive = true);

}  // namespace orn::msgserver::testing
