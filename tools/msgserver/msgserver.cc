// msgserver: a reference message server. Answers the polling engine's
// getMessageEnvelopes call (SOAP or servlet form, on one endpoint) from a
// catalogue folder or a published release and serves the message packages
// with their signatures; publishes catalogues for a deployment of several
// instances behind a web server (docs/msgserver.md).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/open_file_limit.h"
#include "tools/msgserver/catalogue.h"
#include "tools/msgserver/http_server.h"
#include "tools/msgserver/message_service.h"
#include "tools/msgserver/release.h"

namespace {

using orn::msgserver::Catalogue;
using orn::msgserver::PublishedCatalogue;

constexpr const char* kUsage =
    "Usage: msgserver --catalogue FOLDER [options]\n"
    "       msgserver --published ROOT [options]\n"
    "       msgserver --catalogue FOLDER --publish ROOT [--keep N] [--signing-key FILE]\n"
    "A message server for the polling engine. It answers the request that the\n"
    "engine posts (SOAP getMessageEnvelopes or the servlet form, on any path)\n"
    "with the messages of the catalogue that match the request's language,\n"
    "operating systems and machine types, and serves their packages under\n"
    "/packages/. See docs/msgserver.md for the catalogue format.\n"
    "\n"
    "What it serves:\n"
    "  --catalogue FOLDER   a message catalogue, its packages built at start\n"
    "  --output FOLDER      where they are built (default FOLDER/.built)\n"
    "  --signing-key FILE   publisher private key (PEM) to sign built packages\n"
    "  --published ROOT     the release that ROOT/current names, followed when\n"
    "                       the link is switched to another one\n"
    "Publishing (builds, switches the link, exits):\n"
    "  --publish ROOT       build the catalogue into ROOT/releases/NAME and\n"
    "                       switch ROOT/current to it in one step\n"
    "  --keep N             releases kept, the new one included (default 3)\n"
    "Serving:\n"
    "  --port N             port to listen on (default 8080; 0 picks a free one)\n"
    "  --bind ADDRESS       address to listen on (default 127.0.0.1)\n"
    "  --cert FILE --key FILE\n"
    "                       serve https with this certificate and private key\n"
    "  --base-url URL       address of the server as clients reach it, for the\n"
    "                       package locations (default: scheme://address:port)\n"
    "  --error TEXT         answer every request with an error element\n"
    "  --quiet              no line per request\n"
    "Limits:\n"
    "  --threads N          event loops (default: one per processor)\n"
    "  --max-connections N  open connections (default 10000, and at most half\n"
    "                       the descriptors the process may open); past it new\n"
    "                       connections are answered 503 with Retry-After\n"
    "  --retry-after S      the Retry-After of a 503, in seconds (default 600)\n"
    "  --read-timeout S     to send a whole request (default 10)\n"
    "  --idle-timeout S     a kept-alive connection's wait (default 75)\n"
    "  --max-body BYTES     of a request (default 262144)\n"
    "  --help               show this text\n"
    "Prints \"Listening on URL\" once ready; stops on SIGINT or SIGTERM.\n";

// max_connections_given records whether --max-connections was typed. FitConnectionsToDescriptors
// then warns only when a user's own value is lowered, and the default is reduced without a
// message.
struct Options {
  orn::msgserver::CatalogueOptions catalogue;
  std::string published, publish;
  size_t keep = 3;
  int port = 8080;
  std::string bind = "127.0.0.1";
  std::string cert, key, base_url, error_text;
  bool quiet = false;
  orn::msgserver::ServerLimits limits;
  bool max_connections_given = false;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "msgserver: %s\nTry msgserver --help.\n", message.c_str());
  return 2;
}

// Accepts a base-10 number in [low, high] only when strtoll consumes the whole text. "12x" and ""
// fail, while " 12" passes because strtoll skips leading whitespace. An overflowing value is
// clamped by strtoll to LLONG_MAX or LLONG_MIN, and then fails the range check.
bool ParseNumber(const std::string& text, long long low, long long high, long long* value) {
  char* end = nullptr;
  long long number = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || number < low || number > high) return false;
  *value = number;
  return true;
}

// Sets the numeric options; false when the name is not one of them.
bool SetNumberOption(const std::string& name, long long value, Options* options) {
  using std::chrono::seconds;
  auto& limits = options->limits;
  if (name == "--port") options->port = static_cast<int>(value);
  else if (name == "--keep") options->keep = static_cast<size_t>(value);
  else if (name == "--threads") limits.threads = static_cast<unsigned>(value);
  else if (name == "--max-connections") limits.max_connections = static_cast<size_t>(value);
  else if (name == "--retry-after") limits.retry_after = seconds(value);
  else if (name == "--read-timeout") limits.read_timeout = seconds(value);
  else if (name == "--idle-timeout") limits.idle_timeout = seconds(value);
  else if (name == "--max-body") limits.max_body_bytes = static_cast<size_t>(value);
  else return false;
  return true;
}

