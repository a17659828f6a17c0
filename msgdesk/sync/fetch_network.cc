// The network part of the direct fetch, built into its own library.
#include "msgdesk/sync/fetch_network.h"

#include <filesystem>
#include <unordered_set>

#include "msgdesk/sync/message_list.h"
#include "msgdesk/sync/net_file.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/ignore_result.h"
#include "platform/text.h"
#include "transfer/http_exchange.h"
#include "transfer/package_signature.h"
#include "transfer/transfer_settings.h"

namespace orn::sync {
namespace {

struct Trust {
  bool accepted = false;
  std::string reason;
};

// Whether a document fetched from url may be placed in the message folder:
// it came over validated https, or its signature verifies, or (no
// signature at all) the administrator allows plain http.
Trust CheckDocument(const FetchSettings& settings, const std::string& url,
                    const std::string& document, const transfer::TransferSettings& transfer) {
  if (transfer::IsHttpsUrl(url)) return {true, {}};
  const std::string signature = document + transfer::kSignatureSuffix;
  platform::IgnoreResult(FetchNetFile(url + transfer::kSignatureSuffix, signature, transfer, transfer.max_signature_bytes),
                         "a signature that did not come is Missing to the check below");
  const transfer::SignatureStatus status =
      transfer::VerifyFile(settings.publisher_key_files, document, signature);
  platform::IgnoreResult(platform::DeleteFileAt(signature),
                         "a signature left behind is replaced by the next fetch's, never trusted alone");
  if (status == transfer::SignatureStatus::Verified) return {true, {}};
  // A signature that is there but wrong is refused whatever the settings say.
  const bool unsigned_document = status == transfer::SignatureStatus::Missing ||
                                 status == transfer::SignatureStatus::NoKeys;
  if (unsigned_document && settings.allow_plain_http) return {true, {}};
  return {false, transfer::Describe(status)};
}

// Downloads the list into the net folder, replacing the one of the last
// fetch only when complete. Answers its log lines.
std::vector<std::string> FetchList(const FetchSettings& settings, const std::string& net_folder,
                                   const transfer::TransferSettings& transfer) {
  const std::string list_path = platform::JoinPath(net_folder, kListFileName);
  const std::string staged = list_path + ".part";
  NetFileResult list = FetchNetFile(settings.base_url + settings.list_file, staged, transfer,
                                      transfer.max_document_bytes);
  if (list.saved && !platform::MoveFileReplacing(staged, list_path).ok()) {
    list.log_lines.push_back("GETNETFILE::DISKERROR");
  }
  return list.log_lines;
}

FetchedDocument FetchDocument(const FetchSettings& settings, const std::string& name,
                              const std::string& incoming,
                              const transfer::TransferSettings& transfer) {
  FetchedDocument fetched{name, {}, {}};
  const std::string url = settings.base_url + name;
  const std::string staged = platform::JoinPath(incoming, name);
  NetFileResult download = FetchNetFile(url, staged, transfer, transfer.max_document_bytes);
  fetched.log_lines = std::move(download.log_lines);
  if (!download.saved) return fetched;
  Trust trust = CheckDocument(settings, url, staged, transfer);
  if (!trust.accepted) {
    fetched.log_lines.push_back("GETNETFILE::Document refused: " + name + " (" + trust.reason + ")");
    if (const platform::FileStatus removed = platform::DeleteFileAt(staged); !removed.ok()) {
      fetched.log_lines.push_back("GETNETFILE::DISKERROR " + staged + ": " + removed.message);
    }
    return fetched;
  }
  fetched.staged_path = staged;
  return fetched;
}

}  // namespace

FetchReport FetchNewDocuments(const FetchSettings& settings, const std::string& message_folder,
                              const std::atomic<bool>& stop) {
  FetchReport report;
  const std::string net_folder = platform::JoinPath(message_folder, kNetFolderName);
  const std::string incoming = platform::JoinPath(net_folder, kIncomingFolderName);
  // Documents staged by a fetch that was cut short are not wanted.
  std::error_code ignored;
  std::filesystem::remove_all(incoming, ignored);
  if (!platform::CreateFolders(incoming).ok()) {
    report.log_lines.push_back("GETNETFILE::DISKERROR");
    return report;
  }
  const transfer::TransferSettings transfer = transfer::ReadTransferSettings();
  report.log_lines = FetchList(settings, net_folder, transfer);

  const DownloadedList known = DownloadedList::Read();
  std::unordered_set<std::string> taken;  // names of this run, case folded
  for (const std::string& name :
       ReadMessageList(platform::JoinPath(net_folder, kListFileName))) {
    if (stop) break;
    // A name that could lead out of the message folder is neither fetched
    // nor recorded.
    if (!IsPlainDocumentName(name)) continue;
    if (known.Contains(name) || !taken.insert(platform::AsciiLower(name)).second) continue;
    report.documents.push_back(FetchDocument(settings, name, incoming, transfer));
  }
  return report;
}

}  // namespace orn::sync
