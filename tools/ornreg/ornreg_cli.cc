/*
 * Implements the ornreg command line. Run lowercases the command, sorts the remaining arguments
 * into positionals, flags and valued switches against a per-command table, then hands them to one
 * handler per command. Import and Export move whole files to and from the registry through the
 * script parser and formatter and ApplyRegScript or ReadKeyTree. Query, Add and Delete open single
 * keys through the platform registry wrapper. Each failure goes through Error, which writes one
 * line to err and yields exit status 1, and each success returns 0.
 */
#include "tools/ornreg/ornreg_cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <map>
#include <optional>
#include <set>
#include <ostream>
#include <string>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tools/ornreg/reg_script.h"
#include "tools/ornreg/script_registry.h"

namespace orn::regscript {
namespace {

using platform::Hive;
using platform::RegAccess;
using platform::RegistryKey;
using platform::RegStatus;
using platform::RegType;
using platform::RegValue;

constexpr const char* kUsage =
    "Usage:\n"
    "  ornreg import [/s] FILE              apply a registry script (/s: print nothing on success)\n"
    "  ornreg export FILE KEY [/a]          write KEY and everything below it to FILE\n"
    "                                       (/a: 8-bit REGEDIT4 file instead of UTF-16)\n"
    "  ornreg query KEY [/v NAME | /ve]     show a key's values and subkeys, or one value\n"
    "  ornreg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
    "                                       create a key or set a value (/f: overwrite)\n"
    "  ornreg delete KEY [/v NAME | /ve] [/f]\n"
    "                                       delete a key tree or a value (/f: do not ask)\n"
    "  ornreg --help\n"
    "\n"
    "KEY starts with HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER or HKEY_CLASSES_ROOT\n"
    "(or HKLM, HKCU, HKCR). TYPE is REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ\n"
    "(texts separated by \\0), REG_DWORD, REG_QWORD (decimal or 0x hex), REG_BINARY\n"
    "(hex digits) or REG_NONE.\n";

// Serves both directions: TypeName looks a stored type up here for display, and MakeValue searches
// the names case-insensitively to turn /t text back into a type.
const std::map<RegType, std::string> kTypeNames = {
    {RegType::None, "REG_NONE"},         {RegType::String, "REG_SZ"},
    {RegType::ExpandString, "REG_EXPAND_SZ"}, {RegType::Binary, "REG_BINARY"},
    {RegType::Dword, "REG_DWORD"},       {RegType::MultiString, "REG_MULTI_SZ"},
    {RegType::Qword, "REG_QWORD"},
};

struct CommandLine {
  std::vector<std::string> positional;
  // A set, so a repeated flag counts once.
  std::set<std::string> flags;                  // "/s", "/ve", ...
  // A map, so a valued switch given twice keeps the later value.
  std::map<std::string, std::string> options;   // "/v" -> NAME, ...
};

// A switch is a short word after "/" or "-"; longer words (paths such as
// "/tmp/x.reg") are ordinary arguments.
bool LooksLikeSwitch(const std::string& arg) {
  // For example "/ve" and "-V" are switches, while "/tmp/x.reg" is positional because of its
  // second slash; anything longer than four characters is always positional.
  return arg.size() >= 2 && arg.size() <= 4 && (arg[0] == '/' || arg[0] == '-') &&
         arg.find('/', 1) == std::string::npos;
}

class Ornreg {
 public:
  Ornreg(std::istream& in, std::ostream& out, std::ostream& err) : in_(in), out_(out), err_(err) {}

