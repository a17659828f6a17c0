// Writes a set of fixture messages, a machine profile and the page texts into
// the places below ORN_ROOT, generates the message page from the template in
// the given folder and prints the page's path. Used by the browser test.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "msgdesk/store/message_store.h"
#include "msgdesk/texts/interface_texts.h"
#include "msgdesk/viewer/message_viewer.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/message_folder.h"
#include "platform/registry.h"

namespace {

using orn::platform::JoinPath;

// One message file: its name in the read folder and its XML.
struct Fixture {
  const char* file;
  const char* xml;
};

// Read messages with fixed dates, so that the page always looks the same.
constexpr Fixture kMessages[] = {
    {"welcome.xml",
     "<message><title>Welcome to the Message Center</title>"
     "<body>Support messages for this computer appear here.\nTick a message and press Delete "
     "to remove it.</body><date_received>6/30/2004</date_received><category>1</category>"
     "<url>http://example.test/info</url><urltext>Read more on the web</urltext></message>"},
    {"disk.xml",
     "<message><title>Low disk space on drive C:</title>"
     "<body>Drive C: has less than 10% free space left. Run the disk cleanup to free space."
     "</body><date_received>6/28/2004</date_received><category>5</category><priority>3</priority>"
     "<launch1><text>Start disk cleanup</text><app>tool.exe</app><param1>-x</param1></launch1>"
     "<launch2><text>Open the report</text><app>/opt/J\xC3\xBCrgen tools/report</app>"
     "<param1>--file \"Bericht 50%.txt\"</param1></launch2>"
     "</message>"},
    {"bios.xml",
     "<message><title>BIOS update for machine type 1234</title>"
     "<body>A new BIOS level is available for machine type 1234.</body>"
     "<date_received>6/20/2004</date_received><category>2</category><machines>1234</machines>"
     "</message>"},
    {"hostile.xml",
     "<message><title>&lt;script&gt;window.__pwned = 1; location.href = 'LAUNCH:evil.exe,1';"
     "&lt;/script&gt;&lt;img src=x onerror=\"window.__pwned = 2\"&gt;</title>"
     "<body>&lt;b&gt;not bold&lt;/b&gt;</body><date_received>6/10/2004</date_received>"
     "<url>javascript:window.__pwned = 3</url></message>"},
};

// Writes the texts that the page shows, the language "en", and the opt-in values. NewInfo,
// upgrades and HintsAndTips get 1, while Fixes and Alerts get 0x111.
void SetTexts() {
  orn::platform::RegistryKey key;
  orn::platform::RegistryKey::Create(orn::platform::Hive::LocalMachine, orn::texts::kTextKey, &key);
  const std::pair<const char*, const char*> texts[] = {
      {"Delete", "Delete"},         {"Help", "Help"},     {"Preferences", "Preferences"},
      {"OK", "OK"},                 {"MessagesFor", "Show messages for"},
      {"This", "This machine"},     {"All", "All machine types"},
      {"Empty", "There are no messages to show."},    {"new", "New"},
      {"Title", "Message Center"},  {orn::texts::kTextLanguageName, "en"},
  };
  // Each pair is written as a string value named by its first member.
  for (const auto& [name, text] : texts) key.SetString(name, text);
  orn::platform::RegistryKey opt_in;
  orn::platform::RegistryKey::Create(orn::platform::Hive::LocalMachine,
                                     orn::store::kOptInKey, &opt_in);
  for (const char* name : {"NewInfo", "upgrades", "HintsAndTips"}) opt_in.SetDword(name, 1);
  for (const char* name : {"Fixes", "Alerts"}) opt_in.SetDword(name, 0x111);
}

}  // namespace

// Needs exactly one argument and ORN_ROOT set, otherwise it exits with 2. It exits with 1 when the
// page is not written, and with 0 after printing the page's path.
int main(int argc, char** argv) {
  if (argc != 2 || std::getenv(orn::platform::kRootVariable) == nullptr) {
    std::fprintf(stderr, "usage: ORN_ROOT=<folder> %s <folder of message_t.html>\n", argv[0]);
    return 2;
  }
  const std::string template_folder = argv[1];
  orn::store::MessageStore store;
  // ComputeFolders must run before read_folder gives a usable path.
  store.ComputeFolders();
  // Each fixture lands in the store's read folder under its file name.
  for (const Fixture& fixture : kMessages) {
    orn::platform::WriteFileAtomically(JoinPath(store.read_folder(), fixture.file), fixture.xml);
  }
  // The profile folder is created first, so the profile file has a place. Its machine types 1234
  // and 5678 include the 1234 named by the BIOS message.
  orn::platform::CreateFolders(JoinPath(orn::platform::MessageFolderPath(), "profile"));
  orn::platform::WriteFileAtomically(
      orn::platform::MessageFolderLayout::Current().profile,
      "<profile><os name=\"Windows XP\"><mt>1234</mt><mt>5678</mt></os></profile>");
  SetTexts();

  // Loaded after SetTexts, so the texts just written are the ones the page uses.
  orn::texts::InterfaceTexts texts = orn::texts::InterfaceTexts::Load();
  // The template and images come from the given folder, and the page is written to the installed
  // page path.
  orn::viewer::PageFiles files{JoinPath(template_folder, "message_t.html"),
                               JoinPath(template_folder, "images/"), orn::viewer::InstalledPageFiles().page_path};
  orn::viewer::MessageViewer viewer(&store, &texts, files);
  std::optional<std::string> page = viewer.Refresh();
  // A page path alone is not enough; the last write must also report ok.
  if (!page || !viewer.last_write().ok()) {
    std::fprintf(stderr, "the page could not be written: %s\n", viewer.last_write().message.c_str());
    return 1;
  }
  std::printf("%s\n", page->c_str());
  return 0;
}
