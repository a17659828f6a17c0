/*
 * Builds the two bodies that carry a request to the message server, and works out where a SOAP
 * answer is stored. The first is a one-line SOAP envelope that calls getMessageEnvelopes, with the
 * server URL as sPath and the escaped request as sXml. The second is a form body that carries both
 * as they stand. Only the request goes through EscapeForSoap; the URL and the namespace are
 * inserted unchanged.
 */
#include "pollingengine/core/soap_envelope.h"

#include "platform/xml_document.h"

namespace orn::engine {
namespace {

constexpr const char* kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>";
constexpr const char* kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kSchemaNamespace = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kEncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";

}  // namespace

std::string EscapeForSoap(std::string_view request) {
  // One pass over the text gives what replacing "&" first and then "<", ">"
  // and the double quote gives.
  return platform::EscapeXml(request);
}

std::string BuildSoapEnvelope(std::string_view server_url, std::string_view request,
                              std::string_view service_namespace) {
  // The declaration runs straight into the envelope with no line break, so the whole call stays on
  // one line.
  std::string envelope = kXmlDeclaration;
  envelope += "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"";
  envelope += kEnvelopeNamespace;
  envelope += "\" xmlns:xsi=\"";
  envelope += kSchemaInstanceNamespace;
  envelope += "\"\txmlns:xsd=\"";
  envelope += kSchemaNamespace;
  envelope += "\"><SOAP-ENV:Body><ns1:getMessageEnvelopes SOAP-ENV:encodingStyle=\"";
  envelope += kEncodingNamespace;
  // ConfiguredServiceNamespaceNamesTheCall searches for exactly ` xmlns:ns1="<namespace>"><sPath`,
  // so the spacing and order of these pieces are relied on.
  envelope += "\" xmlns:ns1=\"";
  envelope += service_namespace;
  envelope += "\"><sPath xsi:type=\"xsd:string\">";
  envelope += server_url;
  envelope += "</sPath><sXml xsi:type=\"xsd:string\">";
  envelope += EscapeForSoap(request);
  envelope += "</sXml></ns1:getMessageEnvelopes></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  return envelope;
}

std::string BuildServletBody(std::string_view server_url, std::string_view request) {
  std::string body = "method=MessageEnvelopes&path=";
  body += server_url;
  body += "&xml=";
  body += request;
  return body;
}

std::string SoapResponsePath(std::string_view response_path) {
  std::string_view plain = kResponseFileName;
  std::string path(response_path);
  // The length check keeps compare from starting before the text begins. The match is on a suffix,
  // not a whole file name: "/tmp/velresponse.xml" becomes "/tmp/velsoapresponse.xml",
  // "/tmp/myvelresponse.xml" becomes "/tmp/myvelsoapresponse.xml", and "/tmp/other.xml" stays as
  // it is.
  if (path.size() >= plain.size() && path.compare(path.size() - plain.size(), plain.size(), plain) == 0) {
    path.replace(path.size() - plain.size(), plain.size(), kSoapResponseFileName);
  }
  return path;
}

}  // namespace orn::engine
