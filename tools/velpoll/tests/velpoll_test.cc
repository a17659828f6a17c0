/*
 * Runs the built velpoll and velcu programs in a sandbox and checks their exit statuses, printed
 * events and files. The fixture's Install registers the engine and libOrnInvo, writes the machine
 * facts and working directory into the machine registry, and must come before any operation that
 * creates the control. The timeout tests make a transfer crawl or hold a lock from outside
 * velpoll, then check that the run still ends in bounded time. MachineStoreWriteLock forks a child
 * that holds the registry store's SQLite write lock until the object is destroyed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "platform/components.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/message_folder.h"
#include "platform/registry.h"
#include "platform/testing/built_program.h"
#include "platform/testing/loopback_server.h"
#include "platform/testing/registry_values.h"
#include "platform/testing/sandbox.h"

namespace orn {
namespace {

namespace fs = std::filesystem;

using Outcome = testing::ProgramOutcome;
using orn::testing::ReadTextFile;
using orn::testing::SetMachineString;

class VelpollTest : public ::testing::Test {
 protected:
  // Each run writes its output to the sandbox's out.txt. A status of -1 is flagged with the
  // command line so that a program that could not be run is named, and the outcome is returned
  // either way.
  Outcome Run(const std::string& program, const std::string& arguments) {
    Outcome outcome = testing::RunBuiltProgram(program, arguments, sandbox_.Path("out.txt"));
    EXPECT_NE(outcome.status, -1) << program << " " << arguments;
    return outcome;
  }
  // The engine registered, the gatherer declared by the deployment, the
  // cleanup program installed beside velpoll, and a working directory.
  void Install() {
    // ASSERT ends the test at once, since every later step needs the registered engine.
    ASSERT_EQ(Run("velpoll", "register").status, 0);
    platform::ComResult result = platform::kFail;
    // Calls the library's DllRegisterServer in this process. Both the call status and the entry's
    // own result are checked.
    ASSERT_EQ(platform::CallLibraryEntry(testing::BinDir() + "/libOrnInvo.so", "DllRegisterServer", &result),
              platform::ComponentStatus::Ok);
    SetMachineString("SOFTWARE\\ORN\\Invo", "Manufacturer", "ORN");
    // The gather test expects only 2373 of this value in the request's mt element, while info
    // prints it whole.
    SetMachineString("SOFTWARE\\ORN\\Invo", "MachineTypeModel", "2373KU9");
    SetMachineString("SOFTWARE\\ORN\\Invo", "OSName", "Debian GNU/Linux 12");
    SetMachineString("Software\\ORN\\Messaging\\Path", "", testing::BinDir());
    // The trailing slash lets the tests append file names directly.
    work_ = sandbox_.Path("work") + "/";
    fs::create_directories(work_);
    SetMachineString("SOFTWARE\\ORN\\Messaging", "WorkingDirectory", work_);
  }

  testing::Sandbox sandbox_;
  std::string work_;
};

// Both "fetch" and a non-numeric --priority count as a wrong command line, giving 64. A plain
// "sync" before Install gives 4, with the hint to register.
TEST_F(VelpollTest, HelpAndWrongCommandLines) {
  Outcome help = Run("velpoll", "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("Usage:"), std::string::npos);
  EXPECT_NE(help.output.find("Exit status:"), std::string::npos);
  EXPECT_EQ(Run("velpoll", "").status, 64);
  EXPECT_EQ(Run("velpoll", "fetch").status, 64);
  EXPECT_EQ(Run("velpoll", "sync --priority high").status, 64);
  Outcome unregistered = Run("velpoll", "sync");
  EXPECT_EQ(unregistered.status, 4);
  EXPECT_NE(unregistered.output.find("velpoll register"), std::string::npos);
}

TEST_F(VelpollTest, GatherWritesTheRequestCopyThatTheCleanupKeeps) {
  Install();
  // KeepGathered 1 keeps velrequest.xml after the run, and LangCode de with --oslangtype 3 shows
  // up as DE in the request.
  SetMachineString("SOFTWARE\\ORN\\Messaging", "KeepGathered", "1");
  SetMachineString("SOFTWARE\\ORN\\Messaging", "LangCode", "de");
  Outcome gather = Run("velpoll", "gather --source Tendro --priority 3 --customer C1 --oslangtype 3");
  EXPECT_EQ(gather.status, 0) << gather.output;
  EXPECT_EQ(gather.output, "OnGatherComplete 70220000\n");
  EXPECT_EQ(ReadTextFile(work_ + "velrequest.xml"),
            "<data><customer>C1</customer><priority>3</priority><source>Tendro</source><category></category>"
            "<language>DE</language><interr><os name=\"Debian GNU/Linux 12\"><mt>2373</mt></os></interr></data>");

  // Without KeepGathered the cleanup program removes the copy, and only it.
  SetMachineString("SOFTWARE\\ORN\\Messaging", "KeepGathered", "0");
  // A second file in the working directory shows that velcu removes only the gathered copy.
  std::ofstream(work_ + "other.txt") << "stays";
  Outcome cleanup = Run("velcu", "--verbose");
  EXPECT_EQ(cleanup.status, 0) << cleanup.output;
  EXPECT_FALSE(fs::exists(work_ + "velrequest.xml"));
  EXPECT_TRUE(fs::exists(work_ + "other.txt"));
  // A second cleanup with nothing left to remove still ends with 0.
  EXPECT_EQ(Run("velcu", "").status, 0);  // nothing left to do
}

TEST_F(VelpollTest, ExitStatusFollowsTheCompletionCode) {
  Install();
  // With no ServerURL set, the completion code is one the usage text maps to status 1.
  Outcome failed = Run("velpoll", "sync --bypass");  // no server URL
  EXPECT_EQ(failed.status, 1) << failed.output;
  EXPECT_EQ(failed.output, "OnPollingComplete 70220019\n");
  // velpoll's usage text maps 70220021, the minimum interval not passed, to status 2.
  Outcome not_due = Run("velpoll", "sync");
  EXPECT_EQ(not_due.status, 2) << not_due.output;
  EXPECT_EQ(not_due.output, "OnPollingComplete 70220021\n");
  Outcome info = Run("velpoll", "info");
  EXPECT_EQ(info.output, "MTM 2373KU9\nOSName Debian GNU/Linux 12\n");
}

// A server that answers the post at two bytes a second (never slow enough
// for the stall limit): --timeout ends velpoll with its status 3, because
// releasing the control stops the transfer it is waiting in.
TEST_F(VelpollTest, TimeoutEndsTheProcessWhileATransferCrawls) {
  Install();
  orn::testing::LoopbackServer server;
  // Each chunk is two spaces and then a one-second pause. The provider keeps going only while the
  // write succeeds and the server is not stopping.
  server.routes().Post("/servlet", [&server](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/xml", [&server](size_t, httplib::DataSink& sink) {
      return sink.write("  ", 2) && server.PauseUnlessStopping(std::chrono::seconds(1));
    });
  });
  server.Start();
  SetMachineString("SOFTWARE\\ORN\\Messaging", "ServerURL", server.Url("/servlet"));
  auto start = std::chrono::steady_clock::now();
  // --servlet with no value is the flag form, so sync is still taken as the operation.
  Outcome timed_out = Run("velpoll", "--timeout 2 --servlet sync");
  EXPECT_EQ(timed_out.status, 3) << timed_out.output;
  // The 30 s bound leaves room above the 2 s time-out plus velpoll's grace for the engine to stop.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_NE(timed_out.output.find("no completion within 2 seconds"), std::string::npos) << timed_out.output;
}

// Holds the machine store's write lock from another process, as a program
// in the middle of a transaction does, until the holder goes.
class MachineStoreWriteLock {
 public:
  // The ready pipe tells the parent that the child holds the lock. The release pipe is kept open
  // for the destructor to end the child. Output is flushed before the fork so that nothing
  // buffered is written twice.
  MachineStoreWriteLock() {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) return;
    std::fflush(nullptr);
    child_ = fork();
    if (child_ == 0) {
      sqlite3* db = nullptr;
      char byte = 0;
      // BEGIN IMMEDIATE takes SQLite's write lock at once and holds it while the transaction stays
      // open. The byte "h" then reports success to the parent.
      if (sqlite3_open(platform::MachineRegistryStorePath().c_str(), &db) != SQLITE_OK ||
          sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK || write(ready[1], "h", 1) != 1) {
        _exit(1);
      }
      (void)!read(release_[0], &byte, 1);
      _exit(0);
    }
    char byte = 0;
    // Holds only when a child was forked and sent its byte.
    held_ = child_ > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    close(ready[1]);
  }
  ~MachineStoreWriteLock() {
    if (child_ > 0) {
      (void)!write(release_[1], "r", 1);
      waitpid(child_, nullptr, 0);
    }
    close(release_[0]);
    close(release_[1]);
  }
  bool held() const { return held_; }

 private:
  // Both ends stay at -1 when pipe fails, and the destructor's close calls are then given -1.
  int release_[2] = {-1, -1};
  pid_t child_ = -1;
  bool held_ = false;
};

// Every wait counts against --timeout: a lock that another program keeps
// holds velpoll up no longer than the time-out and the engine's grace to
// stop, and what it waited for is said.
TEST_F(VelpollTest, TimeoutCoversEveryWaitForALock) {
  Install();
  const std::string logs = platform::MessageFolderLayout::Current().engine_log_folder;
  // The lock folder must exist before a FolderLock can be taken inside it.
  ASSERT_TRUE(platform::CreateFolders(logs).ok());
  struct Case {
    const char* held;
    // Returns shared_ptr<void> so that both kinds of lock fit one field. The lock lasts as long as
    // the pointer is kept.
    std::function<std::shared_ptr<void>()> hold;
    const char* arguments;
    std::string said;
  };
  const Case cases[] = {
      {"the engine log folder's lock",
       [&]() -> std::shared_ptr<void> {
         auto lock = std::make_shared<platform::FolderLock>(logs);
         EXPECT_TRUE(lock->held());
         return lock;
       },
       "--timeout 2 sync", logs + "/" + platform::kFolderLockName + " stayed held"},
      {"the machine store's write lock",
       [&]() -> std::shared_ptr<void> {
         // Closes this process's store connections before the fork, so that the child opens its
         // own and no connection is carried across the fork.
         platform::CloseRegistryStores();
         auto lock = std::make_shared<MachineStoreWriteLock>();
         EXPECT_TRUE(lock->held());
         return lock;
       },
       "--timeout 2 register", platform::MachineRegistryStorePath() + "-shm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    // The lock is held for this case only and is let go at the end of the iteration, before the
    // next case takes its own.
    const std::shared_ptr<void> held = c.hold();
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome = Run("velpoll", c.arguments);
    EXPECT_NE(outcome.status, 0) << outcome.output;
    // 2 s time-out, then velpoll's 10 s release grace, then 5 s of slack.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2 + 10 + 5));
    EXPECT_NE(outcome.output.find(c.said), std::string::npos) << outcome.output;
  }
}

}  // namespace
}  // namespace orn
