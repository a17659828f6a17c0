#include "platform/xml_document.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/globals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <cstring>
#include <mutex>
#include <utility>

namespace orn::platform {
namespace {

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ParserContextFree {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
struct XmlCharFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;
using ParserContextPtr = std::unique_ptr<xmlParserCtxt, ParserContextFree>;
using XmlCharPtr = std::unique_ptr<xmlChar, XmlCharFree>;

// No entity substitution, no DTD loading, no network; no raised size limits.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                              XML_PARSE_NOCDATA;

void InitialiseParserOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

const xmlChar* AsXml(const std::string& text) {
  return reinterpret_cast<const xmlChar*>(text.c_str());
}

std::string FromXml(const xmlChar* text) {
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

std::string TakeXmlString(xmlChar* text) {
  XmlCharPtr owned(text);
  return FromXml(owned.get());
}

xmlNode* AsNode(void* node) { return static_cast<xmlNode*>(node); }

bool NameIs(const xmlNode* node, std::string_view name) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE || node->name == nullptr) return false;
  return name == reinterpret_cast<const char*>(node->name);
}

// The steps of a path ("a/b/c"); empty steps are dropped.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> steps;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    if (!step.empty()) steps.push_back(step);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return steps;
}

// Appends to out every element reached from the children of parent by steps;
// stops after the first when first_only is set.
void CollectByPath(xmlNode* parent, const std::vector<std::string_view>& steps, size_t index,
                   bool first_only, std::vector<xmlNode*>* out) {
  for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (!NameIs(child, steps[index])) continue;
    if (index + 1 == steps.size()) {
      out->push_back(child);
    } else {
      CollectByPath(child, steps, index + 1, first_only, out);
    }
    if (first_only && !out->empty()) return;
  }
}

// True when the first step of path names root; rest gets the other steps.
bool RootMatches(const XmlNode& root, std::string_view path, std::string_view* rest) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  *rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  return root.IsValid() && !first.empty() && root.Name() == first;
}

void CollectDescendants(xmlNode* parent, std::string_view name, std::vector<xmlNode*>* out) {
  for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (NameIs(child, name)) out->push_back(child);
    CollectDescendants(child, name, out);
  }
}

// What the parser reports, kept per parse so that parses on several threads
// never share error state.
struct ParseReport {
  XmlParseError first_error;
  bool has_error = false;

  void Record(int line, int column, std::string reason) {
    if (has_error) return;
    has_error = true;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    first_error = {line, column, std::move(reason)};
  }
};

ParseReport* ReportOf(void* user_data) {
  auto* context = static_cast<xmlParserCtxt*>(user_data);
  return static_cast<ParseReport*>(context->_private);
}

void OnStructuredError(void* user_data, xmlError* error) {
  if (error == nullptr || error->level < XML_ERR_ERROR) return;
  ParseReport* report = ReportOf(user_data);
  report->Record(error->line, error->int2, error->message ? error->message : "parse error");
}

// Entity declarations are refused outright: a message from outside has no use
// for them, and refusing them stops both external-entity reads and expansion
// bombs before anything is expanded.
void RefuseEntity(void* user_data) {
  auto* context = static_cast<xmlParserCtxt*>(user_data);
  int line = context->input ? context->input->line : 0;
  int column = context->input ? context->input->col : 0;
  ReportOf(user_data)->Record(line, column, "entity declarations are not allowed");
  xmlStopParser(context);
}

void OnEntityDecl(void* user_data, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  RefuseEntity(user_data);
}

void OnUnparsedEntityDecl(void* user_data, const xmlChar*, const xmlChar*, const xmlChar*,
                          const xmlChar*) {
  RefuseEntity(user_data);
}

ParserContextPtr NewGuardedContext(ParseReport* report) {
  ParserContextPtr context(xmlNewParserCtxt());
  if (!context) return context;
  context->_private = report;
  context->sax->serror = OnStructuredError;
  context->sax->entityDecl = OnEntityDecl;
  context->sax->unparsedEntityDecl = OnUnparsedEntityDecl;
  context->sax->resolveEntity = nullptr;
  return context;
}

