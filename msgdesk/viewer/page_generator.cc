#include "msgdesk/viewer/page_generator.h"

#include <algorithm>
#include <cctype>

#include "platform/xml_document.h"

namespace orn::viewer {
namespace {

using store::LaunchEntry;
using store::MessageRecord;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The placeholders of the entry block.
enum class EntryField { Literal, Title, Date, Id, Text, Link, Launch, Category, MachinesSupported };

struct EntryToken {
  std::string_view token;
  EntryField field;
};
constexpr EntryToken kEntryTokens[] = {
    {"__TITLE__", EntryField::Title},       {"__DATE__", EntryField::Date},
    {"__ID__", EntryField::Id},             {"__TEXT__", EntryField::Text},
    {"__LINK__", EntryField::Link},         {"__LAUNCH__", EntryField::Launch},
    {"__CATEGORY__", EntryField::Category}, {"__MACHINES_SUPPORTED__", EntryField::MachinesSupported},
};

struct Segment {
  EntryField field;
  std::string_view literal;  // for Literal
};

// The block as literal pieces and placeholders, found once for all entries.
std::vector<Segment> SplitBlock(std::string_view block) {
  std::vector<Segment> segments;
  size_t literal_start = 0;
  size_t at = block.find("__");
  while (at != std::string_view::npos) {
    const EntryToken* match = nullptr;
    for (const EntryToken& candidate : kEntryTokens) {
      if (block.substr(at, candidate.token.size()) == candidate.token) {
        match = &candidate;
        break;
      }
    }
    if (match == nullptr) {
      at = block.find("__", at + 1);
      continue;
    }
    segments.push_back({EntryField::Literal, block.substr(literal_start, at - literal_start)});
    segments.push_back({match->field, {}});
    literal_start = at + match->token.size();
    at = block.find("__", literal_start);
  }
  segments.push_back({EntryField::Literal, block.substr(literal_start)});
  return segments;
}

// The entry block: after the start marker and the 4 characters that open its
// comment, up to the 5 characters that close the comment before the end
// marker. Empty when a marker is missing.
std::string CutEntryBlock(const std::string& page) {
  constexpr size_t kAfterStart = 4;
  constexpr size_t kBeforeEnd = 5;
  size_t start = page.find(kBlockStartMarker);
  if (start == std::string::npos) return {};
  size_t end = page.find(kBlockEndMarker, start);
  if (end == std::string::npos) return {};
  size_t first = start + kBlockStartMarker.size() + kAfterStart;
  if (end < kBeforeEnd || end - kBeforeEnd < first) return {};
  return page.substr(first, end - kBeforeEnd - first);
}

std::string BodyAsHtml(std::string_view body) {
  return ReplaceAll(EscapeHtml(body), "\n", "<br>");
}

std::string LinkRow(const MessageRecord& record, const std::string& image_folder) {
  if (record.url.empty()) return {};
  std::string image = "<img border=0 alt=\"\" src=\"" + EscapeHtml(image_folder) + "internet.gif\">";
  std::string url = EscapeHtml(record.url);
  std::string shown = record.urltext.empty() ? url : EscapeHtml(record.urltext);
  std::string cell;
  if (IsWebAddress(record.url)) {
    cell = "<a href=\"" + url + "\">" + image + "</a> <a href=\"" + url + "\">" + shown + "</a>";
  } else {
    // Not a web address: shown for the reader, never followed.
    cell = image + " " + shown + (record.urltext.empty() ? "" : " (" + url + ")");
  }
  return "<tr><td></td><td><font size=\"2\">" + cell + "</font></td></tr>";
}

std::string LaunchRow(const LaunchEntry& launch, const PageSettings& settings) {
  auto field = [&settings](const std::string& text) {
    return EscapeHtml(ReplaceAll(text, "%programfiles%", settings.program_files_folder));
  };
  std::string href = "LAUNCH:" + field(launch.app) + "," + field(launch.param1);
  return "<tr><td></td><td><font size=\"2\"><a href=\"" + href + "\"><img border=0 alt=\"\" src=\"" +
         EscapeHtml(settings.image_folder) + "UpArrow.gif\"></a> <a href=\"" + href + "\">" +
         field(launch.text) + "</a></font></td></tr>";
}

std::string LaunchRows(const MessageRecord& record, const PageSettings& settings) {
  if (record.launch[0].text.empty()) return {};
  std::string rows;
  for (const LaunchEntry& launch : record.launch) {
    if (!launch.text.empty()) rows += LaunchRow(launch, settings);
  }
  return rows;
}

std::string TitleHtml(const MessageRecord& record, bool is_new, const InterfaceTexts& texts) {
  if (!is_new) return EscapeHtml(record.title);
  return "<b><font color=\"FF0000\">" + EscapeHtml(texts.Get("new")) + "</font></b> - " +
         EscapeHtml(record.title);
}

void AppendEntry(const std::vector<Segment>& block, const MessageRecord& record, bool is_new,
                 const InterfaceTexts& texts, const PageSettings& settings, std::string* entries) {
  for (const Segment& segment : block) {
    switch (segment.field) {
      case EntryField::Literal: entries->append(segment.literal); break;
      case EntryField::Title: *entries += TitleHtml(record, is_new, texts); break;
      case EntryField::Date: *entries += EscapeHtml(record.date_received); break;
      case EntryField::Id: *entries += std::to_string(record.id); break;
      case EntryField::Text: *entries += BodyAsHtml(record.body); break;
      case EntryField::Link: *entries += LinkRow(record, settings.image_folder); break;
      case EntryField::Launch: *entries += LaunchRows(record, settings); break;
      case EntryField::Category:
        *entries += "<b>Message Category</b> - " + EscapeHtml(record.category);
        break;
      case EntryField::MachinesSupported:
        *entries += record.machines.empty() ? std::string("this") : EscapeHtml(record.machines);
        break;
    }
  }
}

}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view token, std::string_view value) {
  std::string result;
  if (token.empty()) return std::string(text);
  result.reserve(text.size());
  size_t from = 0;
  for (size_t at = text.find(token); at != std::string_view::npos; at = text.find(token, from)) {
    result.append(text.substr(from, at - from));
    result.append(value);
    from = at + token.size();
  }
  result.append(text.substr(from));
  return result;
}

