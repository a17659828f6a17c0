/*
 * Turns a posted body into a ParsedRequest and builds the answers sent back. ParseRequestBody
 * tells the two request forms apart by the servlet prefix. A form body carries its request
 * document after the xml field. Any other body is parsed as XML, and the text of its first sXml
 * element is taken. Either way the request document is then parsed into the MachineQuery.
 * ResponseDocument builds the msg list or the error, and SoapResponse wraps that document,
 * escaped, in a return element.
 */
#include "tools/msgserver/protocol.h"

#include <algorithm>
#include <cctype>

#include "platform/text.h"
#include "platform/xml_document.h"

namespace orn::msgserver {
namespace {

constexpr std::string_view kServletPrefix = "method=MessageEnvelopes&path=";
constexpr std::string_view kServletXml = "&xml=";

ServerStatus ParseRequestDocument(const std::string& document, MachineQuery* query) {
  platform::XmlParseError parse_error;
  platform::XmlDocument parsed = platform::XmlDocument::Parse(document, &parse_error);
  if (!parsed.IsLoaded()) return Failure("the request document does not parse: " + parse_error.reason);
  platform::XmlNode root = parsed.Root();
  platform::XmlNode language = root.SelectFirst("language");
  // A missing language element leaves the language empty instead of failing the request.
  query->language = language.IsValid() ? platform::AsciiUpper(language.Text()) : "";
  for (const platform::XmlNode& os : root.SelectAll("interr/os")) {
    MachineQuery::Os entry;
    entry.name = os.Attribute("name");
    for (const platform::XmlNode& mt : os.ChildElements("mt")) entry.machine_types.push_back(mt.Text());
    query->systems.push_back(std::move(entry));
  }
  return {};
}

}  // namespace

ServerStatus ParseRequestBody(std::string_view body, ParsedRequest* request) {
  *request = ParsedRequest();
  if (body.substr(0, kServletPrefix.size()) == kServletPrefix) {
    // The search starts after the prefix, so the path value may hold anything but "&xml=".
    // Everything after the field up to the end of the body is copied as it stands.
    size_t xml = body.find(kServletXml, kServletPrefix.size());
    if (xml == std::string_view::npos) return Failure("the form body has no xml field");
    request->request_document = std::string(body.substr(xml + kServletXml.size()));
  } else {
    request->soap = true;
    platform::XmlParseError parse_error;
    platform::XmlDocument envelope = platform::XmlDocument::Parse(body, &parse_error);
    if (!envelope.IsLoaded()) return Failure("the body is neither a form nor XML: " + parse_error.reason);
    // Descendants finds sXml at any depth, so the envelope's nesting and prefixes do not matter;
    // only the first one is used.
    std::vector<platform::XmlNode> documents = envelope.Root().Descendants("sXml");
    if (documents.empty()) return Failure("the SOAP call carries no sXml");
    request->request_document = documents.front().Text();
  }
  // request_document and soap stay set in *request even when this parse fails.
  return ParseRequestDocument(request->request_document, &request->query);
}

std::string ResponseDocument(const std::vector<const CatalogueMessage*>& messages, const std::string& package_base_url,
                             const std::string& error_text) {
  std::string document = "<messages>";
  // With an error text the messages are ignored: the answer is just
  // "<messages><error>…</error></messages>".
  if (!error_text.empty()) return document + "<error>" + platform::EscapeXml(error_text) + "</error></messages>";
  const std::string base = platform::EscapeXml(package_base_url);
  for (const CatalogueMessage* message : messages) {
    document.append("<msg id=\"").append(platform::EscapeXml(message->id)).append("\"><exp>");
    // No separator is added between base and package name: a base ending in "packages/" and
    // "welcome-1.zip" give "packages/welcome-1.zip".
    document.append(platform::EscapeXml(message->expires)).append("</exp><loc>").append(base);
    document.append(platform::EscapeXml(message->package_name)).append("</loc></msg>");
  }
  return document.append("</messages>");
}

std::string SoapResponse(const std::string& document) {
  // The whole document is escaped as text, so it travels as one string inside return.
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
             "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
             "<SOAP-ENV:Body><ns1:getMessageEnvelopesResponse xmlns:ns1=\"") +
         kServiceNamespace +
         "\" SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
         "<return xsi:type=\"xsd:string\">" +
         platform::EscapeXml(document) +
         "</return></ns1:getMessageEnvelopesResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

}  // namespace orn::msgserver
