// The request document: one line of XML that describes this machine and the
// messages wanted, built by the gather step and sent by the post step.
#pragma once

#include <string>

#include "pollingengine/core/system_info.h"
#include "transfer/download_client.h"
#include "transfer/engine_result.h"

namespace orn::engine {

// The host's properties that shape the request.
struct RequestProperties {
  std::string customer;
  int priority = 0;
  std::string source;
  std::string category;
  int language_type = 1;    // 2: system locale, 3: LangCode setting, other: user locale
  int bypass_gatherer = 0;  // non-zero: no os element for this machine
};

// The language code for the request, upper case, at most seven characters.
// A failing locale query gives "EN"; an empty or missing LangCode gives "".
std::string RequestLanguage(int language_type);

// The XML text of every child node of the profile's document element, in
// order. A profile that does not load logs and answers "".
std::string ProfilePart(const std::string& profile_path, transfer::TransferLog& log);

// The document itself. The property texts, os name and profile part go in as
// they stand.
std::string BuildRequestDocument(const RequestProperties& properties, const std::string& language,
                                 const SystemInfo& system_info, const std::string& profile_part);

// Writes the copy of the request (KeepGathered): kEngineSuccess, or
// kEngineRequestCopyFileError after logging the file error.
[[nodiscard]] EngineResult WriteRequestCopy(const std::string& path, const std::string& request,
                              transfer::TransferLog& log);

}  // namespace orn::engine
