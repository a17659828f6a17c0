// msgserver: a reference message server. Answers the polling engine's
// getMessageEnvelopes call (SOAP or servlet form, on one endpoint) from a
// catalogue folder and serves the message packages with their signatures.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tools/msgserver/catalogue.h"
#include "tools/msgserver/protocol.h"

namespace {

constexpr const char* kUsage =
    "Usage: msgserver --catalogue FOLDER [options]\n"
    "A message server for the polling engine. It answers the request that the\n"
    "engine posts (SOAP getMessageEnvelopes or the servlet form, on any path)\n"
    "with the messages of the catalogue that match the request's language,\n"
    "operating systems and machine types, and serves their packages under\n"
    "/packages/. See docs/msgserver.md for the catalogue format.\n"
    "\n"
    "Options:\n"
    "  --catalogue FOLDER   the message catalogue (required)\n"
    "  --port N             port to listen on (default 8080; 0 picks a free one)\n"
    "  --bind ADDRESS       address to listen on (default 127.0.0.1)\n"
    "  --cert FILE --key FILE\n"
    "                       serve https with this certificate and private key\n"
    "  --signing-key FILE   publisher private key (PEM) to sign built packages\n"
    "  --output FOLDER      where packages are built (default FOLDER/.built)\n"
    "  --base-url URL       address of the server as clients reach it, for the\n"
    "                       package locations (default: scheme://address:port)\n"
    "  --error TEXT         answer every request with an error element\n"
    "  --help               show this text\n"
    "Prints \"Listening on URL\" once ready; stops on SIGINT or SIGTERM.\n";

struct Options {
  orn::msgserver::CatalogueOptions catalogue;
  int port = 8080;
  std::string bind = "127.0.0.1";
  std::string cert, key, base_url, error_text;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "msgserver: %s\nTry msgserver --help.\n", message.c_str());
  return 2;
}

// Answers 0 to run, 1 after --help, 2 for a usage error.
int ParseOptions(int argc, char** argv, Options* options) {
  std::map<std::string, std::string*> text_options{
      {"--catalogue", &options->catalogue.folder}, {"--bind", &options->bind},
      {"--cert", &options->cert},                  {"--key", &options->key},
      {"--signing-key", &options->catalogue.signing_key},
      {"--output", &options->catalogue.output_folder},
      {"--base-url", &options->base_url},          {"--error", &options->error_text}};
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      std::fputs(kUsage, stdout);
      return 1;
    }
    if (i + 1 >= argc) return UsageError("missing value for " + name);
    std::string value = argv[++i];
    if (name == "--port") {
      char* end = nullptr;
      long port = std::strtol(value.c_str(), &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) return UsageError("bad port " + value);
      options->port = static_cast<int>(port);
    } else if (auto found = text_options.find(name); found != text_options.end()) {
      *found->second = value;
    } else {
      return UsageError("unknown option " + name);
    }
  }
  if (options->catalogue.folder.empty()) return UsageError("--catalogue is required");
  if (options->cert.empty() != options->key.empty()) return UsageError("--cert and --key go together");
  return 0;
}

void Answer(const Options& options, const orn::msgserver::Catalogue& catalogue, const std::string& package_base,
            const httplib::Request& request, httplib::Response& response) {
  orn::msgserver::ParsedRequest parsed;
  std::string problem;
  std::string document;
  if (!orn::msgserver::ParseRequestBody(request.body, &parsed, &problem)) {
    std::printf("%s %s: refused: %s\n", request.method.c_str(), request.path.c_str(), problem.c_str());
    document = orn::msgserver::ResponseDocument({}, package_base, problem);
  } else {
    auto messages = catalogue.MessagesFor(parsed.query);
    std::printf("%s %s: %s request, language \"%s\", %zu systems: %zu messages\n", request.method.c_str(),
                request.path.c_str(), parsed.soap ? "SOAP" : "servlet", parsed.query.language.c_str(),
                parsed.query.systems.size(), options.error_text.empty() ? messages.size() : 0);
    document = orn::msgserver::ResponseDocument(messages, package_base, options.error_text);
  }
  std::fflush(stdout);
  if (parsed.soap) {
    response.set_content(orn::msgserver::SoapResponse(document), "text/xml; charset=utf-8");
  } else {
    response.set_content(document, "text/xml; charset=utf-8");
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (int parsed = ParseOptions(argc, argv, &options); parsed != 0) return parsed == 1 ? 0 : 2;

  orn::msgserver::Catalogue catalogue;
  std::vector<std::string> warnings;
  std::string error;
  if (!catalogue.Load(options.catalogue, &warnings, &error)) {
    std::fprintf(stderr, "msgserver: %s\n", error.c_str());
    return 1;
  }
  for (const std::string& warning : warnings) std::fprintf(stderr, "msgserver: skipped %s\n", warning.c_str());

  bool https = !options.cert.empty();
  std::unique_ptr<httplib::Server> server =
      https ? std::make_unique<httplib::SSLServer>(options.cert.c_str(), options.key.c_str())
            : std::make_unique<httplib::Server>();
  if (!server->is_valid()) {
    std::fprintf(stderr, "msgserver: the certificate or key cannot be used\n");
    return 1;
  }
  int port = options.port == 0 ? server->bind_to_any_port(options.bind) :
             (server->bind_to_port(options.bind, options.port) ? options.port : -1);
  if (port <= 0) {
    std::fprintf(stderr, "msgserver: cannot listen on %s:%d\n", options.bind.c_str(), options.port);
    return 1;
  }
  std::string url = (https ? "https://" : "http://") + options.bind + ":" + std::to_string(port);
  std::string base = options.base_url.empty() ? url : options.base_url;
  if (base.back() == '/') base.pop_back();
  std::string package_base = base + "/packages/";

  server->set_mount_point("/packages", catalogue.output_folder());
  server->Post(".*", [&](const httplib::Request& request, httplib::Response& response) {
    Answer(options, catalogue, package_base, request, response);
  });
  std::printf("Loaded %zu messages; packages in %s\nListening on %s/\n", catalogue.messages().size(),
              catalogue.output_folder().c_str(), url.c_str());
  std::fflush(stdout);
  return server->listen_after_bind() ? 0 : 1;
}