  // Positional counts are not checked here; each handler checks the count it needs, so argument
  // order between switches and positionals does not matter.
  int Run(const std::vector<std::string>& args) {
    if (args.empty()) {
      err_ << kUsage;
      return 1;
    }
    // Commands are matched case-insensitively, so "Query" and "QUERY" behave like "query"; the
    // original spelling is kept for the unknown-command message.
    const std::string command = platform::AsciiLower(args[0]);
    if (command == "--help" || command == "-h" || command == "/?" || command == "help") {
      out_ << kUsage;
      return 0;
    }
    // The first set lists switches that stand alone, the second those that take the next argument
    // as their value; any switch not in the command's entry is rejected.
    static const std::map<std::string, std::pair<std::set<std::string>, std::set<std::string>>> kSwitches = {
        // command: flags, switches with a value
        {"import", {{"/s"}, {}}},
        {"export", {{"/a"}, {}}},
        {"query", {{"/ve"}, {"/v"}}},
        {"add", {{"/ve", "/f"}, {"/v", "/t", "/d"}}},
        {"delete", {{"/ve", "/f"}, {"/v"}}},
    };
    auto known = kSwitches.find(command);
    if (known == kSwitches.end()) return Error("unknown command \"" + args[0] + "\" (see ornreg --help)");
    CommandLine line;
    for (size_t i = 1; i < args.size(); ++i) {
      if (!LooksLikeSwitch(args[i])) {
        line.positional.push_back(args[i]);
        continue;
      }
      // Normalizes both the "-" prefix and the case, so "-V", "/V" and "/v" all become "/v" before
      // lookup.
      const std::string name = "/" + platform::AsciiLower(args[i].substr(1));
      if (known->second.first.count(name)) {
        line.flags.insert(name);
      } else if (known->second.second.count(name) && i + 1 < args.size()) {
        line.options[name] = args[++i];
      } else if (known->second.second.count(name)) {
        return Error(args[i] + " needs a value");
      } else {
        return Error("unknown switch " + args[i] + " for " + command);
      }
    }
    if (command == "import") return Import(line);
    if (command == "export") return Export(line);
    if (command == "query") return Query(line);
    if (command == "add") return Add(line);
    // Only "delete" can reach this point, because the table above holds exactly five commands and
    // the other four return earlier.
    return Delete(line);
  }

 private:
  int Error(const std::string& message) {
    err_ << "ornreg: error: " << message << "\n";
    return 1;
  }

  // DescribeFailure turns the status into a message naming what, so every registry failure reads
  // the same way across commands.
  int RegistryError(RegStatus status, const std::string& what) { return Error(DescribeFailure(status, what)); }

  // On a mismatch the message is already written, so callers only need to return 1.
  bool ExpectPositional(const CommandLine& line, size_t count, const char* names) {
    if (line.positional.size() == count) return true;
    Error(std::string("expected ") + names + " (see ornreg --help)");
    return false;
  }

  // KEY with /v NAME or /ve, as query, add and delete take them.
  struct Target {
    Hive hive = Hive::LocalMachine;
    std::string path;
    // An empty string, not nullopt, means the key's default value, as /ve gives.
    std::optional<std::string> name;  // nullopt: the key itself
  };

  bool ParseTarget(const CommandLine& line, Target* target) {
    // Short-circuits left to right, so only the first problem is reported; positional[0] is safe
    // to read because the count check comes first.
    return ExpectPositional(line, 1, "one KEY") && ParseKey(line.positional[0], &target->hive, &target->path) &&
           ValueName(line, &target->name);
  }

  bool ParseKey(const std::string& text, Hive* hive, std::string* path) {
    if (platform::ParseHiveName(text, hive, path)) return true;
    Error("\"" + text + "\" does not start with HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER or HKEY_CLASSES_ROOT");
    return false;
  }

  // The value name of /v NAME or /ve; nullopt when neither was given.
  bool ValueName(const CommandLine& line, std::optional<std::string>* name) {
    const bool has_v = line.options.count("/v") > 0, has_ve = line.flags.count("/ve") > 0;
    if (has_v && has_ve) {
      Error("give either /v NAME or /ve, not both");
      return false;
    }
    // "/v" with an empty argument also yields the default value, the same as /ve.
    if (has_v) *name = line.options.at("/v");
    if (has_ve) *name = std::string();
    return true;
  }

