// NavigationFilter: the page talks back to the program only by navigating.
// Launch links ("LAUNCH:program,parameter"), web links and form submissions
// (a query naming a command, the machine selection "msel" and the ticked
// messages "chk<id>=") are turned into a plan: the actions to carry out and
// whether the browser must cancel the navigation. Every navigation except
// the one to the generated page itself is cancelled. A launch whose address
// decodes to a control character (a NUL would cut the program's name short)
// starts nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgdesk/store/message_store.h"

namespace orn::viewer {

enum class ActionKind {
  StartProgram,         // program and one parameter, started directly
  OpenWebAddress,       // address, in the user's browser
  OpenHelp,             // the help file
  SetMachineSelection,  // text: remembered and written to messages.ini
  RunPreferences,       // the preferences launcher; when it reports true the plan stops
  Hide,                 // hide the window
  DeleteMessages,       // ids
  RefreshViewer,        // regenerate the page
  RefreshBrowser,       // let the browser reload its current page
};
const char* ToString(ActionKind kind);

struct NavigationAction {
  ActionKind kind;
  std::string target;     // program, address, help file or machine selection
  std::string parameter;  // the program's parameter
  std::vector<int32_t> ids;
};

struct NavigationPlan {
  std::vector<NavigationAction> actions;
  bool cancel = false;
  // The cancel flag when RunPreferences reports true and stops the plan.
  bool cancel_when_stopped = false;
};

// The help document the help command opens: the one beside the program in
// the user's language.
std::string HelpFilePath();
// The help document in program_folder for an ISO 639 language:
// "help/<language>/messg.html", or the English one when there is none.
std::string HelpDocumentPath(const std::string& program_folder, const std::string& language);

class NavigationFilter {
 public:
  // help_file: the installed help file that the help command opens.
  explicit NavigationFilter(std::string help_file);

  void set_log(store::LogSink log) { log_ = std::move(log); }
  // Set by the refresh to the generated page's address.
  void set_page_address(std::string address) { page_address_ = std::move(address); }
  const std::string& page_address() const { return page_address_; }
  // Set when the window initialises: the first navigation's address becomes
  // the page address.
  void set_first_navigation(bool first) { first_navigation_ = first; }
  bool first_navigation() const { return first_navigation_; }

  NavigationPlan Filter(std::string_view address);

 private:
  store::LogSink log_;
  std::string help_file_;
  std::string page_address_;
  bool first_navigation_ = false;
};

// The plan as text, one action a line ('start "program" "parameter"',
// 'open "address"', 'delete 3 5', ...), then "cancel" or "allow".
std::string DescribePlan(const NavigationPlan& plan);

// What the plan's window-side actions need from the main window.
class NavigationHost {
 public:
  virtual ~NavigationHost() = default;
  // The preferences launcher: true when the dialog did not end with OK.
  virtual bool RunPreferences() = 0;
  virtual void Hide() = 0;
  virtual void DeleteMessage(int32_t id) = 0;
  virtual void RefreshViewer() = 0;
  virtual void RefreshBrowser() = 0;
  virtual void SetMachineSelection(const std::string& selection) = 0;
};

// Carries the plan out in order: programs, web addresses and the help file
// through the desktop's "open" verb (failures ignored), the machine
// selection into messages.ini, the rest through the host. Answers the cancel
// flag for the browser.
bool ExecuteNavigationPlan(const NavigationPlan& plan, NavigationHost* host);

}  // namespace orn::viewer
