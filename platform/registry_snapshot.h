// Internal to the registry: the published copy of the machine store.
//
// Accounts that may not write the machine store never open its live files:
// a reader of a live SQLite store takes locks in it (and any account that
// could open the files could take them on purpose), which would stall every
// writer. So the live files are reachable only by the accounts that may write
// the store, and after every commit that changed it a writer publishes a copy
// of the whole store beside it ("machine.db.snapshot"), replaced atomically
// and readable by everyone. Readers load that copy and read it in memory,
// loading it again once a newer one has been published. A writer that ends
// between a commit and its publication leaves the copy behind the store until
// the next writer opens the store, which publishes it again.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry.h"

namespace orn::platform::registry_internal {

// The published copy's identity, size and change times: a new publication
// changes it.
struct PublishedCopyState {
  std::string signature;
  bool operator==(const PublishedCopyState& other) const { return signature == other.signature; }
};
PublishedCopyState PublishedCopyStateOf(const std::string& store_path);

// Reads the published copy of the store: its bytes and the state of the file
// read. NotFound when none has been published yet.
RegStatus ReadPublishedCopy(const std::string& store_path, std::string* image, PublishedCopyState* state);

// Replaces the published copy with the image (a whole database file).
RegStatus PublishCopy(const std::string& store_path, std::string_view image);

// Whether the published copy was made after the store's files last changed.
bool IsPublishedCopyCurrent(const std::string& store_path);

}  // namespace orn::platform::registry_internal
