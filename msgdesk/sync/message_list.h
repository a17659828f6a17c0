// The message list of the direct fetch ("mgs.xml"): the text of every
// "messages/mesg/src" element names one message document below the base
// address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orn::sync {

// The names in document order; empty when the file is missing or not XML.
std::vector<std::string> ReadMessageList(const std::string& path);

// A name that can only name a file in the message folder itself: not
// empty, no "\" or "/", no drive colon, no "..".
bool IsPlainDocumentName(std::string_view name);

}  // namespace orn::sync
