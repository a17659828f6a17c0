// A certificate authority made at test time, and server certificates it
// issues, written as PEM files for loopback HTTPS servers.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace orn::testing {

struct ServerCertificate {
  std::string certificate_file;
  std::string key_file;
};

class TestAuthority {
 public:
  // Creates the authority's key and self-signed certificate in the folder.
  TestAuthority(std::string folder, std::string name);
  ~TestAuthority();

  // The authority's certificate (what a client adds to its trusted ones).
  const std::string& certificate_file() const { return certificate_file_; }

  // Issues a certificate for the names ("IP:127.0.0.1", "DNS:host"), valid
  // from valid_from to valid_until seconds relative to now.
  ServerCertificate Issue(const std::string& stem, const std::vector<std::string>& names, long valid_from = -3600,
                          long valid_until = 86400) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string folder_;
  std::string certificate_file_;
};

}  // namespace orn::testing
