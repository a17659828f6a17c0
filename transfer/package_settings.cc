/*
 * Reads package trust and archive limits from string values under the machine's messaging key;
 * missing or malformed values keep the defaults of PackageTrust and ArchiveLimits.
 */
#include "transfer/package_settings.h"

#include <charconv>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "platform/setting_reads.h"
#include "platform/text.h"

namespace orn::transfer {
namespace {

constexpr const char* kMessagingKey = "SOFTWARE\\ORN\\Messaging";
constexpr size_t kValueBufferBytes = 4096;

std::string MachineSetting(const char* name) {
  return platform::StringSetting(platform::Hive::LocalMachine, kMessagingKey, name, kValueBufferBytes);
}

// A positive decimal setting, or the fallback when missing or invalid.
uint64_t PositiveSetting(const char* name, uint64_t fallback) {
  std::string text = MachineSetting(name);
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be plain decimal: " 200", "-5", "0", "12x" or a value beyond 64 bits all
  // give the fallback.
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return fallback;
  return value;
}

}  // namespace

PackageTrust ReadPackageTrust() {
  PackageTrust trust;
  std::string keys = MachineSetting("PublisherKeys");
  size_t start = 0;
  // Using <= lets an empty last piece be visited; pieces are trimmed and blank ones skipped, so
  // "a.pem; ;b.pem;" gives two paths and an empty value none.
  while (start <= keys.size()) {
    size_t end = keys.find(';', start);
    if (end == std::string::npos) end = keys.size();
    std::string path(platform::TrimBlanks(std::string_view(keys).substr(start, end - start)));
    if (!path.empty()) trust.publisher_key_files.push_back(path);
    start = end + 1;
  }
  // Only the exact text "1" turns it on.
  trust.trust_transport = MachineSetting("TrustTransport") == "1";
  return trust;
}

ArchiveLimits ReadArchiveLimits() {
  ArchiveLimits limits;
  limits.max_total_bytes = PositiveSetting("MaxPackageBytes", limits.max_total_bytes);
  limits.max_compression_ratio = PositiveSetting("MaxCompressionRatio", limits.max_compression_ratio);
  return limits;
}

}  // namespace orn::transfer
