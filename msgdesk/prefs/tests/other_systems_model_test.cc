/*
 * Tests OtherSystemsModel, which shows a machine profile as a tree in two orders and lists the
 * known system names. It also edits the language code and bypass switch of the machine settings.
 * Most tests open the model in memory through Opened. StoredSettingsTest instead opens on the
 * sandboxed registry and profile file, edits, and calls Store as OK does. It then reads the
 * registry back to see what was kept, deleted or created.
 */
#include "msgdesk/prefs/other_systems_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "msgdesk/prefs/os_catalogue.h"
#include "msgdesk/prefs/tests/printers.h"
#include "platform/message_folder.h"
#include "platform/registry.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"
#include "platform/text.h"

namespace orn::prefs {
namespace {

// The message folder's profile in the test's sandbox.
std::string ProfilePath() { return platform::MessageFolderLayout::Current().profile; }

using platform::Hive;
using platform::RegAccess;
using platform::RegistryKey;
using platform::RegStatus;

// Builds a profile through AddEntry, keeping the given order of entries.
MachineProfile Profile(std::vector<OsEntry> entries) {
  MachineProfile profile;
  for (OsEntry& entry : entries) profile.AddEntry(std::move(entry));
  return profile;
}

// Opens with default machine settings, so only the profile, the system names and the machine's own
// system name matter.
OtherSystemsModel Opened(MachineProfile profile, std::vector<std::string> os_names = {}, std::string own = {}) {
  OtherSystemsModel model;
  model.Open(MachineSettings{}, std::move(profile), os_names, own);
  return model;
}

TEST(OtherSystemsModelTest, TreeShowsTheProfileInBothOrders) {
  OtherSystemsModel model = Opened(Profile({{"Windows XP", {"8183", "2373"}},
                                            {"debian", {"2373"}},
                                            {"Windows 2000", {}},
                                            {"ABC", {"12ab", "12AB"}}}));
  // Top-level items sorted without regard to case; children keep their order.
  EXPECT_EQ(model.Tree(), (std::vector<TreeItem>{{"ABC", {"12ab", "12AB"}},
                                                 {"debian", {"2373"}},
                                                 {"Windows 2000", {}},
                                                 {"Windows XP", {"8183", "2373"}}}));
  // Machine types once each (without regard to case, as first written), with
  // the systems that list them in profile order.
  model.SetOrder(TreeOrder::ByMachineType);
  // Machine types merge without regard to case, so 12ab and 12AB give one item, spelled as first
  // met. An entry with no machine types does not appear, and the systems under each type keep
  // profile order rather than the sorted order.
  EXPECT_EQ(model.Tree(), (std::vector<TreeItem>{{"12ab", {"ABC"}},
                                                 {"2373", {"Windows XP", "debian"}},
                                                 {"8183", {"Windows XP"}}}));
}

TEST(OtherSystemsModelTest, AddChecksTheInputAndReportsWhichMessageToShow) {
  struct Case {
    const char* what;
    std::optional<std::string> os;
    const char* machine_type;
    AddOutcome outcome;
    const char* message;
  };
  // The cases share one model and run in order, so the repeated add finds the earlier one. Each
  // outcome maps to a message name, with none for Added.
  const Case cases[] = {
      {"no system chosen", std::nullopt, "2373", AddOutcome::NoOs, "OSERR"},
      {"a letter", "Windows XP", "23a7", AddOutcome::NotMachineType, "lengtherror"},
      {"three digits", "Windows XP", "237", AddOutcome::NotMachineType, "lengtherror"},
      {"new", "Windows XP", "2373", AddOutcome::Added, nullptr},
      {"a second time", "Windows XP", "2373", AddOutcome::AlreadyThere, "Already"},
      {"for a second system", "Windows 2000", "2373", AddOutcome::Added, nullptr},
  };
  OtherSystemsModel model = Opened({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(model.Add(c.os, c.machine_type), c.outcome);
    const char* message = MessageTextName(c.outcome);
    EXPECT_STREQ(message ? message : "", c.message ? c.message : "");
  }
  // Only the two Added cases changed the profile, and their entries appear in the order they were
  // added.
  EXPECT_EQ(model.profile(), Profile({{"Windows XP", {"2373"}}, {"Windows 2000", {"2373"}}}));
  model.SetOrder(TreeOrder::ByMachineType);
  EXPECT_EQ(model.Tree(), (std::vector<TreeItem>{{"2373", {"Windows XP", "Windows 2000"}}}));
}

TEST(OtherSystemsModelTest, RemoveTakesTheChildItemInEitherOrder) {
  // Remove takes the parent and child items as the tree shows them in the current order. A null
  // parent means a top-level item, which is never removed.
  OtherSystemsModel model = Opened(Profile({{"Windows XP", {"2373", "8183"}}, {"Windows 2000", {"2373"}}}));
  EXPECT_FALSE(model.Remove(std::nullopt, "Windows XP"));  // a top-level item
  EXPECT_TRUE(model.Remove("Windows XP", "8183"));
  model.SetOrder(TreeOrder::ByMachineType);
  // Under ByMachineType the parent is the machine type and the child is the system name, so the
  // arguments swap roles.
  EXPECT_TRUE(model.Remove("2373", "Windows 2000"));  // its last machine type
  EXPECT_EQ(model.profile(), Profile({{"Windows XP", {"2373"}}}));
  // Removing the same pair again finds nothing and answers false.
  EXPECT_FALSE(model.Remove("2373", "Windows 2000"));
}

TEST(OtherSystemsModelTest, OsListIsSortedWithTheMachinesOwnSystemPreselected) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    const char* own;
    std::optional<std::string> preselected;
  };
  // In these cases the own name matches the start of a listed name without regard to case,
  // wherever that name sorts. An own name that is unlisted or empty preselects nothing.
  const Case cases[] = {
      {"sorts first", {"Windows XP", "debian GNU/Linux 12 (bookworm)"}, "Debian GNU/Linux 12",
       "debian GNU/Linux 12 (bookworm)"},
      {"sorts last", {"Ubuntu 22.04 LTS", "Arch Linux"}, "ubuntu", "Ubuntu 22.04 LTS"},
      {"not listed", {"Windows XP"}, "Windows 11", std::nullopt},
      {"engine says nothing", {"Windows XP"}, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OtherSystemsModel model = Opened({}, c.names, c.own);
    // The list must be in ascending order without regard to case, and the preselection is an index
    // into that sorted list.
    EXPECT_TRUE(std::is_sorted(model.os_entries().begin(), model.os_entries().end(),
                               [](const std::string& a, const std::string& b) {
                                 return platform::AsciiLower(a) < platform::AsciiLower(b);
                               }));
    std::optional<std::string> preselected;
    if (model.preselected_os()) preselected = model.os_entries()[*model.preselected_os()];
    EXPECT_EQ(preselected, c.preselected);
  }
}

// Only os elements are read. A name that starts an already added one without regard to case is
// skipped, while a longer name after a shorter one is still added.
TEST(OtherSystemsModelTest, CatalogueSkipsNamesThatPrefixOnesAlreadyAdded) {
  testing::Sandbox sandbox;
  const std::string path = sandbox.Path("oslist.xml");
  std::ofstream(path) << "<oslist><os>Windows XP Professional</os><os>Windows 2000</os><os>windows xp</os>"
                         "<other>Solaris</other><os>Windows 2000 Server</os></oslist>";
  std::vector<std::string> names;
  AddCatalogueNames(path, &names);
  EXPECT_EQ(names, (std::vector<std::string>{"Windows XP Professional", "Windows 2000", "Windows 2000 Server"}));
  // A missing catalogue is not an error and leaves the list unchanged.
  AddCatalogueNames(sandbox.Path("missing.xml"), &names);
  EXPECT_EQ(names.size(), 3u);
}

// The language box and list at open, by the stored LangCode.
TEST(OtherSystemsModelTest, LanguageCodeSelectsItsNameAtOpen) {
  struct Case {
    std::optional<std::string> code;
    bool ticked;
    bool list_enabled;
    std::optional<std::string> selected;
  };
  // No code leaves the box unticked and the list disabled, while any stored code, even an empty
  // one, enables the list. A name is selected only when the list offers the code's name.
  const Case cases[] = {
      {std::nullopt, false, false, std::nullopt},
      {"EN", true, true, "English"},
      {"GR", true, true, "German"},
      {"PO", true, true, "Portugese"},
      {"SP", false, true, std::nullopt},  // written at OK, never read back
      {"FI", true, true, std::nullopt},   // ticks the box; "Finnish" is not listed
      {"SC", true, true, std::nullopt},   // nor "Simplified Chinese"
      {"en", false, true, std::nullopt},  // codes compare exactly
      {"", false, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code.value_or("(none)"));
    OtherSystemsModel model;
    model.Open(MachineSettings{false, c.code}, {}, {}, {});
    EXPECT_EQ(model.language().ticked, c.ticked);
    EXPECT_EQ(model.language().list_enabled, c.list_enabled);
    EXPECT_EQ(model.language().selected, c.selected);
  }
  OtherSystemsModel model;
  model.Open({}, {}, {}, {});
  // The list is fixed and sorted. It shows "Chinese (Simplified)", which LanguageCodeForName maps
  // to no code, while "Simplified Chinese" maps to SC.
  EXPECT_EQ(model.language_entries(),
            (std::vector<std::string>{"Chinese (Simplified)", "English", "French", "German", "Italian", "Japanese",
                                      "Portugese", "Spanish"}));
}

TEST(OtherSystemsModelTest, LanguageNameMapsToItsCodeAtOk) {
  struct Case {
    const char* name;
    std::optional<std::string> code;
  };
  // Names map to two-letter codes without regard to case; unlisted or empty names map to nothing.
  const Case cases[] = {
      {"English", "EN"}, {"spanish", "SP"}, {"GERMAN", "GR"}, {"French", "FR"}, {"Italian", "IT"},
      {"Japanese", "JP"}, {"Portugese", "PO"}, {"Simplified Chinese", "SC"},
      {"Chinese (Simplified)", std::nullopt}, {"Finnish", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageCodeForName(c.name), c.code) << c.name;
}

// Each test starts from a fresh sandbox with the machine messaging key already created, so codes
// and bypass values can be set directly.
class StoredSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegistryKey key = orn::testing::CreatedKey(Hive::LocalMachine, kMessagingKey);
  }
  void SetCode(const std::string& code) {
    orn::testing::SetRegistryString(Hive::LocalMachine, kMessagingKey, kLangCodeValue, code);
  }
  void SetBypass(uint32_t value) {
    orn::testing::SetRegistryDword(Hive::LocalMachine, kMessagingKey, kByPassValue, value);
  }
  // Answers nothing when either the key or the value is missing, so a deleted LangCode reads as
  // nullopt; StoredBypass does the same for the bypass value.
  std::optional<std::string> StoredCode() {
    RegistryKey key;
    std::string code;
    if (RegistryKey::Open(Hive::LocalMachine, kMessagingKey, RegAccess::Read, &key) != RegStatus::Ok ||
        key.ReadString(kLangCodeValue, 128, &code) != RegStatus::Ok) {
      return std::nullopt;
    }
    return code;
  }
  std::optional<uint32_t> StoredBypass() {
    RegistryKey key;
    uint32_t value = 0;
    if (RegistryKey::Open(Hive::LocalMachine, kMessagingKey, RegAccess::Read, &key) != RegStatus::Ok ||
        key.ReadDword(kByPassValue, &value) != RegStatus::Ok) {
      return std::nullopt;
    }
    return value;
  }
  // Opens on the stored settings and presses OK.
  OtherSystemsModel OpenAndStore(const std::function<void(OtherSystemsModel&)>& edit = {}) {
    OtherSystemsModel model;
    // Reads the stored settings and profile as a real opening would, so what Store writes can be
    // compared with what was stored before.
    model.Open(ReadMachineSettings(), MachineProfile::Load(ProfilePath()), {}, {});
    if (edit) edit(model);
    model.Store(ProfilePath());
    return model;
  }

