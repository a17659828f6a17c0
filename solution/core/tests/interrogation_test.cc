/*
 * Checks the remote interrogation step on a run that has been started up to dispatch. It covers
 * which list address is passed to the component, and what is reported when validation is refused,
 * when the component call itself fails and when the component is not registered. Each test starts
 * an app through the fixture and calls Interrogate. It then reads back the component library's
 * recorded calls, the messages shown through it and the trace log. Tests that leave the library
 * registered unregister it at the end, because StartedApp registered it.
 */
#include "solution/core/interrogation.h"

#include <gtest/gtest.h>

#include "solution/core/solution_settings.h"
#include "solution/core/tests/solution_fixture.h"

namespace orn::solution::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using InterrogationTest = SolutionFixture;

TEST_F(InterrogationTest, TheTestMachineMarkerChoosesTheDevelopmentList) {
  SetMachineValue(kSolutionSettingsKey, "MtmListURL", "https://lists.test/production.xml");
  SetMachineValue(kSolutionSettingsKey, "MtmListDevURL", "http://lists.test/development.xml");
  // Both values of the marker run against the same two list addresses. The marker is rewritten
  // before each StartedApp, so each pass sees only its own value.
  for (bool test_machine : {false, true}) {
    SCOPED_TRACE(test_machine);
    SetMachineValue("Software\\ORN\\Helpwise", "velTesting", test_machine ? "1" : "0");
    std::unique_ptr<SolutionApp> app = StartedApp();
    EXPECT_TRUE(Interrogate(*app));
    EXPECT_THAT(ComponentCalls(), Contains(test_machine ? "Url|http://lists.test/development.xml"
                                                        : "Url|https://lists.test/production.xml"));
    // folder() ends with a separator, and the component is expected to receive the folder without
    // it.
    EXPECT_THAT(ComponentCalls(), Contains("Folder|" + folder().substr(0, folder().size() - 1)));
    EXPECT_THAT(ComponentCalls(), Contains("GetValidate|SOLN.0921|1"));
    EXPECT_EQ(app->texts().mtm(), "2373ABC");
    EXPECT_THAT(TraceText(), HasSubstr(test_machine ? "Using Development XML File" : "Using Production XML File"));
    // Unregistering inside the loop returns the library to its unregistered state before the next
    // pass registers it again.
    app->UnregisterComponentDll();
  }
}

TEST_F(InterrogationTest, ARefusedValidationIsReportedAndLeavesTheMachineTextEmpty) {
  // ValidateAnswer under the tests key makes GetValidate answer with this code. The test expects
  // the code unchanged as the result code and in the fatal trace line.
  SetMachineDword("SOFTWARE\\ORN\\Tests\\velCommon", "ValidateAnswer", 70200003);
  std::unique_ptr<SolutionApp> app = StartedApp();
  EXPECT_FALSE(Interrogate(*app));
  EXPECT_EQ(app->result_code(), 70200003);
  EXPECT_THAT(ShownMessages(), ElementsAre("0003||48|OK|ORN Automated Solutions|||0"));
  EXPECT_EQ(app->texts().mtm(), "");
  // With the machine text empty, %mt expands to nothing and only the brackets remain.
  EXPECT_EQ(ExpandResourceText("[%mt]", "", "en_US", app->texts().mtm()), "[]");
  EXPECT_THAT(TraceText(), HasSubstr("[##FATAL##] Error in GetValidate: 70200003"));
  app->UnregisterComponentDll();
}

TEST_F(InterrogationTest, AFailingComponentCallReportsTheMissingGatherer) {
  // FailGetValidate makes the component call fail instead of answering. That takes the exception
  // path, with its own result code and message 0006 naming the library file.
  SetMachineDword("SOFTWARE\\ORN\\Tests\\velCommon", "FailGetValidate", 1);
  std::unique_ptr<SolutionApp> app = StartedApp();
  EXPECT_FALSE(Interrogate(*app));
  EXPECT_EQ(app->result_code(), 70200104);
  EXPECT_THAT(ShownMessages(), ElementsAre("0006|OrnInvo.dll|48|OK|ORN Automated Solutions|||0"));
  EXPECT_THAT(TraceText(), HasSubstr("[ INTERNAL] An exception occurred in remote interrogation"));
  app->UnregisterComponentDll();
}

TEST_F(InterrogationTest, AnUnregisteredComponentIsReportedWithItsProgId) {
  std::unique_ptr<SolutionApp> app = StartedApp();
  // Unregistering before interrogation makes the class lookup by ProgId fail, so message 0007
  // carries the ProgId as its argument.
  app->UnregisterComponentDll();
  EXPECT_FALSE(Interrogate(*app));
  EXPECT_EQ(app->result_code(), 70200009);
  EXPECT_THAT(ShownMessages(), ElementsAre("0007|velCommon.RemoteInterrogate|48|OK|ORN Automated Solutions|||0"));
  EXPECT_THAT(TraceText(), HasSubstr("[ INTERNAL] CLSIDFromProgID failed on velCommon.RemoteInterrogate"));
}

}  // namespace
}  // namespace orn::solution::testing
