/*
 * Exercises the other-systems dialog (154) against a RecordingHost with the English texts. Each
 * test runs in a fresh sandbox that holds a three-entry catalogue and a fixed name for this
 * machine's system. Add, Describe and SelectTreeItem drive the controls by id, and ModalAnswer
 * answers the message box a click may open. The tests check ids and texts, Add's checks, the two
 * tree orders, Remove, Cancel, and the hidden language and bypass controls, which round-trip
 * through the machine registry. The last test saves screenshots.
 */
#include "msgdesk/prefs/widgets/other_systems_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "msgdesk/prefs/widgets/tests/dialog_test_support.h"
#include "msgdesk/prefs/machine_settings.h"
#include "msgdesk/prefs/os_catalogue.h"
#include "msgdesk/prefs/preferences_actions.h"
#include "platform/files.h"
#include "platform/message_folder.h"
#include "platform/registry.h"
#include "platform/testing/sandbox.h"

namespace orn::prefs {
namespace {

// The message folder's profile and catalogue in the test's sandbox.
std::string ProfilePath() { return platform::MessageFolderLayout::Current().profile; }
// Both paths are looked up again on each call, so they follow the sandbox of the test that is
// running.
std::string OsListPath() { return platform::MessageFolderLayout::Current().os_list; }

using platform::Hive;
using platform::RegAccess;
using platform::RegistryKey;
using platform::RegStatus;
using namespace testing_support;

namespace fs = std::filesystem;

// A missing or unreadable file gives an empty string, which never equals an expected profile.
std::string ReadText(const std::string& path) {
  std::string text;
  platform::ReadWholeFile(path, &text);
  return text;
}

// The tree as text: "top[child,child] top[...]", the current item marked *.
std::string Describe(QTreeWidget* tree) {
  // Example: a tree with "Windows 2000" (child 2373, itself current) and "Windows XP" (children
  // 2373 and 8183) gives "Windows 2000*[2373] Windows XP[2373,8183]". An empty tree gives "".
  std::string text;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = tree->topLevelItem(i);
    // Only items after the first are preceded by a space, and "*" follows whichever item is
    // current, whether it is a top-level item or a child.
    text += (i ? " " : "") + top->text(0).toStdString() + (top == tree->currentItem() ? "*" : "") + "[";
    for (int j = 0; j < top->childCount(); ++j) {
      text += (j ? "," : "") + top->child(j)->text(0).toStdString() + (top->child(j) == tree->currentItem() ? "*" : "");
    }
    text += "]";
  }
  return text;
}

class OtherSystemsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application();
    host_ = std::make_unique<RecordingHost>(ImportTexts("texts.reg"));
    // A fixed system name keeps the preselection the same on every machine; it matches one
    // catalogue entry.
    host_->os_name = [] { return std::string("Debian GNU/Linux 12 (bookworm)"); };
    // The profile's folder must exist before the catalogue is written into it, and before OK
    // writes the profile.
    fs::create_directories(fs::path(ProfilePath()).parent_path());
    // The entries are deliberately unsorted, so that the test of the OS list can check the
    // dialog's own sort order.
    std::ofstream(OsListPath()) << "<oslist><os>Windows XP</os><os>Debian GNU/Linux 12 (bookworm)</os>"
                                   "<os>Windows 2000</os></oslist>";
  }
  // Chooses the system (empty: none), types the machine type and presses
  // ">>"; answers the message shown, if any.
  std::string Add(QWidget* dialog, const QString& os, const QString& machine_type) {
    QComboBox* os_list = Find<QComboBox>(dialog, kOsList);
    // Index -1 leaves no system chosen, which Add reports with the "OSERR" text.
    os_list->setCurrentIndex(os.isEmpty() ? -1 : os_list->findText(os));
    Find<QLineEdit>(dialog, kMachineTypeEdit)->setText(machine_type);
    std::string message;
    // The answer is armed before the click. If no box opens, message stays empty and the answer is
    // destroyed on return, so it cannot catch a later window.
    ModalAnswer answer([&](QWidget* box) {
      auto* message_box = qobject_cast<QMessageBox*>(box);
      // ASSERT_NE inside the lambda leaves only the lambda; the box then stays open until the
      // forgotten-modal watch rejects it.
      ASSERT_NE(message_box, nullptr);
      message = message_box->text().toStdString();
      // Add's message boxes carry no caption.
      EXPECT_EQ(message_box->windowTitle(), "");
      message_box->accept();
    });
    Find<QPushButton>(dialog, kAddButton)->click();
    return message;
  }
  void SelectTreeItem(QWidget* dialog, const QString& text) {
    QTreeWidget* tree = Find<QTreeWidget>(dialog, kProfileTree);
    // MatchRecursive also searches children, so a machine type such as "2373" can be found under
    // any system. front picks the first match.
    QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty()) << text.toStdString();
    tree->setCurrentItem(found.front());
  }
  // The profile tree of the dialog as Describe renders it, for comparing against an expected
  // string.
  std::string Tree(QWidget* dialog) { return Describe(Find<QTreeWidget>(dialog, kProfileTree)); }

  orn::testing::Sandbox sandbox_;
  // The host is created in SetUp, after Application, because ImportTexts needs the application and
  // the sandbox in place.
  std::unique_ptr<RecordingHost> host_;
};

