// MessageIntake: on a machine several people share, each person's Message
// Center keeps a message folder of its own and takes in, as copies it owns,
// the documents meant for everybody: what the service account delivered into
// the machine's message folder (and its payload folder) and what anyone in
// the group left in the shared folder (platform/message_folder.h). From then
// on the copy is the person's message like any other: announced, stamped,
// moved to "Read", deleted or expired in the person's own folder, while the
// original stays for the others. Nobody moves, stamps or deletes a file that
// another account owns.
//
// Each document is taken once: the list of taken documents (source folder,
// name and the file's identity) lives in the person's own folder, so a
// document replaced under the same name (a new alert) is taken again, and
// one the person has deleted is not. A document whose name the person's
// folder already holds (the same message from the person's own server check)
// and one that has expired are taken without a copy.
//
// The sources are input that other accounts control: entries are read
// without following links, anything but a regular file is passed over
// without waiting on it, and so is a document larger than a message can be.
#pragma once

#include <ctime>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/message_folder.h"

namespace orn::store {

// Largest document taken in.
inline constexpr size_t kMaxIntakeDocumentBytes = 1 << 20;
// The list of taken documents, in the person's message folder.
inline constexpr const char* kTakenListName = "taken.lst";

class MessageIntake {
 public:
  MessageIntake(std::vector<platform::MessageSource> sources, std::string taken_list_path);
  // This account's: the shared sources when it keeps a message folder of its
  // own (none otherwise), the list in that folder.
  static MessageIntake ForThisAccount();

  bool active() const { return !sources_.empty(); }

  // Copies each document of the sources not taken before into its
  // destination; answers how many were copied. A copy that cannot be made
  // now is tried again at the next call.
  int TakeIn(const std::tm& now);

 private:
  // One taken document: source folder, name, and the file's identity.
  using Taken = std::tuple<std::string, std::string, std::string>;

  std::set<Taken> ReadTakenList() const;
  bool WriteTakenList(const std::set<Taken>& taken) const;
  enum class Taking { Copied, WithoutCopy, Later };
  Taking TakeDocument(const platform::MessageSource& source, const std::string& name, const std::string& bytes,
                      const std::tm& now) const;

  std::vector<platform::MessageSource> sources_;
  std::string taken_list_path_;
};

}  // namespace orn::store
