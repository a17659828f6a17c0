// NetrcCredentialsProvider: credentials for a host without asking anyone,
// from a netrc-style file ("machine NAME login USER password SECRET", with
// "default" for any other host). For headless hosts of the engine.
#pragma once

#include <string>

#include "transfer/download_client.h"

namespace orn::transfer {

class NetrcCredentialsProvider : public CredentialsProvider {
 public:
  // An empty path offers nothing. A file that others than its owner may read
  // is not used; the log (may be null) says so, never showing a secret.
  explicit NetrcCredentialsProvider(std::string path, TransferLog* log = nullptr);

  bool GetCredentials(const std::string& url, int attempt, std::string* user, std::string* password) override;

 private:
  std::string path_;
  TransferLog* log_;
};

}  // namespace orn::transfer
