/*
 * Turns an HTML template and the message records into the message page. Page-wide placeholders are
 * first replaced in one copy of the template. The entry block between the block markers is then
 * split once into literal and field segments. Those segments are rendered for each listed and
 * present record at every "__MESSAGES__". The output goes to a sink in pieces of roughly 256 KiB.
 * The string overload joins those pieces into one result.
 */
#include "msgdesk/viewer/page_generator.h"

#include <algorithm>

#include "platform/file_address.h"
#include "platform/text.h"

namespace orn::viewer {
namespace {

using store::LaunchEntry;
using store::MessageRecord;

using platform::EqualsIgnoringCase;

// A text shorter than the prefix never matches. Otherwise only its first prefix.size() characters
// are compared, ignoring case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The placeholders of the entry block.
enum class EntryField { Literal, Title, Date, Id, Text, Link, Launch, Category, MachinesSupported };

struct EntryToken {
  std::string_view token;
  EntryField field;
};
// At a given "__", the first token in this table that matches there is taken.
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
      // Moving on by one character lets "___TITLE__" match at its second underscore, leaving a
      // literal "_".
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
  // Example: with the start marker at 100 and 20 long, first is 124. With the end marker at 300,
  // the block is 300 - 5 - 124 = 171 characters long.
  constexpr size_t kAfterStart = 4;
  constexpr size_t kBeforeEnd = 5;
  size_t start = page.find(kBlockStartMarker);
  if (start == std::string::npos) return {};
  // The search begins at the start marker, so an end marker earlier in the page is not used.
  size_t end = page.find(kBlockEndMarker, start);
  if (end == std::string::npos) return {};
  size_t first = start + kBlockStartMarker.size() + kAfterStart;
  // This guard keeps the length from going below zero when the markers are too close together.
  // That case gives an empty block.
  if (end < kBeforeEnd || end - kBeforeEnd < first) return {};
  return page.substr(first, end - kBeforeEnd - first);
}

// Appends the text escaped; with line_breaks, each line feed becomes "<br>".
void AppendEscaped(std::string_view text, std::string* out, bool line_breaks = false) {
  // Because the text is escaped one character at a time, an "&" that was already escaped becomes
  // "&amp;amp;". Carriage returns pass through unchanged.
  for (char c : text) {
    switch (c) {
      case '&': *out += "&amp;"; break;
      case '<': *out += "&lt;"; break;
      case '>': *out += "&gt;"; break;
      case '"': *out += "&quot;"; break;
      case '\n':
        if (line_breaks) {
          *out += "<br>";
          break;
        }
        [[fallthrough]];
      default: *out += c; break;
    }
  }
}

// A launch field with "%programfiles%" standing for the folder.
std::string WithProgramFiles(std::string_view text, const PageSettings& settings) {
  constexpr std::string_view kToken = "%programfiles%";
  std::string field;
  // Each search runs on the text left after the last token, so a folder that itself contains
  // "%programfiles%" is not expanded again. For example, with the folder "C:\Apps",
  // "%programfiles%\T\t.exe" becomes "C:\Apps\T\t.exe".
  for (size_t at = text.find(kToken); at != std::string_view::npos; at = text.find(kToken)) {
    field.append(text.substr(0, at)).append(settings.program_files_folder);
    text.remove_prefix(at + kToken.size());
  }
  return field.append(text);
}

void AppendLaunchField(std::string_view text, const PageSettings& settings, std::string* out) {
  AppendEscaped(WithProgramFiles(text, settings), out);
}

// A launch field inside the link's address. The browser reports the address
// with blanks and non-ASCII bytes percent-encoded; "%" written as "%25" lets
// the address decode back to exactly the field.
void AppendLaunchAddressField(std::string_view text, const PageSettings& settings, std::string* out) {
  // The order of steps matters: expand the folder, encode "%" as "%25", then escape. A field "50%"
  // thus becomes "50%25" in the address, which decodes back to "50%".
  AppendEscaped(ReplaceAll(WithProgramFiles(text, settings), "%", "%25"), out);
}

void AppendLinkRow(const MessageRecord& record, std::string_view image_address, std::string* out) {
  // A record with no url adds no row.
  if (record.url.empty()) return;
  auto image = [&] {
    *out += "<img border=0 alt=\"\" src=\"";
    out->append(image_address);
    *out += "internet.gif\">";
  };
  *out += "<tr><td></td><td><font size=\"2\">";
  if (IsWebAddress(record.url)) {
    // A web address gets two anchors to the same url: the first holds the globe image, the second
    // the urltext, or the url when urltext is empty.
    for (int part = 0; part < 2; ++part) {
      *out += part == 0 ? "<a href=\"" : " <a href=\"";
      AppendEscaped(record.url, out);
      *out += "\">";
      if (part == 0) {
        image();
      } else {
        AppendEscaped(record.urltext.empty() ? record.url : record.urltext, out);
      }
      *out += "</a>";
    }
  } else {
    // Not a web address: shown for the reader, never followed.
    image();
    *out += ' ';
    // With urltext present, the row shows the urltext followed by the url in parentheses.
    if (record.urltext.empty()) {
      AppendEscaped(record.url, out);
    } else {
      AppendEscaped(record.urltext, out);
      *out += " (";
      AppendEscaped(record.url, out);
      *out += ')';
    }
  }
  *out += "</font></td></tr>";
}

void AppendLaunchRow(const LaunchEntry& launch, const PageSettings& settings, std::string_view image_address,
                     std::string* out) {
  // Both anchors carry the same "LAUNCH:app,param1" address. The comma is written even when param1
  // is empty.
  auto link = [&] {
    *out += "<a href=\"LAUNCH:";
    AppendLaunchAddressField(launch.app, settings, out);
    *out += ',';
    AppendLaunchAddressField(launch.param1, settings, out);
    *out += "\">";
  };
  *out += "<tr><td></td><td><font size=\"2\">";
  link();
  *out += "<img border=0 alt=\"\" src=\"";
  out->append(image_address);
  *out += "UpArrow.gif\"></a> ";
  link();
  AppendLaunchField(launch.text, settings, out);
  *out += "</a></font></td></tr>";
}

void AppendLaunchRows(const MessageRecord& record, const PageSettings& settings, std::string_view image_address,
                      std::string* out) {
  // When the first launch entry has no text, the record gets no launch rows at all. Otherwise each
  // entry that has text gets one row.
  if (record.launch[0].text.empty()) return;
  for (const LaunchEntry& launch : record.launch) {
    if (!launch.text.empty()) AppendLaunchRow(launch, settings, image_address, out);
  }
}

void AppendTitle(const MessageRecord& record, bool is_new, const texts::InterfaceTexts& texts,
                 std::string* out) {
  // The "new" label, in bold red, comes before the title.
  if (is_new) {
    *out += "<b><font color=\"FF0000\">";
    AppendEscaped(texts.Get("new"), out);
    *out += "</font></b> - ";
  }
  AppendEscaped(record.title, out);
}

void AppendEntry(const std::vector<Segment>& block, const MessageRecord& record, bool is_new,
                 const texts::InterfaceTexts& texts, const PageSettings& settings, std::string_view image_address,
                 std::string* out) {
  for (const Segment& segment : block) {
    switch (segment.field) {
      case EntryField::Literal: out->append(segment.literal); break;
      case EntryField::Title: AppendTitle(record, is_new, texts, out); break;
      case EntryField::Date: AppendEscaped(record.date_received, out); break;
      // The id is written as plain decimal digits, which need no escaping.
      case EntryField::Id: *out += std::to_string(record.id); break;
      case EntryField::Text: AppendEscaped(record.body, out, true); break;
      case EntryField::Link: AppendLinkRow(record, image_address, out); break;
      case EntryField::Launch: AppendLaunchRows(record, settings, image_address, out); break;
      case EntryField::Category:
        *out += "<b>Message Category</b> - ";
        AppendEscaped(record.category, out);
        break;
      case EntryField::MachinesSupported:
        // An empty machines field is shown as the word "this".
        if (record.machines.empty()) {
          *out += "this";
        } else {
          AppendEscaped(record.machines, out);
        }
        break;
    }
  }
}

}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view token, std::string_view value) {
  std::string result;
  // An empty token returns the text unchanged. Without this check, find would keep matching at the
  // same position forever.
  if (token.empty()) return std::string(text);
  result.reserve(text.size());
  size_t from = 0;
  // Matches are taken left to right without overlapping, and inserted values are never searched
  // again. For example, ReplaceAll("aaa", "aa", "b") gives "ba".
  for (size_t at = text.find(token); at != std::string_view::npos; at = text.find(token, from)) {
    result.append(text.substr(from, at - from));
    result.append(value);
    from = at + token.size();
  }
  result.append(text.substr(from));
  return result;
}

