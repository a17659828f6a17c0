#include "solution/alert_agent/session_alerts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/testing/sandbox.h"

namespace orn::solution {
namespace {

namespace fs = std::filesystem;

class SessionAlertsTest : public ::testing::Test {
 protected:
  // Shows what is pending, recording "name percent" for each alert shown.
  int ShowNew(int64_t now = static_cast<int64_t>(platform::Now())) {
    SessionAlerts alerts(PendingAlertFolder(), sandbox_.Path("shown.lst"),
                         [this](const PendingAlert& alert) {
                           shown_.push_back(alert.solution + " " + std::to_string(alert.free_percent));
                         });
    return alerts.ShowNew(now);
  }
  void Leave(int free_percent) {
    std::string path;
    ASSERT_TRUE(LeavePendingAlert("SOLN0921", free_percent, &path).ok());
  }

  orn::testing::Sandbox sandbox_;
  std::vector<std::string> shown_;
};

TEST_F(SessionAlertsTest, EachAlertIsShownOnceAndANewerOneAgain) {
  EXPECT_EQ(ShowNew(), 0) << "no folder, nothing pending";
  Leave(12);
  EXPECT_EQ(ShowNew(), 1);
  EXPECT_EQ(ShowNew(), 0);
  Leave(9);  // the alert fired again: a new file
  EXPECT_EQ(ShowNew(), 1);
  EXPECT_EQ(shown_, (std::vector<std::string>{"SOLN0921 12", "SOLN0921 9"}));
}

// "Do not notify me" from a person who may not stop the machine's alert.
TEST_F(SessionAlertsTest, APersonWhoChoseNotToBeNotifiedIsNotShownTheAlert) {
  StopShowingAlertsToThisPerson("SOLN0921");
  Leave(12);
  EXPECT_EQ(ShowNew(), 0);
  EXPECT_TRUE(shown_.empty());
  EXPECT_TRUE(ShowsAlertsToThisPerson("SOLN0922")) << "the choice is the solution's alone";
}

TEST_F(SessionAlertsTest, AnAlertOlderThanADayIsNotShown) {
  Leave(12);
  EXPECT_EQ(ShowNew(static_cast<int64_t>(platform::Now()) + kPendingAlertLifetimeSeconds + 1), 0);
  EXPECT_TRUE(shown_.empty());
}

// Only the service account writes the alerts folder; still, what is there is
// read as outside input: nothing but a small regular file named after a
// solution, holding a percentage, is an alert.
TEST_F(SessionAlertsTest, WhatIsNotAnAlertIsPassedOverWithoutWaiting) {
  const std::string folder = PendingAlertFolder();
  fs::create_directories(folder);
  auto write = [&](const std::string& name, const std::string& text) { std::ofstream(folder + "/" + name) << text; };
  write("target", "12\n");
  fs::create_symlink(folder + "/target", folder + "/LINKED.alert");
  ASSERT_EQ(mkfifo((folder + "/FIFO.alert").c_str(), 0644), 0);
  fs::create_directory(folder + "/FOLDER.alert");
  write("WORDS.alert", "twelve\n");
  write("LARGE.alert", "101\n");
  write("has space.alert", "12\n");
  write("SOLN0921.alert", "7\n");
  EXPECT_EQ(ShowNew(), 1);
  EXPECT_EQ(shown_, (std::vector<std::string>{"SOLN0921 7"}));
}

}  // namespace
}  // namespace orn::solution
