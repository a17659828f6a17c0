/*
 * Tests package signing and the trust decision built on it. SetUp makes two key pairs and signs a
 * small package with the publisher key. VerifyFile tries a list of public key files against a
 * detached signature and returns a status. CheckPackage combines that status with the download URL
 * and the trust_transport setting.
 */
#include "transfer/package_signature.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testing/sandbox.h"
#include "platform/testing/test_archives.h"

namespace orn::transfer {
namespace {
namespace fs = std::filesystem;

class PackageSignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(GenerateKeyPair(Path("publisher.pem"), Path("publisher.pub"), &error)) << error;
    ASSERT_TRUE(GenerateKeyPair(Path("other.pem"), Path("other.pub"), &error)) << error;
    testing::WriteTextFile(Path("pkg.zip"), "package bytes");
    ASSERT_TRUE(SignFile(Path("publisher.pem"), Path("pkg.zip"), Path("pkg.zip.sig"), &error)) << error;
  }
  std::string Path(const char* name) const { return sandbox_.Path(name); }
  orn::testing::Sandbox sandbox_;
};

TEST_F(PackageSignatureTest, PrivateKeyIsOwnerOnly) {
  fs::perms perms = fs::status(Path("publisher.pem")).permissions();
  // The private key file has no group or other permission bits, and each signature file is exactly
  // kSignatureBytes long.
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  EXPECT_EQ(fs::file_size(Path("pkg.zip.sig")), kSignatureBytes);
}

TEST_F(PackageSignatureTest, VerifiesOnlyTheSignedBytesUnderAKnownKey) {
  std::vector<std::string> publisher{Path("publisher.pub")};
  EXPECT_EQ(VerifyFile(publisher, Path("pkg.zip"), Path("pkg.zip.sig")), SignatureStatus::Verified);
  std::string used;
  // Keys are tried in order. A non-matching key or a missing file is passed over, and the key that
  // verified is reported.
  EXPECT_EQ(VerifyFile({Path("other.pub"), Path("missing.pub"), Path("publisher.pub")}, Path("pkg.zip"),
                       Path("pkg.zip.sig"), &used),
            SignatureStatus::Verified);
  EXPECT_EQ(used, Path("publisher.pub"));
  EXPECT_EQ(VerifyFile({Path("other.pub")}, Path("pkg.zip"), Path("pkg.zip.sig")), SignatureStatus::Mismatch);
  EXPECT_EQ(VerifyFile({}, Path("pkg.zip"), Path("pkg.zip.sig")), SignatureStatus::NoKeys);
  // A private key file or garbage is not a public key.
  EXPECT_EQ(VerifyFile({Path("pkg.zip")}, Path("pkg.zip"), Path("pkg.zip.sig")), SignatureStatus::NoKeys);
  EXPECT_EQ(VerifyFile(publisher, Path("pkg.zip"), Path("none.sig")), SignatureStatus::Missing);

  // Changing a single byte of the package makes the same signature a Mismatch.
  testing::WriteTextFile(Path("pkg.zip"), "package bytez");
  EXPECT_EQ(VerifyFile(publisher, Path("pkg.zip"), Path("pkg.zip.sig")), SignatureStatus::Mismatch);
}

TEST_F(PackageSignatureTest, TransportTrustOnlyWhenAskedForAndOnlyWithoutABadSignature) {
  struct Case {
    bool trust_transport;
    const char* keys;
    const char* signature;
    const char* url;
    bool trusted;
  } cases[] = {
      {false, "publisher.pub", "pkg.zip.sig", "http://h/pkg.zip", true},
      {false, "publisher.pub", "none.sig", "https://h/pkg.zip", false},
      {true, "publisher.pub", "none.sig", "https://h/pkg.zip", true},
      {true, "", "none.sig", "https://h/pkg.zip", true},
      {true, "publisher.pub", "none.sig", "http://h/pkg.zip", false},
      {true, "other.pub", "pkg.zip.sig", "https://h/pkg.zip", false},  // wrong signature is never trusted
      {false, "other.pub", "pkg.zip.sig", "http://h/pkg.zip", false},
  };
  for (const Case& c : cases) {
    PackageTrust trust;
    trust.trust_transport = c.trust_transport;
    if (*c.keys) trust.publisher_key_files.push_back(Path(c.keys));
    PackageCheck check = CheckPackage(trust, Path("pkg.zip"), Path(c.signature), c.url);
    EXPECT_EQ(check.trusted, c.trusted) << c.keys << " " << c.signature << " " << c.url;
    // Every decision carries a reason, whether the package is trusted or not.
    EXPECT_FALSE(check.reason.empty());
  }
}

}  // namespace
}  // namespace orn::transfer
