// Programs started while this process holds files open, through a launcher
// that closes nothing, inherit none of them: every facility opens its
// descriptors close-on-exec.
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/exclusive_file.h"
#include "platform/files.h"
#include "platform/folder_handle.h"
#include "platform/folder_lock.h"
#include "platform/registry.h"
#include "platform/single_instance.h"
#include "platform/termination_signal.h"
#include "platform/testing/inherited_descriptors.h"
#include "platform/testing/sandbox.h"

namespace orn::platform {
namespace {

using Holder = std::shared_ptr<void>;

// Turns a unique_ptr of any facility into a type-erased shared_ptr<void>; the deleter still
// destroys the object as a T, so every case can hand back its own type through the one Holder
// signature.
template <typename T>
Holder Hold(std::unique_ptr<T> object) {
  return Holder(std::move(object));
}

// Takes the listing of inherited descriptors once, then for each case opens one facility, takes
// the listing again while the facility is held, and compares the two. The Holder then closes the
// facility before the next case opens.
TEST(DescriptorInheritance, StartedProgramsInheritNoFileOfAnyFacility) {
  orn::testing::Sandbox sandbox;
  // Descriptors the test process already had before any facility opened are part of this baseline,
  // so only a descriptor a facility adds can make a case fail.
  const std::vector<std::string> before = orn::testing::DescriptorsAStartedProgramInherits();
  // One row per facility: a label for failure messages and a lambda that opens the facility and
  // returns it still open.
  struct Case {
    const char* facility;
    std::function<Holder()> open;
  };
  const std::vector<Case> cases = {
      {"file replaced atomically, before its commit",
       [&] {
         // Appending before the check means the writer is holding real pending content, not just a
         // freshly constructed object.
         auto writer = std::make_unique<AtomicFileWriter>(sandbox.Path("atomic.txt"));
         writer->Append("part");
         return Hold(std::move(writer));
       }},
      {"private file, before its commit",
       [&] {
         return Hold(std::make_unique<AtomicFileWriter>(sandbox.Path("key.pem"), AtomicFileWriter::Flush::ToDisk,
                                                        AtomicFileWriter::Access::OwnerOnly));
       }},
      {"log held by its writer",
       [&] {
         auto log = std::make_unique<ExclusiveWriteFile>();
         log->Create(sandbox.Path("lf000.log"));
         return Hold(std::move(log));
       }},
      {"C stream", [&] { return Holder(OpenFileStream(sandbox.Path("stream.txt"), "wb").release(), std::fclose); }},
      {"folder lock", [&] { return Hold(std::make_unique<FolderLock>(sandbox.root())); }},
      // Whole-file reads and copies open their files as these do.
      {"C stream for reading",
       [&] { return Holder(OpenFileStream(sandbox.Path("stream.txt"), "rb").release(), std::fclose); }},
      {"file open for appending", [&] {
         auto file = std::make_unique<AppendingFile>(AppendingFile::Open(sandbox.Path("log.dat")));
         return Hold(std::move(file));
       }},
      {"folder handle", [&] {
         FileStatus status;
         return Hold(std::make_unique<FolderHandle>(FolderHandle::Open(sandbox.root(), false, &status)));
       }},
      {"registry stores of both hives", [] {
         // Both keys live in one heap vector, so a single Holder keeps both hives' stores open
         // during the same check.
         auto keys = std::make_unique<std::vector<RegistryKey>>(2);
         RegistryKey::Create(Hive::LocalMachine, "SOFTWARE\\ORN", &(*keys)[0]);
         RegistryKey::Create(Hive::CurrentUser, "Software\\ORN", &(*keys)[1]);
         (*keys)[1].SetString("x", "y");
         return Hold(std::move(keys));
       }},
      {"single-instance lock and its socket", [] {
         // The lock and the listener sit in one struct, so both of their descriptors are open
         // during the same check.
         struct Instance {
           InstanceLock lock;
           InstanceListener listener;
         };
         auto instance = std::make_unique<Instance>();
         instance->lock.Acquire("DescriptorTest");
         instance->listener.Listen("DescriptorTest");
         return Hold(std::move(instance));
       }},
      {"termination signal", [] { return Hold(std::make_unique<TerminationSignal>()); }},
  };
  // Holder is a local of the loop body, so each facility is released before the next case opens
  // its own.
  for (const Case& c : cases) {
    Holder held = c.open();
    // Streaming the label into the assertion names the facility in the failure message.
    EXPECT_EQ(orn::testing::DescriptorsAStartedProgramInherits(), before) << c.facility;
  }
  // The registry stores are closed here, after the loop, rather than by the registry case's
  // Holder.
  CloseRegistryStores();
}

}  // namespace
}  // namespace orn::platform
