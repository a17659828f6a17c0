// Settings and memory of the direct message fetch, under HKLM
// "SOFTWARE\ORN\Messaging\Server": where the message list lies ("server",
// "file"), and which message documents were fetched already
// ("MessagesDownloaded": "mesg1", "mesg2", ... without gaps).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orn::sync {

inline constexpr const char* kServerKey = "SOFTWARE\\ORN\\Messaging\\Server";
inline constexpr const char* kDownloadedSubKey = "MessagesDownloaded";

struct FetchSettings {
  std::string base_url;   // "server", ending in "/"
  std::string list_file;  // "file", below the base
  // Administrator's "AllowHttpFetch" = "1": documents fetched over plain
  // http are accepted without a signature.
  bool allow_plain_http = false;
  // Publisher keys that sign documents ("PublisherKeys").
  std::vector<std::string> publisher_key_files;
};

// Nothing when the Server key does not open: the fetch is not configured.
std::optional<FetchSettings> ReadFetchSettings();

// The names recorded under MessagesDownloaded, in their order.
class DownloadedList {
 public:
  static DownloadedList Read();

  // Whether the name is recorded, letters compared without regard to case.
  bool Contains(std::string_view name) const;
  // Records the name as "mesg<n+1>" (also for a download that failed, so
  // that it is not tried again). A key that cannot be written is skipped.
  void Record(const std::string& name);

  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
};

}  // namespace orn::sync
