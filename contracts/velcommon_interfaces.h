// The interfaces of the outside common components ("velCommon") as the
// solution calls them and solution/velcommon serves them (in the solution's
// namespace, whose calls they are). The components are registered under the
// ProgIDs below and created through the component layer; texts cross as UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "platform/components.h"

namespace orn::solution {

inline constexpr const char* kMsgBoxProgId = "velCommon.MsgBox";
inline constexpr const char* kInterrogateProgId = "velCommon.Interrogate";
inline constexpr const char* kRemoteInterrogateProgId = "velCommon.RemoteInterrogate";

inline constexpr const char* kIidVelMsgBox = "{02AA3B7E-80C3-4573-AEF8-5359C36D122D}";
inline constexpr const char* kIidVelInterrogate = "{37EDFE1B-453E-49F2-9B06-4709F969100F}";
inline constexpr const char* kIidVelRemoteInterrogate = "{19B2D53C-8AD5-4327-83BB-32D53021C140}";

// The component library's file name as the other OS names it.
inline constexpr const char* kComponentDllName = "velCommon.dll";

// Message boxes of resource texts: the component is handed the resource
// file once, then shows messages by id, expanding them from that file.
class IVelMsgBox : public platform::Unknown {
 public:
  // Shows resource message `id` with `argument` as %1, in a box with the
  // title, the style (the system's message-box style bits: buttons in the
  // low four bits, the icon in the next four) and `label` on its first
  // button. The extra texts and the number are kept for the component's own
  // use. Blocks until the user answers.
  virtual platform::ComResult ShowMessage(const std::string& extra1, const std::string& title, int32_t style,
                                          const std::string& id, const std::string& label,
                                          const std::string& argument, const std::string& extra2,
                                          int32_t number) = 0;
  virtual platform::ComResult put_ResourceFile(const std::string& path) = 0;
  // The button that closed the last message (1 OK, 2 Cancel, 6 Yes, 7 No).
  virtual platform::ComResult get_Result(int32_t* result) = 0;
};

// Validation of the machine against the machine type-model list at a URL.
class IVelRemoteInterrogate : public platform::Unknown {
 public:
  virtual platform::ComResult get_Model(std::string* model) = 0;
  virtual platform::ComResult get_MachineType(std::string* machine_type) = 0;
  virtual platform::ComResult put_Folder(const std::string& folder) = 0;
  // Answers 70200000 when this machine's type is in the list, another
  // result code of the solution otherwise.
  virtual platform::ComResult GetValidate(const std::string& solution_id, int32_t flags, int32_t* answer) = 0;
  virtual platform::ComResult put_MtmListUrl(const std::string& url) = 0;
};

// Message-box results.
inline constexpr int32_t kIdOk = 1;
inline constexpr int32_t kIdCancel = 2;
inline constexpr int32_t kIdYes = 6;
inline constexpr int32_t kIdNo = 7;

}  // namespace orn::solution
