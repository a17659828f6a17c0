// The boundaries nothing may be thrown across: the worker thread's procedure
// and the component library's entry points. An exception that reaches one is
// logged and becomes the failure the caller expects, instead of ending the
// host process.
#pragma once

#include <exception>
#include <string>

#include "transfer/download_client.h"
#include "transfer/log_text.h"

namespace orn::engine {

// Runs the step; an exception is logged as "Unexpected error in <where>:
// <what>" and answered with failure.
template <class Result, class Step>
Result CatchingExceptions(const char* where, transfer::TransferLog& log, Result failure, Step&& step) noexcept {
  try {
    try {
      return step();
    } catch (const std::exception& error) {
      log.Write(std::string("Unexpected error in ") + where + ": " + transfer::LogText(error.what()));
    } catch (...) {
      log.Write(std::string("Unexpected error in ") + where + ".");
    }
  } catch (...) {
    // Not even the log line could be written (out of memory): the answer still goes back.
  }
  return failure;
}

}  // namespace orn::engine
