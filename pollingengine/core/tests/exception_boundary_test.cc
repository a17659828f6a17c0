/*
 * Checks that CatchingExceptions passes a step's own result through when nothing is thrown. When
 * the step throws, it returns the given failure result and logs exactly one line naming the
 * operation. The line carries the exception's message when there is one, with control characters
 * escaped, and ends with a bare full stop for a thrown value that is not an exception.
 */
#include "pollingengine/core/exception_boundary.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "platform/testing/recording_log.h"
#include "transfer/engine_result.h"

namespace orn::engine {
namespace {

TEST(ExceptionBoundaryTest, WhatIsThrownIsLoggedAndAnsweredWithTheFailure) {
  struct Case {
    const char* kind;
    std::function<EngineResult()> step;
    EngineResult result;
    const char* logged;  // nullptr: nothing
  } cases[] = {
      {"none", [] { return kEngineSuccess; }, kEngineSuccess, nullptr},
      {"std", []() -> EngineResult { throw std::runtime_error("boom\nforged"); }, kEngineOtherError,
       "Unexpected error in SyncMessages: boom\\nforged"},
      {"memory", []() -> EngineResult { throw std::bad_alloc(); }, kEngineOtherError,
       "Unexpected error in SyncMessages: std::bad_alloc"},
      {"other", []() -> EngineResult { throw 42; }, kEngineOtherError, "Unexpected error in SyncMessages."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // A fresh log per case, so the comparison sees only what this one call wrote.
    orn::testing::RecordingLog<transfer::TransferLog> log;
    // kEngineOtherError is the answer chosen for a throwing step; the "none" case shows a step
    // that returns normally has its own value passed through instead.
    EXPECT_EQ(CatchingExceptions("SyncMessages", log, kEngineOtherError, c.step), c.result);
    if (c.logged) {
      EXPECT_EQ(log.lines(), std::vector<std::string>{c.logged});
    } else {
      EXPECT_TRUE(log.lines().empty());
    }
  }
}

}  // namespace
}  // namespace orn::engine
