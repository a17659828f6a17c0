/*
 * Computes the whole days since the machine first started. It reads the start of the first-boot
 * file in the system folder and parses it as a month/day/year date. It then subtracts that date's
 * local-midnight moment from the clock's current time. An unreadable file and an unparseable text
 * both yield 0.
 */
#include "msgdesk/rules/first_boot.h"

#include <optional>
#include <string>
#include <string_view>

#include "msgdesk/rules/text_file.h"
#include "msgdesk/store/message_date.h"
#include "platform/clock.h"
#include "platform/folders.h"

namespace orn::rules {
namespace {

// Only this many bytes are read, so a date lying past them is never seen.
constexpr size_t kFirstBootBytes = 100;
constexpr std::time_t kSecondsPerDay = 86400;

// Month before the first "/", day up to the second, year the rest; only a
// real date at 00:00.
std::optional<std::time_t> ParseFirstBoot(std::string_view text) {
  std::optional<store::MessageDate> date = store::ParseMessageDate(text);
  if (!date) return std::nullopt;
  return store::LocalMoment({date->month, date->day, date->year});
}

}  // namespace

int DaysSinceFirstBoot() {
  const std::string path =
      platform::JoinPath(platform::GetFolder(platform::Folder::System), kFirstBootFile);
  std::optional<std::string> text = ReadTextStart(path, kFirstBootBytes);
  if (!text) return 0;
  std::optional<std::time_t> first_boot = ParseFirstBoot(*text);
  if (!first_boot) return 0;
  // Integer division cuts toward zero. With now at 10:00 on 6/15, a first boot of 6/14 is 34 hours
  // back and gives 1. A first boot of 6/17 is 38 hours ahead and gives -1, not -2.
  return static_cast<int>((platform::Now() - *first_boot) / kSecondsPerDay);
}

}  // namespace orn::rules
