// Navigation addresses, as the page (or anything loaded into it) can make
// the browser ask for them. The plan is built, never carried out.
//
// Properties: a launch never starts a program whose name or parameter holds
// a control character (a NUL would cut the name where the system reads it);
// only http and https addresses open in the browser; an address that is not
// the page is cancelled.
#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "msgdesk/viewer/navigation_filter.h"
#include "platform/file_address.h"
#include "platform/text.h"

namespace {

using orn::viewer::ActionKind;
using orn::viewer::NavigationAction;

constexpr const char* kPage = "/data/ORN/Messages/messages.html";

bool HoldsControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool IsWebScheme(std::string_view address) {
  std::string_view scheme = address.substr(0, address.find(':'));
  return orn::platform::EqualsIgnoringCase(scheme, "http") || orn::platform::EqualsIgnoringCase(scheme, "https");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view address = orn::fuzz::AsText(data, size);
  orn::viewer::NavigationFilter filter("/opt/orn/messg.chm");
  filter.set_page_address(kPage);
  const orn::viewer::NavigationPlan plan = filter.Filter(address);

  for (const NavigationAction& action : plan.actions) {
    if (action.kind == ActionKind::StartProgram) {
      FUZZ_CHECK(!HoldsControlCharacter(action.target));
      FUZZ_CHECK(!HoldsControlCharacter(action.parameter));
    }
    if (action.kind == ActionKind::OpenWebAddress) FUZZ_CHECK(IsWebScheme(action.target));
  }
  const std::string as_path = orn::platform::PathOfFileAddress(address).value_or(std::string(address));
  FUZZ_CHECK(plan.cancel || orn::platform::EqualsIgnoringCase(as_path, kPage));
  FUZZ_CHECK(!orn::viewer::DescribePlan(plan).empty());
  return 0;
}
