/*
 * Creates a throwaway certificate authority with OpenSSL and issues server certificates from it,
 * all written as PEM files into one folder. The constructor generates a P-256 key and a
 * self-signed certificate marked as an authority. Issue makes a new key on each call, builds a
 * certificate whose issuer name is the authority's subject, signs it with the authority's key and
 * writes certificate and key to separate files. Check turns any failed OpenSSL step into
 * std::runtime_error, and extensions are always added before signing because the signature covers
 * them.
 */
#include "platform/testing/test_authority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace orn::testing {
namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test authority: ") + what);
}

Key NewKey() {
  Key key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key generation");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The issuer is placed in the context so that values such as "keyid" can take the issuer's
  // subject key identifier.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  Check(extension != nullptr, "extension");
  // X509_add_ext stores its own copy of the extension, so the one made here is freed right after.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for the subject key; issuer null makes it self-signed.
Cert NewCertificate(EVP_PKEY* subject_key, const std::string& common_name, X509* issuer, long valid_from,
                    long valid_until) {
  // Shared by every authority in the process: each certificate takes the next number, and the
  // first one made gets 1.
  static long serial = 1;
  Cert cert(X509_new());
  // The field counts from zero, so 2 marks an X.509 version 3 certificate, the version that can
  // carry extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Both times are offsets in seconds from now; -3600 and 86400 give a validity from one hour ago
  // to one day ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), valid_from);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), valid_until);
  X509_set_pubkey(cert.get(), subject_key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                             -1, -1, 0);
  // With a null issuer the certificate names itself as issuer, which together with signing by its
  // own key makes it self-signed.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  return cert;
}

void WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  std::unique_ptr<BIO, BioDeleter> out(BIO_new_file(path.c_str(), "w"));
  Check(out != nullptr, "open PEM file");
  if (cert) Check(PEM_write_bio_X509(out.get(), cert) == 1, "write certificate");
  // The key is written without encryption, so a server can load it with no passphrase.
  if (key) Check(PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "write key");
}

}  // namespace

// Keeps the authority's key and certificate alive as long as the authority, since every Issue
// signs with them.
struct TestAuthority::Impl {
  Key key;
  Cert cert;
};

TestAuthority::TestAuthority(std::string folder, std::string name)
    : impl_(std::make_unique<Impl>()), folder_(std::move(folder)) {
  impl_->key = NewKey();
  // Valid from one day ago until ten days ahead.
  impl_->cert = NewCertificate(impl_->key.get(), name, nullptr, -86400, 10 * 86400);
  X509* cert = impl_->cert.get();
  AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  // This identifier is what issued certificates point back to through their authority key
  // identifier.
  AddExtension(cert, cert, NID_subject_key_identifier, "hash");
  Check(X509_sign(cert, impl_->key.get(), EVP_sha256()) > 0, "sign authority");
  certificate_file_ = folder_ + "/" + name + "-ca.pem";
  WritePem(certificate_file_, cert, nullptr);
}

TestAuthority::~TestAuthority() = default;

ServerCertificate TestAuthority::Issue(const std::string& stem, const std::vector<std::string>& names,
                                       long valid_from, long valid_until) const {
  Key key = NewKey();
  Cert cert = NewCertificate(key.get(), stem, impl_->cert.get(), valid_from, valid_until);
  std::string alt_names;
  for (const std::string& name : names) alt_names += (alt_names.empty() ? "" : ",") + name;
  AddExtension(cert.get(), impl_->cert.get(), NID_subject_alt_name, alt_names);
  AddExtension(cert.get(), impl_->cert.get(), NID_basic_constraints, "CA:FALSE");
  AddExtension(cert.get(), impl_->cert.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(cert.get(), impl_->cert.get(), NID_authority_key_identifier, "keyid");
  Check(X509_sign(cert.get(), impl_->key.get(), EVP_sha256()) > 0, "sign server certificate");
  // Files are named after the stem, so issuing the same stem again overwrites the earlier pair.
  ServerCertificate files{folder_ + "/" + stem + ".pem", folder_ + "/" + stem + "-key.pem"};
  WritePem(files.certificate_file, cert.get(), nullptr);
  WritePem(files.key_file, nullptr, key.get());
  return files;
}

}  // namespace orn::testing
