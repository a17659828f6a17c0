// One message document: an XML file with root "message" whose children carry
// the message (title, body, dates, link, launches...). Loaded once, read many
// times; the two write-backs (date received, announced) replace the file
// atomically and only when it still holds exactly what was loaded.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/xml_document.h"

namespace orn::store {

class MessageDocument {
 public:
  MessageDocument() = default;

  // Loads the file. A file that is missing, not well-formed or whose root is
  // not "message" loads as a document without elements.
  static MessageDocument Load(const std::string& path);
  // The document of these bytes, as read from the file at path.
  static MessageDocument FromBytes(const std::string& path, std::string_view bytes);

  const std::string& path() const { return path_; }
  // True when the file parsed and its root is "message".
  bool IsMessage() const { return is_message_; }

  // The text of the first element at "message/" + element ("title",
  // "launch1/app"); empty when missing.
  std::string Text(std::string_view element) const;
  bool Has(std::string_view element) const;

  // Makes sure "date_received" holds a date: appends the element holding
  // today when it is missing, fills it when it is empty, and writes the file
  // back. Answers the date the message now carries.
  std::string StampDateReceived(const std::tm& now);
  // Appends "bubbleshown" = "yes" and writes the file back.
  bool MarkAnnounced();

 private:
  // Notes the element unless one of its name is known already.
  void Index(const platform::XmlNode& child);
  // The first element at the path below the root ("title", "launch1/app").
  platform::XmlNode Find(std::string_view element) const;
  // Saves the document over its file unless the file changed since loading
  // (a producer still writing it, or replacing it): then nothing is written.
  bool WriteBack(platform::AtomicFileWriter::Flush flush);

  std::string path_;
  platform::XmlDocument xml_;
  bool is_message_ = false;
  // Hashes names so that lookups by string_view need no copy.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  // The root's child elements by name, the first of each name.
  std::unordered_map<std::string, platform::XmlNode, NameHash, std::equal_to<>> children_;
  size_t loaded_size_ = 0;
  uint64_t loaded_hash_ = 0;
};

// Document access by path: load, select the first node, read or change, save.
// A change the document cannot hold (text that is not UTF-8, a control
// character) or cannot write whole in its encoding leaves the file as it was
// and answers false.
std::string ReadXmlText(const std::string& path, std::string_view xpath);
[[nodiscard]] bool AppendXmlElement(const std::string& path, std::string_view parent, std::string_view name,
                      std::string_view text);
bool SetXmlText(const std::string& path, std::string_view xpath, std::string_view text);

}  // namespace orn::store
