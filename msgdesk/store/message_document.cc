#include "msgdesk/store/message_document.h"

#include <filesystem>
#include <system_error>

#include "msgdesk/store/message_date.h"

namespace orn::store {
namespace {

constexpr std::string_view kRoot = "message";

std::string ElementPath(std::string_view element) {
  std::string path(kRoot);
  path += '/';
  path += element;
  return path;
}

}  // namespace

MessageDocument::FileStamp MessageDocument::StampOf(const std::string& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  if (error) return {};
  auto modified = std::filesystem::last_write_time(path, error);
  if (error) return {};
  return {static_cast<int64_t>(size),
          static_cast<int64_t>(modified.time_since_epoch().count())};
}

MessageDocument MessageDocument::Load(const std::string& path) {
  MessageDocument document;
  document.path_ = path;
  document.loaded_stamp_ = StampOf(path);
  document.xml_ = platform::XmlDocument::Load(path);
  document.is_message_ = document.xml_.IsLoaded() && document.xml_.Root().Name() == kRoot;
  return document;
}

std::string MessageDocument::Text(std::string_view element) const {
  if (!is_message_) return {};
  return xml_.SelectFirst(ElementPath(element)).Text();
}

bool MessageDocument::Has(std::string_view element) const {
  return is_message_ && xml_.SelectFirst(ElementPath(element)).IsValid();
}

bool MessageDocument::WriteBack() {
  if (!is_message_ || StampOf(path_) != loaded_stamp_) return false;
  if (!xml_.Save(path_).ok()) return false;
  loaded_stamp_ = StampOf(path_);
  return true;
}

std::string MessageDocument::StampDateReceived(const std::tm& now) {
  if (!is_message_) return {};
  platform::XmlNode received = xml_.SelectFirst(ElementPath("date_received"));
  std::string current = received.Text();
  if (received.IsValid() && !current.empty()) return current;
  std::string today = FormatMessageDate(now);
  if (received.IsValid()) {
    received.SetText(today);
  } else {
    xml_.Root().AppendElement("date_received", today);
  }
  WriteBack();
  return today;
}

bool MessageDocument::MarkAnnounced() {
  if (!is_message_) return false;
  xml_.Root().AppendElement("bubbleshown", "yes");
  return WriteBack();
}

std::string ReadXmlText(const std::string& path, std::string_view xpath) {
  return platform::XmlDocument::Load(path).SelectFirst(xpath).Text();
}

bool AppendXmlElement(const std::string& path, std::string_view parent, std::string_view name,
                      std::string_view text) {
  platform::XmlDocument document = platform::XmlDocument::Load(path);
  platform::XmlNode node = document.SelectFirst(parent);
  if (!node.IsValid()) return false;
  node.AppendElement(name, text);
  return document.Save(path).ok();
}

bool SetXmlText(const std::string& path, std::string_view xpath, std::string_view text) {
  platform::XmlDocument document = platform::XmlDocument::Load(path);
  platform::XmlNode node = document.SelectFirst(xpath);
  if (!node.IsValid()) return false;
  node.SetText(text);
  return document.Save(path).ok();
}

}  // namespace orn::store
