// EngineCore: everything a polling engine control owns besides its component
// shell: settings, folders, the gatherer's facts, the host's properties, the
// transfer client and the four operations that run on a worker thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/event.h"
#include "pollingengine/core/engine_settings.h"
#include "pollingengine/core/exception_boundary.h"
#include "pollingengine/core/package_installer.h"
#include "pollingengine/core/request_document.h"
#include "pollingengine/core/system_info.h"
#include "pollingengine/core/working_files.h"
#include "transfer/download_client.h"
#include "transfer/engine_result.h"

namespace orn::engine {

// The operations a control's methods start, one per worker thread.
enum class Operation { SyncMessages, GatherSystemInfo, PostSystemInfo, ProcessResponse };
const char* OperationName(Operation operation);

class EngineCore {
 public:
  // Reads the settings and the gatherer, prepares the folders, opens the
  // engine log and creates the shutdown event. log: where this core's lines
  // go (the process-wide engine log unless a test gives its own).
  explicit EngineCore(transfer::TransferLog* log = nullptr);
  // Removes the response file (unless KeepResponse), starts the cleanup
  // application and logs the end. The caller has ended the worker first.
  ~EngineCore();
  EngineCore(const EngineCore&) = delete;
  EngineCore& operator=(const EngineCore&) = delete;

  // The host's properties. Reads and writes are locked, so a host that
  // changes one while an operation runs cannot corrupt it.
  RequestProperties properties() const;
  void UpdateProperties(const std::function<void(RequestProperties&)>& change);
  int use_servlet() const;
  void set_use_servlet(int value);

  const SystemInfo& system_info() const { return system_info_; }
  const EngineSettings& settings() const { return settings_; }
  const std::string& data_folder() const { return data_folder_; }
  const std::string& profile_path() const { return profile_path_; }
  const std::string& id_list_path() const { return id_list_path_; }
  std::string response_path() const;
  std::string request() const;
  transfer::TransferLog& log() const { return *log_; }

  // The header text every transfer of this core sends.
  void SetRequestHeaders(std::string headers);
  // Who answers a server that asks for credentials: the host's provider, or
  // (nullptr) the deployment's credentials file (CredentialsFile setting).
  void SetCredentialsProvider(transfer::CredentialsProvider* provider);
  // Called once when response processing starts (the host's "server
  // answered" notice); recorded by SyncMessages and GatherSystemInfo.
  void SetStatusUpdate(std::function<void()> notify);

  // The process-wide "Shutdown" event that stops long steps.
  platform::ManualResetEvent& shutdown_event() const { return *shutdown_; }

  [[nodiscard]] EngineResult CheckInterval();
  [[nodiscard]] EngineResult Gather();
  [[nodiscard]] EngineResult Post();
  [[nodiscard]] EngineResult Process();
  void RecordLastRun();

  // The worker procedure of an operation: the steps it chains and the result
  // of the last step that ran. Nothing thrown inside leaves it: an exception
  // is logged and answered with 70220007.
  [[nodiscard]] EngineResult Run(Operation operation);

 private:
  [[nodiscard]] EngineResult RunSteps(Operation operation);
  void PrepareDataFolders();
  // The answers an earlier cycle left, which nothing reads any more.
  void RemoveStaleResponses();

  transfer::TransferLog* log_;
  EngineSettings settings_;
  SystemInfo system_info_;
  std::shared_ptr<platform::ManualResetEvent> shutdown_;
  std::string data_folder_;
  std::string profile_path_;
  std::string id_list_path_;
  transfer::DownloadClient client_;
  std::unique_ptr<transfer::CredentialsProvider> default_credentials_;
  std::unique_ptr<WorkingFiles> working_files_;  // null when KeepPackages
  PackageInstaller installer_;

  mutable std::mutex mutex_;  // guards the fields below
  RequestProperties properties_;
  int use_servlet_ = 0;
  std::string request_;
  std::string response_path_;
  std::function<void()> status_update_;
};

}  // namespace orn::engine
