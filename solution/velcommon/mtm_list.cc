/*
 * Decides whether the machine type appears in the type-model list. ValidateMachineType parses the
 * document, rejects it unless its root is mtmlist, and compares the first four characters of each
 * trimmed mt entry with the machine type, ignoring case. FetchAndValidateMachineType downloads the
 * list into a temporary file, reads it, and deletes the file whatever happened. It validates the
 * text only if both the download and the read succeeded.
 */
#include "solution/velcommon/mtm_list.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "platform/xml_document.h"
#include "transfer/solution_download_client.h"

namespace orn::solution {
namespace {

// Blanks are trimmed before the cut. For example, " 8143ABC " gives "8143", and a shorter string
// gives fewer than four characters.
std::string_view TypePart(std::string_view mtm) { return platform::TrimBlanks(mtm, " \t\r\n").substr(0, 4); }

// A download target of this process's own in the user's temporary folder.
std::string TemporaryListPath() {
  // The random_device value makes the file name differ from run to run.
  std::random_device random;
  return platform::JoinPath(platform::GetFolder(platform::Folder::Temp),
                            "vel_mtm_all-" + std::to_string(random()) + ".xml");
}

}  // namespace

int32_t ValidateMachineType(std::string_view list_document, std::string_view machine_type) {
  platform::XmlDocument list = platform::XmlDocument::Parse(list_document);
  // A document that does not parse and one with a different root both answer kListUnavailable.
  if (!list.IsLoaded() || list.Root().Name() != "mtmlist") return kListUnavailable;
  std::string_view wanted = TypePart(machine_type);
  // A machine type with fewer than four characters left after trimming, including an empty one, is
  // never listed.
  if (wanted.size() != 4) return kMachineNotListed;
  for (const platform::XmlNode& entry : list.Root().ChildElements("mt")) {
    std::string text = entry.Text();
    // An entry shorter than four characters can never equal the four-character type.
    if (platform::EqualsIgnoringCase(TypePart(text), wanted)) return kMachineListed;
  }
  return kMachineNotListed;
}

int32_t FetchAndValidateMachineType(const std::string& url, std::string_view machine_type) {
  const std::string path = TemporaryListPath();
  transfer::SolutionDownloadClient client;
  client.SetUrl(url);
  client.SetOutputFile(path);
  std::string document;
  // The file is read only if DownloadFile succeeded.
  bool fetched = client.DownloadFile() && platform::ReadWholeFile(path, &document).ok();
  std::error_code ignored;
  // The file is removed on success and on failure alike, and any removal error is ignored.
  std::filesystem::remove(path, ignored);
  return fetched ? ValidateMachineType(document, machine_type) : kListUnavailable;
}

}  // namespace orn::solution