  int Import(const CommandLine& line) {
    if (!ExpectPositional(line, 1, "one FILE")) return 1;
    const std::string& file = line.positional[0];
    std::string bytes;
    // The file is read whole before parsing; a read failure reports the platform's message and
    // changes nothing.
    platform::FileStatus read = platform::ReadWholeFile(file, &bytes);
    if (!read.ok()) return Error("cannot read " + file + ": " + read.message);
    RegScript script;
    const ScriptStatus parsed = ParseRegScript(bytes, &script);
    if (!parsed.ok()) {
      // Parse errors use a file:line: form instead of Error, so editors can jump to the line;
      // parsed.line is 1-based.
      err_ << file << ":" << parsed.line << ": " << parsed.reason << "\n";
      return 1;
    }
    std::string apply_error;
    // ApplyRegScript reports that nothing changed on failure, so the message says so and no
    // partial result is described.
    if (ApplyRegScript(script, &apply_error) != RegStatus::Ok) {
      return Error(file + ": nothing was changed: " + apply_error);
    }
    if (!line.flags.count("/s")) out_ << file << ": the keys and values were written to the registry.\n";
    return 0;
  }

  int Export(const CommandLine& line) {
    if (!ExpectPositional(line, 2, "FILE and KEY")) return 1;
    const std::string& file = line.positional[0];
    Hive hive;
    std::string path;
    if (!ParseKey(line.positional[1], &hive, &path)) return 1;
    // The script's format decides both the header and the encoding FormatRegScript produces, so /a
    // yields 8-bit REGEDIT4 text and the default a UTF-16 Version 5.00 file.
    const ScriptFormat format = line.flags.count("/a") ? ScriptFormat::Regedit4 : ScriptFormat::Version5;
    RegScript script;
    RegStatus status = ReadKeyTree(hive, path, format, &script);
    if (status != RegStatus::Ok) return RegistryError(status, line.positional[1]);
    std::string bytes;
    const ScriptStatus formatted = FormatRegScript(script, &bytes);
    if (!formatted.ok()) return Error(formatted.reason);
    // The atomic write means an existing FILE is either replaced whole or left as it was when
    // writing fails.
    platform::FileStatus written = platform::WriteFileAtomically(file, bytes);
    if (!written.ok()) return Error("cannot write " + file + ": " + written.message);
    return 0;
  }

  int Query(const CommandLine& line) {
    Target target;
    if (!ParseTarget(line, &target)) return 1;
    RegistryKey key;
    RegStatus status = RegistryKey::Open(target.hive, target.path, RegAccess::Read, &key);
    if (status != RegStatus::Ok) return RegistryError(status, line.positional[0]);
    std::vector<std::string> names;
    // The value names are read before printing anything, so a key that cannot be enumerated prints
    // no header line.
    if ((status = key.EnumValues(&names)) != RegStatus::Ok) return RegistryError(status, line.positional[0]);
    if (target.name) {
      // The one value asked for, under its stored spelling.
      auto stored = std::find_if(names.begin(), names.end(), [&](const std::string& value_name) {
        // The match uses the registry's name comparison and prints the name as stored, so "/v
        // path" finds and shows a value stored as "Path".
        return platform::SameRegistryName(value_name, *target.name);
      });
      if (stored == names.end()) return RegistryError(RegStatus::NotFound, "value \"" + *target.name + "\"");
      // Narrows the list to the single match so the printing loop below serves both the one-value
      // and the whole-key form.
      names = {*stored};
    }
    out_ << line.positional[0] << "\n";
    for (const std::string& value_name : names) {
      RegValue value;
      status = key.GetValue(value_name, &value);
      if (status != RegStatus::Ok) return RegistryError(status, "value \"" + value_name + "\"");
      // Each line is the value name (or "(Default)" for the empty name), the type name and the
      // data text, separated by four spaces.
      out_ << "    " << (value_name.empty() ? "(Default)" : value_name) << "    " << TypeName(value.type) << "    "
           << DataText(value) << "\n";
    }
    // Asking for one value suppresses the subkey listing.
    if (target.name) return 0;
    if ((status = key.EnumSubKeys(&names)) != RegStatus::Ok) return RegistryError(status, line.positional[0]);
    if (!names.empty()) out_ << "\n";
    // Subkeys are shown as full paths built from the KEY text exactly as typed, after a blank line
    // when there are any.
    for (const std::string& subkey : names) out_ << line.positional[0] << "\\" << subkey << "\n";
    return 0;
  }

