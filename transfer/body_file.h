// BodyFile: the output file of a transfer, filled as the body arrives. The
// file is created (replacing an existing one) only when the first bytes have
// been read, or at the end of a body that turned out empty, so a transfer
// that fails before its body leaves no file behind.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace orn::transfer {

class BodyFile {
 public:
  // on_opening runs just before the file is created (the engine logs it).
  BodyFile(std::string path, std::function<void(const std::string&)> on_opening);

  // False once the file could not be created or written; status() says why.
  bool Append(std::string_view bytes);
  // Creates the file of an empty body and closes it, flushing what is left.
  bool Finish();

  const platform::FileStatus& status() const { return status_; }

 private:
  bool EnsureOpen();

  std::string path_;
  std::function<void(const std::string&)> on_opening_;
  platform::FileStream file_;
  bool finished_ = false;
  platform::FileStatus status_;
};

}  // namespace orn::transfer
