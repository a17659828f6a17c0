/*
 * Reads the transfer limits and file paths from the HKLM settings key into a TransferSettings,
 * starting from its defaults. Each number is stored as a string that must parse whole and fall in
 * range, or the default stays. When the key cannot be opened, all defaults are returned.
 */
#include "transfer/transfer_settings.h"

#include <charconv>

#include "platform/registry.h"
#include "platform/setting_reads.h"

namespace orn::transfer {
namespace {

// The longest string read for any value.
constexpr size_t kMaxValue = 1024;
// One day, in seconds (86400).
constexpr long kMaxSeconds = 24 * 60 * 60;

// Whole seconds from 1 to a day; anything else keeps the default.
void ReadSeconds(const platform::RegistryKey& key, const char* name, long* seconds) {
  std::string text = key.StringOr(name, kMaxValue);
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "30 " and "30s" fail. Overflow, "0", "-5" and "86401" also
  // keep the default.
  if (error == std::errc() && end == text.data() + text.size() && value >= 1 && value <= kMaxSeconds) {
    *seconds = value;
  }
}

// A positive byte count; anything else keeps the default.
void ReadBytes(const platform::RegistryKey& key, const char* name, uint64_t* bytes) {
  std::string text = key.StringOr(name, kMaxValue);
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing into an unsigned type rejects a minus sign, and zero fails the lower bound.
  if (error == std::errc() && end == text.data() + text.size() && value >= 1) *bytes = value;
}

}  // namespace

TransferSettings ReadTransferSettings() {
  TransferSettings settings;
  const platform::RegistryKey key = platform::OpenSettingsKey(platform::Hive::LocalMachine, "SOFTWARE\\ORN\\Messaging");
  if (!key.IsOpen()) return settings;
  ReadSeconds(key, "ConnectTimeout", &settings.connect_timeout_seconds);
  ReadSeconds(key, "StallTimeout", &settings.stall_timeout_seconds);
  ReadSeconds(key, "TransferTimeout", &settings.transfer_timeout_seconds);
  ReadBytes(key, "MaxResponseBytes", &settings.max_response_bytes);
  ReadBytes(key, "MaxDownloadBytes", &settings.max_download_bytes);
  ReadBytes(key, "MaxSignatureBytes", &settings.max_signature_bytes);
  ReadBytes(key, "MaxDocumentBytes", &settings.max_document_bytes);
  // The paths are taken as read, with no check here.
  settings.extra_authority_file = key.StringOr("TrustedAuthorityFile", kMaxValue);
  settings.credentials_file = key.StringOr("CredentialsFile", kMaxValue);
  return settings;
}

}  // namespace orn::transfer
