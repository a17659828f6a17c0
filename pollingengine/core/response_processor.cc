#include "pollingengine/core/response_processor.h"

#include <exception>
#include <stdexcept>
#include <string_view>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/xml_document.h"
#include "pollingengine/core/id_list.h"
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
                 "\nError Description: " + error.reason);
}

class ResponseProcessor {
 public:
  explicit ResponseProcessor(const ResponseContext& context) : context_(context) {}

  EngineResult Run() {
    if (context_.status_update) context_.status_update();
    if (!LoadMap(context_.id_list_path, &ids_, context_.log)) Log("Failed to load local id file");
    try {
      return ProcessDocument();
    } catch (const ResponseShapeError& error) {
      Log("com error: " + error.message);
      SaveMap(context_.id_list_path, ids_);
      return kEngineResponseReadError;
    } catch (...) {
      SaveMap(context_.id_list_path, ids_);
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
      Log(errors.front().Text() + "\n");
      return kEngineServerError;
    }
    for (const platform::XmlNode& message : root.ChildElements("msg")) {
      if (context_.shutdown && context_.shutdown->IsSet()) {
        Log("Aborting response processing. The application is shutting down.");
        SaveMap(context_.id_list_path, ids_);
        return kEngineShuttingDown;
      }
      ProcessMessage(message);
    }
    SaveMap(context_.id_list_path, ids_);
    return kEngineSuccess;
  }

  void ProcessMessage(const platform::XmlNode& message) {
    std::string id;
    if (!message.FirstAttributeValue(&id)) throw ResponseShapeError{"a msg element has no id attribute"};
    std::string expiration = RequiredChildText(message, "exp");
    Log("\r\n\r\nChecking for local id: " + id);
    if (ids_.Contains(id)) {
      Log("Updating expiration date to " + expiration);
      ids_.Set(id, expiration);
      return;
    }
    std::string location = RequiredChildText(message, "loc");
    if (!IdList::CanStore(id)) {
      // The id list could not remember it, so it would install again every cycle.
      Log("Message id cannot be kept in the local id list; message skipped.");
      return;
    }
    std::string package_path = PackagePathFor(context_.working_directory, location);
    EngineResult result = kEngineNoOutputFile;
    if (!package_path.empty()) {
      if (!context_.client) throw std::logic_error("no transfer client");
      context_.client->SetUrl(location);
      context_.client->SetOutputFile(package_path);
      Log("Downloading message: " + id + " --- " + location);
      result = context_.client->DownloadFile();
    }
    if (result != kEngineSuccess) {
      Log("DownloadFile returned: " + std::to_string(result));
      return;
    }
    Log("File downloaded. Adding to local list and processing...");
    ids_.Set(id, expiration);
    if (context_.installer) {
      FetchSignature(location, package_path);
      context_.installer->Install(package_path, location);
    }
  }

  // The detached signature beside the package; a missing one is left for
  // the installer's check to judge.
  void FetchSignature(const std::string& location, const std::string& package_path) {
    std::string signature_path = package_path + transfer::kSignatureSuffix;
    platform::DeleteFileAt(signature_path);  // never judge by an older file
    context_.client->SetUrl(location + transfer::kSignatureSuffix);
    context_.client->SetOutputFile(signature_path);
    EngineResult result = context_.client->DownloadFile();
    if (result != kEngineSuccess) Log("Signature download returned: " + std::to_string(result));
  }

  static std::string RequiredChildText(const platform::XmlNode& message, std::string_view name) {
    platform::XmlNode child = message.SelectFirst(name);
    if (!child.IsValid()) throw ResponseShapeError{"a msg element has no " + std::string(name) + " element"};
    return child.Text();
  }

  void Log(const std::string& line) { Write(context_.log, line); }

  const ResponseContext& context_;
  IdList ids_;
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
