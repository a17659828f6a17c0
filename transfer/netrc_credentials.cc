/*
 * Looks up a login and password for the URL's host in a netrc-style file, which is read again on
 * each request. GetCredentials reads the file through ReadPrivateFile and logs a failed read with
 * only the path and the status text. FindEntry then scans whitespace-separated tokens, taking the
 * first machine entry named exactly as the host, else the first default entry.
 */
#include "transfer/netrc_credentials.h"

#include <sstream>

#include "platform/private_file.h"
#include "transfer/url_text.h"

namespace orn::transfer {
namespace {

struct Entry {
  std::string login;
  std::string password;
  bool found = false;
};

// Finds the entry of the host (or the default entry when the host has none).
Entry FindEntry(const std::string& content, const std::string& host) {
  std::istringstream tokens(content);
  Entry match;
  Entry fallback;
  Entry* current = nullptr;  // the entry whose fields are being read, if wanted
  std::string token;
  while (tokens >> token) {
    if (token == "machine" || token == "default") {
      std::string name;
      if (token == "machine" && !(tokens >> name)) break;
      // Each machine or default token resets current, so the fields of an unwanted or repeated
      // entry are read but dropped.
      current = nullptr;
      if (token == "default" && !fallback.found) current = &fallback;
      if (token == "machine" && name == host && !match.found) current = &match;
      if (current != nullptr) current->found = true;
    } else if (token == "login" || token == "password" || token == "account") {
      std::string value;
      if (!(tokens >> value)) break;
      if (current != nullptr && token == "login") current->login = value;
      if (current != nullptr && token == "password") current->password = value;
    } else if (token == "macdef") {
      // A macro runs up to the next empty line; skip its text.
      std::string line;
      std::getline(tokens, line);
      while (std::getline(tokens, line) && !line.empty()) {
      }
    }
  }
  return match.found ? match : fallback;
}

}  // namespace

NetrcCredentialsProvider::NetrcCredentialsProvider(std::string path, TransferLog* log)
    : path_(std::move(path)), log_(log) {}

// The attempt number is unused, so every call for a host yields the same pair.
bool NetrcCredentialsProvider::GetCredentials(const std::string& url, int, std::string* user,
                                              std::string* password) {
  if (path_.empty()) return false;
  std::string content;
  platform::FileStatus status = platform::ReadPrivateFile(path_, &content);
  if (!status.ok()) {
    if (log_ != nullptr) log_->Write("Credentials file not used: " + path_ + ": " + status.message);
    return false;
  }
  Entry entry = FindEntry(content, HostOfUrl(url));
  // A matching machine entry without a login ends here with false; FindEntry never falls back to
  // default in that case.
  if (!entry.found || entry.login.empty()) return false;
  *user = entry.login;
  *password = entry.password;
  return true;
}

}  // namespace orn::transfer