  testing::Sandbox sandbox_;
};

TEST_F(StoredSettingsTest, OkWritesBackWhatOpenRead) {
  struct Case {
    const char* code;
    std::optional<std::string> after_ok;
  };
  const Case cases[] = {
      {"EN", "EN"},
      {"SP", std::nullopt},  // opens unticked, so OK deletes it
      {"FI", "FI"},          // ticked with nothing selected: left as it is
      {"SC", "SC"},
  };
  // The cases share one sandbox, and SetCode rewrites LangCode each time, so a value deleted by
  // one case does not carry into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SetCode(c.code);
    OpenAndStore();
    EXPECT_EQ(StoredCode(), c.after_ok);
  }
  // After resetting to EN, three edits run in turn on what the previous OK left: a name without a
  // code keeps EN, French writes FR, and unticking deletes the value.
  SetCode("EN");
  OpenAndStore([](OtherSystemsModel& model) { model.SelectLanguage("Chinese (Simplified)"); });
  EXPECT_EQ(StoredCode(), "EN");  // a name without a code never writes one
  OpenAndStore([](OtherSystemsModel& model) { model.SelectLanguage("French"); });
  EXPECT_EQ(StoredCode(), "FR");
  OpenAndStore([](OtherSystemsModel& model) { model.ClickLanguageBox(false); });
  EXPECT_EQ(StoredCode(), std::nullopt);
}

