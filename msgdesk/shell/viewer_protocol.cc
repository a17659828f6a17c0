/*
 * Encodes and decodes the NUL-separated packets of the viewer channel. A table pairs each verb
 * with its spelling and exact field count. Encoding writes the spelling and then each field after
 * a NUL. Decoding splits on NUL and accepts only a known spelling followed by exactly that many
 * fields. Helpers build and read back the origin fields of a navigate message, and turn a colour
 * scheme into the viewer's option, back again, and into the browser engine's switch.
 */
#include "msgdesk/shell/viewer_protocol.h"

#include <array>
#include <charconv>

namespace orn::shell {
namespace {

struct VerbSpelling {
  ViewerVerb verb;
  std::string_view word;
  size_t field_count;
};

// Both directions read this table: encoding takes the word, and decoding takes the word and
// field_count, so "place" must arrive with exactly 7 fields and "show" with none.
constexpr std::array<VerbSpelling, 12> kVerbs = {{
    {ViewerVerb::Look, "look", 2},
    {ViewerVerb::Place, "place", 7},
    {ViewerVerb::Show, "show", 0},
    {ViewerVerb::Load, "load", 1},
    {ViewerVerb::Reload, "reload", 0},
    {ViewerVerb::Quit, "quit", 0},
    {ViewerVerb::Ready, "ready", 0},
    {ViewerVerb::Navigate, "navigate", 4},
    {ViewerVerb::Loaded, "loaded", 2},
    {ViewerVerb::Moved, "moved", 4},
    {ViewerVerb::Close, "close", 0},
    {ViewerVerb::Menu, "menu", 0},
}};

const VerbSpelling& SpellingOf(ViewerVerb verb) {
  for (const VerbSpelling& spelling : kVerbs) {
    if (spelling.verb == verb) return spelling;
  }
  // Every enumerator has an entry, so the loop returns for each named verb; only a value outside
  // the enum falls back to "look".
  return kVerbs.front();
}

}  // namespace

std::optional<int> ViewerMessage::Number(size_t index) const {
  if (index >= fields.size()) return std::nullopt;
  const std::string& text = fields[index];
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only the whole text counts: "-5" gives -5, while "12px", " 5", "+5", "" and values beyond int
  // give nothing.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

ViewerMessage NavigateMessage(const std::string& address, const NavigationOrigin& origin) {
  // The field order (address, kind word, main/sub, person/page) is the order in which OriginOf
  // reads indices 0 to 3.
  return {ViewerVerb::Navigate,
          {address, std::string(KindWord(origin.kind)), origin.main_frame ? "main" : "sub",
           origin.activated_by_person ? "person" : "page"}};
}

std::optional<NavigationOrigin> OriginOf(const ViewerMessage& navigate) {
  if (navigate.verb != ViewerVerb::Navigate || navigate.fields.size() != 4) return std::nullopt;
  std::optional<NavigationKind> kind = KindFromWord(navigate.fields[1]);
  const std::string& frame = navigate.fields[2];
  const std::string& activation = navigate.fields[3];
  // Only the exact words NavigateMessage writes are accepted; "Main" or "user" gives nothing.
  if (!kind || (frame != "main" && frame != "sub") || (activation != "person" && activation != "page")) {
    return std::nullopt;
  }
  return NavigationOrigin{*kind, frame == "main", activation == "person"};
}

std::string EncodeViewerMessage(const ViewerMessage& message) {
  std::string packet(SpellingOf(message.verb).word);
  for (const std::string& field : message.fields) {
    // The NUL goes before each field, so a message without fields encodes as its bare word.
    packet += '\0';
    packet += field;
  }
  return packet;
}

std::optional<ViewerMessage> DecodeViewerMessage(std::string_view packet) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = packet.find('\0', start);
    // With no NUL left, substr(start, npos) takes the rest: "loaded\0 1\0x" splits into "loaded",
    // "1", "x". An empty packet still yields one empty part, so front() below always exists, and a
    // trailing NUL adds an empty last field.
    parts.emplace_back(packet.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (const VerbSpelling& spelling : kVerbs) {
    if (parts.front() != spelling.word) continue;
    // The words are distinct, so a known word with the wrong count fails at once instead of trying
    // further entries.
    if (parts.size() - 1 != spelling.field_count) return std::nullopt;
    parts.erase(parts.begin());
    return ViewerMessage{spelling.verb, std::move(parts)};
  }
  return std::nullopt;
}

ColorScheme ChooseColorScheme(std::optional<uint32_t> preferred, bool palette_dark) {
  // Comparing an optional with 1u is false when it is empty, so nothing, 0 or any other value
  // falls through to the palette.
  if (preferred == 1u) return ColorScheme::Dark;
  if (preferred == 2u) return ColorScheme::Light;
  return palette_dark ? ColorScheme::Dark : ColorScheme::Light;
}

namespace {
constexpr std::string_view kColorSchemePrefix = "--color-scheme=";
}  // namespace

std::string ColorSchemeOption(ColorScheme scheme) {
  return std::string(kColorSchemePrefix) + (scheme == ColorScheme::Dark ? "dark" : "light");
}

std::optional<ColorScheme> ParseColorSchemeOption(std::string_view option) {
  // Matches only the exact strings ColorSchemeOption builds, so anything else, such as
  // "--color-scheme=Dark" or a trailing blank, gives nothing.
  if (option == ColorSchemeOption(ColorScheme::Dark)) return ColorScheme::Dark;
  if (option == ColorSchemeOption(ColorScheme::Light)) return ColorScheme::Light;
  return std::nullopt;
}

std::string BrowserColorSchemeSwitch(ColorScheme scheme) {
  // The engine's setting counts dark as 0 and light as 1.
  return std::string("--blink-settings=preferredColorScheme=") + (scheme == ColorScheme::Dark ? "0" : "1");
}

}  // namespace orn::shell
