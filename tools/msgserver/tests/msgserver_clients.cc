// Clients that a load generator does not make: many idle connections, or
// clients that send their requests slowly. Used by the load test and the
// benchmark, on loopback only, bounded in count and time.
//
//   msgserver_clients idle PORT COUNT SECONDS [REQUEST_FILE]
//     opens COUNT connections (each sends the request once and reads its
//     answer when a file is given), prints "open N" and holds them for
//     SECONDS; exit 0 when all opened (and were answered).
//   msgserver_clients slow PORT COUNT SECONDS REQUEST_FILE INTERVAL_MS
//     COUNT clients, each sending the request one byte every INTERVAL_MS
//     and connecting again when cut off, for SECONDS; prints how many
//     connections the server cut off and how many it answered.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "tools/msgserver/tests/test_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using orn::msgserver::testing::TestConnection;

constexpr int kMaxCount = 20000;
constexpr int kMaxSeconds = 600;

int Idle(int port, int count, int seconds, const std::string& request) {
  std::vector<TestConnection> connections(static_cast<size_t>(count));
  int open = 0;
  for (TestConnection& connection : connections) {
    if (!connection.Connect(port)) break;
    if (!request.empty() && (!connection.Send(request) || connection.Read().status != 200)) break;
    ++open;
  }
  std::printf("open %d\n", open);
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return open == count ? 0 : 1;
}

struct SlowCounts {
  std::atomic<int> connections{0}, cut_off{0}, answered{0};
};

// One slow client: trickles the request, starts again when cut off.
void Trickle(int port, const std::string& request, std::chrono::milliseconds interval, Clock::time_point end,
             SlowCounts* counts) {
  while (Clock::now() < end) {
    TestConnection connection;
    if (!connection.Connect(port)) return;
    ++counts->connections;
    bool cut = false;
    for (size_t at = 0; at < request.size() && Clock::now() < end && !cut; ++at) {
      cut = !connection.Send(request.substr(at, 1)) || connection.ClosedWithin(interval);
    }
    if (cut) {
      ++counts->cut_off;
    } else if (Clock::now() < end && connection.Read(interval * 4).status != 0) {
      ++counts->answered;
    }
  }
}

int Slow(int port, int count, int seconds, const std::string& request, int interval_ms) {
  SlowCounts counts;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> clients;
  for (int i = 0; i < count; ++i) {
    clients.emplace_back(Trickle, port, request, std::chrono::milliseconds(interval_ms), end, &counts);
  }
  for (std::thread& client : clients) client.join();
  std::printf("slow clients %d: %d connections, %d cut off, %d answered\n", count, counts.connections.load(),
              counts.cut_off.load(), counts.answered.load());
  return counts.connections > 0 ? 0 : 1;
}

int Usage() {
  std::fputs("usage: msgserver_clients idle PORT COUNT SECONDS [REQUEST_FILE]\n"
             "       msgserver_clients slow PORT COUNT SECONDS REQUEST_FILE INTERVAL_MS\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return Usage();
  const std::string mode = argv[1];
  const int port = std::atoi(argv[2]);
  const int count = std::atoi(argv[3]);
  const int seconds = std::atoi(argv[4]);
  if (port <= 0 || count <= 0 || count > kMaxCount || seconds < 0 || seconds > kMaxSeconds) return Usage();
  std::string request;
  if (argc > 5 && !orn::platform::ReadWholeFile(argv[5], &request).ok()) {
    std::fprintf(stderr, "msgserver_clients: cannot read %s\n", argv[5]);
    return 2;
  }
  if (mode == "idle" && argc <= 6) return Idle(port, count, seconds, request);
  if (mode == "slow" && argc == 7 && !request.empty()) return Slow(port, count, seconds, request, std::atoi(argv[6]));
  return Usage();
}
