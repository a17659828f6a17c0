#include "msgdesk/viewer/navigation_filter.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "msgdesk/store/machine_selection.h"
#include "msgdesk/viewer/page_generator.h"
#include "platform/file_address.h"
#include "platform/folders.h"
#include "platform/ignore_result.h"
#include "platform/locale.h"
#include "platform/message_folder.h"
#include "platform/process.h"
#include "platform/text.h"

namespace orn::viewer {
namespace {

constexpr std::string_view kLaunchScheme = "LAUNCH";
constexpr size_t kLaunchPrefixLength = 7;  // "LAUNCH:"

using platform::EqualsIgnoringCase;

// Blanks around a launch's program and parameter are dropped.
std::string_view Trim(std::string_view text) { return platform::TrimBlanks(text, " "); }

// The text before the first ":", or the first five characters without one.
// The scheme before the first colon; an address without one has none (its
// first letters, "httpst/..." say, never make it a web link).
std::string_view SchemeOf(std::string_view address) {
  size_t colon = address.find(':');
  return colon == std::string_view::npos ? std::string_view() : address.substr(0, colon);
}

enum class Command { Delete, Settings, Ok, Help, Refresh, Other };

// The command word, by containment in this order.
Command CommandOf(std::string_view query) {
  if (query.find("delete") != std::string_view::npos) return Command::Delete;
  if (query.find("pref") != std::string_view::npos) return Command::Settings;
  if (query.find("ok") != std::string_view::npos) return Command::Ok;
  if (query.find("help") != std::string_view::npos) return Command::Help;
  if (query.find("refresh") != std::string_view::npos) return Command::Refresh;
  return Command::Other;
}

// Ids of "chk<digits>=": a "chk" not followed by digits and "=" names none.
std::vector<int32_t> TickedIds(std::string_view query) {
  std::vector<int32_t> ids;
  for (size_t at = query.find("chk"); at != std::string_view::npos; at = query.find("chk", at + 1)) {
    size_t digits = at + 3;
    size_t end = digits;
    while (end < query.size() && std::isdigit(static_cast<unsigned char>(query[end]))) ++end;
    if (end == digits || end - digits > 9 || end >= query.size() || query[end] != '=') continue;
    ids.push_back(std::stoi(std::string(query.substr(digits, end - digits))));
  }
  return ids;
}

// A NUL would cut the program's name short where the system reads it, and
// no program name or parameter of a message holds a line break or another
// control character.
bool HoldsControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

void AddLaunch(std::string_view address, NavigationPlan* plan) {
  // Blanks arrive as "%20", other bytes percent-encoded by the browser.
  std::string command = platform::PercentDecoded(address);
  command.erase(0, std::min(command.size(), kLaunchPrefixLength));
  if (HoldsControlCharacter(command)) return;  // starts nothing
  if (EqualsIgnoringCase(command, "SETTINGS,")) {
    plan->actions.push_back({ActionKind::RunPreferences, {}, {}, {}});
    return;
  }
  size_t comma = command.find(',');
  if (comma == std::string::npos || comma == 0) {
    plan->actions.push_back({ActionKind::StartProgram, command, {}, {}});
    return;
  }
  std::string_view text = command;
  plan->actions.push_back({ActionKind::StartProgram, std::string(Trim(text.substr(0, comma))),
                           std::string(Trim(text.substr(comma + 1))), {}});
}

// A file address ("file:///x/messages.html") as the path it names, so that
// the page's path and the address the browser reports for it compare equal.
std::string AsComparablePage(std::string_view address) {
  return platform::PathOfFileAddress(address).value_or(std::string(address));
}

}  // namespace

const char* ToString(ActionKind kind) {
  switch (kind) {
    case ActionKind::StartProgram: return "start";
    case ActionKind::OpenWebAddress: return "open";
    case ActionKind::OpenHelp: return "help";
    case ActionKind::SetMachineSelection: return "machine-selection";
    case ActionKind::RunPreferences: return "preferences";
    case ActionKind::Hide: return "hide";
    case ActionKind::DeleteMessages: return "delete";
    case ActionKind::RefreshViewer: return "refresh-viewer";
    case ActionKind::RefreshBrowser: return "refresh-browser";
  }
  return "?";
}

std::string HelpFilePath() {
  return HelpDocumentPath(platform::GetFolder(platform::Folder::Executable), platform::UserDefaultLocale().language);
}

std::string HelpDocumentPath(const std::string& program_folder, const std::string& language) {
  bool letters_only = !language.empty() && std::all_of(language.begin(), language.end(), [](char c) {
    return c >= 'a' && c <= 'z';
  });
  if (letters_only) {
    std::string localized = platform::JoinPath(program_folder, "help/" + language + "/messg.html");
    std::error_code unreadable;  // a folder we may not read counts as no document
    if (std::filesystem::exists(localized, unreadable)) return localized;
  }
  return platform::JoinPath(program_folder, "help/en/messg.html");
}

NavigationFilter::NavigationFilter(std::string help_file) : help_file_(std::move(help_file)) {}

NavigationPlan NavigationFilter::Filter(std::string_view address_in) {
  NavigationPlan plan;
  std::string address(address_in);
  if (log_) log_("URL for app -- " + address);
  if (first_navigation_) {
    first_navigation_ = false;
    page_address_ = address;
  }

  std::string_view scheme = SchemeOf(address);
  if (EqualsIgnoringCase(scheme, kLaunchScheme)) {
    plan.cancel = true;
    AddLaunch(address, &plan);
    plan.cancel_when_stopped = true;
  }
  // Web links open in the user's browser; https is a web link as much as http.
  if (EqualsIgnoringCase(scheme, "http") || EqualsIgnoringCase(scheme, "https")) {
    plan.cancel = true;
    plan.actions.push_back({ActionKind::OpenWebAddress, address, {}, {}});
    return plan;
  }

  size_t question = address.find('?');
  if (question != std::string::npos && question > 0) {
    address = ReplaceAll(ReplaceAll(address, "%3A", ":"), "%5C", "\\");
    address.erase(0, address.find('?') + 1);
    const Command command = CommandOf(address);
    size_t selection = address.find("msel=");
    if (selection != std::string::npos) {
      size_t start = selection + 5;
      size_t end = address.find('&', start);
      plan.actions.push_back({ActionKind::SetMachineSelection,
                              address.substr(start, end == std::string::npos ? end : end - start),
                              {}, {}});
    }
    switch (command) {
      case Command::Help:
        plan.actions.push_back({ActionKind::OpenHelp, help_file_, {}, {}});
        break;
      case Command::Ok:
        plan.cancel = true;
        plan.actions.push_back({ActionKind::Hide, {}, {}, {}});
        break;
      case Command::Settings:
        plan.cancel_when_stopped = plan.cancel;
        plan.actions.push_back({ActionKind::RunPreferences, {}, {}, {}});
        break;
      case Command::Delete:
        plan.actions.push_back({ActionKind::DeleteMessages, {}, {}, TickedIds(address)});
        plan.actions.push_back({ActionKind::RefreshViewer, {}, {}, {}});
        plan.actions.push_back({ActionKind::RefreshBrowser, {}, {}, {}});
        break;
      case Command::Refresh:
      case Command::Other:
        break;
    }
  }
  // Only the page itself loads: a query that names the page's path does not
  // make another address the page.
  if (!EqualsIgnoringCase(AsComparablePage(address_in), AsComparablePage(page_address_))) {
    plan.cancel = true;
  }
  return plan;
}

std::string DescribePlan(const NavigationPlan& plan) {
  std::string text;
  for (const NavigationAction& action : plan.actions) {
    text += ToString(action.kind);
    if (!action.target.empty() || action.kind == ActionKind::StartProgram) {
      text += " \"" + action.target + "\"";
    }
    if (action.kind == ActionKind::StartProgram) text += " \"" + action.parameter + "\"";
    for (int32_t id : action.ids) text += " " + std::to_string(id);
    text += "\n";
  }
  text += plan.cancel ? "cancel\n" : "allow\n";
  return text;
}

bool ExecuteNavigationPlan(const NavigationPlan& plan, NavigationHost* host) {
  for (const NavigationAction& action : plan.actions) {
    switch (action.kind) {
      case ActionKind::StartProgram:
        // Messages name programs as Windows paths ("%programfiles%\\Tool\\t.exe").
        platform::IgnoreResult(platform::ShellOpen(platform::NativePath(action.target), action.parameter),
                               "a link that starts nothing leaves the page as it was");
        break;
      case ActionKind::OpenWebAddress:
      case ActionKind::OpenHelp:
        platform::IgnoreResult(platform::ShellOpen(action.target), "a link that opens nothing leaves the page as it was");
        break;
      case ActionKind::SetMachineSelection:
        host->SetMachineSelection(action.target);
        platform::IgnoreResult(
            store::WriteMachineSelection(platform::MessageFolderLayout::Current().messages_ini, action.target),
            "the window keeps the selection and stores it again when it ends");
        break;
      case ActionKind::RunPreferences:
        if (host->RunPreferences()) return plan.cancel_when_stopped;
        break;
      case ActionKind::Hide:
        host->Hide();
        break;
      case ActionKind::DeleteMessages:
        for (int32_t id : action.ids) host->DeleteMessage(id);
        break;
      case ActionKind::RefreshViewer:
        host->RefreshViewer();
        break;
      case ActionKind::RefreshBrowser:
        host->RefreshBrowser();
        break;
    }
  }
  return plan.cancel;
}

}  // namespace orn::viewer
