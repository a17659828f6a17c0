/*
 * Maps a drive name such as "c", "C:" or "d:\" to the folder whose file system stands for it. It
 * reads that letter's setting and falls back to "/" for C only.
 */
#include "platform/disk_space.h"

#include <cctype>

#include "platform/setting_reads.h"

namespace orn::platform {
namespace {

constexpr const char* kDrivesKey = "SOFTWARE\\ORN\\Drives";

}  // namespace

std::string DriveRootFolder(std::string_view drive) {
  if (drive.empty() || !std::isalpha(static_cast<unsigned char>(drive.front()))) return {};
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive.front())));
  std::string rest(drive.substr(1));
  // Only a bare letter or one followed by ":", ":\" or ":/" is accepted, so "cd" or "C:x" gives an
  // empty answer.
  if (!rest.empty() && rest != ":" && rest != ":\\" && rest != ":/") return {};
  std::string folder = StringSetting(Hive::LocalMachine, kDrivesKey, std::string(1, letter) + ":", 4096);
  if (!folder.empty()) return folder;
  return letter == 'C' ? "/" : std::string();
}

}  // namespace orn::platform
