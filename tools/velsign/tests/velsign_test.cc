// Runs the built velsign program as a publisher would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/testing/sandbox.h"

namespace {
namespace fs = std::filesystem;

// Runs the binary through the shell with all output discarded and returns its exit status, or -1
// when it did not exit normally, so a crash never matches the expected 0, 1 or 2.
int Velsign(const std::string& arguments) {
  std::string command = orn::testing::BinDir() + "/velsign " + arguments + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VelsignTest, KeygenSignVerifyAndRefusals) {
  orn::testing::Sandbox sandbox;
  std::string dir = sandbox.root() + "/";
  std::ofstream(dir + "pkg.zip") << "package";
  EXPECT_EQ(Velsign("--help"), 0);
  // An empty argument string runs velsign with no arguments, which is a usage error.
  EXPECT_EQ(Velsign(""), 2);
  EXPECT_EQ(Velsign("sign onlyone"), 2);
  ASSERT_EQ(Velsign("keygen " + dir + "k.pem " + dir + "k.pub"), 0);
  // A second key pair, so that verifying with the wrong public key can be checked to fail with 1.
  ASSERT_EQ(Velsign("keygen " + dir + "o.pem " + dir + "o.pub"), 0);
  EXPECT_EQ(fs::status(dir + "k.pem").permissions() & fs::perms::others_all, fs::perms::none);
  ASSERT_EQ(Velsign("sign " + dir + "k.pem " + dir + "pkg.zip"), 0);
  EXPECT_TRUE(fs::exists(dir + "pkg.zip.sig"));
  EXPECT_EQ(Velsign("verify " + dir + "k.pub " + dir + "pkg.zip"), 0);
  EXPECT_EQ(Velsign("verify " + dir + "o.pub " + dir + "pkg.zip"), 1);
  EXPECT_EQ(Velsign("sign " + dir + "k.pem " + dir + "pkg.zip " + dir + "other.sig"), 0);
  EXPECT_EQ(Velsign("verify " + dir + "k.pub " + dir + "pkg.zip " + dir + "other.sig"), 0);
  // Appending changes the package after signing, so the default signature no longer matches it.
  std::ofstream(dir + "pkg.zip", std::ios::app) << "tampered";
  EXPECT_EQ(Velsign("verify " + dir + "k.pub " + dir + "pkg.zip"), 1);
  EXPECT_EQ(Velsign("sign " + dir + "k.pub " + dir + "pkg.zip"), 1);  // a public key cannot sign
}

}  // namespace
