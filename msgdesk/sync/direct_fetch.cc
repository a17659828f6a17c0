/*
 * Connects the network fetch to the user-interface thread. LibraryFetch wraps the fetch library's
 * entry point in a FetchFunction, and DirectFetch runs that function on a worker thread. The
 * worker posts the FetchReport back through the dispatcher, where ApplyFetchReport writes its log
 * lines, moves each staged document into the message folder and records every name. running_ stays
 * true from Start until the posted Apply runs, so a second Start in between does nothing.
 */
#include "msgdesk/sync/direct_fetch.h"

#include "msgdesk/sync/message_list.h"
#include "platform/component_library.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/host_dispatcher.h"

namespace orn::sync {
namespace {

// The fetch library's entry: the network part, its report written to report.
using FetchEntry = void (*)(const FetchSettings* settings, const char* message_folder, const std::atomic<bool>* stop,
                            FetchReport* report);

}  // namespace

FetchFunction LibraryFetch(std::string library_path) {
  return [library_path = std::move(library_path)](const FetchSettings& settings, const std::string& message_folder,
                                                  const std::atomic<bool>& stop) {
    // The library is looked up on every call; when loading fails or the entry is absent, the
    // report carries one log line with the platform's error and no documents.
    void* library = nullptr;
    FetchEntry entry = nullptr;
    if (platform::LoadComponentLibrary(library_path, &library) == platform::ComponentStatus::Ok) {
      entry = reinterpret_cast<FetchEntry>(platform::FindLibraryEntry(library, kFetchEntryName));
    }
    FetchReport report;
    if (entry == nullptr) {
      report.log_lines.push_back("GETNETFILE::the fetch library " + library_path +
                                 " could not be loaded: " + platform::LastLibraryError());
      return report;
    }
    entry(&settings, message_folder.c_str(), &stop, &report);
    return report;
  };
}

void ApplyFetchReport(const FetchReport& report, const std::string& message_folder,
                      const FetchLog& log) {
  // Log order: the list's lines first, then each document's own lines ahead of its move.
  for (const std::string& line : report.log_lines) log(line);
  DownloadedList downloaded = DownloadedList::Read();
  for (const FetchedDocument& document : report.documents) {
    for (const std::string& line : document.log_lines) log(line);
    // An empty staged_path means the document was not accepted: nothing is moved, but its name is
    // still recorded below.
    if (!document.staged_path.empty() &&
        !platform::MoveFileReplacing(document.staged_path,
                                     platform::JoinPath(message_folder, document.name))
             .ok()) {
      log("GETNETFILE::DISKERROR");
    }
    // Recorded whether or not it arrived: a failed download is not retried.
    downloaded.Record(document.name);
  }
}

DirectFetch::DirectFetch(platform::HostDispatcher& dispatcher, std::string message_folder, FetchLog log,
                         FetchFunction fetch)
    : dispatcher_(dispatcher),
      message_folder_(std::move(message_folder)),
      log_(std::move(log)),
      fetch_(std::move(fetch)) {}

DirectFetch::~DirectFetch() {
  // alive_ goes first, so an Apply already posted finds its weak pointer expired and does nothing;
  // stop_ then ends the worker between files before the join.
  alive_.reset();
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

void DirectFetch::Start() {
  if (running_) return;
  std::optional<FetchSettings> settings = ReadFetchSettings();
  if (!settings) return;
  // running_ is false here, so any earlier worker has already posted its report; joining it frees
  // worker_ for the new thread.
  if (worker_.joinable()) worker_.join();  // the last fetch, already finished
  running_ = true;
  worker_ = std::thread([this, settings = std::move(*settings),
                         alive = std::weak_ptr<bool>(alive_)] {
    FetchReport report = fetch_(settings, message_folder_, stop_);
    // The report travels to the dispatcher's thread; alive skips Apply if this object was
    // destroyed meanwhile.
    dispatcher_.Post([this, alive, report = std::move(report)] {
      if (alive.lock()) Apply(report);
    });
  });
}

void DirectFetch::Apply(const FetchReport& report) {
  ApplyFetchReport(report, message_folder_, log_);
  running_ = false;
}

}  // namespace orn::sync
