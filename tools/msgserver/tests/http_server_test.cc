// The HTTP front in this process: keep-alive, deadlines, size limits and the
// connection bound, probed with bare connections that are idle, slow or
// malformed on purpose.
#include "tools/msgserver/http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tools/msgserver/tests/test_client.h"

namespace orn::msgserver {
namespace {

using namespace std::chrono_literals;
using testing::Request;
using testing::TestConnection;

class HttpServerTest : public ::testing::Test {
 protected:
  void TearDown() override { Stop(); }

  // One event loop, so that anything that held a thread would show.
  void Start(ServerLimits limits = {}) {
    limits.threads = 1;
    server_ = std::make_unique<HttpServer>(limits, [this](const HttpRequest& request) {
      ++handled_;
      return HttpReply::Text(200, std::string(request.method) + " " + std::string(request.target) + " " +
                                      std::string(request.body));
    });
    std::string error;
    port_ = server_->Listen("127.0.0.1", 0, &error);
    ASSERT_NE(port_, 0) << error;
    thread_ = std::thread([this] { server_->Run(2s); });
  }
  void Stop() {
    if (!server_) return;
    server_->Stop();
    thread_.join();
    server_.reset();
  }

  TestConnection Connected() {
    TestConnection connection;
    EXPECT_TRUE(connection.Connect(port_));
    return connection;
  }
  // A fresh connection's answer to one request.
  testing::Answer AnswerTo(const std::string& request) {
    TestConnection connection = Connected();
    connection.Send(request);
    return connection.Read(5s);
  }

  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> handled_{0};
};

TEST_F(HttpServerTest, KeepsConnectionsAliveForHttp11AndHttp10Alike) {
  Start();
  TestConnection connection = Connected();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(connection.Send(Request("POST", "/x", "body" + std::to_string(i))));
    testing::Answer answer = connection.Read();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "POST /x body" + std::to_string(i));
  }
  // Two requests in one send are answered in order.
  ASSERT_TRUE(connection.Send(Request("GET", "/a") + Request("GET", "/b", {}, false)));
  EXPECT_EQ(connection.Read().body, "GET /a ");
  testing::Answer last = connection.Read();
  EXPECT_EQ(last.body, "GET /b ");
  EXPECT_EQ(last.Header("Connection"), "close");
  EXPECT_TRUE(connection.ClosedWithin(2s));

  TestConnection old_client = Connected();
  old_client.Send("GET /old HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  testing::Answer first = old_client.Read();
  EXPECT_EQ(first.Header("Connection"), "keep-alive");
  old_client.Send("GET /again HTTP/1.0\r\n\r\n");
  EXPECT_EQ(old_client.Read().body, "GET /again ");
  EXPECT_TRUE(old_client.ClosedWithin(2s)) << "HTTP/1.0 without keep-alive ends the connection";
}

TEST_F(HttpServerTest, IdleAndSlowConnectionsHoldNoThread) {
  ServerLimits limits;
  limits.read_timeout = 1500ms;
  Start(limits);
  std::vector<TestConnection> waiting;
  for (int i = 0; i < 40; ++i) {
    TestConnection idle = Connected();
    if (i % 2 == 0) {  // kept alive after one answer
      idle.Send(Request("GET", "/first"));
      ASSERT_EQ(idle.Read().status, 200);
    } else {  // half a request, sent slowly
      idle.Send("POST /slow HTTP/1.1\r\nHost: x\r\nContent-Le");
    }
    waiting.push_back(std::move(idle));
  }
  // The one loop still answers at once.
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(AnswerTo(Request("GET", "/fast")).status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  // The slow ones are cut off by the read deadline; the idle ones stay.
  for (size_t i = 1; i < waiting.size(); i += 2) EXPECT_TRUE(waiting[i].ClosedWithin(5s)) << i;
  ASSERT_TRUE(waiting[0].Send(Request("GET", "/later")));
  EXPECT_EQ(waiting[0].Read().body, "GET /later ");
}

TEST_F(HttpServerTest, ASlowSenderIsCutOffEvenWhileBytesKeepComing) {
  ServerLimits limits;
  limits.read_timeout = 1s;
  Start(limits);
  TestConnection slow = Connected();
  std::string request = Request("POST", "/x", std::string(200, 'a'));
  auto started = std::chrono::steady_clock::now();
  bool cut = false;
  for (char byte : request) {
    if (!slow.Send(std::string_view(&byte, 1)) || slow.ClosedWithin(100ms)) {
      cut = true;
      break;
    }
  }
  EXPECT_TRUE(cut);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_EQ(handled_, 0);
}

TEST_F(HttpServerTest, RequestsBeyondTheLimitsAreRefused) {
  ServerLimits limits;
  limits.max_header_bytes = 1024;
  limits.max_body_bytes = 100;
  Start(limits);
  struct Case {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      {"header too large", "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(2000, 'h') + "\r\n\r\n", 431},
      {"body too large", Request("POST", "/", std::string(101, 'b')), 413},
      {"body at the limit", Request("POST", "/", std::string(100, 'b')), 200},
      {"not HTTP", "HELLO THERE\r\n\r\n", 400},
  };
  for (const Case& c : cases) EXPECT_EQ(AnswerTo(c.request).status, c.status) << c.name;
  EXPECT_EQ(handled_, 1);
}

TEST_F(HttpServerTest, AtTheConnectionLimitIdleOnesGoFirstThenNewOnesAreTurnedAway) {
  ServerLimits limits;
  limits.max_connections = 4;
  limits.retry_after = 7s;
  Start(limits);
  // Four kept-alive connections at rest. Just answered, they may be about
  // to send again: a fifth client is turned away. Idle for over a second,
  // the longest idle one makes room for it.
  std::vector<TestConnection> idle;
  for (int i = 0; i < 4; ++i) {
    idle.push_back(Connected());
    idle.back().Send(Request("GET", "/rest"));
    ASSERT_EQ(idle.back().Read().status, 200);
  }
  EXPECT_EQ(AnswerTo(Request("GET", "/soon")).status, 503);
  std::this_thread::sleep_for(1100ms);
  EXPECT_EQ(AnswerTo(Request("GET", "/more")).status, 200);
  EXPECT_TRUE(idle.front().ClosedWithin(2s)) << "the longest idle goes first";
  EXPECT_FALSE(idle.back().ClosedWithin(100ms));
  idle.clear();

  // Four connections in the middle of a request are not idle: the fifth is
  // answered 503 with the Retry-After, and nothing is queued.
  std::vector<TestConnection> busy;
  for (int i = 0; i < 4; ++i) {
    busy.push_back(Connected());
    busy.back().Send("POST /busy HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nab");
  }
  std::this_thread::sleep_for(200ms);  // let the server count them
  testing::Answer refused = AnswerTo(Request("POST", "/x", "hello"));
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.Header("Retry-After"), "7");
  EXPECT_EQ(refused.Header("Connection"), "close");
  // The ones under way finish normally.
  busy[0].Send("cde");
  EXPECT_EQ(busy[0].Read().body, "POST /busy abcde");
}

TEST_F(HttpServerTest, StopEndsIdleConnectionsAndReturnsPromptly) {
  Start();
  TestConnection idle = Connected();
  idle.Send(Request("GET", "/"));
  ASSERT_EQ(idle.Read().status, 200);
  auto started = std::chrono::steady_clock::now();
  Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_TRUE(idle.ClosedWithin(1s));
}

}  // namespace
}  // namespace orn::msgserver
