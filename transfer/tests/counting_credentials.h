// For the transfer tests: credentials that offer fixed values and count how
// often they were asked.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "transfer/download_client.h"

namespace orn::transfer {

class CountingCredentials : public CredentialsProvider {
 public:
  CountingCredentials(std::string user, std::string password)
      : user_(std::move(user)), password_(std::move(password)) {}
  bool GetCredentials(const std::string&, int attempt, std::string* user, std::string* password) override {
    attempts.push_back(attempt);
    *user = user_;
    *password = password_;
    return true;
  }
  std::vector<int> attempts;

 private:
  std::string user_;
  std::string password_;
};

}  // namespace orn::transfer
