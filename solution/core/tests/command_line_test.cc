/*
 * Tests the command-line handling the solution runs before choosing what to do: lowercasing,
 * preparing the line against the program's name, finding the mode, and reading the free-space
 * argument. It also covers the system-style split and join of command lines, the mapping of result
 * codes to exit statuses and messages, and the parsing of the default browser's command.
 */
#include "solution/core/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solution/core/default_browser.h"
#include "solution/core/result_codes.h"

namespace orn::solution {
namespace {

constexpr const char* kProgram = "/opt/ORN/Solutions/SOLN0921";

// The prepared command line of a run started with these arguments.
std::string Prepared(const std::vector<std::string>& arguments) {
  // Builds the line as a start by the full path would give it, then lowercases both the line and
  // the program name before preparing, as the program does.
  std::vector<std::string> line = {kProgram};
  line.insert(line.end(), arguments.begin(), arguments.end());
  return PrepareCommandLine(LowerCommandLine(JoinCommandLine(line)), LowerCommandLine(kProgram));
}

TEST(CommandLineTest, ModeIsSearchedInstallUninstallRestartInThatOrder) {
  struct Case {
    std::vector<std::string> arguments;
    SolutionMode mode;
  };
  // Mode words match in any case and only with a leading "-"; "/install", numbers and no argument
  // fall to Alert. When two words appear, the search order install, uninstall, restart decides,
  // not their position.
  const Case cases[] = {
      {{"-install"}, SolutionMode::Install},
      {{"-INSTALL"}, SolutionMode::Install},
      {{"-uninstall"}, SolutionMode::Uninstall},  // never taken for "-install"
      {{"-install", "-restart"}, SolutionMode::Install},
      {{"-restart", "-uninstall"}, SolutionMode::Uninstall},
      {{"-restart"}, SolutionMode::Restart},
      {{"/install"}, SolutionMode::Alert},
      {{"12"}, SolutionMode::Alert},
      {{}, SolutionMode::Alert},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(JoinCommandLine(c.arguments));
    EXPECT_EQ(ModeOf(Prepared(c.arguments)), c.mode);
  }
}

TEST(CommandLineTest, PercentUsedIsHundredMinusTheLeadingNumber) {
  struct Case {
    std::string command_line;
    const char* percent_used;
  };
  // The leading number is the percentage free: "12" gives 100 − 12 = 88, and quotes around it are
  // dropped. A missing or non-numeric argument and 0 all give 100, and 100 gives 0.
  const Case cases[] = {
      {std::string(kProgram) + " 12", "88"},
      {"\"" + std::string(kProgram) + "\" 12", "88"},
      {std::string(kProgram) + " \"7\"", "93"},
      {std::string(kProgram), "100"},
      {std::string(kProgram) + " none", "100"},
      {std::string(kProgram) + " 0", "100"},
      {std::string(kProgram) + " 100", "0"},
      // Started by another name than the full path the system reports (a
      // link to the program or to its folder, a relative name): the name it
      // was started by is the program all the same.
      {"./SOLN0921 12", "88"},
      {"/usr/bin/SOLN0921 12", "88"},
      {"\"/var/lib/orn/Program Files/ORN/SOLN0921/SOLN0921\" 12", "88"},
      {"\"/var/lib/orn/Program Files/ORN/SOLN0921/SOLN0921\" \"4\"", "96"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    std::string prepared = PrepareCommandLine(LowerCommandLine(c.command_line), LowerCommandLine(kProgram));
    EXPECT_EQ(PercentUsedText(prepared), c.percent_used);
  }
  // LeadingInteger skips leading spaces, takes a sign, stops at the first non-digit and clamps at
  // the int32 maximum.
  EXPECT_EQ(LeadingInteger("  -5x"), -5);
  EXPECT_EQ(LeadingInteger("99999999999"), 2147483647);
}

TEST(CommandLineTest, SplitsAsTheSystemDoes) {
  struct Case {
    const char* line;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {R"(ornreg import /s "/opt/My Solution/soln0921.reg")", {"ornreg", "import", "/s", "/opt/My Solution/soln0921.reg"}},
      {R"(start "HDD Alert 0921")", {"start", "HDD Alert 0921"}},
      {R"(  a   b  )", {"a", "b"}},
      {R"("C:\Program Files\x\" y)", {"C:\\Program Files\\x\" y"}},
      {R"("C:\dir\\" y)", {"C:\\dir\\", "y"}},
      {R"(a\b \"q\")", {"a\\b", "\"q\""}},
      {R"("")", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SplitCommandLine(c.line), c.arguments);
  }
  // Only the argument with a space and the empty one are quoted when joined.
  EXPECT_EQ(JoinCommandLine({"/opt/a b/SOLN0921", "12", ""}), "\"/opt/a b/SOLN0921\" 12 \"\"");
}

TEST(ResultCodeTest, EachCodeHasItsOwnExitStatusAndMessage) {
  struct Case {
    int32_t code;
    int exit_status;
    ReportKind kind;
    const char* text_id;
  };
  // Most listed codes exit with their last three digits (70200110 exits 110), but 70200000 exits
  // 200, 70201000 exits 0 and an unlisted code such as 12345 exits 255. 70200107 shows nothing,
  // and 70200012 reports a missing resource file.
  const Case cases[] = {
      {70201000, 0, ReportKind::ResourceMessage, "0008"},
      {70200000, 200, ReportKind::ResourceMessage, "0000"},
      {70200001, 1, ReportKind::ResourceMessage, "0001"},
      {70200005, 5, ReportKind::ResourceMessage, "0010"},
      {70200006, 6, ReportKind::ResourceMessage, "0008"},
      {70200007, 7, ReportKind::ResourceMessage, "0015"},
      {70200008, 8, ReportKind::ResourceMessage, "0005"},
      {70200009, 9, ReportKind::ResourceMessage, "0007"},
      {70200010, 10, ReportKind::ResourceMessage, "0008"},
      {70200011, 11, ReportKind::ResourceMessage, "0009"},
      {70200012, 12, ReportKind::ResourceFileMissing, ""},
      {70200100, 100, ReportKind::ResourceMessage, "0008"},
      {70200104, 104, ReportKind::ResourceMessage, "0006"},
      {70200107, 107, ReportKind::Nothing, ""},
      {70200108, 108, ReportKind::PlainResourceText, "8011"},
      {70200110, 110, ReportKind::ResourceMessage, "0008"},
      {12345, 255, ReportKind::ResourceMessage, "0008"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ExitStatusForResult(c.code), c.exit_status);
    ReportMessage message = MessageForResult(c.code);
    EXPECT_EQ(message.kind, c.kind);
    EXPECT_EQ(message.text_id, c.text_id);
  }
}

TEST(DefaultBrowserTest, CommandKeepsTheProgramUpToExeAndPassesOnlyTheTarget) {
  struct Case {
    const char* value;
    const char* program;  // nullptr: nothing is started
  };
  // The program part runs to the first ".exe" in any case, quoted or not, and the rest of the
  // command is dropped. A command with no .exe starts nothing. The target is passed as one
  // argument even though it contains a space.
  const Case cases[] = {
      {R"("/opt/Web Browser/browser.EXE" -osint -url "%1")", "/opt/Web Browser/browser.EXE"},
      {R"(/usr/lib/Browser/run.exe)", "/usr/lib/Browser/run.exe"},
      {R"(/opt/Web Browser/browser.exe --new-window)", "/opt/Web Browser/browser.exe"},
      {R"(/usr/bin/firefox %1)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::optional<BrowserCommand> command = BrowserCommandFor(c.value, "https://example.test/a b");
    if (c.program == nullptr) {
      EXPECT_FALSE(command.has_value());
      continue;
    }
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->program, c.program);
    EXPECT_EQ(command->arguments, std::vector<std::string>{"https://example.test/a b"});
  }
}

}  // namespace
}  // namespace orn::solution
