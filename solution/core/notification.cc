/*
 * Builds and delivers the alert's message. WriteNotification writes the link file and then the
 * message document piece by piece through WorkFile. WorkFile closes its stream on any write
 * failure and in its destructor. DeliverNotification copies the finished document from the work
 * folder into the message folder, but only when the opt-in key exists.
 */
#include "solution/core/notification.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/private_file.h"
#include "platform/registry.h"
#include "platform/setting_reads.h"
#include "solution/core/solution_app.h"

namespace orn::solution {
namespace {

constexpr const char* kOptInKey = "Software\\ORN\\Messaging\\OptIn";
constexpr const char* kLinkPieceId = "9103";
constexpr const char* kPieceIds[] = {"9100", "9101", "9102", "9103", "9104", "9105", "9106"};

std::string Format(const char* format, const std::string& path, int error) {
  // snprintf cuts longer lines at the buffer's end.
  char line[1200];
  std::snprintf(line, sizeof line, format, path.c_str(), error);
  return line;
}

// The file being written (the run's work file). Created anew each time; a
// read-only file is not replaced, as the system refuses to.
class WorkFile {
 public:
  WorkFile(SolutionApp& app, std::string path) : app_(app), path_(std::move(path)) {}
  ~WorkFile() { Close(); }

  // Answers 0 or the error number.
  int Create() {
    if (platform::IsReadOnly(path_)) return EACCES;
    // Never through a link another account left at the name.
    file_ = platform::OpenFileStream(path_, "wb").release();
    return file_ ? 0 : errno;
  }

  // Writes the text; on failure logs, closes the file and answers false.
  bool Write(std::string_view text) {
    // Each write is flushed, so a full disk shows up here and not only at close.
    if (file_ && std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0) {
      return true;
    }
    // errno is read right after the failed call; when no stream is open, the error is EBADF.
    int error = file_ ? errno : EBADF;
    app_.trace().Log(kTraceError, Format("Could not write to file: %s. Error: %d", path_, error));
    // After this, a later Write fails with EBADF and Close answers true.
    Close();
    return false;
  }

  // False when the last bytes could not be stored.
  bool Close() {
    if (!file_) return true;
    bool stored = std::fclose(file_) == 0;
    file_ = nullptr;
    return stored;
  }

  const std::string& path() const { return path_; }

 private:
  SolutionApp& app_;
  std::string path_;
  std::FILE* file_ = nullptr;
};

// Writes "1 " and text 8304; false when upgrade.txt is not whole.
bool WriteLinkFile(SolutionApp& app) {
  WorkFile link(app, app.work_folder() + kLinkFileName);
  app.trace().Log(kTraceDebug, "Creating upgrade.txt");
  if (int error = link.Create(); error != 0) {
    app.trace().Log(kTraceError, Format("Could not create update.txt: %s. Error: %d", link.path(), error));
    return false;
  }
  // Both the write and the close must succeed, so a file whose last bytes were not stored counts
  // as not written.
  return link.Write("1 " + app.texts().Expand("8304")) && link.Close();
}

}  // namespace

bool WriteNotification(SolutionApp& app) {
  const std::string folder = app.work_folder();
  // The work folder ends with a separator, which is dropped to name the folder itself; the result
  // is not checked.
  platform::CreatePrivateFolder(folder.substr(0, folder.size() - 1));  // when it cannot be made, the writes fail
  const bool link_written = WriteLinkFile(app);
  WorkFile message(app, app.work_folder() + kNotificationFileName);
  app.trace().Log(kTraceDebug, "Creating Notification");
  if (int error = message.Create(); error != 0) {
    app.trace().Log(kTraceError, Format("Could not create xml file: %s. Error: %d", message.path(), error));
    return false;
  }
  for (const char* id : kPieceIds) {
    // Example: when upgrade.txt failed, pieces 9100 to 9102 and 9104 to 9106 are written and 9103
    // is left out. Piece 9101 is given the percentage used and 9102 the country code.
    if (std::string_view(id) == kLinkPieceId && !link_written) {
      app.trace().Log(kTraceError, "Link file could not be created. Not including this link");
      continue;
    }
    std::string argument;
    if (std::string_view(id) == "9101") argument = app.percent_used();
    if (std::string_view(id) == "9102") argument = app.country_code();
    // A failed piece leaves the document partly written, and Write has already closed the stream.
    if (!message.Write(app.texts().Expand(id, argument))) return false;
  }
  return message.Close();
}

bool DeliverNotification(SolutionApp& app) {
  if (!platform::OpenSettingsKey(platform::Hive::LocalMachine, kOptInKey).IsOpen()) {
    app.trace().Log(kTraceInternal, "Pellar Messaging Service does not exist");
    return false;
  }
  const std::string source = app.work_folder() + kNotificationFileName;
  const std::string destination = platform::JoinPath(platform::MessageFolderPath(), kNotificationFileName);
  std::string document;
  platform::FileStatus status = platform::ReadWholeFile(source, &document);
  // The source is read whole before anything is written, so a failed read leaves the destination
  // untouched.
  if (status.ok()) status = platform::WriteFileAtomically(destination, document);
  if (!status.ok()) {
    char line[2400];
    std::snprintf(line, sizeof line, "CopyFile error: %d Files %s %s", status.system_code, source.c_str(),
                  destination.c_str());
    app.trace().Log(kTraceFatal, line);
    return false;
  }
  app.trace().Log(kTraceDebug, "Alert Sent successfully.");
  return true;
}

}  // namespace orn::solution
