// Times the viewer's refresh (scan, load, order, generate and write the page)
// over 1,000 and 10,000 message documents in the read folder, against the
// floor: reading and parsing every document once with the same parser.
// Prints refresh / floor for both sizes and how the refresh grows from 1,000
// to 10,000 documents (10 is linear).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/message_bench.h"
#include "msgdesk/store/message_store.h"
#include "msgdesk/texts/interface_texts.h"
#include "msgdesk/viewer/message_viewer.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/xml_document.h"

namespace {

using namespace orn::bench;
// Each size is timed this many times and the best time is kept.
constexpr int kRuns = 5;

// The received date varies with n, so the refresh has different dates to order. For example, n =
// 13 gives 2/14/2003.
std::string MessageXml(int n) {
  std::string number = std::to_string(n);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<message>\n"
         "  <title>Support message " + number + " about your computer</title>\n"
         "  <body>This is message " + number + ". It explains a problem that was found on "
         "computers like this one, what it means for you and what you can do about it.\n"
         "Follow the link for details, or start the tool below to fix it now.</body>\n"
         "  <date_received>" + std::to_string(n % 12 + 1) + "/" + std::to_string(n % 28 + 1) +
         "/" + std::to_string(2000 + n % 5) + "</date_received>\n"
         "  <date_expired>1/1/2999</date_expired>\n"
         "  <url>http://support.example.test/messages/" + number + "</url>\n"
         "  <urltext>Read more</urltext>\n"
         "  <category>" + std::to_string(n % 5 + 1) + "</category>\n"
         "  <priority>" + std::to_string(n % 3 + 1) + "</priority>\n"
         "  <language>en</language>\n  <locale>US</locale>\n  <machines>1234</machines>\n"
         "  <launch1><text>Fix it now</text><app>%programfiles%\\Tools\\fix.exe</app>"
         "<param1>" + number + "</param1></launch1>\n"
         "</message>\n";
}

// The floor: every document read and parsed once.
double TimeFloor(const std::string& folder) {
  const ParseFloor floor = TimeParseFloor(folder);
  // A count of zero means the folder was empty or nothing parsed, which would make the floor
  // meaningless.
  if (floor.loaded == 0) std::fprintf(stderr, "no document loaded\n");
  return floor.seconds;
}

// A new store and viewer are built outside the timed span, so only Refresh is measured. A wrong
// listing count or a failed page write is reported on stderr, but the time is still returned.
double TimeRefresh(const orn::texts::InterfaceTexts& texts, size_t expected) {
  orn::store::MessageStore store;
  orn::viewer::MessageViewer viewer(&store, &texts);
  auto start = Clock::now();
  viewer.Refresh();
  double seconds = Seconds(Clock::now() - start);
  if (store.read_list().size() != expected || !viewer.last_write().ok()) {
    std::fprintf(stderr, "refresh listed %zu of %zu messages\n", store.read_list().size(), expected);
  }
  return seconds;
}

struct Result {
  double refresh;
  double floor;
};

Result Measure(int count, const orn::texts::InterfaceTexts& texts) {
  orn::store::MessageStore store;
  store.ComputeFolders();
  // Removing the folder first leaves exactly count documents. This matters because the 10,000 run
  // reuses the folder the 1,000 run filled.
  std::filesystem::remove_all(store.read_folder());
  orn::platform::CreateFolders(store.read_folder());
  for (int n = 0; n < count; ++n) {
    std::ofstream(store.read_folder() + "/msg" + std::to_string(n) + ".xml") << MessageXml(n);
  }
  // Floor and refresh keep their minimums separately, so the best of each may come from different
  // runs.
  Result best{1e9, 1e9};
  // This untimed pass loads the fresh files into the cache, so the first timed floor is not
  // penalised.
  TimeFloor(store.read_folder());  // warm the file cache
  for (int run = 0; run < kRuns; ++run) {
    best.floor = std::min(best.floor, TimeFloor(store.read_folder()));
    best.refresh = std::min(best.refresh, TimeRefresh(texts, static_cast<size_t>(count)));
  }
  std::printf("%6d documents: refresh %8.3f s, floor %8.3f s, refresh / floor %.2f\n", count,
              best.refresh, best.floor, best.refresh / best.floor);
  return best;
}

}  // namespace

int main() {
  // An empty root means no scratch folder could be set up, so the program stops before writing
  // anything.
  const std::string root = UseScratchRoot();
  if (root.empty()) return 1;
  AdmitEverything();
  // The texts are loaded once and shared by both sizes.
  orn::texts::InterfaceTexts texts = orn::texts::InterfaceTexts::Load();

  Result small = Measure(1000, texts);
  Result large = Measure(10000, texts);
  // Linear growth prints 10. For example, 0.05 s for 1,000 and 0.6 s for 10,000 prints 12.00.
  std::printf("refresh 10000 / 1000: %.2f (linear: 10)\n", large.refresh / small.refresh);
  std::printf("floor   10000 / 1000: %.2f\n", large.floor / small.floor);

  // The registry stores are closed before the whole scratch root is deleted.
  orn::platform::CloseRegistryStores();
  std::filesystem::remove_all(root);
  return 0;
}
