// Published catalogues. Publishing builds a catalogue into a new release
// folder below a root and then switches the link ROOT/current to it in one
// step, so a web server serving ROOT/current/packages/ and the answer
// service see either the old release or the new one, never a half-built
// one. Servers that serve ROOT follow the link: PublishedCatalogue loads the
// release it names whenever it changes.
//
//   ROOT/current -> releases/NAME
//   ROOT/releases/NAME/index.xml    the messages and their targeting
//   ROOT/releases/NAME/packages/    ID.zip and ID.zip.sig
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/msgserver/catalogue.h"

namespace orn::msgserver {

inline constexpr const char* kCurrentLink = "current";
inline constexpr const char* kReleasesFolder = "releases";
inline constexpr const char* kIndexFile = "index.xml";
inline constexpr const char* kPackagesFolder = "packages";

struct PublishResult {
  std::string release_folder;  // the new release
  size_t messages = 0;
  std::vector<std::string> removed;  // older releases removed
};

// Builds the catalogue of source into a new release below root, switches
// root/current to it and removes all but the newest keep releases (the new
// one among them; keep is at least 1). Problems with single messages are in
// *warnings (the message is left out); a failure when nothing was published
// (current is then unchanged).
ServerStatus PublishCatalogue(const CatalogueOptions& source, const std::string& root, size_t keep,
                              PublishResult* result, std::vector<std::string>* warnings);

// Loads a release folder (its index and package folder).
ServerStatus LoadRelease(const std::string& release_folder, Catalogue* catalogue);

// The catalogue of the release that root/current names, reloaded when the
// link changes. current() may be called from any thread.
class PublishedCatalogue {
 public:
  explicit PublishedCatalogue(std::string root) : root_(std::move(root)) {}

  // Loads the release the link names when it is not the one in force.
  // Answers true when a release was loaded (*release names it); false when
  // nothing changed, or with *error when the named release cannot be loaded
  // (the one in force stays, and the same release is not tried again).
  bool Refresh(std::string* release, std::string* error);

  std::shared_ptr<const Catalogue> current() const;

 private:
  std::string root_;
  std::string loaded_;  // the release folder in force, or the last tried
  mutable std::mutex mutex_;
  std::shared_ptr<const Catalogue> current_;
};

}  // namespace orn::msgserver