// Parses a whole document; null (and error filled) when it is not
// well-formed, has no root element or declares entities.
DocPtr ParseBytes(std::string_view bytes, const std::string& name, XmlParseError* error) {
  InitialiseParserOnce();
  ParseReport report;
  auto fail = [&](const char* reason) {
    report.Record(0, 0, reason);
    if (error) *error = report.first_error;
    return DocPtr();
  };
  if (bytes.empty()) return fail("document is empty");
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return fail("document too large");
  ParserContextPtr context = NewGuardedContext(&report);
  if (!context) return fail("out of memory");
  DocPtr doc(xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()),
                               name.empty() ? nullptr : name.c_str(), nullptr, kParseOptions));
  if (!doc || !context->wellFormed || report.has_error) return fail("parse error");
  if (xmlDocGetRootElement(doc.get()) == nullptr) return fail("document has no root element");
  return doc;
}

// Records whether libxml2 reported an error on this thread while it lives,
// instead of letting the library print it: the serialiser reports a text it
// cannot encode only this way, and then answers a truncated document.
class SerialiseErrorCapture {
 public:
  SerialiseErrorCapture()
      : previous_handler_(xmlStructuredError), previous_context_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(this, &SerialiseErrorCapture::Record);
  }
  ~SerialiseErrorCapture() { xmlSetStructuredErrorFunc(previous_context_, previous_handler_); }
  SerialiseErrorCapture(const SerialiseErrorCapture&) = delete;
  SerialiseErrorCapture& operator=(const SerialiseErrorCapture&) = delete;

  bool failed() const { return failed_; }

 private:
  static void Record(void* capture, xmlError*) { static_cast<SerialiseErrorCapture*>(capture)->failed_ = true; }

  xmlStructuredErrorFunc previous_handler_;
  void* previous_context_;
  bool failed_ = false;
};

// The code point of the UTF-8 sequence at text[*at], advancing *at past it;
// -1 for a byte that starts no well-formed sequence (overlong forms and
// surrogates included).
long NextCodePoint(std::string_view text, size_t* at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(*at);
  if (lead < 0x80) {
    ++*at;
    return lead;
  }
  size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  if (length == 0 || *at + length > text.size()) return -1;
  long code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(*at + i) & 0xC0) != 0x80) return -1;
    code = (code << 6) | (byte(*at + i) & 0x3F);
  }
  static constexpr long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
  *at += length;
  return code;
}

// True when the text is UTF-8 made only of characters an XML document may
// hold (no NUL, no other control character but tab, line feed and return).
bool IsXmlText(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    long code = NextCodePoint(text, &at);
    if (code < 0) return false;
    bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                   (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
    if (!allowed) return false;
  }
  return true;
}

}  // namespace

struct XmlDocument::Impl {
  DocPtr doc;
};

XmlDocument::XmlDocument() = default;
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

XmlDocument XmlDocument::Parse(std::string_view bytes, XmlParseError* error) {
  XmlDocument result;
  DocPtr doc = ParseBytes(bytes, "", error);
  if (doc) {
    result.impl_ = std::make_unique<Impl>();
    result.impl_->doc = std::move(doc);
  }
  return result;
}

XmlDocument XmlDocument::Load(const std::string& path, XmlParseError* error) {
  std::string bytes;
  FileStatus status = ReadWholeFile(path, &bytes);
  if (!status.ok()) {
    if (error) *error = {0, 0, "cannot read " + path + ": " + status.message};
    return {};
  }
  XmlDocument result;
  DocPtr doc = ParseBytes(bytes, path, error);
  if (doc) {
    result.impl_ = std::make_unique<Impl>();
    result.impl_->doc = std::move(doc);
  }
  return result;
}

bool XmlDocument::IsLoaded() const { return impl_ && impl_->doc; }

