// MessageService: what the message server answers. A POST on any path is the
// engine's request, answered from the catalogue in force; GET or HEAD of
// /packages/NAME hands out a package or its signature. Safe to call from
// several threads at once.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tools/msgserver/catalogue.h"
#include "tools/msgserver/http_server.h"

namespace orn::msgserver {

inline constexpr const char* kPackagePath = "/packages/";

struct ServiceOptions {
  std::string package_base_url;  // where clients fetch packages; ends with "/"
  std::string error_text;        // not empty: every request is answered with it
  bool log_requests = true;      // one line per answered request on stdout
};

// The catalogue in force when a request arrives (null before there is one).
using CatalogueSource = std::function<std::shared_ptr<const Catalogue>()>;

class MessageService {
 public:
  MessageService(CatalogueSource catalogues, ServiceOptions options)
      : catalogues_(std::move(catalogues)), options_(std::move(options)) {}

  HttpReply Handle(const HttpRequest& request) const;

 private:
  HttpReply Answer(const Catalogue& catalogue, const HttpRequest& request) const;
  HttpReply Package(const Catalogue& catalogue, const HttpRequest& request) const;

  CatalogueSource catalogues_;
  ServiceOptions options_;
};

}  // namespace orn::msgserver
