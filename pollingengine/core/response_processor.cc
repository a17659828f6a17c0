#include "pollingengine/core/response_processor.h"

#include <exception>
#include <stdexcept>
#include <string_view>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/ignore_result.h"
#include "platform/xml_document.h"
#include "pollingengine/core/id_list.h"
#include "transfer/held_log_lines.h"
#include "transfer/log_text.h"
#include "transfer/package_signature.h"

namespace orn::engine {
namespace {

// A response that does not have the shape the engine reads: what the
// document interface raised in the original design, caught as one class.
struct ResponseShapeError {
  std::string message;
};

void Write(transfer::TransferLog* log, const std::string& line) {
  if (log) log->Write(line);
}

void LogParseError(transfer::TransferLog* log, const platform::XmlParseError& error) {
  Write(log, "Error line: " + std::to_string(error.line) + "\nChar: " + std::to_string(error.column) +
                 "\nError Description: " + transfer::LogText(error.reason));
}

class ResponseProcessor {
 public:
  explicit ResponseProcessor(const ResponseContext& context) : context_(context), log_(context.log) {}

  EngineResult Run() {
    if (context_.status_update) context_.status_update();
    if (context_.working_files) context_.working_files->RemoveLeftovers();
    if (!LoadMap(context_.id_list_path, &ids_, context_.log)) Log("Failed to load local id file");
    try {
      return ProcessDocument();
    } catch (const ResponseShapeError& error) {
      Log("com error: " + error.message);
      SaveList();
      return kEngineResponseReadError;
    } catch (const std::exception& error) {
      Log("Unexpected error in response processing: " + transfer::LogText(error.what()));
      SaveList();
      return kEngineOtherError;
    } catch (...) {
      SaveList();
      return kEngineOtherError;
    }
  }

 private:
  EngineResult ProcessDocument() {
    std::string document_path = context_.response_path;
    if (!context_.use_servlet) {
      if (UnwrapSoapResponse(context_.response_path, context_.temp_folder, context_.log, &document_path) !=
          kEngineSuccess) {
        return kEngineSoapUnwrapFailed;
      }
    }
    platform::XmlParseError parse_error;
    platform::XmlDocument document = platform::XmlDocument::Load(document_path, &parse_error);
    if (!document.IsLoaded()) {
      LogParseError(context_.log, parse_error);
      return kEngineResponseNotParsed;
    }
    platform::XmlNode root = document.Root();
    std::vector<platform::XmlNode> errors = root.ChildElements("error");
    if (!errors.empty()) {
      Log("The server responded with an error.");
      Log(transfer::LogText(errors.front().Text()) + "\n");
      return kEngineServerError;
    }
    for (const platform::XmlNode& message : root.ChildElements("msg")) {
      if (context_.shutdown && context_.shutdown->IsSet()) {
        Log("Aborting response processing. The application is shutting down.");
        SaveList();
        return kEngineShuttingDown;
      }
      EngineResult result = ProcessMessage(message);
      if (result != kEngineSuccess) {
        SaveList();
        return result;
      }
    }
    return SaveList() ? kEngineSuccess : kEngineOtherError;
  }

  // kEngineSuccess to go on with the next message, else the step's result.
  EngineResult ProcessMessage(const platform::XmlNode& message) {
    std::string id;
    if (!message.FirstAttributeValue(&id)) throw ResponseShapeError{"a msg element has no id attribute"};
    std::string expiration = RequiredChildText(message, "exp");
    // A known message costs no wait, so its lines are written with those of
    // the known messages around it.
    log_.Hold("\r\n\r\nChecking for local id: " + transfer::LogText(id));
    if (ids_.Contains(id)) {
      log_.Hold("Updating expiration date to " + transfer::LogText(expiration));
      ids_.Set(id, expiration);
      return kEngineSuccess;
    }
    log_.Flush();  // what follows may wait, and the transfer client writes to the log too
    std::string location = RequiredChildText(message, "loc");
    if (!IdList::CanStore(id)) {
      // The id list could not remember it, so it would install again every cycle.
      Log("Message id cannot be kept in the local id list; message skipped.");
      return kEngineSuccess;
    }
    if (!MayDownloadAnother()) return kEngineSuccess;
    std::string package_path = PackagePathFor(context_.working_directory, location);
    EngineResult result = kEngineNoOutputFile;
    if (!package_path.empty()) {
      if (!context_.client) throw std::logic_error("no transfer client");
      ExpectWorkingFiles(package_path);
      context_.client->SetUrl(location);
      context_.client->SetOutputFile(package_path);
      Log("Downloading message: " + transfer::LogText(id) + " --- " + transfer::LogText(location));
      result = context_.client->DownloadFile();
      if (result != kEngineSuccess) NoteBusyServer();
    }
    if (result != kEngineSuccess) {
      Log("DownloadFile returned: " + std::to_string(result));
      if (context_.working_files) context_.working_files->Forget();  // a failed download leaves nothing
      return kEngineSuccess;
    }
    Log("File downloaded. Adding to local list and processing...");
    ids_.Set(id, expiration);
    if (context_.installer) {
      FetchSignature(location, package_path);
      context_.installer->Install(package_path, location);
    }
    if (context_.working_files) context_.working_files->Forget();
    return RecordInstalled(id, expiration);
  }

