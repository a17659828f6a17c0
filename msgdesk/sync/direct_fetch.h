// The direct message fetch (timer 9): downloads the message list "mgs.xml"
// from the configured location into the "net" folder, then every message
// document it names that was not fetched before, and records each name.
//
// The network part runs on a worker thread and stages the documents in
// "net/incoming" (see fetch_network.h); it lives in a library of its own,
// loaded at the first fetch, so that the program resting in the tray holds
// no HTTP client and no TLS libraries until it fetches. The results are
// applied on the user-interface thread:
// log lines written, each accepted document renamed into the message folder
// only when complete (so a scan never sees half a document), every name
// recorded. A document is accepted when it came over validated https, when
// its detached signature (NAME.sig) verifies against a publisher key, or,
// over plain http, only when the administrator allows that.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "msgdesk/sync/fetch_settings.h"

namespace orn::platform {
class HostDispatcher;
}

namespace orn::sync {

inline constexpr const char* kNetFolderName = "net";
inline constexpr const char* kListFileName = "mgs.xml";
inline constexpr const char* kIncomingFolderName = "incoming";

// Receives the fetch's log lines; they are written whether or not the
// activity log is switched on.
using FetchLog = std::function<void(std::string_view)>;

struct FetchedDocument {
  std::string name;
  std::string staged_path;  // the complete, accepted document; empty when none
  std::vector<std::string> log_lines;
};

struct FetchReport {
  std::vector<std::string> log_lines;  // of the list's download
  std::vector<FetchedDocument> documents;  // one per new name, in list order
};

// The network part. Any thread; stop ends it between two files.
using FetchFunction = std::function<FetchReport(const FetchSettings& settings, const std::string& message_folder,
                                                const std::atomic<bool>& stop)>;
// The network part from the fetch library at the path ("libOrnDirectFetch.so"
// beside the programs), loaded when first called; without the library the
// report says so in its log lines.
FetchFunction LibraryFetch(std::string library_path);
inline constexpr const char* kFetchLibraryName = "libOrnDirectFetch.so";
inline constexpr const char* kFetchEntryName = "OrnFetchNewDocuments";

// The user-interface part.
void ApplyFetchReport(const FetchReport& report, const std::string& message_folder,
                      const FetchLog& log);

class DirectFetch {
 public:
  // dispatcher: runs work on the user-interface thread; it must outlive
  // this object. fetch: the network part.
  DirectFetch(platform::HostDispatcher& dispatcher, std::string message_folder, FetchLog log, FetchFunction fetch);
  // Stops a running fetch between two files and waits for it.
  ~DirectFetch();
  DirectFetch(const DirectFetch&) = delete;
  DirectFetch& operator=(const DirectFetch&) = delete;

  // Starts a fetch unless one runs or the Server key is missing; returns at
  // once.
  void Start();
  // From Start until its results have been applied.
  bool running() const { return running_; }

 private:
  void Apply(const FetchReport& report);

  platform::HostDispatcher& dispatcher_;
  std::string message_folder_;
  FetchLog log_;
  FetchFunction fetch_;
  bool running_ = false;
  std::atomic<bool> stop_{false};
  std::thread worker_;
  // Work posted to the dispatcher checks this before touching the object.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orn::sync