  int Add(const CommandLine& line) {
    Target target;
    if (!ParseTarget(line, &target)) return 1;
    // Data without a value name sets the default value.
    if (!target.name && (line.options.count("/d") || line.options.count("/t"))) target.name = std::string();
    RegValue value;
    if (target.name) {
      auto type = line.options.find("/t");
      auto data = line.options.find("/d");
      std::string problem;
      // Defaults are REG_SZ and empty data, so "/ve" alone stores an empty string.
      if (!MakeValue(type == line.options.end() ? "REG_SZ" : type->second,
                     data == line.options.end() ? "" : data->second, &value, &problem)) {
        return Error(problem);
      }
    }
    const bool overwrite = line.flags.count("/f") > 0;
    bool existed = false;
    // The key is created, and the value read and written, inside one transaction on the hive;
    // existed is captured by reference for the check after it.
    RegStatus status = platform::RunInTransaction(target.hive, [&] {
      RegistryKey key;
      RegStatus created = RegistryKey::Create(target.hive, target.path, &key);
      // Creating a key that exists is not an error here; without a value name the command stops
      // after creation.
      if (created != RegStatus::Ok || !target.name) return created;
      RegValue old;
      existed = key.GetValue(*target.name, &old) == RegStatus::Ok;
      // A non-Ok return keeps the old value; the specific message below is chosen from existed
      // rather than from this status.
      if (existed && !overwrite) return RegStatus::InvalidArgument;
      return key.SetValue(*target.name, value);
    });
    // Checked before status so the user sees why instead of the generic invalid-argument
    // description.
    if (existed && !overwrite) return Error("the value exists already; add /f to overwrite it");
    return status == RegStatus::Ok ? 0 : RegistryError(status, line.positional[0]);
  }

  int Delete(const CommandLine& line) {
    Target target;
    if (!ParseTarget(line, &target)) return 1;
    // The same text names the target in the question and in any failure message.
    std::string what = target.name ? "the value \"" + *target.name + "\" of " + line.positional[0] : line.positional[0];
    // Without /f, the command reads one answer from in; a refusal or end of input aborts before
    // any key is opened.
    if (!line.flags.count("/f") && !Confirm("Delete " + what + " (Yes/No)? ")) {
      return Error("not confirmed; nothing was deleted (add /f to delete without asking)");
    }
    RegStatus status;
    if (target.name) {
      RegistryKey key;
      status = RegistryKey::Open(target.hive, target.path, RegAccess::Write, &key);
      // Deleting a value needs write access to its key; deleting a whole tree goes through
      // DeleteTree on the hive without an opened key.
      if (status == RegStatus::Ok) status = key.DeleteValue(*target.name);
    } else {
      status = RegistryKey::DeleteTree(target.hive, target.path);
    }
    return status == RegStatus::Ok ? 0 : RegistryError(status, what);
  }

  bool Confirm(const std::string& question) {
    // Flushed so the question appears before the program blocks on input.
    out_ << question << std::flush;
    std::string answer;
    if (!std::getline(in_, answer)) {
      out_ << "\n";  // no answer: end the question's line
      return false;
    }
    answer = platform::AsciiLower(answer);
    // Accepts "y" or "yes" in any case; every other answer, including a blank line, declines.
    return answer == "y" || answer == "yes";
  }

  static std::string TypeName(RegType type) {
    auto known = kTypeNames.find(type);
    if (known != kTypeNames.end()) return known->second;
    char name[32];
    // A type missing from kTypeNames is shown by its number, for example REG_TYPE_11, so unusual
    // stored types still print.
    std::snprintf(name, sizeof name, "REG_TYPE_%u", static_cast<unsigned>(type));
    return name;
  }

  static std::string DataText(const RegValue& value) {
    const std::string bytes(value.data.begin(), value.data.end());
    uint64_t number = 0;
    // Assembles the bytes as a little-endian number, last byte first; for the bytes 78 56 34 12
    // the result is 0x12345678.
    for (size_t i = value.data.size(); i-- > 0;) number = (number << 8) | value.data[i];
    char text[32];
    switch (value.type) {
      case RegType::String:
      case RegType::ExpandString:
        // Going through c_str stops the text at its first zero byte, which drops the terminating
        // zero of a stored string.
        return std::string(bytes.c_str());
      case RegType::Dword:
      case RegType::Qword:
        // A number value longer than eight bytes cannot fit in number, so it falls through to the
        // hex form below.
        if (value.data.size() > 8) break;
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(number));
        return text;
      case RegType::MultiString: {
        std::string joined = bytes;
        while (!joined.empty() && joined.back() == '\0') joined.pop_back();
        std::string shown;
        for (char c : joined) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        return shown;
      }
      default:
        break;
    }
    // Every other type, and an oversized number value, is shown as uppercase hex digits with no
    // separators, for example 0A1B.
    std::string hex;
    for (uint8_t byte : value.data) {
      std::snprintf(text, sizeof text, "%02X", byte);
      hex += text;
    }
    return hex;
  }