// Answers 0 to run, 1 after --help, 2 for a usage error.
int ParseOptions(int argc, char** argv, Options* options) {
  // The map holds pointers into *options, so a matched option is written straight into its field.
  // A repeated option keeps its last value.
  std::map<std::string, std::string*> text_options{
      {"--catalogue", &options->catalogue.folder}, {"--bind", &options->bind},
      {"--cert", &options->cert},                  {"--key", &options->key},
      {"--signing-key", &options->catalogue.signing_key},
      {"--output", &options->catalogue.output_folder},
      {"--base-url", &options->base_url},          {"--error", &options->error_text},
      {"--published", &options->published},        {"--publish", &options->publish}};
  // Every name here must also be handled by SetNumberOption, whose false return is ignored below.
  // A name added to only one of the two would be accepted and then silently dropped.
  const std::map<std::string, std::pair<long long, long long>> number_ranges{
      {"--port", {0, 65535}},           {"--keep", {1, 1000}},          {"--threads", {1, 256}},
      {"--max-connections", {1, 1000000}}, {"--retry-after", {1, 86400}}, {"--read-timeout", {1, 3600}},
      {"--idle-timeout", {1, 3600}},    {"--max-body", {1, 1 << 30}}};
  // Every option except --help, -h and --quiet takes the next argument as its value, even one
  // starting with "--". So "--bind --port" sets bind to "--port".
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    // Returns at once, so options after --help are never checked.
    if (name == "--help" || name == "-h") {
      std::fputs(kUsage, stdout);
      return 1;
    }
    if (name == "--quiet") {
      options->quiet = true;
      continue;
    }
    if (i + 1 >= argc) return UsageError("missing value for " + name);
    std::string value = argv[++i];
    if (auto range = number_ranges.find(name); range != number_ranges.end()) {
      long long number = 0;
      if (!ParseNumber(value, range->second.first, range->second.second, &number)) {
        return UsageError("bad value " + value + " for " + name);
      }
      SetNumberOption(name, number, options);
      if (name == "--max-connections") options->max_connections_given = true;
    } else if (auto found = text_options.find(name); found != text_options.end()) {
      *found->second = value;
    } else {
      return UsageError("unknown option " + name);
    }
  }
  // Exactly one of --catalogue and --published must be given; both or neither is refused.
  if (options->catalogue.folder.empty() == options->published.empty()) {
    return UsageError("give either --catalogue or --published");
  }
  if (!options->publish.empty() && options->catalogue.folder.empty()) return UsageError("--publish needs --catalogue");
  if (options->cert.empty() != options->key.empty()) return UsageError("--cert and --key go together");
  return 0;
}

// Warnings are printed even when publishing fails. Old releases are listed only after a success,
// from result.removed.
int Publish(const Options& options) {
  orn::msgserver::PublishResult result;
  std::vector<std::string> warnings;
  const orn::msgserver::ServerStatus published =
      orn::msgserver::PublishCatalogue(options.catalogue, options.publish, options.keep, &result, &warnings);
  for (const std::string& warning : warnings) std::fprintf(stderr, "msgserver: skipped %s\n", warning.c_str());
  if (!published.ok()) {
    std::fprintf(stderr, "msgserver: %s\n", published.error.c_str());
    return 1;
  }
  for (const std::string& removed : result.removed) std::printf("Removed the old release %s\n", removed.c_str());
  std::printf("Published %zu messages as %s\n", result.messages, result.release_folder.c_str());
  return 0;
}

// Descriptors: one per connection and one per file being sent, and some to
// spare for the rest of the process.
void FitConnectionsToDescriptors(Options* options) {
  // Each connection may need two descriptors, its socket and a file being sent, after 64 are kept
  // spare. A limit of 1024 gives (1024 - 64) / 2 = 480 connections. A limit of 128 or less gives
  // 1.
  constexpr uint64_t kSpareDescriptors = 64;
  uint64_t descriptors = orn::platform::RaiseOpenFileLimit();
  uint64_t fitting = descriptors > 2 * kSpareDescriptors ? (descriptors - kSpareDescriptors) / 2 : 1;
  if (options->limits.max_connections <= fitting) return;
  if (options->max_connections_given) {
    std::fprintf(stderr, "msgserver: at most %llu connections fit the %llu descriptors this process may open\n",
                 static_cast<unsigned long long>(fitting), static_cast<unsigned long long>(descriptors));
  }
  options->limits.max_connections = fitting;
}

