// The message server's side of the exchange: the request forms the engine
// posts (a SOAP call of getMessageEnvelopes, or a servlet form body) and the
// answers it reads (a msg list or an error element).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/msgserver/catalogue.h"
#include "tools/msgserver/server_status.h"

namespace orn::msgserver {

inline constexpr const char* kServiceNamespace = "urn:orn-messaging";

struct ParsedRequest {
  bool soap = false;
  std::string request_document;
  MachineQuery query;
};

// Reads a posted body; a failure when it is neither form or the request
// document does not parse.
ServerStatus ParseRequestBody(std::string_view body, ParsedRequest* request);

// The response document: a msg element (id attribute, exp, loc) per message,
// or one error element when error_text is not empty.
std::string ResponseDocument(const std::vector<const CatalogueMessage*>& messages, const std::string& package_base_url,
                             const std::string& error_text);

// The response document as the SOAP answer carries it (in a return element).
std::string SoapResponse(const std::string& document);

}  // namespace orn::msgserver
