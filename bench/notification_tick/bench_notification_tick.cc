// Times one notification tick with 1,000 new messages waiting, none
// announced yet (the scan, the count, the balloon text and the 1,000
// "bubbleshown" write-backs), against two floors: reading and parsing every
// document once with the same parser; and that plus what announcing cannot
// do without, one atomic replacement of each document by its announced form
// (the same bytes the tick writes, in the same folder, with the same writer).
// Prints tick / floor for both. The tick never waits for the network: a
// scheduled server check only starts the engine, which this benchmark leaves
// switched off.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "msgdesk/shell/notification_tick.h"
#include "bench/support/message_bench.h"
#include "msgdesk/store/message_store.h"
#include "msgdesk/sync/server_check.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/xml_document.h"

namespace {

using namespace orn::bench;
constexpr int kMessages = 1000;
constexpr int kRuns = 5;

std::string MessageXml(int n) {
  std::string number = std::to_string(n);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<message>\n"
         "  <title>Support message " + number + "</title>\n"
         "  <body>This is message " + number + ". It explains a problem that was found on "
         "computers like this one, what it means for you and what you can do about it.</body>\n"
         "  <date_received>6/1/2024</date_received>\n"
         "  <date_expired>1/1/2999</date_expired>\n"
         "  <url>http://support.example.test/messages/" + number + "</url>\n"
         "  <category>" + std::to_string(n % 5 + 1) + "</category>\n"
         "  <priority>" + std::to_string(n % 3 + 1) + "</priority>\n"
         "</message>\n";
}

void WriteMessages(const std::string& folder) {
  for (int n = 0; n < kMessages; ++n) {
    std::ofstream(folder + "/msg" + std::to_string(n) + ".xml") << MessageXml(n);
  }
}

double TimeFloor(const std::string& folder) {
  const ParseFloor floor = TimeParseFloor(folder);
  if (floor.loaded != kMessages) std::fprintf(stderr, "loaded %zu documents\n", floor.loaded);
  return floor.seconds;
}

struct Replacement {
  std::string path;
  std::string announced;  // the document as the tick writes it back
};

// Each document's announced form, made before the timing starts.
std::vector<Replacement> AnnouncedForms(const std::string& folder) {
  std::vector<Replacement> forms;
  for (const std::string& path : orn::store::ListMessageFiles(folder)) {
    orn::platform::XmlDocument document = orn::platform::XmlDocument::Load(path);
    document.Root().AppendElement("bubbleshown", "yes");
    forms.push_back({path, document.ToString()});
  }
  return forms;
}

// Writes out what earlier steps left to write, so that the two phases that
// replace files start from the same state of the file system: replacing a
// file costs far more while the disk still has the folder's rewrite to do.
void SettleFileSystem() { sync(); }

// The second floor: every document read and parsed once, then replaced
// atomically by its announced form, as a mark that may be lost in a crash
// is written (not waited onto the disk). Not inlined, so that an
// instruction count (callgrind) shows it apart from the tick.
[[gnu::noinline]] double TimeReplacementFloor(const std::vector<Replacement>& forms) {
  auto start = Clock::now();
  size_t replaced = 0;
  for (const Replacement& form : forms) {
    if (!orn::platform::XmlDocument::Load(form.path).IsLoaded()) continue;
    orn::platform::AtomicFileWriter writer(form.path, orn::platform::Flush::Skip);
    if (writer.Append(form.announced).ok() && writer.Commit().ok()) ++replaced;
  }
  double seconds = Seconds(Clock::now() - start);
  if (replaced != kMessages) std::fprintf(stderr, "replaced %zu documents\n", replaced);
  return seconds;
}

// Announcements are shown at once, as the tray's balloon shows them.
class QuietWindow final : public orn::shell::TickWindow, private orn::shell::AnnouncementControl {
 public:
  explicit QuietWindow(bool bubble_hidden) : bubble_hidden_(bubble_hidden) {}
  void RestartTickTimer(std::chrono::milliseconds) override {}
  bool IsViewerOpen() const override { return false; }
  bool IsBubbleHidden() const override { return bubble_hidden_; }
  void ShowNewMessageIcon(const std::string&) override {}
  orn::shell::AnnouncementControl& announcements() override { return *this; }
  std::string balloon_text;

 private:
  orn::shell::AnnouncementPath path() const override { return orn::shell::AnnouncementPath::TrayBalloon; }
  void Announce(const orn::shell::Announcement& announcement, orn::shell::AnnouncementDone done) override {
    balloon_text = announcement.text;
    done(true, {});
  }
  void Retire(const std::vector<std::string>&) override {}
  void WithdrawAll() override {}

  bool bubble_hidden_;
};

class NoServerCheck final : public orn::sync::ServerCheck {
 public:
  void StartSync(bool) override {}
};

// bubble_hidden: the same tick without the announcement and its write-backs.
double TimeTick(orn::store::MessageStore& store, const orn::texts::InterfaceTexts& texts,
                bool bubble_hidden) {
  QuietWindow window(bubble_hidden);
  NoServerCheck check;
  orn::shell::NotificationTick tick({window, store, texts, check, {}},
                                    orn::platform::JoinPath(store.message_folder(), "messages.ini"), {});
  auto start = Clock::now();
  tick.Run();
  double seconds = Seconds(Clock::now() - start);
  if (!bubble_hidden && window.balloon_text != "You have 1000 new messages!") {
    std::fprintf(stderr, "unexpected balloon: %s\n", window.balloon_text.c_str());
  }
  return seconds;
}

}  // namespace

int main() {
  const std::string root = UseScratchRoot();
  if (root.empty()) return 1;
  AdmitEverything();
  orn::texts::InterfaceTexts texts;
  orn::store::MessageStore store;
  store.ComputeFolders();
  store.ReadPreferences();

  const std::string& folder = store.message_folder();
  double best_tick = 1e9;
  double best_counting = 1e9;
  double best_floor = 1e9;
  double best_replacement_floor = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    WriteMessages(folder);  // none announced
    TimeFloor(folder);      // warm the file cache
    best_floor = std::min(best_floor, TimeFloor(folder));
    const std::vector<Replacement> forms = AnnouncedForms(folder);
    SettleFileSystem();
    best_replacement_floor = std::min(best_replacement_floor, TimeReplacementFloor(forms));
    WriteMessages(folder);  // none announced again
    TimeFloor(folder);
    SettleFileSystem();
    best_counting = std::min(best_counting, TimeTick(store, texts, /*bubble_hidden=*/true));
    best_tick = std::min(best_tick, TimeTick(store, texts, /*bubble_hidden=*/false));
  }
  std::printf("%d new messages: tick %8.3f s, floor %8.3f s, tick / floor %.2f\n", kMessages, best_tick,
              best_floor, best_tick / best_floor);
  std::printf("  floor with one atomic replacement per announcement: %8.3f s, tick / that floor %.2f (target 1.5)\n",
              best_replacement_floor, best_tick / best_replacement_floor);
  std::printf("  without the announcement (bubble hidden): %8.3f s, / floor %.2f\n", best_counting,
              best_counting / best_floor);

  orn::platform::CloseRegistryStores();
  std::filesystem::remove_all(root);
  return 0;
}
