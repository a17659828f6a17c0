// PageGenerator: the message page, built from the template shipped beside the
// program by replacing its placeholders, with one entry per listed message
// made from the template's "generic message" block. Message texts enter the
// page as text (escaped), never as markup; only http and https addresses
// become web links.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "msgdesk/store/message_record.h"
#include "msgdesk/texts/interface_texts.h"

namespace orn::viewer {

inline constexpr std::string_view kBlockStartMarker = "<!-- generic message -->";
inline constexpr std::string_view kBlockEndMarker = "<!-- end generic message -->";

struct PageSettings {
  std::vector<std::string> machine_list;
  std::string machine_selection;     // "this", "all" or a machine type
  std::string image_folder;          // ends with a separator; written as its file address
  std::string program_files_folder;  // replaces "%programfiles%" in launches
};

// Answers whether a record is one of the new messages (shown marked "new").
using IsNewRecord = std::function<bool(const store::MessageRecord&)>;

// Replaces every occurrence of token in text by value in one pass: text that
// the replacement inserts is not searched again.
std::string ReplaceAll(std::string_view text, std::string_view token, std::string_view value);

// Text for HTML element content and double-quoted attributes.
std::string EscapeHtml(std::string_view text);

// True for an address that the page may offer as a web link (http, https).
bool IsWebAddress(std::string_view url);

// The machine selector of the page.
std::string BuildMachineSelector(const texts::InterfaceTexts& texts, const PageSettings& settings);

// Receives the page piece by piece, in order.
using PageSink = std::function<void(std::string_view)>;

// The whole page from the template and the ordered list; only records that
// are listed and present get an entry. Linear in the size of the result.
void GeneratePage(std::string_view template_text, const texts::InterfaceTexts& texts,
                  const PageSettings& settings, const std::vector<store::MessageRecord>& records,
                  const IsNewRecord& is_new, const PageSink& sink);
std::string GeneratePage(std::string_view template_text, const texts::InterfaceTexts& texts,
                         const PageSettings& settings,
                         const std::vector<store::MessageRecord>& records,
                         const IsNewRecord& is_new);

}  // namespace orn::viewer
