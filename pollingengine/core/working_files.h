// WorkingFiles: the files a cycle is about to create in the working directory
// (a package, its signature, the manifest and what a package unpacks there),
// recorded before they are created in "velpending.lst" beside them. A cycle
// that fails or is killed halfway leaves its record, and the next cycle
// removes what it names before it starts.
#pragma once

#include <string>
#include <vector>

#include "transfer/download_client.h"

namespace orn::engine {

inline constexpr const char* kWorkingRecordName = "velpending.lst";

class WorkingFiles {
 public:
  // log may be null.
  WorkingFiles(std::string working_directory, transfer::TransferLog* log);

  // Records names (relative to the working directory, "/"-separated) of
  // files about to be created. Names that could lie outside it are ignored.
  void Expect(const std::vector<std::string>& names);
  // Removes every recorded file still there (never through a link), the
  // folders they leave empty, and the record.
  void RemoveLeftovers();
  // Empties the record: its files are gone or are meant to stay.
  void Forget();

 private:
  std::string working_directory_;
  std::string record_path_;
  transfer::TransferLog* log_;
};

// Removes from each folder the hidden files that a cycle killed while it
// gave a new file its name left there (platform::FolderHandle::
// RemovePendingLeftovers), logging each; log may be null.
void RemovePendingLeftovers(const std::vector<std::string>& folders, transfer::TransferLog* log);

}  // namespace orn::engine
