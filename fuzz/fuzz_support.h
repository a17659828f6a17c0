// What the fuzz targets share: a private scratch folder that stands in for
// the machine (ORN_ROOT points at it, so nothing outside it is touched), an
// input cut into parts, and checks that stop the run when a property breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Stops the run with the failed condition when it does not hold. Unlike
// assert it stays in optimised builds.
#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::orn::fuzz::Fail(#condition, __FILE__, __LINE__))

namespace orn::fuzz {

[[noreturn]] void Fail(const char* condition, const char* file, int line);

// The input as text (any bytes).
inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at NUL bytes into exactly count parts: the last part takes
// the rest, missing parts are empty. Seeds are written as "a\0b\0c".
std::vector<std::string_view> SplitInput(std::string_view input, size_t count);

// The scratch folder of this process, made on first use and set as ORN_ROOT,
// so that registry stores, special folders and the message folder all lie
// below it. Removed when the process ends normally.
const std::string& ScratchRoot();

// A folder below the scratch folder, emptied (or made) for this input.
std::string FreshFolder(std::string_view name);

// Writes the bytes to the file; stops the run when that fails.
void WriteInputFile(const std::string& path, std::string_view bytes);

// True when path names folder itself or something below it, by the path's
// text after "." and ".." are resolved (links are not followed).
bool IsWithin(const std::string& path, const std::string& folder);

// Every entry below the folder (files, folders, links), as full paths.
std::vector<std::string> TreeOf(const std::string& folder);

}  // namespace orn::fuzz
