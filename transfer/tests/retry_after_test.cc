/*
 * Tests ParseRetryAfter against a fixed current time, and checks that DownloadClient keeps a
 * Retry-After wait only from answers with the statuses 503 and 429.
 */
#include "transfer/retry_after.h"

#include <gtest/gtest.h>

#include "platform/testing/loopback_server.h"
#include "platform/testing/sandbox.h"
#include "transfer/download_client.h"

namespace orn::transfer {
namespace {

// A date gives its distance from now: 07:30:00 against 07:28:00 gives 120, and a past date gives
// 0. Values that are too large are clamped. Signs, fractions, empty text, zones other than GMT,
// other date forms and unknown months give no value.
TEST(ParseRetryAfter, ReadsSecondsAndDatesWithinBounds) {
  const std::time_t now = 1445412480;  // Wed, 21 Oct 2015 07:28:00 GMT
  struct Case {
    const char* value;
    std::optional<long> seconds;
  } cases[] = {
      {"120", 120},
      {" 0 ", 0},
      {"Wed, 21 Oct 2015 07:30:00 GMT", 120},
      {"Wed, 21 Oct 2015 07:00:00 GMT", 0},  // already past
      {"999999999999", kMaxRetryAfterSeconds},
      {"Sat, 21 Oct 2045 07:28:00 GMT", kMaxRetryAfterSeconds},
      {"-5", std::nullopt},
      {"1.5", std::nullopt},
      {"", std::nullopt},
      {"Wed, 21 Oct 2015 07:30:00 UTC", std::nullopt},
      {"Wednesday, 21-Oct-15 07:30:00 GMT", std::nullopt},
      {"Wed, 21 Foo 2015 07:30:00 GMT", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseRetryAfter(c.value, now), c.seconds) << c.value;
}

TEST(RetryAfterOfAnswers, OnlyBusyAnswersCarryAWait) {
  orn::testing::Sandbox sandbox;
  testing::LoopbackServer server;
  // Every answer carries Retry-After 45, so only the status, taken from the path, varies between
  // requests.
  server.routes().Post(R"(/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    response.status = std::stoi(request.matches[1]);
    response.set_header("Retry-After", "45");
  });
  server.Start();
  DownloadClient client;
  client.SetOutputFile(sandbox.Path("answer"));
  // The same client is reused. A 200 right after the 429 must give nullopt, so the wait is cleared
  // on each request.
  for (auto [status, wait] : {std::pair<int, std::optional<long>>{503, 45}, {429, 45}, {200, std::nullopt},
                              {500, std::nullopt}, {301, std::nullopt}}) {
    client.SetUrl(server.Url("/" + std::to_string(status)));
    client.PostData("x", 1);
    EXPECT_EQ(client.last_retry_after(), wait) << status;
  }
}

}  // namespace
}  // namespace orn::transfer