TEST_F(StoredSettingsTest, BypassOpensTickedOnlyForOne) {
  // Only a stored 1 opens ticked; a 2 opens unticked, and OK writes 0 over it.
  SetBypass(2);
  EXPECT_FALSE(OpenAndStore().bypass());
  EXPECT_EQ(StoredBypass(), 0u);
  SetBypass(1);
  EXPECT_TRUE(OpenAndStore().bypass());
  EXPECT_EQ(StoredBypass(), 1u);
}

TEST_F(StoredSettingsTest, LanguageCreatesTheKeyButBypassNever) {
  // Deleting the parent tree removes the messaging key, so each Store below decides on its own
  // whether the key is made again.
  ASSERT_EQ(RegistryKey::DeleteTree(Hive::LocalMachine, "SOFTWARE\\ORN"), RegStatus::Ok);
  // Bypass alone never creates the key, so nothing is stored.
  OpenAndStore([](OtherSystemsModel& model) { model.SetBypass(true); });
  EXPECT_EQ(StoredBypass(), std::nullopt);
  OpenAndStore([](OtherSystemsModel& model) {
    model.ClickLanguageBox(true);
    model.SelectLanguage("German");
    model.SetBypass(true);
  });
  EXPECT_EQ(StoredCode(), "GR");
  EXPECT_EQ(StoredBypass(), 1u);  // the language made the key before the bypass is written
}

TEST_F(StoredSettingsTest, ProfileIsSavedOnlyWhereTheEngineMadeItsFolder) {
  // Without the profile's folder, Store saves nothing. Once the folder exists, a name containing &
  // survives the save and the next load.
  OpenAndStore([](OtherSystemsModel& model) { model.Add("Windows XP", "2373"); });
  EXPECT_FALSE(std::filesystem::exists(ProfilePath()));
  std::filesystem::create_directories(std::filesystem::path(ProfilePath()).parent_path());
  OpenAndStore([](OtherSystemsModel& model) { model.Add("Windows XP & Co", "2373"); });
  OtherSystemsModel reopened = OpenAndStore();
  EXPECT_EQ(reopened.profile(), Profile({{"Windows XP & Co", {"2373"}}}));
}

}  // namespace
}  // namespace orn::prefs