XmlNode XmlDocument::Root() const {
  return XmlNode(IsLoaded() ? xmlDocGetRootElement(impl_->doc.get()) : nullptr);
}

// From the document the first step names the root; the rest is a path
// from the root.
XmlNode XmlDocument::SelectFirst(std::string_view path) const {
  std::string_view rest;
  if (!RootMatches(Root(), path, &rest)) return {};
  return rest.empty() ? Root() : Root().SelectFirst(rest);
}

std::vector<XmlNode> XmlDocument::SelectAll(std::string_view path) const {
  std::string_view rest;
  if (!RootMatches(Root(), path, &rest)) return {};
  return rest.empty() ? std::vector<XmlNode>{Root()} : Root().SelectAll(rest);
}

namespace {

// The document's bytes in the encoding, declared as such; empty when the
// encoder refuses anything but characters it cannot hold (those are written
// as character references).
std::string Serialise(xmlDoc* doc, const char* encoding) {
  xmlChar* buffer = nullptr;
  int size = 0;
  SerialiseErrorCapture errors;
  xmlDocDumpMemoryEnc(doc, &buffer, &size, encoding);
  XmlCharPtr owned(buffer);
  if (!owned || size < 0 || errors.failed()) return {};
  return std::string(reinterpret_cast<const char*>(owned.get()), static_cast<size_t>(size));
}

}  // namespace

std::string XmlDocument::ToString() const {
  if (!IsLoaded()) return {};
  const char* encoding = reinterpret_cast<const char*>(impl_->doc->encoding);
  if (encoding == nullptr) return Serialise(impl_->doc.get(), "UTF-8");
  std::string bytes = Serialise(impl_->doc.get(), encoding);
  // Some encodings a reader accepts cannot carry the markup when written
  // (UTF-7 spells "<" as "+ADw-", declaration included): such a document is
  // written in UTF-8 rather than as a file no reader can load. UTF-8 itself,
  // however spelled, is the tree's own form and needs no such check.
  if (bytes.empty() || xmlParseCharEncoding(encoding) == XML_CHAR_ENCODING_UTF8 || Parse(bytes).IsLoaded()) {
    return bytes;
  }
  return Serialise(impl_->doc.get(), "UTF-8");
}

FileStatus XmlDocument::Save(const std::string& path) const {
  if (!IsLoaded()) return {FileError::Other, 0, "no document loaded"};
  std::string bytes = ToString();
  if (bytes.empty()) return {FileError::Other, 0, "the document cannot be written in its encoding"};
  return WriteFileAtomically(path, bytes);
}

bool XmlNode::IsElement() const { return node_ && AsNode(node_)->type == XML_ELEMENT_NODE; }

std::string XmlNode::Name() const {
  return node_ ? FromXml(AsNode(node_)->name) : std::string();
}

std::string XmlNode::Text() const {
  if (!node_) return {};
  xmlNode* node = AsNode(node_);
  if (node->type != XML_ELEMENT_NODE && node->type != XML_DOCUMENT_NODE) {
    return TakeXmlString(xmlNodeGetContent(node));
  }
  // The text of every text and CDATA node below, in document order, gathered
  // into one string that grows by doubling (a long text stays linear).
  std::string text;
  xmlNode* current = node->children;
  while (current != nullptr) {
    if (current->type == XML_TEXT_NODE || current->type == XML_CDATA_SECTION_NODE) {
      if (current->content) text += reinterpret_cast<const char*>(current->content);
    } else if (current->type == XML_ELEMENT_NODE && current->children != nullptr) {
      current = current->children;
      continue;
    }
    while (current != node && current->next == nullptr) current = current->parent;
    if (current == node) break;
    current = current->next;
  }
  return text;
}

std::string XmlNode::OuterXml() const {
  if (!node_) return {};
  xmlNode* node = AsNode(node_);
  xmlBuffer* buffer = xmlBufferCreate();
  if (buffer == nullptr) return {};
  xmlNodeDump(buffer, node->doc, node, 0, 0);
  std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                   static_cast<size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return text;
}

