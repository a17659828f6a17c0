// BodyFile: the output file of a transfer, filled as the body arrives. The
// bytes go to a file without a name in the output's folder, which takes the
// output's name (replacing an existing file) only when the body is complete.
// A transfer that fails, or a process that dies, leaves the output as it was.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/folder_handle.h"

namespace orn::transfer {

class BodyFile {
 public:
  // on_opening runs just before the file is created (the engine logs it),
  // when the first bytes have arrived or at the end of an empty body.
  BodyFile(std::string path, std::function<void(const std::string&)> on_opening);

  // False once the file could not be created or written; status() says why.
  bool Append(std::string_view bytes);
  // Gives the complete body its name (an empty body makes an empty file).
  bool Finish();

  const platform::FileStatus& status() const { return status_; }

 private:
  bool EnsureOpen();

  std::string path_;
  std::function<void(const std::string&)> on_opening_;
  std::unique_ptr<platform::PendingFile> file_;
  bool finished_ = false;
  platform::FileStatus status_;
};

}  // namespace orn::transfer
