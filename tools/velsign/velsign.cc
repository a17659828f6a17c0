// velsign: makes a publisher key pair, signs message packages and verifies
// package signatures (detached Ed25519 signatures, see docs/package-signing.md).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "transfer/package_signature.h"

namespace {

// Printed to stdout for help and to stderr for a usage error.
constexpr const char* kUsage =
    "Usage:\n"
    "  velsign keygen PRIVATE.pem PUBLIC.pem\n"
    "      Makes a new Ed25519 key pair. The private key file is readable by\n"
    "      its owner only; give the public key file to the deployments that\n"
    "      should trust your packages (setting \"PublisherKeys\").\n"
    "  velsign sign PRIVATE.pem PACKAGE [SIGNATURE]\n"
    "      Signs the package; the signature goes to SIGNATURE, by default\n"
    "      PACKAGE.sig. Publish it beside the package.\n"
    "  velsign verify PUBLIC.pem PACKAGE [SIGNATURE]\n"
    "      Checks the signature (default PACKAGE.sig) against the public key.\n"
    "  velsign --help\n"
    "Exit status: 0 success, 1 failure or signature not valid, 2 usage error.\n";

// The return value is the exit status itself, 2 for a usage error and 0 for help, so callers
// return it directly.
int Usage(bool error) {
  std::fputs(kUsage, error ? stderr : stdout);
  return error ? 2 : 0;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "velsign: %s\n", message.c_str());
  return 1;
}

// Only called with three or four arguments, so args[2] (the package) exists; a fourth argument
// overrides the default, e.g. "sign k.pem pkg.zip" gives pkg.zip followed by kSignatureSuffix.
std::string SignaturePath(const std::vector<std::string>& args) {
  return args.size() > 3 ? args[3] : args[2] + orn::transfer::kSignatureSuffix;
}

}  // namespace

// Each command is accepted only with its exact argument count; anything else, including a known
// command with too few or too many arguments, falls through to the usage error at the end.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage(true);
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") return Usage(false);
  std::string error;
  if (command == "keygen" && args.size() == 3) {
    if (!orn::transfer::GenerateKeyPair(args[1], args[2], &error)) return Fail(error);
    std::printf("Wrote private key %s and public key %s\n", args[1].c_str(), args[2].c_str());
    return 0;
  }
  if (command == "sign" && (args.size() == 3 || args.size() == 4)) {
    if (!orn::transfer::SignFile(args[1], args[2], SignaturePath(args), &error)) return Fail(error);
    std::printf("Wrote signature %s\n", SignaturePath(args).c_str());
    return 0;
  }
  // The public key goes in as a one-element list; any status other than Verified, such as a wrong
  // key or a changed package, ends with exit status 1 and Describe's text.
  if (command == "verify" && (args.size() == 3 || args.size() == 4)) {
    orn::transfer::SignatureStatus status =
        orn::transfer::VerifyFile({args[1]}, args[2], SignaturePath(args));
    if (status != orn::transfer::SignatureStatus::Verified) return Fail(orn::transfer::Describe(status));
    std::printf("Signature valid\n");
    return 0;
  }
  return Usage(true);
}
