/*
 * Reads the document names from the fetch's message list, and decides whether a name can only
 * reach a file directly in the message folder.
 */
#include "msgdesk/sync/message_list.h"

#include "platform/xml_document.h"

namespace orn::sync {

std::vector<std::string> ReadMessageList(const std::string& path) {
  std::vector<std::string> names;
  platform::XmlDocument list = platform::XmlDocument::Load(path);
  if (!list.IsLoaded()) return names;
  // Each matching src element gives one name, with its case kept; a mesg element without src gives
  // nothing.
  for (const platform::XmlNode& source : list.SelectAll("messages/mesg/src")) {
    names.push_back(source.Text());
  }
  return names;
}

bool IsPlainDocumentName(std::string_view name) {
  return !name.empty() && name.find_first_of("\\/:") == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

}  // namespace orn::sync
