// Download benchmark: a loopback server streams a large file; each round
// downloads it once with DownloadClient and once with the curl command-line
// tool, alternating, each in a child process of its own so that wall time and
// peak memory (ru_maxrss) are measured the same way for both. Prints the
// throughput ratio (ours / curl's, target >= 0.9) and both peak memories: a
// peak far below the file size shows that the body is streamed to disk.
//
//   bench_download [--rounds N] [--megabytes M]
//   bench_download --fetch URL FILE      (the child that downloads once)
#include <httplib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "transfer/download_client.h"

extern char** environ;

namespace {

struct RunResult {
  bool ok = false;
  double seconds = 0;
  long peak_kib = 0;
};

// Runs the program to its end; wait4 reports the child's own peak memory.
RunResult Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  RunResult result;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return result;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.peak_kib = usage.ru_maxrss;
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

int Fetch(const char* url, const char* file) {
  orn::transfer::DownloadClient client;
  client.SetUrl(url);
  client.SetOutputFile(file);
  orn::engine::EngineResult result = client.DownloadFile();
  if (result != orn::engine::kEngineSuccess) std::fprintf(stderr, "download failed: %d\n", result);
  return result == orn::engine::kEngineSuccess ? 0 : 1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--fetch") == 0) return Fetch(argv[2], argv[3]);
  int rounds = 5;
  long megabytes = 200;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--megabytes") == 0) megabytes = std::max(1L, std::atol(argv[i + 1]));
  }
  const size_t size = static_cast<size_t>(megabytes) << 20;

  // The file is generated as it is sent, so the server holds one chunk.
  std::string chunk(256 * 1024, '\0');
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 131 + 7) % 251);
  httplib::Server server;
  server.Get("/big.bin", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(size, "application/octet-stream",
                                  [&](size_t offset, size_t length, httplib::DataSink& sink) {
                                    size_t start = offset % chunk.size();
                                    size_t count = std::min(length, chunk.size() - start);
                                    return sink.write(chunk.data() + start, count);
                                  });
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/big.bin";
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("download-bench-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  const std::string ours_file = folder + "/ours.bin";
  const std::string curl_file = folder + "/curl.bin";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

  std::vector<double> ours_seconds, curl_seconds;
  long ours_peak = 0, curl_peak = 0;
  bool all_ok = true;
  std::printf("download of %ld MB from %s, %d rounds\n", megabytes, url.c_str(), rounds);
  std::printf("%-6s %14s %14s %12s %12s\n", "round", "ours MB/s", "curl MB/s", "ours KiB", "curl KiB");
  for (int round = 1; round <= rounds; ++round) {
    // Alternate which one goes first, so neither always meets a warm cache.
    RunResult ours, curl;
    if (round % 2 == 1) {
      ours = Run({self, "--fetch", url, ours_file});
      curl = Run({"curl", "-s", "-o", curl_file, url});
    } else {
      curl = Run({"curl", "-s", "-o", curl_file, url});
      ours = Run({self, "--fetch", url, ours_file});
    }
    bool sizes_ok = std::filesystem::exists(ours_file) && std::filesystem::file_size(ours_file) == size &&
                    std::filesystem::exists(curl_file) && std::filesystem::file_size(curl_file) == size;
    all_ok = all_ok && ours.ok && curl.ok && sizes_ok;
    std::filesystem::remove(ours_file);
    std::filesystem::remove(curl_file);
    ours_seconds.push_back(ours.seconds);
    curl_seconds.push_back(curl.seconds);
    ours_peak = std::max(ours_peak, ours.peak_kib);
    curl_peak = std::max(curl_peak, curl.peak_kib);
    std::printf("%-6d %14.1f %14.1f %12ld %12ld\n", round, megabytes / ours.seconds, megabytes / curl.seconds,
                ours.peak_kib, curl.peak_kib);
  }
  server.stop();
  serving.join();
  std::filesystem::remove_all(folder);
  if (!all_ok) {
    std::printf("FAILED: a download did not complete with the full size\n");
    return 1;
  }

  double ratio = Median(curl_seconds) / Median(ours_seconds);
  std::printf("median throughput: ours %.1f MB/s, curl %.1f MB/s\n", megabytes / Median(ours_seconds),
              megabytes / Median(curl_seconds));
  std::printf("throughput ratio (ours / curl): %.2f (target >= 0.90)\n", ratio);
  std::printf("peak memory: ours %ld KiB, curl %ld KiB, file %zu KiB\n", ours_peak, curl_peak, size >> 10);
  std::printf("peak memory ratio (ours / curl): %.2f\n", static_cast<double>(ours_peak) / curl_peak);
  return 0;
}
