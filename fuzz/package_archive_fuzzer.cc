// Message packages (zip) and solution cabinets, as a server or a damaged
// download delivers them: opened, listed, and unpacked entry by entry and
// whole into a destination folder two levels down in a box folder.
//
// Properties: nothing is written outside the destination (every path
// reported written lies in it, and the box holds nothing else); no link,
// device or pipe is created; no file gets set-id bits or write access for
// others; a name judged safe stays in the folder it is placed below.
#include <sys/stat.h>

#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "platform/folders.h"
#include "transfer/package_archive.h"

namespace {

namespace fs = std::filesystem;
using orn::transfer::PackageArchive;

// Unpacking is bounded well below the defaults: a bomb is found as surely,
// and the run stays fast.
constexpr uint64_t kMaxBytes = 8u << 20;
constexpr size_t kMaxSingleExtractions = 16;

void CheckWritten(const std::vector<std::string>& written, const std::string& destination) {
  for (const std::string& path : written) FUZZ_CHECK(orn::fuzz::IsWithin(path, destination));
}

void CheckBox(const std::string& box, const std::string& destination) {
  for (const std::string& entry : orn::fuzz::TreeOf(box)) {
    FUZZ_CHECK(orn::fuzz::IsWithin(entry, destination) || orn::fuzz::IsWithin(destination, entry));
    struct stat info {};
    FUZZ_CHECK(lstat(entry.c_str(), &info) == 0);
    FUZZ_CHECK(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode));
    if (S_ISREG(info.st_mode)) FUZZ_CHECK((info.st_mode & (S_ISUID | S_ISGID | S_IWOTH)) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = orn::fuzz::AsText(data, size);
  const std::string package = orn::fuzz::FreshFolder("in") + "/package";
  orn::fuzz::WriteInputFile(package, bytes);
  const std::string box = orn::fuzz::FreshFolder("box");
  const std::string destination = box + "/a/destination";
  fs::create_directories(destination);

  const auto format = bytes.substr(0, 4) == "MSCF" ? orn::transfer::ArchiveFormat::Cabinet
                                                   : orn::transfer::ArchiveFormat::Zip;
  orn::transfer::ArchiveLimits limits;
  limits.max_total_bytes = kMaxBytes;
  PackageArchive archive(format, limits);
  if (!archive.Open(package)) return 0;

  std::vector<std::string> names;
  archive.List(&names);
  for (size_t i = 0; i < names.size() && i < kMaxSingleExtractions; ++i) {
    std::string name = names[i];
    if (name.rfind(orn::transfer::kFolderEntryPrefix, 0) == 0) {
      name.erase(0, orn::transfer::kFolderEntryPrefix.size());
    }
    if (orn::transfer::IsSafeEntryName(name)) {
      FUZZ_CHECK(orn::fuzz::IsWithin(destination + "/" + orn::platform::WithForwardSlashes(name), destination));
    }
    std::string written;
    if (archive.Extract(name, destination, &written)) CheckWritten({written}, destination);
  }
  std::vector<std::string> written;
  archive.ExtractEach([&](const std::string&) { return std::vector<std::string>{destination}; }, &written);
  CheckWritten(written, destination);
  archive.Close();
  CheckBox(box, destination);
  return 0;
}
