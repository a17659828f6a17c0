// Package manifests (manifest.xml), as a publisher's package carries them.
//
// Parsing creates the destination folders a manifest names. A manifest whose
// folders all lie in the scratch folder (folder variables and relative paths,
// resolved from a scratch working folder) is parsed for real; the folders of
// any other are only worked out, so that the run never creates folders
// elsewhere on the machine.
//
// Properties: every destination is a folder path ending in "/" that parsing
// created when it could be; the command carries no backslash.
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "platform/xml_document.h"
#include "transfer/package_manifest.h"

namespace {

// True when every folder the manifest could name lies in the scratch folder.
bool StaysInScratch(const orn::platform::XmlDocument& document) {
  for (const orn::platform::XmlNode& destpath : document.Root().Descendants("destpath")) {
    const std::string folder = orn::transfer::ManifestFolder(destpath.Text());
    if (!orn::fuzz::IsWithin(folder, orn::fuzz::ScratchRoot())) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = orn::fuzz::AsText(data, size);
  const std::string working_folder = orn::fuzz::FreshFolder("cwd");
  std::filesystem::current_path(working_folder);
  const std::string path = working_folder + "/manifest.xml";
  orn::fuzz::WriteInputFile(path, bytes);

  const orn::platform::XmlDocument document = orn::platform::XmlDocument::Parse(bytes);
  if (!StaysInScratch(document)) return 0;

  orn::transfer::PackageManifest manifest;
  const bool parsed = orn::transfer::ParseManifest(path, &manifest);
  FUZZ_CHECK(parsed == document.IsLoaded());
  for (const orn::transfer::ManifestFile& entry : manifest.entries) {
    FUZZ_CHECK(!entry.destpath.empty() && entry.destpath.back() == '/');
    // Created, unless it cannot be (a name too long, a file in the way).
    std::error_code error;
    if (!std::filesystem::is_directory(entry.destpath, error)) {
      FUZZ_CHECK(!std::filesystem::create_directories(entry.destpath, error) && error);
    }
  }
  FUZZ_CHECK(manifest.command.find('\\') == std::string::npos);
  return 0;
}
