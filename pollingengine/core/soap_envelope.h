// The two forms in which the request goes to the message server: the SOAP
// call getMessageEnvelopes and the servlet form body.
#pragma once

#include <string>
#include <string_view>

namespace orn::engine {

inline constexpr const char* kResponseFileName = "velresponse.xml";
inline constexpr const char* kSoapResponseFileName = "velsoapresponse.xml";
inline constexpr const char* kRequestCopyFileName = "velrequest.xml";

// The request made safe as XML character data: "&" first, then "<", ">" and
// the double quote.
std::string EscapeForSoap(std::string_view request);

// The whole SOAP envelope, one line.
std::string BuildSoapEnvelope(std::string_view server_url, std::string_view request,
                              std::string_view service_namespace);

// "method=MessageEnvelopes&path=<url>&xml=<request>", nothing encoded.
std::string BuildServletBody(std::string_view server_url, std::string_view request);

// The response path with a trailing "velresponse.xml" replaced by
// "velsoapresponse.xml"; any other path stays as it is.
std::string SoapResponsePath(std::string_view response_path);

}  // namespace orn::engine
