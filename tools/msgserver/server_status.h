// What the message server's operations answer: ok(), or why not, as a text
// for the log or for the person running the server. Nothing is thrown.
#pragma once

#include <string>
#include <utility>

namespace orn::msgserver {

struct [[nodiscard]] ServerStatus {
  std::string error;  // empty when it succeeded; never empty on a failure
  bool ok() const { return error.empty(); }
};

inline ServerStatus Failure(std::string why) {
  // A failure always carries a reason: an empty one would read as success.
  return {why.empty() ? std::string("failed") : std::move(why)};
}

}  // namespace orn::msgserver