std::string XmlNode::Attribute(std::string_view name) const {
  if (!IsElement()) return {};
  std::string key(name);
  return TakeXmlString(xmlGetProp(AsNode(node_), AsXml(key)));
}

bool XmlNode::FirstAttributeValue(std::string* value) const {
  if (!IsElement() || AsNode(node_)->properties == nullptr) return false;
  xmlAttr* attribute = AsNode(node_)->properties;
  *value = TakeXmlString(xmlNodeListGetString(AsNode(node_)->doc, attribute->children, 1));
  return true;
}

XmlNode XmlNode::SelectFirst(std::string_view path) const {
  std::vector<std::string_view> steps = SplitPath(path);
  if (!node_ || steps.empty()) return {};
  std::vector<xmlNode*> found;
  CollectByPath(AsNode(node_), steps, 0, true, &found);
  return found.empty() ? XmlNode() : XmlNode(found.front());
}

std::vector<XmlNode> XmlNode::SelectAll(std::string_view path) const {
  std::vector<std::string_view> steps = SplitPath(path);
  if (!node_ || steps.empty()) return {};
  std::vector<xmlNode*> found;
  CollectByPath(AsNode(node_), steps, 0, false, &found);
  std::vector<XmlNode> nodes;
  for (xmlNode* node : found) nodes.push_back(XmlNode(node));
  return nodes;
}

std::vector<XmlNode> XmlNode::ChildElements(std::string_view name) const {
  std::vector<XmlNode> children;
  if (!node_) return children;
  for (xmlNode* child = AsNode(node_)->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (name.empty() || NameIs(child, name)) children.push_back(XmlNode(child));
  }
  return children;
}

std::vector<XmlNode> XmlNode::ChildNodes() const {
  std::vector<XmlNode> children;
  if (!node_) return children;
  for (xmlNode* child = AsNode(node_)->children; child != nullptr; child = child->next) {
    children.push_back(XmlNode(child));
  }
  return children;
}

std::vector<XmlNode> XmlNode::Descendants(std::string_view name) const {
  std::vector<xmlNode*> found;
  if (node_) CollectDescendants(AsNode(node_), name, &found);
  std::vector<XmlNode> nodes;
  for (xmlNode* node : found) nodes.push_back(XmlNode(node));
  return nodes;
}

bool XmlNode::SetText(std::string_view text) {
  if (!node_ || !IsXmlText(text) || text.size() > static_cast<size_t>(INT32_MAX)) return false;
  xmlNode* node = AsNode(node_);
  // Remove the old content, then add the text as one text node (taken
  // literally: "&" and "<" are characters, not markup).
  xmlNodeSetContent(node, nullptr);
  if (text.empty()) return true;
  xmlNode* text_node = xmlNewDocTextLen(node->doc, reinterpret_cast<const xmlChar*>(text.data()),
                                        static_cast<int>(text.size()));
  if (text_node == nullptr) return false;
  if (xmlAddChild(node, text_node) == nullptr) {
    xmlFreeNode(text_node);
    return false;
  }
  return true;
}

XmlNode XmlNode::AppendElement(std::string_view name, std::string_view text) {
  if (!IsElement() || !IsXmlText(text)) return {};
  xmlNode* parent = AsNode(node_);
  std::string element_name(name);
  if (name.find('\0') != std::string_view::npos || xmlValidateName(AsXml(element_name), 0) != 0) return {};
  xmlNode* element = xmlNewDocNode(parent->doc, nullptr, AsXml(element_name), nullptr);
  if (element == nullptr) return {};
  if (xmlAddChild(parent, element) == nullptr) {
    xmlFreeNode(element);
    return {};
  }
  XmlNode appended(element);
  appended.SetText(text);
  return appended;
}

std::string EscapeXml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c; break;
    }
  }
  return escaped;
}

}  // namespace orn::platform
