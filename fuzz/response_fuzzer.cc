// The message server's answer, as a plain response document or wrapped in a
// SOAP envelope, read against an id list file. No transfer client is given,
// so the first message that would be downloaded ends the step; nothing is
// fetched from anywhere.
//
// Input: the answer, a NUL byte, the id list file.
// Properties: a package path is always a file directly in the working
// directory (or none); the id list written back holds only ids it can keep
// and reads back unchanged; nothing is written into the working directory.
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/files.h"
#include "platform/xml_document.h"
#include "pollingengine/core/id_list.h"
#include "pollingengine/core/response_processor.h"

namespace {

class CountingLog : public orn::transfer::TransferLog {
 public:
  void Write(std::string_view line) override { bytes_ += line.size(); }

 private:
  size_t bytes_ = 0;
};

// Every location the answer names, however deep it stands.
void CheckPackagePaths(std::string_view answer, const std::string& working_directory) {
  const orn::platform::XmlDocument document = orn::platform::XmlDocument::Parse(answer);
  for (const orn::platform::XmlNode& location : document.Root().Descendants("loc")) {
    const std::string path = orn::engine::PackagePathFor(working_directory, location.Text());
    if (path.empty()) continue;
    FUZZ_CHECK(path.size() > working_directory.size());
    FUZZ_CHECK(path.compare(0, working_directory.size(), working_directory) == 0);
    const std::string name = path.substr(working_directory.size());
    FUZZ_CHECK(name.find('/') == std::string::npos);
    FUZZ_CHECK(name != "." && name != "..");
  }
}

void CheckIdListFile(const std::string& path) {
  orn::engine::IdList list;
  if (!orn::engine::LoadMap(path, &list, nullptr)) return;
  for (const auto& entry : list.entries()) FUZZ_CHECK(orn::engine::IdList::CanStore(entry.first));
  FUZZ_CHECK(orn::engine::IdList::Parse(list.Serialise()).entries() == list.entries());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts = orn::fuzz::SplitInput(orn::fuzz::AsText(data, size), 2);
  const std::string_view answer = parts[0];
  const std::string working_directory = orn::fuzz::FreshFolder("work") + "/";
  const std::string temp_folder = orn::fuzz::FreshFolder("temp");
  CountingLog log;

  orn::engine::ResponseContext context;
  context.response_path = temp_folder + "/answer.xml";
  context.temp_folder = temp_folder;
  context.working_directory = working_directory;
  context.id_list_path = orn::fuzz::ScratchRoot() + "/msghistory";
  context.log = &log;
  for (bool use_servlet : {true, false}) {
    orn::fuzz::WriteInputFile(context.response_path, answer);
    orn::fuzz::WriteInputFile(context.id_list_path, parts[1]);
    context.use_servlet = use_servlet;
    orn::engine::ProcessResponse(context);
    CheckIdListFile(context.id_list_path);
    FUZZ_CHECK(orn::fuzz::TreeOf(working_directory).empty());
  }
  CheckPackagePaths(answer, working_directory);
  std::string unwrapped;
  if (orn::platform::ReadWholeFile(temp_folder + "/" + orn::engine::kUnwrappedResponseName, &unwrapped).ok()) {
    CheckPackagePaths(unwrapped, working_directory);
  }
  return 0;
}
