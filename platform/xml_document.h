// XmlDocument: a small DOM over the XML parser. Documents are outside input:
// external entities, DTD loading and network access are off, and entity
// expansion attacks make the document fail to load. Text is answered as UTF-8
// whatever encoding the document declares; Save keeps the declared encoding.
//
// Paths are element names joined by "/" ("message/title"); from a document the
// first step names the root element, from a node the first step names a child.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace orn::platform {

struct XmlParseError {
  int line = 0;
  int column = 0;
  std::string reason;
};

class XmlDocument;

// A node of a loaded document; valid only while its document lives.
class XmlNode {
 public:
  XmlNode() = default;

  bool IsValid() const { return node_ != nullptr; }
  bool IsElement() const;
  std::string Name() const;
  // The text content of the node and its descendants.
  std::string Text() const;
  // The node serialised as XML text.
  std::string OuterXml() const;

  // Value of the named attribute; empty when missing.
  std::string Attribute(std::string_view name) const;
  // Value of the first attribute whatever its name; false when there is none.
  bool FirstAttributeValue(std::string* value) const;

  XmlNode SelectFirst(std::string_view path) const;
  std::vector<XmlNode> SelectAll(std::string_view path) const;
  // Child elements, all or those of one name, in document order.
  std::vector<XmlNode> ChildElements(std::string_view name = {}) const;
  // Every child node (elements, text, comments...) in document order.
  std::vector<XmlNode> ChildNodes() const;
  // Descendant elements of that name, in document order.
  std::vector<XmlNode> Descendants(std::string_view name) const;

  // Replaces the node's content by the text. Refused (false, nothing
  // changed) for text that is not UTF-8 or holds a character no XML document
  // may hold (NUL and other control characters but tab and line breaks).
  bool SetText(std::string_view text);
  // Appends a new element holding the text as the last child. Refused (an
  // invalid node, nothing appended) for such a text or a name that is not an
  // XML name.
  XmlNode AppendElement(std::string_view name, std::string_view text);

 private:
  friend class XmlDocument;
  explicit XmlNode(void* node) : node_(node) {}
  void* node_ = nullptr;
};

class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;

  // Loads a file; on failure IsLoaded() is false and error (if given) says why.
  static XmlDocument Load(const std::string& path, XmlParseError* error = nullptr);
  static XmlDocument Parse(std::string_view bytes, XmlParseError* error = nullptr);

  bool IsLoaded() const;
  XmlNode Root() const;
  XmlNode SelectFirst(std::string_view path) const;
  std::vector<XmlNode> SelectAll(std::string_view path) const;

  // Writes the document atomically (see files.h) in its declared encoding;
  // characters that encoding cannot hold are written as character
  // references. When the document cannot be written whole in it, nothing is
  // written and the status says so; when what it writes could not be loaded
  // again (an encoding that cannot carry the markup), it is written in UTF-8.
  FileStatus Save(const std::string& path) const;
  // The document's bytes as Save writes them; empty when it cannot be
  // written whole.
  std::string ToString() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Text escaped for XML character data and attribute values (& < > ").
std::string EscapeXml(std::string_view text);

}  // namespace orn::platform
