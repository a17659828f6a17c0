// Response processing: reads the server's answer to a request, downloads the
// package of every message not yet received, has each installed, and keeps
// the local id list up to date.
#pragma once

#include <functional>
#include <string>

#include "platform/event.h"
#include "pollingengine/core/package_installer.h"
#include "pollingengine/core/working_files.h"
#include "transfer/download_client.h"
#include "transfer/engine_result.h"

namespace orn::engine {

inline constexpr const char* kUnwrappedResponseName = "velresponse.xml";
inline constexpr const char* kResponseDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>";

struct ResponseContext {
  bool use_servlet = false;       // false: the answer is a SOAP envelope
  std::string response_path;      // the stored answer
  std::string temp_folder;        // where a SOAP answer is unwrapped to
  std::string working_directory;  // prefix of package paths (ends with "/")
  std::string id_list_path;       // "msghistory"; empty when there is no data folder
  transfer::DownloadClient* client = nullptr;
  transfer::TransferLog* log = nullptr;                   // may be null
  const platform::ManualResetEvent* shutdown = nullptr;   // may be null
  std::function<void()> status_update;                    // the server has answered
  // A download was answered busy, asking for this wait in seconds; the
  // cycle downloads nothing more either way.
  std::function<void(long seconds)> server_busy;
  PackageInstaller* installer = nullptr;                  // may be null: nothing installed
  // Most new messages downloaded in one cycle; the others wait for the next
  // one. 0: no bound.
  int max_downloads = 0;
  // Where the cycle records the files it creates in the working directory;
  // null when they are meant to stay (KeepPackages).
  WorkingFiles* working_files = nullptr;
};

// The whole step; answers 70220000, 70220004, 70220005, 70220006, 70220007,
// 70220015, 70220017 or 70220018. Files a failed or killed earlier cycle left
// in the working directory are removed first. Each installed id is recorded
// in the id list's journal before the next message; a record or a save of
// the list that fails is logged and ends the step with 70220007.
[[nodiscard]] EngineResult ProcessResponse(const ResponseContext& context);

// Writes the document inside the first "return" element of a SOAP answer to
// temp_folder + "velresponse.xml"; *unwrapped_path receives that path.
[[nodiscard]] EngineResult UnwrapSoapResponse(const std::string& soap_path, const std::string& temp_folder,
                                transfer::TransferLog* log, std::string* unwrapped_path);

// The package file for a location: the working directory followed by the
// part after the last "/" (the whole text without one). Empty when that
// name could reach outside the working directory ("\", ":" or "..").
std::string PackagePathFor(const std::string& working_directory, const std::string& location);

}  // namespace orn::engine
