// The notification message: when the alert fires, the solution writes a
// message document (the concatenation of resource texts 9100 to 9106) and
// its companion upgrade.txt in its work folder (SolutionApp::work_folder),
// then delivers the document into the Message Center's message folder.
#pragma once

namespace orn::solution {

class SolutionApp;

inline constexpr const char* kNotificationFileName = "Notification0921-1.xml";
inline constexpr const char* kLinkFileName = "upgrade.txt";

// Writes upgrade.txt and the message document; true when every piece of the
// document was written. The link piece goes in only when upgrade.txt was
// written whole.
bool WriteNotification(SolutionApp& app);
// Copies the document into the message folder when the Message Center is
// installed (its OptIn key exists). The copy is written beside its target
// and renamed over it, so the Message Center never reads half a message.
bool DeliverNotification(SolutionApp& app);

}  // namespace orn::solution
