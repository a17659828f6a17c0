/*
 * Routes each request by method. A POST goes to Answer, which parses the body, finds the matching
 * messages and wraps the response document in SOAP when the request came that way. A GET or HEAD
 * under the package path goes to Package, which opens the named file. The catalogue is fetched
 * once per request through catalogues_ and held by shared_ptr until the reply is built, so one
 * request sees one catalogue throughout. Before any catalogue exists, every request gets 503.
 */
#include "tools/msgserver/message_service.h"

#include <cstdio>

#include "tools/msgserver/protocol.h"

namespace orn::msgserver {

HttpReply MessageService::Handle(const HttpRequest& request) const {
  std::shared_ptr<const Catalogue> catalogue = catalogues_();
  if (!catalogue) return HttpReply::Text(503, "No catalogue is published yet.\n");
  if (request.method == "POST") return Answer(*catalogue, request);
  if (request.method == "GET" || request.method == "HEAD") {
    if (request.target.starts_with(kPackagePath)) return Package(*catalogue, request);
    return HttpReply::Text(404, "Not found.\n");
  }
  HttpReply reply = HttpReply::Text(405, "Only POST, GET and HEAD are answered.\n");
  reply.headers.emplace_back("Allow", "POST, GET, HEAD");
  return reply;
}

// A body that fails to parse is still answered 200, with a response document that carries the
// parse error and no messages. The log line reports 0 messages whenever error_text is set, since
// every answer then carries that text.
HttpReply MessageService::Answer(const Catalogue& catalogue, const HttpRequest& request) const {
  ParsedRequest parsed;
  std::string document;
  // Copied into a std::string because printf's %s needs a NUL-terminated string, and the
  // string_view target is not one.
  std::string path(request.target);
  if (const ServerStatus status = ParseRequestBody(request.body, &parsed); !status.ok()) {
    if (options_.log_requests) std::printf("POST %s: refused: %s\n", path.c_str(), status.error.c_str());
    document = ResponseDocument({}, options_.package_base_url, status.error);
  } else {
    auto messages = catalogue.MessagesFor(parsed.query);
    if (options_.log_requests) {
      std::printf("POST %s: %s request, language \"%s\", %zu systems: %zu messages\n", path.c_str(),
                  parsed.soap ? "SOAP" : "servlet", parsed.query.language.c_str(), parsed.query.systems.size(),
                  options_.error_text.empty() ? messages.size() : 0);
    }
    document = ResponseDocument(messages, options_.package_base_url, options_.error_text);
  }
  if (options_.log_requests) std::fflush(stdout);
  return HttpReply::Text(200, parsed.soap ? SoapResponse(document) : document, "text/xml; charset=utf-8");
}

HttpReply MessageService::Package(const Catalogue& catalogue, const HttpRequest& request) const {
  // Strips the prefix and then any query string, so "/packages/a.zip?x=1" gives "a.zip".
  std::string_view name = request.target.substr(std::string_view(kPackagePath).size());
  name = name.substr(0, name.find('?'));
  platform::FileStatus status;
  HttpReply reply;
  reply.file = catalogue.OpenPackage(name, &status);
  // Only FileError::NotFound becomes 404; every other failure to open the file becomes 500.
  if (!status.ok()) {
    return HttpReply::Text(status.error == platform::FileError::NotFound ? 404 : 500,
                           status.error == platform::FileError::NotFound ? "Not found.\n" : "The file cannot be read.\n");
  }
  reply.content_type = name.ends_with(".zip") ? "application/zip" : "application/octet-stream";
  return reply;
}

}  // namespace orn::msgserver
