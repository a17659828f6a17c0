/*
 * Reads a folder from the default value of the install path key, builds the cleanup program's path
 * in it, starts it with no arguments and waits up to kCleanupWait for it. Each failing step writes
 * one log line and returns, so the caller never learns of a failure.
 */
#include "pollingengine/core/cleanup_launcher.h"

#include <chrono>
#include <string>

#include "platform/names.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/setting_reads.h"
#include "pollingengine/core/engine_settings.h"

namespace orn::engine {
namespace {

constexpr size_t kPathBufferSize = 261;
constexpr std::chrono::milliseconds kCleanupWait{2000};

}  // namespace

void LaunchCleanupApplication(transfer::TransferLog& log) {
  log.Write("\r\nLaunching cleanup application...");
  const platform::RegistryKey key = platform::OpenSettingsKey(platform::Hive::LocalMachine, kInstallPathKey);
  if (!key.IsOpen()) {
    log.Write("Failed to launch cleanup application. Could not open messaging registry key.");
    return;
  }
  std::string folder;
  if (key.ReadString("", kPathBufferSize, &folder) != platform::RegStatus::Ok) {
    log.Write("Failed to launch cleanup application. Could not get path value.");
    return;
  }
  // An empty folder names the root, never a search of the program path.
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::string program = folder + platform::ProgramFileName("Velcu.exe");
  platform::LaunchResult launch = platform::StartProgram(program, {});
  if (!launch.ok()) {
    log.Write("Failed to launch cleanup application: " + std::to_string(launch.system_code));
    return;
  }
  log.Write("Successfully launched cleanup application.");
  // The wait's outcome is not checked; the function returns after at most two seconds either way.
  launch.process.WaitForExit(kCleanupWait);
}

}  // namespace orn::engine
