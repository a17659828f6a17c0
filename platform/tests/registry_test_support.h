// What the registry's tests share: a fixture with a sandbox of its own, and
// small helpers for values as bytes and for work in a child process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/testing/sandbox.h"

namespace orn::platform {

inline std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Runs fn in a child process and answers its exit status (255 when it died).
template <typename Fn>
int RunInChild(Fn fn) {
  CloseRegistryStores();  // connections are not carried across fork
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) _exit(fn());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

class RegistryTest : public ::testing::Test {
 protected:
  RegistryKey CreateKey(Hive hive, std::string_view path) {
    RegistryKey key;
    EXPECT_EQ(RegistryKey::Create(hive, path, &key), RegStatus::Ok) << LastRegistryError();
    return key;
  }

  orn::testing::Sandbox sandbox_;
};

}  // namespace orn::platform
