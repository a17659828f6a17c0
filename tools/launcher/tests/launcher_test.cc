// The stand-in launcher as the Message Center reaches it: the library through
// the platform layer's LauncherLibrary, and the program plmrrun.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/names.h"
#include "platform/product_launcher.h"
#include "platform/registry.h"
#include "platform/testing/built_program.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"
#include "tools/launcher/installed_products.h"

namespace orn::launcher {
namespace {

// Writes the value an installation would, under kProductsKey in the local-machine hive.
void Install(const std::string& product, const std::string& program) {
  orn::testing::SetRegistryString(platform::Hive::LocalMachine, kProductsKey, product, program);
}

// The built launcher library in the bin folder, under the platform's file name for a library.
std::string InstalledLibraryPath() {
  return platform::JoinPath(testing::BinDir(), platform::LibraryFileName(platform::kLauncherLibraryName));
}

TEST(LauncherTest, ProductNamesDropOnePairOfQuotes) {
  const struct {
    const char* text;
    const char* name;
  } cases[] = {{"'Pellar'", "Pellar"},   {"\"ORN Linkwell\"", "ORN Linkwell"},
               {" 'Projectel' ", "Projectel"}, {"Pellar", "Pellar"},
               {"'Pellar\"", "'Pellar\""},   {"''", ""}};
  // The mismatched pair "'Pellar\"" stays as it is, and "''" gives an empty name.
  for (const auto& c : cases) EXPECT_EQ(ProductName(c.text), c.name) << c.text;
}

TEST(LauncherTest, VerifyAnswersFromTheInstalledList) {
  testing::Sandbox sandbox;
  Install("Pellar", "/bin/true");
  // A listed product with an empty program counts as not installed.
  Install("Empty", "");
  platform::LauncherLibrary library(InstalledLibraryPath());
  ASSERT_TRUE(library.available()) << InstalledLibraryPath();
  library.Initialize();
  EXPECT_TRUE(library.Verify("'Pellar'"));
  EXPECT_TRUE(library.Verify("Pellar"));
  EXPECT_FALSE(library.Verify("'Projectel'"));
  EXPECT_FALSE(library.Verify("'Empty'"));  // no program: not installed
  // An empty name is refused before any registry read.
  EXPECT_FALSE(library.Verify(""));
  // A product installed while the program runs is seen at once.
  Install("Projectel", "/bin/true");
  // The stores are closed after the write, so the next Verify reads the list as it now stands.
  platform::CloseRegistryStores();
  EXPECT_TRUE(library.Verify("'Projectel'"));
}

TEST(LauncherTest, MissingLibraryOffersNothing) {
  testing::Sandbox sandbox;
  Install("Pellar", "/bin/true");
  // No library was built at this sandbox path, so loading it fails.
  platform::LauncherLibrary missing(platform::JoinPath(sandbox.root(), "libPLMRRUNL.so"));
  // Initialize on an unavailable library must be harmless.
  missing.Initialize();  // must not fail
  EXPECT_FALSE(missing.available());
  EXPECT_FALSE(missing.Verify("'Pellar'"));
}

TEST(LauncherTest, ProgramStartsTheProductsProgram) {
  testing::Sandbox sandbox;
  const std::string marker = sandbox.Path("started");
  const std::string product_program = sandbox.Path("product.sh");
  ASSERT_TRUE(platform::WriteFileAtomically(product_program, "#!/bin/sh\necho started > '" + marker + "'\n").ok());
  // owner_all makes the script executable so that StartProgram can run it.
  std::filesystem::permissions(product_program, std::filesystem::perms::owner_all);
  Install("ORN Linkwell", product_program);

  const std::string output = sandbox.Path("plmrrun.out");
  // The double quotes keep 'ORN Linkwell' one argument despite its blank. Status 0 means the
  // program was started, not that it finished.
  EXPECT_EQ(testing::RunBuiltProgram("plmrrun", "\"'ORN Linkwell'\"", output).status, 0);
  // The product runs on its own, so the test polls for its marker up to 200 times at 20 ms, about
  // four seconds.
  for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(std::filesystem::exists(marker));

  const testing::ProgramOutcome missing = testing::RunBuiltProgram("plmrrun", "\"'Projectel'\"", output);
  EXPECT_EQ(missing.status, 1);
  // The error names the argument exactly as given, quotes included.
  EXPECT_NE(missing.output.find("product 'Projectel' is not installed"), std::string::npos) << missing.output;
  // With no argument argc is 1, which is the usage case with status 2.
  EXPECT_EQ(testing::RunBuiltProgram("plmrrun", "", output).status, 2);
}

}  // namespace
}  // namespace orn::launcher