  static bool ParseNumber(const std::string& data, uint64_t limit, uint64_t* number) {
    // strtoull would accept a leading sign and negate the value, so signs are rejected outright.
    if (data.empty() || data[0] == '-' || data[0] == '+') return false;
    // Hex needs at least one digit after 0x; "0x" alone is parsed as decimal and fails on the x.
    const bool hex = data.size() > 2 && data[0] == '0' && (data[1] == 'x' || data[1] == 'X');
    errno = 0;
    char* end = nullptr;
    *number = std::strtoull(data.c_str(), &end, hex ? 16 : 10);
    // errno catches overflow of 64 bits, end must reach the terminator so "12abc" fails, and limit
    // enforces the 32-bit range for REG_DWORD.
    return errno == 0 && *end == '\0' && *number <= limit;
  }

  static bool MakeValue(const std::string& type_name, const std::string& data, RegValue* value, std::string* problem) {
    auto type = std::find_if(kTypeNames.begin(), kTypeNames.end(),
                             [&](const auto& entry) { return platform::AsciiLower(entry.second) == platform::AsciiLower(type_name); });
    if (type == kTypeNames.end()) {
      *problem = "unknown type " + type_name;
      return false;
    }
    value->type = type->first;
    value->data.clear();
    uint64_t number = 0;
    switch (value->type) {
      case RegType::Dword:
      case RegType::Qword: {
        const size_t width = value->type == RegType::Dword ? 4 : 8;
        if (!ParseNumber(data, width == 4 ? 0xffffffffULL : ~0ULL, &number)) {
          *problem = "\"" + data + "\" is not a number for " + type_name;
          return false;
        }
        // Stores the number little-endian in the type's width; 0x10 as REG_DWORD becomes 10 00 00
        // 00.
        for (size_t i = 0; i < width; ++i) value->data.push_back(static_cast<uint8_t>(number >> (8 * i)));
        return true;
      }
      case RegType::Binary:
      case RegType::None:
        return HexDigitsToBytes(data, &value->data, problem);
      case RegType::MultiString:
        // Splits at each literal backslash-zero pair; empty pieces add nothing, so "a\0\0b" and
        // "a\0b" both give a 0 b 0 before the final list terminator.
        for (size_t start = 0; start < data.size();) {
          size_t end = data.find("\\0", start);
          if (end == std::string::npos) end = data.size();
          value->data.insert(value->data.end(), data.begin() + static_cast<long>(start),
                             data.begin() + static_cast<long>(end));
          if (end > start) value->data.push_back(0);
          start = end + 2;
        }
        // The extra zero ends the list; empty data yields a single zero byte.
        value->data.push_back(0);
        return true;
      default:
        // REG_SZ and REG_EXPAND_SZ keep the /d text as given plus one terminating zero.
        value->data.assign(data.begin(), data.end());
        value->data.push_back(0);
        return true;
    }
  }

  static bool HexDigitsToBytes(const std::string& data, std::vector<uint8_t>* bytes, std::string* problem) {
    // Empty data passes, giving a value with no bytes; an odd count or any non-hex character
    // rejects the whole text.
    if (data.size() % 2 != 0 || data.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      *problem = "\"" + data + "\" is not an even number of hex digits";
      return false;
    }
    for (size_t i = 0; i < data.size(); i += 2) {
      // Each pair of digits becomes one byte, so "0aFF" gives 0a ff.
      bytes->push_back(static_cast<uint8_t>(std::stoul(data.substr(i, 2), nullptr, 16)));
    }
    return true;
  }

  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

int RunOrnreg(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  // A fresh Ornreg per call, so no state carries from one run to the next.
  return Ornreg(in, out, err).Run(args);
}

}  // namespace orn::regscript
