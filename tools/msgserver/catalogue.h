// The message server's catalogue: a folder with one sub-folder per message.
// Each holds the message document (message.xml), its targeting
// (targeting.xml) and optionally a ready package; packages are built and
// signed from the folder otherwise. Files at the catalogue's top (such as the
// machine type-model list) are downloads served beside the packages. See
// docs/msgserver.md.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/folder_handle.h"
#include "platform/read_only_file.h"
#include "tools/msgserver/server_status.h"

namespace orn::msgserver {

// What a request asks for: its language and its (os name, machine types).
struct MachineQuery {
  std::string language;
  struct Os {
    std::string name;
    std::vector<std::string> machine_types;
  };
  std::vector<Os> systems;
};

struct CatalogueMessage {
  std::string id;
  std::string expires;
  std::vector<std::string> languages;      // empty: any
  std::vector<std::string> systems;        // empty: any
  std::vector<std::string> machine_types;  // empty: any
  std::string package_file;                // the built or given package
  std::string package_name;                // its file name as served

  bool Matches(const MachineQuery& query) const;
};

struct CatalogueOptions {
  std::string folder;
  std::string output_folder;     // where packages are built; default folder + "/.built"
  std::string signing_key;       // PEM private key; empty: packages are not signed
};

class Catalogue {
 public:
  // Loads every message folder, builds and signs their packages. Problems
  // with single messages are reported in *warnings and the message left out;
  // a failure when the catalogue folder itself cannot be used.
  ServerStatus Load(const CatalogueOptions& options, std::vector<std::string>* warnings);
  // A catalogue of messages whose packages (and the downloads named) already
  // lie in package_folder (a published release); nothing is written.
  ServerStatus Adopt(std::vector<CatalogueMessage> messages, std::vector<std::string> downloads,
                     const std::string& package_folder);

  std::vector<const CatalogueMessage*> MessagesFor(const MachineQuery& query) const;
  const std::vector<CatalogueMessage>& messages() const { return messages_; }
  // The names of the downloads served beside the packages.
  const std::vector<std::string>& downloads() const { return downloads_; }
  const std::string& output_folder() const { return output_folder_; }

  // Opens a package, its signature or a download by the name it is served
  // under; any other name is NotFound, as is a link or anything but a file.
  platform::ReadOnlyFile OpenPackage(std::string_view name, platform::FileStatus* status) const;

 private:
  ServerStatus LoadMessage(const std::string& folder, const CatalogueOptions& options);
  void CopyDownloads(const std::string& folder, std::vector<std::string>* warnings);
  ServerStatus OpenOutputFolder();

  std::vector<CatalogueMessage> messages_;
  std::string output_folder_;
  platform::FolderHandle packages_;
  std::vector<std::string> downloads_;
  std::unordered_set<std::string> served_names_;  // packages and downloads
};

// Message ids become file names and URL parts: letters, digits, ".", "_" and
// "-" only, not starting with ".".
bool IsValidMessageId(const std::string& id);

}  // namespace orn::msgserver
