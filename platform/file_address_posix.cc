/*
 * Converts between local paths and file addresses. FileAddress adds the scheme only for an
 * absolute path and percent-encodes every byte outside a small kept set. PathOfFileAddress strips
 * a scheme matched in any case and decodes the rest.
 */
#include "platform/file_address.h"

#include "platform/text.h"

namespace orn::platform {
namespace {

constexpr std::string_view kFileScheme = "file://";

bool IsKeptAsIs(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string FileAddress(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string address;
  address.reserve(path.size() + kFileScheme.size());
  if (!path.empty() && path.front() == '/') address += kFileScheme;
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsKeptAsIs(byte)) {
      address += c;
    } else {
      address += '%';
      // Each encoded byte becomes two uppercase hex digits, high nibble first: a blank (0x20)
      // gives "%20" and "%" itself gives "%25".
      address += kHex[byte >> 4];
      address += kHex[byte & 0xF];
    }
  }
  return address;
}

std::optional<std::string> PathOfFileAddress(std::string_view address) {
  if (address.size() < kFileScheme.size() ||
      !EqualsIgnoringCase(address.substr(0, kFileScheme.size()), kFileScheme)) {
    return std::nullopt;
  }
  return PercentDecoded(address.substr(kFileScheme.size()));
}

}  // namespace orn::platform
