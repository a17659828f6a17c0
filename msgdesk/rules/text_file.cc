/*
 * Reads a file's first bytes as text, or nothing when it cannot be opened.
 */
#include "msgdesk/rules/text_file.h"

#include <algorithm>
#include <cstdio>

#include "platform/files.h"

namespace orn::rules {

std::optional<std::string> ReadTextStart(const std::string& path, size_t max_bytes) {
  platform::FileStream file = platform::OpenFileStream(path, "rb");
  if (!file) return std::nullopt;
  std::string text(max_bytes, '\0');
  text.resize(std::fread(text.data(), 1, max_bytes, file.get()));
  // No zero byte makes find return npos, so min keeps all bytes read.
  text.resize(std::min(text.size(), text.find('\0')));
  return text;
}

}  // namespace orn::rules
