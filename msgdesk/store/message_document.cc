#include "msgdesk/store/message_document.h"

#include <functional>
#include <utility>

#include "platform/files.h"

#include "msgdesk/store/message_date.h"

namespace orn::store {
namespace {

constexpr std::string_view kRoot = "message";

uint64_t HashOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

}  // namespace

MessageDocument MessageDocument::Load(const std::string& path) {
  std::string bytes;
  if (!platform::ReadWholeFile(path, &bytes).ok()) {
    MessageDocument document;
    document.path_ = path;
    return document;
  }
  return FromBytes(path, bytes);
}

MessageDocument MessageDocument::FromBytes(const std::string& path, std::string_view bytes) {
  MessageDocument document;
  document.path_ = path;
  document.loaded_size_ = bytes.size();
  document.loaded_hash_ = HashOf(bytes);
  document.xml_ = platform::XmlDocument::Parse(bytes);
  document.is_message_ = document.xml_.IsLoaded() && document.xml_.Root().Name() == kRoot;
  if (document.is_message_) {
    for (const platform::XmlNode& child : document.xml_.Root().ChildElements()) {
      document.Index(child);
    }
  }
  return document;
}

void MessageDocument::Index(const platform::XmlNode& child) {
  children_.try_emplace(child.Name(), child);  // the first element of a name counts
}

platform::XmlNode MessageDocument::Find(std::string_view element) const {
  // A deeper path ("launch1/app") is the first match among all elements of
  // the path, not only below the first element of its first step.
  if (!is_message_) return {};
  if (element.find('/') != std::string_view::npos) return xml_.Root().SelectFirst(element);
  auto found = children_.find(element);
  return found == children_.end() ? platform::XmlNode() : found->second;
}

std::string MessageDocument::Text(std::string_view element) const { return Find(element).Text(); }

bool MessageDocument::Has(std::string_view element) const { return Find(element).IsValid(); }

bool MessageDocument::WriteBack(platform::AtomicFileWriter::Flush flush) {
  if (!is_message_) return false;
  // The file must still hold exactly what was parsed: a producer may be
  // writing or replacing it, and its version wins.
  std::string current;
  if (!platform::ReadWholeFile(path_, &current).ok() || current.size() != loaded_size_ ||
      HashOf(current) != loaded_hash_) {
    return false;
  }
  std::string saved = xml_.ToString();
  if (saved.empty()) return false;
  platform::AtomicFileWriter writer(path_, flush);
  if (!writer.Append(saved).ok() || !writer.Commit().ok()) return false;
  loaded_size_ = saved.size();
  loaded_hash_ = HashOf(saved);
  return true;
}

std::string MessageDocument::StampDateReceived(const std::tm& now) {
  if (!is_message_) return {};
  platform::XmlNode received = Find("date_received");
  std::string current = received.Text();
  if (received.IsValid() && !current.empty()) return current;
  std::string today = FormatMessageDate(now);
  if (received.IsValid()) {
    received.SetText(today);
  } else {
    Index(xml_.Root().AppendElement("date_received", today));
  }
  WriteBack(platform::AtomicFileWriter::Flush::ToDisk);
  return today;
}

bool MessageDocument::MarkAnnounced() {
  if (!is_message_) return false;
  Index(xml_.Root().AppendElement("bubbleshown", "yes"));
  // The mark only spares the user a second balloon: a crash may lose it
  // (never the document), so it is not waited onto the disk.
  return WriteBack(platform::AtomicFileWriter::Flush::Skip);
}

std::string ReadXmlText(const std::string& path, std::string_view xpath) {
  return platform::XmlDocument::Load(path).SelectFirst(xpath).Text();
}

bool AppendXmlElement(const std::string& path, std::string_view parent, std::string_view name,
                      std::string_view text) {
  platform::XmlDocument document = platform::XmlDocument::Load(path);
  platform::XmlNode node = document.SelectFirst(parent);
  if (!node.IsValid() || !node.AppendElement(name, text).IsValid()) return false;
  return document.Save(path).ok();
}

bool SetXmlText(const std::string& path, std::string_view xpath, std::string_view text) {
  platform::XmlDocument document = platform::XmlDocument::Load(path);
  platform::XmlNode node = document.SelectFirst(xpath);
  if (!node.IsValid() || !node.SetText(text)) return false;
  return document.Save(path).ok();
}

}  // namespace orn::store