TEST_F(OtherSystemsDialogTest, EveryControlCarriesItsIdAndInterfaceText) {
  OtherSystemsDialog dialog(*host_, OpenOtherSystems(*host_), nullptr);
  EXPECT_EQ(dialog.objectName(), "154");
  EXPECT_EQ(dialog.windowTitle().toStdString(), host_->texts().Get("AdvMessPref"));
  const std::pair<int, const char*> labels[] = {
      {kIntroText, "ADVTOP"}, {kMachineTypeLabel, "MachineSelect"}, {kChooseOsLabel, "ChooseOS"}};
  for (const auto& [id, name] : labels)
    EXPECT_EQ(Find<QLabel>(&dialog, id)->text().toStdString(), host_->texts().Get(name));
  const std::pair<int, const char*> radios[] = {{kOrderByMachineTypeRadio, "MachineSelect"},
                                                {kOrderByOsRadio, "OSSel"}};
  for (const auto& [id, name] : radios) {
    EXPECT_EQ(Find<QRadioButton>(&dialog, id)->text().toStdString(), host_->texts().Get(name));
  }
  // Ordering by operating system is the default.
  EXPECT_TRUE(Find<QRadioButton>(&dialog, kOrderByOsRadio)->isChecked());
  EXPECT_EQ(Find<QGroupBox>(&dialog, kSortFrame)->title().toStdString(), host_->texts().Get("SORTBY"));
  EXPECT_EQ(Find<QPushButton>(&dialog, kRemoveButton)->text().toStdString(), host_->texts().Get("Remove"));
  EXPECT_EQ(Find<QPushButton>(&dialog, kAddButton)->text(), ">>");
  EXPECT_EQ(Find<QPushButton>(&dialog, kOtherSystemsOk)->text().toStdString(), host_->texts().Get("OK"));
  EXPECT_EQ(Find<QPushButton>(&dialog, kOtherSystemsCancel)->text().toStdString(), host_->texts().Get("Cancel"));
  // The machine-type edit accepts at most four characters.
  EXPECT_EQ(Find<QLineEdit>(&dialog, kMachineTypeEdit)->maxLength(), 4);
  // The OS list: sorted, this machine's system chosen.
  QComboBox* os_list = Find<QComboBox>(&dialog, kOsList);
  // All three catalogue entries are offered; "Debian…" sorts ahead of both "Windows" entries and
  // is also the machine's own system, so it is both first and chosen.
  ASSERT_EQ(os_list->count(), 3);
  EXPECT_EQ(os_list->itemText(0), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(os_list->currentIndex(), 0);
  // The language and bypass controls are there but never shown.
  dialog.show();
  for (int id : {1001, 1006}) EXPECT_FALSE(Find<QCheckBox>(&dialog, id)->isVisible()) << id;
  EXPECT_FALSE(Find<QListWidget>(&dialog, kLanguageList)->isVisible());
  // The language list is filled even though it is never shown.
  EXPECT_EQ(Find<QListWidget>(&dialog, kLanguageList)->count(), 8);
}

TEST_F(OtherSystemsDialogTest, AddChecksItsInputAndShowsTheTreeInBothOrders) {
  OtherSystemsDialog dialog(*host_, OpenOtherSystems(*host_), nullptr);
  dialog.show();
  // No system chosen gives "OSERR"; a letter in the machine type ("23a7") and a type that is too
  // short ("237") both give "lengtherror". None of these adds anything to the tree.
  EXPECT_EQ(Add(&dialog, "", "2373"), host_->texts().Get("OSERR"));
  EXPECT_EQ(Add(&dialog, "Windows XP", "23a7"), host_->texts().Get("lengtherror"));
  EXPECT_EQ(Add(&dialog, "Windows XP", "237"), host_->texts().Get("lengtherror"));
  EXPECT_EQ(Tree(&dialog), "");
  EXPECT_EQ(Add(&dialog, "Windows XP", "2373"), "");
  EXPECT_EQ(Add(&dialog, "Windows XP", "8183"), "");
  // The same system and machine type a second time gives "Already", but the same machine type
  // under another system is accepted.
  EXPECT_EQ(Add(&dialog, "Windows XP", "2373"), host_->texts().Get("Already"));
  EXPECT_EQ(Add(&dialog, "Windows 2000", "2373"), "");
  // Systems are sorted by name. The item added last is current, and its system is expanded.
  EXPECT_EQ(Tree(&dialog), "Windows 2000*[2373] Windows XP[2373,8183]");
  EXPECT_TRUE(Find<QTreeWidget>(&dialog, kProfileTree)->topLevelItem(0)->isExpanded());

  Find<QRadioButton>(&dialog, kOrderByMachineTypeRadio)->click();
  // Ordered by machine type, the same four pairs regroup under 2373 and 8183. The children are not
  // alphabetical: Windows XP, added with 2373 first, precedes Windows 2000.
  EXPECT_EQ(Tree(&dialog), "2373*[Windows XP,Windows 2000] 8183[Windows XP]");
  Find<QRadioButton>(&dialog, kOrderByOsRadio)->click();
  // Switching back rebuilds the first tree exactly, including the current item.
  EXPECT_EQ(Tree(&dialog), "Windows 2000*[2373] Windows XP[2373,8183]");
}

TEST_F(OtherSystemsDialogTest, RemoveTakesOnlyChildItems) {
  // A profile already on disk is what the dialog shows when it opens: two systems sharing 2373.
  std::ofstream(ProfilePath()) << "<profile><os name=\"Windows XP\"><mt>2373</mt><mt>8183</mt></os>"
                                  "<os name=\"Windows 2000\"><mt>2373</mt></os></profile>";
  OtherSystemsDialog dialog(*host_, OpenOtherSystems(*host_), nullptr);
  dialog.show();
  QPushButton* remove = Find<QPushButton>(&dialog, kRemoveButton);
  SelectTreeItem(&dialog, "Windows XP");
  // Remove ignores a top-level item: the tree and the current item are unchanged.
  remove->click();  // a top-level item: nothing happens
  EXPECT_EQ(Tree(&dialog), "Windows 2000[2373] Windows XP*[2373,8183]");

  Find<QTreeWidget>(&dialog, kProfileTree)->setCurrentItem(
      Find<QTreeWidget>(&dialog, kProfileTree)->topLevelItem(0)->child(0));  // 2373 of Windows 2000
  // Removing a system's only machine type also drops the system, and Windows XP becomes current.
  remove->click();  // its last machine type: the system goes too
  EXPECT_EQ(Tree(&dialog), "Windows XP*[2373,8183]");

  Find<QRadioButton>(&dialog, kOrderByMachineTypeRadio)->click();
  SelectTreeItem(&dialog, "8183");
  // In machine-type order the tree is "2373[Windows XP] 8183[Windows XP]", so top-level item 1 is
  // 8183 and its child is that type's only system.
  Find<QTreeWidget>(&dialog, kProfileTree)->setCurrentItem(Find<QTreeWidget>(&dialog, kProfileTree)->topLevelItem(1)->child(0));
  remove->click();
  // Removing the last system under 8183 removes 8183 as well.
  EXPECT_EQ(Tree(&dialog), "2373*[Windows XP]");

  Find<QPushButton>(&dialog, kOtherSystemsOk)->click();
  // OK writes the remaining pairs back in the profile's XML form, replacing what was there.
  EXPECT_EQ(ReadText(ProfilePath()), "<profile><os name=\"Windows XP\"><mt>2373</mt></os></profile>");
}

TEST_F(OtherSystemsDialogTest, CancelStoresNothing) {
  OtherSystemsDialog dialog(*host_, OpenOtherSystems(*host_), nullptr);
  dialog.show();
  // Both a profile change and a bypass change are made, so that Cancel has something of each kind
  // to discard.
  Add(&dialog, "Windows XP", "2373");
  Find<QCheckBox>(&dialog, kBypassBox)->click();
  Find<QPushButton>(&dialog, kOtherSystemsCancel)->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(fs::exists(ProfilePath()));
  RegistryKey key;
  // The Messaging key itself must exist here; only the bypass value is required to be absent.
  ASSERT_EQ(RegistryKey::Open(Hive::LocalMachine, kMessagingKey, RegAccess::Read, &key), RegStatus::Ok);
  uint32_t bypass = 0;
  EXPECT_EQ(key.ReadDword(kByPassValue, &bypass), RegStatus::NotFound);
}

TEST_F(OtherSystemsDialogTest, HiddenControlsCarryTheMachineSettings) {
  RegistryKey key;
  ASSERT_EQ(RegistryKey::Create(Hive::LocalMachine, kMessagingKey, &key), RegStatus::Ok);
  // Machine settings written before opening: language code "GR" and bypass 1.
  ASSERT_EQ(key.SetString(kLangCodeValue, "GR"), RegStatus::Ok);
  ASSERT_EQ(key.SetDword(kByPassValue, 1), RegStatus::Ok);
  {
    OtherSystemsDialog dialog(*host_, OpenOtherSystems(*host_), nullptr);
    EXPECT_TRUE(Find<QCheckBox>(&dialog, kLanguageBox)->isChecked());
    EXPECT_TRUE(Find<QListWidget>(&dialog, kLanguageList)->isEnabled());
    // The stored code "GR" is shown as "German" in the list, and the list is enabled because the
    // language box is ticked.
    EXPECT_EQ(Find<QListWidget>(&dialog, kLanguageList)->currentItem()->text(), "German");
    EXPECT_TRUE(Find<QCheckBox>(&dialog, kBypassBox)->isChecked());
    // OK without changes writes back the same two values.
    Find<QPushButton>(&dialog, kOtherSystemsOk)->click();
  }
  std::string code;
  uint32_t bypass = 0;
  EXPECT_EQ(key.ReadString(kLangCodeValue, 128, &code), RegStatus::Ok);
  EXPECT_EQ(code, "GR");
  EXPECT_EQ(key.ReadDword(kByPassValue, &bypass), RegStatus::Ok);
  EXPECT_EQ(bypass, 1u);
  {
    OtherSystemsDialog dialog(*host_, OpenOtherSystems(*host_), nullptr);
    // Unticking the language box disables the list at once.
    Find<QCheckBox>(&dialog, kLanguageBox)->click();
    EXPECT_FALSE(Find<QListWidget>(&dialog, kLanguageList)->isEnabled());
    Find<QCheckBox>(&dialog, kBypassBox)->click();
    Find<QPushButton>(&dialog, kOtherSystemsOk)->click();
  }
  // Unticking language removes the LangCode value altogether, while unticking bypass stores 0
  // rather than deleting the value.
  EXPECT_EQ(key.ReadString(kLangCodeValue, 128, &code), RegStatus::NotFound);
  EXPECT_EQ(key.ReadDword(kByPassValue, &bypass), RegStatus::Ok);
  EXPECT_EQ(bypass, 0u);
}

TEST_F(OtherSystemsDialogTest, Screenshots) {
  // A stored profile that includes the machine's own system, so the screenshots show a filled
  // tree.
  std::ofstream(ProfilePath()) << "<profile><os name=\"Windows XP\"><mt>2373</mt><mt>8183</mt></os>"
                                  "<os name=\"Debian GNU/Linux 12 (bookworm)\"><mt>2373</mt></os></profile>";
  {
    OtherSystemsDialog dialog(*host_, OpenOtherSystems(*host_), nullptr);
    // A typed machine type, so the English screenshot also shows the edit in use.
    Find<QLineEdit>(&dialog, kMachineTypeEdit)->setText("2373");
    SaveScreenshot(&dialog, "prefs_154_other_systems_en");
  }
  // The German texts go to a separate host; os_name is copied so that the same system is
  // preselected, and the German screenshot shows the machine-type order.
  RecordingHost german{ImportTexts("texts_de.reg")};
  german.os_name = host_->os_name;
  OtherSystemsDialog dialog(german, OpenOtherSystems(german), nullptr);
  Find<QRadioButton>(&dialog, kOrderByMachineTypeRadio)->click();
  SaveScreenshot(&dialog, "prefs_154_other_systems_de");
}

}  // namespace
}  // namespace orn::prefs
