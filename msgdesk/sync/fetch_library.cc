// The fetch library (libOrnDirectFetch.so): the direct fetch's network part,
// loaded by msgdesk at its first fetch.
#include "msgdesk/sync/fetch_network.h"
#include "platform/export.h"

extern "C" ORN_EXPORT void OrnFetchNewDocuments(const orn::sync::FetchSettings* settings, const char* message_folder,
                                                const std::atomic<bool>* stop, orn::sync::FetchReport* report) {
  *report = orn::sync::FetchNewDocuments(*settings, message_folder, *stop);
}
