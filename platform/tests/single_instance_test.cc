/*
 * Tests the per-user single-instance lock and the request channel between instances. InstanceLock
 * claims a name in the user runtime folder. InstanceListener listens at that name's ".sock" file
 * there, and its TakeRequests drains what has arrived without blocking. SendInstanceRequest
 * delivers one request to the named listener and waits for it up to a given patience. Each test
 * makes its own Sandbox, so the runtime folder starts out absent.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/testing/sandbox.h"

namespace orn::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr const char* kName = "testprogORN1.0";

// Waits for the listener to become readable and takes what arrived.
std::vector<std::string> Receive(InstanceListener& listener, size_t expected) {
  std::vector<std::string> received;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (received.size() < expected && std::chrono::steady_clock::now() < deadline) {
    for (std::string& request : listener.TakeRequests()) received.push_back(std::move(request));
    std::this_thread::sleep_for(milliseconds(5));
  }
  return received;
}

TEST(SingleInstanceTest, OneHolderAtATime) {
  testing::Sandbox sandbox;
  EXPECT_FALSE(IsInstanceRunning(kName));
  // IsInstanceRunning only probes and must not create the runtime folder.
  EXPECT_FALSE(fs::exists(UserRuntimeFolder())) << "a probe creates nothing";

  InstanceLock first;
  ASSERT_EQ(first.Acquire(kName), InstanceLockStatus::Acquired);
  // Acquire creates the runtime folder with owner read, write and search only, with nothing for
  // group or others.
  EXPECT_EQ(fs::status(UserRuntimeFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(IsInstanceRunning(kName));

  InstanceLock second;
  // A second lock object in the same process is refused, so the lock belongs to its holder object,
  // not to the process.
  EXPECT_EQ(second.Acquire(kName), InstanceLockStatus::HeldElsewhere);
  EXPECT_FALSE(second.held());
  // Locks of other names are independent.
  InstanceLock other_name;
  EXPECT_EQ(other_name.Acquire("otherORN1.0"), InstanceLockStatus::Acquired);

  // Release frees the name, and the same object that was refused can now acquire it.
  first.Release();
  EXPECT_FALSE(IsInstanceRunning(kName));
  EXPECT_EQ(second.Acquire(kName), InstanceLockStatus::Acquired);
}

TEST(SingleInstanceTest, NamesThatLeaveTheFolderAreRefused) {
  testing::Sandbox sandbox;
  InstanceLock lock;
  // A name that climbs out of the runtime folder, or an empty name, is refused before anything is
  // created.
  EXPECT_EQ(lock.Acquire("../escape"), InstanceLockStatus::Failed);
  EXPECT_EQ(lock.Acquire(""), InstanceLockStatus::Failed);
  InstanceListener listener;
  EXPECT_FALSE(listener.Listen("a/b"));
  EXPECT_FALSE(SendInstanceRequest("a/b", "view", milliseconds(0)));
}

TEST(SingleInstanceTest, RequestsArriveInOrderOfSending) {
  testing::Sandbox sandbox;
  InstanceLock lock;
  ASSERT_EQ(lock.Acquire(kName), InstanceLockStatus::Acquired);
  // A socket file left by a crashed instance is replaced.
  ASSERT_TRUE(WriteFileAtomically(JoinPath(UserRuntimeFolder(), std::string(kName) + ".sock"), "stale").ok());
  InstanceListener listener;
  ASSERT_TRUE(listener.Listen(kName));
  EXPECT_GE(listener.fd(), 0);
  // With nothing queued, TakeRequests returns empty at once.
  EXPECT_TRUE(listener.TakeRequests().empty());  // nothing waits: does not block

  EXPECT_TRUE(SendInstanceRequest(kName, "popnow", milliseconds(0)));
  EXPECT_TRUE(SendInstanceRequest(kName, "view", milliseconds(0)));
  EXPECT_TRUE(SendInstanceRequest(kName, "", milliseconds(0)));
  // A request one byte over kMaxInstanceRequest is refused by the sender.
  EXPECT_FALSE(SendInstanceRequest(kName, std::string(kMaxInstanceRequest + 1, 'x'), milliseconds(0)));
  // Requests arrive in the order sent, and the empty request arrives as its own message.
  EXPECT_EQ(Receive(listener, 3), (std::vector<std::string>{"popnow", "view", ""}));
}

TEST(SingleInstanceTest, SenderWaitsForAStartingInstanceOnlyWithPatience) {
  testing::Sandbox sandbox;
  // With no listener and zero patience, the send fails at once.
  EXPECT_FALSE(SendInstanceRequest(kName, "view", milliseconds(0)));

  InstanceLock lock;
  ASSERT_EQ(lock.Acquire(kName), InstanceLockStatus::Acquired);
  InstanceListener listener;
  // The listener starts about 150 ms after the send begins. Only the sender's 5-second patience
  // lets the request reach it.
  std::thread late_listener([&] {
    std::this_thread::sleep_for(milliseconds(150));
    listener.Listen(kName);
  });
  const bool sent = SendInstanceRequest(kName, "exit", std::chrono::seconds(5));
  late_listener.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(Receive(listener, 1), std::vector<std::string>{"exit"});
}

TEST(SingleInstanceTest, ListenerGoneMeansNothingReceives) {
  testing::Sandbox sandbox;
  InstanceLock lock;
  ASSERT_EQ(lock.Acquire(kName), InstanceLockStatus::Acquired);
  {
    InstanceListener listener;
    ASSERT_TRUE(listener.Listen(kName));
  }
  // The lock is still held but the listener was destroyed at the end of the block, so holding the
  // name alone gives nothing to receive, even with patience.
  EXPECT_FALSE(SendInstanceRequest(kName, "view", milliseconds(100)));
}

}  // namespace
}  // namespace orn::platform
