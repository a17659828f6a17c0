/*
 * Connects the host to the two dialog models. At open it reads the stored settings into them, and
 * at OK it writes them back in a fixed order, logging failed writes through the host.
 */
#include "msgdesk/prefs/preferences_actions.h"

#include <string>
#include <vector>

#include "msgdesk/prefs/opt_in_settings.h"
#include "msgdesk/prefs/os_catalogue.h"
#include "msgdesk/prefs/privacy_setting.h"
#include "platform/message_folder.h"

namespace orn::prefs {

PreferencesModel OpenPreferences(const PreferencesHost& host) {
  PreferencesModel model;
  // A nullopt from an unopened key goes straight to the model.
  model.Open(ReadOptInValues(), host.is_administrator(), host.bubble_hidden());
  return model;
}

void ClickSync(PreferencesHost& host, PreferencesModel& model, bool ticked,
               const std::function<bool()>& ask_consent) {
  // The privacy flag is read again on each click; the lambda sends read problems to the host's
  // log.
  bool show_privacy = ReadShowPrivacy([&host](const std::string& line) { host.Log(line); });
  model.ClickSync(ticked, show_privacy, ask_consent);
}

void ApplyPreferences(PreferencesHost& host, const PreferencesModel& model) {
  // The window's switch is set before the file write, so it follows the choice even if
  // messages.ini cannot be written.
  host.set_bubble_hidden(model.bubble_hidden());
  if (!WriteHideBubble(host.messages_ini(), model.bubble_hidden())) {
    host.Log("could not store the bubble's switch in " + host.messages_ini());
  }
  if (!WriteOptInValues(model.ValuesToWrite())) host.Log("could not store the message preferences");
  // The refresh comes last, so the page is built from the values just written.
  host.RefreshViewer();
}

OtherSystemsModel OpenOtherSystems(PreferencesHost& host) {
  std::vector<std::string> os_names;
  // os_names starts empty, so each catalogue name is kept unless an earlier one it prefixes is
  // already there.
  AddCatalogueNames(OsCataloguePath(), &os_names);
  OtherSystemsModel model;
  model.Open(ReadMachineSettings(), MachineProfile::Load(platform::MessageFolderLayout::Current().profile), os_names,
             host.EngineOsName());
  return model;
}

void ApplyOtherSystems(const OtherSystemsModel& model) {
  // This is the same path OpenOtherSystems loads from, so OK overwrites the file that was read.
  model.Store(platform::MessageFolderLayout::Current().profile);
}

}  // namespace orn::prefs
