/*
 * Tests drive the polling-engine control through its dispatch interface and its named methods,
 * hosted on a HostLoop with a RecordingSink, then check the recorded events, the LastRun registry
 * value, the engine log text and the files in the working folder. Every test first registers the
 * library and points the machine WorkingDirectory at a sandbox folder. GatedServer holds a request
 * open until the test calls Open, which keeps one operation in flight while other starts are
 * tried. Events reach the sink only while the loop runs, so every wait goes through RunLoopUntil.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/testing/loopback_server.h"
#include "platform/testing/recording_log.h"
#include "platform/testing/registry_values.h"
#include "pollingengine/control/tests/control_test_support.h"
#include "pollingengine/core/engine_settings.h"
#include "pollingengine/core/run_interval.h"
#include "transfer/engine_result.h"

namespace orn::engine {
namespace {

using platform::ComResult;
using platform::Hive;
using platform::RegistryKey;
using platform::RegStatus;
using testing::HostedEngine;
using testing::RunLoopUntil;
using testing::SetMachineString;

// Builds a pair shaped like a RecordingSink::events entry, so one recorded event can be compared
// directly.
std::pair<int32_t, int32_t> Event(int32_t dispid, int32_t code) { return {dispid, code}; }

// Tests read the log right after a call without running the loop, so they rely on the line already
// being written when the call returns; lines are matched with their CRLF endings.
std::string EngineLogText() {
  return orn::testing::ReadTextFile(platform::MessageFolderPath() + "/logs/lf000.log");
}

// Gives an empty string when the key cannot be opened or the value cannot be read, and tests treat
// empty as no run recorded.
std::string LastRun() {
  RegistryKey key;
  std::string text;
  if (RegistryKey::Open(Hive::CurrentUser, kUserMessagingKey, platform::RegAccess::Read, &key) == RegStatus::Ok) {
    key.ReadString("LastRun", 256, &text);
  }
  return text;
}

// Writing the current time here makes the interval check answer kEngineNotDue.
void SetLastRun(const std::string& text) {
  orn::testing::SetRegistryString(Hive::CurrentUser, kUserMessagingKey, "LastRun", text);
}

// A message server whose answers wait until the test lets them go.
class GatedServer {
 public:
  GatedServer() {
    // The handler records the headers and body, signals arrival, then blocks on the same condition
    // variable until open_; the wait releases the mutex, so Open and the getters still run while a
    // request is held.
    server_.routes().Post("/service", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::unique_lock lock(mutex_);
        last_user_agent_ = request.get_header_value("User-Agent");
        last_content_type_ = request.get_header_value("Content-Type");
        last_body_ = request.body;
        arrived_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        answered_ = true;
      }
      // The answer is written only after the lock is left.
      response.set_content(answer_, "text/xml");
    });
    server_.Start();
  }
  // Releasing any held handler lets the server stop; server_ is declared last, so it is destroyed
  // before the mutex and condition variable its handler uses.
  ~GatedServer() { Open(); }

  std::string Url() const { return server_.Url("/service"); }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // arrived_ is never cleared, so once a request has come, later calls return at once.
  void WaitForArrival() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return arrived_; });
  }
  bool answered() {
    std::lock_guard lock(mutex_);
    return answered_;
  }
  std::string user_agent() {
    std::lock_guard lock(mutex_);
    return last_user_agent_;
  }
  std::string content_type() {
    std::lock_guard lock(mutex_);
    return last_content_type_;
  }
  void set_answer(std::string answer) { answer_ = std::move(answer); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool arrived_ = false;
  bool answered_ = false;
  std::string last_user_agent_, last_content_type_, last_body_;
  // The default answer is an envelope whose return element holds an escaped empty messages
  // document.
  std::string answer_ = "<?xml version=\"1.0\"?><Envelope><Body><return>&lt;messages/&gt;</return></Body></Envelope>";
  orn::testing::LoopbackServer server_;
};

class ControlTest : public ::testing::Test {
 protected:
  // A failed registration stops the test here; the trailing slash on work_ lets tests append file
  // names directly, as in work_ + "velresponse.xml".
  void SetUp() override {
    ASSERT_EQ(testing::CallEngineEntry("DllRegisterServer"), platform::kOk);
    work_ = sandbox_.Path("work") + "/";
    std::filesystem::create_directories(work_);
    SetMachineString(kMessagingKey, "WorkingDirectory", work_);
  }

  // Declared first, the sandbox is destroyed after the loop and the working-folder text.
  orn::testing::Sandbox sandbox_;
  HostLoop loop_;
  std::string work_;
};

TEST_F(ControlTest, PropertiesByNumberWithTheirDefaultsAndConversions) {
  HostedEngine engine(loop_);
  IPollingEngine& control = *engine.control.get();
  Variant value;
  // OSLangType reads 1 by default.
  ASSERT_EQ(control.Invoke(kDispOSLangType, InvokeKind::PropertyGet, {}, &value), platform::kOk);
  EXPECT_EQ(value.integer, 1);
  control.Invoke(kDispSource, InvokeKind::PropertyPut, {Variant::Str("Tendro")}, nullptr);
  control.Invoke(kDispSource, InvokeKind::PropertyGet, {}, &value);
  EXPECT_EQ(value.text, "Tendro");
  // An empty Variant stands for a null text and reads back as "".
  control.Invoke(kDispSource, InvokeKind::PropertyPut, {Variant{}}, nullptr);  // a null text
  control.Invoke(kDispSource, InvokeKind::PropertyGet, {}, &value);
  EXPECT_EQ(value.text, "");
  // The text "3" is converted to the integer 3, which the typed getter confirms.
  EXPECT_EQ(control.Invoke(kDispPriority, InvokeKind::PropertyPut, {Variant::Str("3")}, nullptr), platform::kOk);
  std::int32_t priority = 0;
  control.get_Priority(&priority);
  EXPECT_EQ(priority, 3);

  struct Refusal {
    int32_t dispid;
    InvokeKind kind;
    std::vector<Variant> args;
    ComResult expected;
  };
  // Text that is not a number gives a type mismatch, a put on MTM is member-not-found, a Category
  // put with no argument and a SyncMessages call with one are bad counts, and the unknown id 99 is
  // member-not-found.
  const Refusal refusals[] = {
      {kDispPriority, InvokeKind::PropertyPut, {Variant::Str("three")}, kTypeMismatch},
      {kDispMTM, InvokeKind::PropertyPut, {Variant::Str("x")}, kMemberNotFound},
      {kDispCategory, InvokeKind::PropertyPut, {}, kBadParamCount},
      {kDispSyncMessages, InvokeKind::Method, {Variant::Int(1)}, kBadParamCount},
      {99, InvokeKind::PropertyGet, {}, kMemberNotFound},
  };
  for (const Refusal& r : refusals) {
    // Streaming the id names the row that failed.
    EXPECT_EQ(control.Invoke(r.dispid, r.kind, r.args, &value), r.expected) << r.dispid;
  }
}

// With LastRun set to now, both operations stop at the interval check and the stored LastRun text
// stays exactly as written.
TEST_F(ControlTest, NotDueGatherReportsWithoutRecordingTheRun) {
  std::string recent = FormatLastRun(platform::LocalNow());
  SetLastRun(recent);
  HostedEngine engine(loop_);
  engine.control->GatherSystemInfo();
  ASSERT_TRUE(RunLoopUntil(loop_, [&] { return !engine.sink.events.empty(); }));
  EXPECT_EQ(engine.sink.events, (decltype(engine.sink.events){{kDispOnGatherComplete, kEngineNotDue}}));
  engine.control->SyncMessages();
  ASSERT_TRUE(RunLoopUntil(loop_, [&] { return engine.sink.events.size() == 2; }));
  EXPECT_EQ(engine.sink.events[1], Event(kDispOnPollingComplete, kEngineNotDue));
  EXPECT_EQ(LastRun(), recent);
}

TEST_F(ControlTest, AFailedCycleStillRecordsTheRun) {
  // The sandbox has no ServerURL, so the post ends with kEngineNoUrl, yet LastRun is non-empty
  // afterwards.
  HostedEngine engine(loop_);  // no server URL: the post fails
  engine.control->SyncMessages();
  ASSERT_TRUE(RunLoopUntil(loop_, [&] { return engine.sink.Has(kDispOnPollingComplete); }));
  EXPECT_EQ(engine.sink.events.back(), Event(kDispOnPollingComplete, kEngineNoUrl));
  EXPECT_NE(LastRun(), "");
}

TEST_F(ControlTest, SyncReportsTheServerAnswerAndSendsTheEngineHeader) {
  GatedServer server;
  // Opening before the sync lets the answer return at once; the sink must then see
  // OnServerResponse (0) before a successful OnPollingComplete.
  server.Open();
  SetMachineString(kMessagingKey, "ServerURL", server.Url());
  HostedEngine engine(loop_);
  engine.control->SyncMessages();
  ASSERT_TRUE(RunLoopUntil(loop_, [&] { return engine.sink.Has(kDispOnPollingComplete); }));
  EXPECT_EQ(engine.sink.events, (decltype(engine.sink.events){{kDispOnServerResponse, 0},
                                                              {kDispOnPollingComplete, kEngineSuccess}}));
  EXPECT_EQ(server.user_agent(), "VELPOLLINGENGINE/1.0.0.4");
  EXPECT_EQ(server.content_type(), "text/*");
  // Post switches to the SOAP response path, so the answer lands in velsoapresponse.xml.
  EXPECT_TRUE(std::filesystem::exists(work_ + "velsoapresponse.xml"));
}

// Servlet mode reads the prepared velresponse.xml; without a sync in this control, only
// OnPollingComplete is raised.
TEST_F(ControlTest, ProcessWithoutAnEarlierSyncDoesNotReportTheServerAnswer) {
  platform::WriteFileAtomically(work_ + "velresponse.xml", "<messages/>");
  HostedEngine engine(loop_);
  engine.control->put_UseServlet(1);
  engine.control->ProcessResponse();
  ASSERT_TRUE(RunLoopUntil(loop_, [&] { return engine.sink.Has(kDispOnPollingComplete); }));
  EXPECT_EQ(engine.sink.events, (decltype(engine.sink.events){{kDispOnPollingComplete, kEngineSuccess}}));
}

TEST_F(ControlTest, OneOperationPerProcessOthersAreRefusedSilently) {
  GatedServer server;
  SetMachineString(kMessagingKey, "ServerURL", server.Url());
  HostedEngine first(loop_);
  HostedEngine second(loop_);
  first.control->PostSystemInfo();
  // From here the first control's post occupies the process-wide slot, so the second control's
  // sync and the first's gather are refused with log lines only.
  server.WaitForArrival();
  second.control->SyncMessages();
  first.control->GatherSystemInfo();
  std::string log = EngineLogText();
  EXPECT_NE(log.find("Failed to start SyncMessages. Thread blocked.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Failed to start GatherSystemInfo. Thread blocked.\r\n"), std::string::npos) << log;

  server.Open();
  ASSERT_TRUE(RunLoopUntil(loop_, [&] { return first.sink.Has(kDispOnInfoPosted); }));
  // Only the post's own completion reaches the first sink; the refused gather raises nothing.
  EXPECT_EQ(first.sink.events, (decltype(first.sink.events){{kDispOnInfoPosted, kEngineSuccess}}));
  EXPECT_TRUE(second.sink.events.empty());
  // The slot is free again once the completion has been handled.
  SetLastRun(FormatLastRun(platform::LocalNow()));
  second.control->GatherSystemInfo();
  ASSERT_TRUE(RunLoopUntil(loop_, [&] { return second.sink.Has(kDispOnGatherComplete); }));
}

TEST_F(ControlTest, ReleasingTheControlStopsItsWorkerAndDropsItsEvents) {
  // The server holds the post, so the final release happens mid-transfer.
  GatedServer server;  // never answers until the test ends
  SetMachineString(kMessagingKey, "ServerURL", server.Url());
  auto engine = std::make_unique<HostedEngine>(loop_);
  engine->control->PostSystemInfo();
  server.WaitForArrival();
  // The sink lives in HostedEngine, which outlives the control until engine.reset.
  testing::RecordingSink& sink = engine->sink;
  engine->control.reset();  // final release: stops the transfer, waits for the worker
  EXPECT_FALSE(server.answered());
  // The predicate is always false, so the loop runs the full 100 ms and would deliver any queued
  // completion.
  loop_.RunUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(sink.events.empty());
  std::string log = EngineLogText();
  EXPECT_NE(log.find("The transfer was stopped: the application is shutting down.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\r\n\r\nPolling complete!\r\n"), std::string::npos) << log;
  engine.reset();
  // Opening after the release lets the held handler return so the server can stop.
  server.Open();

  // The next control finds a free slot and the shutdown signal cleared: its
  // response processing does not stop at the first message.
  platform::WriteFileAtomically(
      work_ + "velresponse.xml",
      "<messages><msg id=\"m1\"><exp>1/1/2030</exp><loc>http://127.0.0.1:1/m1.zip</loc></msg></messages>");
  // No other core holds the shutdown event now, so this core's construction resets it.
  HostedEngine next(loop_);
  next.control->put_UseServlet(1);
  next.control->ProcessResponse();
  ASSERT_TRUE(RunLoopUntil(loop_, [&] { return next.sink.Has(kDispOnPollingComplete); }));
  EXPECT_EQ(next.sink.events.back(), Event(kDispOnPollingComplete, kEngineSuccess));
}

// A control with no host dispatcher refuses to start and logs why, leaving the slot empty.
TEST_F(ControlTest, AControlWithoutAHostStartsNothing) {
  platform::ComPtr<IPollingEngine> control;
  ASSERT_EQ(platform::CreateInstance(kClsidPollingEngine, kIidPollingEngine, control.put()),
            platform::ComponentStatus::Ok);
  control->SyncMessages();
  EXPECT_NE(EngineLogText().find("Failed to start SyncMessages. The control has no host to report to."),
            std::string::npos);
  // A hosted control can start at once: nothing was left in the slot.
  HostedEngine engine(loop_);
  // No ServerURL is set, so the post fails, but OnInfoPosted still arrives, which is all that is
  // waited for.
  engine.control->PostSystemInfo();
  ASSERT_TRUE(RunLoopUntil(loop_, [&] { return engine.sink.Has(kDispOnInfoPosted); }));
}

}  // namespace
}  // namespace orn::engine
