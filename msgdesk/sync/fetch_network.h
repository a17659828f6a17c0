// The network part of the direct fetch: downloads the message list and each
// new document it names into the message folder's "net/incoming" folder,
// checking each as direct_fetch.h says. Any thread; stop ends it between two
// files. Built into the fetch library (fetch_library.cc) and the tests.
#pragma once

#include <atomic>
#include <string>

#include "msgdesk/sync/direct_fetch.h"

namespace orn::sync {

FetchReport FetchNewDocuments(const FetchSettings& settings, const std::string& message_folder,
                              const std::atomic<bool>& stop);

}  // namespace orn::sync
