// The process step: response processing and package installation, given what
// they need of this core.
#include "pollingengine/core/engine_core.h"

#include <filesystem>

#include "pollingengine/core/response_processor.h"
#include "pollingengine/core/run_interval.h"
#include "pollingengine/core/working_files.h"

namespace orn::engine {

EngineResult EngineCore::Process() {
  // Every folder this step writes files into by name.
  const std::string profile_folder = std::filesystem::path(id_list_path_).parent_path().string();
  RemovePendingLeftovers({data_folder_, profile_folder, settings_.working_directory, TempFolderWithSeparator()}, log_);
  ResponseContext context;
  context.use_servlet = use_servlet() != 0;
  context.response_path = response_path();
  context.temp_folder = TempFolderWithSeparator();
  context.working_directory = settings_.working_directory;
  context.id_list_path = id_list_path_;
  context.client = &client_;
  context.log = log_;
  context.shutdown = shutdown_.get();
  context.installer = &installer_;
  context.max_downloads = settings_.max_downloads_per_cycle;
  context.working_files = working_files_.get();
  context.server_busy = [this](long seconds) { RecordRetryAfter(seconds, *log_); };
  {
    std::lock_guard lock(mutex_);
    context.status_update = status_update_;
  }
  return ProcessResponse(context);
}

}  // namespace orn::engine
