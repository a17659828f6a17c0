#include "msgdesk/rules/text_file.h"

#include <algorithm>
#include <fstream>

namespace orn::rules {

std::optional<std::string> ReadTextStart(const std::string& path, size_t max_bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text(max_bytes, '\0');
  file.read(text.data(), static_cast<std::streamsize>(max_bytes));
  text.resize(static_cast<size_t>(file.gcount()));
  text.resize(std::min(text.size(), text.find('\0')));
  return text;
}

}  // namespace orn::rules
