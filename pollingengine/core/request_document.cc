/*
 * Builds the request text that describes this machine and the messages wanted. The language code
 * comes from the user locale, the system locale or the LangCode setting, depending on the language
 * type. The profile part is the outer XML of the profile root's children. The document joins the
 * properties, the language, an optional os element and the profile part inside data and interr. A
 * separate helper writes a copy of the request to a file and turns a write failure into a result
 * code.
 */
#include "pollingengine/core/request_document.h"

#include "platform/files.h"
#include "platform/locale.h"
#include "platform/setting_reads.h"
#include "platform/text.h"
#include "platform/xml_document.h"
#include "pollingengine/core/engine_settings.h"

namespace orn::engine {
namespace {

// The code is held in a buffer of eight bytes with its terminating zero.
constexpr size_t kLanguageCodeMaxLength = 7;
// Used whenever the locale query gives an empty language code; a LangCode setting never falls back
// to it.
constexpr const char* kFallbackLanguage = "EN";

std::string LocaleLanguageOrFallback(const platform::LocaleCodes& codes) {
  return codes.language.empty() ? kFallbackLanguage : codes.language;
}

std::string ConfiguredLanguage() {
  return platform::StringSetting(platform::Hive::LocalMachine, kMessagingKey, "LangCode", kSettingBufferSize);
}

void AppendElement(std::string* document, const char* name, const std::string& text) {
  *document += '<';
  *document += name;
  *document += '>';
  *document += text;
  *document += "</";
  *document += name;
  *document += '>';
}

std::string OsElement(const SystemInfo& system_info) {
  return "<os name=\"" + system_info.os_name + "\"><mt>" + system_info.machine_type + "</mt></os>";
}

}  // namespace

// Language type 1, or any value other than 2 or 3, takes the user's default locale.
std::string RequestLanguage(int language_type) {
  std::string code;
  switch (language_type) {
    case 2:
      code = LocaleLanguageOrFallback(platform::SystemDefaultLocale());
      break;
    case 3:
      code = ConfiguredLanguage();
      break;
    default:
      code = LocaleLanguageOrFallback(platform::UserDefaultLocale());
      break;
  }
  // The code is cut before it is upper-cased, so a nine-character code keeps only its first seven
  // characters.
  if (code.size() > kLanguageCodeMaxLength) code.resize(kLanguageCodeMaxLength);
  return platform::AsciiUpper(code);
}

std::string ProfilePart(const std::string& profile_path, transfer::TransferLog& log) {
  platform::XmlDocument profile = platform::XmlDocument::Load(profile_path);
  if (!profile.IsLoaded()) {
    log.Write("Failed to load MTM/OS profile: " + profile_path);
    return {};
  }
  platform::XmlNode root = profile.Root();
  if (!root.IsValid()) {
    log.Write("An error occurred while reading in the profile info.");
    return {};
  }
  std::string part;
  // Only the root's children are kept, not the root element itself; a root "<p><a/><b/></p>" gives
  // "<a/><b/>".
  for (const platform::XmlNode& child : root.ChildNodes()) part += child.OuterXml();
  return part;
}

std::string BuildRequestDocument(const RequestProperties& properties, const std::string& language,
                                 const SystemInfo& system_info, const std::string& profile_part) {
  std::string document = "<data>";
  AppendElement(&document, "customer", properties.customer);
  // A priority of 0 gives an empty "<priority></priority>"; a priority of 5 gives
  // "<priority>5</priority>".
  AppendElement(&document, "priority",
                properties.priority == 0 ? std::string() : std::to_string(properties.priority));
  AppendElement(&document, "source", properties.source);
  AppendElement(&document, "category", properties.category);
  AppendElement(&document, "language", language);
  document += "<interr>";
  // The os element is left out when the gatherer is bypassed or no os name is known; the profile
  // part follows either way.
  if (properties.bypass_gatherer == 0 && !system_info.os_name.empty()) {
    document += OsElement(system_info);
  }
  document += profile_part;
  document += "</interr></data>";
  return document;
}

EngineResult WriteRequestCopy(const std::string& path, const std::string& request,
                              transfer::TransferLog& log) {
  // On failure the file's system code is logged as the errno.
  platform::FileStatus status = platform::WriteFileAtomically(path, request);
  if (status.ok()) return kEngineSuccess;
  log.Write("Exception in writing request xml file.");
  log.Write("Errno: " + std::to_string(status.system_code));
  return kEngineRequestCopyFileError;
}

}  // namespace orn::engine