std::string EscapeHtml(std::string_view text) { return platform::EscapeXml(text); }

bool IsWebAddress(std::string_view url) {
  return StartsWithIgnoringCase(url, "http://") || StartsWithIgnoringCase(url, "https://");
}

std::string BuildMachineSelector(const InterfaceTexts& texts, const PageSettings& settings) {
  const std::string& selection = settings.machine_selection;
  if (settings.machine_list.empty()) {
    return "<select name=\"msel\" size=\"1\" onchange=\"selectMachines()\">\r\n"
           "<option value=\"this\">\r\n</select>";
  }
  std::string selector = EscapeHtml(texts.Get("MessagesFor")) +
                         " \r\n<select size=\"1\" name=\"msel\" onChange=\"selectMachines()\">\r\n";
  selector += EqualsIgnoringCase(selection, "this") ? "<option value=\"this\" SELECTED>"
                                                     : "<option value=\"this\">";
  selector += EscapeHtml(texts.Get("This")) + "</option>";
  for (const std::string& machine : settings.machine_list) {
    std::string shown = EscapeHtml(machine);
    selector += "\r\n<option value=\"" + shown + "\"";
    selector += EqualsIgnoringCase(selection, machine) ? " SELECTED>" : ">";
    selector += shown + "</option>";
  }
  selector += EqualsIgnoringCase(selection, "all") ? "\r\n<option value=\"all\" SELECTED>"
                                                    : "\r\n<option value=\"all\">";
  selector += EscapeHtml(texts.Get("All")) + "</option>\r\n</select>";
  return selector;
}

std::string GeneratePage(std::string_view template_text, const InterfaceTexts& texts,
                         const PageSettings& settings,
                         const std::vector<store::MessageRecord>& records,
                         const IsNewRecord& is_new) {
  std::string page(template_text);
  page = ReplaceAll(page, "__DELETETEXT__", EscapeHtml(texts.Get("Delete")));
  page = ReplaceAll(page, "__HELPTEXT__", EscapeHtml(texts.Get("Help")));
  page = ReplaceAll(page, "__PREFTEXT__", EscapeHtml(texts.Get("Preferences")));
  page = ReplaceAll(page, "__OKTEXT__", EscapeHtml(texts.Get("OK")));

  const bool has_machines = !settings.machine_list.empty();
  if (!has_machines) {
    std::string this_machine = texts.Get("ThisMachineOnly");
    if (this_machine.empty()) this_machine = texts.Get("MessagesFor") + " " + texts.Get("This");
    page = ReplaceAll(page, "__THISMACHINETEXT__", EscapeHtml(this_machine));
  }
  page = ReplaceAll(page, "__SELVIS__", has_machines ? "visible" : "hidden");
  page = ReplaceAll(page, "__THISVIS__", has_machines ? "hidden" : "visible");
  page = ReplaceAll(page, "__SELECTOR__", BuildMachineSelector(texts, settings));
  page = ReplaceAll(page, "__EMPTY__", EscapeHtml(texts.Get("Empty")));

  const std::string block = CutEntryBlock(page);
  const std::vector<Segment> segments = SplitBlock(block);
  std::string entries;
  int count = 0;
  for (const MessageRecord& record : records) {
    if (!record.listed || !record.present) continue;
    AppendEntry(segments, record, is_new && is_new(record), texts, settings, &entries);
    ++count;
  }

  page = ReplaceAll(page, "__IMAGEDIR__", EscapeHtml(settings.image_folder));
  page = ReplaceAll(page, "__MACHINES__", std::to_string(count));
  return ReplaceAll(page, "__MESSAGES__", entries);
}

}  // namespace orn::viewer
