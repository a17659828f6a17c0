// Package signatures: a detached Ed25519 signature beside each package
// (package name + ".sig", 64 raw bytes). The signed message is a fixed
// context text followed by the SHA-512 digest of the package, so packages of
// any size are hashed as a stream.
//
// A package is trusted when its signature verifies against one of the
// publisher keys of the deployment, or, only when the deployment says it
// trusts transport alone, when it was fetched over https (whose server
// certificate the transfer client validates in full).
#pragma once

#include <string>
#include <vector>

namespace orn::transfer {

inline constexpr const char* kSignatureSuffix = ".sig";
inline constexpr size_t kSignatureBytes = 64;

struct PackageTrust {
  std::vector<std::string> publisher_key_files;  // PEM public keys
  bool trust_transport = false;
};

// Makes a key pair: the private key (PEM, owner-only file) and its public key.
bool GenerateKeyPair(const std::string& private_key_path, const std::string& public_key_path,
                     std::string* error);

// Signs the file and writes the signature file.
bool SignFile(const std::string& private_key_path, const std::string& file,
              const std::string& signature_path, std::string* error);

enum class [[nodiscard]] SignatureStatus {
  Verified,
  NoKeys,        // no publisher key could be read
  Missing,       // no signature file, or not a signature
  Mismatch,      // the signature does not match the file under any key
  FileUnreadable,
};
const char* Describe(SignatureStatus status);

// Verifies the signature against each key in turn; key_used (when given)
// names the key that matched.
SignatureStatus VerifyFile(const std::vector<std::string>& public_key_paths, const std::string& file,
                           const std::string& signature_path, std::string* key_used = nullptr);

struct PackageCheck {
  bool trusted = false;
  std::string reason;  // for the log
};

// The check every package passes before it is opened.
PackageCheck CheckPackage(const PackageTrust& trust, const std::string& package_path,
                          const std::string& signature_path, const std::string& source_url);

}  // namespace orn::transfer