// Follows ROOT/current while the server runs: checks the link every second.
class ReleaseWatch {
 public:
  // Keeps a reference only, so the PublishedCatalogue must outlive this watch.
  explicit ReleaseWatch(PublishedCatalogue& catalogue) : catalogue_(catalogue) {}
  // stopping_ is set under the mutex before notify_all, so the thread cannot check the predicate,
  // miss the wake and sleep a further second. The join runs only if Start was called.
  ~ReleaseWatch() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  // Loads the release in force; false when there is none to serve.
  bool LoadFirst() { return Refresh() && catalogue_.current() != nullptr; }
  void Start() {
    // wait_for returns true only once stopping_ is set. Each one-second timeout runs Refresh
    // instead, while still holding mutex_, so the destructor waits for a refresh under way before
    // it can stop the loop.
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; })) Refresh();
    });
  }

 private:
  // A false from catalogue_.Refresh with no error text still counts as success here; only an error
  // text makes it fail. current() is dereferenced only after a true, when a release has just been
  // loaded.
  bool Refresh() {
    std::string release, error;
    if (catalogue_.Refresh(&release, &error)) {
      std::printf("Loaded the release %s: %zu messages\n", release.c_str(), catalogue_.current()->messages().size());
      std::fflush(stdout);
      return true;
    }
    if (!error.empty()) std::fprintf(stderr, "msgserver: %s\n", error.c_str());
    return error.empty();
  }

  PublishedCatalogue& catalogue_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // ParseOptions answers 1 after --help, which exits 0, and 2 after a usage error, which exits 2.
  if (int parsed = ParseOptions(argc, argv, &options); parsed != 0) return parsed == 1 ? 0 : 2;
  // Publishing mode builds, switches the link and exits without serving.
  if (!options.publish.empty()) return Publish(options);

  // What is served: a catalogue built now, or the published release.
  std::shared_ptr<const Catalogue> built;
  // Declared before watch and server, so it is destroyed after both: the watch thread and the
  // handlers stop using it first.
  std::unique_ptr<PublishedCatalogue> published;
  std::unique_ptr<ReleaseWatch> watch;
  orn::msgserver::CatalogueSource source;
  if (options.published.empty()) {
    auto catalogue = std::make_shared<Catalogue>();
    std::vector<std::string> warnings;
    const orn::msgserver::ServerStatus loaded = catalogue->Load(options.catalogue, &warnings);
    for (const std::string& warning : warnings) std::fprintf(stderr, "msgserver: skipped %s\n", warning.c_str());
    if (!loaded.ok()) {
      std::fprintf(stderr, "msgserver: %s\n", loaded.error.c_str());
      return 1;
    }
    std::printf("Loaded %zu messages; packages in %s\n", catalogue->messages().size(),
                catalogue->output_folder().c_str());
    built = catalogue;
    // The lambda owns a copy of the shared_ptr, so the built catalogue lives as long as the source
    // does.
    source = [built] { return built; };
  } else {
    published = std::make_unique<PublishedCatalogue>(options.published);
    watch = std::make_unique<ReleaseWatch>(*published);
    if (!watch->LoadFirst()) {
      std::fprintf(stderr, "msgserver: nothing is published in %s\n", options.published.c_str());
      return 1;
    }
    // A raw pointer is enough, because published outlives the server that calls this.
    source = [p = published.get()] { return p->current(); };
  }

  // Must run before the server is built, because the server takes its own copy of options.limits.
  FitConnectionsToDescriptors(&options);
  // The service is made once the address is known; nothing is answered before.
  std::optional<orn::msgserver::MessageService> service;
  // The handler dereferences service without a check. It is emplaced at the end of this setup,
  // before Run starts answering.
  orn::msgserver::HttpServer server(options.limits,
                                    [&service](const orn::msgserver::HttpRequest& request) { return service->Handle(request); });
  bool https = !options.cert.empty();
  std::string error;
  // TLS is set up before Listen. A bad certificate or key exits with status 1 before any port is
  // bound.
  if (https && !server.UseTls(options.cert, options.key, &error)) {
    std::fprintf(stderr, "msgserver: %s\n", error.c_str());
    return 1;
  }
  // With port 0 the bound port is only known from this return value, so the URL below uses it and
  // not options.port.
  uint16_t port = server.Listen(options.bind, static_cast<uint16_t>(options.port), &error);
  if (port == 0) {
    std::fprintf(stderr, "msgserver: %s\n", error.c_str());
    return 1;
  }
  bool ipv6 = options.bind.find(':') != std::string::npos;
  std::string host = ipv6 ? "[" + options.bind + "]" : options.bind;
  std::string url = (https ? "https://" : "http://") + host + ":" + std::to_string(port);
  std::string base = options.base_url.empty() ? url : options.base_url;
  if (base.back() == '/') base.pop_back();
  orn::msgserver::ServiceOptions service_options;
  service_options.error_text = options.error_text;
  service_options.log_requests = !options.quiet;
  service_options.package_base_url = base + orn::msgserver::kPackagePath;
  service.emplace(source, service_options);

  // The watch thread starts only after the service exists and the first release has been loaded.
  if (watch) watch->Start();
  // Printed only after the port is bound, so a caller can wait for this line before connecting.
  std::printf("Listening on %s/\n", url.c_str());
  std::fflush(stdout);
  // Blocks until SIGINT, SIGTERM or Stop(), then waits up to the default grace for requests under
  // way.
  server.Run();
  return 0;
}
