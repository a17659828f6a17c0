// Processing a response whose messages are all known (only expirations
// change), against the floor of parsing the same response once with the same
// parser; and the growth from 1,000 to 10,000 messages.
//
// The parse of the large response builds a tree of several megabytes, which
// the allocator hands back to the system when it is freed and faults in again
// on the next parse. Where page faults are dear (some virtual machines) that
// dominates the floor; to see the code's own ratio, keep freed memory:
//   MALLOC_TRIM_THRESHOLD_=1000000000 MALLOC_MMAP_THRESHOLD_=1000000000
//   MALLOC_TOP_PAD_=100000000 bench_process_response   (one command line)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/files.h"
#include "platform/testing/sandbox.h"
#include "platform/xml_document.h"
#include "pollingengine/core/engine_log.h"
#include "pollingengine/core/response_processor.h"

namespace {

using Clock = std::chrono::steady_clock;

double BestSeconds(int runs, const std::function<void()>& run) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

struct Fixture {
  std::string response_path, id_list_path, id_list;
};

Fixture Prepare(const orn::testing::Sandbox& sandbox, int count) {
  Fixture fixture;
  fixture.response_path = sandbox.Path("response-" + std::to_string(count) + ".xml");
  fixture.id_list_path = sandbox.Path("msghistory-" + std::to_string(count));
  std::string response = "<messages>";
  for (int i = 0; i < count; ++i) {
    std::string id = "message-" + std::to_string(i);
    fixture.id_list += id + "|12/31/2029\r\n";
    response += "<msg id=\"" + id + "\"><exp>12/31/2030</exp><loc>http://server.example/packages/" + id +
                ".zip</loc></msg>";
  }
  orn::platform::WriteFileAtomically(fixture.response_path, response + "</messages>");
  return fixture;
}

double Process(const orn::testing::Sandbox& sandbox, const Fixture& fixture, orn::transfer::TransferLog* log) {
  return BestSeconds(7, [&] {
    orn::platform::WriteFileAtomically(fixture.id_list_path, fixture.id_list);
    orn::engine::ResponseContext context;
    context.use_servlet = true;
    context.response_path = fixture.response_path;
    context.temp_folder = sandbox.root();
    context.working_directory = sandbox.root() + "/";
    context.id_list_path = fixture.id_list_path;
    context.log = log;
    if (orn::engine::ProcessResponse(context) != orn::engine::kEngineSuccess) std::fprintf(stderr, "processing failed\n");
  });
}

}  // namespace

int main() {
  orn::testing::Sandbox sandbox;
  orn::engine::EngineLog& log = orn::engine::EngineLog::Instance();
  std::filesystem::create_directories(sandbox.Path("logs"));
  log.Open(sandbox.Path("logs") + "/");

  Fixture small = Prepare(sandbox, 1000);
  Fixture large = Prepare(sandbox, 10000);
  double parse = BestSeconds(7, [&] { orn::platform::XmlDocument::Load(large.response_path); });
  double with_log = Process(sandbox, large, &log);
  double without_log = Process(sandbox, large, nullptr);
  double small_time = Process(sandbox, small, &log);
  double small_parse = BestSeconds(7, [&] { orn::platform::XmlDocument::Load(small.response_path); });

  std::printf("process_response: 10,000 known messages\n");
  std::printf("  parse once (floor):        %8.2f ms\n", parse * 1e3);
  std::printf("  process, engine log on:    %8.2f ms  ratio %.2f (target <= 2)\n", with_log * 1e3, with_log / parse);
  std::printf("  process, no log:           %8.2f ms  ratio %.2f\n", without_log * 1e3, without_log / parse);
  std::printf("  1,000 messages:            %8.2f ms  growth 1,000 -> 10,000: %.1fx (linear: 10x)\n",
              small_time * 1e3, with_log / small_time);
  std::printf("  parse growth, same sizes:            %.1fx\n", parse / small_parse);
  log.Close();
  return 0;
}
