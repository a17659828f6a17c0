/*
 * Checks the run's start-up and the ways it fails. The cases are a missing resource file or
 * component library, an environment without a locale or program path, and a message box component
 * that refuses the resource file. It also checks the library's register-then-unregister life,
 * ComponentHolder's creation rules, and how reported errors become shown messages and result
 * codes. Outcomes are read from Run's result code, the plain messages of the recording UI, the
 * component's call list and the trace log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "solution/core/component_holder.h"
#include "solution/core/tests/solution_fixture.h"
#include "transfer/dll_registration.h"

namespace orn::solution::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using StartUpTest = SolutionFixture;

TEST_F(StartUpTest, AMissingResourceFileStopsTheRunWithItsFixedText) {
  // Only the English file is removed, so an en_US run has no file to fall back to. The fixed text
  // is shown instead of a resource text, and the library is never touched.
  fs::remove(folder() + "SOLN0921.en");
  EXPECT_EQ(MakeApp("12")->Run(), 70200012);
  EXPECT_THAT(ui_.plain_messages, ElementsAre(std::string(kResourceFileMissingText)));
  EXPECT_TRUE(ComponentCalls().empty());  // stopped before the component library
}

TEST_F(StartUpTest, AMissingComponentLibraryIsNamedInMessage0015) {
  fs::remove(folder() + "libvelCommon.so");
  // The fixed message names the library file that was removed.
  EXPECT_EQ(MakeApp("-install")->Run(), 70200007);
  ASSERT_EQ(ui_.plain_messages.size(), 1u);
  EXPECT_EQ(ui_.plain_messages[0], "The component libvelCommon.so is missing. Please reinstall this Automated Solution.");
}

TEST_F(StartUpTest, AnUnreadableLocaleOrProgramPathShowsTheGeneralFailure) {
  // Each pass leaves exactly one of locale and program path unset. The two cases expect different
  // result codes but the same general-failure text.
  for (bool locale_known : {false, true}) {
    SolutionEnvironment environment;
    environment.command_line = ProgramPath() + " 12";
    if (locale_known) environment.locale = platform::LocaleCodes{"en", "US"};
    if (!locale_known) environment.program_path = ProgramPath();
    ui_.plain_messages.clear();
    SolutionApp app(trace_, ui_, environment);
    EXPECT_EQ(app.Run(), locale_known ? 70200105 : 70200103);
    EXPECT_THAT(ui_.plain_messages, ElementsAre(std::string(kGeneralFailureText)));
  }
}

TEST_F(StartUpTest, AMessageBoxThatRefusesTheResourceFileStopsTheRunButUnregisters) {
  SetMachineDword("SOFTWARE\\ORN\\Tests\\velCommon", "FailResourceFile", 1);
  // The run stops, yet the call list still ends with unregistration, so a failure after
  // registering undoes the registration.
  EXPECT_EQ(MakeApp("-restart")->Run(), 70200102);
  EXPECT_THAT(ui_.plain_messages,
              ElementsAre("An error occurred while this Automated Solution was running.\r\rThis Automated Solution "
                          "cannot continue."));
  EXPECT_THAT(TraceText(), HasSubstr("[##ERROR##] Exception in InitMsgBox"));
  EXPECT_EQ(ComponentCalls().back(), "DllUnregisterServer");
}

TEST_F(StartUpTest, ARunRegistersTheComponentLibraryAndUnregistersItAtExit) {
  InstallLogman();
  std::unique_ptr<SolutionApp> app = MakeApp("-restart");
  EXPECT_EQ(app->Run(), kResultRunCompleted);
  std::vector<std::string> calls = ComponentCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "DllRegisterServer");
  // Right after registering, the message box is handed the chosen resource file.
  EXPECT_EQ(calls[1], "ResourceFile|" + folder() + "SOLN0921.en");
  EXPECT_EQ(calls.back(), "DllUnregisterServer");
  std::string clsid;
  // After the run the ProgId no longer resolves, because the run unregistered what it registered.
  EXPECT_NE(platform::ClsidFromProgId(kMsgBoxProgId, &clsid), platform::ComponentStatus::Ok);
  EXPECT_EQ(app->texts().mtm(), "2373ABC");
}

// The package registers the library at installation: runs of any account
// use it as it stands and leave it registered.
TEST_F(StartUpTest, ALibraryTheInstallationRegisteredIsUsedAndKept) {
  InstallLogman();
  // The library is registered before the run, so the run leaves it as it is. The call list has
  // that single registration and no unregistration, and the ProgId still resolves afterwards.
  ASSERT_EQ(transfer::RunDllRegistration(folder() + "libvelCommon.so", "DllRegisterServer"), transfer::kDllEntrySucceeded);
  std::unique_ptr<SolutionApp> app = MakeApp("-restart");
  EXPECT_EQ(app->Run(), kResultRunCompleted);
  std::vector<std::string> calls = ComponentCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DllRegisterServer"), 1) << "the installation's only";
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DllUnregisterServer"), 0);
  std::string clsid;
  EXPECT_EQ(platform::ClsidFromProgId(kMsgBoxProgId, &clsid), platform::ComponentStatus::Ok);
  EXPECT_EQ(app->texts().mtm(), "2373ABC");
}

TEST_F(StartUpTest, RestartWritesNoTraceLineOfItsOwn) {
  InstallLogman();
  EXPECT_EQ(MakeApp("-restart")->Run(), kResultRunCompleted);
  EXPECT_THAT(LogmanCalls(), ElementsAre("start \"HDD Alert 0921\""));
  // The prepared command line is the last line: the mode itself says nothing.
  std::string trace = TraceText();
  // Searches for the last '] ' starting three characters before the end, so the line end is
  // skipped, and takes the text after it as the last message.
  std::string last = trace.substr(trace.rfind("] ", trace.size() - 3) + 2);
  EXPECT_EQ(last, "-restart\r\n");
}

TEST_F(StartUpTest, ComponentHolderCreatesEachComponentOnceByItsProgId) {
  std::unique_ptr<SolutionApp> app = StartedApp();
  ComponentHolder& holder = app->components();
  IVelMsgBox* first = holder.msg_box();
  ASSERT_NE(first, nullptr);
  // ProgIds are matched without regard to case. A second request returns kComponentAlreadyCreated
  // and keeps the first object.
  EXPECT_EQ(holder.Create("velCommon.MsgBox"), kComponentAlreadyCreated);
  EXPECT_EQ(holder.Create("VELCOMMON.MSGBOX"), kComponentAlreadyCreated);
  EXPECT_EQ(holder.msg_box(), first);
  // A ProgId the holder knows but that has no registration gives kComponentNotRegistered; one it
  // does not know gives kComponentUnknown.
  EXPECT_EQ(holder.Create("velCommon.Interrogate"), kComponentNotRegistered);
  EXPECT_EQ(holder.Create("Other.Component"), kComponentUnknown);

  // A class whose library has gone cannot be created.
  const std::string clsid = "{0B9F1B5E-7C41-4C0A-9F7D-3E51A6C2D0FF}";
  // These entries point the class at a library file that does not exist, so the lookup succeeds
  // but creation fails and no object is kept.
  SetMachineValue("SOFTWARE\\Classes\\velCommon.Interrogate\\CLSID", "", clsid);
  SetMachineValue("SOFTWARE\\Classes\\CLSID\\" + clsid + "\\InprocServer32", "", folder() + "libmissing.so");
  EXPECT_EQ(holder.Create("velCommon.Interrogate"), kComponentCreateFailed);
  EXPECT_EQ(holder.interrogate(), nullptr);
  app->UnregisterComponentDll();
}

TEST_F(StartUpTest, ReportedErrorsShowTheirMessagesAndBecomeTheResultCode) {
  std::unique_ptr<SolutionApp> app = StartedApp();
  // Each report sets the result code, and the last one wins. 70200009 shows message 0007 through
  // the component with its argument, 70200107 shows a fixed plain text, and 70200108 adds to
  // neither list.
  app->ReportSolutionError(70200009, "velCommon.RemoteInterrogate");
  app->ReportSolutionError(70200108, "x");
  app->ReportSolutionError(70200107, "");
  EXPECT_EQ(app->result_code(), 70200107);
  EXPECT_THAT(ShownMessages(),
              ElementsAre("0007|velCommon.RemoteInterrogate|48|OK|ORN Automated Solutions|||0"));
  EXPECT_THAT(ui_.plain_messages, ElementsAre("This Automated Solution cannot run on this computer."));
  app->UnregisterComponentDll();
}

}  // namespace
}  // namespace orn::solution::testing
