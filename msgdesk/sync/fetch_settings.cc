/*
 * Reads where the direct fetch finds its message list, and keeps the names of documents already
 * fetched as numbered string values under the Server key's MessagesDownloaded subkey.
 * ReadFetchSettings takes the base address and list file from the Server key, the plain-http
 * allowance from the Messaging key and the publisher key files from the package trust settings.
 * DownloadedList::Read loads mesg1, mesg2, ... until the first number that does not read, Contains
 * compares the names without regard to case, and Record writes the next number after the names
 * already held, so Read must come before Record.
 */
#include "msgdesk/sync/fetch_settings.h"

#include "msgdesk/texts/interface_texts.h"
#include "platform/registry.h"
#include "platform/setting_reads.h"
#include "platform/text.h"
#include "transfer/package_settings.h"

namespace orn::sync {
namespace {

constexpr const char* kMessagingKey = "SOFTWARE\\ORN\\Messaging";

// The 1-based value name of a record: 3 gives "mesg3".
std::string RecordName(size_t number) { return "mesg" + std::to_string(number); }

}  // namespace

std::optional<FetchSettings> ReadFetchSettings() {
  const platform::RegistryKey key = platform::OpenSettingsKey(platform::Hive::LocalMachine, kServerKey);
  if (!key.IsOpen()) return std::nullopt;
  FetchSettings settings;
  settings.base_url = key.StringOr("server", texts::kStringSettingBuffer);
  if (settings.base_url.empty() || settings.base_url.back() != '/') settings.base_url += '/';
  settings.list_file = key.StringOr("file", texts::kStringSettingBuffer);
  // Only the exact text "1" allows plain http; any other value leaves it off.
  settings.allow_plain_http = texts::ReadStringSetting(kMessagingKey, "AllowHttpFetch") == "1";
  settings.publisher_key_files = transfer::ReadPackageTrust().publisher_key_files;
  return settings;
}

DownloadedList DownloadedList::Read() {
  DownloadedList list;
  const platform::RegistryKey key =
      platform::OpenSettingsKey(platform::Hive::LocalMachine, std::string(kServerKey) + "\\" + kDownloadedSubKey);
  // The count goes up from 1 and stops at the first value that does not read, so a gap in the
  // numbering hides every record after it.
  for (size_t number = 1;; ++number) {
    std::string name;
    if (key.ReadString(RecordName(number), texts::kStringSettingBuffer, &name) !=
        platform::RegStatus::Ok) {
      return list;
    }
    list.names_.push_back(std::move(name));
  }
}

bool DownloadedList::Contains(std::string_view name) const {
  for (const std::string& known : names_) {
    if (platform::EqualsIgnoringCase(known, name)) return true;
  }
  return false;
}

void DownloadedList::Record(const std::string& name) {
  platform::RegistryKey key;
  // The number comes from names_, so this key and the list in memory must agree; the name joins
  // names_ only after the write succeeded, which keeps the next number in step with what is
  // stored.
  if (platform::RegistryKey::Create(platform::Hive::LocalMachine,
                                    std::string(kServerKey) + "\\" + kDownloadedSubKey,
                                    &key) != platform::RegStatus::Ok ||
      key.SetString(RecordName(names_.size() + 1), name) != platform::RegStatus::Ok) {
    return;
  }
  names_.push_back(name);
}

}  // namespace orn::sync
