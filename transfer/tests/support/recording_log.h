// Test helpers: a transfer log that keeps its lines, and file reading.
#pragma once

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "transfer/download_client.h"

namespace orn::transfer::testing {

class RecordingLog : public TransferLog {
 public:
  void Write(std::string_view line) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }
  // Returns a copy taken under the lock, so callers can iterate while transfers go on writing.
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Searches the snapshot from lines(), so the lock is not held during the search.
  bool Contains(std::string_view text) const {
    for (const std::string& line : lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  // Mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Reads in binary mode so bytes come back unchanged; a missing file yields an empty string.
inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Offers fixed credentials and counts how often it was asked.
class CountingCredentials : public CredentialsProvider {
 public:
  CountingCredentials(std::string user, std::string password)
      : user_(std::move(user)), password_(std::move(password)) {}
  // Always supplies the same pair and returns true, so only the caller's own limit ends the
  // retries.
  bool GetCredentials(const std::string&, int attempt, std::string* user, std::string* password) override {
    attempts.push_back(attempt);
    *user = user_;
    *password = password_;
    return true;
  }
  // The attempt numbers in the order of the calls, for tests to compare.
  std::vector<int> attempts;

 private:
  std::string user_;
  std::string password_;
};

}  // namespace orn::transfer::testing
