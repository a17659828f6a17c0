// The machine type-model list (vel_mtm_all.xml) against which the
// remote-interrogation component validates the machine:
//
//   <mtmlist>
//     <mt>2373</mt>            a machine type (4 characters) ...
//     <mt>8143ABC</mt>         ... or a type with its model; the type counts
//   </mtmlist>
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orn::solution {

// Validation answers (result codes of the solution).
inline constexpr int32_t kMachineListed = 70200000;
inline constexpr int32_t kListUnavailable = 70200002;  // not fetched, or not a list
inline constexpr int32_t kMachineNotListed = 70200003;

// Whether the list document names the machine type (compared without regard
// to case over its first four characters).
int32_t ValidateMachineType(std::string_view list_document, std::string_view machine_type);

// Fetches the list from the URL through the transfer library and validates.
int32_t FetchAndValidateMachineType(const std::string& url, std::string_view machine_type);

}  // namespace orn::solution