std::string EscapeHtml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  AppendEscaped(text, &escaped);
  return escaped;
}

bool IsWebAddress(std::string_view url) {
  return StartsWithIgnoringCase(url, "http://") || StartsWithIgnoringCase(url, "https://");
}

std::string BuildMachineSelector(const texts::InterfaceTexts& texts, const PageSettings& settings) {
  const std::string& selection = settings.machine_selection;
  // With no machines, the selector holds only the "this" option and has no label text.
  if (settings.machine_list.empty()) {
    return "<select name=\"msel\" size=\"1\" onchange=\"selectMachines()\">\r\n"
           "<option value=\"this\">\r\n</select>";
  }
  std::string selector = EscapeHtml(texts.Get("MessagesFor")) +
                         " \r\n<select size=\"1\" name=\"msel\" onChange=\"selectMachines()\">\r\n";
  // An option is marked SELECTED when it equals the stored selection, ignoring case. A selection
  // that matches no option leaves none marked.
  selector += EqualsIgnoringCase(selection, "this") ? "<option value=\"this\" SELECTED>"
                                                     : "<option value=\"this\">";
  selector += EscapeHtml(texts.Get("This")) + "</option>";
  for (const std::string& machine : settings.machine_list) {
    // Each machine name, escaped, serves as both the option's value and its label.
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

void GeneratePage(std::string_view template_text, const texts::InterfaceTexts& texts,
                  const PageSettings& settings, const std::vector<store::MessageRecord>& records,
                  const IsNewRecord& is_new, const PageSink& sink) {
  std::string page(template_text);
  page = ReplaceAll(page, "__LANGUAGE__", EscapeHtml(texts.language()));
  page = ReplaceAll(page, "__PAGETITLE__", EscapeHtml(texts.Get("Title")));
  page = ReplaceAll(page, "__DELETETEXT__", EscapeHtml(texts.Get("Delete")));
  page = ReplaceAll(page, "__HELPTEXT__", EscapeHtml(texts.Get("Help")));
  page = ReplaceAll(page, "__PREFTEXT__", EscapeHtml(texts.Get("Preferences")));
  page = ReplaceAll(page, "__OKTEXT__", EscapeHtml(texts.Get("OK")));

  const bool has_machines = !settings.machine_list.empty();
  // With no machines, the label is the "ThisMachineOnly" text. If that is empty, it is
  // "MessagesFor" and "This" joined by a blank.
  if (!has_machines) {
    std::string this_machine = texts.Get("ThisMachineOnly");
    if (this_machine.empty()) this_machine = texts.Get("MessagesFor") + " " + texts.Get("This");
    page = ReplaceAll(page, "__THISMACHINETEXT__", EscapeHtml(this_machine));
  }
  // Exactly one of the two sections is visible: the selector when machines exist, the
  // single-machine text when there are none.
  page = ReplaceAll(page, "__SELVIS__", has_machines ? "visible" : "hidden");
  page = ReplaceAll(page, "__THISVIS__", has_machines ? "hidden" : "visible");
  page = ReplaceAll(page, "__SELECTOR__", BuildMachineSelector(texts, settings));
  page = ReplaceAll(page, "__EMPTY__", EscapeHtml(texts.Get("Empty")));

  // The block is cut after the replacements above, so placeholders inside it that those
  // replacements cover are already filled.
  const std::string block = CutEntryBlock(page);
  const std::vector<Segment> segments = SplitBlock(block);
  auto shown = [](const MessageRecord& record) { return record.listed && record.present; };
  // "__MACHINES__" receives this count of shown records.
  const auto count = std::count_if(records.begin(), records.end(), shown);

  // Percent-encoded, the address holds nothing that HTML would need escaped.
  const std::string image_address = platform::FileAddress(settings.image_folder);
  page = ReplaceAll(page, "__IMAGEDIR__", image_address);
  page = ReplaceAll(page, "__MACHINES__", std::to_string(count));

  // The entries go out where "__MESSAGES__" stands, in pieces of about the
  // flush size, so that a long list never sits in memory twice.
  constexpr std::string_view kMessages = "__MESSAGES__";
  constexpr size_t kFlushSize = 256 * 1024;
  std::string out;
  out.reserve(kFlushSize + 64 * 1024);
  auto flush = [&] {
    // An empty buffer is never passed to the sink, so the sink receives only non-empty pieces.
    if (!out.empty()) sink(out);
    out.clear();
  };
  size_t from = 0;
  for (size_t at = page.find(kMessages); at != std::string::npos; at = page.find(kMessages, from)) {
    out.append(page, from, at - from);
    from = at + kMessages.size();
    for (const MessageRecord& record : records) {
      if (!shown(record)) continue;
      // When is_new is empty, every entry is treated as not new.
      AppendEntry(segments, record, is_new && is_new(record), texts, settings, image_address, &out);
      // The size is checked only after a whole entry, so a piece can go past 256 KiB by one entry.
      // The extra 64 KiB reserved allows for that.
      if (out.size() >= kFlushSize) flush();
    }
  }
  out.append(page, from, std::string::npos);
  flush();
}

std::string GeneratePage(std::string_view template_text, const texts::InterfaceTexts& texts,
                         const PageSettings& settings,
                         const std::vector<store::MessageRecord>& records,
                         const IsNewRecord& is_new) {
  std::string page;
  GeneratePage(template_text, texts, settings, records, is_new,
               [&page](std::string_view piece) { page.append(piece); });
  return page;
}

}  // namespace orn::viewer
