// PackageManifest: the parsed "manifest.xml" of a package or cabinet: which
// entry goes to which folder, and the install command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orn::transfer {

struct ManifestFile {
  std::string filename;  // entry name in the archive, matched without regard to case
  std::string destpath;  // folder after substitution, ending in "/"
  bool register_flag = false;
  std::string version;
};

struct PackageManifest {
  std::vector<ManifestFile> entries;
  std::string command;      // after substitution
  std::string solution_id;
  bool remove_package_files = false;
  bool remove_temp_files = false;

  void Clear() { *this = PackageManifest(); }
};

// Replaces the folder variables: "%...windir...%" by the system folder tree,
// "%...temp...%" by the temporary folder, "%...messages...%" by the Message
// Center's message folder (each followed by "/"); any other variable by
// nothing. One "\" directly after a variable is dropped. A "%" without a
// closing one ends the substitution and stays.
std::string SubstituteFolderVariables(std::string_view text);

// A destination folder as written in a manifest, for this OS: variables
// substituted, "\" read as "/", a drive-letter path mapped below the system
// drive folder, a final "/" added.
std::string ManifestFolder(std::string_view destpath);

// "yes" (any text starting with y or Y) or "true" (any case).
bool ManifestFlag(std::string_view text);

// Fills the manifest from the file; stops quietly at the first missing
// element, keeping what was read before. Destination folders are created.
// Answers false when the file does not load.
bool ParseManifest(const std::string& path, PackageManifest* manifest);

}  // namespace orn::transfer
