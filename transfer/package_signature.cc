/*
 * Signs and checks packages with Ed25519 keys through OpenSSL's EVP interface. SignedMessage
 * builds the signed bytes, the context text plus the file's SHA-512 digest, which SignFile and
 * VerifyFile both hand to one-shot DigestSign and DigestVerify. ReadKey loads PEM keys and refuses
 * any other key type. CheckPackage puts the deployment policy on top of VerifyFile, letting https
 * transport stand in only when no signature or no key is available. Each OpenSSL object is held by
 * a unique_ptr with its matching free function, so early returns release it.
 */
#include "transfer/package_signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/files.h"
#include "platform/private_file.h"
#include "transfer/http_exchange.h"

namespace orn::transfer {
namespace {

// Binds a signature to this use, so that a signature made for something
// else by the same key never passes as a package signature.
constexpr std::string_view kSignatureContext = "ORN message package signature v1\n";

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

std::string BioText(BIO* bio) {
  char* data = nullptr;
  // BIO_get_mem_data answers the byte count and points data at the BIO's own buffer, so the bytes
  // are copied into the string before the BIO is freed.
  long length = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(length));
}

// The context followed by the file's SHA-512 digest; false when unreadable.
bool SignedMessage(const std::string& file, std::string* message) {
  platform::FileStream in = platform::OpenFileStream(file, "rb");
  if (!in) return false;
  MdCtxPtr md(EVP_MD_CTX_new());
  if (!md || EVP_DigestInit_ex(md.get(), EVP_sha512(), nullptr) != 1) return false;
  std::vector<char> buffer(1 << 16);
  size_t got = 0;
  // The file is hashed in 64 KiB chunks, so a package of any size needs no more memory than that.
  while ((got = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0) {
    EVP_DigestUpdate(md.get(), buffer.data(), got);
  }
  // A read error ends the loop just like end of file; this check keeps a partial digest from being
  // signed or verified.
  if (std::ferror(in.get())) return false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  if (EVP_DigestFinal_ex(md.get(), digest, &digest_length) != 1) return false;
  *message = std::string(kSignatureContext);
  message->append(reinterpret_cast<const char*>(digest), digest_length);
  return true;
}

PkeyPtr ReadKey(const std::string& path, bool private_key) {
  std::string pem;
  if (!platform::ReadWholeFile(path, &pem).ok()) return nullptr;
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  PkeyPtr key(private_key ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                          : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  // An RSA or EC key reads fine but is refused here, so callers get an Ed25519 key or null.
  if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

bool Verify(EVP_PKEY* key, const std::string& message, const std::string& signature) {
  MdCtxPtr md(EVP_MD_CTX_new());
  // Ed25519 takes no separate digest type, so it is null and the one-shot EVP_DigestVerify is
  // used; the message is already the context plus a SHA-512 digest.
  if (!md || EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, key) != 1) return false;
  return EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace

bool GenerateKeyPair(const std::string& private_key_path, const std::string& public_key_path,
                     std::string* error) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* raw = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) {
    *error = "key generation failed";
    return false;
  }
  PkeyPtr key(raw);
  BioPtr private_bio(BIO_new(BIO_s_mem()));
  BioPtr public_bio(BIO_new(BIO_s_mem()));
  // The private key is encoded as PEM with no cipher; its protection rests on WritePrivateFile.
  if (!private_bio || !public_bio ||
      PEM_write_bio_PrivateKey(private_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_PUBKEY(public_bio.get(), key.get()) != 1) {
    *error = "cannot encode the keys";
    return false;
  }
  platform::FileStatus status = platform::WritePrivateFile(private_key_path, BioText(private_bio.get()));
  if (!status.ok()) {
    *error = private_key_path + ": " + status.message;
    return false;
  }
  status = platform::WriteFileAtomically(public_key_path, BioText(public_bio.get()));
  if (!status.ok()) {
    *error = public_key_path + ": " + status.message;
    return false;
  }
  return true;
}

bool SignFile(const std::string& private_key_path, const std::string& file,
              const std::string& signature_path, std::string* error) {
  PkeyPtr key = ReadKey(private_key_path, true);
  if (!key) {
    *error = private_key_path + ": not an Ed25519 private key";
    return false;
  }
  std::string message;
  if (!SignedMessage(file, &message)) {
    *error = file + ": cannot read";
    return false;
  }
  MdCtxPtr md(EVP_MD_CTX_new());
  // Ed25519 signatures are 64 bytes, the size kSignatureBytes reserves; length carries the buffer
  // size in and the written size out.
  unsigned char signature[kSignatureBytes];
  size_t length = sizeof signature;
  if (!md || EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(md.get(), signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1) {
    *error = "signing failed";
    return false;
  }
  platform::FileStatus status =
      platform::WriteFileAtomically(signature_path, std::string_view(reinterpret_cast<char*>(signature), length));
  if (!status.ok()) {
    *error = signature_path + ": " + status.message;
    return false;
  }
  return true;
}

const char* Describe(SignatureStatus status) {
  switch (status) {
    case SignatureStatus::Verified: return "the signature verifies";
    case SignatureStatus::NoKeys: return "no publisher key is configured or readable";
    case SignatureStatus::Missing: return "the package carries no signature";
    case SignatureStatus::Mismatch: return "the signature does not match the package or any publisher key";
    case SignatureStatus::FileUnreadable: return "the package cannot be read";
  }
  // Reached only for a value outside the listed enumerators.
  return "unknown";
}

SignatureStatus VerifyFile(const std::vector<std::string>& public_key_paths, const std::string& file,
                           const std::string& signature_path, std::string* key_used) {
  std::vector<std::pair<std::string, PkeyPtr>> keys;
  for (const std::string& path : public_key_paths) {
    // Keys that cannot be read or are not Ed25519 are skipped silently; NoKeys is answered only
    // when none remain.
    if (PkeyPtr key = ReadKey(path, false)) keys.emplace_back(path, std::move(key));
  }
  // The order of the checks sets the answer: with no keys, NoKeys wins even when the signature is
  // also absent, and the package is hashed only after a 64-byte signature is found.
  if (keys.empty()) return SignatureStatus::NoKeys;
  std::string signature;
  // A signature file of any other length, such as an empty or text file, counts as Missing rather
  // than Mismatch.
  if (!platform::ReadWholeFile(signature_path, &signature).ok() || signature.size() != kSignatureBytes) {
    return SignatureStatus::Missing;
  }
  std::string message;
  if (!SignedMessage(file, &message)) return SignatureStatus::FileUnreadable;
  // Keys are tried in configured order; the first that verifies is named in key_used.
  for (const auto& [path, key] : keys) {
    if (Verify(key.get(), message, signature)) {
      if (key_used) *key_used = path;
      return SignatureStatus::Verified;
    }
  }
  return SignatureStatus::Mismatch;
}

PackageCheck CheckPackage(const PackageTrust& trust, const std::string& package_path,
                          const std::string& signature_path, const std::string& source_url) {
  std::string key_used;
  SignatureStatus status = VerifyFile(trust.publisher_key_files, package_path, signature_path, &key_used);
  if (status == SignatureStatus::Verified) return {true, "signature verified with " + key_used};
  // A signature that is present but wrong is refused even then: someone
  // changed the package or signed it with a key this deployment does not know.
  bool transport_may_decide = status == SignatureStatus::Missing || status == SignatureStatus::NoKeys;
  // Mismatch and FileUnreadable never reach this test; Missing or NoKeys pass only when the
  // deployment trusts transport and the source URL is https, and the reason still records which
  // case applied.
  if (transport_may_decide && trust.trust_transport && IsHttpsUrl(source_url)) {
    return {true, "fetched over a validated https connection (" + std::string(Describe(status)) + ")"};
  }
  return {false, Describe(status)};
}

}  // namespace orn::transfer