  // A download answered busy with a Retry-After: the wait is kept for the
  // next cycles, and this one downloads nothing more.
  void NoteBusyServer() {
    std::optional<long> wait = context_.client->last_retry_after();
    if (!wait) return;
    if (context_.server_busy) context_.server_busy(*wait);
    server_busy_ = true;
  }

  // The bound on the work of one cycle: the first new messages are
  // downloaded, the others wait for the next cycle (all of them once the
  // server has said it is busy).
  bool MayDownloadAnother() {
    if (server_busy_) {
      if (!busy_logged_) Log("The server is busy; the other new messages wait for the next cycle.");
      busy_logged_ = true;
      return false;
    }
    if (context_.max_downloads <= 0 || downloads_ < context_.max_downloads) {
      ++downloads_;
      return true;
    }
    if (!bound_logged_) {
      Log("This cycle has downloaded " + std::to_string(downloads_) +
          " new messages, its limit; the others wait for the next cycle.");
      bound_logged_ = true;
    }
    return false;
  }

  // The package and its signature are about to appear in the working
  // directory (unless they are kept there).
  void ExpectWorkingFiles(const std::string& package_path) {
    if (!context_.working_files) return;
    std::string name = package_path.substr(context_.working_directory.size());
    context_.working_files->Expect({name, name + transfer::kSignatureSuffix});
  }

  // The installed id goes to the id list's journal now, so that a cycle cut
  // short later never installs the package again.
  EngineResult RecordInstalled(const std::string& id, const std::string& expiration) {
    platform::FileStatus status = RecordInJournal(context_.id_list_path, id, expiration);
    if (status.ok()) return kEngineSuccess;
    Log("Failed to record message id " + transfer::LogText(id) + " in the local id list: " + status.message);
    return kEngineOtherError;
  }

  // Saves the id list; a failure is logged and answered.
  bool SaveList() {
    platform::FileStatus status = SaveMap(context_.id_list_path, ids_);
    if (!status.ok()) Log("Failed to save the local id list: " + status.message);
    return status.ok();
  }

  // The detached signature beside the package; a missing one is left for
  // the installer's check to judge.
  void FetchSignature(const std::string& location, const std::string& package_path) {
    std::string signature_path = package_path + transfer::kSignatureSuffix;
    // Never judge by an older file; one that stays verifies only the very
    // bytes it signed, and the download replaces it.
    platform::IgnoreResult(platform::DeleteFileAt(signature_path), "see above");
    context_.client->SetUrl(location + transfer::kSignatureSuffix);
    context_.client->SetOutputFile(signature_path);
    EngineResult result = context_.client->DownloadFile(context_.client->settings().max_signature_bytes);
    if (result != kEngineSuccess) Log("Signature download returned: " + std::to_string(result));
  }

  static std::string RequiredChildText(const platform::XmlNode& message, std::string_view name) {
    platform::XmlNode child = message.SelectFirst(name);
    if (!child.IsValid()) throw ResponseShapeError{"a msg element has no " + std::string(name) + " element"};
    return child.Text();
  }

  void Log(const std::string& line) { log_.Write(line); }

  const ResponseContext& context_;
  transfer::HeldLogLines log_;
  IdList ids_;
  int downloads_ = 0;
  bool bound_logged_ = false;
  bool server_busy_ = false;
  bool busy_logged_ = false;
};

}  // namespace

EngineResult ProcessResponse(const ResponseContext& context) {
  try {
    return ResponseProcessor(context).Run();
  } catch (...) {
    return kEngineOtherError;
  }
}

EngineResult UnwrapSoapResponse(const std::string& soap_path, const std::string& temp_folder,
                                transfer::TransferLog* log, std::string* unwrapped_path) {
  platform::XmlParseError parse_error;
  platform::XmlDocument document = platform::XmlDocument::Load(soap_path, &parse_error);
  if (!document.IsLoaded()) {
    LogParseError(log, parse_error);
    return kEngineResponseNotParsed;
  }
  std::vector<platform::XmlNode> returns = document.Root().Descendants("return");
  if (returns.empty()) {
    Write(log, "com error: the SOAP answer holds no return element");
    return kEngineResponseReadError;
  }
  std::string path = platform::JoinPath(temp_folder, kUnwrappedResponseName);
  platform::FileStatus status =
      platform::WriteFileAtomically(path, std::string(kResponseDeclaration) + returns.front().Text());
  if (!status.ok()) {
    Write(log, "File error: " + std::to_string(status.system_code));
    return kEngineOtherError;
  }
  *unwrapped_path = path;
  return kEngineSuccess;
}

std::string PackagePathFor(const std::string& working_directory, const std::string& location) {
  size_t slash = location.rfind('/');
  std::string name = slash == std::string::npos ? location : location.substr(slash + 1);
  if (name.empty() || name.find('\\') != std::string::npos || name.find(':') != std::string::npos ||
      name.find("..") != std::string::npos) {
    return {};
  }
  return working_directory + name;
}

}  // namespace orn::engine
